#include "scene/structure/hit_index.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "scene/geometry/element_geometry.h"
#include "scene/render/context.h"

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
    const Point* pt = poly.data();
    Point a = pt[n - 1];
    bool a_above = a.y > p.y;
    for (size_t i = 0; i < n; ++i) {
      const Point b = pt[i];
      const bool b_above = b.y > p.y;
      if (a_above != b_above) {
        const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
        if (p.x < x) {
          ++crossings;
          winding += b_above ? 1 : -1;
        }
      }
      a = b;
      a_above = b_above;
    }
  }
  return even_odd ? (crossings & 1) != 0 : winding != 0;
}

double segment_distance2(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
  return ex * ex + ey * ey;
}

// Whether the segment from a to b meets the rectangle (its edges included):
// the segment clipped to it (Liang and Barsky) keeps some part.
bool segment_meets_rect(Point a, Point b, const Rect& r) {
  if (contains(r, a) || contains(r, b)) return true;
  if ((a.x < r.xmin && b.x < r.xmin) || (a.x > r.xmax && b.x > r.xmax) || (a.y < r.ymin && b.y < r.ymin) ||
      (a.y > r.ymax && b.y > r.ymax))
    return false;
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - r.xmin, r.xmax - a.x, a.y - r.ymin, r.ymax - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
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
  boxes_.clear();
  probes_.clear();
  parent_.clear();
  leaf_of_.clear();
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
  boxes_.reserve(entries_.size());
  probes_.reserve(entries_.size());
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    nid_map_[entries_[i].nid] = i;
    boxes_.push_back(entries_[i].box);
    probes_.push_back(probe_of(entries_[i]));
  }
  // Collected in paint order, so an entry's index tells its place as its
  // draw order does (checked: a rectangle query leans on it).
  paint_ordered_ = std::is_sorted(entries_.begin(), entries_.end(), [](const HitEntry& a, const HitEntry& b) {
    return a.draw_order < b.draw_order;
  });
  order_.resize(entries_.size());
  std::iota(order_.begin(), order_.end(), 0u);
  leaf_of_.assign(entries_.size(), -1);
  if (!entries_.empty()) {
    nodes_.reserve(entries_.size());
    parent_.reserve(entries_.size());
    root_ = build_node(0, uint32_t(entries_.size()), 0);
  }
}

int32_t HitIndex::build_node(uint32_t first, uint32_t count, int depth) const {
  const int32_t index = int32_t(nodes_.size());
  nodes_.emplace_back();
  parent_.push_back(-1);
  Rect box, centres;
  for (uint32_t i = first; i < first + count; ++i) {
    const Rect& b = boxes_[order_[i]];
    box.add_rect(b);
    if (!b.empty()) centres.add_point((b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2);
  }
  if (count < kLeafSize || depth > kMaxDepth) {
    nodes_[size_t(index)] = {box, -1, -1, first, count};
    for (uint32_t i = first; i < first + count; ++i) leaf_of_[order_[i]] = index;
    return index;
  }
  // Split at the median centre along the wider side of the centres' box.
  const bool along_y = !centres.empty() && centres.height() > centres.width();
  auto centre = [&](uint32_t e) {
    const Rect& b = boxes_[e];
    return along_y ? b.ymin + b.ymax : b.xmin + b.xmax;
  };
  const uint32_t half = count / 2;
  std::nth_element(order_.begin() + first, order_.begin() + first + half, order_.begin() + first + count,
                   [&](uint32_t a, uint32_t b) { return centre(a) < centre(b); });
  const int32_t left = build_node(first, half, depth + 1);
  const int32_t right = build_node(first + half, count - half, depth + 1);
  parent_[size_t(left)] = parent_[size_t(right)] = index;
  Rect both = nodes_[size_t(left)].box;
  both.add_rect(nodes_[size_t(right)].box);
  nodes_[size_t(index)] = {both, left, right, 0, 0};
  return index;
}

HitIndex::Probe HitIndex::probe_of(const HitEntry& e) {
  Probe p;
  if (e.box_kind) {
    p.tight = e.box;
    p.half_width = -1;
    return p;
  }
  p.tight = transform_rect(e.local_box, e.world);
  p.half_width = e.stroke ? e.half_width : -1;
  p.scale = e.scale;
  const Mat3& m = e.world;
  p.stretch = std::sqrt(m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d);  // at least the largest stretch
  return p;
}

void HitIndex::refit(uint32_t entry) const {
  // Only the boxes on the way from the entry's leaf to the root can change:
  // the same boxes as refitting every node bottom-up.
  boxes_[entry] = entries_[entry].box;
  probes_[entry] = probe_of(entries_[entry]);
  for (int32_t i = leaf_of_[entry]; i >= 0; i = parent_[size_t(i)]) {
    HitNode& n = nodes_[size_t(i)];
    Rect box;
    if (n.left < 0) {
      for (uint32_t k = n.first; k < n.first + n.count; ++k) box.add_rect(boxes_[order_[k]]);
    } else {
      box = nodes_[size_t(n.left)].box;
      box.add_rect(nodes_[size_t(n.right)].box);
    }
    n.box = box;
  }
}

void HitIndex::on_change(const ChangeSet&, int, const TouchedNids& touched) {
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
  bool rebuild = false;
  std::vector<uint32_t> changed;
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
    // Drawn about each transform-origin; an ancestor turning about an
    // origin may turn about the box of what it holds, which moves its
    // other elements too: a fresh build finds them.
    bool origin_above = false;
    for (size_t i = 0; i < chain.size(); ++i) {
      const Node* n = chain[i];
      hidden = hidden || is_hidden(*n) || is_locked(*n);
      const Mat3 drawn = chain_node_transform(chain, i, &scene_->root());
      origin_above = origin_above || (i + 1 < chain.size() && !(drawn == node_transform(*n)));
      world = world * drawn;
      paint = resolve_paint(paint, *n);
    }
    if (hidden || origin_above) {
      rebuild = true;
      break;
    }
    HitEntry& e = entries_[it->second];
    UseContext uses(scene_->root());
    // An element that no longer qualifies leaves the index: a fresh build
    // tells what takes its place.
    if (!fill_entry(e, el, world, paint, uses)) {
      rebuild = true;
      break;
    }
    changed.push_back(it->second);
  }
  dirty_.clear();
  if (rebuild) {
    build();
    return;
  }
  for (uint32_t e : changed) refit(e);
}

