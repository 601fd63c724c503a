/*
 * Repeats tile artwork over a shape's box on a turned lattice and manages the clipped groups this
 * gives. The builder parses the tile markup, lists the placement transforms and charges the copies
 * to a budget before it makes a group node. Applying puts the built groups into the scene in one
 * transaction, rolled back when none gets in. Removal finds each group's shape by position, as the
 * element just before it. Recognition and read-back depend on the class word and data attributes
 * that the builder writes.
 */
#include "scene/geometry/hatch_tiles.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/brush.h"
#include "scene/geometry/brush_expand.h"
#include "scene/geometry/copy_budget.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/selection_effects.h"

namespace svgscene {

namespace {

using AttrList = std::vector<std::pair<std::string, std::string>>;

// The elements of each tile's markup, copied by the tile rule; markups that
// give no element add no tile.
std::vector<std::vector<Node>> read_tiles(const HatchDefinition& def) {
  // The views point into def, which must outlive them. The single markup is a fallback: markups
  // holding one empty and one filled string give one text, and markup is ignored.
  std::vector<std::string_view> texts;
  for (const std::string& m : def.markups)
    if (!m.empty()) texts.push_back(m);
  if (texts.empty() && !def.markup.empty()) texts.push_back(def.markup);
  std::vector<std::vector<Node>> tiles;
  for (std::string_view text : texts) {
    // The wrapper gives a fragment with several top-level elements a single root to parse under.
    const Document doc = parse_svg("<svg xmlns=\"http://www.w3.org/2000/svg\">" + std::string(text) + "</svg>");
    std::vector<Node> tile;
    for (const Node& top : doc.root.children) {
      if (!top.is_element() || local_name(top.name) != "svg") continue;
      for (const Node& c : top.children)
        if (c.is_element()) tile.push_back(copy_without_ids(c));
      break;
    }
    if (!tile.empty()) tiles.push_back(std::move(tile));
  }
  return tiles;
}

}  // namespace

// Works in a frame centred on the box and turned with the lattice. The box corners are turned into
// that frame to find the range of rows and columns; each cell centre is then turned back and
// tested against the box.
std::vector<std::string> hatch_placements(const Rect& box, const Rect& tile, const HatchDefinition& def) {
  const double x = box.xmin, y = box.ymin, w = box.width(), h = box.height();
  const double tx = tile.xmin, ty = tile.ymin, tw = tile.width(), th = tile.height();
  for (double v : {x, y, w, h, tx, ty, tw, th})
    if (!std::isfinite(v)) return {};
  // One positive side is enough, so the box of a straight horizontal line, with height 0, can
  // still be hatched. A default empty box, with both sides -1, gives nothing.
  if (!(w > 0 || h > 0) || !(tw > 0 || th > 0)) return {};
  const double s = def.scale > 0 && std::isfinite(def.scale) ? def.scale : 1;
  const double a = std::isfinite(def.angle) ? def.angle : 0;
  const double sw = std::fabs(tw) * s, sh = std::fabs(th) * s;
  double row_pitch, col_pitch;
  // A given spacing sets both pitches whatever the tile's size, so tiles may overlap or leave
  // gaps. Otherwise the pitch is the scaled tile: 10 by 4 at scale 2 gives columns 20 apart and
  // rows 8 apart. The lower limits keep the divisions below away from zero.
  if (def.spacing > 0 && std::isfinite(def.spacing)) {
    row_pitch = def.spacing;
    col_pitch = std::max(def.spacing, 0.05);
  } else {
    row_pitch = std::max(sh, 0.5);
    col_pitch = std::max({sw, 0.5, 0.05});
  }
  row_pitch = std::max(row_pitch, 0.05);
  const double rad = a * M_PI / 180, c = std::cos(rad), n = std::sin(rad);
  double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
  for (double px : {-w / 2, w / 2})
    for (double py : {-h / 2, h / 2}) {
      // This is the turn by minus the angle; the loop at the end uses the opposite turn to go
      // back.
      const double u = px * c + py * n, v = -px * n + py * c;
      umin = std::min(umin, u), umax = std::max(umax, u);
      vmin = std::min(vmin, v), vmax = std::max(vmax, v);
    }
  // Tiles are centred on their lattice points, so the range grows by half a tile on each side. For
  // a box 100 wide, no rotation and tile and pitch 20, the columns run from floor(-60 / 20) = -3
  // to ceil(60 / 20) = 3, seven in all.
  const double c0 = std::floor((umin - sw / 2) / col_pitch), c1 = std::ceil((umax + sw / 2) / col_pitch);
  const double r0 = std::floor((vmin - sh / 2) / row_pitch), r1 = std::ceil((vmax + sh / 2) / row_pitch);
  for (double v : {c0, c1, r0, r1})
    if (!std::isfinite(v)) return {};
  // The count is taken in doubles before looping, so a huge lattice costs nothing and cannot
  // overflow an integer. It covers the whole lattice range, including cells the overlap test would
  // drop.
  if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxHatchCells) return {};
  const double cx = x + w / 2, cy = y + h / 2;
  // Half the sides of the upright box around the turned tile. A 20 by 10 tile turned by 90 degrees
  // gives ex = 5 and ey = 10.
  const double ex = (std::fabs(sw * c) + std::fabs(sh * n)) / 2, ey = (std::fabs(sw * n) + std::fabs(sh * c)) / 2;
  std::string tail;
  if (a != 0) tail += " rotate(" + fmt_milli(a) + ")";
  if (s != 1) tail += " scale(" + fmt_milli(s) + ")";
  // Transform lists act on a point from right to left: the tile's centre is moved to the origin
  // first, then scaled, turned and finally carried to its lattice point. Another order would turn
  // or scale the tile about the wrong point.
  const double ox = -(tx + tw / 2), oy = -(ty + th / 2);
  if (ox != 0 || oy != 0) tail += " translate(" + fmt_milli(ox) + "," + fmt_milli(oy) + ")";
  std::vector<std::string> out;
  for (double i = r0; i <= r1; ++i)
    for (double j = c0; j <= c1; ++j) {
      const double px = cx + j * col_pitch * c - i * row_pitch * n;
      const double py = cy + j * col_pitch * n + i * row_pitch * c;
      // Touching edges count as overlap. The test uses the upright box, so a turned tile may be
      // kept although just a corner of that box reaches the area.
      if (px + ex >= x && px - ex <= x + w && py + ey >= y && py - ey <= y + h)
        out.push_back("translate(" + fmt_milli(px) + "," + fmt_milli(py) + ")" + tail);
    }
  return out;
}

