// Resource scopes of the projection: the page's resources, and for the
// content of a form XObject the form's own /Resources in front of the scopes
// of the content that draws it; and the segment context that answers the
// segmenter's questions about named resources from a scope chain.
#pragma once

#include <memory>
#include <string>

#include "pdf/core/page_row.h"
#include "pdf/edit/segment.h"

namespace pdfm {
class Doc;
}

namespace pdfp {

// One scope: seven name tables (names with their slash, as content spells
// them) and the parent scope. A lookup walks from a scope to its parents;
// the first scope whose table holds the name answers, even when its entry
// then turns out unusable. A form's /Properties are read too: marked content
// inside the form names its optional content there.
struct ResScope {
    pdfm::PageNameTables names;
    std::shared_ptr<const ResScope> parent;
};

// The entry of a name in one category (a member of PageNameTables) along the
// chain; null when no scope holds it.
const pdfm::NameEntry* scope_lookup(const ResScope* scope, pdfm::NameTable pdfm::PageNameTables::*table,
                                    const std::string& name);

// The entry's object (a handle copy: qpdf's readers are not const).
inline QPDFObjectHandle object_of(const pdfm::NameEntry* entry) { return entry->object; }

// Fills the tables of the scope from a /Resources dictionary (a name already
// present keeps its first entry); nothing for a non-dictionary.
// Throws what qpdf throws on damaged objects.
void load_scope_resources(QPDFObjectHandle resources, ResScope& scope);

// The page's scope: copies of the row's seven tables, no parent.
std::shared_ptr<ResScope> page_scope(const pdfm::PageRow& row);

// A segment context named `scope_name` whose callbacks answer from the scope
// chain (colour spaces through the document's guarded resolver); the initial
// state is the default one, or a copy of `state` when given. Every callback
// catches what reading the objects throws and keeps the outputs it set. The
// scope and the document must outlive the segmentation run.
pdfc::SegmentContext make_scope_context(pdfm::Doc& doc, const std::string& scope_name,
                                        std::shared_ptr<const ResScope> scope, const pdfc::GStateSnapshot* state);

}  // namespace pdfp
