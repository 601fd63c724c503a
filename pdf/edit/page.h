// A page as the content edits see it: its segment context (bound to the
// page row's resource tables), its segmentation, and the preparation every
// edit starts with. Also the small identifiers shared with the projection.
//
// Object keys are "p" + page row + "/" + ordinal in the segmentation (fillers
// counted). Keys are positional: after an accepted edit callers segment the
// page again and find objects anew.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pdf/edit/result.h"
#include "pdf/edit/segment.h"

class QPDFObjectHandle;

namespace pdfm {
class Doc;
}

namespace pdfw {

// The page as one edit sees it; lives for one edit call.
struct Prepared {
    int32_t row = -1;
    pdfc::SegmentContext context;
    pdfc::Segmentation segmentation;
    // The page's content bytes (operator spans and trailing bytes joined):
    // the reference of the undo probe.
    std::string pristine;
    // Index of the object find_object found; -1 before.
    int32_t found = -1;
    // The row's parsed content these fields were made from, and the row's
    // content-edited mark then. Edits never change a list in place (a
    // content change installs a new one), so this stays the pristine list.
    std::shared_ptr<pdfc::ContentList> content;
    bool content_edited = false;

    const std::vector<pdfc::Op>& ops() const { return content->ops; }
    const pdfc::CObj& object() const { return segmentation.objects[static_cast<size_t>(found)]; }
};

// Prefix "p" + row, the default initial state, and the colour-space,
// ExtGState and XObject callbacks bound to the row's resource tables (the
// soft-mask callback stays empty). A row outside the table gives a context
// without callbacks. The callbacks read the tables when called, so names
// entered later (a preview, a committed change) resolve.
pdfc::SegmentContext make_segment_context(pdfm::Doc& doc, int32_t row);

// What the segment callbacks read from one resource, shared with the
// projection's scoped contexts. An ExtGState dictionary's /ca, /CA and /BM
// (an array's first name), each left alone when absent or malformed:
void read_extgstate_blend(const QPDFObjectHandle& gstate, double* ca, double* CA, std::string* bm);
// An XObject stream's kind (0 image, 1 form), a form's /BBox (normalized)
// and /Matrix; the default info for anything else. qpdf errors are caught.
pdfc::XObjInfo xobject_info(const QPDFObjectHandle& xobject);

// The row's segmentation; empty for a row outside the table or content that
// does not parse.
pdfc::Segmentation segment_page(pdfm::Doc& doc, int32_t row);

// Fills `out` and answers true, or writes a page-invalid refusal into
// `result` and answers false: "no such page id", "page is tombstoned",
// "minted page (duplicate/imported) has no editable pristine stream",
// "content parse failed: " + the parser's reason. Changes nothing but the
// row's parse cache.
bool prepare_page(pdfm::Doc& doc, int32_t row, Prepared& out, WbResult& result);

// prepare_page, then the object with that key: oid-not-found "no CObj '" +
// key + "' on this page", or not-selectable "filler CObj (" + kind + ") is
// not a selectable object". On success out.found is its index.
bool find_object(pdfm::Doc& doc, int32_t row, const std::string& key, Prepared& out,
                 WbResult& result);

// Index of the first object with that key, or -1.
int32_t index_of_key(const pdfc::Segmentation& s, const std::string& key);

// Number of selectable objects before object `index`.
int32_t selectable_before(const pdfc::Segmentation& s, int32_t index);
// Index of the selectable object number n (counted from 0), or -1.
int32_t nth_selectable(const pdfc::Segmentation& s, int32_t n);

// The process-wide live-text switch: whether projected pages carry live
// text. On by default; each PDF model sets it from its setting when created.
void set_live_text(bool on);
bool live_text();

// Font family identifiers of projected live text: "pdf:" + token + "/" + font
// key, and "pdf:" + token + "/#" + registry key for a registered face.
std::string pdf_font_name(int64_t token, const std::string& key);
std::string pdf_face_name(int64_t token, const std::string& key);

}  // namespace pdfw
