// The drawing model's geometry commands. Over 10,000 selected elements of
// the generated 100,000-element drawing of bench/scene/paint.cpp, each
// command is timed with its commit and undo twice: through the model
// (argument 1) and as the scene operation it calls, alone (argument 0); the
// two figures give the model's overhead. Then the booleans: uniting 1,000
// overlapping circles beside lib2geom uniting the same circles (both pair
// them in balanced passes; "booleans" counts the pairwise booleans made, the
// steps whose operands do not reach each other needing none), and trim,
// divide and crop on 200 overlapping shapes with the number of booleans
// they run; Apply Brush on 1,000 paths and pencil strokes of growing length.
#include <benchmark/benchmark.h>

#include <2geom/intersection-graph.h>
#include <2geom/path.h>
#include <2geom/pathvector.h>
#include <2geom/svg-path-parser.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/derived_paths.h"
#include "scene/geometry/distortions.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/hatch_tiles.h"
#include "scene/geometry/offset_path.h"
#include "scene/geometry/outline_effects.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/pathfinder.h"
#include "scene/geometry/reset_bbox.h"
#include "scene/geometry/stroke_commands.h"
#include "scene/geometry/transform.h"
#include "scene/paint_drawing.h"
#include "scene/structure/compound.h"
#include "spread_shapes.h"

