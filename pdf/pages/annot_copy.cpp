#include "pdf/pages/annot_copy.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "pdf/forms/form.h"
#include "pdf/save/plan.h"

namespace pdfm::detail {

namespace {

// Keys of a merged field and widget that belong to the widget annotation;
// the others stay with the field.
const char* const kWidgetKeys[] = {"/Type", "/Subtype", "/Rect", "/Contents", "/P",  "/NM", "/M",  "/F",
                                   "/AP",   "/AS",      "/Border", "/C",      "/StructParent", "/OC",
                                   "/AF",   "/ca",      "/CA",   "/BM",       "/Lang", "/H",  "/MK", "/A",
                                   "/BS",   "/Popup"};
// Keys of a merged field and widget that both keep: how the widget's
// appearance is built (readers look for them on the widget as well).
const char* const kSharedKeys[] = {"/DA", "/DR", "/Q", "/DS"};
// Additional-action triggers of an annotation; a field's own (/K /F /V /C)
// stay with the field.
const char* const kAnnotTriggers[] = {"/E", "/X", "/D", "/U", "/Fo", "/Bl", "/PO", "/PC", "/PV", "/PI"};

QPDFObjGen objgen_of(int32_t number) { return QPDFObjGen(number, 0); }

// The dictionary has the key. Parsed texts' references are never resolved
// (the scratch document does not hold what they name), so a reference
// counts as present.
bool has(QPDFObjectHandle dict, const char* key) {
    QPDFObjectHandle v = dict.getKey(key);
    return v.isIndirect() || !v.isNull();
}

// Moves `keys` present in `from` into `to`.
template <size_t N>
void move_keys(DictText& from, DictText& to, const char* const (&keys)[N]) {
    for (const char* key : keys) {
        if (const std::string* v = from.get(key)) {
            to.set(key, *v);
            from.erase(key);
        }
    }
}

// One annotation of the page being copied.
struct Source {
    // Its object; (0, 0) for an annotation written directly in /Annots.
    QPDFObjGen og;
    // The dictionary, parsed in the copier's scratch document: only its
    // direct values and the numbers of its references are read.
    QPDFObjectHandle dict;
    // Listed in /Annots (a popup reached only through /Popup is not).
    bool listed = true;
    // Listed among the row's session annotations rather than its stored
    // /Annots.
    bool session = false;
    // The copy's minted row.
    int32_t copy_row = -1;
    // The widget of a signature field, and whether that field is signed.
    bool signature = false;
    bool signed_field = false;
};

// How far the structure tree is followed for the object references of a
// split field.
constexpr int kMaxStructureDepth = 128;
constexpr size_t kMaxStructureNodes = 200000;

// Keys a signature widget's copy keeps: how it is drawn.
const char* const kShownKeys[] = {"/Rect", "/AP", "/AS", "/F", "/Border", "/BS", "/C", "/CA", "/ca", "/BM", "/OC"};

}  // namespace

struct AnnotationCopier::Scratch {
    QPDF q;
    Scratch() {
        q.emptyPDF();
        q.setSuppressWarnings(true);
    }
    // The parsed text; null when it does not parse.
    QPDFObjectHandle parse(const std::string& text) {
        try {
            return parse_text(q, text, "pdfm::annotation copy", false);
        } catch (const std::exception&) {
            return QPDFObjectHandle::newNull();
        }
    }
};

AnnotationCopier::AnnotationCopier(Doc& doc)
    : doc_(doc), scratch_(std::make_unique<Scratch>()), minted_before_(doc.minted.size()) {}

AnnotationCopier::~AnnotationCopier() = default;

std::string AnnotationCopier::text_of(QPDFObjGen og) {
    if (auto it = rewritten_.find(og); it != rewritten_.end()) return it->second;
    if (og.getGen() == 0) {
        int32_t row = doc_.minted_index_of(og.getObj());
        if (row >= 0) {
            if (auto it = new_texts_.find(row); it != new_texts_.end()) return it->second;
            return doc_.minted[static_cast<size_t>(row)].text;
        }
    }
    if (auto it = doc_.overrides.find(og); it != doc_.overrides.end()) return it->second.text;
    return object_text(doc_.qpdf->getObject(og));
}

bool AnnotationCopier::signed_field(QPDFObjectHandle dict) {
    std::set<QPDFObjGen> seen;
    for (int level = 0; level < 32 && dict.isDictionary(); ++level) {
        if (has(dict, "/V")) return true;
        QPDFObjectHandle parent = dict.getKey("/Parent");
        if (!parent.isIndirect() || !seen.insert(parent.getObjGen()).second) return false;
        dict = scratch_->parse(text_of(parent.getObjGen()));
    }
    return false;
}

std::string AnnotationCopier::own_signature_field(QPDFObjectHandle widget) {
    DictText d = DictText::from(widget);
    // The field keys it inherits, nearest first; its name is the one it
    // went by with a copy number, unique among the form's names.
    std::string name;
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle node = widget; node.isDictionary();) {
        QPDFObjectHandle t = node.getKey("/T");
        if (t.isString()) name = name.empty() ? t.getUTF8Value() : t.getUTF8Value() + "." + name;
        for (const char* key : {"/FT", "/Ff", "/DA", "/Lock", "/SV"})
            if (!d.has(key) && (node.getKey(key).isIndirect() || !node.getKey(key).isNull()))
                d.set(key, object_text(node.getKey(key), false));
        QPDFObjectHandle parent = node.getKey("/Parent");
        if (!parent.isIndirect() || !seen.insert(parent.getObjGen()).second || seen.size() > 32) break;
        node = scratch_->parse(text_of(parent.getObjGen()));
    }
    for (char& c : name)
        if (c == '.') c = '_';
    if (names_.empty())
        for (const pdfform::Field& f : pdfform::read(doc_).fields) names_.insert(f.name);
    std::string unique;
    for (int n = 1; unique.empty() || names_.count(unique); ++n)
        unique = (name.empty() ? std::string("Signature") : name) + " (copy" + (n > 1 ? " " + std::to_string(n) : "") + ")";
    names_.insert(unique);
    for (const char* key : {"/Parent", "/V", "/Kids", "/T"}) d.erase(key);
    d.set("/T", QPDFObjectHandle::newUnicodeString(unique).unparse());
    return d.str();
}