void HitIndex::candidates_at(Point p, const HitQuery& q, std::vector<uint32_t>& out) const {
  out.clear();
  if (root_ < 0) return;
  int32_t stack[2 * kMaxDepth + 8];
  size_t top = 0;
  stack[top++] = root_;
  while (top > 0) {
    const HitNode& n = nodes_[size_t(stack[--top])];
    if (n.box.empty() || !contains(n.box, p)) continue;
    if (n.left >= 0) {
      stack[top++] = n.right;  // the left child is visited first
      stack[top++] = n.left;
      continue;
    }
    for (uint32_t k = n.first; k < n.first + n.count; ++k) {
      const uint32_t e = order_[k];
      if (boxes_[e].empty() || !contains(boxes_[e], p)) continue;
      // A point outside the geometry's box and beyond any stroke's reach is
      // hit neither by the fill nor by the stroke, nor inside as an area.
      const Probe& pr = probes_[e];
      double reach = 0;
      if (pr.half_width >= 0 && q.strokes)
        reach = std::max(pr.half_width, q.tolerance / std::max(q.zoom * pr.scale, 1e-9)) * pr.stretch * 1.0001;
      const Rect& t = pr.tight;
      if (p.x < t.xmin - reach || p.x > t.xmax + reach || p.y < t.ymin - reach || p.y > t.ymax + reach) continue;
      out.push_back(e);
    }
  }
}

int32_t HitIndex::test_entry(const HitEntry& e, Point p, const HitQuery& q) const {
  if (e.box_kind) return kHitBBox;
  const Point local = e.inverse.apply(p);
  if (e.fill && contains(e.local_box, local) && inside(e.polylines, local, e.even_odd)) return kHitFill;
  if (q.strokes && e.stroke) {
    const double radius = std::max(e.half_width, q.tolerance / std::max(q.zoom * e.scale, 1e-9));
    const Rect& b = e.local_box;
    if (local.x < b.xmin - radius || local.x > b.xmax + radius || local.y < b.ymin - radius || local.y > b.ymax + radius)
      return kHitNone;
    const double r2 = radius * radius;
    for (const std::vector<Point>& poly : e.polylines)
      for (size_t i = 1; i < poly.size(); ++i)
        if (segment_distance2(local, poly[i - 1], poly[i]) <= r2) return kHitStroke;
  }
  return kHitNone;
}

bool HitIndex::test_area(const HitEntry& e, Point p) const {
  if (e.box_kind || e.fill || !e.closed || !e.stroke) return false;
  const Point local = e.inverse.apply(p);
  return contains(e.local_box, local) && inside(e.polylines, local, e.even_odd);
}

