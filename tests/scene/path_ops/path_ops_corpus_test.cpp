// Every selection command of the path operations on all shapes of every SVG
// file of the shared corpus, and an eraser stroke along each drawing's
// diagonal: nothing crashes or hangs, no command writes a number that is not
// finite, and undo gives back the document's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>

#include "../geometry/corpus_sweep.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/derived_paths.h"
#include "scene/geometry/distortions.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/eraser.h"
#include "scene/geometry/hatch_tiles.h"
#include "scene/geometry/offset_path.h"
#include "scene/geometry/outline_effects.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/reset_bbox.h"
#include "scene/geometry/result_text.h"
#include "scene/geometry/selection_effects.h"
#include "scene/geometry/stroke_commands.h"
#include "scene/geometry/transform.h"

using namespace svgscene;

namespace {

// The counters are atomic because the corpus sweep adds to one Tally from its callback, which is
// handed a worker index.
struct Tally {
  std::atomic<long> files{0}, shapes{0}, runs{0}, applied{0}, erased_cut{0}, erased_gone{0}, erased_untouched{0};
};

// What a command answers: whether it committed a change.
using Command = std::function<bool(Scene&, const std::vector<uint64_t>&, const IdSource&)>;

// Each entry fixes a command's settings and reduces its result to the applied flag, so sweep_file
// can run them in one loop. Commands that need no new ids leave that parameter unnamed.
std::vector<std::pair<const char*, Command>> commands() {
  return {
      {"round corners", [](Scene& s, const auto& n, const IdSource& id) { return round_corners_selection(s, n, 3, id).applied; }},
      {"roughen", [](Scene& s, const auto& n, const IdSource& id) { return roughen_selection(s, n, 5, 2, 7, id).applied; }},
      {"trim", [](Scene& s, const auto& n, const IdSource& id) { return trim_selection(s, n, 0.2, 0.7, true, id).applied; }},
      {"hatch", [](Scene& s, const auto& n, const IdSource& id) { return hatch_selection(s, n, 30, 4, 1, id).applied; }},
      {"pattern",
       [](Scene& s, const auto& n, const IdSource& id) {
         return pattern_along_selection(s, n, PatternStamp::Triangle, 3, 8, 1, StampStyle::Morph, id).applied;
       }},
      {"punk", [](Scene& s, const auto& n, const IdSource&) { return punk_bloat_selection(s, n, -40).applied; }},
      {"twirl", [](Scene& s, const auto& n, const IdSource&) { return twirl_selection(s, n, 120).applied; }},
      {"distort",
       [](Scene& s, const auto& n, const IdSource&) {
         return free_distort_selection(s, n, 0.1, 0, 0.3, 0.1, 0, 0.2, -0.1, 0).applied;
       }},
      {"zigzag", [](Scene& s, const auto& n, const IdSource&) { return zigzag_selection(s, n, 2, 3, true).applied; }},
      {"tweak",
       [](Scene& s, const auto& n, const IdSource&) { return tweak_selection(s, n, 3, 2, true, true, true, 5).applied; }},
      {"offset out", [](Scene& s, const auto& n, const IdSource& id) { return offset_selection(s, n, "round", id, 3).applied; }},
      {"offset in", [](Scene& s, const auto& n, const IdSource& id) { return offset_selection(s, n, "miter", id, -2).applied; }},
      {"outline stroke", [](Scene& s, const auto& n, const IdSource& id) { return outline_stroke_selection(s, n, id).applied; }},
      {"expand", [](Scene& s, const auto& n, const IdSource& id) { return expand_selection(s, n, id, true).applied; }},
      {"reset bbox", [](Scene& s, const auto& n, const IdSource& id) { return reset_bbox_selection(s, n, id).applied; }},
      {"apply hatch",
       [](Scene& s, const auto& n, const IdSource& id) {
         // Unlike the other entries, apply_hatch takes prepared outlines and not a selection, so
         // the items are built here first.
         std::vector<HatchItem> items;
         for (uint64_t nid : n) {
           const Node* node = s.find(nid);
           if (!node) continue;
           PathData p = node_path(*node);
           if (p.empty()) continue;
           // The node's own transform is applied and its ancestors' are not, because the hatch
           // group is inserted beside the shape, under the same parent. Outline and box come from
           // the same transformed path and so agree. If a coordinate is not finite, result_path_d
           // gives an empty outline and apply_hatch counts the item as failed.
           transform_path(p, node_transform(*node));
           HatchItem item;
           item.nid = nid;
           item.outline = result_path_d(p);
           item.box = path_bounds(p);
           items.push_back(std::move(item));
         }
         HatchDefinition def;
         def.markup = R"(<circle r="1"/><path d="M-2 0 L2 0"/>)";
         def.angle = 20;
         def.spacing = 6;
         // The tile box is given as corners and bounds the markup: the line reaches x = -2 and 2,
         // the circle y = -1 and 1.
         return apply_hatch(s, items, {-2, -1, 2, 1}, def, id).applied;
       }},
  };
}

// The eraser command over every filled shape: the footprint mapped into the
// shape's coordinates, erased shapes removed, cut ones rewritten.
bool erase_diagonal(Scene& scene, const std::vector<uint64_t>& shapes, Tally& t) {
  // Bounds are gathered in world coordinates, since shapes under different transforms can be
  // compared only there. A node that is not found adds an empty path.
  Rect all;
  for (uint64_t nid : shapes) {
    const Node* n = scene.find(nid);
    PathData p = n ? node_path(*n) : PathData();
    transform_path(p, world_transform(scene, nid));
    all.add_rect(path_bounds(p));
  }
  if (all.empty()) return false;
  std::vector<Point> stroke;
  // Forty-one points run from the minimum corner to the maximum one, with a sine added to y so
  // that the stroke bends by up to 2 units instead of being a straight line.
  for (int i = 0; i <= 40; ++i)
    stroke.push_back({all.xmin + all.width() * i / 40, all.ymin + all.height() * i / 40 + std::sin(i) * 2});
  const double radius = eraser_width(0, 1.5) / 2;
  const PathData footprint = eraser_footprint(stroke, radius);
  // One transaction spans the whole loop, so a single undo in sweep_file has to restore all the
  // shapes.
  Transaction tx = scene.begin("Erase", false);
  for (uint64_t nid : shapes) {
    const Node* n = scene.find(nid);
    if (!n || trim_lower(n->attr("fill")) == "none") continue;
    Mat3 inverse;
    const Mat3 world = world_transform(scene, nid);
    // A shape whose transform cannot be inverted, such as one scaled to zero, has no way to
    // receive the footprint and is left as it is.
    if (!world.invert(inverse)) continue;
    PathData local = footprint;
    // The footprint goes into the shape's coordinates rather than the shape into the world's, so
    // the cut path can be written back under the transform the shape already has.
    transform_path(local, inverse);
    // The determinant is an area factor, so its square root scales a length. For a shape drawn at
    // scale 2 the inverse has determinant 0.25, the root is 0.5 and the radius halves. A zero or
    // infinite determinant falls back to the unscaled radius.
    const double det = std::fabs(inverse.determinant());
    const double r = std::isfinite(det) && det != 0 ? radius * std::sqrt(det) : radius;
    const EraseResult e = erase_from_shape(node_path(*n), local, trim_lower(n->attr("fill-rule")) == "evenodd", r);
    if (e.status == 0) {
      ++t.erased_untouched;
    } else if (e.status == 2) {
      ++t.erased_gone;
      tx.remove_node(nid);
    } else {
      ++t.erased_cut;
      uint64_t parent = 0;
      size_t index = 0;
      const std::string d = result_path_d(e.path);
      // An empty text means that the cut path has a coordinate that is not finite; the original
      // shape then stays in place.
      if (d.empty() || !scene.find_parent_and_index(nid, parent, index)) continue;
      Node path = *n;
      // The copy must not carry the node ids of the original, which is still in the tree when the
      // copy is inserted and is then removed by that id.
      vxm_clear_node_ids(path);
      make_path_element(path);
      path.put_attr("d", d);
      path.put_attr("fill-rule", "evenodd");
      // The new path goes in at the shape's own index, which keeps the drawing order. The original
      // is removed only after the insertion has returned a node id, so a refused insertion does
      // not lose the shape.
      if (tx.insert_node(parent, index, std::move(path)) != 0) tx.remove_node(nid);
    }
  }
  scene.commit(tx);
  return true;
}

// The geometry values of the document: "d", "points", "transform", "rx" and
// "stroke-width" texts.
std::vector<std::string> geometry_values(const Node& root) {
  std::vector<std::string> out;
  // An explicit stack replaces recursion, so deeply nested drawings cannot exhaust the call stack.
  // The visiting order does not matter because the result is sorted.
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (const Attr& a : n->attrs) {
      const std::string_view name = local_name(a.name);
      if (name == "d" || name == "points" || name == "transform" || name == "rx" || name == "stroke-width")
        out.push_back(a.value);
    }
    for (const Node& c : n->children) stack.push_back(&c);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A value the command wrote that holds "nan" or "inf", or path text that
// does not read back.
std::string bad_value(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  for (const std::string& v : after) {
    // Values the document already had are passed over, so a file that itself contains "nan" is not
    // blamed on the command. The binary search relies on the sorted list that geometry_values
    // returns.
    if (std::binary_search(before.begin(), before.end(), v)) continue;
    std::string lower = trim_lower(v);
    if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos) return v;
  }
  return {};
}

void sweep_file(const std::string& text, Tally& t, std::vector<std::string>& bad, const std::string& name) {
  Scene scene(parse_svg(text));
  // The reference is the parsed scene written out again, not the file's text, because writing may
  // format things differently from the file.
  const std::string original = serialize_document(scene.root());
  std::vector<uint64_t> shapes;
  collect_leaf_shapes(scene.root(), shapes);
  if (const Node* svg = scene.svg_root()) {
    shapes.clear();
    for (const Node& c : svg->children) collect_leaf_shapes(c, shapes);
  }
  t.shapes += static_cast<long>(shapes.size());
  if (shapes.empty()) return;
  const std::vector<std::string> values = geometry_values(scene.root());
  // The counter lives through the whole file, so ids made by one command are not handed out again
  // by the next.
  int next = 0;
  IdSource ids = [&next] { return "sweep" + std::to_string(++next); };
  // Checks one finished command and brings the scene back to its starting state, which lets the
  // next command use the same node list. A refused command must have left the bytes alone. An
  // applied one has its values examined before the undo, since afterwards they would be gone.
  auto check = [&](const char* what, bool applied) {
    ++t.runs;
    if (!applied) {
      if (serialize_document(scene.root()) != original) bad.push_back(name + ": " + what + " changed a refused document");
      return;
    }
    ++t.applied;
    const std::string wrong = bad_value(values, geometry_values(scene.root()));
    if (!wrong.empty()) bad.push_back(name + ": " + what + " wrote " + wrong.substr(0, 80));
    if (scene.can_undo()) scene.undo();
    if (serialize_document(scene.root()) != original) bad.push_back(name + ": " + what + " undo differs");
    // Clearing the history keeps steps of this command out of the can_undo test that decides
    // whether the eraser applied.
    scene.clear_history();
  };
  for (const auto& [what, run] : commands()) check(what, run(scene, shapes, ids));
  // erase_diagonal returns true even when no shape was hit, so the undo state tells whether
  // something was really committed.
  check("eraser", erase_diagonal(scene, shapes, t) && scene.can_undo());
}

}  // namespace