bool AnnotationCopier::signature_widget(QPDFObjectHandle dict) {
    if (!dict.getKey("/Subtype").isNameAndEquals("/Widget")) return false;
    // /FT is inherited from the field the widget belongs to.
    std::set<QPDFObjGen> seen;
    for (int level = 0; level < 32 && dict.isDictionary(); ++level) {
        QPDFObjectHandle type = dict.getKey("/FT");
        if (type.isName()) return type.getName() == "/Sig";
        QPDFObjectHandle parent = dict.getKey("/Parent");
        if (!parent.isIndirect() || !seen.insert(parent.getObjGen()).second) return false;
        dict = scratch_->parse(text_of(parent.getObjGen()));
    }
    return false;
}

int32_t AnnotationCopier::mint() {
    int32_t row = Doc::mint_object(doc_, "", "", false);
    new_texts_[row];
    return row;
}

void AnnotationCopier::set_text(QPDFObjGen og, std::string text) {
    int32_t row = og.getGen() == 0 ? doc_.minted_index_of(og.getObj()) : -1;
    if (row >= 0 && static_cast<size_t>(row) >= minted_before_)
        new_texts_[row] = std::move(text);
    else
        rewritten_[og] = std::move(text);
}

void AnnotationCopier::join_field(QPDFObjGen field, int32_t kid_number) {
    QPDFObjectHandle f = scratch_->parse(text_of(field));
    if (!f.isDictionary()) return;
    QPDFObjectHandle kids = f.getKey("/Kids");
    if (kids.isIndirect()) kids = scratch_->parse(text_of(kids.getObjGen()));
    std::string list = "[";
    if (kids.isArray())
        for (QPDFObjectHandle kid : kids.aitems()) list += object_text(kid, false) + " ";
    list += ref_text(objgen_of(kid_number)) + "]";
    DictText d = DictText::from(f);
    d.set("/Kids", list);
    set_text(field, d.str());
}

