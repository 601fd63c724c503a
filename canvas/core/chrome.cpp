/*
 * Turns selected nodes into coloured lines in the view's units and works out which rows differ
 * between two such outlines. vxm_selection_edges finds the listed nodes, through their chains or
 * by one walk of the tree, counts their elements, then gives either boxes or flattened curves,
 * gathered by group colour. Boxes can be kept between calls in memos the caller owns; nothing here
 * empties them, so they must be cleared before a call that follows a change of the scene. The two
 * row comparisons work on finished paths with one point per verb and hand each changed stretch,
 * grown by a reach, to vxm_note_changed_box.
 */
#include "canvas/core/chrome.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "canvas/core/row_bands.h"
#include "canvas/core/scene_support.h"
#include "canvas/core/text_fonts.h"
#include "canvas/core/tile_cache.h"
#include "scene/core/change.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/render/style.h"
#include "scene/structure/layers.h"
#include "scene/structure/symbols.h"

namespace {

// Opaque ARGB values. vxm_layer_colour takes the position modulo a literal 9, so the length here
// and that number must change together; the tenth layer gets the first colour again.
constexpr uint32_t kChromeLayerPalette[9] = {0xFF4F80FF, 0xFFE03B3B, 0xFF3BA84F, 0xFFE0A800, 0xFFB83BE0,
                                             0xFF00B3B3, 0xFFE06A00, 0xFF1E40AF, 0xFF777777};

// Counts n itself and the elements below it. A node that is not an element is dropped together
// with its children, so a group holding two paths and a text node counts 3.
size_t chrome_count_elements(const svgscene::Node& n) {
  size_t count = 0;
  std::vector<const svgscene::Node*> stack{&n};
  while (!stack.empty()) {
    const svgscene::Node* e = stack.back();
    stack.pop_back();
    if (!e->is_element()) continue;
    ++count;
    for (const svgscene::Node& c : e->children) stack.push_back(&c);
  }
  return count;
}

}  // namespace

uint32_t vxm_chrome_colour(std::string_view hex) {
  if (hex.empty() || hex.front() != '#') return kVXMChromeAccent;
  hex.remove_prefix(1);
  // Checked after the '#' is gone, so eight digits with an alpha are refused as well.
  if (hex.size() != 6 && hex.size() != 3) return kVXMChromeAccent;
  uint32_t rgb = 0;
  for (char c : hex) {
    const int d = svgscene::hex_digit_value(c);
    if (d < 0) return kVXMChromeAccent;
    // A short digit is doubled by d * 17, F giving 0xFF and 8 giving 0x88: "#F80" becomes
    // 0xFFFF8800, the same as "#FF8800".
    rgb = hex.size() == 3 ? (rgb << 8) | uint32_t(d * 17) : (rgb << 4) | uint32_t(d);
  }
  return 0xFF000000u | rgb;
}

uint32_t vxm_layer_colour(const svgscene::Scene& scene, uint64_t nid) {
  const std::vector<svgscene::LayerInfo> layers = svgscene::list_layers(scene);
  for (size_t i = 0; i < layers.size(); ++i) {
    const svgscene::Node* layer = scene.find(layers[i].nid);
    if (!layer || !layer->find(nid)) continue;
    const std::string& c = layer->attr("data-vxm-color");
    // The index also counts the layers passed over, so a palette colour follows the layer's place
    // in the list. A colour that is present but unreadable gives the accent, not the palette
    // entry.
    return c.empty() ? kChromeLayerPalette[i % 9] : vxm_chrome_colour(c);
  }
  return kVXMChromeAccent;
}

uint32_t vxm_group_colour(const svgscene::Node& root, uint64_t nid) {
  std::vector<const svgscene::Node*> chain;
  if (!svgscene::chain_to(root, nid, chain)) return kVXMChromeAccent;
  // Read from the node upwards. A g without a colour is passed over, but one with an unreadable
  // colour ends the search with the accent.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const svgscene::Node& n = **it;
    if (n.tag != svgscene::kTagG) continue;
    const std::string& c = n.attr("data-vxm-color");
    if (!c.empty()) return vxm_chrome_colour(c);
  }
  return kVXMChromeAccent;
}

