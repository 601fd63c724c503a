// Brush strokes edited by their spine: a press inside a brush stroke group
// opens the group's spine as the session's path (drags show only its grips
// and outline), and every committed edit stamps the brush art along the new
// spine into a new group that takes the old one's place, id and attributes
// (its transform, opacity and the like), in the edit's one undo step.
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>

#include "canvas/view/skia_view.h"
#include "models/vector/skia_model.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/arc_sampler.h"
#include "scene/geometry/brush.h"
#include "scene/geometry/element_geometry.h"
#include "scene/render/renderer.h"

namespace {

// The class holds the whole word.
bool spineClassHasWord(const std::string& cls, std::string_view word) {
  // A match counts only when no letter or digit touches it, so "vxm-brush-strokes" does not match
  // "vxm-brush-stroke". The search then resumes one character on, since a later occurrence may
  // still stand alone.
  for (size_t p = cls.find(word); p != std::string::npos; p = cls.find(word, p + 1)) {
    const size_t end = p + word.size();
    const bool before = p == 0 || !std::isalnum(static_cast<unsigned char>(cls[p - 1]));
    const bool after = end == cls.size() || !std::isalnum(static_cast<unsigned char>(cls[end]));
    if (before && after) return true;
  }
  return false;
}

// A missing key or a value of another type gives the fallback, so one odd field does not reject
// the whole brush definition.
double spineNumber(const nlohmann::json& o, const char* key, double fallback) {
  const auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

uint64_t VXMSkiaView::peBrushGroupOf(uint64_t nid) const {
  std::vector<const svgscene::Node*> chain;
  if (!scene_ || !nid || !scene_->node_chain(nid, chain)) return 0;
  int steps = 0;
  // Walks the chain from its last entry backwards and stops at the first group having both the
  // spine and the class, looking at no more than 65 entries. Zero means no brush group.
  for (auto it = chain.rbegin(); it != chain.rend() && steps <= 64; ++it, ++steps) {
    const svgscene::Node& e = **it;
    if (e.is_element() && !e.attr("data-vxm-brush-spine").empty() && spineClassHasWord(e.attr("class"), "vxm-brush-stroke"))
      return e.nid;
  }
  return 0;
}

// All checks come before the first change to session state, so a group that is refused leaves a
// session already open as it was.
void VXMSkiaView::enterSpineEditGroup(uint64_t group) {
  if (!group || !scene_) return;
  const svgscene::Node* g = scene_->find(group);
  svgscene::BrushRef ref;
  if (!g || !svgscene::read_brush_ref(*g, ref)) return;
  // Parsing with exceptions off turns malformed text into a discarded value, which the object test
  // below rejects.
  const nlohmann::json o = nlohmann::json::parse(ref.def, nullptr, false);
  if (!o.is_object()) return;
  const auto markup = o.find("markup");
  if (markup == o.end() || !markup->is_string() || markup->get<std::string>().empty()) return;
  const double w = spineNumber(o, "w", 0), h = spineNumber(o, "h", 0);
  // One positive side is enough: w = 40 with h = 0 is accepted, while 0 by 0 is refused.
  if (!(w > 0) && !(h > 0)) return;
  // Entering the group that is already open must not rebuild its segments and session.
  if (pathEdit && peSpineGroup == group) return;
  auto def = std::make_shared<svgscene::BrushDef>();
  def->markup = markup->get<std::string>();
  def->spacing = spineNumber(o, "spacing", 0);
  def->scale = spineNumber(o, "scale", 1);
  // The flag may be stored as a boolean or as a number, where nonzero means true; with anything
  // else BrushDef keeps its own default.
  if (const auto f = o.find("follow"); f != o.end() && (f->is_number() || f->is_boolean()))
    def->follow = f->is_boolean() ? f->get<bool>() : f->get<double>() != 0;
  pathEdit_.peSpineBrush_ = std::move(def);
  peSpineArtX = spineNumber(o, "x", 0);
  peSpineArtY = spineNumber(o, "y", 0);
  peSpineArtW = w;
  peSpineArtH = h;
  peSpineBrushId = ref.brush_id;
  // The definition is kept as its original text beside the parsed brush, so a restamp writes it
  // back unchanged.
  peSpineDefJson = ref.def;
  pathEdit = true;
  pathEditNode = 0;
  peSpineGroup = group;
  peRaw = vxm_raw_segments_from_d(ref.spine);
  peSetMatrices(group, &peAbs, &peInv);
  peOpenSession();
  char buf[160];
  std::snprintf(buf, sizeof buf, "[ZiveDudid][pathedit] enter SPINE group=%llu segs=%zu grips=%zu",
                (unsigned long long)group, peRaw.size(), peGrips.size());
  tolvendi::ALog.log_info(buf);
  renderNow();
}

// Adds the replacement to the caller's transaction and does not commit it. Every failure returns
// false before the old group is removed.
bool VXMSkiaView::peRestampSpineD(const std::string& d, svgscene::Transaction& tx) {
  if (!scene_ || !peSpineGroup || d.empty() || !pathEdit_.peSpineBrush_) return false;
  const svgscene::Node* g = scene_->find(peSpineGroup);
  uint64_t parent = 0;
  size_t index = 0;
  if (!g || !scene_->find_parent_and_index(peSpineGroup, parent, index)) return false;
  const std::unique_ptr<svgscene::ArcSampler> sampler = svgscene::make_spine_sampler(d);
  if (!sampler) return false;
  svgscene::BrushRef ref;
  ref.spine = d;
  ref.brush_id = peSpineBrushId;
  ref.def = peSpineDefJson;
  ref.id = g->attr("id");
  const svgscene::PaintPair paint = svgscene::first_paints(*g);
  // The old group's paints are passed on only if it has a fill or a stroke; otherwise the builder
  // gets null.
  const bool keepPaint = !paint.fill.empty() || !paint.stroke.empty();
  svgscene::IdAllocator ids(*scene_);
  svgscene::BrushGroupResult made = svgscene::build_brush_group(
      *sampler, {peSpineArtX, peSpineArtY, peSpineArtW, peSpineArtH}, *pathEdit_.peSpineBrush_,
      [&ids] { return ids.next(); }, &ref, nullptr, keepPaint ? &paint : nullptr);
  if (!made.ok) return false;
  // The group keeps what it carried besides the brush's own record: its
  // transform, opacity and the like (the nid text is seeded afresh).
  std::vector<std::pair<std::string, std::string>> extra;
  // The id and the brush record already reach the new group through ref, so copying them here
  // would bring back the old spine. An opacity of 0.5 is copied; data-vxm-brush-spine is not.
  for (const svgscene::Attr& a : g->attrs) {
    const std::string_view name = a.name;
    if (a.value.empty() || name == "id" || name == "class" || name == "style" || name == "data-vxm-nid" ||
        name.rfind("data-vxm-brush-", 0) == 0)
      continue;
    extra.emplace_back(a.name, a.value);
  }
  svgscene::merge_attrs(made.group, extra);
  const uint64_t old = peSpineGroup;
  // Inserting at the old index keeps the stacking order: with the old group at 3, the new one
  // takes 3, the old moves to 4 and is then removed by id. Everything needed from g is read before
  // this, as the insertion may move nodes.
  const uint64_t fresh = tx.insert_node(parent, index, std::move(made.group));
  if (!fresh) return false;
  tx.remove_node(old);
  // The session follows the new group, so the next edit does not look for the removed one.
  peSpineGroup = fresh;
  if (renderer_) renderer_->invalidate(old), renderer_->invalidate(fresh);
  return true;
}

// Meant to follow a restamp: the new group was built without the old nid text, so the model seeds
// one, and the matrices are taken again for the group now in peSpineGroup.
void VXMSkiaView::peSeedAfterSpineCommit() {
  if (!peSpineGroup) return;
  if (auto* model = dynamic_cast<VXMSkiaModel*>(masterModel_.get())) model->masterSeedUnmarkedNids();
  peSetMatrices(peSpineGroup, &peAbs, &peInv);
}
