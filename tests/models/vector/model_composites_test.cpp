// Path effects, compound paths, conversion, bounding-box reset, blends, crop
// marks, symbols and library shapes through the model: clamps, refusals,
// saved text, labels and pictures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_test_util.h"
#include "scene/core/writer.h"
#include "scene/structure/structure_test_util.h"

using vxmtest::by_id;
using vxmtest::by_nid;
using vxmtest::loaded;
using vxmtest::nid_of;

namespace {

// Checks the composite operations of the model on small drawings built in place. Each test loads a
// drawing, finds its elements by id, passes their nids to a command, and then looks at the
// returned nids, the attributes, the undo label or the undo cursor. A refusal shows as an empty
// answer, and several tests also check that it adds no undo step. Where a command should only
// restructure, stest::picture_change runs it in a callback and reports how far the picture moved.
std::string model_composites_drawing(const std::string& body) {
  // The body goes inside a titled group with id L, which some tests also use as an element that is
  // not a symbol.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">\n<g id=\"L\"><title>Layer</title>\n" +
         body + "\n</g>\n</svg>\n";
}

// The geometry is a closed square from (10, 10) to (60, 60), so each effect starts from four
// straight sides.
const char* kStar = "<path id=\"p\" d=\"M10 10 L60 10 L60 60 L10 60 Z\" fill=\"red\"/>";

// The path data one effect leaves on the star path; "" when refused.
std::string effect_d(const std::function<VXMStrings(VXMSkiaModel&, const VXMStrings&)>& run) {
  // Each call loads its own copy, so two results differ only through the arguments and not through
  // an earlier effect.
  auto m = loaded(model_composites_drawing(kStar));
  const VXMStrings out = run(*m, {nid_of(*m, "p")});
  if (out.empty()) {
    // A refused effect must leave no undo step. EXPECT is used because gtest's ASSERT macros
    // cannot return from a function that yields a string.
    EXPECT_FALSE(m->canUndo());
    return "";
  }
  // Looked up by the original id, so the effect has to keep that id on the path it rewrites.
  return by_id(*m, "p")->attr("d");
}

}  // namespace

// Values beyond the clamps act as the clamp; values that do nothing refuse.
TEST(ModelComposites, EffectClampsAndRefusals) {
  auto punk = [](double a) { return effect_d([a](VXMSkiaModel& m, const VXMStrings& n) { return m.masterPunkBloat(n, a); }); };
  auto twirl = [](double a) { return effect_d([a](VXMSkiaModel& m, const VXMStrings& n) { return m.masterTwirl(n, a); }); };
  auto zig = [](int r) { return effect_d([r](VXMSkiaModel& m, const VXMStrings& n) { return m.masterZigZag(n, 4, r, false); }); };
  // 500 acts as 200. The next line shows that the limit does not already bite at 100, since 200
  // and 100 give different paths.
  EXPECT_EQ(punk(500), punk(200));
  EXPECT_NE(punk(200), punk(100));
  EXPECT_EQ(punk(0), "");
  EXPECT_EQ(twirl(4000), twirl(3600));
  EXPECT_EQ(zig(250), zig(100));
  EXPECT_EQ(zig(0), "");
  auto tweak = [](uint32_t seed, bool any) {
    return effect_d([=](VXMSkiaModel& m, const VXMStrings& n) { return m.masterTweak(n, 5, 5, any, any, any, seed); });
  };
  // The seed alone decides the random part: the same seed repeats the path, another one changes
  // it. With all three switches off there is nothing to move, so the effect refuses.
  EXPECT_EQ(tweak(7, true), tweak(7, true));
  EXPECT_NE(tweak(7, true), tweak(8, true));
  EXPECT_EQ(tweak(7, false), "");
  auto rough = [](double dev) {
    return effect_d([dev](VXMSkiaModel& m, const VXMStrings& n) { return m.masterRoughen(n, 5, dev, 3); });
  };
  // No seed is passed here, so two runs with equal arguments must still agree.
  EXPECT_EQ(rough(2), rough(2));
  EXPECT_EQ(rough(0), "");
  // Trimming from 0 to 1 keeps the whole path and so counts as doing nothing.
  EXPECT_EQ(effect_d([](VXMSkiaModel& m, const VXMStrings& n) { return m.masterTrimPath(n, 0, 1, false); }), "");
  EXPECT_NE(effect_d([](VXMSkiaModel& m, const VXMStrings& n) { return m.masterTrimPath(n, 0.2, 0.6, true); }), "");
  EXPECT_EQ(effect_d([](VXMSkiaModel& m, const VXMStrings& n) { return m.masterFreeDistort(n, 0, 0, 0, 0, 0, 0, 0, 0); }), "");

  // Unknown stamps and styles are the circle and the plain placement.
  auto pattern = [](int stamp, int style) {
    auto m = loaded(model_composites_drawing(kStar));
    // The result is read through the returned nid, not through id p, because the stamps arrive as
    // an element of their own.
    const VXMStrings out = m->masterPatternAlongPath({nid_of(*m, "p")}, stamp, 4, 10, 0, style);
    EXPECT_EQ(m->undoLabel(), "Pattern Along Path");
    return out.empty() ? std::string() : by_nid(*m, out[0])->attr("d");
  };
  // Stamp 7 and style 5 fall back to 0 and 0. The line after it proves that a known stamp does
  // change the outcome.
  EXPECT_EQ(pattern(7, 5), pattern(0, 0));
  EXPECT_NE(pattern(1, 0), pattern(0, 0));
}

