#pragma once
// The document's bookmark table. The document core holds one of these per
// open document (pdfm::Doc::outline) and history steps copy it whole; the
// walk that fills it and the bookmark edits live with the outline code.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/core/qpdf.h"

namespace pdfo {

// One bookmark. Its id is its index in Outline::items.
struct Item {
    // Number and generation of the item dictionary when it is an indirect
    // object; (0, 0) for a direct dictionary and for an added bookmark.
    QPDFObjGen object;
    // The item dictionary as read; the null handle for an added bookmark.
    QPDFObjectHandle dictionary;
    // /Title decoded to UTF-8; empty when missing or not a string.
    std::string title;
    // False only when /Count is an integer below zero.
    bool open = true;
    // Deleted since opening; the slot stays in the table.
    bool deleted = false;
    // Added since opening; its destination is held in row/x/y/zoom.
    bool added = false;
    // Page row of an added bookmark's destination; -1 when it has none.
    int32_t row = -1;
    bool has_x = false;
    bool has_y = false;
    bool has_zoom = false;
    // Left and top of an added bookmark's destination, page user space.
    double x = 0;
    double y = 0;
    // Zoom of an added bookmark's destination; given only when above 0.
    double zoom = 0;
    // Id of the parent item; -1 for a top-level bookmark.
    int32_t parent = -1;
    // Children ids, in order.
    std::vector<int32_t> kids;

    bool operator==(const Item& o) const
    {
        return object == o.object && title == o.title && open == o.open && deleted == o.deleted &&
               added == o.added && row == o.row && has_x == o.has_x && has_y == o.has_y &&
               has_zoom == o.has_zoom && x == o.x && y == o.y && zoom == o.zoom &&
               parent == o.parent && kids == o.kids &&
               dictionary.isSameObjectAs(o.dictionary);
    }
};

// The bookmark table of a document.
struct Outline {
    // The walk has run for this document (it runs at most once).
    bool loaded = false;
    // Set by every committed bookmark edit: saving writes a new /Outlines.
    bool edited = false;
    // The walk stopped early somewhere (see notes).
    bool truncated = false;
    // The item table; an item's id is its index here.
    std::vector<Item> items;
    // Top-level bookmark ids, in order.
    std::vector<int32_t> roots;
    // Walk notes (UTF-8), at most 32, in the order they arose.
    std::vector<std::string> notes;

    bool operator==(const Outline& o) const = default;
};

} // namespace pdfo
