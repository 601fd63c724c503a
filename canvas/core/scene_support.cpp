/*
 * Walks the scene tree and edits path commands for the canvas tools, keeping no state between
 * calls. The tree walks use an explicit stack instead of recursion and push children last to
 * first, so nodes come off it in document order; thread lookup and paint order depend on that,
 * while the box walks carry a matrix along with each node. The end point editors and the closing
 * anchor test share one table of argument positions. Paint intervals are sorted and merged first,
 * and only then collapsed for a live move.
 */
#include "canvas/core/scene_support.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/render/context.h"
#include "scene/structure/guides.h"
#include "scene/structure/symbols.h"

// A link to a missing element, to el itself, to something other than text or to text without
// data-vxm-area answers 0, so a broken thread simply ends here.
uint64_t vxm_thread_next_id(const svgscene::Node& root, const svgscene::Node& el) {
  if (!el.is_element()) return 0;
  std::string_view ref = el.attr("data-vxm-thread-next");
  if (ref.empty()) return 0;
  if (ref.front() == '#') ref.remove_prefix(1);
  const svgscene::Node* next = svgscene::find_element_by_id(root, ref);
  if (!next || next == &el || next->tag != svgscene::kTagText || !next->find_attr("data-vxm-area")) return 0;
  return next->nid;
}

// Works backwards from the forward links: each element that carries one has it resolved, which
// searches the tree again. The cheap attribute test comes first to spare the other elements that
// search.
uint64_t vxm_thread_prev_id(const svgscene::Node& root, uint64_t nid) {
  std::vector<const svgscene::Node*> stack{&root};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && n->nid != nid && n->find_attr("data-vxm-thread-next") &&
        vxm_thread_next_id(root, *n) == nid)
      return n->nid;
    for (auto c = n->children.rbegin(); c != n->children.rend(); ++c) stack.push_back(&*c);
  }
  return 0;
}

// Numbers elements from 1 in document order, leaving 0 to mean not met. With b first and a third
// the numbers are 1 and 3, so a is above; a missing b keeps 0 and loses to any a that was met.
bool vxm_paints_above(const svgscene::Node& root, uint64_t a, uint64_t b) {
  if (b == 0 || a == b) return false;
  uint64_t order = 0, ra = 0, rb = 0;
  std::vector<const svgscene::Node*> stack{&root};
  while (!stack.empty() && !(ra && rb)) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element()) {
      ++order;
      if (n->nid == a) ra = order;
      if (n->nid == b) rb = order;
    }
    for (auto c = n->children.rbegin(); c != n->children.rend(); ++c) stack.push_back(&*c);
  }
  return ra != 0 && rb < ra;
}

bool vxm_is_shape_tag(int32_t tag) {
  switch (tag) {
    case svgscene::kTagPath:
    case svgscene::kTagRect:
    case svgscene::kTagCircle:
    case svgscene::kTagEllipse:
    case svgscene::kTagLine:
    case svgscene::kTagPolyline:
    case svgscene::kTagPolygon:
      return true;
    default:
      return false;
  }
}

// The matrix passed in already includes the node's own transform, so only the children's
// transforms are multiplied on. vxm_nodes_world_box differs: it takes the matrix of the parent.
void vxm_add_image_world_boxes_at(const svgscene::Node& node, const svgscene::Mat3& world, svgscene::Rect& box) {
  std::vector<std::pair<const svgscene::Node*, svgscene::Mat3>> stack{{&node, world}};
  while (!stack.empty()) {
    auto [e, m] = stack.back();
    stack.pop_back();
    if (e->tag == svgscene::kTagImage) {
      const svgscene::PathData path = svgscene::node_path(*e);
      if (!path.empty()) {
        const svgscene::Rect b = svgscene::path_bounds(path);
        if (!b.empty()) box.add_rect(svgscene::transform_rect(b, m));
      }
    }
    for (auto c = e->children.rbegin(); c != e->children.rend(); ++c)
      if (c->is_element()) stack.push_back({&*c, m * svgscene::node_transform(*c)});
  }
}

bool vxm_shape_box(const svgscene::Node& el, svgscene::Rect* box) {
  if (!vxm_is_shape_tag(el.tag)) return false;
  const svgscene::PathData path = svgscene::node_path(el);
  if (path.empty()) return false;
  const svgscene::Rect b = svgscene::path_bounds(path);
  // The negated comparisons also refuse a NaN size. A horizontal line has height 0 and gets no
  // box; the output is left untouched whenever the answer is false.
  if (b.empty() || !(b.width() > 0) || !(b.height() > 0)) return false;
  if (box) *box = b;
  return true;
}

