/*
 * Classifies a colour-space object by recursive descent: a name goes straight to the family names,
 * an array is judged by its first item, and Indexed bases and ICCBased alternates are resolved one
 * level deeper. Structural failures give the same Unresolved value with 0 components. The object
 * id is attached by the outer entry point after the recursion, so a nested space never lends its
 * id to the result.
 */
#include "pdf/colour/colorspace.h"

#include <exception>

#include "pdf/core/qpdf.h"

namespace pdfi::detail {

namespace {

using pdfc::CsSpace;
using pdfm::ColorSpaceRef;

ColorSpaceRef make(CsSpace kind, int32_t components) { return {kind, QPDFObjGen(), components}; }

ColorSpaceRef unresolved() { return make(CsSpace::Unresolved, 0); }

// The device families and Pattern, by name (with the abbreviations of
// inline images); Unresolved for any other name.
ColorSpaceRef by_family_name(const std::string& name)
{
    if (name == "/DeviceGray" || name == "/G")
        return make(CsSpace::DeviceGray, 1);
    if (name == "/DeviceRGB" || name == "/RGB")
        return make(CsSpace::DeviceRGB, 3);
    if (name == "/DeviceCMYK" || name == "/CMYK")
        return make(CsSpace::DeviceCMYK, 4);
    if (name == "/Pattern")
        return make(CsSpace::Pattern, 0);
    return unresolved();
}

ColorSpaceRef resolve_at(QPDFObjectHandle space, int depth)
{
    // This also ends cyclic spaces, such as an Indexed space that is its own base: levels 0 to 8
    // are examined, level 9 is unresolved, and that answer makes each level above it unresolved
    // too.
    if (depth > kMaxColorSpaceDepth)
        return unresolved();
    if (space.isName())
        return by_family_name(space.getName());
    if (!space.isArray())
        return unresolved();
    const int n = space.getArrayNItems();
    if (n < 1)
        return unresolved();
    QPDFObjectHandle family = space.getArrayItem(0);
    if (!family.isName())
        return unresolved();
    const std::string f = family.getName();
    if (f == "/CalGray")
        return make(CsSpace::CalGray, 1);
    if (f == "/CalRGB")
        return make(CsSpace::CalRGB, 3);
    if (f == "/Lab")
        return make(CsSpace::Lab, 3);
    if (f == "/ICCBased") {
        // A one-item array gives a null here, which then fails the stream test.
        QPDFObjectHandle stream = n >= 2 ? space.getArrayItem(1) : QPDFObjectHandle::newNull();
        if (!stream.isStream())
            return unresolved();
        QPDFObjectHandle dict = stream.getDict();
        QPDFObjectHandle count = dict.getKey("/N");
        // The range is tested on the wide integer before the cast, so a huge /N cannot wrap into
        // 1..32.
        if (count.isInteger() && count.getIntValue() >= 1 && count.getIntValue() <= 32)
            return make(CsSpace::ICCBased, static_cast<int32_t>(count.getIntValue()));
        // The alternate supplies only the count: /DeviceCMYK here gives ICCBased with 4
        // components. A Pattern alternate resolves but has 0 components, hence the second test.
        ColorSpaceRef alt = resolve_at(dict.getKey("/Alternate"), depth + 1);
        if (alt.resolved() && alt.components > 0)
            return make(CsSpace::ICCBased, alt.components);
        return unresolved();
    }
    if (f == "/Indexed" || f == "/I") {
        if (n < 4)
            return unresolved();
        ColorSpaceRef base = resolve_at(space.getArrayItem(1), depth + 1);
        // The base only has to be of an allowed family, since an Indexed colour is a single index
        // whatever its base. Pattern and a second Indexed fall to the default.
        switch (base.kind) {
        case CsSpace::DeviceGray:
        case CsSpace::DeviceRGB:
        case CsSpace::DeviceCMYK:
        case CsSpace::CalGray:
        case CsSpace::CalRGB:
        case CsSpace::Lab:
        case CsSpace::ICCBased:
        case CsSpace::Separation:
        case CsSpace::DeviceN:
            return make(CsSpace::Indexed, 1);
        default:
            return unresolved();
        }
    }
    if (f == "/Separation") {
        if (n < 4 || !space.getArrayItem(1).isName())
            return unresolved();
        return make(CsSpace::Separation, 1);
    }
    if (f == "/DeviceN") {
        if (n < 4)
            return unresolved();
        QPDFObjectHandle names = space.getArrayItem(1);
        if (!names.isArray())
            return unresolved();
        const int count = names.getArrayNItems();
        if (count < 1 || count > kMaxDeviceNColorants)
            return unresolved();
        for (int i = 0; i < count; ++i)
            if (!names.getArrayItem(i).isName())
                return unresolved();
        return make(CsSpace::DeviceN, count);
    }
    // Accepted at any length, so [/Pattern /DeviceRGB], a pattern with an underlying space, is
    // still Pattern.
    if (f == "/Pattern")
        return make(CsSpace::Pattern, 0);
    // [/DeviceRGB] and the like.
    return n == 1 ? by_family_name(f) : unresolved();
}

}  // namespace

pdfm::ColorSpaceRef resolve_colorspace(QPDF& qpdf, QPDFObjectHandle space)
{
    ColorSpaceRef out = resolve_at(space, 0);
    // Ids are unique only within one document, so an object of another QPDF keeps (0, 0).
    if (out.resolved() && space.isIndirect() && space.getOwningQPDF() == &qpdf)
        out.id = space.getObjGen();
    return out;
}

pdfm::ColorSpaceRef resolve_colorspace_guarded(QPDF& qpdf, QPDFObjectHandle space,
                                               std::vector<std::string>* notes)
{
    try {
        return resolve_colorspace(qpdf, space);
    } catch (const std::exception& e) {
        if (notes)
            notes->push_back(std::string("colorspace: resolver threw: ") + e.what());
    }
    return unresolved();
}

}  // namespace pdfi::detail
