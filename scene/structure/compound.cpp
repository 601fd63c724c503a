/*
 * Joins the outlines of several elements into one path, and splits a path at its move commands.
 * Both work on the path text where they can, so numbers are kept as written; geometry is parsed
 * and rewritten only for other shapes or transformed paths. A relative move depends on the point
 * before it, so both directions use absolute_subpath_start to pin such a move before its piece
 * changes context. Refusals are decided before a transaction is opened.
 */
#include "scene/structure/compound.h"

#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_tokens.h"
#include "scene/geometry/transform.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

namespace {

// Neither fill-rule nor transform is listed: the joined path sets evenodd itself, and its outlines
// already have their transforms applied. The release list has both, because the pieces keep the
// path's untransformed numbers.
constexpr const char* kBottomPaint[] = {"fill",           "fill-opacity",    "stroke",          "stroke-width",
                                        "stroke-opacity", "stroke-dasharray", "stroke-linejoin", "stroke-linecap",
                                        "opacity"};
constexpr const char* kReleasedAttrs[] = {"fill",           "fill-opacity",     "fill-rule",       "stroke",
                                          "stroke-width",   "stroke-opacity",   "stroke-dasharray", "stroke-linejoin",
                                          "stroke-linecap", "opacity",          "transform"};

bool separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

// Missing and empty attributes are skipped, so the new element gets no blank entries.
template <size_t N>
void take_attrs(const Node& from, const char* const (&names)[N], std::vector<std::pair<std::string, std::string>>& out) {
  for (const char* name : names)
    if (const Attr* a = from.find_attr(name); a && !a->value.empty()) out.push_back({name, a->value});
}

// The current point just before each move of the path data, in order (a
// close returns to its subpath's start); as far as the data reads.
std::vector<Point> points_before_moves(std::string_view d) {
  std::vector<Point> out;
  const PathData p = parse_path(d);
  // start holds the first point of the open subpath. For "M0 0 L10 0 Z m5 5" the points recorded
  // are (0,0) and (0,0); without the Z the second would be (10,0).
  Point start{}, cur{};
  for (const PathCmd& c : p.cmds) {
    if (c.op == PathOp::Z) {
      cur = start;
      continue;
    }
    if (c.op == PathOp::M) out.push_back(cur);
    cur = cmd_end_point(c);
    if (c.op == PathOp::M) start = cur;
  }
  return out;
}

}  // namespace

std::string absolute_subpath_start(const std::string& piece, Point origin) {
  size_t i = 0;
  while (i < piece.size() && separator(piece[i])) ++i;
  // An absolute move needs no change, so such a piece keeps its text to the letter.
  if (i >= piece.size() || piece[i] != 'm') return piece;
  std::vector<PathToken> tokens;
  if (!tokenize_d(piece, tokens) || tokens.empty() || tokens.front().letter != 'm' ||
      tokens.front().values.size() < 2)
    return piece;
  PathToken first = std::move(tokens.front());
  // With origin (10,10), "m2 3 4 0 l1 1" becomes a move to (12,13), a relative line by (4,0) and
  // then the untouched l1 1. Left under the capital M, the pair 4 0 would be read as an absolute
  // line.
  PathToken move{'M', {origin.x + first.values[0], origin.y + first.values[1]}};
  std::vector<PathToken> out{move};
  // The pairs after a relative move are relative lines.
  if (first.values.size() > 2) out.push_back({'l', std::vector<double>(first.values.begin() + 2, first.values.end())});
  out.insert(out.end(), std::make_move_iterator(tokens.begin() + 1), std::make_move_iterator(tokens.end()));
  std::string text = write_d_tokens(out);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string node_attr_d(const Node& node) { return node.attr("d"); }

// Cuts the text at each M or m, which path data uses for moves alone. "M0 0h5 m1 1h2" gives "M0
// 0h5" and "m1 1h2". Anything before the first move is dropped, and text without a move gives an
// empty list.
std::vector<std::string> split_subpaths(std::string_view d) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < d.size() && separator(d[i])) ++i;
  while (i < d.size() && d[i] != 'M' && d[i] != 'm') ++i;
  while (i < d.size()) {
    // Starting one past the move letter keeps that letter in its piece and makes each round
    // advance.
    size_t e = i + 1;
    while (e < d.size() && d[e] != 'M' && d[e] != 'm') ++e;
    size_t end = e;
    while (end > i && separator(d[end - 1])) --end;
    out.emplace_back(d.substr(i, end - i));
    i = e;
  }
  return out;
}