// Making and releasing compound paths of subpaths opened by a relative "m"
// keeps every subpath where it stood.
TEST(ModelComposites, CompoundPathsKeepRelativeSubpathsInPlace) {
  // In path a the pairs after the relative m are relative lines. In path b, z returns the pen to
  // (50, 50), so "m30 0" opens the next subpath at (80, 50). Joining or splitting the data without
  // resolving this would shift it.
  const std::string text = model_composites_drawing(
      "<path id=\"a\" d=\"m10 10 20 0 0 20 z\" fill=\"green\"/>\n"
      "<path id=\"b\" d=\"m50 50 h20 v20 h-20 z m30 0 h10 v10 h-10 z\" fill=\"green\"/>");
  auto m = loaded(text);
  VXMStrings made;
  EXPECT_EQ(stest::picture_change(*m->masterScene(), 200, 200, 8,
                                  [&] { made = m->masterCompoundMake({nid_of(*m, "a"), nid_of(*m, "b")}); }),
            0);
  ASSERT_EQ(made.size(), 1u);
  const svgscene::Node* compound = by_nid(*m, made[0]);
  EXPECT_EQ(compound->attr("fill"), "green");
  // The compound takes the even-odd rule, although the source paths carried no fill-rule.
  EXPECT_EQ(compound->attr("fill-rule"), "evenodd");
  VXMStrings released;
  EXPECT_EQ(stest::picture_change(*m->masterScene(), 200, 200, 8,
                                  [&] { released = m->masterCompoundRelease(made); }),
            0);
  // One subpath from a and two from b make three. The last is b's second one, whose start is 50 +
  // 30 = 80 across and 50 down.
  ASSERT_EQ(released.size(), 3u);
  EXPECT_EQ(by_nid(*m, released[2])->attr("d").substr(0, 7), "M80,50 ") << "absolute where it stood";
  EXPECT_EQ(m->undoLabel(), "Release compound path");
  vxmtest::expect_undo_all_restores(*m, text);

  std::string many;
  // Writes 65 subpaths, starting at x = 0 to 64. That is more than a release accepts, and it is
  // refused as a whole with no undo step.
  for (int i = 0; i < 65; ++i) many += "M" + std::to_string(i) + " 0 h1 v1 z ";
  auto big = loaded(model_composites_drawing("<path id=\"p\" d=\"" + many + "\"/>"));
  EXPECT_TRUE(big->masterCompoundRelease({nid_of(*big, "p")}).empty());
  EXPECT_FALSE(big->canUndo());
}

