// Transform previews and commits, move, transform each, rotation angle, reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <limits>

#include "gfx/surface.h"
#include "model_test_util.h"
#include "models/vector/model_moves.h"
#include "scene/geometry/move.h"
#include "scene/geometry/transform.h"
#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "scene/render/context.h"
#include "scene/render/renderer.h"
#include "scene/structure/groups.h"
#include "tests/support/drawing_difference.h"

using namespace vxmtest;

namespace {

constexpr const char* kModelTransformShapes =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title>"
    "<rect id=\"a\" x=\"0\" y=\"0\" width=\"100\" height=\"50\"/>"
    "<rect id=\"b\" x=\"200\" y=\"0\" width=\"10\" height=\"10\" stroke=\"black\" stroke-width=\"2\"/>"
    "<g id=\"grp\"><rect id=\"in\" x=\"0\" y=\"100\" width=\"10\" height=\"10\"/>"
    "<rect id=\"turned\" x=\"20\" y=\"100\" width=\"10\" height=\"10\" transform=\"rotate(45 25 105)\"/></g>"
    "</g></svg>";

}  // namespace

TEST(ModelTransform, PreviewsReplaceEachOtherAndNeverReachTheHistory) {
  auto m = loaded(kModelTransformShapes);
  const std::string a = nid_of(*m, "a");
  EXPECT_FALSE(m->masterTransformPreview({a}, "scale", 100, 100, 0, std::nullopt, 4));  // identity
  EXPECT_FALSE(m->masterTransformPreview({a}, std::nullopt, 50, 50, 0, std::nullopt, 4));
  ASSERT_TRUE(m->masterTransformPreview({a}, "rotate", 0, 0, 10, std::nullopt, 4));
  const std::string ten = by_id(*m, "a")->attr("transform");
  ASSERT_TRUE(m->masterTransformPreview({a}, "rotate", 0, 0, 20, std::nullopt, 4));
  const std::string twenty = by_id(*m, "a")->attr("transform");
  EXPECT_NE(ten, twenty);
  EXPECT_EQ(twenty.find(' '), std::string::npos);  // one matrix, not two
  m->masterTransformClearPreview();
  EXPECT_FALSE(by_id(*m, "a")->has_attr("transform"));
  ASSERT_TRUE(m->masterMovePreview({a}, 3, 4));
  EXPECT_FALSE(m->masterMovePreview({a}, 0, 0));
  EXPECT_FALSE(by_id(*m, "a")->has_attr("transform"));
  EXPECT_FALSE(m->canUndo());
  EXPECT_EQ(m->serializeMasterForSave().value(), kModelTransformShapes);
}

TEST(ModelTransform, CommitScalesGeometryReflectsByMatrixAndCopies) {
  auto m = loaded(kModelTransformShapes);
  const std::string a = nid_of(*m, "a"), b = nid_of(*m, "b");
  // Anchor 0: about the top left corner of the selection.
  ASSERT_EQ(m->masterTransformCommit({b}, "scale", 200, 200, 0, std::nullopt, 0, false, std::nullopt),
            VXMStrings{b});
  EXPECT_EQ(m->undoLabel(), "Transform");
  const svgscene::Node* rb = by_id(*m, "b");
  EXPECT_EQ(rb->attr("width"), "20");
  EXPECT_EQ(rb->attr("stroke-width"), "4");
  EXPECT_FALSE(rb->has_attr("transform"));

  ASSERT_FALSE(m->masterTransformCommit({a}, "reflect", 0, 0, 0, "horizontal", 4, false, "Reflect").empty());
  EXPECT_EQ(m->undoLabel(), "Reflect");
  EXPECT_EQ(by_id(*m, "a")->attr("transform"), "matrix(1,0,0,-1,0,5e+01)");

  const VXMStrings copies = m->masterTransformCommit({a}, "rotate", 0, 0, 0, std::nullopt, 4, true, std::nullopt);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0], a);
  const svgscene::Node* copy = by_nid(*m, copies[0]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->attr("transform"), "matrix(1,0,0,-1,0,5e+01)");
  EXPECT_NE(copy->attr("id"), "a");
  expect_undo_all_restores(*m, kModelTransformShapes);
}

TEST(ModelTransform, GroupRewrittenInPartStillScalesAsAWhole) {
  auto m = loaded(kModelTransformShapes);
  const std::string grp = nid_of(*m, "grp");
  // Groups have no bounds of their own: a free pivot at the origin.
  ASSERT_FALSE(m->masterTransformCommit({grp}, "scale", 200, 200, 0, std::nullopt, -1, 0, 0, true, false,
                                        std::nullopt)
                   .empty());
  EXPECT_EQ(by_id(*m, "in")->attr("y"), "200");
  const std::string turned = by_id(*m, "turned")->attr("transform");
  EXPECT_EQ(turned, "matrix(2,0,0,2,0,0) rotate(45 25 105)");
  EXPECT_FALSE(by_id(*m, "grp")->has_attr("transform"));  // nothing scaled twice
  EXPECT_TRUE(m->masterTransformCommit({grp}, "scale", 50, 50, 0, std::nullopt, 4, false, std::nullopt).empty());
  expect_undo_all_restores(*m, kModelTransformShapes);
}

