// Paint-state edits of one path object: its fill or stroke colour in any
// colour space the page can express, and its fill or stroke opacity. Both put
// their operators into effect through the state-op placement (state_ops.h);
// the painting operator never changes and text objects are left to the text
// edits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pdf/colour/color_spec.h"
#include "pdf/core/qpdf.h"
#include "pdf/edit/result.h"

namespace pdfm {
class Doc;
}

namespace pdfw {

// Sets the fill (stroke) colour. Gray, RGB and CMYK are written with device
// operators (a hint is ignored); other kinds go through a /ColorSpace
// resource of the page: the hint when given, else the first matching page
// resource (Separation, DeviceN), else for a Separation a /Separation of the
// document for its colorant or a new minted one under "/VX_CS<n>".
// Refusals (unsupported-paint unless named): "text paint edit is deferred to
// P7 (colour ops interleave with the text program inside BT..ET)", "<kind>
// has no paint ops to edit", "object does not fill" / "object does not
// stroke", "pattern paint has no family-3 edit (rifiutato v1 per nome)",
// "colour components are empty or non-finite", "component count does not
// match the space (<g> given, <n> expected)", "ICCBased component count must
// be 1, 3 or 4", "DeviceN colour names no colorants", "indexed colour cannot be
// authored from resolved base components (the palette index is not in the
// colour)", "colour names no colorants"; resource-missing "cs hint '<name>' is
// not a /ColorSpace resource on this page", "cs hint '<name>' does not match
// the colour (<reason>)", "no existing /ColorSpace resource defines these
// colorants — a joint DeviceN tint cannot be authored from one ColorSpec
// (writeback scoping)", "the document defines /Separation '<c>' but it does
// not match the colour (<reason>)", "cannot author /Separation '<c>': <reason>",
// "<ICCBased|Lab|Unknown> reuse requires cs_hint naming the page resource
// (minting one is C4 emission work — writeback)"; verify-failed "authored
// /Separation body did not parse: <message>", "target did not re-segment as
// the same Path", "target's resolved colour is not the requested one".
// Labels "Set Fill Color", "Set Stroke Color".
WbResult set_fill_paint(pdfm::Doc& doc, int32_t row, const std::string& key, const colr::ColorSpec& color,
                        const std::string& cs_hint);
WbResult set_stroke_paint(pdfm::Doc& doc, int32_t row, const std::string& key, const colr::ColorSpec& color,
                          const std::string& cs_hint);

// Whether a colour-space object of `qpdf` can carry the colour: same family
// (the colour's kind mapped to pdfc::CsSpace), same component count and, for
// Separation and DeviceN colours that name colorants, the same colorant
// names in order. False with "family differs", "component count differs" or
// "colorant names differ".
bool resource_matches_spec(QPDF& qpdf, const colr::ColorSpec& color, QPDFObjectHandle space,
                           std::string* reason);

// The first /Separation colour space of the document (object order) for the
// colorant (a leading slash is ignored).
std::optional<QPDFObjGen> find_document_separation(pdfm::Doc& doc, const std::string& colorant);

// The text of a new /Separation array for a one-colorant colour with a
// device alternate: a type 2 function from the alternate's zero tint to its
// full tint (the tint function at 1, else the alternate's components).
// False with a reason: "colour names no single colorant", "colour carries no
// alternate space to author the tint into", "minting requires a device
// alternate (ICC/Lab alternates are C4 emission work)", "colour carries
// neither a tint function nor full-tint alternate components", "full-tint
// components are non-finite".
bool author_separation(const colr::ColorSpec& color, std::string& text, std::string& reason);

// Sets the fill (/ca) or stroke (/CA) opacity through a gs: a page ExtGState
// holding only that key (and /Type) at that value is reused, else
// "<< /Type /ExtGState /ca v >>" is minted under "/VX_GS<n>". Refusals
// (unsupported-paint unless named): "text opacity is deferred to P7 (the gs
// would interleave with the text program inside BT..ET)", "<kind> has no
// family-3 opacity edit in v1", "object does not fill" / "object does not
// stroke", "alpha must be a finite value in [0, 1]"; verify-failed "authored
// ExtGState body did not parse: <message>", "target did not re-segment as
// the same Path", "target's resolved alpha is not the requested one", "the
// edit disturbed the object's other alpha/blend". Labels "Set Fill Opacity",
// "Set Stroke Opacity".
WbResult set_fill_alpha(pdfm::Doc& doc, int32_t row, const std::string& key, double alpha);
WbResult set_stroke_alpha(pdfm::Doc& doc, int32_t row, const std::string& key, double alpha);

}  // namespace pdfw