TEST(ModelComposites, ConvertAndResetBoundingBoxKeepThePicture) {
  // The rotation of r turns about its own centre: 20 + 40/2 = 40 and 20 + 30/2 = 35. Shape s is
  // only scaled, while e is skewed, which the reset does accept.
  auto m = loaded(model_composites_drawing(
      "<rect id=\"r\" x=\"20\" y=\"20\" width=\"40\" height=\"30\" rx=\"5\" fill=\"red\" transform=\"rotate(30 40 35)\"/>\n"
      "<rect id=\"s\" x=\"100\" y=\"20\" width=\"20\" height=\"20\" transform=\"scale(2)\"/>\n"
      "<ellipse id=\"e\" cx=\"50\" cy=\"150\" rx=\"30\" ry=\"20\" stroke=\"black\" stroke-width=\"3\" transform=\"skewX(20)\"/>"));
  const std::string s = nid_of(*m, "s");
  EXPECT_FALSE(m->masterCanResetBoundingBox({s}));
  EXPECT_TRUE(m->masterResetBoundingBox({s}).empty()) << "a scale is no rotation";
  EXPECT_FALSE(m->canUndo());
  const VXMStrings list{nid_of(*m, "r"), nid_of(*m, "e")};
  EXPECT_TRUE(m->masterCanResetBoundingBox(list));
  VXMStrings out;
  // A small change is tolerated instead of none, as the rounded corners and the ellipse are
  // redrawn as path data.
  EXPECT_LE(stest::picture_change(*m->masterScene(), 200, 200, 64, [&] { out = m->masterResetBoundingBox(list); }), 40);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(by_id(*m, "r")->name, "path");
  // The reset works the transform into the coordinates, so the attribute must go; left in place,
  // it would apply twice.
  EXPECT_FALSE(by_id(*m, "r")->has_attr("transform"));
  // Puts the rect and the ellipse back, so the conversion below starts from shapes and not from
  // the paths made by the reset. The nids in list still name them.
  ASSERT_TRUE(m->undo());
  EXPECT_LE(stest::picture_change(*m->masterScene(), 200, 200, 64, [&] { out = m->masterConvertToPath(list); }), 40);
  const svgscene::Node* r = by_id(*m, "r");
  EXPECT_EQ(r->name, "path");
  // Unlike the reset, conversion leaves the transform alone and rewrites only the shape; rx
  // disappears because its rounding is now in the path data.
  EXPECT_EQ(r->attr("transform"), "rotate(30 40 35)");
  EXPECT_FALSE(r->has_attr("rx"));
  EXPECT_EQ(m->undoLabel(), "Convert to Path");
}

TEST(ModelComposites, BlendStepsAreClamped) {
  const std::string body =
      "<rect id=\"a\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>\n"
      "<rect id=\"b\" x=\"100\" y=\"0\" width=\"10\" height=\"10\" fill=\"#0000ff\"/>\n<text id=\"t\">x</text>";
  // Both ends of the range: 0 steps is stored as 1 and 1000 as 256.
  for (const auto& [steps, stored] : std::vector<std::pair<int64_t, std::string>>{{0, "1"}, {1000, "256"}}) {
    auto m = loaded(model_composites_drawing(body));
    const VXMStrings out = m->masterBlendMake({nid_of(*m, "a"), nid_of(*m, "b")}, steps);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(by_nid(*m, out[0])->attr("data-vxm-blendobj-steps"), stored);
    EXPECT_EQ(m->undoLabel(), "Make Blend");
    EXPECT_EQ(m->masterBlendCaps(out)["steps"], std::stoi(stored));
    const VXMStrings keys = m->masterBlendRelease(out);
    // Release hands back the two key objects in their original order and under their original
    // nids.
    EXPECT_EQ(keys, (VXMStrings{nid_of(*m, "a"), nid_of(*m, "b")}));
  }
  auto m = loaded(model_composites_drawing(body + "<g id=\"bl\" data-vxm-blendobj=\"1\" data-vxm-blendobj-steps=\"abc\"/>"));
  // Steps that are not a number read as 8. An empty group carrying the blend mark is enough to be
  // releasable, and on its own it cannot make a new blend.
  EXPECT_EQ(m->masterBlendCaps({nid_of(*m, "bl")}), (nlohmann::json{{"make", false}, {"release", true}, {"steps", 8}}));
  // A rect paired with a text element cannot be blended.
  EXPECT_EQ(m->masterBlendCaps({nid_of(*m, "a"), nid_of(*m, "t")})["make"], false);
}

