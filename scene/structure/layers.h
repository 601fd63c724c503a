// Layers: titled top-level groups of the SVG root. What counts as a layer,
// bringing a freshly read document into layer form (and giving its visual
// elements ids), and the layer commands.
//
// Commands answer false or 0 when they refuse, before any transaction;
// otherwise they make one transaction with the label named, which becomes
// one undo step (Identify Layers commits untracked: it runs before a loaded
// document's history is cleared).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

class Scene;

struct LayerInfo {
  uint64_t nid = 0;
  std::string name;  // the title's text as stored (escaped)
  bool visible = true;
  bool locked = false;
};

// A source of fresh element ids; may be empty.
using IdSource = std::function<std::string()>;

// The layers, bottom first.
std::vector<LayerInfo> list_layers(const Scene& scene);

// Identify Layers. Top-level visual elements and untitled groups (strays)
// go into new layers "Layer N" (the smallest free numbers, bottom up).
// When every stray lies above every titled layer (or there is none) one
// layer is appended above everything, as in the classic form; otherwise
// each run of consecutive strays is wrapped where it stands, so the drawing
// looks exactly as before. A document with no groups and no visual elements
// gets an empty "Layer 1". Then, with an id source, visual elements below
// the root's children without an id get one. Both steps commit untracked.
// Answers whether anything changed.
bool identify_layers(Scene& scene, const IdSource& ids);

uint64_t layer_create(Scene& scene, const std::string& name);                     // "Create Layer"
bool layer_delete(Scene& scene, uint64_t layer);                                   // "Delete Layer"
bool layer_rename(Scene& scene, uint64_t layer, const std::string& name);          // "Rename Layer"
bool layer_set_visible(Scene& scene, uint64_t layer, bool visible);                // "Layer Visibility"
bool layer_set_locked(Scene& scene, uint64_t layer, bool locked);                  // "Layer Lock"
bool layer_move(Scene& scene, uint64_t layer, size_t target_index);                // "Move Layer"
// "Move Elements to Layer": appends the nodes in order; the layer itself and
// its ancestors are passed over.
bool layer_move_elements(Scene& scene, const std::vector<uint64_t>& nids, uint64_t layer);
bool layer_set_color(Scene& scene, uint64_t layer, const std::string& hex);        // "Layer Color"
// "Layer Options": colour (when not empty), visibility, lock (when given),
// and the name unless empty, unchanged or taken by another layer.
bool layer_set_options(Scene& scene, uint64_t layer, const std::string& name, const std::string& hex, bool visible,
                       std::optional<bool> locked);
// "Duplicate Layer": a copy right above the source with the new name, its
// elements taking the fresh ids in post-order (layer_element_count of them).
uint64_t layer_duplicate(Scene& scene, uint64_t layer, const std::string& name, const std::vector<std::string>& ids);
size_t layer_element_count(const Scene& scene, uint64_t layer);
bool layer_merge_down(Scene& scene, uint64_t layer);  // "Merge Layer"
bool layer_merge_all(Scene& scene);                    // "Merge all Layers"
bool layers_reverse(Scene& scene);                     // "Reverse Layer Order"

// Supporting pieces.
const Node* find_title(const Node& node);
std::string direct_text(const Node& title);
const Node* layer_node(const Scene& scene, uint64_t nid);
// "&", "<" and ">" escaped; all else copied.
std::string escape_text(std::string_view text);
Node make_text_node(std::string_view raw);
Node new_element(std::string_view qname);
size_t count_elements(const Node& node);
// Prepares a copied subtree for insertion: nids cleared; on every element
// (post-order) "data-vxm-pivot" removed and, while ids remain, its id set
// to the next one (the counter is shared across calls).
void reid_copy(Node& copy, const std::vector<std::string>& ids, size_t& counter);
// The parent of the node with that nid and its index, through the scene's
// index; null when none.
const Node* find_parent_index(const Scene& scene, uint64_t nid, size_t& index);
bool is_visual_element_name(std::string_view local);

}  // namespace svgscene
