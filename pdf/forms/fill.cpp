#include "pdf/forms/fill.h"

#include <set>

#include "pdf/forms/da_font.h"

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/unparse.h"

namespace pdfform {

const Field* find_field(const Form& form, std::string_view name)
{
    for (const Field& f : form.fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

FillResult refuse(std::string_view reason)
{
    FillResult r;
    r.refusal = "pdf: ";
    r.refusal += reason;
    return r;
}

FillFrame open_fill(pdfm::Doc& doc, const FillOp& op, std::string_view name)
{
    FillFrame frame;
    frame.form = read(doc);
    const std::string prefix(op.prefix);
    const std::string quoted = "\"" + std::string(name) + "\"";
    if (op.needs_form && !frame.form.has_fields) {
        frame.refusal = refuse(prefix + ": the document has no AcroForm");
        return frame;
    }
    const Field* f = find_field(frame.form, name);
    if (!f) {
        frame.refusal = refuse(prefix + ": no field named " + quoted);
        return frame;
    }
    frame.index = static_cast<size_t>(f - frame.form.fields.data());
    if (f->kind != op.kind) {
        frame.refusal = refuse(prefix + ": " + quoted + " is a " + kind_name(static_cast<int32_t>(f->kind)) +
                               std::string(op.wrong_kind_tail));
        return frame;
    }
    if (!f->fillable) {
        frame.refusal = op.push_wording ? refuse("push button: " + quoted + " — " + f->refusal)
                                        : refuse(prefix + ": " + quoted + " cannot be filled — " + f->refusal);
    }
    return frame;
}

FillResult commit_fill(pdfm::Doc& doc, std::string_view prefix, pdfm::Step step, FillResult result)
{
    if (step.changes.empty()) {
        result.ok = true;
        result.unchanged = 1;
        return result;
    }
    drop_need_appearances(doc, step.changes);
    std::string label = step.label;
    try {
        pdfm::Doc::history(doc).commit(doc, std::move(step));
    } catch (const std::exception& e) {
        return refuse(std::string(prefix) + ": " + e.what());
    }
    result.label = std::move(label);
    result.ok = true;
    return result;
}

namespace {

// A value in PDF syntax as qpdf writes it, every reference kept as written.
// qpdf's own writer leaves out a dictionary entry whose reference resolves
// to null, and a session's text read back in the scratch document resolves
// none of the file's references: a second fill of a widget would lose its
// appearance states and its fonts.
std::string written_value(QPDFObjectHandle value)
{
    if (value.isIndirect()) {
        const QPDFObjGen og = value.getObjGen();
        return std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " R";
    }
    if (value.isDictionary()) {
        std::string out = "<< ";
        for (const std::string& key : dict_keys(value))
            out += pdfc::format_name(key) + " " + written_value(value.getKey(key)) + " ";
        return out + ">>";
    }
    if (value.isArray()) {
        std::string out = "[ ";
        for (const QPDFObjectHandle& item : value.getArrayAsVector())
            out += written_value(item) + " ";
        return out + "]";
    }
    return pdfm::unparse_whole(value);
}

}  // namespace

std::string dict_text(QPDFObjectHandle object, const std::vector<std::pair<std::string, std::string>>& set,
                      const std::vector<std::string>& removed)
{
    std::string out = "<<";
    if (object.isDictionary()) {
        for (const std::string& key : dict_keys(object)) {  // ascending byte order
            bool skip = false;
            for (const auto& [k, v] : set)
                skip = skip || k == key;
            for (const std::string& k : removed)
                skip = skip || k == key;
            if (skip)
                continue;
            out += " " + pdfc::format_name(key) + " " + written_value(object.getKey(key));
        }
    }
    for (const auto& [k, v] : set)
        out += " " + pdfc::format_name(k) + " " + v;
    out += " >>";
    return out;
}

pdfm::Change override_change(pdfm::Doc& doc, QPDFObjGen ref, const std::string& text, QPDFObjectHandle live_stream)
{
    pdfm::Change c;
    c.kind = pdfm::object_override;
    c.override_ref = ref;
    c.override_prev_object = QPDFObjectHandle::newNull();
    auto it = doc.overrides.find(ref);
    if (it != doc.overrides.end()) {
        c.override_had_previous = true;
        c.override_prev_text = it->second.text;
        c.override_prev_object = it->second.object;
    }
    c.override_new_text = text;
    // Parsed in the document's own reading: the references the text keeps
    // (the field's /Parent and /Kids, its page, an appearance state the file
    // stores) name the file's objects, as they will once saved. An
    // appearance minted for the live view is held apart (live_appearance).
    QPDFObjectHandle parsed = QPDFObjectHandle::newNull();
    QPDF* reading = doc.qpdf ? doc.qpdf.get() : &doc.scratch();
    if (doc.qpdf)
        pdfm::Doc::finish_open(doc);
    try {
        parsed = QPDFObjectHandle::parse(reading, text, "pdfform::override");
    } catch (const std::exception&) {
        parsed = QPDFObjectHandle::newNull();
    }
    if (parsed.isDictionary() && !live_stream.isNull()) {
        QPDFObjectHandle ap = parsed.getKey("/AP");
        if (ap.isDictionary()) {
            // Made anew, a dictionary of no document: it holds the live
            // appearance beside the file's objects (qpdf refuses to put an
            // object of one document into a dictionary of another).
            QPDFObjectHandle shown = QPDFObjectHandle::newDictionary();
            for (const std::string& key : ap.getKeys())
                if (key != "/N")
                    shown.replaceKey(key, ap.getKey(key));
            shown.replaceKey("/N", live_stream);
            parsed.replaceKey("/AP", shown);
        }
    }
    c.override_new_object = parsed;
    return c;
}

namespace {

// A value of the file's reading as the live copies hold it: each object of
// the file it names copied in (with what that reaches), containers rebuilt.
QPDFObjectHandle live_value(pdfm::Doc& doc, QPDFObjectHandle value, int depth)
{
    if (value.isIndirect()) {
        if (doc.holds_live(value))
            return value;
        // No page or node of the page tree is copied: qpdf takes a copied
        // page for one to add and copies no node (the file's form may name
        // one for a font).
        if (value.isNull() || value.isPageObject() || value.isPagesObject())
            return QPDFObjectHandle::newNull();
        return doc.live_copies().copyForeignObject(value);
    }
    if (depth > 32)
        return QPDFObjectHandle::newNull();
    if (value.isDictionary()) {
        QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
        for (const std::string& key : value.getKeys())
            out.replaceKey(key, live_value(doc, value.getKey(key), depth + 1));
        return out;
    }
    if (value.isArray()) {
        QPDFObjectHandle out = QPDFObjectHandle::newArray();
        for (const QPDFObjectHandle& item : value.getArrayAsVector())
            out.appendItem(live_value(doc, item, depth + 1));
        return out;
    }
    return value.unsafeShallowCopy();
}

}  // namespace

QPDFObjectHandle live_appearance(pdfm::Doc& doc, const std::string& dict, const std::string& content)
{
    if (!doc.qpdf)
        return QPDFObjectHandle::newNull();
    try {
        pdfm::Doc::finish_open(doc);
        QPDFObjectHandle parsed = QPDFObjectHandle::parse(doc.qpdf.get(), dict, "pdfform::liveap");
        if (!parsed.isDictionary())
            return QPDFObjectHandle::newNull();
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&doc.live_copies(), content);
        QPDFObjectHandle d = stream.getDict();
        for (const std::string& key : parsed.getKeys())
            if (key != "/Length")
                d.replaceKey(key, live_value(doc, parsed.getKey(key), 0));
        return stream;
    } catch (const std::exception&) {
        return QPDFObjectHandle::newNull();
    }
}

namespace {

// An object as a step leaves it so far: a change it holds, the session's
// override, or the file's (a reference read from an override names the
// file's object).
QPDFObjectHandle as_step_leaves(pdfm::Doc& doc, const std::vector<pdfm::Change>& changes, QPDFObjectHandle h)
{
    if (!h.isIndirect())
        return h;
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        if (it->kind == pdfm::object_override && it->override_ref == h.getObjGen())
            return it->override_new_object;
    return pdfm::effective_object(doc, doc.qpdf->getObject(h.getObjGen()));
}

// Adds the override of `ref` to the step, or folds it into the one the step
// holds (which keeps what undo restores).
void put_override(pdfm::Doc& doc, std::vector<pdfm::Change>& changes, QPDFObjGen ref, const std::string& text)
{
    pdfm::Change c = override_change(doc, ref, text, QPDFObjectHandle::newNull());
    for (pdfm::Change& earlier : changes) {
        if (earlier.kind != pdfm::object_override || earlier.override_ref != ref)
            continue;
        earlier.override_new_text = c.override_new_text;
        earlier.override_new_object = c.override_new_object;
        return;
    }
    changes.push_back(std::move(c));
}

}  // namespace

void drop_need_appearances(pdfm::Doc& doc, std::vector<pdfm::Change>& changes)
{
    try {
        QPDFObjectHandle form_held = doc.qpdf->getRoot().getKey("/AcroForm");
        if (!form_held.isIndirect())
            return;
        QPDFObjectHandle form = as_step_leaves(doc, changes, form_held);
        if (!form.isDictionary() || !form.getKey("/NeedAppearances").isBool() ||
            !form.getKey("/NeedAppearances").getBoolValue())
            return;
        std::set<QPDFObjGen> written;
        for (const auto& [og, o] : doc.overrides)
            written.insert(og);
        for (const pdfm::Change& c : changes)
            if (c.kind == pdfm::object_override)
                written.insert(c.override_ref);
        const Form read_form = read(doc);
        bool any = false;
        for (const Field& f : read_form.fields) {
            for (const Widget& w : f.widgets) {
                any = true;
                bool fresh = false;
                switch (f.kind) {
                case FieldKind::checkbox:
                case FieldKind::radio:
                    // Appearances of its states never go stale.
                    fresh = w.normal_ap_is_states || written.count(w.objgen) != 0;
                    break;
                case FieldKind::pushbutton:
                    fresh = w.has_normal_ap;
                    break;
                case FieldKind::signature:
                    fresh = true;
                    break;
                default:
                    fresh = w.objgen.getObj() != 0 && written.count(w.objgen) != 0;
                    break;
                }
                if (!fresh)
                    return;
            }
        }
        if (any)
            put_override(doc, changes, form_held.getObjGen(), dict_text(form, {}, {"/NeedAppearances"}));
    } catch (const std::exception&) {
    }
}

void add_standard_da_font(pdfm::Doc& doc, std::vector<pdfm::Change>& changes, const Field& field)
{
    const DaSpec spec = parse_da(field.da);
    if (!spec.found || spec.font.size() < 2)
        return;
    const char* face = nullptr;
    for (const StandardFaceName& s : standard_face_names)
        if (spec.font.compare(1, std::string::npos, s.name) == 0)
            face = s.face;
    if (!face)
        return;
    try {
        auto current = [&](QPDFObjectHandle h) { return as_step_leaves(doc, changes, h); };
        QPDFObjectHandle form_held = doc.qpdf->getRoot().getKey("/AcroForm");
        if (!form_held.isIndirect())
            return;
        QPDFObjectHandle form = current(form_held);
        if (!form.isDictionary())
            return;
        QPDFObjectHandle dr_held = form.getKey("/DR");
        QPDFObjectHandle dr = current(dr_held);
        if (dr_held.isIndirect() && !dr.isDictionary())
            return;
        QPDFObjectHandle fonts_held = dr.isDictionary() ? dr.getKey("/Font") : QPDFObjectHandle::newNull();
        QPDFObjectHandle fonts = current(fonts_held);
        if (fonts_held.isIndirect() && !fonts.isDictionary())
            return;
        if (fonts.isDictionary() && fonts.hasKey(spec.font))
            return;
        // The innermost holder of its own is written again.
        QPDFObjGen ref;
        std::string text = dict_text(fonts, {{spec.font, standard_font_dict(face)}}, {});
        if (fonts_held.isIndirect()) {
            ref = fonts_held.getObjGen();
        } else {
            text = dict_text(dr, {{"/Font", text}}, {});
            if (dr_held.isIndirect()) {
                ref = dr_held.getObjGen();
            } else {
                text = dict_text(form, {{"/DR", text}}, {});
                ref = form_held.getObjGen();
            }
        }
        put_override(doc, changes, ref, text);
    } catch (const std::exception&) {
    }
}

std::string ref_text(int32_t number)
{
    return std::to_string(number) + " 0 R";
}

QPDFObjectHandle stored_widget(pdfm::Doc& doc, const Widget& widget)
{
    try {
        QPDFObjectHandle stored = doc.qpdf->getObject(widget.objgen);
        if (stored.isDictionary())
            return stored;
    } catch (const std::exception&) {
    }
    return QPDFObjectHandle::newNull();
}

}  // namespace pdfform
