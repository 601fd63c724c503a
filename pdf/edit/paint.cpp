/*
 * Turns a colour or opacity request for one path into content operators. The public setters differ
 * only in a fill flag passed to set_paint_impl or set_alpha_impl. Each of these finds the path,
 * checks the request, picks or mints a page resource where one is needed, and builds the operator
 * text. It then hands text, pending resource changes and a verifying closure to place_state_ops.
 * resource_matches_spec, find_document_separation and author_separation serve choose_space, which
 * decides the colour space a non-device colour is written through.
 */
#include "pdf/edit/paint.h"

#include <cmath>
#include <exception>
#include <vector>

#include "pdf/colour/colorspace.h"
#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/edit/resources.h"
#include "pdf/edit/state_ops.h"
#include "pdf/edit/toolkit.h"

namespace pdfw {

namespace {

using colr::ColorKind;

// Brings both spellings to one form, so "Spot" and "/Spot" compare equal as "/Spot".
std::string slashed(const std::string& name) { return !name.empty() && name.front() == '/' ? name : "/" + name; }

std::vector<std::string> slashed_names(const colr::ColorSpec& c)
{
    std::vector<std::string> out;
    for (const std::string& n : c.names)
        out.push_back(slashed(n));
    return out;
}

// The colorant names of a /Separation or /DeviceN array, with slashes.
std::vector<std::string> colorants_of(QPDFObjectHandle space, pdfc::CsSpace kind)
{
    std::vector<std::string> out;
    if (!space.isArray() || space.getArrayNItems() < 2)
        return out;
    QPDFObjectHandle item = space.getArrayItem(1);
    // Element 1 is a single name in a /Separation array but an array of names in a /DeviceN one.
    if (kind == pdfc::CsSpace::Separation) {
        if (item.isName())
            out.push_back(item.getName());
        return out;
    }
    if (!item.isArray())
        return out;
    for (int i = 0; i < item.getArrayNItems(); ++i) {
        QPDFObjectHandle n = item.getArrayItem(i);
        // One entry that is not a name voids the whole list, so a partial list can't pass for a
        // match.
        if (!n.isName())
            return {};
        out.push_back(n.getName());
    }
    return out;
}

std::string components_text(const std::vector<double>& v)
{
    std::string out;
    for (double x : v) {
        if (!out.empty())
            out += ' ';
        out += pdfc::format_number(x);
    }
    return out;
}

std::string count_mismatch(size_t given, size_t expected)
{
    return "component count does not match the space (" + std::to_string(given) + " given, " +
           std::to_string(expected) + " expected)";
}

// Components a colour of its kind needs (0: checked elsewhere).
size_t needed_components(const colr::ColorSpec& c)
{
    if (c.kind == ColorKind::Separation)
        return 1;
    const bool fixed = c.kind == ColorKind::DeviceGray || c.kind == ColorKind::DeviceRGB ||
                       c.kind == ColorKind::DeviceCMYK || c.kind == ColorKind::Lab;
    // ICCBased, DeviceN and Indexed get 0 here because set_paint_impl tests them by rules of their
    // own.
    return fixed ? static_cast<size_t>(colr::component_count(c)) : 0;
}

bool is_device(ColorKind k)
{
    return k == ColorKind::DeviceGray || k == ColorKind::DeviceRGB || k == ColorKind::DeviceCMYK;
}

// The page resource, the document's /Separation or a minted one that the
// colour is written through; false with the refusal.
bool choose_space(pdfm::Doc& doc, int32_t row, const colr::ColorSpec& color, const std::string& hint,
                  std::string& name, std::vector<pdfm::Change>& changes, WbResult& refused)
{
    const ColorKind k = color.kind;
    const pdfm::NameTable& table = doc.rows[static_cast<size_t>(row)].names.colorspace;
    QPDF& qpdf = *doc.qpdf;
    std::string why;
    // A hint is binding: if it is absent from the table or does not match, the edit is refused and
    // no other resource is tried.
    if (!hint.empty()) {
        const std::string h = slashed(hint);
        auto it = table.find(h);
        if (it == table.end()) {
            refused = refusal(WbKind::resource_missing, "cs hint '" + h + "' is not a /ColorSpace resource on this page");
            return false;
        }
        if (!resource_matches_spec(qpdf, color, it->second.object, &why)) {
            refused = refusal(WbKind::resource_missing, "cs hint '" + h + "' does not match the colour (" + why + ")");
            return false;
        }
        name = h;
        return true;
    }
    // For ICCBased and Lab, resource_matches_spec compares only family and component count, so two
    // different three-component profiles would both match. Without colorant names to tell spaces
    // apart, the caller has to name the resource.
    if (k != ColorKind::Separation && k != ColorKind::DeviceN) {
        const char* space = k == ColorKind::ICCBased ? "ICCBased" : k == ColorKind::Lab ? "Lab" : "Unknown";
        refused = refusal(WbKind::resource_missing,
                          std::string(space) +
                              " reuse requires cs_hint naming the page resource (minting one is C4 emission work — writeback)");
        return false;
    }
    // Must come before the search: resource_matches_spec skips the name comparison for a colour
    // without names, so any one-component Separation would match. The names.front() calls below
    // also need at least one name.
    if (color.names.empty()) {
        refused = refusal(WbKind::unsupported_paint, "colour names no colorants");
        return false;
    }
    // Reusing a match queues no change, so the page's resources stay as they are.
    for (const auto& [n, entry] : table) {
        if (resource_matches_spec(qpdf, color, entry.object, nullptr)) {
            name = n;
            return true;
        }
    }
    if (k == ColorKind::DeviceN) {
        refused = refusal(WbKind::resource_missing,
                          "no existing /ColorSpace resource defines these colorants — a joint DeviceN tint cannot be "
                          "authored from one ColorSpec (writeback scoping)");
        return false;
    }
    // From here on the colour is a Separation and the page needs a new entry, whether it refers to
    // the document's object or to a minted one.
    name = mint_resource_name(table, "/VX_CS");
    if (std::optional<QPDFObjGen> og = find_document_separation(doc, color.names.front())) {
        QPDFObjectHandle existing = qpdf.getObject(*og);
        // A document definition that differs ends the edit; authoring another would give one
        // colorant two definitions.
        if (!resource_matches_spec(qpdf, color, existing, &why)) {
            refused = refusal(WbKind::resource_missing, "the document defines /Separation '" + color.names.front() +
                                                            "' but it does not match the colour (" + why + ")");
            return false;
        }
        // The existing object is entered by its own id, so nothing is minted on this route.
        changes.push_back(add_resource_change(doc, row, pdfm::res_colorspace, name, existing, *og, false, -1));
        return true;
    }
    std::string text;
    if (!author_separation(color, text, why)) {
        refused = refusal(WbKind::resource_missing, "cannot author /Separation '" +
                                                        (color.names.empty() ? std::string("?") : color.names.front()) +
                                                        "': " + why);
        return false;
    }
    const int32_t minted = pdfm::Doc::mint_object(doc, text, "", false);
    QPDFObjectHandle parsed;
    // The authored text is parsed as well as minted, because the resource change carries the
    // parsed object.
    if (!parse_authored_object(doc, text, parsed, why)) {
        refused = refusal(WbKind::verify_failed, "authored /Separation body did not parse: " + why);
        return false;
    }
    // The activation is queued before the entry that refers to the minted record, as in
    // set_alpha_impl.
    changes.push_back(activate_minted_change(minted));
    changes.push_back(add_resource_change(doc, row, pdfm::res_colorspace, name, parsed, QPDFObjGen(), true, minted));
    return true;
}

// Whatever can be refused from the path and the colour's own fields is refused before
// choose_space, which may mint an object. The document's content is touched only through
// place_state_ops at the end.
WbResult set_paint_impl(pdfm::Doc& doc, int32_t row, const std::string& key, const colr::ColorSpec& color,
                        const std::string& hint, bool fill)
{
    Prepared p;
    WbResult r;
    if (!find_painted_path(doc, row, key, fill,
                           "text paint edit is deferred to P7 (colour ops interleave with the text program inside "
                           "BT..ET)",
                           " has no paint ops to edit", p, r))
        return r;
    const pdfc::CObj& o = p.object();
    // Only the side being edited counts: a path with a pattern stroke can still get a new fill
    // colour.
    if ((fill ? o.state.fill : o.state.stroke).space == pdfc::CsSpace::Pattern)
        return refusal(WbKind::unsupported_paint, "pattern paint has no family-3 edit (rifiutato v1 per nome)");
    const auto& comps = color.components;
    // Starting from false for an empty list lets one test cover both missing and non-finite
    // components.
    bool finite = !comps.empty();
    for (double v : comps)
        finite = finite && std::isfinite(v);
    if (!finite)
        return refusal(WbKind::unsupported_paint, "colour components are empty or non-finite");

    const ColorKind k = color.kind;
    // An RGB colour with four components is refused with "4 given, 3 expected"; a need of 0 skips
    // this test.
    if (size_t need = needed_components(color); need != 0 && comps.size() != need)
        return refusal(WbKind::unsupported_paint, count_mismatch(comps.size(), need));
    // These are the component counts PDF allows for ICC profiles. Whether the count fits the named
    // resource is tested later by resource_matches_spec.
    if (k == ColorKind::ICCBased && comps.size() != 1 && comps.size() != 3 && comps.size() != 4)
        return refusal(WbKind::unsupported_paint, "ICCBased component count must be 1, 3 or 4");
    if (k == ColorKind::DeviceN) {
        if (color.names.empty())
            return refusal(WbKind::unsupported_paint, "DeviceN colour names no colorants");
        // DeviceN takes one tint per colorant, so names and components must pair up.
        if (comps.size() != color.names.size())
            return refusal(WbKind::unsupported_paint, count_mismatch(comps.size(), color.names.size()));
    }
    if (k == ColorKind::Indexed)
        return refusal(WbKind::unsupported_paint,
                       "indexed colour cannot be authored from resolved base components (the palette index is not in "
                       "the colour)");

    // For a device colour, name stays empty and changes stays without entries; the verifier below
    // relies on the empty name.
    std::string name;
    std::vector<pdfm::Change> changes;
    std::string text;
    if (is_device(k)) {
        static const char* const fill_ops[] = {"g", "rg", "k"};
        static const char* const stroke_ops[] = {"G", "RG", "K"};
        // The enum value is the index into both tables, so DeviceGray, DeviceRGB and DeviceCMYK
        // must keep the values 0, 1 and 2. An RGB fill takes entry 1, "rg", and an RGB stroke
        // "RG".
        const size_t i = static_cast<size_t>(k);
        text = components_text(comps) + " " + (fill ? fill_ops[i] : stroke_ops[i]) + "\n";
    } else {
        if (!choose_space(doc, row, color, hint, name, changes, r))
            return r;
        // PDF defines sc for the simpler spaces and requires scn for ICCBased, Separation and
        // DeviceN; Lab therefore gets sc.
        const bool scn = k == ColorKind::ICCBased || k == ColorKind::Separation || k == ColorKind::DeviceN;
        // The space has to be selected first, because cs and CS reset the current colour to the
        // space's initial value. A Separation fill at half tint through /Spot reads: /Spot cs 0.5
        // scn.
        text = name_text(name) + (fill ? " cs " : " CS ") + components_text(comps) + " " +
               (scn ? (fill ? "scn" : "SCN") : (fill ? "sc" : "SC")) + "\n";
    }

    const pdfc::CsSpace mapped = colr::cs_space_of(k);
    // The target is remembered by its rank among selectable objects, not by key or index, since
    // keys are positional and fillers count in them. For path, filler, target the index is 2 but
    // the rank is 1.
    const int32_t n = selectable_before(p.segmentation, p.found);
    // Captures locals by reference, so it may run only while this function is active, that is,
    // during the place_state_ops call.
    Verifier check = [&](const pdfc::ContentList&, const pdfc::Segmentation& s, WbResult* out) {
        const pdfc::CObj* t = target_path(s, n, out);
        if (!t)
            return false;
        const pdfc::GStateSnapshot& st = t->state;
        const pdfc::ColorState& c = fill ? st.fill : st.stroke;
        // Checks space, resource name and numbers together, so the right components in the wrong
        // space still fail. For device colours the segmenter must report an empty space name.
        if (c.space != mapped || c.space_name != name || !same_numbers(c.components, comps)) {
            *out = refusal(WbKind::verify_failed, "target's resolved colour is not the requested one");
            return false;
        }
        return true;
    };
    // The slot tells the placement which side's colour the text sets.
    return place_state_ops(doc, row, p, text, fill ? StateSlot::FillColor : StateSlot::StrokeColor,
                           fill ? "Set Fill Color" : "Set Stroke Color", check, changes);
}

// Follows the same course as set_paint_impl, except that opacity has no direct operator in PDF and
// must go through an ExtGState resource and gs.
WbResult set_alpha_impl(pdfm::Doc& doc, int32_t row, const std::string& key, double alpha, bool fill)
{
    Prepared p;
    WbResult r;
    if (!find_painted_path(doc, row, key, fill,
                           "text opacity is deferred to P7 (the gs would interleave with the text program inside "
                           "BT..ET)",
                           " has no family-3 opacity edit in v1", p, r))
        return r;
    const pdfc::CObj& o = p.object();
    // The finite test is needed for NaN, which would pass both range comparisons; 0 and 1
    // themselves are accepted.
    if (!std::isfinite(alpha) || alpha < 0 || alpha > 1)
        return refusal(WbKind::unsupported_paint, "alpha must be a finite value in [0, 1]");

    const std::string key_name = fill ? "/ca" : "/CA";
    const pdfm::NameTable& table = doc.rows[static_cast<size_t>(row)].names.extgstate;
    std::string name;
    // gs applies every entry of its dictionary, so one with further keys would change more than
    // the opacity asked for. For a fill at 0.5, a dictionary with /Type and /ca 0.5 is reused,
    // while one that also holds /CA or /BM is passed over.
    for (const auto& [n, entry] : table) {
        // The try is inside the loop, so an entry that throws is skipped and the search goes on
        // with the next.
        try {
            QPDFObjectHandle g = entry.object;
            if (!g.isDictionary())
                continue;
            bool reusable = true, has = false;
            for (const std::string& k : g.getKeys()) {
                if (k == key_name) {
                    QPDFObjectHandle v = g.getKey(k);
                    has = v.isNumber() && near(v.getNumericValue(), alpha);
                } else if (k != "/Type") {
                    reusable = false;
                }
            }
            // Both flags are needed: a dictionary with only /Type is reusable but lacks the value.
            if (reusable && has) {
                name = n;
                break;
            }
        } catch (const std::exception&) {
        }
    }
    std::vector<pdfm::Change> changes;
    // An empty name means that no entry of the page matched.
    if (name.empty()) {
        name = mint_resource_name(table, "/VX_GS");
        const std::string body = "<< /Type /ExtGState " + key_name + " " + pdfc::format_number(alpha) + " >>";
        const int32_t minted = pdfm::Doc::mint_object(doc, body, "", false);
        changes.push_back(activate_minted_change(minted));
        QPDFObjectHandle parsed;
        std::string why;
        if (!parse_authored_object(doc, body, parsed, why))
            return refusal(WbKind::verify_failed, "authored ExtGState body did not parse: " + why);
        changes.push_back(add_resource_change(doc, row, pdfm::res_extgstate, name, parsed, QPDFObjGen(), true, minted));
    }

    const int32_t n = selectable_before(p.segmentation, p.found);
    // The opposite opacity and the blend mode are taken from the path before the edit, as the
    // values the verifier expects to find unchanged.
    const double other = fill ? o.state.stroke_alpha : o.state.fill_alpha;
    const std::string blend = o.state.blend_mode;
    Verifier check = [&](const pdfc::ContentList&, const pdfc::Segmentation& s, WbResult* out) {
        const pdfc::CObj* t = target_path(s, n, out);
        if (!t)
            return false;
        const pdfc::GStateSnapshot& st = t->state;
        // The value goes through text and back, so it is compared with near and not for exact
        // equality.
        if (!near(fill ? st.fill_alpha : st.stroke_alpha, alpha)) {
            *out = refusal(WbKind::verify_failed, "target's resolved alpha is not the requested one");
            return false;
        }
        // Catches a gs that reaches further than asked: a fill edit must leave stroke opacity and
        // blend mode as they were.
        if (!near(fill ? st.stroke_alpha : st.fill_alpha, other) || st.blend_mode != blend) {
            *out = refusal(WbKind::verify_failed, "the edit disturbed the object's other alpha/blend");
            return false;
        }
        return true;
    };
    // Both opacities pass NoSlot, unlike colours, which name the fill or stroke slot.
    return place_state_ops(doc, row, p, name_text(name) + " gs\n", StateSlot::NoSlot,
                           fill ? "Set Fill Opacity" : "Set Stroke Opacity", check, changes);
}

}  // namespace

bool resource_matches_spec(QPDF& qpdf, const colr::ColorSpec& color, QPDFObjectHandle space, std::string* reason)
{
    // The reason is optional: choose_space passes null while searching the table, where a mismatch
    // just means trying the next entry.
    auto fail = [&](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    const pdfm::ColorSpaceRef ref = pdfi::detail::resolve_colorspace_guarded(qpdf, space);
    const pdfc::CsSpace kind = colr::cs_space_of(color.kind);
    if (ref.kind != kind)
        return fail("family differs");
    if (static_cast<size_t>(ref.components) != color.components.size())
        return fail("component count differs");
    // A colour without names skips this test and matches on family and count alone, so callers
    // that depend on the colorant must make sure that names exist.
    if ((kind == pdfc::CsSpace::Separation || kind == pdfc::CsSpace::DeviceN) && !color.names.empty()) {
        // If reading the array throws, names stays empty; the colour has at least one name here,
        // so the comparison fails and the space is rejected.
        std::vector<std::string> names;
        try {
            names = colorants_of(space, kind);
        } catch (const std::exception&) {
        }
        // Order matters, since tints are assigned by position: Cyan, Spot does not match Spot,
        // Cyan.
        if (names != slashed_names(color))
            return fail("colorant names differ");
    }
    return true;
}

std::optional<QPDFObjGen> find_document_separation(pdfm::Doc& doc, const std::string& colorant)
{
    // Both sides are compared without the slash; qpdf's getName includes it, hence the substr
    // below. The comparison is exact, including case.
    const std::string want = !colorant.empty() && colorant.front() == '/' ? colorant.substr(1) : colorant;
    try {
        for (QPDFObjectHandle a : pdfm::document_colorspace_arrays(doc)) {
            // A complete /Separation array has four elements: family, colorant name, alternate
            // space and tint transform.
            if (a.getArrayNItems() < 4)
                continue;
            QPDFObjectHandle family = a.getArrayItem(0);
            QPDFObjectHandle name = a.getArrayItem(1);
            if (family.isName() && family.getName() == "/Separation" && name.isName() &&
                name.getName().substr(1) == want)
                return a.getObjGen();
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

bool author_separation(const colr::ColorSpec& color, std::string& text, std::string& reason)
{
    if (color.names.size() != 1 || color.names.front().empty() || color.names.front() == "/") {
        reason = "colour names no single colorant";
        return false;
    }
    // Must stay ahead of the switch, which dereferences base.
    if (!color.base) {
        reason = "colour carries no alternate space to author the tint into";
        return false;
    }
    const char* alternate = nullptr;
    std::vector<double> c0;
    // c0 is the alternate's colour at tint 0, meaning no ink: additive gray and RGB express that
    // as all ones, CMYK as all zeros. The size of c0 also fixes how many components c1 must have.
    switch (color.base->kind) {
    case ColorKind::DeviceGray:
        alternate = "/DeviceGray";
        c0 = {1};
        break;
    case ColorKind::DeviceRGB:
        alternate = "/DeviceRGB";
        c0 = {1, 1, 1};
        break;
    case ColorKind::DeviceCMYK:
        alternate = "/DeviceCMYK";
        c0 = {0, 0, 0, 0};
        break;
    default:
        reason = "minting requires a device alternate (ICC/Lab alternates are C4 emission work)";
        return false;
    }
    std::vector<double> c1;
    if (color.tint) {
        // Outputs the function leaves alone stay NaN and are refused below.
        c1.assign(c0.size(), std::nan(""));
        const double one = 1.0;
        // The tint function is sampled once, at full tint, and its results become /C1.
        color.tint(&one, 1, c1.data(), static_cast<int>(c1.size()));
    } else if (color.base->components.size() == c0.size()) {
        // Without a tint function, the base components are taken as the full-tint colour, provided
        // their count fits the alternate.
        c1 = color.base->components;
    } else {
        reason = "colour carries neither a tint function nor full-tint alternate components";
        return false;
    }
    for (double v : c1) {
        if (!std::isfinite(v)) {
            reason = "full-tint components are non-finite";
            return false;
        }
    }
    // With /N 1 the function runs in a straight line from /C0 to /C1, so intermediate tints depend
    // only on the two ends. For DeviceCMYK with /C1 0 0.8 0.9 0, tint 0.5 gives 0 0.4 0.45 0.
    text = "[ /Separation " + name_text(color.names.front()) + " " + alternate +
           " << /FunctionType 2 /Domain [ 0 1 ] /C0 [";
    for (double v : c0)
        text += " " + pdfc::format_number(v);
    text += " ] /C1 [";
    for (double v : c1)
        text += " " + pdfc::format_number(v);
    text += " ] /N 1 >> ]";
    return true;
}

WbResult set_fill_paint(pdfm::Doc& doc, int32_t row, const std::string& key, const colr::ColorSpec& color,
                        const std::string& cs_hint)
{
    return set_paint_impl(doc, row, key, color, cs_hint, true);
}

WbResult set_stroke_paint(pdfm::Doc& doc, int32_t row, const std::string& key, const colr::ColorSpec& color,
                          const std::string& cs_hint)
{
    return set_paint_impl(doc, row, key, color, cs_hint, false);
}

WbResult set_fill_alpha(pdfm::Doc& doc, int32_t row, const std::string& key, double alpha)
{
    return set_alpha_impl(doc, row, key, alpha, true);
}

// The false flag selects /CA and makes the fill opacity the value that must survive the edit.
WbResult set_stroke_alpha(pdfm::Doc& doc, int32_t row, const std::string& key, double alpha)
{
    return set_alpha_impl(doc, row, key, alpha, false);
}

}  // namespace pdfw