TEST(ModelTransform, MoveEachRotationAngleAndReset) {
  auto m = loaded(kModelTransformShapes);
  const std::string a = nid_of(*m, "a"), b = nid_of(*m, "b");
  EXPECT_EQ(m->masterMoveSelection({a}, 5, 6, false, std::nullopt), VXMStrings{a});
  EXPECT_EQ(m->undoLabel(), "Move");
  EXPECT_EQ(by_id(*m, "a")->attr("x"), "5");
  EXPECT_TRUE(m->masterMoveSelection({a}, 0, 0, false, std::nullopt).empty());
  const VXMStrings moved_copy = m->masterMoveSelection({a}, 0, 0, true, "Copy in place");
  ASSERT_EQ(moved_copy.size(), 1u);
  EXPECT_NE(moved_copy[0], a);
  EXPECT_EQ(m->undoLabel(), "Copy in place");

  // Each shape turns about its own centre: the two do not swap places.
  ASSERT_EQ(m->masterTransformEach({a, b}, 100, 100, 0, 0, 90, false, false).size(), 2u);
  EXPECT_EQ(m->undoLabel(), "Transform Each");
  EXPECT_EQ(by_id(*m, "b")->attr("transform").rfind("matrix(", 0), 0u);
  EXPECT_TRUE(m->masterTransformEach({a}, 100, 100, 0, 0, 0, true, false).empty());
  EXPECT_TRUE(m->masterTransformEach({a}, 100, 100, 0, 0, 0, false, true).empty());

  ASSERT_TRUE(m->masterResetTransform({a, b}).size() == 2u);
  EXPECT_EQ(m->undoLabel(), "Reset Transformation");
  EXPECT_FALSE(by_id(*m, "b")->has_attr("transform"));
  EXPECT_TRUE(m->masterResetTransform({a}).empty());

  ASSERT_EQ(m->masterSetRotationAngle({b}, 30), VXMStrings{b});
  EXPECT_EQ(m->undoLabel(), "transform");
  EXPECT_EQ(by_id(*m, "b")->attr("transform"), "rotate(3e+01 205 5)");
  ASSERT_FALSE(m->masterSetRotationAngle({b}, 0).empty());
  EXPECT_FALSE(by_id(*m, "b")->has_attr("transform"));
  EXPECT_TRUE(m->masterSetRotationAngle({nid_of(*m, "grp")}, 10).empty());
  expect_undo_all_restores(*m, kModelTransformShapes);
}

// A 0 % or non-finite scale would collapse each object for good: nothing is
// written, copies included, and no step is recorded. With Random on the
// factor lies between 1 and the asked one, so it never reaches 0.
TEST(ModelTransform, TransformEachNeverFlattens) {
  auto m = loaded(kModelTransformShapes);
  const std::string a = nid_of(*m, "a"), b = nid_of(*m, "b");
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    double sH, sV, angle;
    bool copy;
  } cases[] = {{0, 100, 0, false}, {100, 0, 15, false}, {0, 0, 90, true}, {nan, 100, 0, false},
               {inf, 100, 0, true}, {100, 100, nan, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sH) + " x " + std::to_string(c.sV) + " angle " + std::to_string(c.angle));
    EXPECT_TRUE(m->masterTransformEach({a, b}, c.sH, c.sV, 0, 0, c.angle, false, c.copy).empty());
    EXPECT_FALSE(m->canUndo());
    EXPECT_EQ(m->serializeMasterForSave().value(), kModelTransformShapes);
  }
  ASSERT_EQ(m->masterTransformEach({a, b}, 0, 0, 0, 0, 0, true, false).size(), 2u);
  for (const char* id : {"a", "b"}) {
    const svgscene::Mat3 t = svgscene::parse_transform(by_id(*m, id)->attr("transform"));
    EXPECT_GT(t.a * t.d, 0) << id << ": scaled by a factor above 0";
  }
}

TEST(ModelTransform, ScaleStrokesOptionDecidesWhetherWidthsFollow) {
  auto m = loaded(kModelTransformShapes);
  const bool saved = m->masterGetScaleStrokes();
  m->masterSetScaleStrokes(false);
  EXPECT_FALSE(VXMSkiaModel().masterGetScaleStrokes());  // one switch for every model
  const std::string b = nid_of(*m, "b");
  ASSERT_FALSE(m->masterTransformCommit({b}, "scale", 300, 300, 0, std::nullopt, 0, false, std::nullopt).empty());
  EXPECT_EQ(by_id(*m, "b")->attr("width"), "30");
  EXPECT_EQ(by_id(*m, "b")->attr("stroke-width"), "2");
  m->masterSetScaleStrokes(saved);
}