NodeResult make_compound_path(Scene& scene, const std::vector<uint64_t>& nids, const std::string& id) {
  NodeResult r;
  const std::vector<uint64_t> kept = structure::elements_in_order(scene, nids);
  if (kept.size() < 2) {
    r.reason = "need >=2 selected elements";
    return r;
  }
  // The first in document order is the bottom element; it supplies both the paint and the
  // position.
  const Node* bottom = scene.find(kept.front());
  if (!bottom) {
    r.reason = "bottom gone";
    return r;
  }
  std::string joined;
  for (uint64_t n : kept) {
    const Node& el = *scene.find(n);
    // An element's own transform has to be worked into its numbers, because the joined path has no
    // transform attribute and its pieces may have had different ones.
    const Mat3 own = node_transform(el);
    std::string piece;
    if (local_name(el.name) == "path" && own.is_identity()) {
      // A leading relative move would start from the previous piece's end.
      piece = absolute_subpath_start(node_attr_d(el), {0, 0});
    } else {
      PathData p = structure::shape_path(el);
      if (!own.is_identity()) transform_path(p, own);
      // The user's numbers stay exact: 1234567.25 must not become 1.23457e+06.
      piece = path_to_d_exact(p);
    }
    // An element without an outline adds nothing to the path, yet it is removed with the others
    // below.
    if (piece.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  if (joined.empty()) {
    r.reason = "no path data";
    return r;
  }
  // Under even-odd filling, an outline lying inside another one cuts a hole, whatever the
  // direction in which either was drawn.
  std::vector<std::pair<std::string, std::string>> attrs = {{"id", id}, {"d", joined}, {"fill-rule", "evenodd"}};
  take_attrs(*bottom, kBottomPaint, attrs);
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(kept.front(), parent, index)) {
    r.reason = "bottom has no parent";
    return r;
  }
  Transaction tx = scene.begin("Make compound path");
  // Inserted before the originals are removed, while the bottom element's index still holds.
  const uint64_t path = tx.insert_node(parent, index, make_element("path", attrs));
  {
    NodeBatch batch(tx);
    for (uint64_t n : kept) batch.remove_node(n);
  }
  tx.set_selection_after({path});
  scene.commit(tx);
  r.ok = true;
  r.nid = path;
  return r;
}

NodeListResult release_compound_path(Scene& scene, uint64_t nid, const std::vector<std::string>& ids) {
  NodeListResult r;
  const Node* path = scene.find(nid);
  if (!path || !path->is_element() || local_name(path->name) != "path") {
    r.reason = "not a <path>";
    return r;
  }
  const std::string d = node_attr_d(*path);
  std::vector<std::string> pieces = split_subpaths(d);
  if (pieces.size() < 2) {
    r.reason = "single subpath";
    return r;
  }
  // Checked before any edit, so a short list leaves the document unchanged. Surplus ids are
  // ignored.
  if (ids.size() < pieces.size()) {
    r.reason = "not enough ids";
    return r;
  }
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(nid, parent, index)) {
    r.reason = "no parent";
    return r;
  }
  // A subpath opened by a relative move keeps its place: it starts where the
  // compound path's current point put it.
  {
    // Entry j belongs to piece j, as both count moves. For "M0 0h10m5 5h3" the second entry is
    // (10,0), so that piece starts at (15,5). The loop begins at 1 because a leading relative move
    // counts from the origin anyway, and it stops early if the data parsed only in part.
    const std::vector<Point> before = points_before_moves(d);
    for (size_t j = 1; j < pieces.size() && j < before.size(); ++j)
      pieces[j] = absolute_subpath_start(pieces[j], before[j]);
  }
  // Copied out before the edits begin, so that nothing has to be read from the original path while
  // siblings are inserted beside it.
  std::vector<std::pair<std::string, std::string>> copied;
  take_attrs(*path, kReleasedAttrs, copied);
  Transaction tx = scene.begin("Release compound path");
  for (size_t j = 0; j < pieces.size(); ++j) {
    std::vector<std::pair<std::string, std::string>> attrs = {{"id", ids[j]}, {"d", pieces[j]}};
    attrs.insert(attrs.end(), copied.begin(), copied.end());
    // The pieces fill index, index + 1 and so on in text order, pushing the compound path above
    // them until it is removed.
    r.nids.push_back(tx.insert_node(parent, index + j, make_element("path", attrs)));
  }
  tx.remove_node(nid);
  tx.set_selection_after(r.nids);
  scene.commit(tx);
  r.ok = true;
  return r;
}

}  // namespace svgscene