namespace {

constexpr size_t kSelected = 10000;

// A loaded drawing with its selection held in two forms: the string ids that the model commands
// take, and the numeric node ids that the scene operations take. Both name the same elements, so
// the two sides of a pair work on the same shapes.
struct Fixture {
  VXMSkiaModel model;
  VXMStrings selected;
  std::vector<uint64_t> nids;
  explicit Fixture(bool rotated) {
    model.loadMasterSVG(paintbench::drawing());
    model.masterSeedUnmarkedNids();
    selected = modelbench::spread_shapes(model, kSelected);
    nids = model.masterNodeIdsForNids(selected);
    // Writes a rotation onto each selected element straight through the scene, in one transaction.
    if (rotated) {
      svgscene::Scene& scene = *model.masterScene();
      svgscene::Transaction tx = scene.begin("rotate");
      for (uint64_t nid : nids) tx.set_attr(nid, "transform", std::string("rotate(10)"));
      scene.commit(tx);
      // Clears the undo history, so that no undo in a benchmark can take the rotation back.
      model.resetUndo();
    }
  }
};

// Built at the first call and then shared by the benchmarks that use it, which saves loading the
// large drawing again. Because it is shared, each benchmark has to undo what it did, or the next
// one would start from a changed drawing.
Fixture& fixture() {
  static Fixture f(false);
  return f;
}

// A second drawing of its own, since the rotations would otherwise change what the other
// benchmarks measure.
Fixture& rotated() {
  static Fixture f(true);
  return f;
}

// One allocator per drawing for the scene operations run alone, as the
// model keeps one.
svgscene::IdSource ids_of(VXMSkiaModel& m) {
  // Keyed by the model's address and never emptied. This suits the fixtures, which live until the
  // program ends; a short-lived model could leave an allocator behind for a scene that is gone.
  static std::map<const VXMSkiaModel*, std::shared_ptr<svgscene::IdAllocator>> kept;
  std::shared_ptr<svgscene::IdAllocator>& ids = kept[&m];
  if (!ids) ids = std::make_shared<svgscene::IdAllocator>(*m.masterScene());
  // The returned function shares ownership of the allocator, so it stays usable however long the
  // operation keeps it, and numbering goes on from one call to the next.
  return [ids] { return ids->next(); };
}

// Argument 1 runs the model command, 0 the scene operation alone; both with
// their undo. A first untimed round lets child lists and indexes settle.
template <typename Model, typename Scene>
void timed_pair(benchmark::State& state, Fixture& f, Model&& through_model, Scene&& alone) {
  VXMSkiaModel& m = f.model;
  // Both callables return whether anything changed, so a command that does nothing is reported as
  // an error and not as a very fast one.
  auto run = [&] { return state.range(0) ? through_model() : alone(); };
  if (!run()) state.SkipWithError("the command changed nothing");
  m.undo();
  for (auto _ : state) {
    run();
    // The model's undo takes back both kinds of run, including the scene operation called
    // directly. It is inside the timing, and it gives the next pass the same drawing again.
    m.undo();
  }
}

// The count is fixed at five passes and not left to the library to choose. With the untimed round
// in timed_pair, each benchmark carries out its command six times.
#define PAIR(name) BENCHMARK(name)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)

void BM_ConvertToPath(benchmark::State& state) {
  Fixture& f = fixture();
  timed_pair(state, f, [&] { return !f.model.masterConvertToPath(f.selected).empty(); },
             [&] { return svgscene::convert_to_path_selection(*f.model.masterScene(), f.nids, ids_of(f.model)).applied; });
}
PAIR(BM_ConvertToPath);

void BM_ResetBoundingBox(benchmark::State& state) {
  // Uses the rotated drawing, where each selected shape carries rotate(10) for the command to work
  // on.
  Fixture& f = rotated();
  timed_pair(state, f, [&] { return !f.model.masterResetBoundingBox(f.selected).empty(); },
             [&] { return svgscene::reset_bbox_selection(*f.model.masterScene(), f.nids, ids_of(f.model)).applied; });
}
PAIR(BM_ResetBoundingBox);

void BM_OutlineStroke(benchmark::State& state) {
  Fixture& f = fixture();
  timed_pair(state, f, [&] { return !f.model.masterOutlineStroke(f.selected).empty(); },
             [&] { return svgscene::outline_stroke_selection(*f.model.masterScene(), f.nids, ids_of(f.model)).applied; });
}
PAIR(BM_OutlineStroke);

void BM_OffsetPath(benchmark::State& state) {
  Fixture& f = fixture();
  // The two calls take their arguments in a different order, but the distance 2 and the round join
  // have to agree on both sides.
  timed_pair(state, f, [&] { return !f.model.masterOffsetPath(f.selected, 2, std::string("round")).empty(); },
             [&] {
               return svgscene::offset_selection(*f.model.masterScene(), f.nids, "round", ids_of(f.model), 2).applied;
             });
}
PAIR(BM_OffsetPath);

void BM_RoundCorners(benchmark::State& state) {
  Fixture& f = fixture();
  timed_pair(state, f, [&] { return !f.model.masterRoundCorners(f.selected, 2).empty(); },
             [&] {
               return svgscene::round_corners_selection(*f.model.masterScene(), f.nids, 2, ids_of(f.model)).applied;
             });
}
PAIR(BM_RoundCorners);

void BM_Roughen(benchmark::State& state) {
  Fixture& f = fixture();
  // The values 3, 1 and 7 are repeated in the scene call below. If one side changes alone, the
  // pair no longer measures the same work.
  timed_pair(state, f, [&] { return !f.model.masterRoughen(f.selected, 3, 1, 7).empty(); },
             [&] {
               return svgscene::roughen_selection(*f.model.masterScene(), f.nids, 3, 1, 7, ids_of(f.model)).applied;
             });
}
PAIR(BM_Roughen);

void BM_Twirl(benchmark::State& state) {
  Fixture& f = fixture();
  // The scene's twirl takes no id source, unlike the operations before it, so this pair does not
  // use ids_of.
  timed_pair(state, f, [&] { return !f.model.masterTwirl(f.selected, 45).empty(); },
             [&] { return svgscene::twirl_selection(*f.model.masterScene(), f.nids, 45).applied; });
}
PAIR(BM_Twirl);

// The markup and spacing are written out again in the HatchDefinition below and have to stay equal
// to it.
const std::string kHatch = R"({"id":"H","markup":"<rect width='3' height='3' fill='red'/>","spacing":4})";

void BM_ApplyHatch(benchmark::State& state) {
  Fixture& f = fixture();
  // The scene operation alone is handed the items the model builds: each
  // shape's own outline (its transform applied) and box, so both fill the
  // same cells.
  std::vector<svgscene::HatchItem> items;
  // The items are prepared before the timing starts. For argument 0 their cost is left out, while
  // for argument 1 the model builds its own within the timed command, so that work shows up as
  // model overhead.
  for (uint64_t nid : f.nids) {
    const svgscene::Node& n = *f.model.masterScene()->find(nid);
    svgscene::PathData geometry = svgscene::node_path(n);
    const svgscene::Mat3 own = svgscene::node_transform(n);
    if (!own.is_identity()) svgscene::transform_path(geometry, own);
    svgscene::HatchItem item;
    item.nid = nid;
    item.outline = svgscene::path_to_d_exact(geometry);
    // The box is measured on the outline parsed back from its text, so it belongs to exactly the
    // string that is handed over and not to the geometry before writing.
    item.box = svgscene::path_bounds(svgscene::parse_path(item.outline));
    item.ref.src = item.outline;
    items.push_back(std::move(item));
  }
  timed_pair(state, f, [&] { return f.model.masterApplyHatchToSelection(f.selected, kHatch).has_value(); },
             [&] {
               svgscene::HatchDefinition def;
               def.markup = "<rect width='3' height='3' fill='red'/>";
               def.spacing = 4;
               // {0, 0, 3, 3} is the box of the 3 by 3 rectangle in the markup, so it has to
               // follow any change to that.
               return svgscene::apply_hatch(*f.model.masterScene(), items, {0, 0, 3, 3}, def, ids_of(f.model))
                   .applied;
             });
}
PAIR(BM_ApplyHatch);

void BM_MakeCompoundPath(benchmark::State& state) {
  Fixture& f = fixture();
  // The scene call uses the fixed id "cp" on every pass, which works because each pass is undone
  // before the next.
  timed_pair(state, f, [&] { return !f.model.masterCompoundMake(f.selected).empty(); },
             [&] { return svgscene::make_compound_path(*f.model.masterScene(), f.nids, "cp").ok; });
}
PAIR(BM_MakeCompoundPath);

void BM_Expand(benchmark::State& state) {
  Fixture& f = fixture();
  timed_pair(state, f, [&] { return !f.model.masterExpandSelection(f.selected, true).empty(); },
             [&] { return svgscene::expand_selection(*f.model.masterScene(), f.nids, ids_of(f.model), true).applied; });
}
PAIR(BM_Expand);

// ---- booleans ---------------------------------------------------------------------------

std::string circle_d(double cx, double cy, double r) {
  // An SVG arc whose ends coincide draws nothing, so a circle takes two arcs: from the leftmost
  // point to the rightmost and back. For centre (500, 500) and radius 20 they run from x = 480 to
  // x = 520 and return.
  const std::string x0 = std::to_string(cx - r), x1 = std::to_string(cx + r), y = std::to_string(cy),
                    rr = std::to_string(r);
  return "M" + x0 + " " + y + " A" + rr + " " + rr + " 0 1 0 " + x1 + " " + y + " A" + rr + " " + rr + " 0 1 0 " +
         x0 + " " + y + " Z";
}

std::vector<std::string> circles(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    // A sunflower spiral: every centre distinct, neighbours overlapping.
    const double a = i * 2.39996322973, r = 300 * std::sqrt((i + 0.5) / n);
    out.push_back(circle_d(500 + r * std::cos(a), 500 + r * std::sin(a), 20));
  }
  return out;
}

