// Symbols: definitions in defs with use instances, and breaking an instance
// back into editable copies of what it shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/attr_util.h"
#include "scene/structure/groups.h"

namespace svgscene {

class Transaction;

class Scene;

// A finite whole number below 1e15 in magnitude as "%.0f", anything else as
// "%.3f" without trailing zeros (nor a trailing point); "0" for a value that
// is not finite or rounds to negative zero.
std::string fmt_fixed3(double v);
// A title element holding the escaped text.
Node make_title(std::string_view text);
// The first element in pre-order whose "id" equals the text exactly.
const Node* find_element_by_id(const Scene& scene, std::string_view id);
const Node* find_element_by_id(const Node& root, std::string_view id);

// "Create Symbol": the selection goes into a new symbol at the end of defs
// (made when missing), its viewBox the box of their outlines under their own
// transforms (at least 1 × 1; 0 0 1 1 when there is none), titled by title
// or else the symbol id; a use of it of the same box takes the bottom
// element's place and is selected. Answers (symbol, instance). Refusal:
// "empty selection".
NodePairResult create_symbol(Scene& scene, const std::vector<uint64_t>& nids, const std::string& symbol_id,
                             const std::string& instance_id, const std::string& title);
// Declares the xlink namespace on the document's svg root when it lacks it,
// in the transaction: an instance names its symbol with xlink:href, and a
// file without the declaration is not well-formed XML.
void declare_xlink_namespace(const Scene& scene, Transaction& tx);
// "Delete Symbol": the symbol and every use whose href is "#" and its id.
bool delete_symbol(Scene& scene, uint64_t symbol);
// "Duplicate Symbol": a copy right after it with the new id (unused, not
// empty) and title; its nid, or 0.
uint64_t duplicate_symbol(Scene& scene, uint64_t symbol, const std::string& new_id, const std::string& title);
// "Symbol Options": a new title (not empty, not the current one).
bool set_symbol_title(Scene& scene, uint64_t symbol, const std::string& title);

}  // namespace svgscene