// A scale baked into the geometry scales the stroke as it is drawn: its
// width and dash pattern wherever they are declared (the element's style,
// which wins over its attributes, an ancestor, a style sheet), each
// rewritten where the element declares it and else declared on it in the
// unit it was given (an inherited width in ems at the size it had where it
// was declared). Scaled strokes off, none of them changes.
TEST(ModelTransform, ScaledStrokesFollowWhereverTheyAreDeclared) {
  struct Case {
    const char* body;  // "e" is scaled by 200 % about its top left corner
    std::vector<std::pair<const char*, const char*>> attrs;  // of "e" after, "" for none
  };
  const Case cases[] = {
      {R"x(<g stroke="red" stroke-width="4"><rect id="e" width="10" height="10"/></g>)x",
       {{"width", "20"}, {"stroke-width", "8"}}},
      {R"x(<g stroke-width="3"><rect id="e" width="10" height="10" stroke="red"/></g>)x", {{"stroke-width", "6"}}},
      {R"x(<rect id="e" width="10" height="10" stroke-width="9" style="stroke:red;stroke-width:2"/>)x",
       {{"stroke-width", "9"}, {"style", "stroke:red;stroke-width:4"}}},
      {R"x(<rect id="e" width="10" height="10" style="stroke:red;stroke-width:2;stroke-width:3 !important;stroke-width:5"/>)x",
       {{"stroke-width", ""}, {"style", "stroke:red;stroke-width:6;stroke-width:6 !important;stroke-width:6"}}},
      {R"x(<g stroke="red" stroke-width="5%"><rect id="e" width="10" height="10" stroke-width="inherit"/></g>)x",
       {{"stroke-width", "10%"}}},
      {R"x(<g stroke="red" stroke-width="0.5em"><rect id="e" width="10" height="10"/></g>)x", {{"stroke-width", "1em"}}},
      // Ems of the group's font size, not the element's own.
      {R"x(<g stroke="red" stroke-width="0.5em" font-size="10"><rect id="e" width="10" height="10" font-size="20"/></g>)x",
       {{"stroke-width", "10"}}},
      {R"x(<g stroke="red" stroke-dasharray="4, 2" style="stroke-dashoffset:1px"><path id="e" d="M0 0H10V10"/></g>)x",
       {{"stroke-width", "2"}, {"stroke-dasharray", "8, 4"}, {"stroke-dashoffset", "2px"}}},
      {R"x(<style>.s { stroke: red; stroke-width: 3 }</style><g class="s"><rect id="e" width="10" height="10"/></g>)x",
       {{"stroke-width", "6"}}},
      // Markers drawn in stroke widths scale with the width, stroked or not.
      {R"x(<marker id="m"/><g marker-end="url(#m)"><path id="e" d="M0 0H10V10" stroke="none"/></g>)x",
       {{"stroke-width", "2"}}},
      // Nothing stroked, or a stroke that does not scale.
      {R"x(<g stroke-width="3"><rect id="e" width="10" height="10"/></g>)x", {{"width", "20"}, {"stroke-width", ""}}},
      {R"x(<g stroke="red" stroke-width="3"><rect id="e" width="10" height="10" style="vector-effect:non-scaling-stroke"/></g>)x",
       {{"width", "20"}, {"stroke-width", ""}}},
  };
  for (bool scaled : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.body) + (scaled ? " (strokes scaled)" : " (strokes kept)"));
      const std::string drawing = std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg">)x") + c.body + "</svg>";
      auto m = loaded(drawing);
      const svgscene::Node before = *by_id(*m, "e");
      const bool saved_option = m->masterGetScaleStrokes();
      m->masterSetScaleStrokes(scaled);
      const bool committed = !m->masterTransformCommit({nid_of(*m, "e")}, "scale", 200, 200, 0, std::nullopt, 0,
                                                       false, std::nullopt).empty();
      m->masterSetScaleStrokes(saved_option);
      ASSERT_TRUE(committed);
      const svgscene::Node* e = by_id(*m, "e");
      EXPECT_EQ(e->attr("transform"), "");  // baked, not wrapped
      if (scaled) {
        for (const auto& [name, value] : c.attrs) EXPECT_EQ(e->attr(name), value) << name;
      } else {
        for (const char* name : {"stroke-width", "stroke-dasharray", "stroke-dashoffset", "style"})
          EXPECT_EQ(e->attr(name), before.attr(name)) << name;
      }
      expect_undo_all_restores(*m, drawing);
    }
  }
}

