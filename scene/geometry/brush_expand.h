// Expanding brush strokes into plain artwork, replacing "use" elements by
// copies of what they refer to, and collecting the definitions a piece of
// markup refers to so it can travel without its document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

class CopyBudget;
class Scene;
class Transaction;

struct ExpandBrushResult {
  bool ok = false;
  std::vector<uint64_t> nids;  // the expanded brush-stroke groups, in order
  int32_t groups = 0;
  int32_t uses = 0;            // "use" elements replaced
  std::string label;
};

// Depth of use-inside-use chains an expansion follows.
inline constexpr int32_t kUseExpandDepth = 8;

// The class attribute holds word as a whole blank-separated token.
bool has_class_word(const Node& el, std::string_view word);
// A "g" with the class word "vxm-brush-stroke" or a non-empty
// "data-vxm-brush-spine".
bool is_brush_group(const Node& node);
// Appends the brush-stroke groups of the subtree in document order, not
// looking inside one.
void collect_brush_groups(const Node& node, std::vector<uint64_t>& out);
// Appends the "use" elements of the subtree in document order, not looking
// inside one.
void collect_use_nids(const Node& node, std::vector<uint64_t>& out);
// Without leading and trailing " \t\n\r\f\v".
std::string trim_blanks(std::string_view text);
// The numbers the text starts with, separated by blanks and commas, up to the
// first place where none can be read (the renderer's parse_number_list skips
// such places instead).
std::vector<double> leading_number_list(std::string_view text);

// Builds in out the group that replaces a "use": the use's attributes but its
// position, size, reference and transform; its transform, position and the
// viewport mapping of a symbol or svg target; a copy of the target (without
// ids) whose own uses are expanded in turn with depth − 1. counter grows by
// one per use replaced. False, out untouched, when depth is 0, the reference
// is missing, not local, names nothing or the use itself, a symbol has no
// drawable child, or the copies would exceed the budget (when one is given).
bool expand_use(const Node& use, const Node& root, int32_t depth, Node& out, int32_t& counter,
                CopyBudget* budget = nullptr);

// Replaces the "use" elements under node (detached) by their expansions.
void expand_uses_in(Node& node, const Node& root, int32_t depth, int32_t& counter, CopyBudget* budget = nullptr);

// In the open transaction: strips the brush attributes and class word from
// each listed group and replaces its uses (depth 8). One copy budget serves
// the whole list; a use that would exceed it stays in place.
ExpandBrushResult expand_brush_groups(Scene& scene, Transaction& tx, const std::vector<uint64_t>& nids);

// The brush-stroke groups in or under the listed nodes expanded as one undo
// step ("Expand" unless label is set); ok false, no history entry, when
// there is nothing to expand.
ExpandBrushResult expand_brush_strokes(Scene& scene, const std::vector<uint64_t>& nids, std::string_view label);

// A deep copy that keeps ids, with nids 0, "data-vxm-nid" removed and every
// attribute rebuilt from its value.
Node copy_for_defs(const Node& node);

// The markup of the definitions the markup refers to ("url(#id)" and
// ="#id" references), followed breadth first through the definitions found,
// each id once, as long as the result stays within budget bytes; an id an
// element of the markup carries itself is not added.
std::string referenced_defs_markup(const Node& root, std::string_view markup, size_t budget);

}  // namespace svgscene
