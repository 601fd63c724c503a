// Gradients: set, preview live, commit the preview as one step, clear it,
// and read a gradient back for the palette.
#include <cmath>
#include <nlohmann/json.hpp>

#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/paint/gradients.h"
#include "scene/paint/paint_server.h"
#include "scene/paint/paint_text.h"

using nlohmann::json;

namespace {

// The comparison is exact: any text other than "stroke", also "Stroke", means the fill.
svgscene::PaintTarget paint_target(const std::string& target) {
  return target == "stroke" ? svgscene::PaintTarget::Stroke : svgscene::PaintTarget::Fill;
}

// A number member: a JSON number, or a text that starts with one.
double number_or(const json& object, const char* key, double fallback) {
  // The fallback serves a missing key and a null, array or object. A text without a leading number
  // gives 0 instead: "0.5" gives 0.5, "50%" gives 50 and "abc" gives 0, whatever the fallback is.
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_number()) return it->get<double>();
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    char* end = nullptr;
    const double v = svgscene::c_strtod(text.c_str(), &end);
    // An end pointer still at the start means that no number was read.
    return end == text.c_str() ? 0 : v;
  }
  return fallback;
}

// The gradient the palette asks for; nothing with fewer than two stops.
std::optional<svgscene::GradientSpec> gradient_spec(const VXMOptString& kind, double angle, const VXMOptString& spread,
                                                    const json& stops, const json& params) {
  // A value that is no array is refused as well, and so is an array with a single entry that is no
  // object: the whole gradient fails rather than losing a stop.
  if (!stops.is_array() || stops.size() < 2) return std::nullopt;
  svgscene::GradientSpec spec;
  const std::string k = kind.value_or("");
  // An absent or unknown kind becomes linear.
  spec.kind = int32_t(k == "radial"    ? svgscene::GradientKind::Radial
                      : k == "sweep"   ? svgscene::GradientKind::Sweep
                      : k == "conical" ? svgscene::GradientKind::Conical
                                       : svgscene::GradientKind::Linear);
  spec.angle = angle;
  // Any other spread, "pad" included, leaves the default of the spec in place.
  if (spread && (*spread == "reflect" || *spread == "repeat")) spec.spread = *spread;
  for (const json& stop : stops) {
    if (!stop.is_object()) return std::nullopt;
    svgscene::GradientStop s;
    // Stops keep the order of the array, and their numbers go on as read, without sorting or
    // clamping here. A stop of {"offset": "0.25"} becomes offset 0.25, colour #000000 and opacity
    // 1.
    s.offset = number_or(stop, "offset", 0);
    auto color = stop.find("color");
    s.color = color != stop.end() && color->is_string() ? color->get<std::string>() : std::string("#000000");
    s.opacity = number_or(stop, "opacity", 1);
    spec.stops.push_back(std::move(s));
  }
  if (params.is_object()) {
    // Stricter than number_or: only a JSON number is taken. Otherwise the optional stays as it
    // was, which keeps "not given" apart from a radius of 0.
    auto take = [&](const char* key, std::optional<double>& out) {
      auto it = params.find(key);
      if (it != params.end() && it->is_number()) out = it->get<double>();
    };
    take("startRadius", spec.start_radius);
    take("endRadius", spec.end_radius);
    take("focusOffset", spec.focus_offset);
  }
  return spec;
}

}  // namespace

// Sets the gradient directly, without an earlier preview. The spec is built and checked before an
// id is drawn and before the preview is dropped, so bad stops cost neither.
bool VXMSkiaModel::masterSetGradient(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& kind,
                                     double angle, const VXMOptString& spread, const json& stops, const json& params) {
  if (!target || !_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    std::optional<svgscene::GradientSpec> spec = gradient_spec(kind, angle, spread, stops, params);
    if (!spec) return false;
    // Runs before set_gradient, which applies the spec that this call is handed. Several nodes
    // share the spec just as it was asked for.
    if (list.size() == 1) svgscene::keep_gradient_geometry(*_master, list.front(), paint_target(*target), *spec);
    const std::string id = _nids->ids().next();
    dropPreview();
    return svgscene::set_gradient(*_master, list, paint_target(*target), *spec, id).ok;
  });
}