int32_t AnnotationCopier::split_field(QPDFObjGen field_og, QPDFObjectHandle dict, int32_t copy_row,
                                      DictText& widget) {
    DictText field = DictText::from(dict);
    DictText kid;
    move_keys(field, kid, kWidgetKeys);
    for (const char* key : kSharedKeys)
        if (const std::string* v = field.get(key)) kid.set(key, *v);
    QPDFObjectHandle aa = dict.getKey("/AA");
    QPDFObjectHandle actions = aa.isIndirect() ? scratch_->parse(text_of(aa.getObjGen())) : aa;
    if (actions.isDictionary()) {
        DictText field_aa = DictText::from(actions), kid_aa;
        move_keys(field_aa, kid_aa, kAnnotTriggers);
        if (field_aa.body().empty())
            field.erase("/AA");
        else
            field.set("/AA", field_aa.str());
        if (!kid_aa.body().empty()) kid.set("/AA", kid_aa.str());
    }
    kid.set("/Parent", ref_text(field_og));
    const int32_t in_place = mint();
    field.set("/Kids", "[" + ref_text(objgen_of(doc_.minted_number(in_place))) + " " +
                           ref_text(objgen_of(doc_.minted_number(copy_row))) + "]");
    set_text(field_og, field.str());
    new_texts_[in_place] = kid.str();
    widget = kid;
    return in_place;
}

void AnnotationCopier::list(Step& step, int32_t row, int32_t minted_row) {
    Change c;
    c.kind = page_annotation;
    c.annot_page = row;
    c.annot_minted = minted_row;
    step.changes.push_back(std::move(c));
}

void AnnotationCopier::replace_in_list(int32_t row_index, const std::map<QPDFObjGen, int32_t>& with) {
    const QPDFObjGen page = doc_.rows.at(static_cast<size_t>(row_index)).objgen();
    QPDFObjectHandle dict = scratch_->parse(text_of(page));
    if (!dict.isDictionary()) throw std::runtime_error("the page dictionary does not read");
    QPDFObjectHandle annots = dict.getKey("/Annots");
    if (annots.isIndirect()) annots = scratch_->parse(text_of(annots.getObjGen()));
    std::string items;
    if (annots.isArray()) {
        for (QPDFObjectHandle a : annots.aitems()) {
            auto it = a.isIndirect() ? with.find(a.getObjGen()) : with.end();
            items += (items.empty() ? "" : " ") +
                     (it != with.end() ? ref_text(objgen_of(it->second)) : object_text(a, false));
        }
    }
    DictText d = DictText::from(dict);
    d.set("/Annots", "[" + items + "]");
    set_text(page, d.str());
}

