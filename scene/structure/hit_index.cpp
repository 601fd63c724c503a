#include "scene/structure/hit_index.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "scene/geometry/element_geometry.h"

namespace svgscene {

namespace {

// Leaves hold fewer entries than this; the tree is at most this deep.
constexpr uint32_t kLeafSize = 5;
constexpr int kMaxDepth = 40;

bool contains(const Rect& r, Point p) { return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax; }

bool touches(const Rect& a, const Rect& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// Crossings of a ray towards +x with the polylines, each taken as closed.
bool inside(const std::vector<std::vector<Point>>& polys, Point p, bool even_odd) {
  int crossings = 0, winding = 0;
  for (const std::vector<Point>& poly : polys) {
    const size_t n = poly.size();
    if (n < 2) continue;
    for (size_t i = 0; i < n; ++i) {
      const Point a = poly[i], b = poly[(i + 1) % n];
      if ((a.y > p.y) == (b.y > p.y)) continue;
      const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (p.x < x) {
        ++crossings;
        winding += b.y > a.y ? 1 : -1;
      }
    }
  }
  return even_odd ? (crossings & 1) != 0 : winding != 0;
}

double segment_distance(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

const char* hit_kind_name(int32_t kind) {
  switch (kind) {
    case kHitNone: return "none";
    case kHitFill: return "fill";
    case kHitStroke: return "stroke";
    case kHitBBox: return "bbox";
    case kHitArea: return "area";
    default: return "?";
  }
}

HitIndex::HitIndex(Scene* scene) : scene_(scene) {}

void HitIndex::build() const {
  entries_.clear();
  nodes_.clear();
  order_.clear();
  nid_map_.clear();
  dirty_.clear();
  use_read_.clear();
  use_refs_.clear();
  use_ref_owners_.clear();
  root_ = -1;
  built_ = true;
  rebuild_ = false;
  ++builds_;
  if (!scene_) return;
  UseContext uses(scene_->root());
  collect_entries(*scene_, entries_, &uses);
  use_read_ = std::move(uses.read);
  use_refs_ = std::move(uses.resolved);
  for (const auto& [id, owner] : use_refs_)
    if (owner) use_ref_owners_[owner] = id;
  nid_map_.reserve(entries_.size());
  for (uint32_t i = 0; i < entries_.size(); ++i) nid_map_[entries_[i].nid] = i;
  order_.resize(entries_.size());
  std::iota(order_.begin(), order_.end(), 0u);
  if (!entries_.empty()) {
    nodes_.reserve(2 * entries_.size() / kLeafSize + 2);
    root_ = build_node(0, uint32_t(entries_.size()), 0);
  }
}

int32_t HitIndex::build_node(uint32_t first, uint32_t count, int depth) const {
  const int32_t index = int32_t(nodes_.size());
  nodes_.emplace_back();
  Rect box, centres;
  for (uint32_t i = first; i < first + count; ++i) {
    const Rect& b = entries_[order_[i]].box;
    box.add_rect(b);
    if (!b.empty()) centres.add_point((b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2);
  }
  if (count < kLeafSize || depth > kMaxDepth) {
    nodes_[size_t(index)] = {box, -1, -1, first, count};
    return index;
  }
  // Split at the median centre along the wider side of the centres' box.
  const bool along_y = !centres.empty() && centres.height() > centres.width();
  auto centre = [&](uint32_t e) {
    const Rect& b = entries_[e].box;
    return along_y ? b.ymin + b.ymax : b.xmin + b.xmax;
  };
  const uint32_t half = count / 2;
  std::nth_element(order_.begin() + first, order_.begin() + first + half, order_.begin() + first + count,
                   [&](uint32_t a, uint32_t b) { return centre(a) < centre(b); });
  const int32_t left = build_node(first, half, depth + 1);
  const int32_t right = build_node(first + half, count - half, depth + 1);
  Rect both = nodes_[size_t(left)].box;
  both.add_rect(nodes_[size_t(right)].box);
  nodes_[size_t(index)] = {both, left, right, 0, 0};
  return index;
}

void HitIndex::refit() const {
  // Children are made after their parent: refit from the last node up.
  for (size_t i = nodes_.size(); i-- > 0;) {
    HitNode& n = nodes_[i];
    Rect box;
    if (n.left < 0) {
      for (uint32_t k = n.first; k < n.first + n.count; ++k) box.add_rect(entries_[order_[k]].box);
    } else {
      box = nodes_[size_t(n.left)].box;
      box.add_rect(nodes_[size_t(n.right)].box);
    }
    n.box = box;
  }
}

void HitIndex::on_change(const ChangeSet&, int, const std::set<uint64_t>& touched) {
  if (!built_) {
    rebuild_ = true;
    return;
  }
  for (uint64_t nid : touched) {
    if (!nid_map_.count(nid) || use_read_.count(nid)) {
      built_ = false;
      rebuild_ = true;
      dirty_.clear();
      return;
    }
    dirty_.insert(nid);
  }
}

void HitIndex::refresh() const {
  if (!built_ || rebuild_) {
    build();
    return;
  }
  if (dirty_.empty()) return;
  bool rebuild = false, changed = false;
  std::vector<const Node*> chain;
  for (uint64_t nid : dirty_) {
    auto it = nid_map_.find(nid);
    if (it == nid_map_.end() || !scene_->node_chain(nid, chain)) {
      rebuild = true;
      break;
    }
    const Node& el = *chain.back();
    // An id that uses refer to, newly carried or given up, changes what
    // they show.
    const std::string& id = el.attr("id");
    auto owned = use_ref_owners_.find(nid);
    if ((!id.empty() && use_refs_.count(id) && use_refs_.at(id) != nid) ||
        (owned != use_ref_owners_.end() && owned->second != id)) {
      rebuild = true;
      break;
    }
    Mat3 world;
    Paint paint;
    bool hidden = false;
    for (const Node* n : chain) {
      hidden = hidden || is_hidden(*n) || is_locked(*n);
      world = world * node_transform(*n);
      paint = resolve_paint(paint, *n);
    }
    if (hidden) {
      rebuild = true;
      break;
    }
    HitEntry& e = entries_[it->second];
    std::optional<UseContext> uses;
    if (el.tag == kTagUse) uses.emplace(scene_->root());
    UseContext empty_ctx{Node()};
    // An element that no longer qualifies leaves the index: a fresh build
    // tells what takes its place.
    if (!fill_entry(e, el, world, paint, uses ? *uses : empty_ctx)) {
      rebuild = true;
      break;
    }
    changed = true;
  }
  dirty_.clear();
  if (rebuild)
    build();
  else if (changed)
    refit();
}

template <typename Fn>
void HitIndex::candidates_at(Point p, Fn&& fn) const {
  if (root_ < 0) return;
  std::vector<int32_t> stack{root_};
  while (!stack.empty()) {
    const HitNode& n = nodes_[size_t(stack.back())];
    stack.pop_back();
    if (n.box.empty() || !contains(n.box, p)) continue;
    if (n.left >= 0) {
      stack.push_back(n.right);  // the left child is visited first
      stack.push_back(n.left);
      continue;
    }
    for (uint32_t k = n.first; k < n.first + n.count; ++k) {
      const HitEntry& e = entries_[order_[k]];
      if (!e.box.empty() && contains(e.box, p)) fn(e);
    }
  }
}

int32_t HitIndex::test_entry(const HitEntry& e, Point p, const HitQuery& q) const {
  if (e.box_kind) return kHitBBox;
  const Point local = e.inverse.apply(p);
  if (e.fill && inside(e.polylines, local, e.even_odd)) return kHitFill;
  if (q.strokes && e.stroke) {
    const double radius = std::max(e.half_width, q.tolerance / std::max(q.zoom * e.scale, 1e-9));
    for (const std::vector<Point>& poly : e.polylines)
      for (size_t i = 1; i < poly.size(); ++i)
        if (segment_distance(local, poly[i - 1], poly[i]) <= radius) return kHitStroke;
  }
  return kHitNone;
}

bool HitIndex::test_area(const HitEntry& e, Point p) const {
  return !e.box_kind && !e.fill && e.closed && e.stroke && inside(e.polylines, e.inverse.apply(p), e.even_odd);
}

HitResult HitIndex::result_of(const HitEntry& e, int32_t kind, const HitQuery& q) const {
  return {q.use_target ? e.target : e.nid, e.nid, kind};
}

HitResult HitIndex::hit_test(Point p, const HitQuery& q) const {
  refresh();
  const HitEntry* best = nullptr;
  int32_t kind = kHitNone;
  candidates_at(p, [&](const HitEntry& e) {
    if (best && e.draw_order < best->draw_order) return;
    if (const int32_t k = test_entry(e, p, q); k != kHitNone) {
      best = &e;
      kind = k;
    }
  });
  if (!best && q.area)
    candidates_at(p, [&](const HitEntry& e) {
      if ((!best || e.draw_order > best->draw_order) && test_area(e, p)) {
        best = &e;
        kind = kHitArea;
      }
    });
  return best ? result_of(*best, kind, q) : HitResult{};
}

std::vector<HitResult> HitIndex::hit_test_all(Point p, const HitQuery& q) const {
  refresh();
  std::vector<std::pair<uint32_t, HitResult>> hits;
  candidates_at(p, [&](const HitEntry& e) {
    if (const int32_t k = test_entry(e, p, q); k != kHitNone) hits.push_back({e.draw_order, result_of(e, k, q)});
  });
  std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<HitResult> out;
  std::unordered_set<uint64_t> seen;
  for (const auto& h : hits)
    if (seen.insert(h.second.key).second) out.push_back(h.second);
  return out;
}

std::vector<uint64_t> HitIndex::hit_test_rect(const Rect& r, const HitQuery& q) const {
  refresh();
  std::vector<const HitEntry*> found;
  if (root_ >= 0) {
    std::vector<int32_t> stack{root_};
    while (!stack.empty()) {
      const HitNode& n = nodes_[size_t(stack.back())];
      stack.pop_back();
      if (n.box.empty() || !touches(n.box, r)) continue;
      if (n.left >= 0) {
        stack.push_back(n.right);
        stack.push_back(n.left);
        continue;
      }
      for (uint32_t k = n.first; k < n.first + n.count; ++k) {
        const HitEntry& e = entries_[order_[k]];
        if (!e.box.empty() && touches(e.box, r)) found.push_back(&e);
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const HitEntry* a, const HitEntry* b) { return a->draw_order < b->draw_order; });
  std::vector<uint64_t> out;
  std::unordered_set<uint64_t> seen;
  for (const HitEntry* e : found) {
    const uint64_t key = q.use_target ? e->target : e->nid;
    if (seen.insert(key).second) out.push_back(key);
  }
  return out;
}

}  // namespace svgscene
