#include "pdf/render/field_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/forms/form.h"
#include "pdf/forms/list_fill.h"
#include "pdf/forms/text_fill.h"
#include "pdf/render/annots.h"
#include "pdf/render/buttons.h"

namespace pdfi::detail {

namespace {

// The form asks viewers to make the fields' appearances.
bool form_needs_appearances(pdfm::Doc& doc)
{
    QPDFObjectHandle root = doc.qpdf ? doc.qpdf->getRoot() : QPDFObjectHandle::newNull();
    QPDFObjectHandle acroform = root.isDictionary() ? root.getKey("/AcroForm") : QPDFObjectHandle::newNull();
    QPDFObjectHandle need = acroform.isDictionary() ? acroform.getKey("/NeedAppearances") : acroform;
    return need.isBool() && need.getBoolValue();
}

QPDFObjectHandle acroform_key(pdfm::Doc& doc, const char* key)
{
    QPDFObjectHandle root = doc.qpdf ? doc.qpdf->getRoot() : QPDFObjectHandle::newNull();
    QPDFObjectHandle acroform = root.isDictionary() ? root.getKey("/AcroForm") : QPDFObjectHandle::newNull();
    return acroform.isDictionary() ? acroform.getKey(key) : QPDFObjectHandle::newNull();
}

// The widget `stored` names, as this session has it: the file's object with
// its override, or an object minted this session (a widget a page's copy
// split from its field, say), whose references name the file's objects and
// the other minted ones as a save writes them. Null when it names neither.
QPDFObjectHandle session_widget(pdfm::Doc& doc, QPDFObjGen stored)
{
    if (!doc.minted.empty() && stored.getObj() > doc.highest_source_object()) {
        const int32_t m = doc.minted_index_of(stored.getObj());
        if (m < 0 || static_cast<size_t>(m) >= doc.minted.size() || stored.getGen() != 0)
            return QPDFObjectHandle::newNull();
        const pdfm::MintedObject& minted = doc.minted[static_cast<size_t>(m)];
        if (!minted.live || minted.is_stream)
            return QPDFObjectHandle::newNull();
        return QPDFObjectHandle::parse(&doc.scratch(), minted.text, "pdfi::field-widget");
    }
    return pdfform::effective_dict(doc.overrides, doc.qpdf->getObject(stored));
}

// The widget keeps a stored appearance stream for some state (a checkbox
// whose /Off state is left out is meant to show nothing when off), or an
// /N of no states at all, which is left as the file has it (a save takes a
// state off where its stream leads nowhere it keeps).
bool has_stored_state(pdfm::Doc& doc, QPDFObjectHandle widget)
{
    // References as this session has them: an edit's appearances are minted.
    QPDFObjectHandle ap = pdfform::resolve(doc, pdfform::dict_key(widget, "/AP"));
    QPDFObjectHandle n = ap.isDictionary() ? pdfform::resolve(doc, ap.getKey("/N")) : QPDFObjectHandle::newNull();
    if (n.isStream())
        return false;  // an empty one: the caller draws it when it shows anything
    if (!n.isDictionary())
        return false;
    // Every entry as the session has it: a minted widget's scratch reads a
    // reference to the file's objects as null, which its key list leaves out.
    bool any = false;
    int seen = 0;
    for (auto& [key, value] : n.getDictAsMap()) {
        QPDFObjectHandle state = value.isIndirect() ? pdfform::resolve(doc, value) : value;
        if (state.isNull())
            continue;
        if (state.isStream())
            return true;
        any = true;
        if (++seen > 64)
            break;
    }
    return !any;
}

// The background and border a widget's /MK names (/BG filled, /BC stroked
// at width bw inside the box), nothing for colours it does not name.
std::string widget_box(QPDFObjectHandle mk, double bw, double w, double h)
{
    QPDFObjectHandle bg = mk.isDictionary() ? mk.getKey("/BG") : QPDFObjectHandle::newNull();
    QPDFObjectHandle bc = mk.isDictionary() ? mk.getKey("/BC") : QPDFObjectHandle::newNull();
    const std::string fill = colour_array_operator(bg, false), stroke = colour_array_operator(bc, true);
    std::string content = "q\n";
    if (!fill.empty())
        content += fill + "\n0 0 " + pdfc::format_number(w) + " " + pdfc::format_number(h) + " re f\n";
    if (!stroke.empty() && bw > 0 && w > bw && h > bw)
        content += pdfc::format_number(bw) + " w " + stroke + "\n" + pdfc::format_number(bw / 2) + " " +
                   pdfc::format_number(bw / 2) + " " + pdfc::format_number(w - bw) + " " +
                   pdfc::format_number(h - bw) + " re S\n";
    return content + "Q\n";
}

// A button drawn from its /MK entries, as readers draw one left to them: a
// checkbox or radio button as its box or circle with the mark of its state
// (/AS, else the field's value), a push button as its background, border
// and caption (/MK /CA, centred in the /DA font).
bool button_appearance(pdfm::Doc& doc, QPDFObjectHandle widget, QPDFObjectHandle mk, const pdfform::Field& f,
                       QPDFObjectHandle value, FieldValueAppearance& out)
{
    std::string da_text = f.da;
    // Only the colours the widget names are painted (no /BG: the page shows
    // through; no /BC or /C: no border), as for push buttons below.
    const ToggleStyle style = widget_named_style(widget, da_text);
    if (f.kind == pdfform::FieldKind::checkbox || f.kind == pdfform::FieldKind::radio) {
        QPDFObjectHandle as = widget.getKey("/AS");
        std::string state = as.isName() ? as.getName() : value.isName() ? value.getName() : std::string();
        const bool on = !state.empty() && state != "/Off";
        out.content = toggle_content(f.kind == pdfform::FieldKind::radio, on, style, out.w, out.h);
        out.resources = "<< >>";
        return true;
    }
    // A push button: only the colours the widget names are painted, the
    // border as wide as /BS or else /Border says.
    std::string content = widget_box(mk, annot_border_width(widget), out.w, out.h);
    out.resources = "<< >>";
    QPDFObjectHandle ca = mk.isDictionary() ? mk.getKey("/CA") : QPDFObjectHandle::newNull();
    if (ca.isString() && !ca.getUTF8Value().empty()) {
        pdfform::Field caption;
        caption.ft = "/Tx";
        caption.kind = pdfform::FieldKind::text;
        caption.da = f.da;
        caption.q = 1;
        std::string text, resources;
        if (pdfform::text_value_appearance(doc, caption, ca.getUTF8Value(), out.w, out.h, text, resources)) {
            content += text;
            out.resources = resources;
        }
    }
    out.content = std::move(content);
    return true;
}

}  // namespace

bool field_value_appearance(pdfm::Doc& doc, QPDFObjectHandle widget, QPDFObjGen stored, const double* rect,
                            bool has_appearance, FieldValueAppearance& out)
{
    try {
        if (!widget.isDictionary() || !rect || !doc.qpdf)
            return false;
        if (has_appearance && !form_needs_appearances(doc))
            return false;
        // The field's attributes, each from the nearest node that states it,
        // every node as the session has it.
        QPDFObjectHandle node;
        if (stored.isIndirect())
            node = session_widget(doc, stored);
        else if (widget.getOwningQPDF() == doc.qpdf.get())
            node = pdfform::effective_dict(doc.overrides, widget);
        else
            return false;
        const QPDFObjectHandle self = node;
        QPDFObjectHandle ft, ff, v, da, q, max_len, opt_holder;
        for (int i = 0; i < pdfform::kMaxParentChain && node.isDictionary(); ++i) {
            auto take = [&](QPDFObjectHandle& slot, const char* key) {
                QPDFObjectHandle value = pdfform::dict_key(node, key);
                if (!slot.isInitialized() && !value.isNull())
                    slot = pdfform::resolve(doc, value);
            };
            if (!node.isDictionary())
                break;
            take(ft, "/FT");
            take(ff, "/Ff");
            take(v, "/V");
            take(da, "/DA");
            take(q, "/Q");
            take(max_len, "/MaxLen");
            if (!opt_holder.isInitialized() && !pdfform::dict_key(node, "/Opt").isNull())
                opt_holder = node;
            QPDFObjectHandle parent = pdfform::resolve(doc, pdfform::dict_key(node, "/Parent"));
            if (!parent.isDictionary())
                break;
            node = pdfform::effective_dict(doc.overrides, parent);
        }
        if (!ft.isInitialized() || !ft.isName() ||
            (ft.getName() != "/Tx" && ft.getName() != "/Ch" && ft.getName() != "/Btn"))
            return false;
        const bool button = ft.getName() == "/Btn";
        if (button && has_stored_state(doc, self))
            return false;
        if (!da.isInitialized() || !da.isString())
            da = acroform_key(doc, "/DA");
        if (!q.isInitialized() || !q.isInteger())
            q = acroform_key(doc, "/Q");
        pdfform::Field f;
        f.ft = ft.getName();
        f.ff = ff.isInitialized() && ff.isInteger() ? ff.getIntValue() : 0;
        f.da = da.isString() ? da.getStringValue() : std::string();
        f.q = q.isInteger() ? static_cast<int32_t>(q.getIntValue()) : 0;
        f.max_len = max_len.isInitialized() && max_len.isInteger() ? static_cast<int32_t>(max_len.getIntValue()) : -1;
        pdfform::classify_field(f);
        if (f.password && !button)
            return false;
        const QPDFObjectHandle value = v.isInitialized() ? v : QPDFObjectHandle::newNull();
        f.value = pdfform::value_text(value, f.has_value, doc.limits.max_decoded_stream);
        if (f.ft == "/Ch")
            pdfform::read_choice(f, opt_holder.isInitialized() ? opt_holder : self, value);

        // A widget turned by /MK /R draws its text along its turned box.
        int rotation = 0;
        QPDFObjectHandle mk = pdfform::resolve(doc, pdfform::dict_key(self, "/MK"));
        QPDFObjectHandle r = mk.isDictionary() ? mk.getKey("/R") : QPDFObjectHandle::newNull();
        if (r.isInteger())
            rotation = static_cast<int>(((r.getIntValue() % 360) + 360) % 360);
        const double w0 = rect[2] - rect[0], h0 = rect[3] - rect[1];
        if (!(w0 > 0) || !(h0 > 0))
            return false;
        const bool turned = rotation == 90 || rotation == 270;
        out.w = turned ? h0 : w0;
        out.h = turned ? w0 : h0;
        const double m90[6] = {0, 1, -1, 0, 0, 0}, m180[6] = {-1, 0, 0, -1, 0, 0}, m270[6] = {0, -1, 1, 0, 0, 0};
        const double* m = rotation == 90 ? m90 : rotation == 180 ? m180 : rotation == 270 ? m270 : nullptr;
        if (m)
            std::copy(m, m + 6, out.matrix);

        if (button)
            return button_appearance(doc, self, mk, f, value, out);
        // Text and choice fields: the value over the background and border
        // the widget names.
        bool made;
        if (f.kind == pdfform::FieldKind::list) {
            made = pdfform::list_value_appearance(doc, f, out.w, out.h, out.content, out.resources);
        } else {
            std::string shown = f.value;
            if (f.kind == pdfform::FieldKind::combo && !f.selected.empty())
                shown = f.options[static_cast<size_t>(f.selected.front())];
            // The value keeps twice the border's width from the sides (never
            // less than 2), whether or not a colour draws the border, as
            // readers lay out the fields they make appearances for.
            const double inset = std::max(2.0, 2 * annot_border_width(self));
            made = pdfform::text_value_appearance(doc, f, shown, out.w, out.h, out.content, out.resources, inset);
        }
        if (made && mk.isDictionary() && (mk.hasKey("/BG") || mk.hasKey("/BC"))) {
            const std::string box = widget_box(mk, annot_border_width(self), out.w, out.h);
            if (box != "q\nQ\n")
                out.content = box + out.content;
        }
        return made;
    } catch (const std::exception&) {
        return false;
    }
}

QPDFObjectHandle field_value_resources(pdfm::Doc& doc, const std::string& resources)
{
    try {
        if (!doc.qpdf)
            return QPDFObjectHandle::newNull();
        int number = 0, generation = 0;
        char r = 0;
        int used = 0;
        if (std::sscanf(resources.c_str(), " %d %d %c%n", &number, &generation, &r, &used) == 3 && r == 'R' &&
            resources.find_first_not_of(" \t\r\n", static_cast<size_t>(used)) == std::string::npos)
            return doc.qpdf->getObject(number, generation);
        return QPDFObjectHandle::parse(doc.qpdf.get(), resources, "pdfi::field-value");
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
}

}  // namespace pdfi::detail
