// pdfform::read: the field walk, widgets, adoption of widgets that only the
// pages list, push-button actions and the fillability of every field.
#include "pdf/forms/form.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "pdf/annot/detail.h"
#include "pdf/core/doc.h"
#include "pdf/save/plan.h"
#include "pdf/forms/da_font.h"

namespace pdfform {

namespace {

using pdfm::annot_detail::text_of;

struct PagePlace {
    int32_t page = 0;
    int32_t row = -1;
};

struct ReadContext {
    pdfm::Doc& doc;
    std::set<QPDFObjGen> reached;
    std::map<QPDFObjGen, PagePlace> pages;
    // Stored pages that a save writes under a new number, by the stored
    // number (the first place of an object listed twice): a widget on no
    // page whose /P names one is on that page, as the save names it.
    std::map<QPDFObjGen, PagePlace> renumbered;
    // Shown pages in page order: (place, row's page dictionary).
    std::vector<std::pair<PagePlace, QPDFObjectHandle>> shown;
    // Built on first need, from one walk of the shown pages: what each lists
    // (index as in shown), and indirect entries -> the places of the pages
    // listing them, in page order.
    std::optional<std::vector<std::vector<QPDFObjectHandle>>> listed;
    std::optional<std::map<QPDFObjGen, std::vector<PagePlace>>> annots;