namespace {

// Where the listed nodes are: each one's element, world matrix and group
// colour, found in one walk of the tree (the first in document order).
struct ChromeLocated {
  // Null until the node is found; both ways of locating also read it as "not done yet" when an id
  // comes up again.
  const svgscene::Node* node = nullptr;
  svgscene::Mat3 world;
  uint32_t colour = kVXMChromeAccent;
  size_t elements = 0;  // counted by the caller
};
std::unordered_map<uint64_t, ChromeLocated> chrome_locate(const svgscene::Node& root,
                                                          const std::vector<uint64_t>& nodes) {
  std::unordered_map<uint64_t, ChromeLocated> out;
  out.reserve(nodes.size());
  // An id listed twice makes one entry, so left counts distinct ids and the walk can stop at the
  // last one found. An id that is not in the tree makes the walk run to its end and keeps a null
  // node.
  for (uint64_t nid : nodes) out.emplace(nid, ChromeLocated());
  size_t left = out.size();
  // Each frame holds its parent's world matrix: a node's own is read only
  // when it is listed or has children (most of a drawing is leaves).
  struct Frame {
    const svgscene::Node* node;
    svgscene::Mat3 parent;
    uint32_t colour;
    bool top;
  };
  std::vector<Frame> stack{{&root, svgscene::Mat3(), kVXMChromeAccent, true}};
  while (!stack.empty() && left > 0) {
    Frame f = stack.back();
    stack.pop_back();
    const auto it = f.node->nid != 0 ? out.find(f.node->nid) : out.end();
    // An entry already filled no longer counts as listed, which is what keeps the first node in
    // document order when two share an id.
    const bool listed = it != out.end() && !it->second.node;
    if (!listed && f.node->children.empty()) continue;
    const svgscene::Mat3 own = svgscene::drawn_node_transform_below(root, *f.node);
    const svgscene::Mat3 world = f.top ? own : f.parent * own;
    uint32_t colour = f.colour;
    if (f.node->tag == svgscene::kTagG) {
      const std::string& c = f.node->attr("data-vxm-color");
      // The colour passes down the frames, so a node gets that of the nearest coloured g at or
      // above it, as vxm_group_colour would answer.
      if (!c.empty()) colour = vxm_chrome_colour(c);
    }
    if (listed) {
      it->second = {f.node, world, colour, 0};
      --left;
    }
    // Pushed last to first so that they are popped in document order; the choice of the first node
    // with an id rests on this.
    for (auto c = f.node->children.rbegin(); c != f.node->children.rend(); ++c)
      if (c->is_element()) stack.push_back({&*c, world, colour, false});
  }
  return out;
}

// The same through each node's chain, for a few nodes: false (and nothing
// located) when a chain is not found or does not start below root.
constexpr size_t kChromeChainMax = 16;
bool chrome_locate_by_chains(const svgscene::Node& root, const std::vector<uint64_t>& nodes, const VXMEdgeChain& chain,
                             std::unordered_map<uint64_t, ChromeLocated>* out) {
  out->clear();
  out->reserve(nodes.size());
  std::vector<const svgscene::Node*> up;
  for (uint64_t nid : nodes) {
    ChromeLocated& at = (*out)[nid];
    // Id 0 keeps its empty entry, as in the walk, and a repeated id is not located again.
    if (nid == 0 || at.node) continue;
    // Entries filled before a failure are of no use: the caller then replaces the whole map with
    // the result of chrome_locate.
    if (!chain(nid, up) || up.empty() || up.back()->nid != nid) return false;
    bool below = false;
    // Compared by address, so a chain taken from another tree is refused even if its ids match.
    for (const svgscene::Node& c : root.children) below = below || &c == up.front();
    if (!below) return false;
    // As the walk multiplies them, from the root down.
    svgscene::Mat3 world = svgscene::node_transform(root);
    uint32_t colour = kVXMChromeAccent;
    for (size_t i = 0; i < up.size(); ++i) {
      const svgscene::Node* n = up[i];
      world = world * svgscene::chain_node_transform(up, i, &root);
      if (n->tag == svgscene::kTagG) {
        const std::string& c = n->attr("data-vxm-color");
        if (!c.empty()) colour = vxm_chrome_colour(c);
      }
    }
    at = {up.back(), world, colour, 0};
  }
  return true;
}

}  // namespace

