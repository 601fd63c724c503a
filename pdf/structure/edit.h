// Structure edits: an element's alternate text (/Alt) and actual text
// (/ActualText), the document language (catalog /Lang) and whether viewers
// show the document title (/ViewerPreferences /DisplayDocTitle). Each writes
// one dictionary anew as a session override in one labelled step, or
// refuses with "pdf: " + the operation's name and the reason.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/core/history.h"

namespace pdfm {
class Doc;
}

namespace pdfa {

struct EditResult {
    bool ok = false;
    std::string refusal;
    std::string label;
};

// Element ids are the reader's: "n g". An empty text removes the key.
EditResult set_alt_text(pdfm::Doc& doc, std::string_view element_id, std::string_view text);
EditResult set_actual_text(pdfm::Doc& doc, std::string_view element_id, std::string_view text);
EditResult set_element_text(pdfm::Doc& doc, std::string_view element_id, std::string_view text,
                            const std::string& key, const std::string& set_label, const std::string& remove_label,
                            const std::string& op);
// An empty tag removes /Lang.
EditResult set_document_language(pdfm::Doc& doc, std::string_view tag);
EditResult set_display_doc_title(pdfm::Doc& doc, bool show);

// The catalog when /Root is an indirect dictionary (seen through the live
// view); false otherwise.
bool editable_catalog(pdfm::Doc& doc, QPDFObjGen& ref, QPDFObjectHandle& catalog);
// The dictionary's keys in byte order less the set and removed ones, then
// the set pairs (values already in PDF syntax).
std::string dict_text(QPDFObjectHandle object, const std::vector<std::pair<std::string, std::string>>& set,
                      const std::vector<std::string>& removed);
pdfm::Change override_change(pdfm::Doc& doc, QPDFObjGen ref, const std::string& text);
EditResult commit_step(pdfm::Doc& doc, pdfm::Change change, const std::string& label);
EditResult refuse(const std::string& reason);

}  // namespace pdfa
