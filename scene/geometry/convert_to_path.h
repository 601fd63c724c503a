// Convert to Path: replaces shape elements by path elements that draw the
// same outline and keep the other attributes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

class Scene;
class Transaction;

// Answer of the path commands to the document model.
struct PathCommandResult {
  bool applied = false;  // a transaction with changes was committed
  int32_t changed = 0;
  int32_t skipped = 0;
  std::vector<uint64_t> nids;  // selection afterwards (only when applied)
};

// Ends a command's transaction: when changed, out becomes the selection after
// commit and moves into nids; otherwise the transaction is rolled back and
// leaves no history entry. Answers whether it committed.
bool end_command(Scene& scene, Transaction& tx, std::vector<uint64_t>& out, bool changed, std::vector<uint64_t>& nids);

// Source of fresh element ids for one command.
using IdSource = std::function<std::string()>;

// Turns a detached copy of an element into a self-closing path element: the
// shape geometry attributes go, every other attribute stays as stored, the
// children are dropped. "d" is left to the caller.
void make_path_element(Node& node);

// Converts the selected shapes, in document order, as one undo step labelled
// "Convert to Path". Lines, groups, text, images and shapes without an
// outline are skipped, and so are shapes with a length in percentages or of
// the font or root (lengths of fixed size convert at that size), point lists readers stop short on and rectangles, circles
// or ellipses whose style names markers. The path of a rectangle, circle or
// ellipse that names or inherits markers names none (the shape drew none).
PathCommandResult convert_to_path_selection(Scene& scene, const std::vector<uint64_t>& nids, const IdSource& make_id);

}  // namespace svgscene
