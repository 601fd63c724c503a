// Align, advanced selection and guides.
#include <cmath>
#include <unordered_set>
#include <utility>

#include "models/vector/area_text.h"
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/numfmt.h"
#include "scene/structure/arrange.h"
#include "scene/structure/guides.h"
#include "scene/structure/layers.h"

using svgscene::Node;

namespace {

// The page: the root's viewBox (commas read as blanks) when it holds four
// numbers with a positive size, else 0, 0 to its width and height.
svgscene::Rect page_box(const svgscene::Scene& scene) {
  // A drawing without a root gives a zero-sized box at the origin, which is not the same as the
  // invalid 1, 1, 0, 0 box.
  const Node* root = scene.svg_root();
  if (!root) return {0, 0, 0, 0};
  std::string box = root->attr("viewBox");
  for (char& c : box)
    if (c == ',') c = ' ';
  double v[4];
  size_t pos = 0;
  bool read = true;
  // pos carries on from one number to the next. After the first failure the && stops the scanning
  // and the rest of v stays unset, so v may be looked at only once read has proved true.
  for (double& n : v) read = read && svgscene::scan_number(box, pos, n);
  // The third and fourth numbers are sizes, while a Rect holds edges: "10,20,200,100" becomes 10,
  // 20, 210, 120.
  if (read && v[2] > 0 && v[3] > 0) return {v[0], v[1], v[0] + v[2], v[1] + v[3]};
  return {0, 0, root->attr_num("width", 0), root->attr_num("height", 0)};
}

// The page size the guide commands draw their lines across.
void guide_page(const svgscene::Scene& scene, double& w, double& h) {
  // Unlike page_box this looks at the width and height attributes alone and ignores the viewBox; a
  // missing attribute counts as 640 or 480.
  const Node* root = scene.svg_root();
  w = root ? root->attr_num("width", 640) : 640;
  h = root ? root->attr_num("height", 480) : 480;
}

}  // namespace

// Turns the one-letter code and the reference name into the numbers align_units takes. The answer
// is false when the code is unknown or no nid resolves, and both are settled before the preview is
// dropped.
bool VXMSkiaModel::masterAlign(const VXMStrings& nids, const VXMOptString& code, const VXMOptString& relativeTo) {
  if (!_master || !code) return false;
  return vxm_guarded(false, [&] {
    // The position in this table is the type handed to align_units, so "l" is 0 and "b" is 5;
    // reordering the entries would change what each code does.
    static constexpr std::string_view kCodes[] = {"l", "c", "r", "t", "m", "b"};
    int type = -1;
    for (int i = 0; i < 6; ++i)
      if (*code == kCodes[i]) type = i;
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty() || type < 0) return false;
    const std::string mode = relativeTo.value_or("selected");
    // A name that is not listed here falls back to 0, the same as "selected".
    const int reference = mode == "page" ? 1 : mode == "smallest" ? 2 : mode == "largest" ? 3 : 0;
    dropPreview();
    return svgscene::align_units(*_master, vxm_area_pairs(*_master, list), type, reference, page_box(*_master));
  });
}

// Collects candidates from the layers, then filters them by the criterion. An empty list means
// that nothing matched; nullopt means that the question could not be answered, because the
// criterion is unknown or there is no element to compare with.
std::optional<VXMStrings> VXMSkiaModel::masterSelectAdvanced(const VXMOptString& criterion,
                                                             const VXMStrings& currentNids) {
  if (!_master || !criterion) return std::nullopt;
  return vxm_guarded<std::optional<VXMStrings>>(std::nullopt, [&]() -> std::optional<VXMStrings> {
    const std::string what = *criterion == "paint" ? std::string("fillstroke") : *criterion;
    std::vector<const Node*> candidates;
    for (const svgscene::LayerInfo& l : svgscene::list_layers(*_master)) {
      // The const find is picked on purpose: this is a query and must leave the scene's revision
      // alone.
      const Node* g = std::as_const(*_master).find(l.nid);
      if (!g || vxm_is_guides_layer(*g) || !l.visible || l.locked) continue;
      // Candidates are the direct children of a layer, so a group is judged as a whole and the
      // shapes inside it are not looked at one by one.
      for (const Node& c : g->children)
        if (vxm_is_selectable(c)) candidates.push_back(&c);
    }
    std::vector<uint64_t> current = resolve(currentNids);
    // The scene's own selection stands in when the caller's nids resolve to nothing.
    if (current.empty()) current = _master->selection();
    std::vector<uint64_t> matching;
    if (what == "inverse") {
      const std::unordered_set<uint64_t> selected(current.begin(), current.end());
      for (const Node* c : candidates)
        if (!selected.count(c->nid)) matching.push_back(c->nid);
    } else if (what == "mask") {
      for (const Node* c : candidates)
        if (vxm_has_clip_or_mask(*c)) matching.push_back(c->nid);
    } else if (what == "stray") {
      for (const Node* c : candidates)
        if (vxm_is_moveto_only_path(*c)) matching.push_back(c->nid);
    } else {
      const std::vector<std::string> props = vxm_select_same_props(what);
      // The first current nid alone is the sample the candidates are compared with; further ones
      // have no influence.
      const Node* ref = current.empty() ? nullptr : std::as_const(*_master).find(current.front());
      if (props.empty() || !ref) return std::nullopt;
      for (const Node* c : candidates)
        if (vxm_same_props(*c, *ref, props)) matching.push_back(c->nid);
    }
    return textsFor(matching);
  });
}

// A coordinate that is NaN or infinite is refused before anything is touched. The new guide takes
// its id from the model's allocator, and a result of 0 from guide_create means that none was made.
bool VXMSkiaModel::masterCreateGuide(const VXMOptString& orientation, double coord) {
  if (!_master || !orientation || !std::isfinite(coord)) return false;
  return vxm_guarded(false, [&] {
    if (!std::as_const(*_master).svg_root()) return false;
    double w = 0, h = 0;
    guide_page(*_master, w, h);
    svgscene::IdAllocator& ids = _nids->ids();
    dropPreview();
    return svgscene::guide_create(*_master, *orientation, [&ids] { return ids.next(); }, coord, w, h) != 0;
  });
}

bool VXMSkiaModel::masterMoveGuideId(const VXMOptString& guideId, double coord) {
  if (!_master || !guideId || !std::isfinite(coord)) return false;
  return vxm_guarded(false, [&] {
    // The guide is named by its id attribute here, not by a nid text, so resolve plays no part.
    const Node* guide = svgscene::find_by_id(std::as_const(*_master).root(), *guideId);
    if (!guide) return false;
    dropPreview();
    return svgscene::guide_move(*_master, guide->nid, coord);
  });
}

// Answers the number that guides_from_selection returns, or 0 when there is no scene, no root or
// no resolvable nid.
int64_t VXMSkiaModel::masterMakeGuidesFromSelection(const VXMStrings& nids) {
  if (!_master) return 0;
  return vxm_guarded<int64_t>(0, [&]() -> int64_t {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty() || !std::as_const(*_master).svg_root()) return 0;
    double w = 0, h = 0;
    guide_page(*_master, w, h);
    svgscene::IdAllocator& ids = _nids->ids();
    dropPreview();
    return svgscene::guides_from_selection(*_master, list, [&ids] { return ids.next(); }, w, h);
  });
}

bool VXMSkiaModel::masterClearGuides() {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    dropPreview();
    return svgscene::guide_clear(*_master);
  });
}
