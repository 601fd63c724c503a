/*
 * Loads each listed text into an editor and has it rewrite itself into the caller's transaction,
 * giving area text its measuring callback first.
 */
#include "models/vector/text_shared.h"

#include "models/vector/text_measure.h"
#include "scene/core/scene.h"
#include "scene/text/text_editor.h"

void vxm_relayout_texts(svgscene::Scene& scene, svgscene::Transaction& tx, const std::vector<uint64_t>& texts) {
  for (uint64_t nid : texts) {
    svgscene::TextEditor ed(&scene, nid);
    if (!ed.editable()) continue;
    if (ed.isArea()) ed.setAreaMeasure(vxm_area_measure());
    ed.rewriteInto(tx);
  }
}