namespace {

// The one reader behind both the single lookups and the parallel fill, so a box does not depend on
// which of them read it.
svgscene::Rect shape_local_bounds_read(const svgscene::Node& el) { return svgscene::geometry_local_bounds(el); }

// Fewer missing boxes than this are read on the calling thread alone.
constexpr size_t kShapeBoundsParallelMin = 512;
constexpr size_t kShapeBoundsChunk = 128;

// Reads into the memo the boxes it lacks of the shapes in the subtrees, on
// the memo's threads when there are many: parsing the geometry of thousands
// of elements is most of outlining a large selection the first time. Each
// box is read by the same function as one at a time, from elements nothing
// writes meanwhile.
void shape_local_bounds_fill(const std::vector<const svgscene::Node*>& tops, VXMShapeBoundsMemo& memo) {
  // Each element is paired with its slot in the memo. The slots are all inserted here on the
  // calling thread, so the jobs write only into existing values and never alter the map.
  std::vector<std::pair<const svgscene::Node*, svgscene::Rect*>> todo;
  std::vector<const svgscene::Node*> stack;
  for (const svgscene::Node* top : tops) {
    stack.assign(1, top);
    while (!stack.empty()) {
      const svgscene::Node* e = stack.back();
      stack.pop_back();
      // An element reached from two tops, such as a listed group and a listed path inside it, is
      // added once, so no two jobs write the same slot.
      if (vxm_is_shape_tag(e->tag))
        if (const auto [it, added] = memo.bounds.try_emplace(e); added) todo.emplace_back(e, &it->second);
      for (const svgscene::Node& c : e->children)
        if (c.is_element()) stack.push_back(&c);
    }
  }
  // The map's values stay where they are as it grows.
  auto run = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) *todo[i].second = shape_local_bounds_read(*todo[i].first);
  };
  if (memo.threads <= 1 || todo.size() < kShapeBoundsParallelMin) {
    run(0, todo.size());
    return;
  }
  // Rounded up so that the remainder gets a chunk: 1000 missing boxes make 8 chunks, seven of 128
  // and a last one of 104, which the std::min below cuts short.
  const size_t chunks = (todo.size() + kShapeBoundsChunk - 1) / kShapeBoundsChunk;
  VXMTileCache::runJobs(chunks, memo.threads, [&](size_t i) {
    run(i * kShapeBoundsChunk, std::min(todo.size(), (i + 1) * kShapeBoundsChunk));
  });
}

}  // namespace

svgscene::Rect vxm_shape_local_bounds(const svgscene::Node& el, VXMShapeBoundsMemo* memo) {
  if (!memo) return shape_local_bounds_read(el);
  // The key is the element's address, so a memo kept past a change of the tree could answer for a
  // node that is no longer there.
  const auto it = memo->bounds.find(&el);
  if (it != memo->bounds.end()) return it->second;
  return memo->bounds.emplace(&el, shape_local_bounds_read(el)).first->second;
}