namespace {

// The indexes of the end point's x and y among the command's numbers; -1 for none.
void endIndexes(char upper, int* ix, int* iy) {
  *ix = *iy = -1;
  switch (upper) {
    case 'A': *ix = 5, *iy = 6; break;
    case 'C': *ix = 4, *iy = 5; break;
    case 'L': case 'M': case 'T': *ix = 0, *iy = 1; break;
    case 'Q': case 'S': *ix = 2, *iy = 3; break;
    case 'H': *ix = 0; break;
    case 'V': *iy = 0; break;
    default: break;
  }
}

// Takes the numbers as written: for a lower-case command x and y are in its relative terms, and
// only the first group of arguments is changed.
char changeEnd(svgscene::PathSeg& cmd, double x, double y, bool add) {
  const char upper = char(std::toupper(static_cast<unsigned char>(cmd.cmd)));
  int ix, iy;
  endIndexes(upper, &ix, &iy);
  // The highest index plus one is how many numbers the command must hold: 7 for A, 1 for H or V,
  // and 0 for Z, which is returned unchanged.
  const int need = std::max(ix, iy) + 1;
  if (need == 0 || int(cmd.values.size()) < need) return upper;
  if (upper == 'V') {
    cmd.values[0] = add ? cmd.values[0] + y : y;
  } else {
    cmd.values[ix] = add ? cmd.values[ix] + x : x;
    if (iy >= 0) cmd.values[iy] = add ? cmd.values[iy] + y : y;
  }
  return upper;
}

// Needs both coordinates, so H and V fail here, and a subpath whose last segment is one of them
// gets no closing anchor.
bool endOf(const svgscene::PathSeg& cmd, double* x, double* y) {
  int ix, iy;
  endIndexes(char(std::toupper(static_cast<unsigned char>(cmd.cmd))), &ix, &iy);
  if (ix < 0 || iy < 0 || int(cmd.values.size()) <= std::max(ix, iy)) return false;
  *x = cmd.values[ix];
  *y = cmd.values[iy];
  return true;
}

}  // namespace

char vxm_cmd_set_end(svgscene::PathSeg& cmd, double x, double y) { return changeEnd(cmd, x, y, false); }

char vxm_cmd_move_end(svgscene::PathSeg& cmd, double dx, double dy) { return changeEnd(cmd, dx, dy, true); }

int64_t vxm_closing_anchor_of(const std::vector<svgscene::PathSeg>& cmds, size_t i) {
  if (i + 1 >= cmds.size() || (cmds[i + 1].cmd != 'Z' && cmds[i + 1].cmd != 'z')) return -1;
  size_t m = i + 1;
  // The first command tested is i itself. Running out of commands wraps m to size_t(-1), which the
  // next check reads as no M found.
  while (m-- > 0)
    if (cmds[m].cmd == 'M' || cmds[m].cmd == 'm') break;
  if (m == size_t(-1)) return -1;
  double mx, my, ex, ey;
  if (!endOf(cmds[m], &mx, &my) || !endOf(cmds[i], &ex, &ey)) return -1;
  return std::fabs(mx - ex) <= 1e-6 && std::fabs(my - ey) <= 1e-6 ? int64_t(m) : -1;
}

void vxm_nodes_world_box(const svgscene::Node& node, const svgscene::Mat3& m, const std::unordered_set<uint64_t>& ids,
                         svgscene::Rect& box, const svgscene::Node* document) {
  // (node, matrix of its parent, inside a listed node)
  std::vector<std::tuple<const svgscene::Node*, svgscene::Mat3, bool>> stack{{&node, m, false}};
  while (!stack.empty()) {
    auto [n, parent, inside] = stack.back();
    stack.pop_back();
    // Leaves out the whole layer, since its children are not pushed either, even when one of them
    // is listed.
    if (svgscene::is_guides_layer_node(*n)) continue;
    const svgscene::Mat3 mm =
        parent * (document ? svgscene::drawn_node_transform_below(*document, *n) : svgscene::node_transform(*n));
    // Once set, the flag passes down to all descendants, so listing a group takes in the geometry
    // it holds.
    inside = inside || ids.count(n->nid) != 0;
    if (inside && n->is_element()) {
      const svgscene::PathData path = svgscene::node_path(*n);
      const svgscene::Rect b = path.empty() ? svgscene::Rect() : svgscene::path_bounds(path);
      if (!b.empty()) {
        // All four corners are mapped because a rotation can make any of them the extreme one; two
        // opposite corners would give too small a box.
        box.add(mm.apply(b.xmin, b.ymin));
        box.add(mm.apply(b.xmax, b.ymin));
        box.add(mm.apply(b.xmax, b.ymax));
        box.add(mm.apply(b.xmin, b.ymax));
      }
    }
    for (auto c = n->children.rbegin(); c != n->children.rend(); ++c)
      if (c->is_element()) stack.push_back({&*c, mm, inside});
  }
}

std::vector<VXMPaintBand> vxm_move_bands(std::vector<VXMPaintBand> intervals) {
  std::vector<VXMPaintBand> bands = vxm_paint_bands(std::move(intervals));
  // The last band ends highest because the bands are sorted and disjoint. Nine bands, the last
  // ending at 40, become the single band 0 to 40.
  if (bands.size() > 8) bands = {{0, bands.back().last}};
  return bands;
}

std::vector<VXMPaintBand> vxm_paint_bands(std::vector<VXMPaintBand> intervals) {
  std::sort(intervals.begin(), intervals.end(),
            [](const VXMPaintBand& a, const VXMPaintBand& b) { return a.first != b.first ? a.first < b.first : a.last < b.last; });
  std::vector<VXMPaintBand> bands;
  for (const VXMPaintBand& p : intervals) {
    // Sharing an end is enough to merge: 1-3 and 3-5 give 1-5, while 1-3 and 4-5 stay apart. The
    // max below keeps 1-9 whole when 2-4 follows it.
    if (bands.empty() || p.first > bands.back().last)
      bands.push_back(p);
    else
      bands.back().last = std::max(bands.back().last, p.last);
  }
  return bands;
}
