// Bookmark edits: add, delete, rename and move. Each copies the outline
// table, changes the copy and commits one step whose single change swaps the
// whole table ("Add Bookmark", "Delete Bookmark(s)", "Rename Bookmark",
// "Move Bookmark"), or refuses ("pdf: bookmark_...: ...") with nothing
// changed. The file's /Outlines is rewritten from the table only on save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/outline/outline.h"

namespace pdfm {
class Doc;
}

namespace pdfo {

struct Placement {
    // -1: top level.
    int32_t parent = -1;
    // -1: first child of the parent.
    int32_t after = -1;
};

// A destination asked for in display space; page -1 for none.
struct DestSpec {
    int32_t page = -1;
    bool has_x = false, has_y = false, has_zoom = false;
    double x = 0, y = 0, zoom = 0;
};

struct EditResult {
    bool ok = false;
    std::string message;
    std::string label;
    int32_t node = -1;
};

EditResult bookmark_add(pdfm::Doc& doc, std::string_view title, const Placement& where, const DestSpec& dest);
EditResult bookmark_delete(pdfm::Doc& doc, const std::vector<int32_t>& ids);
EditResult bookmark_rename(pdfm::Doc& doc, int32_t id, std::string_view title);
EditResult bookmark_move(pdfm::Doc& doc, int32_t id, const Placement& where);

EditResult refuse(std::string_view reason);
// "" when the placement names live bookmarks in a consistent way.
std::string check_placement(const Outline& outline, const Placement& where);
void link_item(Outline& outline, int32_t id, const Placement& where);
void unlink_item(Outline& outline, int32_t id);
void mark_deleted(Outline& outline, int32_t id, int32_t depth, int32_t& counter);
EditResult commit_outline(pdfm::Doc& doc, Outline before, Outline after, const std::string& label, int32_t node);

}  // namespace pdfo
