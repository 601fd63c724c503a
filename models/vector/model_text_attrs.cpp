// Text attribute commands on whole text elements.
#include <string>
#include <vector>

#include "models/vector/model_internal.h"
#include "models/vector/skia_model.h"
#include "models/vector/text_shared.h"
#include "scene/core/scene.h"
#include "scene/text/text_editor.h"

bool VXMSkiaModel::masterSetTextCase(const VXMStrings& nids, const VXMOptString& mode) {
  if (!_master || !mode || mode->empty()) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    dropPreview();
    svgscene::Scene& scene = *_master;
    svgscene::Transaction tx = scene.begin("Change Case");
    std::vector<uint64_t> changed;
    const bool any = svgscene::change_text_case(scene, list, *mode, tx, &changed);
    if (any) vxm_relayout_texts(scene, tx, changed);
    scene.commit(tx);
    return any;
  });
}