TEST(ModelComposites, CropMarksSurroundTheObjectsOnce) {
  auto m = loaded(model_composites_drawing("<rect id=\"r\" x=\"10\" y=\"10\" width=\"100\" height=\"50\"/>"));
  const VXMStrings arg{nid_of(*m, "r")};
  EXPECT_EQ(m->masterCropMarksCaps(arg), (nlohmann::json{{"make", true}, {"release", false}}));
  // The command answers with the objects it was given, not with the marks.
  EXPECT_EQ(m->masterCropMarksMake(arg), arg);
  EXPECT_EQ(m->masterCropMarksMake(arg), arg);
  EXPECT_EQ(m->undoLabel(), "Make Crop Marks");
  // Kept in a local for as long as the raw node pointers below are in use.
  auto scene = m->masterScene();
  std::vector<const svgscene::Node*> groups;
  // Depth-first walk with an explicit stack. Holding pointers to children is fine because nothing
  // edits the tree meanwhile.
  std::vector<const svgscene::Node*> stack{&scene->root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && !n->attr("data-vxm-crop-marks").empty()) groups.push_back(n);
    for (const svgscene::Node& c : n->children) stack.push_back(&c);
  }
  ASSERT_EQ(groups.size(), 1u) << "the second set replaces the first";
  std::vector<const svgscene::Node*> lines;
  for (const svgscene::Node& c : groups[0]->children)
    if (c.is_element()) lines.push_back(&c);
  // Two lines for each of the four corners.
  ASSERT_EQ(lines.size(), 8u);
  auto coords = [](const svgscene::Node* l) {
    return l->attr("x1") + " " + l->attr("y1") + " " + l->attr("x2") + " " + l->attr("y2");
  };
  // The box runs from 10 to 110 across and 10 to 60 down. Marks begin 3 units outside it and are
  // 18 long: 10 - 3 = 7 back to -11 on the left, and 60 + 3 = 63 down to 81 below.
  EXPECT_EQ(coords(lines[0]), "-11 10 7 10");
  EXPECT_EQ(coords(lines[7]), "110 63 110 81");
  EXPECT_EQ(m->masterCropMarksCaps(arg)["release"], true);
  EXPECT_TRUE(m->masterCropMarksMake({groups[0]->attr("data-vxm-nid")}).empty()) << "the old marks alone";
  EXPECT_TRUE(m->masterCropMarksRelease());
  // The first release removed the marks, so a second one has nothing to do and says so.
  EXPECT_FALSE(m->masterCropMarksRelease());
}

TEST(ModelComposites, SymbolsFromArtworkAndTheirCommands) {
  auto m = loaded(model_composites_drawing("<rect id=\"r\" x=\"10\" y=\"20\" width=\"30.5\" height=\"40\"/>\n<circle id=\"c\" cx=\"100\" cy=\"100\" r=\"5\"/>"));
  VXMStrings use;
  EXPECT_EQ(stest::picture_change(*m->masterScene(), 200, 200, 0, [&] { use = m->masterSymbolCreate({nid_of(*m, "r")}); }), 0);
  ASSERT_EQ(use.size(), 1u);
  const svgscene::Node* u = by_nid(*m, use[0]);
  // The instance has the same box as the symbol's viewBox, so the content is drawn at scale 1 and
  // in place. The width of 30.5 shows that fractions survive.
  EXPECT_EQ(u->attr("x") + " " + u->attr("y") + " " + u->attr("width") + " " + u->attr("height"), "10 20 30.5 40");
  // Drops the leading # to get the bare id.
  const std::string sid = u->attr("href").substr(1);
  EXPECT_EQ(by_id(*m, sid)->attr("viewBox"), "10 20 30.5 40");

  const VXMOptString copy = m->masterSymbolDuplicate(sid, std::string());
  ASSERT_TRUE(copy);
  // With an empty name the copy is titled after its own new id.
  EXPECT_EQ(svgscene::serialize(by_id(*m, *copy)->children.front()), "<title>" + *copy + "</title>");
  // Two refusals: an empty name, and an id that belongs to a group and not to a symbol.
  EXPECT_FALSE(m->masterSymbolRename(sid, std::string()));
  EXPECT_FALSE(m->masterSymbolRename(std::string("L"), std::string("x")));
  EXPECT_TRUE(m->masterSymbolRename(sid, std::string("Star")));

  VXMStrings broken;
  EXPECT_EQ(stest::picture_change(*m->masterScene(), 200, 200, 0, [&] { broken = m->masterBreakLinkToSymbol(use); }), 0);
  ASSERT_EQ(broken.size(), 1u);
  // Brings the instance back; the cursor read next is then the baseline for showing that a circle,
  // which links to nothing, adds no step.
  ASSERT_TRUE(m->undo());
  const int64_t steps = m->undoCursor();
  EXPECT_TRUE(m->masterBreakLinkToSymbol({nid_of(*m, "c")}).empty());
  EXPECT_EQ(m->undoCursor(), steps);
}

