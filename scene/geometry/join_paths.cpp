/*
 * Plans the joining of two path elements and builds the joined text, without editing the scene.
 * plan_join_paths filters and orders the nids, maps the upper geometry into the lower one's space
 * and hands both to join_path_data. That compares anchor distances to pick a direction, collects
 * one command list and prints it through write_cmd. An empty text signals failure, and the plan's
 * ok and nids are set only once the text exists.
 */
#include "scene/geometry/join_paths.h"

#include <cmath>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_segments.h"
#include "scene/geometry/transform.h"

namespace svgscene {

namespace {

// The end point of every command (a close ends at its subpath's start).
std::vector<Point> anchors_of(const PathData& path) {
  // Holds one point per command, closes included, so anchors[i - 1] is where command i starts. M 0
  // 0 L 10 0 Z gives (0,0), (10,0), (0,0).
  std::vector<Point> out;
  out.reserve(path.cmds.size());
  Point start{}, cur{};
  for (const PathCmd& c : path.cmds) {
    if (c.op == PathOp::Z) {
      cur = start;
    } else {
      cur = cmd_end_point(c);
      if (c.op == PathOp::M) start = cur;
    }
    out.push_back(cur);
  }
  return out;
}

// Only ever clears finite, so one flag covers a whole path.
void put(std::string& text, char letter, std::initializer_list<double> numbers, bool& finite) {
  text += letter;
  text += ' ';
  for (double v : numbers) {
    if (!std::isfinite(v)) finite = false;
    text += fmt_num(v);
    text += ' ';
  }
}

void write_cmd(std::string& text, const PathCmd& c, bool& finite) {
  switch (c.op) {
    case PathOp::M: put(text, 'M', {c.x, c.y}, finite); break;
    case PathOp::L: put(text, 'L', {c.x, c.y}, finite); break;
    case PathOp::Q: put(text, 'Q', {c.x, c.y, c.x2, c.y2}, finite); break;
    case PathOp::C: put(text, 'C', {c.x, c.y, c.x2, c.y2, c.x3, c.y3}, finite); break;
    case PathOp::A:
      text += "A ";
      for (double v : {c.rx, c.ry, c.rotation}) {
        if (!std::isfinite(v)) finite = false;
        text += fmt_num(v);
        text += ' ';
      }
      text += c.large_arc ? "1 " : "0 ";
      text += c.sweep ? "1 " : "0 ";
      for (double v : {c.x, c.y}) {
        if (!std::isfinite(v)) finite = false;
        text += fmt_num(v);
        text += ' ';
      }
      break;
    case PathOp::Z: text += "Z "; break;
  }
}

PathCmd line_to(Point p) { return point_command(PathOp::L, p); }

}  // namespace

std::string join_path_data(const PathData& first, const PathData& second) {
  // Also guards the back() and front() calls below, which need at least one anchor.
  if (first.empty() || second.empty()) return {};
  const std::vector<Point> first_anchors = anchors_of(first);
  const std::vector<Point> anchors = anchors_of(second);
  const Point e = first_anchors.back();
  const Point s = anchors.front();
  const Point t = anchors.back();
  auto d2 = [](Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };

  std::vector<PathCmd> out = first.cmds;
  // Squared distances order like real ones; a tie goes forwards. With e at (10,0), s at (30,0) and
  // t at (12,0), 4 < 400 reverses the second path.
  if (d2(e, t) < d2(e, s)) {
    // Backwards: the drawing commands (not closes) from the last to the first,
    // each running from its end back to where it started.
    std::vector<size_t> drawn;
    for (size_t i = 0; i < second.cmds.size(); ++i)
      if (second.cmds[i].op != PathOp::Z) drawn.push_back(i);
    if (drawn.empty()) return {};
    out.push_back(line_to(anchors[drawn.back()]));
    // Stops before k = 0: the first drawn command only supplies the last target, which also keeps
    // i - 1 in range.
    for (size_t k = drawn.size(); k-- > 1;) {
      const size_t i = drawn[k];
      const PathCmd& c = second.cmds[i];
      const Point from = anchors[i - 1];  // where the command started
      const Point target = anchors[drawn[k - 1]];
      PathCmd r = c;
      switch (c.op) {
        case PathOp::Q:
          r.x2 = from.x, r.y2 = from.y;
          break;
        // From (0,0), controls (1,2), (3,4) and end (5,6) become controls (3,4), (1,2) and end
        // (0,0).
        case PathOp::C:
          r.x = c.x2, r.y = c.y2, r.x2 = c.x, r.y2 = c.y, r.x3 = from.x, r.y3 = from.y;
          break;
        case PathOp::A:
          r.x = from.x, r.y = from.y, r.sweep = !c.sweep;
          break;
        default:
          r = line_to(target);
          break;
      }
      out.push_back(r);
      // The two differ when a close lies between the drawn commands: the curve began at the
      // subpath's start, so a line leads on to the previous drawn end.
      if (c.op != PathOp::M && c.op != PathOp::L && !(from == target)) out.push_back(line_to(target));
    }
  } else {
    out.push_back(line_to(s));
    // Starts at 1 because the joining line to s stands in for the first command.
    for (size_t i = 1; i < second.cmds.size(); ++i) {
      const PathCmd& c = second.cmds[i];
      switch (c.op) {
        case PathOp::Q:
        case PathOp::C:
        case PathOp::A:
        case PathOp::L:
          out.push_back(c);
          break;
        case PathOp::M:
          out.push_back(line_to({c.x, c.y}));
          break;
        case PathOp::Z:
          break;
      }
    }
  }
  std::string text;
  bool finite = true;
  for (const PathCmd& c : out) write_cmd(text, c, finite);
  if (!finite) return {};
  return normalize_path_d(text);
}

JoinPlan plan_join_paths(const Scene& scene, const std::vector<uint64_t>& nids) {
  JoinPlan plan;
  if (nids.size() != 2) return plan;
  std::vector<uint64_t> order;
  for (uint64_t nid : sort_in_document_order(scene, nids)) {
    const Node* n = scene.find(nid);
    if (!n || !n->is_element()) continue;
    // A nid listed twice counts once, so {7, 7} fails the size test below.
    if (!order.empty() && order.back() == nid) continue;
    order.push_back(nid);
  }
  if (order.size() != 2) return plan;
  const Node* lower = scene.find(order[0]);
  const Node* upper = scene.find(order[1]);
  if (lower->tag != kTagPath || upper->tag != kTagPath) return plan;
  const PathData a = node_path(*lower);
  PathData b = node_path(*upper);
  if (a.empty() || b.empty()) return plan;
  const Mat3 lower_world = world_transform(scene, order[0]);
  Mat3 inverse;
  // The determinant test also turns away nearly singular matrices, whose inverse would blow up the
  // coordinates.
  if (std::abs(lower_world.determinant()) < 1e-12 || !lower_world.invert(inverse)) return plan;
  // Takes upper coordinates to world, then into the lower path's space: with translations of 10
  // (lower) and 30 (upper), m shifts by 20.
  const Mat3 m = inverse * world_transform(scene, order[1]);
  if (!m.is_identity()) transform_path(b, m);
  plan.d = join_path_data(a, b);
  if (plan.d.empty()) return plan;
  plan.ok = true;
  plan.lower = order[0];
  plan.upper = order[1];
  return plan;
}

}  // namespace svgscene
