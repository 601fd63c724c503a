// Colour spaces resolved once per object, colours to display RGB, image
// samples to pixels, and the separation-plate mode.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "pdf/colour/display_converter.h"
#include "pdf/colour/function.h"
#include "pdf/core/qpdf.h"
#include "pdf/render/interp.h"
#include "pdf/render/pattern.h"

namespace pdfi::detail {

namespace {

// Component counts follow the family: 1 for gray, 4 for CMYK, 0 for Pattern and 3 for the rest. A
// Pattern made here has no base until color_space gives a copy one.
std::shared_ptr<ColorSpace> make_device(pdfc::CsSpace family)
{
    auto s = std::make_shared<ColorSpace>();
    s->family = family;
    s->ncomps = family == pdfc::CsSpace::DeviceGray || family == pdfc::CsSpace::CalGray ? 1
                : family == pdfc::CsSpace::DeviceCMYK                                   ? 4
                : family == pdfc::CsSpace::Pattern                                      ? 0
                                                                                        : 3;
    return s;
}

// The four spaces are built on first use and then shared by every caller. The statics keep a
// reference of their own, which color_space relies on when it tests use_count to tell a shared
// space from one it has just built. Families other than RGB, CMYK and Pattern come back as gray.
const ColorSpaceRef& device(pdfc::CsSpace family)
{
    static const ColorSpaceRef gray = make_device(pdfc::CsSpace::DeviceGray);
    static const ColorSpaceRef rgb = make_device(pdfc::CsSpace::DeviceRGB);
    static const ColorSpaceRef cmyk = make_device(pdfc::CsSpace::DeviceCMYK);
    static const ColorSpaceRef pattern = make_device(pdfc::CsSpace::Pattern);
    switch (family) {
    case pdfc::CsSpace::DeviceRGB: return rgb;
    case pdfc::CsSpace::DeviceCMYK: return cmyk;
    case pdfc::CsSpace::Pattern: return pattern;
    default: return gray;
    }
}

uint8_t byte_of(double v)
{
    // The comparisons are ordered so that NaN fails the first one and gives 0. In range, lround
    // rounds halves up, so 0.5 becomes 127.5 and then 128.
    return static_cast<uint8_t>(v > 0 ? (v < 1 ? std::lround(v * 255) : 255) : 0);
}

gfx::Color4f unpack(uint32_t packed)
{
    // Red sits in the lowest byte here, so 0x0000FF is pure red. The argb lambda in
    // convert_samples packs the other way round, with red in bits 16 to 23, so the two layouts
    // must not be mixed.
    return {(packed & 0xFF) / 255.f, ((packed >> 8) & 0xFF) / 255.f, ((packed >> 16) & 0xFF) / 255.f, 1.f};
}

// Decoded bytes of a stream or string (Indexed lookup tables).
std::string lookup_bytes(QPDFObjectHandle o)
{
    if (o.isString())
        return o.getStringValue();
    if (o.isStream())
        return decode_stream_data(o, 1 << 20).data;
    // Any other object type gives an empty table, which color_space then pads with zeros to the
    // full palette size.
    return {};
}

// An unreadable function and one whose preparation throws both end as null. Users of the tint test
// for that: tint_to_base returns false and spec_for leaves its tint callback unset.
std::shared_ptr<const colr::PreparedFn> prepare_function(QPDFObjectHandle f)
{
    colr::FnSpec spec;
    if (!colr::read_function_spec(f, spec))
        return nullptr;
    try {
        return std::make_shared<const colr::PreparedFn>(spec);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

// Writes one low/high pair per component, the range that sample bytes are stretched over. spec_for
// uses it for palette bytes and convert_samples for image bytes.
void ColorSpace::default_decode(int bits, std::vector<double>& decode) const
{
    decode.clear();
    if (family == pdfc::CsSpace::Indexed) {
        // An Indexed sample is a palette position and not a fraction, so its range is the raw
        // integer range: 4 bits give 0 to 15, 8 bits give 0 to 255.
        decode = {0, static_cast<double>((1 << bits) - 1)};
        return;
    }
    if (family == pdfc::CsSpace::Lab) {
        decode = {0, 100, lab_range[0], lab_range[1], lab_range[2], lab_range[3]};
        return;
    }
    for (int i = 0; i < ncomps; ++i) {
        decode.push_back(0);
        decode.push_back(1);
    }
}

// Clears the full kMaxColorComponents entries whatever the space's own count, so the caller's
// buffer must be that long.
void ColorSpace::initial_color(float* comps) const
{
    for (int i = 0; i < kMaxColorComponents; ++i)
        comps[i] = 0;
    switch (family) {
    case pdfc::CsSpace::DeviceCMYK:
        // Zero in all four inks would be white paper; black needs K at 1.
        comps[3] = 1;
        break;
    case pdfc::CsSpace::Separation:
    case pdfc::CsSpace::DeviceN:
        // Tints count ink, so the starting colour is full strength in each colorant, not zero.
        for (int i = 0; i < ncomps && i < kMaxColorComponents; ++i)
            comps[i] = 1;
        break;
    case pdfc::CsSpace::ICCBased:
        // The profiled space starts where its base does, so with a DeviceCMYK base it begins at 0
        // 0 0 1.
        if (base)
            base->initial_color(comps);
        break;
    default:
        break;
    }
}

ColorSpaceRef Interp::device_space(pdfc::CsSpace family) { return device(family); }

// Resolves names and arrays recursively, with nested spaces (alternate, palette base, pattern
// base) going through the same method one level deeper. Null means the space is unusable. Only a
// finished result is memoized, so an object that fails is parsed again at the next request.
ColorSpaceRef Interp::color_space(QPDFObjectHandle o, const ResScope* scope, int depth)
{
    // An array that contains itself is not caught by space_memo, because its entry is written only
    // after the nested spaces are resolved. This limit is what ends such a loop.
    if (depth > 8)
        return nullptr;
    if (o.isName()) {
        const std::string& n = o.getName();
        if (n == "/DeviceGray" || n == "/G")
            return device(pdfc::CsSpace::DeviceGray);
        if (n == "/DeviceRGB" || n == "/RGB")
            return device(pdfc::CsSpace::DeviceRGB);
        if (n == "/DeviceCMYK" || n == "/CMYK")
            return device(pdfc::CsSpace::DeviceCMYK);
        if (n == "/Pattern")
            return device(pdfc::CsSpace::Pattern);
        // The looked-up object is resolved without a scope, so a resource name can't lead to a
        // second resource name: if /CS0 maps to /CS1 the result is null, while a device name or an
        // array still works.
        if (scope)
            return color_space(scope->lookup(Res::ColorSpace, n), nullptr, depth + 1);
        return nullptr;
    }
    if (o.isStream()) {
        // A bare ICC profile stream (seen in damaged files).
        QPDFObjectHandle n = o.getDict().getKey("/N");
        if (n.isInteger()) {
            const long long c = n.getIntValue();
            if (c == 1)
                return device(pdfc::CsSpace::DeviceGray);
            if (c == 4)
                return device(pdfc::CsSpace::DeviceCMYK);
            // Any count other than 1 or 4 is shown as RGB, including an odd one such as 2. Without
            // an integer /N the stream is rejected.
            return device(pdfc::CsSpace::DeviceRGB);
        }
        return nullptr;
    }
    if (!o.isArray() || o.getArrayNItems() < 1)
        return nullptr;
    // Direct arrays have no object number to serve as a key, so they are resolved anew at each
    // call.
    const QPDFObjGen id = o.isIndirect() ? o.getObjGen() : QPDFObjGen();
    if (id.isIndirect()) {
        auto it = space_memo.find(id);
        if (it != space_memo.end())
            return it->second;
    }
    QPDFObjectHandle fam = o.getArrayItem(0);
    if (!fam.isName())
        return nullptr;
    const std::string f = fam.getName();
    const int items = o.getArrayNItems();
    ColorSpaceRef result;
    // A one-item array has no parameters and stands for its bare name. The Cal names and Pattern
    // are mapped by hand below; anything else goes through the name branch without a scope, so a
    // lone /Lab or /ICCBased gives null.
    if (items == 1 || f == "/DeviceGray" || f == "/DeviceRGB" || f == "/DeviceCMYK" || f == "/G" || f == "/RGB" ||
        f == "/CMYK") {
        if (f == "/CalGray")
            result = device(pdfc::CsSpace::DeviceGray);
        else if (f == "/CalRGB")
            result = device(pdfc::CsSpace::DeviceRGB);
        else if (f == "/Pattern")
            result = device(pdfc::CsSpace::Pattern);
        else
            result = color_space(fam, nullptr, depth + 1);
    } else if (f == "/CalGray") {
        // The calibration dictionary is not read. Calibrated gray and RGB become the shared device
        // spaces, so this method never yields the CalGray or CalRGB families.
        result = device(pdfc::CsSpace::DeviceGray);
    } else if (f == "/CalRGB") {
        result = device(pdfc::CsSpace::DeviceRGB);
    } else if (f == "/Lab") {
        auto s = std::make_shared<ColorSpace>();
        s->family = pdfc::CsSpace::Lab;
        s->ncomps = 3;
        QPDFObjectHandle d = o.getArrayItem(1);
        if (d.isDictionary()) {
            std::vector<double> r = array_numbers(d.getKey("/Range"));
            // The range is taken only when it has exactly four numbers; otherwise the defaults of
            // ColorSpace stay in place.
            if (r.size() == 4)
                for (int i = 0; i < 4; ++i)
                    s->lab_range[i] = r[static_cast<size_t>(i)];
        }
        result = s;
    } else if (f == "/ICCBased") {
        QPDFObjectHandle st = o.getArrayItem(1);
        if (!st.isStream())
            return nullptr;
        QPDFObjectHandle dict = st.getDict();
        int n = 0;
        if (dict.getKey("/N").isInteger())
            n = static_cast<int>(dict.getKey("/N").getIntValue());
        ColorSpaceRef alt;
        if (dict.getKey("/Alternate").isName() || dict.getKey("/Alternate").isArray())
            alt = color_space(dict.getKey("/Alternate"), nullptr, depth + 1);
        // A missing or unsupported /N is replaced by the alternate's count. With no /N and an
        // /Alternate of /DeviceCMYK, n becomes 4; with neither, the space is rejected.
        if (n != 1 && n != 3 && n != 4)
            n = alt ? alt->ncomps : 0;
        if (n != 1 && n != 3 && n != 4)
            return nullptr;
        // From here on alt is set and has exactly n components. An alternate that disagrees is
        // dropped: /N 4 with /DeviceRGB ends up with DeviceCMYK.
        if (!alt || alt->ncomps != n)
            alt = device(n == 1 ? pdfc::CsSpace::DeviceGray
                         : n == 3 ? pdfc::CsSpace::DeviceRGB
                                  : pdfc::CsSpace::DeviceCMYK);
        if (n != 4) {
            // Gray and RGB profiles show as their device spaces: the
            // difference is small and device spaces are far cheaper.
            result = alt;
        } else {
            auto s = std::make_shared<ColorSpace>();
            s->family = pdfc::CsSpace::ICCBased;
            s->ncomps = 4;
            s->base = alt;
            try {
                DecodedStream d = decode_stream_data(st, 16 << 20);
                // Damaged, undecodable or empty profile data is not registered, which leaves the
                // profile unset and selects the alternate below.
                if (!d.damaged && !d.unsupported && !d.data.empty())
                    s->profile = colr::renderer_converter().register_profile(d.data.data(), d.data.size());
                if (s->profile) {
                    std::lock_guard<std::mutex> lock(colr::renderer_converter().mutex());
                    // Registering only yields an id. The profile must also parse, or the id is
                    // dropped here so that later conversions don't depend on it. The converter's
                    // mutex is held during the check.
                    if (!colr::renderer_converter().parsed_profile(s->profile))
                        s->profile = 0;
                }
            } catch (const std::exception&) {
                s->profile = 0;
            }
            // An ICCBased space built here therefore always has four components, a nonzero profile
            // and a base. Code that sees another kind of profile sees its alternate instead.
            if (!s->profile)
                result = alt;
            else
                result = s;
        }
    } else if (f == "/Indexed" || f == "/I") {
        if (items < 4)
            return nullptr;
        ColorSpaceRef b = color_space(o.getArrayItem(1), scope, depth + 1);
        // Refusing these bases keeps a palette lookup to a single level and makes sure an entry
        // has at least one component, as Pattern has none.
        if (!b || b->family == pdfc::CsSpace::Pattern || b->family == pdfc::CsSpace::Indexed)
            return nullptr;
        double hv = 0;
        if (!number_of(o.getArrayItem(2), hv))
            return nullptr;
        auto s = std::make_shared<ColorSpace>();
        s->family = pdfc::CsSpace::Indexed;
        s->ncomps = 1;
        s->base = b;
        // The highest index is held to what an 8-bit sample can address: 300 becomes 255 and -1
        // becomes 0.
        s->hival = std::clamp(static_cast<int>(hv), 0, 255);
        std::string table = lookup_bytes(o.getArrayItem(3));
        s->palette.assign(table.begin(), table.end());
        // Short tables are filled with zeros and long ones cut, so that any index from 0 to hival
        // can be read without a length check. With hival 255 and an RGB base this is 256 * 3 = 768
        // bytes.
        s->palette.resize(static_cast<size_t>(s->hival + 1) * static_cast<size_t>(b->ncomps), 0);
        result = s;
    } else if (f == "/Separation" || f == "/DeviceN") {
        if (items < 4)
            return nullptr;
        auto s = std::make_shared<ColorSpace>();
        s->family = f == "/Separation" ? pdfc::CsSpace::Separation : pdfc::CsSpace::DeviceN;
        QPDFObjectHandle names = o.getArrayItem(1);
        if (s->family == pdfc::CsSpace::Separation) {
            if (!names.isName())
                return nullptr;
            // QPDF names carry their leading slash; it is removed so that the converter gets plain
            // colorant names.
            s->names.push_back(names.getName().substr(1));
            s->ncomps = 1;
            s->none = names.getName() == "/None";
        } else {
            // The upper limit lets the component arrays of kMaxColorComponents used throughout
            // this code hold any DeviceN colour.
            if (!names.isArray() || names.getArrayNItems() < 1 || names.getArrayNItems() > kMaxColorComponents)
                return nullptr;
            bool all_none = true;
            for (int i = 0; i < names.getArrayNItems(); ++i) {
                QPDFObjectHandle nm = names.getArrayItem(i);
                // An entry that is not a name is kept as an empty string, so that the names stay
                // in step with the components.
                std::string t = nm.isName() ? nm.getName().substr(1) : "";
                all_none = all_none && t == "None";
                s->names.push_back(t);
            }
            s->ncomps = names.getArrayNItems();
            // The space counts as unpainted only when every colorant is None; one real colorant
            // among them is enough to draw. paint_draws_nothing reads this flag.
            s->none = all_none;
        }
        s->base = color_space(o.getArrayItem(2), scope, depth + 1);
        // A tint space always leaves here with a base, even when its alternate can't be resolved
        // or is a Pattern.
        if (!s->base || s->base->family == pdfc::CsSpace::Pattern)
            s->base = device(pdfc::CsSpace::DeviceGray);
        s->tint = prepare_function(o.getArrayItem(3));
        result = s;
    } else if (f == "/Pattern") {
        // The shared Pattern space is copied first, since setting a base on it would change it for
        // every user. The base may stay null, and set_color then takes no components from the
        // operands.
        auto s = std::make_shared<ColorSpace>(*device(pdfc::CsSpace::Pattern));
        s->base = color_space(o.getArrayItem(1), scope, depth + 1);
        result = s;
    } else {
        return nullptr;
    }
    if (result && id.isIndirect()) {
        // A count of one means the space was built in this call and nobody else holds it, so a
        // copy can carry the object id. Shared device spaces and already memoized ones have more
        // owners and are stored as they are, without this id.
        if (result.use_count() == 1) {
            auto copy = std::make_shared<ColorSpace>(*result);
            copy->id = id;
            result = copy;
        }
        space_memo[id] = result;
    }
    return result;
}

namespace {

// The colour of a space's components as the converter's record.
colr::ColorSpec spec_for(const ColorSpace& cs, const float* comps, int depth)
{
    colr::ColorSpec spec;
    if (depth > 8) {
        spec.kind = colr::ColorKind::DeviceGray;
        spec.components = {0};
        return spec;
    }
    auto set = [&](colr::ColorKind kind, int n) {
        spec.kind = kind;
        spec.components.assign(comps, comps + n);
    };
    switch (cs.family) {
    case pdfc::CsSpace::DeviceGray:
    case pdfc::CsSpace::CalGray: set(colr::ColorKind::DeviceGray, 1); break;
    case pdfc::CsSpace::DeviceRGB:
    case pdfc::CsSpace::CalRGB: set(colr::ColorKind::DeviceRGB, 3); break;
    case pdfc::CsSpace::DeviceCMYK: set(colr::ColorKind::DeviceCMYK, 4); break;
    case pdfc::CsSpace::Lab: set(colr::ColorKind::Lab, 3); break;
    case pdfc::CsSpace::ICCBased:
        if (cs.profile) {
            set(colr::ColorKind::ICCBased, cs.ncomps);
            spec.profile = cs.profile;
        } else if (cs.base) {
            return spec_for(*cs.base, comps, depth + 1);
        }
        break;
    case pdfc::CsSpace::Indexed: {
        if (!cs.base)
            break;
        int idx = static_cast<int>(std::lround(comps[0]));
        // An index past the palette uses its last entry: with hival 3, a value of 7 reads entry 3.
        // This also keeps the palette access below in bounds.
        idx = std::clamp(idx, 0, cs.hival);
        std::vector<double> dec;
        cs.base->default_decode(8, dec);
        float base_comps[kMaxColorComponents] = {};
        const int n = cs.base->ncomps;
        for (int i = 0; i < n; ++i) {
            const double byte = cs.palette[static_cast<size_t>(idx * n + i)];
            const double lo = dec.size() > static_cast<size_t>(2 * i + 1) ? dec[static_cast<size_t>(2 * i)] : 0;
            const double hi = dec.size() > static_cast<size_t>(2 * i + 1) ? dec[static_cast<size_t>(2 * i + 1)] : 1;
            // Palette bytes are spread over the base's default range, which matters for Lab: with
            // a range of -100 to 100, byte 128 becomes -100 + 128 / 255 * 200, about 0.39. For
            // device bases it is simply byte / 255.
            base_comps[i] = static_cast<float>(lo + byte / 255.0 * (hi - lo));
        }
        return spec_for(*cs.base, base_comps, depth + 1);
    }
    case pdfc::CsSpace::Separation:
    case pdfc::CsSpace::DeviceN: {
        spec.kind = cs.family == pdfc::CsSpace::Separation ? colr::ColorKind::Separation : colr::ColorKind::DeviceN;
        spec.components.assign(comps, comps + cs.ncomps);
        spec.names = cs.names;
        if (cs.base) {
            // The base spec is filled with zeros and says which space the tint leads to, not which
            // colour. The colour itself depends on the tint callback.
            float zero[kMaxColorComponents] = {};
            spec.base = std::make_shared<colr::ColorSpec>(spec_for(*cs.base, zero, depth + 1));
        }
        if (cs.tint) {
            // The lambda holds its own reference, so the function stays alive even if the spec
            // outlives the colour space.
            auto fn = cs.tint;
            spec.tint = [fn](const double* in, int n_in, double* out, int n_out) {
                // The function reads and writes its own number of values, whatever the caller's
                // arrays hold. When those are too short, scratch arrays take over: missing inputs
                // are 0 and surplus outputs are dropped, so a four-output function asked for three
                // values delivers its first three. If even the scratch arrays are too small, out
                // is left untouched.
                if (n_in < fn->inputs() || n_out < fn->outputs()) {
                    double tmp_in[kMaxColorComponents] = {};
                    double tmp_out[kMaxColorComponents] = {};
                    for (int i = 0; i < n_in && i < kMaxColorComponents; ++i)
                        tmp_in[i] = in[i];
                    if (fn->inputs() > kMaxColorComponents || fn->outputs() > kMaxColorComponents)
                        return;
                    fn->eval(tmp_in, tmp_out);
                    for (int i = 0; i < n_out && i < fn->outputs(); ++i)
                        out[i] = tmp_out[i];
                    return;
                }
                fn->eval(in, out);
            };
        }
        break;
    }
    default:
        set(colr::ColorKind::DeviceGray, 1);
        spec.components = {0};
        break;
    }
    return spec;
}

// A Separation or DeviceN colour through its tint transform into its base
// space; false without a usable transform.
bool tint_to_base(const ColorSpace& cs, const float* comps, float* base_comps)
{
    // Both counts are checked because eval works directly on the fixed arrays below.
    if (!cs.tint || !cs.base || cs.tint->outputs() > kMaxColorComponents || cs.tint->inputs() > kMaxColorComponents)
        return false;
    // Zeroed arrays cover mismatched counts: inputs the space doesn't supply, and base components
    // the function doesn't produce, are 0.
    double in[kMaxColorComponents] = {}, out[kMaxColorComponents] = {};
    for (int i = 0; i < cs.ncomps && i < kMaxColorComponents; ++i)
        in[i] = comps[i];
    cs.tint->eval(in, out);
    for (int i = 0; i < cs.base->ncomps && i < kMaxColorComponents; ++i)
        base_comps[i] = static_cast<float>(out[i]);
    return true;
}

}  // namespace

// The modes are tried in order: a separation plate first, then a CMYK group pass, then normal
// display. A null space counts as DeviceGray.
gfx::Color4f Interp::to_rgb(const ColorSpace* space, const float* comps)
{
    const ColorSpace& cs = space ? *space : *device(pdfc::CsSpace::DeviceGray);
    auto c01 = [](float v) { return v > 0 ? (v < 1 ? v : 1.f) : 0.f; };
    if (options.plate >= 0) {
        if (cs.family == pdfc::CsSpace::Pattern)
            return {0.5f, 0.5f, 0.5f, 1};
        colr::ColorSpec spec = spec_for(cs, comps, 0);
        try {
            std::vector<double> amounts = colr::renderer_converter().ink_amounts(spec, options.spot_inks);
            // The level is the amount of ink, so full ink gives 1 and none gives 0. A plate number
            // beyond the colour's inks gives 0 as well.
            if (static_cast<size_t>(options.plate) < amounts.size()) {
                const float a = static_cast<float>(clamp_unit(amounts[static_cast<size_t>(options.plate)]));
                return {a, a, a, 1};
            }
            return {0, 0, 0, 1};
        } catch (const std::exception&) {
            return {0.5f, 0.5f, 0.5f, 1};
        }
    }
    if (ink_pass >= 0 && cs.family != pdfc::CsSpace::Pattern) {
        float ink[4];
        inks_of(cs, comps, ink);
        // A CMYK group is carried in RGB over separate passes: pass 0 holds cyan, magenta and
        // yellow, any later one holds black. Ink 0.2 0.5 0 0.1 gives (0.8, 0.5, 1) in pass 0 and
        // gray 0.9 after it.
        if (ink_pass == 0)
            return {1 - ink[0], 1 - ink[1], 1 - ink[2], 1};
        return {1 - ink[3], 1 - ink[3], 1 - ink[3], 1};
    }
    switch (cs.family) {
    case pdfc::CsSpace::DeviceGray:
    case pdfc::CsSpace::CalGray: {
        const float g = c01(comps[0]);
        return {g, g, g, 1};
    }
    case pdfc::CsSpace::DeviceRGB:
    case pdfc::CsSpace::CalRGB:
        return {c01(comps[0]), c01(comps[1]), c01(comps[2]), 1};
    case pdfc::CsSpace::DeviceCMYK: {
        // Black is added to each of the other inks and the sum capped at 1, without the converter:
        // cyan 0.3 with black 0.8 gives 1.1, capped to 1, so red is 0. convert_samples does the
        // same sum on bytes and must stay in step.
        if (cmyk_as_gray_ink) {
            const float k = c01(comps[3]);
            return {1 - std::min(1.f, c01(comps[0]) + k), 1 - std::min(1.f, c01(comps[1]) + k),
                    1 - std::min(1.f, c01(comps[2]) + k), 1};
        }
        double rgb[3];
        colr::DisplayConverter& conv = colr::renderer_converter();
        {
            std::lock_guard<std::mutex> lock(conv.mutex());
            conv.cmyk_to_rgb(c01(comps[0]), c01(comps[1]), c01(comps[2]), c01(comps[3]), 0, rgb);
        }
        return {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]), 1};
    }
    case pdfc::CsSpace::Pattern:
        // The components of a Pattern space belong to its base, so they are passed on unchanged.
        if (cs.base)
            return to_rgb(cs.base.get(), comps);
        return {0, 0, 0, 1};
    case pdfc::CsSpace::Separation:
    case pdfc::CsSpace::DeviceN: {
        float b[kMaxColorComponents] = {};
        // The result is a colour in the base space, which may need a conversion of its own, hence
        // the recursion. Range limits are applied there, not to the tint output.
        if (tint_to_base(cs, comps, b))
            return to_rgb(cs.base.get(), b);
        // No usable tint transform: show the tint as a gray level.
        const float g = 1 - c01(comps[0]);
        return {g, g, g, 1};
    }
    // Lab, ICCBased and Indexed arrive here and go through the converter. A conversion that throws
    // shows as black and does not stop the page.
    default: {
        colr::ColorSpec spec = spec_for(cs, comps, 0);
        try {
            return unpack(colr::renderer_converter().to_display_rgb(spec, 0));
        } catch (const std::exception&) {
            return {0, 0, 0, 1};
        }
    }
    }
}

void Interp::inks_of(const ColorSpace& cs, const float* comps, float ink[4])
{
    auto c01 = [](float v) { return v > 0 ? (v < 1 ? v : 1.f) : 0.f; };
    // Four-component profiled colours are taken as ink amounts directly, without consulting the
    // profile, so a CMYK group keeps the inks as given.
    if (cs.family == pdfc::CsSpace::DeviceCMYK || (cs.family == pdfc::CsSpace::ICCBased && cs.ncomps == 4)) {
        for (int i = 0; i < 4; ++i)
            ink[i] = c01(comps[i]);
        return;
    }
    float b[kMaxColorComponents] = {};
    if ((cs.family == pdfc::CsSpace::Separation || cs.family == pdfc::CsSpace::DeviceN) && tint_to_base(cs, comps, b)) {
        inks_of(*cs.base, b, ink);
        return;
    }
    // Any other space: its display colour, all of the gray in black.
    const int pass = ink_pass;
    // With a pass still active, to_rgb would call straight back into this method without end.
    // Clearing ink_pass makes it return the display colour, and the old value is then put back.
    ink_pass = -1;
    const gfx::Color4f rgb = to_rgb(&cs, comps);
    ink_pass = pass;
    const float c = 1 - c01(rgb.r), m = 1 - c01(rgb.g), y = 1 - c01(rgb.b);
    // The part common to all three inks moves to black. For display colour (0.2, 0.5, 0.6) the
    // inks are 0.8, 0.5 and 0.4, so k is 0.4 and the result is 0.4, 0.1, 0, 0.4.
    const float k = std::min({c, m, y});
    ink[0] = c - k;
    ink[1] = m - k;
    ink[2] = y - k;
    ink[3] = k;
}

void Interp::set_color_space(PaintState& p, ColorSpaceRef space)
{
    if (!space)
        space = device(pdfc::CsSpace::DeviceGray);
    p.space = std::move(space);
    p.pattern = nullptr;
    // The space must be stored before this point, and p.comps must have room for
    // kMaxColorComponents values, as initial_color writes them all.
    p.space->initial_color(p.comps.data());
    p.ncomps = p.space->ncomps;
    // A Pattern space has no colour until a pattern is chosen, so black is set without asking
    // to_rgb.
    p.rgb = p.space->family == pdfc::CsSpace::Pattern ? gfx::Color4f{0, 0, 0, 1} : to_rgb(p.space.get(), p.comps.data());
}

void Interp::set_color(PaintState& p, const std::vector<pdfc::Operand>& operands, const ResScope& scope)
{
    const ColorSpace* cs = p.space ? p.space.get() : device(pdfc::CsSpace::DeviceGray).get();
    size_t count = operands.size();
    if (cs->family == pdfc::CsSpace::Pattern) {
        if (count == 0)
            throw std::runtime_error("scn: pattern name missing");
        if (operands.back().kind != pdfc::Operand::Name)
            throw OperatorSkipped("scn: pattern name is not a name");
        p.pattern = pattern_for(operands.back().text, scope);
        p.pattern_base = pattern_base;
        // The trailing name is taken off the count; what remains are colour components for the
        // pattern's base space.
        --count;
        if (cs->base) {
            const int n = std::min<int>(cs->base->ncomps, static_cast<int>(count));
            for (int i = 0; i < n; ++i) {
                // Components are counted back from the name. With an RGB base and operands 0.1 0.2
                // 0.3 /P1, count is 3 and n is 3, so operands 0 to 2 are read.
                const pdfc::Operand& a = operands[count - static_cast<size_t>(n) + static_cast<size_t>(i)];
                p.comps[static_cast<size_t>(i)] = a.kind == pdfc::Operand::Number ? static_cast<float>(a.number) : 0.f;
            }
            p.rgb = to_rgb(cs->base.get(), p.comps.data());
        }
        return;
    }
    const int n = std::min<int>(cs->ncomps, kMaxColorComponents);
    if (static_cast<int>(count) < n) {
        // Too few components: take what is there (readers do), the rest 0.
        if (count == 0)
            throw std::runtime_error("sc: no components");
    }
    // Surplus operands are dropped from the front, since the last ones pushed belong to this
    // operator: five numbers in an RGB space use operands 2 to 4. With too few, 0.1 0.2 in CMYK
    // becomes 0.1 0.2 0 0.
    const size_t first = count > static_cast<size_t>(n) ? count - static_cast<size_t>(n) : 0;
    for (int i = 0; i < n; ++i) {
        const size_t at = first + static_cast<size_t>(i);
        if (at < count) {
            if (operands[at].kind != pdfc::Operand::Number)
                throw OperatorSkipped("sc: component is not a number");
            p.comps[static_cast<size_t>(i)] = static_cast<float>(operands[at].number);
        } else {
            p.comps[static_cast<size_t>(i)] = 0;
        }
    }
    p.ncomps = n;
    p.pattern = nullptr;
    p.rgb = to_rgb(cs, p.comps.data());
}

bool Interp::paint_draws_nothing(const PaintState& p, double alpha) const
{
    // Also in knockout groups: the best readers leave what earlier objects
    // drew under an object that has no opacity.
    if (!(alpha > 0) && gfx::transparentSourceLeavesDst(gs.blend))
        return true;
    // The None colorant leaves no mark on display, but plate mode doesn't skip it here.
    if (p.space && p.space->none && options.plate < 0)
        return true;
    // This is the state after set_color_space selects Pattern and before set_color supplies one.
    if (p.space && p.space->family == pdfc::CsSpace::Pattern && !p.pattern)
        return true;
    return false;
}

// Reads count pixels of interleaved 8-bit components from s and writes one opaque ARGB word each.
// s must hold count times the component count in bytes; for Indexed that is one byte per pixel.
void Interp::convert_samples(const ColorSpace& cs, const uint8_t* s, size_t count, uint32_t* out)
{
    auto argb = [](uint8_t r, uint8_t g, uint8_t b) {
        return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    };
    // Separation plates and CMYK groups take each distinct value through
    // to_rgb below.
    if (options.plate < 0 && ink_pass < 0) {
        switch (cs.family) {
        case pdfc::CsSpace::DeviceGray:
        case pdfc::CsSpace::CalGray:
            for (size_t i = 0; i < count; ++i)
                out[i] = argb(s[i], s[i], s[i]);
            return;
        case pdfc::CsSpace::DeviceRGB:
        case pdfc::CsSpace::CalRGB:
            for (size_t i = 0; i < count; ++i, s += 3)
                out[i] = argb(s[0], s[1], s[2]);
            return;
        case pdfc::CsSpace::DeviceCMYK:
        case pdfc::CsSpace::ICCBased: {
            if (cs.family == pdfc::CsSpace::ICCBased && cs.ncomps != 4) {
                if (cs.base)
                    convert_samples(*cs.base, s, count, out);
                return;
            }
            if (cs.family == pdfc::CsSpace::DeviceCMYK && cmyk_as_gray_ink) {
                for (size_t i = 0; i < count; ++i, s += 4) {
                    // The byte form of the gray-ink sum in to_rgb: ink 100 with black 200 is
                    // capped at 255 and gives 0.
                    auto ink = [&](uint8_t c) { return static_cast<uint8_t>(255 - std::min(255, c + s[3])); };
                    out[i] = argb(ink(s[0]), ink(s[1]), ink(s[2]));
                }
                return;
            }
            std::vector<uint8_t> rgba(count * 4);
            bool done = false;
            if (cs.family == pdfc::CsSpace::ICCBased && cs.profile)
                done = colr::renderer_converter().convert_icc_pixels_by_id(cs.profile, colr::IccLayout::CMYK8,
                                                                          colr::IccLayout::RGBA8, count, s,
                                                                          rgba.data());
            // Plain CMYK, and profiled pixels whose conversion reports failure, share this general
            // conversion, so rgba is filled either way.
            if (!done)
                colr::renderer_converter().convert_cmyk_pixels(s, count, rgba.data(), nullptr, 0);
            for (size_t i = 0; i < count; ++i)
                out[i] = argb(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]);
            return;
        }
        case pdfc::CsSpace::Indexed: {
            if (!cs.base)
                break;
            const int n = cs.base->ncomps;
            // The table covers all 256 byte values, whatever hival is, so the pixel loop needs no
            // range check.
            std::vector<uint32_t> lut(256, 0xFF000000u);
            const size_t entries = static_cast<size_t>(cs.hival) + 1;
            if (cs.base->family == pdfc::CsSpace::Lab) {
                for (size_t e = 0; e < entries; ++e) {
                    float c = static_cast<float>(e);
                    gfx::Color4f rgb = to_rgb(&cs, &c);
                    lut[e] = argb(byte_of(rgb.r), byte_of(rgb.g), byte_of(rgb.b));
                }
            } else {
                // The palette has the layout of a row of pixels in the base space, so this same
                // method converts it in one go, hival + 1 pixels long.
                convert_samples(*cs.base, cs.palette.data(), entries, lut.data());
            }
            // Indexes past the palette repeat its last colour, matching the clamp in spec_for:
            // with hival 3, sample 200 shows entry 3.
            for (size_t e = entries; e < 256; ++e)
                lut[e] = lut[entries - 1];
            (void)n;
            for (size_t i = 0; i < count; ++i)
                out[i] = lut[s[i]];
            return;
        }
        default:
            break;
        }
    }
    // Everything else: one conversion per distinct sample value.
    const int n = cs.family == pdfc::CsSpace::Indexed ? 1 : cs.ncomps;
    // One component has just 256 possible values, so all are converted up front and the cost in
    // to_rgb calls doesn't grow with the image.
    if (n == 1) {
        uint32_t lut[256];
        for (int v = 0; v < 256; ++v) {
            // An Indexed value is passed as the palette position itself; scaling it to 0..1 would
            // select only the first entries.
            float c = cs.family == pdfc::CsSpace::Indexed ? static_cast<float>(v) : v / 255.f;
            if (cs.family == pdfc::CsSpace::Lab)
                c = v / 255.f * 100.f;
            gfx::Color4f rgb = to_rgb(&cs, &c);
            lut[v] = argb(byte_of(rgb.r), byte_of(rgb.g), byte_of(rgb.b));
        }
        for (size_t i = 0; i < count; ++i)
            out[i] = lut[s[i]];
        return;
    }
    std::vector<double> dec;
    cs.default_decode(8, dec);
    std::unordered_map<uint64_t, uint32_t> memo;
    float comps[kMaxColorComponents] = {};
    for (size_t i = 0; i < count; ++i, s += n) {
        uint64_t key = 0;
        // Up to eight component bytes fit the 64-bit key without loss, so samples 1 2 3 give
        // 0x010203. With nine, the first byte would be shifted out and different colours would
        // share a key, so wider pixels are converted one by one.
        if (n <= 8) {
            for (int c = 0; c < n; ++c)
                key = key << 8 | s[c];
            auto it = memo.find(key);
            if (it != memo.end()) {
                out[i] = it->second;
                continue;
            }
        }
        for (int c = 0; c < n && c < kMaxColorComponents; ++c) {
            const double lo = dec.size() > static_cast<size_t>(2 * c + 1) ? dec[static_cast<size_t>(2 * c)] : 0;
            const double hi = dec.size() > static_cast<size_t>(2 * c + 1) ? dec[static_cast<size_t>(2 * c + 1)] : 1;
            // Bytes are stretched over the default range of the component, the same mapping
            // spec_for applies to palette bytes.
            comps[c] = static_cast<float>(lo + s[c] / 255.0 * (hi - lo));
        }
        gfx::Color4f rgb = to_rgb(&cs, comps);
        const uint32_t px = argb(byte_of(rgb.r), byte_of(rgb.g), byte_of(rgb.b));
        out[i] = px;
        // The memo stops growing at 1048576 colours, which bounds its memory. Stored colours are
        // still found after that; new ones are converted each time they occur.
        if (n <= 8 && memo.size() < (1u << 20))
            memo.emplace(key, px);
    }
}

}  // namespace pdfi::detail
