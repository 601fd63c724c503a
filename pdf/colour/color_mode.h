// The colour mode of a document (CMYK or RGB), from its output intents or,
// failing those, from the colour spaces and colour operators of its pages.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDFObjGen.hh>

class QPDF;
class QPDFObjectHandle;

namespace pdfm {

class Doc;

enum class ColorMode : int32_t { RGB = 0, CMYK = 1, Gray = 2, Unknown = 3 };

// Content streams are read on this many first pages at most.
inline constexpr int kColorModePagesParsed = 32;
// Form XObjects are followed this many levels below the page.
inline constexpr int kColorModeFormDepth = 8;

struct ColorModeReport {
    int cmyk = 0;  // colour-space and operator uses seen
    int rgb = 0;
    int gray = 0;
    bool intent_cmyk = false;  // an output intent with a 4-component profile
    bool intent_rgb = false;   // ... with a 3-component profile
    std::vector<std::string> notes;
};

// "RGB", "CMYK", "Gray", or "Unknown" for any other value.
const char* color_mode_name(ColorMode mode);

// CMYK when an output intent has a CMYK profile, else RGB when one has an
// RGB profile; otherwise the pages vote: any CMYK use (Separation and
// DeviceN count as CMYK) answers CMYK, else any RGB use answers RGB, else
// Unknown. Page ColorSpace resources are resolved on every page; content and
// forms are read on the first 32 pages and only until a CMYK use is seen.
// Reading problems become notes. Never throws; the caller holds the document
// lock.
ColorMode detect_color_mode(Doc& doc, ColorModeReport* report = nullptr);

// Tallies the colour spaces of a resources dictionary and of the forms it
// names (each form decoded once per detection), following nested forms to
// depth 8.
void scan_form_resources(QPDF& qpdf, QPDFObjectHandle resources, ColorModeReport& report, int depth,
                         std::set<QPDFObjGen>& visited);

}  // namespace pdfm