    // The object as this session shows it. An object stored as a stream
    // stays that stream: an edit that rewrote its dictionary (a copied
    // page's widget splitting its field) does not make it a dictionary,
    // which no save writes it as, so it is no field or widget before a save
    // as after one, as readers pass over it.
    QPDFObjectHandle live(QPDFObjectHandle h)
    {
        QPDFObjectHandle stored = resolve(doc, h);
        return stored.isStream() ? stored : effective_dict(doc.overrides, stored);
    }
};

// The shown pages and the map from page objgen to page number and row.
void number_pages(ReadContext& cx)
{
    int32_t n = 0;
    for (int32_t row : cx.doc.page_order) {
        if (row < 0 || static_cast<size_t>(row) >= cx.doc.rows.size())
            continue;
        const pdfm::PageRow& r = cx.doc.rows[static_cast<size_t>(row)];
        if (r.deleted)
            continue;
        PagePlace place{++n, row};
        cx.shown.emplace_back(place, r.page);
        // A page that a save writes under a new number (its stored object is
        // no page dictionary, or is the catalog) is not what the /P of a
        // widget on a page names (the save names the page listing it).
        if (r.page.isIndirect() && !pdfm::detail::page_written_anew(cx.doc, r))
            cx.pages[r.page.getObjGen()] = place;
        else if (pdfm::detail::page_renumbered(cx.doc, r))
            cx.renumbered.emplace(r.objgen(), place);
    }
}

// The annotations a shown page lists as this session sees it, in the order a
// save writes them: the stored /Annots (or the session's replacement of the
// page) less the entries hidden this session, then the live session
// annotations (references into the scratch document, which resolve() takes
// to the minted rows). At most kMaxArrayElements stored entries.
std::vector<QPDFObjectHandle> listed_annots(ReadContext& cx, const PagePlace& place, QPDFObjectHandle page)
{
    std::vector<QPDFObjectHandle> out;
    const pdfm::PageRow& row = cx.doc.rows[static_cast<size_t>(place.row)];
    try {
        QPDFObjectHandle annots = cx.live(dict_key(cx.live(page), "/Annots"));
        if (annots.isArray()) {
            const std::set<QPDFObjGen> hidden(row.hidden_annots.begin(), row.hidden_annots.end());
            const size_t n = std::min<size_t>(static_cast<size_t>(annots.getArrayNItems()), kMaxArrayElements);
            for (size_t i = 0; i < n; ++i) {
                QPDFObjectHandle a = annots.getArrayItem(static_cast<int>(i));
                if (!a.isIndirect() || !hidden.count(a.getObjGen()))
                    out.push_back(a);
            }
        }
    } catch (const std::exception&) {
    }
    for (int32_t index : row.session_annots) {
        if (index < 0 || static_cast<size_t>(index) >= cx.doc.minted.size() ||
            !cx.doc.minted[static_cast<size_t>(index)].live)
            continue;
        try {
            out.push_back(cx.doc.scratch().getObject(cx.doc.minted_number(index), 0));
        } catch (const std::exception&) {
        }
    }
    return out;
}

const std::vector<std::vector<QPDFObjectHandle>>& shown_annots(ReadContext& cx)
{
    if (!cx.listed) {
        cx.listed.emplace();
        cx.listed->reserve(cx.shown.size());
        for (const auto& [place, page] : cx.shown)
            cx.listed->push_back(listed_annots(cx, place, page));
    }
    return *cx.listed;
}

const std::map<QPDFObjGen, std::vector<PagePlace>>& annot_pages(ReadContext& cx)
{
    if (cx.annots)
        return *cx.annots;
    const auto& listed = shown_annots(cx);
    cx.annots.emplace();
    for (size_t i = 0; i < listed.size(); ++i)
        for (const QPDFObjectHandle& a : listed[i])
            if (a.isIndirect())
                (*cx.annots)[a.getObjGen()].push_back(cx.shown[i].first);
    return *cx.annots;
}

// The first shown page that lists the indirect annotation, if any.
const PagePlace* first_listing_page(ReadContext& cx, QPDFObjGen og)
{
    const auto& annots = annot_pages(cx);
    auto it = annots.find(og);
    return it == annots.end() ? nullptr : &it->second.front();
}

int32_t clamp_int32(long long v)
{
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

void read_widget(ReadContext& cx, QPDFObjectHandle ref, bool merged, Widget& w)
{
    if (ref.isIndirect()) {
        w.objgen = ref.getObjGen();
        cx.reached.insert(w.objgen);
    }
    w.merged = merged;
    QPDFObjectHandle d = cx.live(ref);
    if (!d.isDictionary())
        d = ref;
    try {
        QPDFObjectHandle rect = dict_key(d, "/Rect");
        if (rect.isArray() && rect.getArrayNItems() == 4) {
            double v[4];
            bool ok = true;
            for (int i = 0; i < 4 && ok; ++i) {
                QPDFObjectHandle e = rect.getArrayItem(i);
                ok = e.isNumber() && std::isfinite(v[i] = e.getNumericValue());
            }
            if (ok) {
                w.rect[0] = std::min(v[0], v[2]);
                w.rect[1] = std::min(v[1], v[3]);
                w.rect[2] = std::max(v[0], v[2]);
                w.rect[3] = std::max(v[1], v[3]);
                w.has_rect = true;
            }
        }
        QPDFObjectHandle f = dict_key(d, "/F");
        w.hidden = f.isInteger() && (f.getIntValue() & (2 | 32));
        QPDFObjectHandle r = dict_key(cx.live(dict_key(d, "/MK")), "/R");
        if (r.isInteger()) {
            long long m = r.getIntValue() % 360;
            w.rotation = static_cast<int32_t>(m < 0 ? m + 360 : m);
        }
        QPDFObjectHandle as = dict_key(d, "/AS");
        if (as.isName())
            w.appearance_state = as.getName();
        QPDFObjectHandle ap = cx.live(dict_key(d, "/AP"));
        if (ap.isDictionary()) {
            QPDFObjectHandle n = cx.live(ap.getKey("/N"));
            w.has_normal_ap = !n.isNull();
            if (n.isDictionary() && !n.isStream()) {
                w.normal_ap_is_states = true;
                int32_t on = 0;
                for (const std::string& key : dict_keys(n)) {  // ascending byte order
                    if (cx.live(n.getKey(key)).isNull())
                        continue;
                    if (key == "/Off") {
                        w.has_off = true;
                        continue;
                    }
                    if (on++ == 0)
                        w.on_state = key;
                }
                w.multiple_on = on > 1;
            }
        }
        // A session annotation is on the page that lists it: saving names
        // that page as its /P (a copy names the page it was copied from
        // until then).
        // (Only when something was minted: asking for the highest number
        // of the file finishes a deferred open.)
        if (!cx.doc.minted.empty() && ref.isIndirect() &&
            ref.getObjGen().getObj() > cx.doc.highest_source_object()) {
            if (const PagePlace* place = first_listing_page(cx, w.objgen)) {
                w.page = place->page;
                w.page_row = place->row;
            }
        }
        QPDFObjectHandle p = dict_key(d, "/P");
        if (w.page == 0 && p.isIndirect()) {
            auto it = cx.pages.find(p.getObjGen());
            if (it != cx.pages.end()) {
                w.page = it->second.page;
                w.page_row = it->second.row;
            }
        }
        if (w.page == 0 && ref.isIndirect()) {
            if (const PagePlace* place = first_listing_page(cx, w.objgen)) {
                w.page = place->page;
                w.page_row = place->row;
            }
        }
        if (w.page == 0 && p.isIndirect()) {
            auto it = cx.renumbered.find(p.getObjGen());
            if (it != cx.renumbered.end()) {
                w.page = it->second.page;
                w.page_row = it->second.row;
            }
        }
    } catch (const std::exception&) {
        // What was read so far stands.
    }
}

std::optional<int32_t> int_of(QPDFObjectHandle h)
{
    if (!h.isInteger())
        return std::nullopt;
    return clamp_int32(h.getIntValue());
}

// A node of the page tree, which is never a widget (a field that is also a
// node of the page tree lists the pages as its kids): a page or an inner
// node by its /Type, or a node with /Kids that is no annotation. An inner
// node's /Type may be only what the reading of a damaged tree lent it, and a
// save that writes the tree anew leaves the node behind as the file stored
// it, without one; its /Kids tell it either way.
bool page_tree_node(QPDFObjectHandle d)
{
    QPDFObjectHandle type = dict_key(d, "/Type");
    if (type.isName() && (type.getName() == "/Page" || type.getName() == "/Pages"))
        return true;
    if (dict_key(d, "/Kids").isNull())
        return false;
    QPDFObjectHandle subtype = dict_key(d, "/Subtype");
    const bool annotation = (subtype.isName() && subtype.getName() == "/Widget") || !dict_key(d, "/Rect").isNull();
    return !annotation;
}

void read_terminal(ReadContext& cx, Form& form, const pdfd::detail::FieldNode& node)
{
    Field f;
    f.name = node.full_name;
    f.ft = node.ft;
    f.ff = node.ff;
    f.da = node.da.empty() ? form.da : node.da;
    f.q = node.q >= 0 ? node.q : form.q;
    f.max_len = node.max_len;
    f.has_actions = dict_key(node.obj, "/AA").isDictionary();
    if (node.ref.isIndirect())
        f.objgen = node.ref.getObjGen();
    classify_field(f);
    f.value = value_text(node.value, f.has_value, cx.doc.limits.max_decoded_stream);
    if (f.ft == "/Ch")
        read_choice(f, node.obj, node.value);
    QPDFObjectHandle kids = node.kids;
    if (kids.isArray() && kids.getArrayNItems() > 0) {
        const size_t n = std::min<size_t>(static_cast<size_t>(kids.getArrayNItems()), kMaxKids);
        for (size_t i = 0; i < n; ++i) {
            QPDFObjectHandle kid = kids.getArrayItem(static_cast<int>(i));
            QPDFObjectHandle live = cx.live(kid);
            if (!live.isDictionary())
                continue;
            if (page_tree_node(live))
                continue;
            Widget w;
            read_widget(cx, kid, false, w);
            f.widgets.push_back(std::move(w));
        }
    } else {
        Widget w;
        read_widget(cx, cx.live(node.ref).isDictionary() ? node.ref : node.obj, true, w);
        f.widgets.push_back(std::move(w));
    }
    form.fields.push_back(std::move(f));
}

// Widgets that only a page lists: the field is built from the widget's
// /Parent chain.
int32_t adopt_widgets(ReadContext& cx, Form& form, std::map<std::string, size_t>& by_name)
{
    int32_t adopted = 0;
    const auto& listed = shown_annots(cx);
    for (size_t page_index = 0; page_index < listed.size(); ++page_index) {
        const PagePlace& place = cx.shown[page_index].first;
        for (QPDFObjectHandle e : listed[page_index]) {
            try {
                if (!e.isIndirect() || cx.reached.count(e.getObjGen()))
                    continue;
                QPDFObjectHandle ed = cx.live(e);
                if (!ed.isDictionary())
                    ed = e;
                QPDFObjectHandle subtype = dict_key(ed, "/Subtype");
                if (!subtype.isName() || subtype.getName() != "/Widget")
                    continue;

                // The chain: the widget, its parent, ... (as listed, effective).
                std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> chain;
                std::set<QPDFObjGen> seen;
                QPDFObjectHandle cur = e;
                for (int32_t step = 0; step < kMaxParentChain; ++step) {
                    QPDFObjectHandle eff = cx.live(cur);
                    if (!eff.isDictionary())
                        break;
                    if (cur.isIndirect() && !seen.insert(cur.getObjGen()).second)
                        break;
                    chain.emplace_back(cur, eff);
                    cur = eff.getKey("/Parent");
                }
                std::string ft, da;
                QPDFObjectHandle v = QPDFObjectHandle::newNull();
                std::optional<int64_t> ff;
                std::optional<int32_t> q, max_len;
                for (auto& [listed, eff] : chain) {
                    QPDFObjectHandle x = eff.getKey("/FT");
                    if (ft.empty() && x.isName() && !x.getName().empty())
                        ft = x.getName();
                    x = eff.getKey("/V");
                    if (v.isNull() && !x.isNull())
                        v = x;
                    x = eff.getKey("/DA");
                    if (da.empty() && x.isString() && !x.getStringValue().empty())
                        da = x.getStringValue();
                    x = eff.getKey("/Ff");
                    if (!ff && x.isInteger())
                        ff = static_cast<int64_t>(x.getIntValue());
                    if (!q)
                        q = int_of(eff.getKey("/Q"));
                    if (!max_len)
                        max_len = int_of(eff.getKey("/MaxLen"));
                }
                std::string name;
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                    std::string t = text_of(it->second.getKey("/T"));
                    if (!t.empty())
                        name = name.empty() ? t : name + "." + t;
                }
                size_t holder = chain.size();
                for (size_t k = 0; k < chain.size(); ++k) {
                    if (!text_of(chain[k].second.getKey("/T")).empty()) {
                        holder = k;
                        break;
                    }
                }
                if (ft.empty() || name.empty() || holder == chain.size() || !chain[holder].first.isIndirect())
                    continue;

                Widget w;
                read_widget(cx, e, holder == 0, w);
                if (w.page == 0) {
                    w.page = place.page;
                    w.page_row = place.row;
                }
                auto found = by_name.find(name);
                if (found != by_name.end() && form.fields[found->second].ft == ft) {
                    Field& f = form.fields[found->second];
                    f.widgets.push_back(std::move(w));
                    f.from_pages = true;
                } else {
                    Field f;
                    f.name = name;
                    f.ft = ft;
                    f.ff = ff.value_or(0);
                    f.da = da.empty() ? form.da : da;
                    f.q = (q && *q >= 0) ? *q : form.q;
                    f.max_len = max_len.value_or(-1);
                    f.has_actions = chain[holder].second.getKey("/AA").isDictionary();
                    f.objgen = chain[holder].first.getObjGen();
                    f.from_pages = true;
                    classify_field(f);
                    f.value = value_text(v, f.has_value, cx.doc.limits.max_decoded_stream);
                    if (f.ft == "/Ch")
                        read_choice(f, chain[holder].second, v);
                    f.widgets.push_back(std::move(w));
                    by_name.emplace(name, form.fields.size());
                    form.fields.push_back(std::move(f));
                }
                ++adopted;
            } catch (const std::exception&) {
                continue;
            }
        }
    }
    return adopted;
}

void read_button_actions(ReadContext& cx, Form& form)
{
    for (Field& f : form.fields) {
        if (f.kind != FieldKind::pushbutton)
            continue;
        for (const Widget& w : f.widgets) {
            try {
                QPDFObjectHandle d = cx.live(cx.doc.qpdf->getObject(w.objgen));
                QPDFObjectHandle a = cx.live(dict_key(d, "/A"));
                QPDFObjectHandle s = dict_key(a, "/S");
                if (s.isName() && !s.getName().empty()) {
                    f.action = s.getName();
                    break;
                }
            } catch (const std::exception&) {
                continue;
            }
        }
    }
}

bool any_rect(const Field& f)
{
    for (const Widget& w : f.widgets)
        if (w.has_rect)
            return true;
    return false;
}

// The /DA font check of text and list fields; sets the refusal or fillable.
void check_da_font(ReadContext& cx, Form& form, QPDFObjectHandle acroform, Field& f, const char* phrase)
{
    DaFontRef r = resolve_da_font(cx.doc, acroform, f.da, f.widgets);
    if (r.composite) {
        f.refusal = std::string("the /DA names a composite (/Type0) or /Type3 font, which is ") + phrase;
        return;
    }
    if (r.found) {
        f.fillable = true;
        if (r.standard)
            form.std14_notes.push_back("field \"" + f.name + "\": the /DA names " + r.name +
                                       ", which is in neither /AcroForm /DR /Font nor the widget's appearance "
                                       "resources; it is filled with the standard " +
                                       r.face + " face, the way Acrobat and Preview resolve it.");
        return;
    }
    f.refusal = "the /DA font " + (r.missing.empty() ? std::string("(none named)") : r.missing) +
                " is in neither /AcroForm /DR /Font nor the widget's current appearance resources";
}

void decide_fillable(ReadContext& cx, Form& form, QPDFObjectHandle acroform, Field& f)
{
    static const std::string kReadOnly = "the field is /Ff ReadOnly";
    static const std::string kNoWidget = "the field has no widget";
    const bool no_widget = f.widgets.empty();
    const bool rect = any_rect(f);
    auto no_widget_refusal = [&] { return f.read_only ? kReadOnly : kNoWidget; };
    switch (f.kind) {
    case FieldKind::text:
        if (f.read_only) f.refusal = kReadOnly;
        else if (f.password) f.refusal = "password fields are out of phase 1";
        else if (f.rich_text) f.refusal = "rich-text fields (/RV) are out of phase 1";
        else if (f.file_select) f.refusal = "file-select fields are out of phase 1";
        else if (no_widget) f.refusal = kNoWidget;
        else if (!rect) f.refusal = "no widget of the field states a /Rect";
        else if (f.da.empty()) f.refusal = "neither the field nor the /AcroForm states a /DA";
        else check_da_font(cx, form, acroform, f, "out of phase 1");
        return;
    case FieldKind::checkbox: {
        if (no_widget) { f.refusal = no_widget_refusal(); return; }
        if (f.read_only) { f.refusal = kReadOnly; return; }
        bool multiple = false, differ = false, lacks = false;
        std::string on;
        for (const Widget& w : f.widgets) {
            multiple = multiple || w.multiple_on;
            if (!w.on_state.empty()) {
                if (on.empty()) on = w.on_state;
                else if (on != w.on_state) differ = true;
            }
            if (!w.normal_ap_is_states || w.on_state.empty())
                lacks = true;
        }
        if (multiple) f.refusal = "a widget's /AP /N offers more than one ON state (a radio group in disguise)";
        else if (differ) f.refusal = "the field's widgets state different ON appearances (an unflagged radio group)";
        else if (lacks && !rect)
            f.refusal = "the widget's /AP /N is not a state dictionary and no widget states a /Rect to mint one in";
        else f.fillable = true;
        return;
    }
    case FieldKind::radio:
        if (no_widget) f.refusal = no_widget_refusal();
        else if (f.read_only) f.refusal = kReadOnly;
        else if (!rect) f.refusal = "no widget of the group states a /Rect";
        else f.fillable = true;
        return;
    case FieldKind::pushbutton:
        if (no_widget) f.refusal = kNoWidget;
        else if (f.action == "/ResetForm") f.fillable = true;
        else if (!f.action.empty())
            f.refusal = "the button's action is " + f.action +
                        "; only /ResetForm is wired — JavaScript and the other action types are not executed, by design";
        else f.refusal = "the button declares no action (/A), so there is nothing to run";
        return;
    case FieldKind::combo:
        if (no_widget) f.refusal = no_widget_refusal();
        else if (f.read_only) f.refusal = kReadOnly;
        else if (f.options.empty() && !f.editable)
            f.refusal = "the combo box declares no /Opt options to choose from";
        else if (!rect) f.refusal = "no widget of the field states a /Rect";
        else if (f.da.empty()) f.refusal = "neither the field nor the /AcroForm states a /DA";
        else check_da_font(cx, form, acroform, f, "out of scope");
        return;
    case FieldKind::list:
        if (no_widget) f.refusal = no_widget_refusal();
        else if (f.read_only) f.refusal = kReadOnly;
        else if (f.options.empty()) f.refusal = "the list declares no /Opt options to choose from";
        else if (!rect) f.refusal = "no widget of the field states a /Rect";
        else if (f.da.empty()) f.refusal = "neither the field nor the /AcroForm states a /DA";
        else check_da_font(cx, form, acroform, f, "out of scope");
        return;
    case FieldKind::signature:
        f.refusal = "signature fields cannot be filled — signing is a separate feature";
        return;
    default:
        f.refusal = std::string(kind_name(static_cast<int32_t>(f.kind))) + " fields cannot be filled (unrecognised /FT)";
        return;
    }
}

}  // namespace

Form read(pdfm::Doc& doc)
{
    Form form;
    if ((doc.source().empty() && doc.rows.empty()) || !doc.qpdf)
        return form;
    QPDFObjectHandle acroform = QPDFObjectHandle::newNull();
    try {
        acroform = doc.qpdf->getRoot().getKey("/AcroForm");
    } catch (const std::exception&) {
        return form;
    }
    if (!acroform.isDictionary())
        return form;

    ReadContext cx{doc, {}, {}, {}, {}, std::nullopt, std::nullopt};
    try {
        QPDFObjectHandle fields = acroform.getKey("/Fields");
        form.has_fields = fields.isArray() && fields.getArrayNItems() > 0;
        QPDFObjectHandle x = acroform.getKey("/NeedAppearances");
        form.need_appearances = x.isBool() && x.getBoolValue();
        form.has_xfa = !acroform.getKey("/XFA").isNull();
        x = acroform.getKey("/CO");
        form.has_calc_order = x.isArray() && x.getArrayNItems() > 0;
        form.has_dr = acroform.getKey("/DR").isDictionary();
        x = acroform.getKey("/DA");
        form.da = x.isString() ? x.getStringValue() : std::string();
        form.q = int_of(acroform.getKey("/Q")).value_or(0);
        form.sig_flags = int_of(acroform.getKey("/SigFlags")).value_or(0);
    } catch (const std::exception&) {
    }
    if (form.has_xfa)
        form.notes.push_back("the document carries an /XFA form: the AcroForm fields below are the PDF half only, "
                             "and XFA is out of scope");
    if (form.need_appearances)
        form.notes.push_back("/NeedAppearances is true: the reader is expected to build the field appearances. We "
                             "build our own and leave the flag exactly as it is");
    if (form.has_calc_order)
        form.notes.push_back("/CO names a calculation order: those JavaScript calculations are NOT run (by design) "
                             "and no field value is derived from another");

    number_pages(cx);
    pdfd::detail::walk_fields(
        acroform,
        [&](const pdfd::detail::FieldNode& node) {
            if (node.ref.isIndirect())
                cx.reached.insert(node.ref.getObjGen());
            if (node.has_name && !node.kids_named)
                read_terminal(cx, form, node);
        },
        [&](QPDFObjectHandle h) { return cx.live(h); });

    std::map<std::string, size_t> by_name;
    for (size_t i = 0; i < form.fields.size(); ++i)
        by_name.emplace(form.fields[i].name, i);
    int32_t adopted = adopt_widgets(cx, form, by_name);
    const auto& annots = annot_pages(cx);
    for (Field& f : form.fields)
        for (Widget& w : f.widgets) {
            auto it = w.objgen.isIndirect() ? annots.find(w.objgen) : annots.end();
            if (it != annots.end())
                for (const PagePlace& place : it->second)
                    w.listed_rows.push_back(place.row);
        }
    if (adopted > 0) {
        form.has_fields = true;
        form.notes.push_back(std::to_string(adopted) +
                             " widget annotation(s) are not reachable from /AcroForm /Fields: they were read from "
                             "the pages that carry them, the way the readers do. The file is malformed; we read it "
                             "anyway");
    }
    read_button_actions(cx, form);
    for (Field& f : form.fields)
        decide_fillable(cx, form, acroform, f);
    return form;
}

}  // namespace pdfform
