#include "pdf/forms/fill.h"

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
    QPDFObjectHandle parsed = QPDFObjectHandle::newNull();
    try {
        parsed = QPDFObjectHandle::parse(&doc.scratch(), text, "pdfform::override");
    } catch (const std::exception&) {
        parsed = QPDFObjectHandle::newNull();
    }
    if (parsed.isDictionary() && !live_stream.isNull()) {
        QPDFObjectHandle ap = parsed.getKey("/AP");
        if (ap.isDictionary())
            ap.replaceKey("/N", live_stream);
    }
    c.override_new_object = parsed;
    return c;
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
