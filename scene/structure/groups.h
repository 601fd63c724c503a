// Group and Ungroup, and the result records and helpers that the other
// structural commands share.
//
// Every command checks its input first and refuses through its answer (a
// short lower-case reason) without opening a transaction; otherwise it runs
// as exactly one transaction with a fixed undo label, which becomes one undo
// step. An exception in mid-command rolls the transaction back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {

class Scene;

struct NodeResult {
  bool ok = false;
  uint64_t nid = 0;
  std::string reason;
};

struct NodeListResult {
  bool ok = false;
  std::vector<uint64_t> nids;
  std::string reason;
};

struct NodePairResult {
  bool ok = false;
  uint64_t first = 0;
  uint64_t second = 0;
  std::string reason;
};

// "Group Elements": a new g (its one attribute "id" as given) becomes the
// last child of target_parent and takes the selected elements, in document
// order, keeping their attributes. Selected nids that are the target or one
// of its ancestors are dropped. Selects the group. Refusals: "empty
// selection" (no existing element left), "no layer" (no target node).
NodeResult group_elements(Scene& scene, const std::vector<uint64_t>& nids, uint64_t target_parent,
                          const std::string& id);

// "Ungroup Elements": every selected g or a is dissolved in document order:
// its element children other than title take its place, in order, with the
// group's transform multiplied into theirs and its opacity (when a number
// other than 1) multiplied into theirs, rounded to hundredths; everything
// else of the group goes. Answers and selects the lifted children and the
// selected non-groups in document order. Refusals: "empty selection", "no
// group in selection".
NodeListResult ungroup_elements(Scene& scene, const std::vector<uint64_t>& nids);

// "matrix(a,b,c,d,e,f)" with fmt_g numbers ("1e+01" for 10) and no blanks.
std::string matrix_string(const Mat3& m);

// The nids in document order; nids not in the tree last, in given order.
std::vector<uint64_t> sort_document_order(const Scene& scene, const std::vector<uint64_t>& nids);

}  // namespace svgscene
