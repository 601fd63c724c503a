// The document's tagged structure for the tags palette: the catalog's
// marked flag, language and display-title preference, and the structure
// tree under /StructTreeRoot /K (elements with their types, role-mapped
// types, titles, alternate and actual texts, languages, expansions, pages;
// marked-content and object-reference leaves). Read afresh on every call
// through the live view (session overrides in place of stored objects),
// bounded to 128 levels and 200,000 nodes, each indirect element once.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/qpdf.h"

namespace pdfm {
class Doc;
}

namespace pdfa {

inline constexpr int32_t kMaxTagDepth = 128;
inline constexpr int32_t kMaxTagNodes = 200000;
inline constexpr size_t kMaxTagNotes = 32;

struct TagNode {
    // "n g" of an indirect element; empty for direct elements and leaves.
    std::string id;
    // 0 element, 1 marked content, 2 object reference.
    int32_t kind = 0;
    std::string type;
    // The standard role the role map gives `type`; empty when unchanged.
    std::string mappedType;
    std::string title;
    std::string lang;
    std::string expansion;
    bool hasAlt = false;
    std::string alt;
    bool hasActualText = false;
    std::string actualText;
    // 0-based page index; -1 when unknown.
    int32_t page = -1;
    int32_t mcid = -1;
    // "n g" of an object leaf's /Obj reference.
    std::string object;
    std::vector<TagNode> kids;
};

struct TagTree {
    bool present = false;
    bool hasMarked = false;
    bool marked = false;
    std::string lang;
    bool hasDisplayDocTitle = false;
    bool displayDocTitle = false;
    bool truncated = false;
    int32_t count = 0;
    int32_t leaves = 0;
    std::vector<TagNode> roots;
    std::vector<std::string> notes;
};

// Never fails: problems become notes.
TagTree read_tag_tree(pdfm::Doc& doc);
std::string tag_tree_json(const TagTree& tree);
void tag_node_json(const TagNode& node, std::string& out);
// One JSON string literal; bytes that are not UTF-8 are written as U+FFFD.
void json_string(std::string_view text, std::string& out);
// "content" (1), "object" (2), else "element".
const char* kind_name(int32_t kind);

// An indirect object's session override (its parsed dictionary, else its
// text parsed afresh), else the object itself.
QPDFObjectHandle live(pdfm::Doc& doc, QPDFObjectHandle object);
// The document's object (null when missing or unreadable) through `live`.
QPDFObjectHandle live_object(pdfm::Doc& doc, QPDFObjGen ref);
QPDFObjectHandle dict_get(QPDFObjectHandle object, const std::string& key);
// A PDF text string as UTF-8; "" for anything else.
std::string text_of(QPDFObjectHandle object);
// A name without its slash; "" for anything else.
std::string name_of(QPDFObjectHandle object);
std::string object_id(QPDFObjGen ref);
void collect_element_ids(const std::vector<TagNode>& nodes, std::set<std::string>& ids);

}  // namespace pdfa