void BM_UniteCircles(benchmark::State& state) {
  const std::vector<std::string> ds = circles(1000);
  std::vector<svgscene::BoolShape> shapes;
  // Parsing is done ahead of the loop, here and in the lib2geom benchmark, so neither time
  // includes it.
  for (const std::string& d : ds) shapes.push_back({svgscene::parse_path(d), false});
  size_t booleans = 0;
  for (auto _ : state) {
    // A new tally for each pass, so the counter reports the booleans of one union and not a sum
    // that grows with the number of passes.
    svgscene::BoolTally tally;
    benchmark::DoNotOptimize(svgscene::combine_shapes(shapes, svgscene::ShapeMode::Unite, tally));
    booleans = tally.booleans;
  }
  state.counters["booleans"] = double(booleans);
}
BENCHMARK(BM_UniteCircles)->Unit(benchmark::kMillisecond);

// The same circles united pairwise in balanced passes by lib2geom.
void BM_UniteCircles_Lib2geom(benchmark::State& state) {
  std::vector<Geom::PathVector> shapes;
  for (const std::string& d : circles(1000)) shapes.push_back(Geom::parse_svg_path(d.c_str()));
  for (auto _ : state) {
    // Each pass reduces its list to one shape, so it works on a copy; making that copy is part of
    // the time.
    std::vector<Geom::PathVector> pieces = shapes;
    while (pieces.size() > 1) {
      std::vector<Geom::PathVector> next;
      for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        Geom::PathIntersectionGraph graph(pieces[i], pieces[i + 1]);
        next.push_back(graph.getUnion());
      }
      // With an odd count the last shape goes on to the next pass unpaired. From 1,000 shapes the
      // list shrinks to 500, 250, 125, 63, 32, 16, 8, 4, 2 and 1: ten passes and 999 unions.
      if (pieces.size() % 2) next.push_back(pieces.back());
      pieces = std::move(next);
    }
    benchmark::DoNotOptimize(pieces);
  }
}
BENCHMARK(BM_UniteCircles_Lib2geom)->Unit(benchmark::kMillisecond);