// The Scale command takes the user-space gradient an element inherits along
// with its baked geometry, and draws a circle it scales unevenly as the
// ellipse it becomes (through its transform, which takes the gradient along
// for it).
TEST(ModelTransform, ScaleTakesInheritedGradientsAlongAndCirclesBecomeEllipses) {
  const std::string drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg"><linearGradient id="lg" gradientUnits="userSpaceOnUse" x2="10"/>)x"
      R"x(<g id="layer"><title>L</title><g id="grp" fill="url(#lg)"><rect id="r" width="10" height="10"/>)x"
      R"x(<circle id="c" cx="5" cy="20" r="5"/></g></g></svg>)x";
  auto m = loaded(drawing);
  ASSERT_FALSE(m->masterTransformCommit({nid_of(*m, "grp")}, "scale", 200, 100, 0, std::nullopt, 9, 0, 0, true, false,
                                        std::nullopt).empty());
  EXPECT_EQ(by_id(*m, "r")->attr("width"), "20");
  // The circle's transform scales the gradient for it: the rect paints with a copy.
  EXPECT_EQ(by_id(*m, "lg")->attr("gradientTransform"), "");
  const std::string copy = svgscene::url_ref_id(by_id(*m, "r")->attr("fill"));
  ASSERT_NE(copy, "lg");
  ASSERT_NE(by_id(*m, copy), nullptr);
  EXPECT_EQ(by_id(*m, copy)->attr("gradientTransform"), "matrix(2,0,0,1,0,0)");
  EXPECT_EQ(by_id(*m, "c")->attr("r"), "5");
  EXPECT_EQ(svgscene::parse_transform(by_id(*m, "c")->attr("transform")).a, 2);
  expect_undo_all_restores(*m, drawing);
}

// A text lays its glyphs on its path under the path's own transform, in the
// text's space: turned with its path, it follows the path's transform (given
// to the text too, it would reach the text twice); scaled, skewed or flipped
// with it, its glyphs must take the transform as well, so the text takes it
// and the path, as the text lays out along it, goes into a group that takes
// it; alone, the text takes it.
TEST(ModelTransform, TextOnAPathFollowsItsPath) {
  const std::string drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><g><title>L</title>)x"
      R"x(<path id="p" d="M10 50H90"/><text id="t"><textPath xlink:href="#p">on a path</textPath></text></g></svg>)x";
  for (const char* kind : {"rotate", "reflect", "scale", "shear"}) {
    SCOPED_TRACE(kind);
    auto m = loaded(drawing);
    const VXMStrings both{nid_of(*m, "p"), nid_of(*m, "t")};
    ASSERT_FALSE(m->masterTransformCommit(both, kind, 200, 200, 30, std::nullopt, 9, 50, 50, true, false,
                                          std::nullopt).empty());
    const svgscene::Mat3 t = svgscene::parse_transform(vxm_transform_matrix_text(kind, "", 200, 200, 30, 50, 50));
    const svgscene::Node* path = by_id(*m, "p");
    if (std::string_view(kind) == "rotate") {
      EXPECT_FALSE(by_id(*m, "t")->has_attr("transform"));
      EXPECT_NE(m->serializeMasterForSave().value_or(""), drawing);  // the path took it
    } else {
      const svgscene::Mat3 text = svgscene::parse_transform(by_id(*m, "t")->attr("transform"));
      for (auto [got, want] : {std::pair{text.a, t.a}, {text.b, t.b}, {text.c, t.c}, {text.d, t.d}, {text.e, t.e},
                               {text.f, t.f}})
        EXPECT_NEAR(got, want, 1e-9);
      EXPECT_EQ(path->attr("d"), "M10 50H90");
      EXPECT_FALSE(path->has_attr("transform"));
      // The path's parent: a new group with the same transform.
      const svgscene::Node* holder =
          find_by_attr(m->masterScene()->root(), "transform", by_id(*m, "t")->attr("transform"));
      ASSERT_NE(holder, nullptr);
      ASSERT_EQ(holder->tag, svgscene::kTagG);
      ASSERT_EQ(holder->children.size(), 1u);
      EXPECT_EQ(holder->children[0].attr("id"), "p");
    }
    ASSERT_FALSE(m->masterTransformCommit({nid_of(*m, "t")}, kind, 200, 200, 30, std::nullopt, 9, 50, 50, true,
                                          false, std::nullopt).empty());
    EXPECT_TRUE(by_id(*m, "t")->has_attr("transform"));
    expect_undo_all_restores(*m, drawing);
  }
}

// A use draws its target under the target's own transform: transformed with
// its target, its copy stands where the transform alone puts it (not taken
// twice), for the transforms prepended and for a baked scale alike.
TEST(ModelTransform, AUseTransformedWithItsTargetTakesItOnce) {
  // In a layer of its own transform too.
  for (const std::string layer : {"", R"x( transform="matrix(2,0,0,1,5,7)")x"})
  for (const char* kind : {"rotate", "reflect", "shear", "scale"}) {
    SCOPED_TRACE(std::string(kind) + layer);
    const std::string drawing =
        R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><g)x" + layer +
        R"x(><title>L</title><rect id="r" x="10" y="10" width="20" height="10"/>)x"
        R"x(<use id="u" xlink:href="#r" y="40"/></g></svg>)x";
    auto m = loaded(drawing);
    const double sx = 150, sy = 50, angle = 30, px = 50, py = 50;
    ASSERT_FALSE(m->masterTransformCommit({nid_of(*m, "r"), nid_of(*m, "u")}, kind, sx, sy, angle, std::nullopt, 9,
                                          px, py, true, false, std::nullopt).empty());
    const svgscene::Mat3 t = svgscene::parse_transform(vxm_transform_matrix_text(kind, "", sx, sy, angle, px, py));
    // The copy of the rect's corner, as the save draws it and as the transform puts it.
    const svgscene::Node* r = by_id(*m, "r");
    const svgscene::Node* u = by_id(*m, "u");
    const svgscene::Point corner{r->attr_num("x", 0), r->attr_num("y", 0)};
    const svgscene::Mat3 w = svgscene::parse_transform(layer.empty() ? "" : "matrix(2,0,0,1,5,7)");
    const svgscene::Point drawn = (w * svgscene::parse_transform(u->attr("transform")) *
                                   svgscene::Mat3::translate(0, 40) * svgscene::parse_transform(r->attr("transform")))
                                      .apply(corner.x, corner.y);
    const svgscene::Point wanted = (t * w * svgscene::Mat3::translate(0, 40)).apply(10, 10);
    EXPECT_NEAR(drawn.x, wanted.x, 1e-9);
    EXPECT_NEAR(drawn.y, wanted.y, 1e-9);
    expect_undo_all_restores(*m, drawing);
  }
}

