/*
 * Translates between the resolver's colour-space families and the display converter's kinds, and
 * answers names and component counts for them. The conversions are explicit switches because a
 * cast would be wrong: Lab is 5 in one enum and 4 in the other. They are not exact inverses, since
 * CalGray and CalRGB collapse onto the device kinds and come back as DeviceGray and DeviceRGB.
 */
#include "pdf/colour/color_spec.h"

namespace pdfi {

const char* cs_space_name(pdfc::CsSpace kind)
{
    // Indexed by the enum's value, so the order must follow CsSpace from 0 to 10.
    static const char* const names[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray",
                                        "CalRGB",     "Lab",       "ICCBased",   "Indexed",
                                        "Separation", "DeviceN",   "Pattern"};
    auto i = static_cast<int32_t>(kind);
    return i >= 0 && i <= 10 ? names[i] : "Unknown";
}

}  // namespace pdfi

namespace colr {

ColorKind color_kind_of(pdfc::CsSpace space)
{
    using S = pdfc::CsSpace;
    switch (space) {
    case S::DeviceGray:
    case S::CalGray:
        return ColorKind::DeviceGray;
    case S::DeviceRGB:
    case S::CalRGB:
        return ColorKind::DeviceRGB;
    case S::DeviceCMYK:
        return ColorKind::DeviceCMYK;
    case S::Lab:
        return ColorKind::Lab;
    case S::ICCBased:
        return ColorKind::ICCBased;
    case S::Indexed:
        return ColorKind::Indexed;
    case S::Separation:
        return ColorKind::Separation;
    case S::DeviceN:
        return ColorKind::DeviceN;
    case S::Pattern:
    case S::Unresolved:
        break;
    }
    return ColorKind::None;
}

pdfc::CsSpace cs_space_of(ColorKind kind)
{
    using S = pdfc::CsSpace;
    switch (kind) {
    case ColorKind::DeviceGray:
        return S::DeviceGray;
    case ColorKind::DeviceRGB:
        return S::DeviceRGB;
    case ColorKind::DeviceCMYK:
        return S::DeviceCMYK;
    case ColorKind::ICCBased:
        return S::ICCBased;
    case ColorKind::Lab:
        return S::Lab;
    case ColorKind::Separation:
        return S::Separation;
    case ColorKind::DeviceN:
        return S::DeviceN;
    case ColorKind::Indexed:
        return S::Indexed;
    case ColorKind::None:
        break;
    }
    return S::Unresolved;
}

bool is_color(ColorKind kind)
{
    auto k = static_cast<int32_t>(kind);
    return k >= 0 && k <= 7;
}

int component_count(const ColorSpec& spec)
{
    switch (spec.kind) {
    case ColorKind::DeviceGray:
        return 1;
    case ColorKind::DeviceRGB:
    case ColorKind::Lab:
        return 3;
    case ColorKind::DeviceCMYK:
        return 4;
    default:
        // A base space kept without values, such as an ICCBased one, counts as 4 here, and a tint
        // transform is then given four outputs to fill.
        return spec.components.empty() ? 4 : static_cast<int>(spec.components.size());
    }
}

}  // namespace colr