// Trim (0), divide (1, on two of them) and crop (2) over 200 overlapping
// shapes through the model, with the booleans they run.
void BM_CuttingPathfinders(benchmark::State& state) {
  std::string body;
  // Rectangles of 90 by 70 at scattered places below 400 in each direction, so many overlap. The
  // first lies at (0, 0) and the second at (37, 53), inside its reach. Red and blue alternate, so
  // the pieces come from shapes of different fill.
  for (int i = 0; i < 200; ++i)
    body += "<rect x=\"" + std::to_string((i * 37) % 400) + "\" y=\"" + std::to_string((i * 53) % 400) +
            "\" width=\"90\" height=\"70\" fill=\"#" + std::string(i % 2 ? "ff0000" : "0000ff") + "\"/>";
  VXMSkiaModel m;
  m.loadMasterSVG("<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>" + body + "</g></svg>");
  VXMStrings all = m.masterSelectAllNids(std::nullopt);
  const char* op = state.range(0) == 0 ? "trim" : state.range(0) == 1 ? "divide" : "crop";
  // Divide keeps only the first two entries of the selection, so its time cannot be compared
  // directly with trim or crop.
  if (state.range(0) == 1) all.resize(2);
  std::vector<svgscene::BoolShape> shapes;
  for (uint64_t nid : m.masterNodeIdsForNids(all)) {
    // This tally is thrown away: booleans needed to prepare an operand's area are not in the
    // reported count.
    svgscene::BoolTally t;
    shapes.push_back(svgscene::operand_area(*m.masterScene()->find(nid), t));
  }
  svgscene::BoolTally tally;
  svgscene::PieceMode mode;
  // mode holds no value until this call sets it from op, so op has to be a name that the parser
  // knows.
  svgscene::parse_piece_mode(op, mode);
  // Run once directly on the scene's geometry, untimed and with its result dropped, only to fill
  // the tally for the counter below.
  svgscene::pathfinder_pieces(shapes, mode, std::vector<std::string>(shapes.size()), tally);
  for (auto _ : state) {
    if (m.masterPathfinderEx(all, std::string(op)).empty()) state.SkipWithError("nothing made");
    // Brings the rectangles back, so that each pass cuts the same shapes and not the pieces of the
    // one before.
    m.undo();
  }
  state.counters["booleans"] = double(tally.booleans);
}
BENCHMARK(BM_CuttingPathfinders)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// ---- brushes and the pencil ------------------------------------------------------------------

void BM_ApplyBrush(benchmark::State& state) {
  std::string body;
  const int n = static_cast<int>(state.range(0));
  // Lays the paths out 50 to a row in cells of 20 units, so i = 51 starts at (20, 20). Each path
  // spans 18 by 15 and stays clear of its neighbours, and only their number changes between
  // arguments.
  for (int i = 0; i < n; ++i)
    body += "<path d=\"M" + std::to_string(i % 50 * 20) + " " + std::to_string(i / 50 * 20) + " l15 3 l3 12\"/>";
  VXMSkiaModel m;
  m.loadMasterSVG("<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title>" + body + "</g></svg>");
  const VXMStrings all = m.masterSelectAllNids(std::nullopt);
  const std::string brush = R"({"id":"A","markup":"<rect width='2' height='2' fill='red'/>","spacing":3})";
  for (auto _ : state) {
    if (!m.masterApplyBrushToSelection(all, brush)) state.SkipWithError("nothing made");
    m.undo();
  }
  // Gives Complexity() the number of paths, from which it fits how the time grows over the three
  // arguments.
  state.SetComplexityN(n);
}
BENCHMARK(BM_ApplyBrush)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_PencilStroke(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<VXMPoint> points;
  std::vector<double> times;
  // Samples lie 0.5 apart in x, on a broad wave with a small fast ripple that stands in for an
  // unsteady hand. There is one time for each point, rising by 0.004, so the two lists stay
  // equally long and in order.
  for (int i = 0; i < n; ++i) {
    points.push_back({i * 0.5, 200 + 80 * std::sin(i * 0.01) + 3 * std::sin(i * 0.7)});
    times.push_back(i * 0.004);
  }
  VXMSkiaModel m;
  m.loadMasterSVG("<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title></g></svg>");
  for (auto _ : state) {
    if (!m.masterPencilStroke(points, times, std::nullopt, 1)) state.SkipWithError("nothing made");
    // Removes the new stroke, so each pass draws into the same empty layer.
    m.undo();
  }
  state.SetComplexityN(n);
}
// Each argument doubles the one before, which makes growth faster than linear easy to see in the
// fit.
BENCHMARK(BM_PencilStroke)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

#undef PAIR
