// The document's bookmarks: the walk that fills the outline table from
// /Outlines once per document (64 levels, 50,000 items a level and in all,
// each item once, notes when a limit cuts it short), the snapshot of the
// live bookmarks with their destinations resolved, and its JSON text for
// the bookmarks palette.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/outline/destinations.h"
#include "pdf/outline/outline.h"

namespace pdfo {

inline constexpr int32_t kMaxOutlineDepth = 63;
inline constexpr int32_t kMaxOutlineItems = 50000;
inline constexpr size_t kMaxOutlineNotes = 32;

struct Node {
    int32_t id = 0;
    std::string title;
    bool open = true;
    // /S of the bookmark's action without its slash; empty without /A.
    std::string action;
    bool ok = false;
    int32_t page = -1;
    int32_t mode = none;
    bool has_x = false, has_y = false;
    double x = 0, y = 0;
    bool has_rect = false;
    double rect[4] = {0, 0, 0, 0};
    bool has_zoom = false;
    double zoom = 0;
    std::string refusal;
    std::vector<Node> kids;
};

struct Snapshot {
    bool present = false;
    bool truncated = false;
    int32_t count = 0;
    std::vector<Node> roots;
    std::vector<std::string> notes;
};

struct WalkState {
    std::set<QPDFObjGen> visited;
    int32_t items = 0;
};

// Fills doc.outline from the file unless it is loaded.
void load_outline(pdfm::Doc& doc);
Snapshot snapshot(pdfm::Doc& doc);
std::string snapshot_json(const Snapshot& snap);
void node_json(const Node& node, std::string& out);
// One JSON string literal. A byte sequence that is not UTF-8 is written as
// U+FFFD, so the text stays valid UTF-8 whatever the file's strings hold.
void json_escape(std::string_view text, std::string& out);
void read_items(WalkState& state, Outline& outline, QPDFObjectHandle first, int32_t parent,
                std::vector<int32_t>& ids, int32_t depth);
void build_node(PageIndex& index, int32_t& count, const Outline& outline, int32_t id, std::vector<Node>& out,
                int32_t depth);
// The dictionary's value for the key; null for a non-dictionary.
QPDFObjectHandle get_key(QPDFObjectHandle object, const char* key);

}  // namespace pdfo