std::vector<std::pair<uint32_t, std::vector<VXMPolyline>>> vxm_selection_edges(
    const svgscene::Node& root, const std::vector<uint64_t>& nodes, const svgscene::Mat3& m, double tol,
    const VXMFallbackBox& fallback, svgscene::Point offset, bool allowBoxes, bool* boxesUsed,
    const VXMEdgeGeometry& geometry, const VXMEdgeMemo& memo, VXMEdgeBoxMemo* boxMemo,
    VXMShapeBoundsMemo* shapeMemo, const VXMEdgeChain& chain, std::vector<VXMHugeShapeRef>* huge) {
  // The offset is applied before m, in world units: with m doubling and an offset of 10, a world x
  // of 5 lands at 30.
  const svgscene::Mat3 shifted = m * svgscene::Mat3::translate(offset.x, offset.y);
  // An ordered map gives the result its ascending colours, and references to its lists stay valid
  // while other colours are added.
  std::map<uint32_t, std::vector<VXMPolyline>> byColour;
  // The boxes being kept for the node walked now (null: none kept).
  std::vector<std::pair<svgscene::Mat3, svgscene::Rect>>* keeping = nullptr;
  // Maps the four corners one by one, so a rotated element gets a rotated box, and repeats the
  // first corner to close the line.
  auto quad = [&](std::vector<VXMPolyline>& out, const svgscene::Mat3& w, const svgscene::Rect& b) {
    const svgscene::Mat3 t = shifted * w;
    out.push_back({t.apply(b.xmin, b.ymin), t.apply(b.xmax, b.ymin), t.apply(b.xmax, b.ymax), t.apply(b.xmin, b.ymax),
                   t.apply(b.xmin, b.ymin)});
    // Kept before m and the offset are applied, so that a later call with another view or offset
    // can still use them.
    if (keeping) keeping->push_back({w, b});
  };
  if (boxMemo && allowBoxes) {
    // Every node kept: the same boxes, mapped as a walk would map them.
    size_t count = 0;
    std::unordered_map<uint64_t, const VXMEdgeBoxMemo::Entry*> held;
    for (uint64_t nid : nodes) {
      const auto it = boxMemo->nodes.find(nid);
      if (it == boxMemo->nodes.end()) break;
      // A repeated id adds its elements once, to match the count over distinct ids made after a
      // walk. A listed node inside another listed one counts in both.
      if (held.emplace(nid, &it->second).second) count += it->second.elements;
    }
    // The sizes differ when the loop above broke off at a missing id. Exactly 400 elements still
    // go on to curves.
    if (held.size() == std::unordered_set<uint64_t>(nodes.begin(), nodes.end()).size() && count > kVXMEdgeBoxLimit) {
      if (boxesUsed) *boxesUsed = true;
      // Goes through the list as given, repeats included, so the lines come in the same order and
      // number as from a walk.
      for (uint64_t nid : nodes) {
        const VXMEdgeBoxMemo::Entry& e = *held.at(nid);
        if (!e.found) continue;
        std::vector<VXMPolyline>& out = byColour[e.colour];
        for (const auto& [w, b] : e.boxes) quad(out, w, b);
      }
      return {std::make_move_iterator(byColour.begin()), std::make_move_iterator(byColour.end())};
    }
  }
  std::unordered_map<uint64_t, ChromeLocated> located;
  if (!(chain && nodes.size() <= kChromeChainMax && chrome_locate_by_chains(root, nodes, chain, &located)))
    located = chrome_locate(root, nodes);
  size_t count = 0;
  // Stores each node's own count while adding it to the total; the box memo takes that count over
  // below, so a later call can test the limit without the tree.
  for (auto& [nid, at] : located)
    if (at.node) count += at.elements = chrome_count_elements(*at.node);
  // Decided once from the total, so a single call never mixes boxes with flattened curves.
  const bool boxes = allowBoxes && count > kVXMEdgeBoxLimit;
  if (boxesUsed) *boxesUsed = boxes;
  if (boxes && boxMemo) boxMemo->nodes.reserve(std::max(boxMemo->nodes.size(), located.size()));
  if (boxes && shapeMemo) {
    shapeMemo->bounds.reserve(std::max(shapeMemo->bounds.size(), count));
    std::vector<const svgscene::Node*> tops;
    tops.reserve(located.size());
    for (const auto& [nid, at] : located)
      if (at.node) tops.push_back(at.node);
    // Done before any subtree is outlined, so that the lookups in addSubtree find the shapes'
    // boxes ready.
    shape_local_bounds_fill(tops, *shapeMemo);
  }
  std::vector<std::pair<const svgscene::Node*, svgscene::Mat3>> stack;
  auto addSubtree = [&](const svgscene::Node& top, const svgscene::Mat3& topWorld, std::vector<VXMPolyline>& out,
                        uint32_t colour) {
    stack.assign(1, {&top, topWorld});
    while (!stack.empty()) {
      // A copy of the pair, not a reference, because the pop on the next line destroys the stack's
      // own.
      auto [e, w] = stack.back();
      stack.pop_back();
      if (vxm_is_shape_tag(e->tag)) {
        const svgscene::PathData* given = geometry ? geometry(*e) : nullptr;
        if (boxes) {
          // Given path data that is empty makes an empty box, which is then skipped; only a null
          // answer leads to the attributes.
          const svgscene::Rect b = !given          ? vxm_shape_local_bounds(*e, shapeMemo)
                                   : given->empty() ? svgscene::Rect()
                                                    : svgscene::path_bounds(*given);
          if (!b.empty()) quad(out, w, b);
        } else if (huge && !given && svgscene::is_huge_geometry(*e)) {
          huge->push_back({e, shifted * w, colour});
        } else {
          // Declared outside the condition so that path can refer to it until the flattening is
          // over, while given data is used without a copy.
          svgscene::PathData read;
          if (!given) read = svgscene::node_path(*e);
          const svgscene::PathData& path = given ? *given : read;
          const svgscene::Mat3 t = shifted * w;
          for (VXMPolyline& line : svgscene::flatten_path(path, tol, memo ? memo(*e) : nullptr, &t))
            if (!line.empty()) out.push_back(std::move(line));
        }
      } else if (svgscene::Rect b; fallback && fallback(*e, &b)) {
        // The children are still walked after a fallback box, so shapes below such an element add
        // their own outlines.
        quad(out, w, b);
      }
      for (auto c = e->children.rbegin(); c != e->children.rend(); ++c)
        if (c->is_element()) stack.push_back({&*c, w * svgscene::drawn_node_transform_below(root, *c)});
    }
  };
  for (uint64_t nid : nodes) {
    const auto at = located.find(nid);
    // Cleared for each node; otherwise the boxes of a node already held would be added to the
    // entry of the one before it.
    keeping = nullptr;
    if (boxes && boxMemo) {
      // An id that was not found is kept too, with found left false, so it does not force a walk
      // on the next call.
      const auto [kept, added] = boxMemo->nodes.try_emplace(nid);
      if (added && at != located.end() && at->second.node) {
        kept->second.found = true;
        kept->second.colour = at->second.colour;
        kept->second.elements = at->second.elements;
        kept->second.node = at->second.node;
        kept->second.world = at->second.world;
        keeping = &kept->second.boxes;
      }
    }
    if (at == located.end() || !at->second.node) continue;
    const svgscene::Node& n = *at->second.node;
    std::vector<VXMPolyline>& out = byColour[at->second.colour];
    addSubtree(n, at->second.world, out, at->second.colour);
    // The path a text runs along takes the text's colour, and its boxes go into the text's entry
    // while keeping is set. Its elements are not part of the count tested against the limit.
    if (const svgscene::Node* tp = vxm_first_text_path(n)) {
      std::string_view ref = tp->href();
      if (!ref.empty() && ref.front() == '#') ref.remove_prefix(1);
      if (const svgscene::Node* target = ref.empty() ? nullptr : svgscene::find_element_by_id(root, ref))
        addSubtree(*target, svgscene::drawn_world_transform(root, target->nid), out, at->second.colour);
    }
  }
  return {std::make_move_iterator(byColour.begin()), std::make_move_iterator(byColour.end())};
}