// Applies the gradient in a transaction that stays open after a successful call.
// masterCommitGradientPreview turns it into a step, and masterClearGradientPreview or the next
// preview drops it.
bool VXMSkiaModel::masterSetGradientPreview(const VXMStrings& nids, const VXMOptString& target,
                                            const VXMOptString& kind, double angle, const VXMOptString& spread,
                                            const json& stops, const json& params) {
  if (!target || !_master) return false;
  return vxm_guarded(false, [&] {
    // Every preview value starts from the document as it was before the
    // preview began.
    dropPreview();
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    std::optional<svgscene::GradientSpec> spec = gradient_spec(kind, angle, spread, stops, params);
    if (!spec) return false;
    if (list.size() == 1) svgscene::keep_gradient_geometry(*_master, list.front(), paint_target(*target), *spec);
    const std::string id = _nids->ids().next();
    svgscene::Transaction tx = _master->begin("gradient-preview", true);
    // apply_gradient writes into the transaction it is given. On failure that transaction is
    // rolled back here, so that no half-applied gradient stays in the document.
    if (!svgscene::apply_gradient(*_master, tx, list, paint_target(*target), *spec, id).ok) {
      _master->rollback(tx);
      return false;
    }
    // From here on the model owns the transaction; the local one has been moved from and must not
    // be used again.
    keepPreview(std::move(tx));
    return true;
  });
}

// Answers 0 when there is no document or no preview, 1 when the preview changed something, and 2
// when it was committed without changes.
int64_t VXMSkiaModel::masterCommitGradientPreview(const VXMOptString& target) {
  if (!_master || !_previewTx) return 0;
  return vxm_guarded<int64_t>(0, [&]() -> int64_t {
    // Read first, because the next steps empty _previewTx and finish the transaction.
    const bool changed = !_previewTx->changes().empty();
    // The target only chooses the wording of the undo label; which paint was changed was settled
    // by the preview.
    const svgscene::PaintTarget paint =
        target && *target == "stroke" ? svgscene::PaintTarget::Stroke : svgscene::PaintTarget::Fill;
    // Taking the pointer out clears _previewTx before the commit, so a second call finds no
    // preview and answers 0.
    std::unique_ptr<svgscene::Transaction> tx = std::move(_previewTx);
    _master->commit_with_label(*tx, svgscene::paint_server_undo_label(paint, "Gradient"));
    return changed ? 1 : 2;
  });
}

void VXMSkiaModel::masterClearGradientPreview() { dropPreview(); }

// Describes the gradient of the first resolved node. Null stands for no target, no document, no
// node or no gradient.
json VXMSkiaModel::masterGetGradient(const VXMStrings& nids, const VXMOptString& target) {
  if (!target || !_master) return nullptr;
  return vxm_guarded<json>(nullptr, [&]() -> json {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return nullptr;
    const svgscene::GradientInfo info = svgscene::get_gradient(*_master, list.front(), paint_target(*target));
    if (!info.found) return nullptr;
    // Indexed by info.kind, so the order of the names must follow the values of GradientKind. A
    // kind outside 0 to 3 is reported as "linear".
    static constexpr const char* kTypes[] = {"linear", "radial", "sweep", "conical"};
    const bool known = info.kind >= 0 && info.kind <= 3;
    json out = json::object();
    out["target"] = *target;
    out["type"] = known ? kTypes[info.kind] : "linear";
    out["spreadMethod"] = info.spread;
    json stops = json::array();
    for (const svgscene::GradientStop& s : info.stops)
      stops.push_back({{"offset", s.offset}, {"color", s.color}, {"opacity", s.opacity}});
    out["stops"] = std::move(stops);
    // A radial gradient has no "angle" key at all, and only a conical one has the two radii and
    // the focus offset, so a reader must allow for missing keys.
    if (info.kind != int32_t(svgscene::GradientKind::Radial)) out["angle"] = info.angle;
    if (info.kind == int32_t(svgscene::GradientKind::Conical)) {
      out["startRadius"] = info.start_radius;
      out["endRadius"] = info.end_radius;
      out["focusOffset"] = info.focus_offset;
    }
    return out;
  });
}
