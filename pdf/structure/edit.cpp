/*
 * Changes single entries of a structure element, the catalog or the viewer preferences by writing
 * the whole dictionary anew as override text. An edit reads the current state through the live
 * view, so it builds on earlier edits of the session, then refuses if nothing would change, and
 * otherwise commits one change as one labelled step. Element edits first check the id against the
 * tag tree as read at that moment. Document edits go through the catalog, which must be an
 * indirect object because an override is keyed by object number.
 */
#include "pdf/structure/edit.h"

#include <cctype>
#include <set>

#include "pdf/core/doc.h"
#include "pdf/forms/fill.h"
#include "pdf/forms/text_fill.h"
#include "pdf/structure/tag_tree.h"

namespace pdfa {

namespace {

// "n g": digits, one space, digits; n in 1..2^31-1, g in 0..65535.
bool parse_element_id(std::string_view id, QPDFObjGen& ref)
{
    // Both sides of the first space must be non-empty, because the number parser below would
    // accept an empty run as 0.
    const size_t space = id.find(' ');
    if (space == std::string_view::npos || space == 0 || space + 1 >= id.size())
        return false;
    auto number = [](std::string_view digits, long long limit, long long& out) {
        out = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
            // Checked after each digit, so `out` is at most the limit before the next
            // multiplication and cannot overflow however long the input is. A second space, as in
            // "1 2 3", fails as a non-digit.
            if (out > limit)
                return false;
        }
        return true;
    };
    long long n = 0, g = 0;
    if (!number(id.substr(0, space), 2147483647LL, n) || !number(id.substr(space + 1), 65535, g) || n < 1)
        return false;
    ref = QPDFObjGen(static_cast<int>(n), static_cast<int>(g));
    return true;
}

// `tag` must not be empty, since front() and back() are read without a check; the caller tests
// that first. "en-US" passes, "en_US" fails on the underscore and "-en" on its leading hyphen.
bool is_language_tag(std::string_view tag)
{
    if (tag.size() > 35 || tag.front() == '-' || tag.back() == '-')
        return false;
    for (char c : tag) {
        // isalnum needs a value in unsigned char range, and bytes from 0x80 up are refused so that
        // the locale cannot let accented letters through.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || !(std::isalnum(b) || c == '-'))
            return false;
    }
    return true;
}

}  // namespace

EditResult refuse(const std::string& reason)
{
    EditResult r;
    r.refusal = "pdf: " + reason;
    return r;
}

std::string dict_text(QPDFObjectHandle object, const std::vector<std::pair<std::string, std::string>>& set,
                      const std::vector<std::string>& removed)
{
    return pdfform::dict_text(object, set, removed);
}

pdfm::Change override_change(pdfm::Doc& doc, QPDFObjGen ref, const std::string& text)
{
    return pdfform::override_change(doc, ref, text, QPDFObjectHandle::newNull());
}

// `ok` is set after the commit has returned; an exception from the history is not caught here and
// reaches the caller.
EditResult commit_step(pdfm::Doc& doc, pdfm::Change change, const std::string& label)
{
    pdfm::Step step;
    step.label = label;
    step.changes.push_back(std::move(change));
    pdfm::Doc::history(doc).commit(doc, std::move(step));
    EditResult r;
    r.ok = true;
    r.label = label;
    return r;
}

// `ref` and `catalog` can come from different places: `ref` is the number of the file's /Root,
// under which an override must be stored, while `catalog` is the version with the session's edits.
bool editable_catalog(pdfm::Doc& doc, QPDFObjGen& ref, QPDFObjectHandle& catalog)
{
    if (!doc.qpdf)
        return false;
    try {
        QPDFObjectHandle root = doc.qpdf->getTrailer().getKey("/Root");
        if (!root.isIndirect() || !root.isDictionary())
            return false;
        ref = root.getObjGen();
    } catch (const std::exception&) {
        return false;
    }
    // Rebuilding from the file's own catalog instead would drop an earlier edit, such as a /Lang
    // set before the title preference.
    catalog = live_object(doc, ref);
    return catalog.isDictionary();
}

