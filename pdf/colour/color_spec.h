// Colour-space kinds and the colour record shared by the PDF engine's layers.
//
// Two numberings exist and both are stored by callers, so neither may change:
//   - pdfc::CsSpace (also pdfm::ColorSpaceKind): the resolver's family of a
//     colour-space object, DeviceGray 0 ... Pattern 10, Unresolved 11;
//   - colr::ColorKind: the kind of a colour the display converter can show,
//     DeviceGray 0, DeviceRGB 1, DeviceCMYK 2, ICCBased 3, Lab 4,
//     Separation 5, DeviceN 6, Indexed 7; anything above is not a colour.
// colr::color_kind_of and colr::cs_space_of are the only conversions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDFObjGen.hh>

namespace pdfc {

enum class CsSpace : int32_t {
    DeviceGray = 0,
    DeviceRGB = 1,
    DeviceCMYK = 2,
    CalGray = 3,
    CalRGB = 4,
    Lab = 5,
    ICCBased = 6,
    Indexed = 7,
    Separation = 8,
    DeviceN = 9,
    Pattern = 10,
    Unresolved = 11,  // unknown, malformed or unresolvable
};

}  // namespace pdfc

namespace pdfm {

using ColorSpaceKind = pdfc::CsSpace;

// A resolved colour-space object.
struct ColorSpaceRef {
    pdfc::CsSpace kind = pdfc::CsSpace::Unresolved;
    // Number and generation of the space when it is an indirect object of the
    // resolving document; (0, 0) otherwise.
    QPDFObjGen id;
    // Components of a colour in the space: 1 gray, 3 RGB and Lab, 4 CMYK,
    // ICCBased its /N, Indexed and Separation 1, DeviceN its colourant count,
    // Pattern and Unresolved 0.
    int32_t components = 0;

    bool resolved() const { return kind != pdfc::CsSpace::Unresolved; }
};

}  // namespace pdfm

namespace pdfi {

// The family name of a kind ("DeviceGray" ... "Pattern"), "Unknown" otherwise.
const char* cs_space_name(pdfc::CsSpace kind);

}  // namespace pdfi

namespace colr {

enum class ColorKind : int32_t {
    DeviceGray = 0,
    DeviceRGB = 1,
    DeviceCMYK = 2,
    ICCBased = 3,
    Lab = 4,
    Separation = 5,
    DeviceN = 6,
    Indexed = 7,
    None = 8,  // a pattern or an unresolved space: not a colour
};

// A tint transform: n inputs to m outputs. Never throws; outputs it cannot
// compute are left as the caller set them.
using TintFn = std::function<void(const double* in, int n_in, double* out, int n_out)>;

// One colour in a PDF colour space, as the renderer builds it.
struct ColorSpec {
    ColorKind kind = ColorKind::DeviceGray;
    // Values in the space: gray, RGB and CMYK 0..1, Lab L 0..100 and a, b,
    // tints 0..1, an Indexed colour's base components (looked up already).
    std::vector<double> components;
    // ICCBased: the id of the profile in the converter that registered it
    // (1-based, 0 none).
    uint32_t profile = 0;
    // Separation and DeviceN: the colourant names without their slash.
    std::vector<std::string> names;
    // Separation and DeviceN: the alternate space; Indexed: the base space.
    std::shared_ptr<const ColorSpec> base;
    // Separation and DeviceN: the tint transform into the base space.
    TintFn tint;
};

// The converter kind of a resolved family: CalGray shows as DeviceGray,
// CalRGB as DeviceRGB; Pattern and Unresolved are ColorKind::None.
ColorKind color_kind_of(pdfc::CsSpace space);
// The family of a converter kind; None and out-of-range values give Unresolved.
pdfc::CsSpace cs_space_of(ColorKind kind);
// True for the kinds 0..7.
bool is_color(ColorKind kind);

// Components of a colour of the colour's space: DeviceGray 1, DeviceRGB 3,
// DeviceCMYK 4, Lab 3; any other kind the length of its components, or 4
// when it has none.
int component_count(const ColorSpec& spec);

}  // namespace colr