void AnnotationCopier::copy(int32_t source, int32_t copy, Step& step) {
    const PageRow& row = doc_.rows.at(static_cast<size_t>(source));
    const bool added = row.added_in_session || row.obj_num <= 0;
    QPDFObjectHandle base = added ? QPDFObjectHandle(row.page) : effective_object(doc_, row.page);

    // The annotations the page shows, in order.
    std::vector<Source> sources;
    std::set<QPDFObjGen> seen(row.hidden_annots.begin(), row.hidden_annots.end());
    auto add = [&](QPDFObjGen og, bool session) {
        if (!seen.insert(og).second) return;
        QPDFObjectHandle dict = scratch_->parse(text_of(og));
        if (dict.isDictionary()) sources.push_back(Source{og, dict, true, session});
    };
    QPDFObjectHandle annots = base.isDictionary() ? base.getKey("/Annots") : QPDFObjectHandle::newNull();
    if (annots.isIndirect()) annots = scratch_->parse(text_of(annots.getObjGen()));
    if (annots.isArray()) {
        for (QPDFObjectHandle a : annots.aitems()) {
            if (a.isIndirect()) {
                add(a.getObjGen(), false);
            } else if (a.isDictionary()) {
                QPDFObjectHandle dict = scratch_->parse(object_text(a));
                if (dict.isDictionary()) sources.push_back(Source{QPDFObjGen(), dict, true, false});
            }
        }
    }
    for (int32_t m : row.session_annots)
        if (m >= 0 && static_cast<size_t>(m) < doc_.minted.size() && doc_.minted[static_cast<size_t>(m)].live)
            add(objgen_of(doc_.minted_number(m)), true);
    // Popups reached from an annotation but not listed themselves.
    for (size_t i = 0; i < sources.size(); ++i) {
        QPDFObjectHandle popup = sources[i].dict.getKey("/Popup");
        if (!popup.isIndirect() || !seen.insert(popup.getObjGen()).second) continue;
        QPDFObjectHandle dict = scratch_->parse(text_of(popup.getObjGen()));
        if (dict.isDictionary()) sources.push_back(Source{popup.getObjGen(), dict, false, false});
    }

    // A signature field keeps one widget (readers take a signature field
    // with two for an unsigned one). A signed one's widget stays with its
    // page alone: a signature is made over the file as signed, so its copy
    // shows what it shows as a stamp of its appearance, no field (one
    // without an appearance shows nothing and is not copied). An unsigned
    // one's copy is a signature field of its own, to be signed apart.
    for (Source& s : sources) {
        s.signature = signature_widget(s.dict);
        s.signed_field = s.signature && signed_field(s.dict);
    }
    sources.erase(std::remove_if(sources.begin(), sources.end(),
                                 [&](const Source& s) { return s.signed_field && !has(s.dict, "/AP"); }),
                  sources.end());

    // Every copy's number first, so that copies can name each other.
    std::map<QPDFObjGen, int32_t> number_of;
    for (Source& s : sources) {
        s.copy_row = mint();
        if (s.og.getObj() != 0) number_of[s.og] = doc_.minted_number(s.copy_row);
    }
    auto relink = [&](DictText& d, QPDFObjectHandle dict, const char* key) {
        QPDFObjectHandle v = dict.getKey(key);
        if (!v.isIndirect()) return;
        auto it = number_of.find(v.getObjGen());
        if (it != number_of.end()) d.set(key, ref_text(objgen_of(it->second)));
    };

    // The source row's session list as the step changes it, for the
    // positions that undo restores.
    std::vector<int32_t> session_list = row.session_annots;
    for (const Source& s : sources) {
        QPDFObjectHandle dict = s.dict;
        if (s.signed_field) {
            DictText all = DictText::from(dict), shown;
            move_keys(all, shown, kShownKeys);
            shown.set("/Type", "/Annot");
            shown.set("/Subtype", "/Stamp");
            new_texts_[s.copy_row] = shown.str();
            if (s.listed) list(step, copy, s.copy_row);
            continue;
        }
        if (s.signature) {
            // (Listed on its page, as the pages inserted from another file
            // list their fields: the form's /Fields stays as it is.)
            new_texts_[s.copy_row] = own_signature_field(dict);
            if (s.listed) list(step, copy, s.copy_row);
            continue;
        }
        DictText d = DictText::from(dict);
        const bool widget = dict.getKey("/Subtype").isNameAndEquals("/Widget");
        QPDFObjectHandle parent = dict.getKey("/Parent");
        if (widget && s.og.getObj() != 0 && !has(dict, "/Kids")) {
            if (parent.isIndirect() && !has(dict, "/T")) {
                // A widget of a field: one more kid of the same field.
                join_field(parent.getObjGen(), doc_.minted_number(s.copy_row));
            } else {
                // A field that is its own widget: the field keeps its
                // field keys and gets two widget kids, one in its place on
                // this page and the copy.
                const int32_t in_place = split_field(s.og, dict, s.copy_row, d);
                split_[s.og] = doc_.minted_number(in_place);
                if (s.session) {
                    const int32_t m = doc_.minted_index_of(s.og.getObj());
                    auto at = std::find(session_list.begin(), session_list.end(), m);
                    Change out;
                    out.kind = remove_page_annotation;
                    out.unlist_page = source;
                    out.unlist_minted = m;
                    out.unlist_position = static_cast<int32_t>(at - session_list.begin());
                    if (at != session_list.end()) session_list.erase(at);
                    step.changes.push_back(std::move(out));
                    list(step, source, in_place);
                    session_list.push_back(in_place);
                } else if (!added) {
                    // The stored page lists the widget in the field's place.
                    in_place_[source][s.og] = doc_.minted_number(in_place);
                } else {
                    Change out;
                    out.kind = page_annotation;
                    out.annot_page = source;
                    out.annot_hidden = true;
                    out.annot_ref = s.og;
                    step.changes.push_back(std::move(out));
                    list(step, source, in_place);
                    session_list.push_back(in_place);
                }
            }
        }
        relink(d, dict, "/Popup");
        relink(d, dict, "/IRT");
        if (dict.getKey("/Subtype").isNameAndEquals("/Popup")) relink(d, dict, "/Parent");
        // The copy belongs to no structure element.
        d.erase("/StructParent");
        new_texts_[s.copy_row] = d.str();
        if (s.listed) list(step, copy, s.copy_row);
    }
}