namespace {

// The corners of a rect as the renderer draws it: each transform of the
// chain down to it about its "transform-origin", in a 200 x 200 view box.
std::vector<svgscene::Point> drawn_corners(const VXMSkiaModel& m, std::string_view id) {
  std::vector<const svgscene::Node*> chain;
  std::function<bool(const svgscene::Node&)> down = [&](const svgscene::Node& n) {
    if (n.is_element()) chain.push_back(&n);
    if (n.is_element() && n.attr("id") == id) return true;
    for (const svgscene::Node& c : n.children)
      if (down(c)) return true;
    if (n.is_element()) chain.pop_back();
    return false;
  };
  if (!down(m.masterScene()->root())) return {};
  svgscene::LengthBasis basis;
  basis.viewportWidth = basis.viewportHeight = basis.rootWidth = basis.rootHeight = 200;
  svgscene::Mat3 w;
  for (const svgscene::Node* n : chain) w = w * svgscene::own_transform(*n, basis);
  const svgscene::Node& r = *chain.back();
  const double x = r.attr_num("x", 0), y = r.attr_num("y", 0);
  const double x2 = x + r.attr_num("width", 0), y2 = y + r.attr_num("height", 0);
  return {w.apply(x, y), w.apply(x2, y), w.apply(x2, y2), w.apply(x, y2)};
}

}  // namespace

// An element that turns about a "transform-origin" (keywords and percentages
// of the view box, lengths, in its style or attribute; with a transform of
// its own or none yet) ends where the transform made by hand puts it, and so
// does one inside a group that turns about its origin.
TEST(ModelTransform, TransformsKeepWhereATransformOriginDrawsTheElement) {
  struct Case {
    const char* name;
    const char* rect;  // attributes of the rect "r" beside its geometry
    const char* group;  // attributes of the group around it
  };
  const Case cases[] = {
      {"keyword", R"x(transform="rotate(45)" transform-origin="center")x", ""},
      {"percentages", R"x(transform="scale(1.5 0.5)" transform-origin="50% 25%")x", ""},
      {"lengths in the style", R"x(transform="rotate(20)" style="transform-origin: 30px 40px")x", ""},
      {"no transform yet", R"x(transform-origin="right bottom")x", ""},
      {"in a turned group", R"x(transform="rotate(10)")x", R"x(transform="rotate(90 100 100) scale(1 2)")x"},
      {"in a group that turns", R"x(transform="rotate(10)")x", R"x(transform="rotate(90)" transform-origin="center")x"},
  };
  for (const Case& c : cases) {
    for (const char* kind : {"rotate", "shear", "reflect", "scale"}) {
      SCOPED_TRACE(std::string(c.name) + " " + kind);
      const std::string drawing = std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 200">)x") +
                                  "<g><title>L</title><g id=\"g\" " + c.group + "><rect id=\"r\" x=\"60\" y=\"70\" " +
                                  "width=\"40\" height=\"20\" " + c.rect + "/></g></g></svg>";
      auto m = loaded(drawing);
      const std::vector<svgscene::Point> before = drawn_corners(*m, "r");
      ASSERT_EQ(before.size(), 4u);
      const double sx = 150, sy = 60, angle = 30, px = 90, py = 110;
      ASSERT_FALSE(m->masterTransformCommit({nid_of(*m, "r")}, kind, sx, sy, angle, std::nullopt, 9, px, py, true,
                                            false, std::nullopt).empty());
      const svgscene::Mat3 t = svgscene::parse_transform(vxm_transform_matrix_text(kind, "", sx, sy, angle, px, py));
      const std::vector<svgscene::Point> after = drawn_corners(*m, "r");
      ASSERT_EQ(after.size(), 4u);
      for (size_t i = 0; i < 4; ++i) {
        const svgscene::Point want = t.apply(before[i].x, before[i].y);
        EXPECT_NEAR(after[i].x, want.x, 1e-6) << "corner " << i;
        EXPECT_NEAR(after[i].y, want.y, 1e-6) << "corner " << i;
      }
      expect_undo_all_restores(*m, drawing);
    }
  }
}