bool HitIndex::meets_rect(const HitEntry& e, const Rect& r) {
  if (e.box_kind) return true;  // an image or a use paints its box
  // The whole shape inside the rectangle.
  const Rect tight = transform_rect(e.local_box, e.world);
  if (tight.xmin >= r.xmin && tight.xmax <= r.xmax && tight.ymin >= r.ymin && tight.ymax <= r.ymax) return true;
  // An edge of the outline within the stroke's reach (an unpainted shape by
  // its outline alone); a fill closes its subpaths.
  const double reach = e.stroke ? e.half_width * e.scale : 0;
  const Rect g{r.xmin - reach, r.ymin - reach, r.xmax + reach, r.ymax + reach};
  const Mat3& m = e.world;
  for (const std::vector<Point>& poly : e.polylines) {
    if (poly.empty()) continue;
    const Point first = m.apply(poly.front());
    Point a = first;
    if (contains(g, a)) return true;
    for (size_t i = 1; i < poly.size(); ++i) {
      const Point b = m.apply(poly[i]);
      if (segment_meets_rect(a, b, g)) return true;
      a = b;
    }
    if (e.fill && segment_meets_rect(a, first, g)) return true;
  }
  // No edge meets it: the rectangle lies wholly inside the fill or outside it.
  if (!e.fill) return false;
  const Point centre = e.inverse.apply(Point{(r.xmin + r.xmax) / 2, (r.ymin + r.ymax) / 2});
  return inside(e.polylines, centre, e.even_odd);
}

HitResult HitIndex::result_of(const HitEntry& e, int32_t kind, const HitQuery& q) const {
  return {q.use_target ? e.target : e.nid, e.nid, kind};
}

HitResult HitIndex::hit_test(Point p, const HitQuery& q) const {
  refresh();
  // Topmost first: the first hit is the one with the greatest draw order.
  candidates_at(p, q, scratch_);
  std::sort(scratch_.begin(), scratch_.end(),
            [&](uint32_t a, uint32_t b) { return entries_[a].draw_order > entries_[b].draw_order; });
  for (uint32_t i : scratch_)
    if (const int32_t k = test_entry(entries_[i], p, q); k != kHitNone) return result_of(entries_[i], k, q);
  if (q.area)
    for (uint32_t i : scratch_)
      if (test_area(entries_[i], p)) return result_of(entries_[i], kHitArea, q);
  return {};
}

std::vector<HitResult> HitIndex::hit_test_all(Point p, const HitQuery& q) const {
  refresh();
  candidates_at(p, q, scratch_);
  // Test first, then order the hits (fewer than the candidates) topmost first.
  std::vector<std::pair<uint32_t, int32_t>> hits;
  hits.reserve(scratch_.size());
  for (uint32_t i : scratch_)
    if (const int32_t k = test_entry(entries_[i], p, q); k != kHitNone) hits.push_back({i, k});
  std::sort(hits.begin(), hits.end(),
            [&](const auto& a, const auto& b) { return entries_[a.first].draw_order > entries_[b.first].draw_order; });
  std::vector<HitResult> out;
  out.reserve(hits.size());
  for (const auto& [i, kind] : hits) {
    const HitResult r = result_of(entries_[i], kind, q);
    // Each key once, at its topmost hit (few hits per point: a scan is cheaper than a set).
    if (std::none_of(out.begin(), out.end(), [&](const HitResult& x) { return x.key == r.key; })) out.push_back(r);
  }
  return out;
}

std::vector<uint64_t> HitIndex::hit_test_rect(const Rect& r, const HitQuery& q) const {
  refresh();
  std::vector<uint32_t> found;
  if (root_ >= 0) {
    int32_t stack[2 * kMaxDepth + 8];
    size_t top = 0;
    stack[top++] = root_;
    while (top > 0) {
      const HitNode& n = nodes_[size_t(stack[--top])];
      if (n.box.empty() || !touches(n.box, r)) continue;
      if (n.left >= 0) {
        stack[top++] = n.right;
        stack[top++] = n.left;
        continue;
      }
      for (uint32_t k = n.first; k < n.first + n.count; ++k) {
        const uint32_t e = order_[k];
        if (!boxes_[e].empty() && touches(boxes_[e], r) && (!q.shapes || meets_rect(entries_[e], r)))
          found.push_back(e);
      }
    }
  }
  // In draw order. Each entry sits in one leaf, so none is found twice; a
  // rectangle over much of the drawing (a marquee) finds thousands, which
  // are marked and read back in order rather than sorted.
  if (!paint_ordered_) {
    std::sort(found.begin(), found.end(),
              [&](uint32_t a, uint32_t b) { return entries_[a].draw_order < entries_[b].draw_order; });
  } else if (found.size() * 8 >= entries_.size()) {
    std::vector<char> marked(entries_.size(), 0);
    for (uint32_t e : found) marked[e] = 1;
    found.clear();
    for (uint32_t e = 0; e < marked.size(); ++e)
      if (marked[e]) found.push_back(e);
  } else {
    std::sort(found.begin(), found.end());
  }
  std::vector<uint64_t> out;
  std::unordered_set<uint64_t> seen;
  for (uint32_t i : found) {
    const HitEntry& e = entries_[i];
    const uint64_t key = q.use_target ? e.target : e.nid;
    if (seen.insert(key).second) out.push_back(key);
  }
  return out;
}

}  // namespace svgscene
