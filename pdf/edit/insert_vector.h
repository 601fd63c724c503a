// Placing the first page of another PDF file on a page as a new form XObject
// drawn into a rectangle, as one verified edit labelled "Place Graphic". The
// placed page's content becomes the form's content (its compressed bytes kept
// where its filter allows), and every object its resources reach is copied
// into this document and minted under planned numbers, at most 4096 of them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdf/edit/result.h"

class QPDFObjectHandle;

namespace pdfm {
class Doc;
}

namespace pdfw {

struct InsertVectorSpec {
    // The complete PDF file; only its first page is placed.
    std::string bytes;
    // The destination rectangle in the page's default user space; the
    // placed page's media box is stretched onto it.
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    // The object after which the graphic goes; empty for none.
    std::string after_oid;
    // Under all existing content instead of at the end.
    bool at_start = false;
    // The graphic only adds a mark over (or, with at_start, under) the page:
    // on a page whose stored content does not decode whole, or that already
    // holds marks added so, the stored streams are kept byte for byte and the
    // graphic goes in a stream of its own beside them
    // (verify_and_commit_beside).
    bool keep_stored_streams = false;
};

// One object to mint: its text (a stream's dictionary) and a stream's bytes.
struct PlannedObject {
    std::string text;
    std::string data;
    bool stream = false;
};

// Planned object numbers of the copied objects, by (number, generation) in
// the open document.
using RenumberPlan = std::map<std::pair<int32_t, int32_t>, int32_t>;

// The most objects one placement copies.
inline constexpr size_t kMaxPlacedObjects = 4096;

// Places page 1 of `spec.bytes` on page row `row`. Refusals: bad-geometry for
// a rectangle that is not finite with w, h > 0; vector-unsupported for files
// that do not open, are encrypted, or whose first page has no usable box,
// content or resources, and for a copy beyond kMaxPlacedObjects objects or
// referring outside itself; the insertion point's; verify-failed for the
// numbering, the placement and the commit's checks. Rows minted before a
// late refusal stay inactive. On success `new_key` names the new form object.
WbResult insert_vector_object(pdfm::Doc& doc, int32_t row, const InsertVectorSpec& spec);

// An indirect reference, or a direct dictionary or array holding one at any
// depth.
bool holds_indirect(const QPDFObjectHandle& object);

// A stream's dictionary as text for writing with `data`: every key but
// /Length in byte order with its value renumbered by `plan`, then /Length as
// the size of `data`. A reference outside the plan sets `outside` and is
// written empty.
std::string stream_dict_text(QPDFObjectHandle stream, const std::string& data, const RenumberPlan& plan,
                             bool& outside);

}  // namespace pdfw