bool vxm_changes_keep_text_frames(const svgscene::ChangeSet& changes) {
  for (size_t i = 0; i < changes.size(); ++i) {
    const svgscene::Change& c = changes.at(i);
    if (c.kind() == svgscene::kChangeSetKind) {
      // One nested set that fails settles the answer for the whole; an empty set passes.
      if (!vxm_changes_keep_text_frames(static_cast<const svgscene::ChangeSet&>(c))) return false;
      continue;
    }
    bool kind = false;
    // The callback sets kind during the call, so the call has to stand to the left of the test of
    // kind.
    if (!c.for_each_attr_edit([&](uint64_t, std::string_view name) { kind = kind || name == "data-idml-kind"; }) || kind)
      return false;
  }
  return true;
}

std::vector<svgscene::Rect> vxm_cage_handle_rects(const svgscene::Rect& box, double side) {
  std::vector<svgscene::Rect> out;
  // Handles are centred on their points, row by row from the top. For a box 0..100 by 0..40 and
  // side 8, index 0 is -4..4 both ways and index 4 is 46..54 by 16..24.
  const double h = side / 2;
  for (double y : {box.ymin, (box.ymin + box.ymax) / 2, box.ymax})
    for (double x : {box.xmin, (box.xmin + box.xmax) / 2, box.xmax}) out.push_back({x - h, y - h, x + h, y + h});
  return out;
}