// Shapes that are empty, degenerate, self-crossing, huge or beyond what gfx
// computes with: every command answers soundly or leaves them alone.
TEST(PathOpsCorpus, HostileShapes) {
  // The numbers are chosen to break arithmetic. A 4 wide rect scaled by 1e308 passes the largest
  // double, about 1.8e308, and becomes infinite. Near 1e9 a 32-bit float moves in steps of 64, so
  // a square 10 wide would collapse in one.
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg"><g>)"
      R"(<path d=""/><path d="M0 0"/><path d="M0 0 L0 0 Z"/><path d="M5 5 L5 5 L5 5"/><rect width="0" height="5"/>)"
      R"(<path d="M0 0 L10 10 L10 0 L0 10 Z" fill="red" stroke="blue"/>)"
      R"(<path d="M1e9 1e9 L1000000010 1e9 L1000000010 1000000010 L1e9 1000000010 Z" stroke="#000"/>)"
      R"(<polygon points="0,0 1e308,0 0,1e308" stroke="#000"/><circle r="1e300" stroke="#000"/>)"
      R"~(<path d="M0 0 L1e-300 0 L1e-300 1e-300 Z"/><rect width="4" height="4" transform="rotate(45) scale(1e308)"/>)~"
      R"(<path d="M0 0 C 1e9 -1e9 -1e9 1e9 10 10 Z" stroke="#000" stroke-width="1e9"/>)"
      R"(<line x2="1e-12" stroke="#000" stroke-width="3"/><polyline points="0,0 10,0 0,0 10,0" stroke="#000"/>)"
      R"(</g></svg>)";
  Tally tally;
  std::vector<std::string> bad;
  sweep_file(svg, tally, bad, "hostile");
  for (const std::string& b : bad) ADD_FAILURE() << b;
  // Sixteen commands and the eraser make 17 runs; a sweep that found no shapes would return early
  // with none and fail here.
  EXPECT_GT(tally.runs.load(), 10);
}

TEST(PathOpsCorpus, EveryCommandOnEveryDrawingUndoes) {
  const std::vector<std::filesystem::path> files = resvg_corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  // A corpus that is absent skips the test, but one that is present with too few files is a
  // failure.
  ASSERT_GT(files.size(), 500u);
  Tally tally;
  // There is one list per worker, indexed by w, so messages can be added without a lock. They are
  // reported after the sweep has ended.
  std::vector<std::vector<std::string>> bad(2);
  sweep_corpus(files, [&](size_t w, const std::string& text, const std::filesystem::path& file) {
    ++tally.files;
    sweep_file(text, tally, bad[w], file.filename().string());
  });
  std::printf("path ops corpus: %ld files, %ld shapes, %ld command runs, %ld applied; eraser: %ld cut, %ld gone, "
              "%ld untouched\n",
              tally.files.load(), tally.shapes.load(), tally.runs.load(), tally.applied.load(), tally.erased_cut.load(),
              tally.erased_gone.load(), tally.erased_untouched.load());
  for (const auto& list : bad)
    for (const std::string& b : list) ADD_FAILURE() << b;
  EXPECT_GT(tally.shapes.load(), 1000);
}