std::optional<std::string> AnnotationCopier::renamed_in_structure(QPDFObjectHandle value, int depth, size_t& nodes,
                                                                  std::set<QPDFObjGen>& seen) {
    if (depth > kMaxStructureDepth || ++nodes > kMaxStructureNodes) return std::nullopt;
    if (value.isIndirect()) {
        const QPDFObjGen og = value.getObjGen();
        if (!seen.insert(og).second) return std::nullopt;
        // A stored stream is no element (its text here would be its
        // dictionary alone).
        const bool minted = og.getGen() == 0 && doc_.minted_index_of(og.getObj()) >= 0;
        if (!minted && (rewritten_.count(og) == 0 && doc_.overrides.count(og) == 0) &&
            doc_.qpdf->getObject(og).isStream())
            return std::nullopt;
        QPDFObjectHandle object = scratch_->parse(text_of(og));
        if (!object.isDictionary() && !object.isArray()) return std::nullopt;
        if (std::optional<std::string> text = renamed_in_structure(object, depth, nodes, seen)) set_text(og, *text);
        return std::nullopt;
    }
    if (value.isArray()) {
        std::string items;
        bool changed = false;
        for (QPDFObjectHandle item : value.aitems()) {
            std::optional<std::string> text = renamed_in_structure(item, depth + 1, nodes, seen);
            changed = changed || text.has_value();
            items += (items.empty() ? "" : " ") + (text ? *text : object_text(item, false));
        }
        if (!changed) return std::nullopt;
        return "[" + items + "]";
    }
    if (!value.isDictionary()) return std::nullopt;
    DictText d = DictText::from(value);
    if (value.getKey("/Type").isNameAndEquals("/OBJR")) {
        QPDFObjectHandle obj = value.getKey("/Obj");
        auto to = obj.isIndirect() ? split_.find(obj.getObjGen()) : split_.end();
        if (to == split_.end()) return std::nullopt;
        d.set("/Obj", ref_text(objgen_of(to->second)));
        return d.str();
    }
    QPDFObjectHandle kids = value.getKey("/K");
    std::optional<std::string> text = renamed_in_structure(kids, depth + 1, nodes, seen);
    if (!text) return std::nullopt;
    d.set("/K", *text);
    return d.str();
}

void AnnotationCopier::rename_split_in_structure() {
    if (split_.empty()) return;
    const QPDFObjGen catalog_og = doc_.qpdf->getRoot().getObjGen();
    QPDFObjectHandle catalog = scratch_->parse(text_of(catalog_og));
    if (!catalog.isDictionary()) return;
    QPDFObjectHandle root = catalog.getKey("/StructTreeRoot");
    size_t nodes = 0;
    std::set<QPDFObjGen> seen;
    if (std::optional<std::string> text = renamed_in_structure(root, 0, nodes, seen)) {
        DictText d = DictText::from(catalog);
        d.set("/StructTreeRoot", *text);
        set_text(catalog_og, d.str());
    }
}

void AnnotationCopier::finish(Step& step) {
    for (const auto& [row, with] : in_place_) replace_in_list(row, with);
    rename_split_in_structure();
    for (auto& [row, text] : new_texts_) {
        doc_.minted[static_cast<size_t>(row)].text = text;
        Change c;
        c.kind = show_minted;
        c.minted_index = row;
        step.changes.push_back(std::move(c));
    }
    for (auto& [og, text] : rewritten_) {
        Change c;
        int32_t row = og.getGen() == 0 ? doc_.minted_index_of(og.getObj()) : -1;
        if (row >= 0) {
            c.kind = minted_dictionary;
            c.dict_index = row;
            c.dict_old = doc_.minted[static_cast<size_t>(row)].text;
            c.dict_new = text;
        } else {
            c.kind = object_override;
            c.override_ref = og;
            auto prev = doc_.overrides.find(og);
            c.override_had_previous = prev != doc_.overrides.end();
            if (c.override_had_previous) {
                c.override_prev_text = prev->second.text;
                c.override_prev_object = prev->second.object;
            }
            c.override_new_text = text;
            // Parsed in the document's own reading, so that its references
            // to stored objects resolve there.
            c.override_new_object = QPDFObjectHandle::parse(doc_.qpdf.get(), text, "pdfm::field");
        }
        step.changes.push_back(std::move(c));
    }
}

void AnnotationCopier::abandon() {
    if (doc_.minted.size() > minted_before_)
        doc_.minted.erase(doc_.minted.begin() + static_cast<std::ptrdiff_t>(minted_before_), doc_.minted.end());
    new_texts_.clear();
    rewritten_.clear();
    in_place_.clear();
}

}  // namespace pdfm::detail
