// Text attribute commands on whole text elements: an attribute as text or
// number, the paragraph alignment, the tracking reset and Change Case. Each
// is one labelled step, or none when it is refused.
#include <cmath>
#include <string>
#include <vector>

#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/run_overrides.h"
#include "models/vector/skia_model.h"
#include "models/vector/text_shared.h"
#include "models/vector/text_targets.h"
#include "scene/core/scene.h"
#include "scene/geometry/numfmt.h"
#include "scene/paint/appearance.h"
#include "scene/paint/paint_text.h"
#include "scene/text/text_editor.h"

namespace {

// Sets the attribute (its style declaration dropped) on every target, clears
// its run keys on the texts and lays the texts out again, in one step.
bool set_font_attr(svgscene::Scene& scene, const VXMTextTargets& t, const std::vector<uint64_t>& targets,
                   const std::string& attr, const std::optional<std::string>& value,
                   const std::vector<std::string>& keys) {
  // Setting, clearing and laying out share one transaction, so a single undo takes back all three.
  svgscene::Transaction tx = scene.begin(vxm_attr_undo_label(attr));
  for (uint64_t nid : targets)
    if (std::as_const(scene).find(nid)) svgscene::set_attr_strip_style(tx, nid, attr, value);
  // Values stored on single runs would go on overriding the element's new value, so the keys that
  // belong to this attribute are cleared. This covers all the texts, whichever target list was
  // chosen.
  vxm_clear_run_overrides(scene, tx, t.texts, keys);
  if (!tx.changes().empty()) vxm_relayout_texts(scene, tx, t.texts);
  // The result is read before the commit, so it does not depend on what the commit leaves in the
  // transaction.
  const bool any = !tx.changes().empty();
  scene.commit(tx);
  return any;
}

}  // namespace

bool VXMSkiaModel::masterSetTextAttr(const VXMStrings& nids, const VXMOptString& attr, const VXMOptString& value,
                                     bool textOnly) {
  // The name reaches the markup: only names that write as names are taken.
  if (!_master || !attr || attr->empty() || !vxm_writable_attr_name(attr)) return false;
  return vxm_guarded(false, [&] {
    svgscene::Scene& scene = *_master;
    const VXMTextTargets t = vxm_text_targets(scene, resolve(nids));
    if (!t.any()) return false;
    dropPreview();
    // With textOnly the attribute goes to the texts alone; otherwise it goes to everything the
    // selection resolved to.
    const std::vector<uint64_t>& targets = textOnly ? t.texts : t.all;
    if (*attr == "text-anchor") {
      svgscene::Transaction tx = scene.begin(vxm_attr_undo_label(*attr));
      std::vector<uint64_t> moved;
      for (uint64_t nid : targets) {
        const svgscene::Node* el = std::as_const(scene).find(nid);
        if (!el) continue;
        if (value && !vxm_is_area_text(el)) {
          // The helper gets the new anchor and runs before the attribute is written, while the old
          // anchor is still there to compare with. Area texts, and calls without a value, which
          // remove the attribute, skip this and get only the attribute edit.
          vxm_keep_anchor_position(tx, scene, nid, *value);
          moved.push_back(nid);
        }
        svgscene::set_attr_strip_style(tx, nid, *attr, value);
      }
      // Only texts that went through the position step are laid out again, so the list stays empty
      // when the anchor is merely removed.
      if (!tx.changes().empty() && !moved.empty()) vxm_relayout_texts(scene, tx, moved);
      const bool any = !tx.changes().empty();
      scene.commit(tx);
      return any;
    }
    // Attributes that are not font attributes take the plain edit, with no run keys cleared and no
    // new layout here.
    if (!vxm_is_font_attr(*attr)) {
      const svgscene::AttrEditResult r = svgscene::set_text_attr(scene, targets, *attr, value);
      // Both flags are needed: an edit that went through but altered nothing answers false.
      return r.ok && r.changed;
    }
    return set_font_attr(scene, t, targets, *attr, value, vxm_run_keys_for_attr(*attr));
  });
}

bool VXMSkiaModel::masterSetTextAttrNum(const VXMStrings& nids, const VXMOptString& attr, double number,
                                        bool textOnly) {
  // A number that is not finite would be written as "nan" or "inf".
  if (!_master || !attr || attr->empty() || !vxm_writable_attr_name(attr) || !std::isfinite(number)) return false;
  return vxm_guarded(false, [&] {
    svgscene::Scene& scene = *_master;
    const VXMTextTargets t = vxm_text_targets(scene, resolve(nids));
    if (!t.any()) return false;
    dropPreview();
    const std::vector<uint64_t>& targets = textOnly ? t.texts : t.all;
    const std::string text = svgscene::fmt_g(number);
    // These two numbers affect how lines are laid out, so they take the path with run clearing and
    // relayout. Any other number is written as a plain attribute.
    if (*attr == "font-size" || *attr == "data-vxm-leading")
      return set_font_attr(scene, t, targets, *attr, text, vxm_run_keys_for_attr(*attr));
    const svgscene::AttrEditResult r = svgscene::change_attribute(scene, targets, *attr, text);
    return r.ok && r.changed;
  });
}

bool VXMSkiaModel::masterSetTextParaAlign(const VXMStrings& nids, const VXMOptString& code) {
  if (!_master || !code || code->empty()) return false;
  return vxm_guarded(false, [&] {
    svgscene::Scene& scene = *_master;
    const VXMTextTargets t = vxm_text_targets(scene, resolve(nids));
    if (!t.any()) return false;
    dropPreview();
    svgscene::Transaction tx = scene.begin("Alignment");
    vxm_apply_para_align(tx, scene, t.texts, *code);
    if (!tx.changes().empty()) vxm_relayout_texts(scene, tx, t.texts);
    scene.commit(tx);
    // True means that targets were found and the command ran, even if the alignment was already
    // the one asked for; masterSetTextAttr instead reports whether something changed.
    return true;
  });
}

bool VXMSkiaModel::masterResetTextTracking(const VXMStrings& nids) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    svgscene::Scene& scene = *_master;
    const VXMTextTargets t = vxm_text_targets(scene, resolve(nids));
    if (!t.any()) return false;
    dropPreview();
    svgscene::Transaction tx = scene.begin("Reset tracking");
    // The stored tracking value and the letter-spacing that renderers read are reset together, so
    // the two agree. The first is a bare number, the second a length with its unit.
    for (uint64_t nid : t.texts) {
      tx.set_attr(nid, "data-vxm-tracking", std::string("0"));
      tx.set_attr(nid, "letter-spacing", std::string("0px"));
    }
    if (!tx.changes().empty()) vxm_relayout_texts(scene, tx, t.texts);
    scene.commit(tx);
    return true;
  });
}

bool VXMSkiaModel::masterSetTextCase(const VXMStrings& nids, const VXMOptString& mode) {
  if (!_master || !mode || mode->empty()) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    dropPreview();
    svgscene::Scene& scene = *_master;
    svgscene::Transaction tx = scene.begin("Change Case");
    std::vector<uint64_t> changed;
    // The operation collects the texts it altered in changed, so the relayout leaves the others
    // alone. The commit runs in either case, to close the transaction that was begun.
    const bool any = svgscene::change_text_case(scene, list, *mode, tx, &changed);
    if (any) vxm_relayout_texts(scene, tx, changed);
    scene.commit(tx);
    return any;
  });
}