HatchGroup build_hatch_group(const std::string& outline, const Rect& box, const Rect& tile,
                             const HatchDefinition& def, const IdSource& make_id, const HatchRef& ref,
                             CopyBudget* budget) {
  HatchGroup g;
  if (outline.empty() || !make_id) return g;
  const std::vector<std::vector<Node>> tiles = read_tiles(def);
  if (tiles.empty()) return g;
  const std::vector<std::string> placements = hatch_placements(box, tile, def);
  if (placements.empty()) return g;
  // Every placement copies every tile: bound the whole group before building.
  size_t per_placement = 1;
  // The count starts at 1 for the g that wraps each placement. Tiles of 3 nodes in all at 49
  // placements cost (1 + 3) * 49 = 196.
  for (const auto& t : tiles)
    for (const Node& el : t) per_placement += count_nodes(el);
  std::optional<CopyBudget> own;
  if (!budget) budget = &own.emplace();
  if (!budget->take(per_placement * placements.size())) return g;

  // Ids are drawn only once nothing can refuse the group any more, so a failed item uses none up.
  const std::string group_id = ref.group_id.empty() ? make_id() : ref.group_id;
  const std::string clip_id = make_id();
  AttrList attrs{{"id", group_id},
                  {"class", "vxm-hatch-fill"},
                  {"clip-path", "url(#" + clip_id + ")"}};
  // The other data attributes are written only along with src, because read_hatch_ref rejects a
  // group without it.
  if (!ref.src.empty()) {
    attrs.emplace_back("data-vxm-hatch-src", ref.src);
    if (!ref.hatch_id.empty()) attrs.emplace_back("data-vxm-hatch-id", ref.hatch_id);
    if (!ref.def.empty()) attrs.emplace_back("data-vxm-hatch-def", ref.def);
    if (ref.even_odd) attrs.emplace_back("data-vxm-hatch-eo", "1");
  }
  g.group = make_element("g", attrs);
  Node clip = make_element("clipPath", {{"id", clip_id}, {"clipPathUnits", "userSpaceOnUse"}});
  AttrList clip_path{{"d", outline}};
  // The clip needs the outline's own fill rule, or the tiles would also cover the holes of an
  // even-odd shape.
  if (ref.even_odd) clip_path.emplace_back("clip-rule", "evenodd");
  clip.children.push_back(make_path_node(clip_path));
  g.group.children.reserve(placements.size() + 1);
  g.group.children.push_back(std::move(clip));
  for (const std::string& transform : placements) {
    Node cell = make_element("g", {{"transform", transform}});
    for (const auto& t : tiles)
      for (const Node& el : t) cell.children.push_back(el);
    g.group.children.push_back(std::move(cell));
  }
  g.placements = static_cast<int32_t>(placements.size());
  g.built = true;
  return g;
}

