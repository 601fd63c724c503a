// Small helpers for making and editing attributes of detached nodes and for
// walking node trees in document order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

class Scene;

// A new attribute written from its name and value: one leading blank, double
// quotes, no source text, marked modified.
Attr make_attr(std::string_view name, std::string_view value);

// The value without the characters " \t\n\r\f\v" at both ends, ASCII letters
// lower-cased.
std::string trim_lower(std::string_view value);

// True for the attributes that carry a shape's geometry: "x", "y", "width",
// "height", "rx", "ry", "cx", "cy", "r", "x1", "y1", "x2", "y2", "points", "d"
// and "data-vxm-nid", compared case-sensitively with the local name of the
// qualified name given. Every other attribute survives a shape's conversion
// into a path.
bool is_geometry_attr(std::string_view name);

// Removes every attribute whose qualified name equals name exactly, keeping
// the order of the others (for nodes not yet in a scene).
void erase_attr(Node& node, std::string_view name);

// Sets the first attribute whose qualified name equals name exactly, so that
// it is written from its name and new value in its old position; appends a
// new attribute when there is none (for nodes not yet in a scene).
void put_attr(Node& node, std::string_view name, std::string_view value);

// Appends the nid of every node below the given one, pre-order.
void collect_descendant_nids(const Node& node, std::vector<uint64_t>& out);

// The nids sorted by position in the document; nids not in the document
// follow in their given order; duplicates stay adjacent.
std::vector<uint64_t> sort_in_document_order(const Scene& scene, const std::vector<uint64_t>& nids);

// The first element, depth-first from node (itself first), whose "id" equals
// id exactly; null when none.
const Node* find_by_id(const Node& node, std::string_view id);

// A new detached element (nid 0, no children) with one new attribute per pair,
// in order: written as an open tag and its end tag, never self-closed.
Node make_element(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attrs);
// The same element, self-closing ("/>", no end tag).
Node make_empty_element(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attrs);

// A deep copy with nids 0, the first attribute of every element whose local
// name is drop removed, and every other attribute rebuilt from its value (the
// source texts are never written).
Node copy_rebuilt(const Node& node, std::string_view drop);
// copy_rebuilt without "id": a copy for reuse as art or in a symbol.
Node copy_without_ids(const Node& node);

// A new self-closing "path" element with the given attributes, nid 0.
Node make_path_node(const std::vector<std::pair<std::string, std::string>>& attrs);
// A new "g" element with the given attributes and no children, nid 0.
Node make_group_node(const std::vector<std::pair<std::string, std::string>>& attrs);

}  // namespace svgscene

// Node helpers shared with the document model.

// Sets the nid of the node and of every node below it to 0.
void vxm_clear_node_ids(svgscene::Node& node);

// The node of the subtree (the top node included) that has a direct child
// with that nid, or null.
const svgscene::Node* vxm_find_parent(const svgscene::Node& top, uint64_t nid);
svgscene::Node* vxm_find_parent(svgscene::Node& top, uint64_t nid);