TEST(ModelComposites, DeletingASymbolTakesItsInstancesInOneStep) {
  // The instances mix href and xlink:href, and both spellings must be found. The use of #t refers
  // to another id and has to stay.
  auto m = loaded(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
      "<defs><symbol id=\"s\"><rect width=\"5\" height=\"5\"/></symbol></defs><g id=\"L\"><title>L</title>"
      "<use xlink:href=\"#s\"/><use href=\"#s\"/><use xlink:href=\"#s\" x=\"9\"/><use href=\"#t\"/></g></svg>");
  const int64_t before = m->undoCursor();
  EXPECT_TRUE(m->masterSymbolDelete(std::string("s")));
  // The symbol and its three instances go in a single step, so one undo would bring them all back.
  EXPECT_EQ(m->undoCursor(), before + 1);
  EXPECT_EQ(m->undoLabel(), "Delete Symbol");
  const std::string text = m->serializeMasterForSave().value_or("");
  // The closing quote makes the search match the exact id in either attribute.
  EXPECT_EQ(text.find("#s\""), std::string::npos);
  EXPECT_NE(text.find("#t\""), std::string::npos);
  EXPECT_FALSE(m->masterSymbolDelete(std::string("L")));
}

TEST(ModelComposites, LibraryShapesAreSizedCentredAndUndone) {
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"L\"><title>L</title></g></svg>";
  auto m = loaded(text);
  // With the stroke set to none, the placed path must carry neither stroke nor stroke-linejoin.
  m->setCurrentShapePaintFill(std::string("#ff0000"), std::string("none"));
  const VXMOptString nid = m->masterPlaceShapePath(std::string("M0 0 L10 0 L10 5 Z"), 0, 0, 300, std::nullopt);
  ASSERT_TRUE(nid);
  const svgscene::Node* p = by_nid(*m, *nid);
  // The 10 by 5 shape is scaled by 15 to 150 by 75, so it spans 200 - 75 to 200 + 75 and 150 -
  // 37.5 to 150 + 37.5.
  EXPECT_EQ(p->attr("d"), "M 125 112.5 L 275 112.5 L 275 187.5 Z") << "150 across, centred at (200, 150)";
  EXPECT_FALSE(p->has_attr("stroke"));
  EXPECT_FALSE(p->has_attr("stroke-linejoin"));
  EXPECT_TRUE(p->has_attr("stroke-width"));
  EXPECT_EQ(m->undoLabel(), "Place Symbol");

  const VXMStrings use = m->masterPlaceLibrarySymbol(std::string("M0 0 L10 0"), std::string("star"),
                                                     std::string("A & B"), 20, 100, 100, std::nullopt);
  ASSERT_EQ(use.size(), 1u);
  const svgscene::Node* symbol = by_id(*m, "star");
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->attr("viewBox"), "4e+01 5e+01 2e+01 1") << "a flat shape gets a height of 1";
  EXPECT_EQ(svgscene::serialize(symbol->children.front()), "<title>A &amp; B</title>");
  // Filled, as the library's picture of it, whatever the current paint;
  // no stroke reaches past the symbol's box.
  const svgscene::Node& shape = symbol->children.back();
  EXPECT_EQ(shape.attr("fill"), "#000000");
  EXPECT_FALSE(shape.has_attr("stroke"));
  const VXMStrings again = m->masterPlaceLibrarySymbol(std::string("M0 0 L10 0"), std::string("star"),
                                                       std::string(), 20, 100, 100, std::nullopt);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(by_nid(*m, again[0])->attr("href"), "#star") << "a used id gives a fresh one";
  // A lone Z has no extent to scale, so nothing is placed.
  EXPECT_TRUE(m->masterPlaceShapePath(std::string("Z"), 10, 10, 10, std::nullopt) == std::nullopt);
  vxmtest::expect_undo_all_restores(*m, text);
}
