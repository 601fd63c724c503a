// Resolving colour-space objects (names and arrays) to their family and
// component count.
#pragma once

#include <string>
#include <vector>

#include "pdf/colour/color_spec.h"

class QPDF;
class QPDFObjectHandle;

namespace pdfi::detail {

// Nesting the resolver follows through Indexed bases and ICCBased
// alternates; deeper (or cyclic) spaces are unresolved.
inline constexpr int kMaxColorSpaceDepth = 8;
// Most colourants a DeviceN space may name.
inline constexpr int kMaxDeviceNColorants = 32;

// Resolves a colour-space object of `qpdf`: a family name (/DeviceGray, /G,
// /DeviceRGB, /RGB, /DeviceCMYK, /CMYK, /Pattern) or an array whose first
// item names the family (a one-item array of a device family counts as the
// name). Resource names are not looked up here: a name that is not a family
// is unresolved. Structural checks: ICCBased needs a stream whose /N is
// 1..32 (else the /Alternate's count, else unresolved); Indexed needs four
// items and a base that resolves to a device, CIE-based or ICC family;
// Separation needs a colourant name and DeviceN a non-empty array of names.
// The id is set when the object is an indirect object owned by `qpdf`.
// Throws what qpdf throws on damaged objects.
pdfm::ColorSpaceRef resolve_colorspace(QPDF& qpdf, QPDFObjectHandle space);

// The same, never throwing: an exception adds "colorspace: resolver threw: "
// and its text to `notes` (when given) and answers Unresolved with 0
// components.
pdfm::ColorSpaceRef resolve_colorspace_guarded(QPDF& qpdf, QPDFObjectHandle space,
                                               std::vector<std::string>* notes = nullptr);

}  // namespace pdfi::detail
