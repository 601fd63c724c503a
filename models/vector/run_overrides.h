// Per-character style overrides of drawing text, as whole-element commands
// clear them so that a new whole-element value shows on every character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace svgscene {
class Scene;
class Transaction;
}  // namespace svgscene

// Inside the caller's transaction: removes the run keys ("fill", "fsw", "ff",
// ... as in scene/text/char_styles.h) from every span of each text's stored
// character styles (a span left without styles is dropped, the attribute
// when no span is left), and the matching attributes and style declarations
// from every tspan inside the text. Nids that name no element, an empty
// key list and damaged stored styles change nothing. Texts the editor loads
// lose the keys from their characters' styles through it instead (area text
// re-laid with the shared measure).
void vxm_clear_run_overrides(svgscene::Scene& scene, svgscene::Transaction& tx, const std::vector<uint64_t>& texts,
                             const std::vector<std::string>& keys);