// An uneven scale rewrites the geometry only of what it draws alike either
// way; a scaled stroke, markers and an image fitted in its own aspect keep
// the scale as their transform, their widths as written.
TEST(ModelTransform, UnevenScalesKeepTheTransformWhereGeometryCannotTakeThem) {
  // Each element "e" is 10 x 20 at (10, 20).
  const char* rect = R"x(<rect id="e" x="10" y="20" width="10" height="20" )x";
  const std::string stroked = std::string(rect) + R"x(stroke="black" stroke-width="2"/>)x";
  const std::string inherited = R"x(<g stroke="red">)x" + std::string(rect) + "/></g>";
  const std::string marked =
      R"x(<marker id="m"><rect width="2" height="2"/></marker><path id="e" d="M10 20h10v20" marker-end="url(#m)"/>)x";
  const std::string plain = std::string(rect) + "/>";
  const std::string non_scaling = std::string(rect) + R"x(stroke="black" vector-effect="non-scaling-stroke"/>)x";
  const std::string image = R"x(<image id="e" x="10" y="20" width="10" height="20" href="data:,"/>)x";
  const std::string image_free =
      R"x(<image id="e" x="10" y="20" width="10" height="20" href="data:," preserveAspectRatio="none"/>)x";
  const struct {
    const char* name;
    const std::string& element;
    double sx, sy;
    bool scale_strokes, kept;  // kept: the transform takes the scale
  } cases[] = {
      {"stroked, uneven", stroked, 200, 100, true, true},
      {"stroke inherited, uneven", inherited, 200, 100, true, true},
      {"markers, uneven", marked, 200, 100, false, true},
      {"image in its aspect, uneven", image, 200, 100, false, true},
      {"stroked, even", stroked, 200, 200, true, false},
      {"stroked, widths kept by the option", stroked, 200, 100, false, false},
      {"unstroked, uneven", plain, 200, 100, true, false},
      {"non-scaling stroke, uneven", non_scaling, 200, 100, true, false},
      {"image stretched to its box, uneven", image_free, 200, 100, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string drawing = R"x(<svg xmlns="http://www.w3.org/2000/svg"><g><title>L</title>)x" + c.element +
                                "</g></svg>";
    auto m = loaded(drawing);
    const bool before = m->masterGetScaleStrokes();
    m->masterSetScaleStrokes(c.scale_strokes);
    const std::string e = nid_of(*m, "e");
    const std::string d = by_id(*m, "e")->attr("d");
    ASSERT_FALSE(m->masterTransformCommit({e}, "scale", c.sx, c.sy, 0, std::nullopt, 9, 0, 0, true, false,
                                          std::nullopt).empty());
    m->masterSetScaleStrokes(before);
    const svgscene::Node* el = by_id(*m, "e");
    if (c.kept) {
      EXPECT_EQ(svgscene::parse_transform(el->attr("transform")).a, c.sx / 100);
      EXPECT_EQ(svgscene::parse_transform(el->attr("transform")).d, c.sy / 100);
      EXPECT_EQ(el->attr("x") + el->attr("width") + el->attr("d") + el->attr("stroke-width"),
                (el->has_attr("x") ? std::string("1010") : std::string()) + d +
                    (el->has_attr("stroke-width") ? "2" : ""));
    } else {
      EXPECT_FALSE(el->has_attr("transform")) << el->attr("transform");
    }
    expect_undo_all_restores(*m, drawing);
  }
}

// A transform in error is drawn as none: a command's transform takes its
// place instead of going before it into a list still in error.
TEST(ModelTransform, ATransformInErrorGivesWayToTheCommand) {
  const std::string drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg"><g><title>L</title>)x"
      R"x(<path id="p" d="M30 40L180 155" stroke="green" transform="qwe"/></g></svg>)x";
  for (const char* kind : {"rotate", "reflect", "scale"}) {
    SCOPED_TRACE(kind);
    auto m = loaded(drawing);
    ASSERT_FALSE(m->masterTransformCommit({nid_of(*m, "p")}, kind, 200, 200, 30, std::nullopt, 9, 50, 50, true,
                                          false, std::nullopt).empty());
    EXPECT_EQ(by_id(*m, "p")->attr("transform"), vxm_transform_matrix_text(kind, "", 200, 200, 30, 50, 50));
    expect_undo_all_restores(*m, drawing);
  }
}

namespace {

// The share of pixels of a 200 x 200 draw where two drawings differ.
double differing_share(const std::string& a, const std::string& b) { return test::differing_share(a, b, 200, 200); }

// The drawing with its layer (the first "<g>") wrapped in a group of the
// transform: the edit made by hand.
std::string wrapped_layer(const std::string& drawing, const std::string& transform) {
  const size_t open = drawing.find("<g>");
  const size_t close = drawing.rfind("</svg>");
  return drawing.substr(0, open) + "<g transform=\"" + transform + "\">" + drawing.substr(open, close - open) +
         "</g></svg>";
}

// Every object of the drawing's layer transformed about (100, 100) by each
// kind, as the transform roads do it; the save must draw as the hand-made edit.
void expect_transforms_draw_as_by_hand(const std::string& drawing, const std::vector<std::string>& objects) {
  const struct {
    const char* kind;
    double sx, sy, angle;
  } kinds[] = {{"scale", 150, 150, 0}, {"scale", 140, 70, 0}, {"rotate", 100, 100, 30},
               {"shear", 100, 100, 20}, {"reflect", 100, 100, 0}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(std::string(k.kind) + " " + std::to_string(k.sx) + " " + std::to_string(k.sy));
    auto m = loaded(drawing);
    VXMStrings nids;
    for (const std::string& id : objects) nids.push_back(nid_of(*m, id));
    ASSERT_FALSE(m->masterTransformCommit(nids, k.kind, k.sx, k.sy, k.angle, std::nullopt, 9, 100, 100, true, false,
                                          std::nullopt).empty());
    const std::string matrix = vxm_transform_matrix_text(k.kind, "", k.sx, k.sy, k.angle, 100, 100);
    const std::string saved = m->serializeMasterForSave().value_or("");
    EXPECT_LT(differing_share(saved, wrapped_layer(drawing, matrix)), 0.002) << saved;
    expect_undo_all_restores(*m, drawing);
  }
}

}  // namespace

// A filter image draws the element it names in the filtered element's user
// space with that element's own transform: transformed with the filtered
// element, the named element would take the transform twice there; the
// image draws it through a use that takes the second one back.
TEST(ModelTransform, AFilterImageOfAnElementTransformedTooDrawsItOnce) {
  const std::string drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" )x"
      R"x(height="200"><defs><filter id="f" x="0" y="0" width="1" height="1"><feImage xlink:href="#src"/>)x"
      R"x(</filter></defs><g><title>L</title>)x"
      R"x(<rect id="r" x="40" y="40" width="100" height="100" fill="red" filter="url(#f)"/>)x"
      R"x(<rect id="src" x="20" y="30" width="90" height="60" fill="green"/></g></svg>)x";
  expect_transforms_draw_as_by_hand(drawing, {"r", "src"});
}

// An element whose transform turns about a point of its own box
// (transform-box fill-box or stroke-box, a group's of what it holds) takes a
// transform about another point where readers draw it: the transform is
// written outside the origin its box gives, not the viewport's.
TEST(ModelTransform, ATransformBoxOriginStaysWhereTheElementTurns) {
  const std::string drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><g><title>L</title>)x"
      R"x(<rect id="r" x="120" y="20" width="60" height="20" fill="blue" transform="rotate(90)" )x"
      R"x(style="transform-box:fill-box;transform-origin:center"/>)x"
      R"x(<ellipse id="e" cx="60" cy="150" rx="30" ry="12" fill="green" stroke="black" stroke-width="8" )x"
      R"x(transform="skewX(20)" style="transform-box:stroke-box;transform-origin:25% 75%"/>)x"
      R"x(<g id="g" transform="scale(0.6)" style="transform-box:fill-box;transform-origin:right bottom">)x"
      R"x(<rect x="20" y="20" width="50" height="40" fill="red"/><rect x="60" y="50" width="30" height="30"/></g>)x"
      R"x(</g></svg>)x";
  expect_transforms_draw_as_by_hand(drawing, {"r", "e", "g"});
}

// A transform's preview takes the commit's steps: a text on a path scaled,
// skewed or flipped with its path draws as the commit draws it, its glyphs
// transformed with the path.
TEST(ModelTransform, PreviewDrawsTextOnAPathAsTheCommitDoes) {
  const std::string drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" )x"
      R"x(height="200"><g><title>L</title><path id="p" d="M20 120C60 60 120 60 180 120" fill="none"/>)x"
      R"x(<text id="t" font-size="30" font-family="DejaVu Sans"><textPath xlink:href="#p">WWWWWW</textPath>)x"
      R"x(</text></g></svg>)x";
  for (const char* kind : {"scale", "shear", "reflect"}) {
    SCOPED_TRACE(kind);
    auto m = loaded(drawing);
    const VXMStrings both{nid_of(*m, "p"), nid_of(*m, "t")};
    const double sx = 160, sy = 60, angle = 25;
    ASSERT_TRUE(m->masterTransformPreview(both, kind, sx, sy, angle, std::nullopt, 9));
    const std::string previewed = svgscene::serialize_document(m->masterScene()->root());
    m->masterTransformClearPreview();
    ASSERT_FALSE(m->masterTransformCommit(both, kind, sx, sy, angle, std::nullopt, 9, false, std::nullopt).empty());
    const std::string committed = m->serializeMasterForSave().value_or("");
    EXPECT_LT(differing_share(previewed, committed), 0.002) << previewed << "\n" << committed;
    // (The text draws: the comparison is not of two empty pictures.)
    EXPECT_GT(differing_share(committed, drawing), 0.01);
  }
}

// A text on two paths follows both: each path it lies on is wrapped or
// turned with it, not one of them scaled a second time. A text that also
// draws after its path (where readers place it each their own way) takes
// the transform itself, even a turn, its path wrapped; so does a text inside
// a group transformed with its path.
TEST(ModelTransform, TextOnSeveralPathsOrWithTextAfterItsPathDrawsAsByHand) {
  const std::string head =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" )x"
      R"x(height="200"><g><title>L</title><path id="p1" d="M20 70C60 30 120 30 180 70" fill="none" stroke="gray"/>)x"
      R"x(<path id="p2" d="M20 130C60 90 120 90 180 130" fill="none" stroke="gray"/>)x";
  const std::string two_paths = head +
      R"x(<text id="t" font-size="24" font-family="DejaVu Sans"><textPath xlink:href="#p1">WWWWWW</textPath>)x"
      R"x( <textPath xlink:href="#p2">MMMMMM</textPath></text></g></svg>)x";
  expect_transforms_draw_as_by_hand(two_paths, {"p1", "p2", "t"});
  const std::string text_after = head +
      R"x(<text id="t" font-size="24" font-family="DejaVu Sans"><textPath xlink:href="#p1">WWW</textPath>)x"
      R"x(<tspan>MM</tspan></text></g></svg>)x";
  expect_transforms_draw_as_by_hand(text_after, {"p1", "p2", "t"});
  // A text inside a group transformed with its path.
  const std::string in_group = head +
      R"x(<g id="tg"><text font-size="24" font-family="DejaVu Sans"><textPath xlink:href="#p1">WWWWWW</textPath>)x"
      R"x(</text></g></g></svg>)x";
  expect_transforms_draw_as_by_hand(in_group, {"p1", "p2", "tg"});
  auto m = loaded(text_after);
  ASSERT_FALSE(m->masterTransformCommit({nid_of(*m, "p1"), nid_of(*m, "p2"), nid_of(*m, "t")}, "rotate", 100, 100,
                                        30, std::nullopt, 9, 100, 100, true, false, std::nullopt).empty());
  EXPECT_TRUE(by_id(*m, "t")->has_attr("transform"));
  EXPECT_FALSE(by_id(*m, "p1")->has_attr("transform"));
}

// A transform on an svg element inside the drawing is drawn by readers of
// SVG 2 alone, and readers place a use's copy of a transformed one each
// their own way: the element goes into a group that takes the transform,
// itself left as written, and a use of it takes the transform as any
// element does; both draw where the transform puts them.
TEST(ModelTransform, AnSvgElementInsideTheDrawingTakesTheTransformThroughAGroup) {
  const std::string drawing =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><g><title>L</title>)x"
      R"x(<svg id="s"><circle cx="50" cy="50" r="40"/></svg><use id="u" xlink:href="#s" x="100" y="50"/>)x"
      R"x(</g></svg>)x";
  for (const char* kind : {"rotate", "scale"}) {
    SCOPED_TRACE(kind);
    auto m = loaded(drawing);
    ASSERT_FALSE(m->masterTransformCommit({nid_of(*m, "s"), nid_of(*m, "u")}, kind, 150, 150, 30, std::nullopt, 9,
                                          100, 100, true, false, std::nullopt).empty());
    const svgscene::Mat3 t = svgscene::parse_transform(vxm_transform_matrix_text(kind, "", 150, 150, 30, 100, 100));
    const svgscene::Node* s = by_id(*m, "s");
    EXPECT_FALSE(s->has_attr("transform"));
    const svgscene::Node* holder = find_by_attr(m->masterScene()->root(), "transform", svgscene::matrix_string(t));
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->tag, svgscene::kTagG);
    ASSERT_EQ(holder->children.size(), 1u);
    EXPECT_EQ(holder->children[0].attr("id"), "s");
    // The use's copy: its own transform, then its x and y.
    const svgscene::Node* u = by_id(*m, "u");
    const svgscene::Mat3 drawn = svgscene::parse_transform(u->attr("transform")) *
                                 svgscene::Mat3::translate(u->attr_num("x", 0), u->attr_num("y", 0));
    const svgscene::Mat3 wanted = t * svgscene::Mat3::translate(100, 50);
    for (auto [got, want] : {std::pair{drawn.a, wanted.a}, {drawn.b, wanted.b}, {drawn.c, wanted.c},
                             {drawn.d, wanted.d}, {drawn.e, wanted.e}, {drawn.f, wanted.f}})
      EXPECT_NEAR(got, want, 1e-9);
    expect_undo_all_restores(*m, drawing);
  }
}

