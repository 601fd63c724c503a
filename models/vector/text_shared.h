// What the drawing model's text commands share: letting the text editor
// rewrite texts inside a command's transaction.
#pragma once

#include <cstdint>
#include <vector>

namespace svgscene {
class Scene;
class Transaction;
}  // namespace svgscene

// Rewrites each text's layout into the transaction (area text with the
// shared measure); texts the editor cannot load are left as they are.
void vxm_relayout_texts(svgscene::Scene& scene, svgscene::Transaction& tx, const std::vector<uint64_t>& texts);