// After a false answer the lists may hold the rows of only some paths, or those from before the
// call, so they must not be used.
bool vxm_chrome_changed_rows(const std::vector<std::pair<uint32_t, gfx::Path>>& was,
                             const std::vector<std::pair<uint32_t, gfx::Path>>& now, double reach, int h,
                             std::vector<std::pair<int, int>>* rows, std::vector<gfx::Rect>* boxes,
                             std::vector<std::array<size_t, 2>>* shared) {
  if (was.size() != now.size()) return false;
  rows->clear();
  if (boxes) boxes->clear();
  if (shared) shared->assign(now.size(), {0, 0});
  for (size_t k = 0; k < now.size(); ++k) {
    if (was[k].first != now[k].first) return false;
    const gfx::Path& a = was[k].second;
    const gfx::Path& b = now[k].second;
    // One index below stands for a verb and its point alike, so a path whose two counts differ
    // cannot be compared.
    if (a.countPoints() != a.countVerbs() || b.countPoints() != b.countVerbs()) return false;
    const std::vector<gfx::Verb>& va = a.verbs();
    const std::vector<gfx::Verb>& vb = b.verbs();
    const std::vector<gfx::Point>& pa = a.points();
    const std::vector<gfx::Point>& pb = b.points();
    const size_t na = va.size(), nb = vb.size(), n = std::min(na, nb);
    size_t head = 0;
    while (head < n && va[head] == vb[head] && pa[head] == pb[head]) ++head;
    if (shared) (*shared)[k] = {head, 0};
    // For equal paths the shared start is the whole path and the shared end stays 0, so no point
    // is counted twice.
    if (head == na && na == nb) continue;
    // Limited to what the start left over, so the two never overlap: from P P P to P P the start
    // is 2 and the end 0.
    size_t tail = 0;
    while (tail < n - head && va[na - 1 - tail] == vb[nb - 1 - tail] && pa[na - 1 - tail] == pb[nb - 1 - tail]) ++tail;
    if (shared) (*shared)[k][1] = tail;
    // The points [from, to) of each outline, changed between their common
    // start and end: their rows and box.
    bool bounded = true;
    auto emit = [&](size_t fromA, size_t toA, size_t fromB, size_t toB) {
      double top = 1e300, bottom = -1e300, left = 1e300, right = -1e300;
      auto take = [&](const std::vector<gfx::Point>& p, size_t from, size_t to) {
        // The test against the size lets callers pass an end beyond the last point, as last + 2
        // may be.
        for (size_t i = from; i < to && i < p.size(); ++i) {
          top = std::min(top, p[i].y), bottom = std::max(bottom, p[i].y);
          left = std::min(left, p[i].x), right = std::max(right, p[i].x);
        }
      };
      take(pa, fromA, toA);
      take(pb, fromB, toB);
      // The extents start inverted, so a range without points ends here and notes nothing.
      if (!(top <= bottom)) return;
      // Rounded outwards to whole pixels: with a reach of 2, a left of 10.4 gives 8 and a right of
      // 12.2 gives 15.
      if (!vxm_note_changed_box(std::floor(left - reach), std::floor(top - reach), std::ceil(right + reach),
                                std::ceil(bottom + reach), h, rows, boxes))
        bounded = false;
    };
    if (na == nb) {
      // As many points: each place they differ at, apart from the next by
      // a run of equal points, with the unchanged point on each side.
      constexpr size_t kApart = 16;
      size_t i = head;
      while (i < na - tail) {
        size_t last = i;
        // The limit moves on with last, so nearby changes join: differences at 5 and 20 make one
        // place, at 5 and 22 two.
        for (size_t j = i + 1; j < na - tail && j <= last + kApart; ++j)
          if (va[j] != vb[j] || !(pa[j] == pb[j])) last = j;
        const size_t first = i > 0 ? i - 1 : 0;
        // The neighbours are included because moving a point redraws both segments that meet
        // there. The end is exclusive, so a change at 5 alone takes points 4, 5 and 6.
        emit(first, last + 2, first, last + 2);
        i = last + 1;
        while (i < na - tail && va[i] == vb[i] && pa[i] == pb[i]) ++i;
      }
    } else {
      // Points added or taken away: after each place they differ at, the
      // next run of kW equal points (found within kFar points of it on each
      // side) takes up the comparison again; none found, the place runs on
      // to the common end.
      constexpr size_t kW = 8, kFar = 256;
      const size_t endA = na - tail, endB = nb - tail;
      auto equal = [&](size_t i, size_t j) { return va[i] == vb[j] && pa[i] == pb[j]; };
      size_t i = head, j = head;
      while (i < endA || j < endB) {
        if (i < endA && j < endB && equal(i, j)) {
          ++i, ++j;
          continue;
        }
        const size_t firstA = i > 0 ? i - 1 : 0, firstB = j > 0 ? j - 1 : 0;
        size_t ri = endA, rj = endB;
        bool found = false;
        // Both sides skip at least one point. With X inserted before B C D and enough equal points
        // after, s = 1 and t = 2 meet at C. One place may try up to 256 × 256 pairs, so raising
        // kFar costs its square.
        for (size_t s = 1; s <= kFar && !found && i + s + kW <= endA; ++s)
          for (size_t t = 1; t <= kFar && !found && j + t + kW <= endB; ++t) {
            size_t k = 0;
            while (k < kW && equal(i + s + k, j + t + k)) ++k;
            if (k == kW) ri = i + s, rj = j + t, found = true;
          }
        // The + 1 takes in the point where the comparison resumes, since the segment leading to it
        // changed too.
        emit(firstA, ri + 1, firstB, rj + 1);
        i = ri, j = rj;
        // With no meeting point both ranges already reached the common end, so nothing is left to
        // compare.
        if (!found) break;
      }
    }
    if (!bounded) return false;
  }
  return true;
}

