/*
 * Gathers insertion, optional removal and optional selection in one transaction, which ends in
 * either a commit or a rollback.
 */
#include "scene/geometry/insert_step.h"

#include <string>

#include "scene/core/scene.h"

namespace svgscene {

uint64_t insert_as_one_step(Scene& scene, std::string_view label, uint64_t parent, size_t index, Node node,
                            uint64_t remove_nid, bool select) {
  Transaction tx = scene.begin(std::string(label), false);
  const uint64_t nid = tx.insert_node(parent, index, std::move(node));
  if (nid == 0) {
    scene.rollback(tx);
    return 0;
  }
  // Runs after the insertion, so index still counts the replaced node among its siblings.
  if (remove_nid != 0) tx.remove_node(remove_nid);
  if (select) tx.set_selection_after({nid});
  scene.commit(tx);
  return nid;
}

}  // namespace svgscene