HatchApplyResult apply_hatch(Scene& scene, const std::vector<HatchItem>& items, const Rect& tile,
                             const HatchDefinition& def, const IdSource& make_id, std::string_view label) {
  HatchApplyResult r;
  r.label = label.empty() ? "Apply Hatch" : std::string(label);
  if (items.empty() || !make_id) return r;
  Transaction tx = scene.begin(r.label, false);
  CopyBudget budget;
  // Groups above their shapes go in together at the end; replaced groups
  // take their element's place at once. slots keeps the items' order.
  AboveInserts above;
  std::vector<std::pair<size_t, uint64_t>> slots;  // (index among the inserts, or the nid of a replacement)
  for (const HatchItem& item : items) {
    uint64_t parent = 0;
    size_t index = 0;
    if (item.nid == 0 || !scene.find_parent_and_index(item.nid, parent, index)) {
      ++r.failed;
      continue;
    }
    HatchGroup g = build_hatch_group(item.outline, item.box, tile, def, make_id, item.ref, &budget);
    if (!g.built) {
      ++r.failed;
      continue;
    }
    if (item.replace) {
      const uint64_t fresh = tx.replace_node(item.nid, std::move(g.group));
      if (fresh == 0) {
        ++r.failed;
        continue;
      }
      slots.push_back({SIZE_MAX, fresh});
    } else {
      slots.push_back({slots.size(), 0});
      // Inserting at once would shift the later siblings; waiting keeps the parent and index found
      // for each item valid.
      above.add(parent, index, std::move(g.group));
    }
    r.placements += g.placements;
  }
  const std::vector<uint64_t> inserted = above.flush(tx);
  size_t next = 0;
  for (const auto& [slot, nid] : slots) {
    // The inserted nids are consumed in the order of the add calls. For replace, above, replace
    // the result is the first replacement, inserted[0], then the second replacement.
    const uint64_t fresh = slot == SIZE_MAX ? nid : inserted[next++];
    if (fresh != 0) r.nids.push_back(fresh);
    else ++r.failed;
  }
  // One surviving group is enough to commit; the failed items are then just counted.
  if (r.nids.empty()) {
    scene.rollback(tx);
    return r;
  }
  tx.set_selection_after(r.nids);
  scene.commit(tx);
  r.applied = true;
  return r;
}

HatchRemoveResult remove_hatch(Scene& scene, const std::vector<uint64_t>& nids, std::string_view label) {
  HatchRemoveResult r;
  r.label = label.empty() ? "Remove Hatch" : std::string(label);
  std::vector<uint64_t> groups;
  std::unordered_set<uint64_t> group_set;
  for (uint64_t nid : nids) {
    const Node* n = scene.find(nid);
    // Unknown nids, other elements and repeats drop out here, while the caller's order is kept.
    if (n && is_hatch_group(*n) && group_set.insert(nid).second) groups.push_back(nid);
  }
  if (groups.empty()) return r;
  // The shapes are looked up before anything is removed, while the groups still have a position to
  // search from.
  std::vector<uint64_t> taken;
  std::unordered_set<uint64_t> taken_set;
  for (uint64_t nid : groups) {
    uint64_t parent = 0;
    size_t index = 0;
    if (!scene.find_parent_and_index(nid, parent, index)) continue;
    const Node* p = scene.find(parent);
    // The shape a group hatches is the element just before it; white space
    // and comments between them are passed over.
    uint64_t before = 0;
    for (size_t i = index; p && i-- > 0;)
      if (p->children[i].is_element()) {
        before = p->children[i].nid;
        break;
      }
    // With groups A and B stacked after shape S and both listed, B finds A, which is going away,
    // and is skipped, while A finds S. A shape found twice is selected once.
    if (before == 0 || group_set.count(before) || !taken_set.insert(before).second) continue;
    taken.push_back(before);
  }
  Transaction tx = scene.begin(r.label, false);
  for (uint64_t nid : groups) tx.remove_node(nid);
  tx.set_selection_after(taken);
  scene.commit(tx);
  r.removed = true;
  r.count = static_cast<int32_t>(groups.size());
  r.nids = std::move(taken);
  return r;
}

bool is_hatch_group(const Node& node) {
  if (!node.is_element()) return false;
  // A group built without a source carries just the class word, so either sign has to be enough.
  return has_class_word(node, "vxm-hatch-fill") || !node.attr("data-vxm-hatch-src").empty();
}

bool read_hatch_ref(const Node& node, HatchRef& ref) {
  if (!node.is_element()) return false;
  const std::string& src = node.attr("data-vxm-hatch-src");
  if (src.empty()) return false;
  ref.src = src;
  ref.hatch_id = node.attr("data-vxm-hatch-id");
  ref.def = node.attr("data-vxm-hatch-def");
  // Handing this id back to build_hatch_group lets a rebuilt group keep it.
  ref.group_id = node.attr("id");
  ref.even_odd = node.attr("data-vxm-hatch-eo") == "1";
  return true;
}

}  // namespace svgscene