bool vxm_chrome_changed_rows_at(const std::vector<std::pair<uint32_t, gfx::Path>>& now,
                                const std::vector<std::pair<uint32_t, gfx::Point>>& was, double reach, int h,
                                std::vector<std::pair<int, int>>* rows, std::vector<gfx::Rect>* boxes,
                                std::vector<std::array<size_t, 2>>* shared) {
  if (now.size() != 1) return false;
  rows->clear();
  if (boxes) boxes->clear();
  if (shared) shared->assign(1, {0, 0});
  const gfx::Path& b = now.front().second;
  if (b.countPoints() != b.countVerbs()) return false;
  const std::vector<gfx::Point>& pb = b.points();
  const size_t n = pb.size();
  // A listed point rewritten with the value it had does not count as changed, and an index past
  // the end is ignored.
  auto differs = [&](size_t k) { return was[k].first < n && !(was[k].second == pb[was[k].first]); };
  // The next listed place from k on that differs.
  auto next = [&](size_t k) {
    while (k < was.size() && !differs(k)) ++k;
    return k;
  };
  const size_t first = next(0);
  if (first == was.size()) {
    if (shared) (*shared)[0] = {n, 0};
    return true;
  }
  size_t lastAt = first;
  for (size_t k = first; k < was.size(); ++k)
    if (differs(k)) lastAt = k;
  // Matches the start and end found by comparing whole outlines: of 100 points with changes at 10
  // and 30, 10 are shared at the start and 69 at the end.
  if (shared) (*shared)[0] = {size_t(was[first].first), n - 1 - was[lastAt].first};
  // A point as it was: its listed value, else the point now.
  size_t cursor = 0;
  // The cursor stays near the last index asked for, so a run of neighbours costs little. It can
  // step back too, and relies on was being in ascending order.
  auto before = [&](size_t i) {
    while (cursor > 0 && was[cursor - 1].first >= i) --cursor;
    while (cursor < was.size() && was[cursor].first < i) ++cursor;
    return cursor < was.size() && was[cursor].first == i ? was[cursor].second : pb[i];
  };
  // Each place they differ at, apart from the next by a run of equal points,
  // with the unchanged point on each side (as vxm_chrome_changed_rows takes them).
  constexpr size_t kApart = 16;
  for (size_t k = first; k < was.size();) {
    const size_t i = was[k].first;
    // last is an index into the points, m the matching index into was; the first bounds the box,
    // the second says where to go on.
    size_t last = i, m = k;
    for (size_t j = next(k + 1); j < was.size() && was[j].first <= last + kApart; j = next(j + 1))
      last = was[j].first, m = j;
    // Clamped here because pb is indexed directly in the loop below.
    const size_t from = i > 0 ? i - 1 : 0, to = std::min(last + 2, n);
    double top = 1e300, bottom = -1e300, left = 1e300, right = -1e300;
    for (size_t q = from; q < to; ++q)
      for (const gfx::Point p : {before(q), pb[q]}) {
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        left = std::min(left, p.x), right = std::max(right, p.x);
      }
    if (top <= bottom && !vxm_note_changed_box(std::floor(left - reach), std::floor(top - reach),
                                               std::ceil(right + reach), std::ceil(bottom + reach), h, rows, boxes))
      return false;
    k = next(m + 1);
  }
  return true;
}