namespace {

struct TreeShape {
  int elements = 0, depth = 0, transforms = 0;
};

// The count of elements, the depth of the deepest and the items of their
// transform lists in a saved drawing.
TreeShape tree_shape(const std::string& saved) {
  TreeShape out;
  const svgscene::Document doc = svgscene::parse_svg(saved);
  std::vector<std::pair<const svgscene::Node*, int>> stack{{&doc.root, 0}};
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    out.depth = std::max(out.depth, depth);
    for (const svgscene::Node& c : n->children)
      if (c.is_element()) {
        ++out.elements;
        out.transforms += int(std::count(c.attr("transform").begin(), c.attr("transform").end(), '('));
        stack.push_back({&c, depth + 1});
      }
  }
  return out;
}

}  // namespace

// What a transform reaches through a group of its own (the path of a text
// that also draws after it, an svg element inside the drawing) or through a
// use of its own (a filter image of an element transformed too) keeps one
// of each however often it is transformed: ten turns of a tenth of a turn,
// or ten flips, save as many elements, as deep and with as many transforms as
// one does, and draw as the source.
TEST(ModelTransform, RepeatedTransformsKeepOneWrapOfEach) {
  const std::string head =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" )x"
      R"x(height="200">)x";
  const struct {
    const char* name;
    std::string drawing;
    std::vector<std::string> objects;
  } cases[] = {
      {"text after its path",
       head + R"x(<g><title>L</title><path id="p" d="M20 70C60 30 120 30 180 70" fill="none" stroke="gray"/>)x"
              R"x(<text id="t" font-size="24" font-family="DejaVu Sans"><textPath xlink:href="#p">WWW</textPath>)x"
              R"x(<tspan>MM</tspan></text></g></svg>)x",
       {"p", "t"}},
      {"svg element",
       head + R"x(<g><title>L</title><svg id="s" x="20" y="30"><rect width="90" height="40" fill="blue"/></svg>)x"
              R"x(</g></svg>)x",
       {"s"}},
      {"filter image",
       head + R"x(<defs><filter id="f" x="0" y="0" width="1" height="1"><feImage xlink:href="#src"/></filter>)x"
              R"x(</defs><g><title>L</title>)x"
              R"x(<rect id="r" x="40" y="40" width="100" height="100" fill="red" filter="url(#f)"/>)x"
              R"x(<rect id="src" x="20" y="30" width="90" height="60" fill="green"/></g></svg>)x",
       {"r", "src"}},
  };
  for (const auto& c : cases)
    for (const char* kind : {"rotate", "reflect"}) {
      SCOPED_TRACE(std::string(c.name) + " " + kind);
      auto m = loaded(c.drawing);
      VXMStrings nids;
      for (const std::string& id : c.objects) nids.push_back(nid_of(*m, id));
      auto turn = [&] {
        ASSERT_FALSE(m->masterTransformCommit(nids, kind, 100, 100, 36, std::nullopt, 9, 100, 100, true, false,
                                              std::nullopt).empty());
      };
      turn();
      const std::string once = m->serializeMasterForSave().value_or("");
      for (int i = 1; i < 10; ++i) turn();
      const std::string ten = m->serializeMasterForSave().value_or("");
      const TreeShape a = tree_shape(once), b = tree_shape(ten);
      EXPECT_EQ(b.elements, a.elements) << ten;
      EXPECT_EQ(b.depth, a.depth) << ten;
      EXPECT_EQ(b.transforms, a.transforms) << ten;
      EXPECT_LT(differing_share(ten, c.drawing), 0.002) << ten;
      // (One turn or flip moves the picture: it is not compared with itself.)
      EXPECT_GT(differing_share(once, c.drawing), 0.01);
    }
}