// Shared by the /Alt and /ActualText edits; `key` and the labels tell them apart, and `op` opens
// the refusal text. An empty `text` means removal.
EditResult set_element_text(pdfm::Doc& doc, std::string_view element_id, std::string_view text,
                            const std::string& key, const std::string& set_label, const std::string& remove_label,
                            const std::string& op)
{
    const TagTree tree = read_tag_tree(doc);
    if (!tree.present)
        return refuse(op + ": this document has no structure tree");
    QPDFObjGen ref;
    if (!parse_element_id(element_id, ref))
        return refuse(op + ": that is not a structure element");
    // A well-formed id is not enough, as it could name a page or a font. The lookup compares
    // strings, so the id must be spelt as object_id writes it: "07 0" parses but is not found.
    std::set<std::string> ids;
    collect_element_ids(tree.roots, ids);
    if (!ids.count(std::string(element_id)))
        return refuse(op + ": that element is not in this document's structure tree");
    QPDFObjectHandle element = live_object(doc, ref);
    if (!element.isDictionary())
        return refuse(op + ": that structure element is unreadable");
    QPDFObjectHandle current = dict_get(element, key);
    // Presence means that the value is a string, even an empty one, so an empty /Alt can still be
    // removed. A value of another type counts as absent and is replaced when a text is set.
    const bool present = current.isString();
    if (text.empty() && !present)
        return refuse(op + ": there is nothing to remove");
    // Skips a step that would leave the text as it was.
    if (present && !text.empty() && text_of(current) == text)
        return refuse(op + ": the text is unchanged");
    // The new value goes through text_string because dict_text expects values already in PDF
    // syntax.
    const std::string new_text = text.empty()
                                     ? dict_text(element, {}, {key})
                                     : dict_text(element, {{key, pdfform::text_string(text)}}, {});
    return commit_step(doc, override_change(doc, ref, new_text), text.empty() ? remove_label : set_label);
}

EditResult set_alt_text(pdfm::Doc& doc, std::string_view element_id, std::string_view text)
{
    return set_element_text(doc, element_id, text, "/Alt", "Set Alternative Text", "Remove Alternative Text",
                            "set_alt_text");
}

EditResult set_actual_text(pdfm::Doc& doc, std::string_view element_id, std::string_view text)
{
    return set_element_text(doc, element_id, text, "/ActualText", "Set Actual Text", "Remove Actual Text",
                            "set_actual_text");
}

EditResult set_document_language(pdfm::Doc& doc, std::string_view tag)
{
    QPDFObjGen ref;
    QPDFObjectHandle catalog;
    if (!editable_catalog(doc, ref, catalog))
        return refuse("set_document_language: this file has no re-authorable catalog");
    // The empty tag has to be let through first: it asks for removal, and is_language_tag cannot
    // take it.
    if (!tag.empty() && !is_language_tag(tag))
        return refuse("set_document_language: \"" + std::string(tag) +
                      "\" is not a language tag (letters, digits and '-', like \"en-US\")");
    QPDFObjectHandle lang = dict_get(catalog, "/Lang");
    // A /Lang that is not a string counts as no language here, though setting a tag will replace
    // it.
    if (tag.empty() && !lang.isString())
        return refuse("set_document_language: this document states no language");
    if (lang.isString() && !tag.empty() && text_of(lang) == tag)
        return refuse("set_document_language: the language is unchanged");
    if (tag.empty())
        return commit_step(doc, override_change(doc, ref, dict_text(catalog, {}, {"/Lang"})),
                           "Remove Document Language");
    return commit_step(doc, override_change(doc, ref, dict_text(catalog, {{"/Lang", pdfform::text_string(tag)}}, {})),
                       "Set Document Language");
}

EditResult set_display_doc_title(pdfm::Doc& doc, bool show)
{
    QPDFObjGen ref;
    QPDFObjectHandle catalog;
    if (!editable_catalog(doc, ref, catalog))
        return refuse("set_display_doc_title: this file has no re-authorable catalog");
    // /ViewerPreferences may be a direct dictionary inside the catalog or a reference to its own
    // object. `vp` keeps the unresolved form, because that decides below which object is written
    // anew.
    QPDFObjectHandle vp = dict_get(catalog, "/ViewerPreferences");
    QPDFObjectHandle now = dict_get(live(doc, pdfform::resolve(doc, vp)), "/DisplayDocTitle");
    // A missing key is not the same as false: asking for false on such a document still writes the
    // entry.
    if (now.isBool() && now.getBoolValue() == show)
        return refuse("set_display_doc_title: that is already what the document says");
    const std::string value = show ? "true" : "false";
    const std::string label = show ? "Show Document Title" : "Show File Name";
    // An indirect dictionary gets its own override and the catalog stays as it is, still pointing
    // at the same number.
    if (vp.isIndirect()) {
        QPDFObjectHandle vp_dict = live_object(doc, vp.getObjGen());
        if (!vp_dict.isDictionary())
            return refuse("set_display_doc_title: this document's /ViewerPreferences is unreadable");
        return commit_step(doc,
                           override_change(doc, vp.getObjGen(), dict_text(vp_dict, {{"/DisplayDocTitle", value}}, {})),
                           label);
    }
    // Without an object of its own, the preferences are rebuilt as text and nested in a new
    // catalog text, so the override falls on the catalog.
    const std::string vp_text = dict_text(vp, {{"/DisplayDocTitle", value}}, {});
    return commit_step(doc, override_change(doc, ref, dict_text(catalog, {{"/ViewerPreferences", vp_text}}, {})), label);
}

}  // namespace pdfa
