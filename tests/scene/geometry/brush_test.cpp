// Brush stamp layout, brush-stroke groups, and the pencil, Brush Stroke and
// Remove Brush commands.
#include "scene/core/writer.h"
#include "scene/geometry/arc_sampler.h"
#include "scene/geometry/brush.h"
#include "scene/geometry/copy_budget.h"
#include "scene/geometry/curve_fit.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/pencil.h"
#include "undo_step.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace svgscene;

namespace {

// Most tests lean on the numbers of this pair: along 100 units, a default BrushDef puts a stamp at
// each 12.5 units, so nine stamps with both ends covered. Changing the length or the box changes
// nearly every expected string and count below.
const PolylineSampler kLine({{0, 0}, {100, 0}});
// The centre (5,5) is the default pivot, which is why expected transforms end in translate(-5,-5):
// the art is first moved so its pivot lies on the origin, then scaled, turned and carried to the
// spine point.
const ArtBox kBox{0, 0, 10, 10};
// The art fills kBox exactly. Its single fill colour also makes it suitable for tinting, as the
// exact markup test does.
const char* kSquareArt = R"(<path d="M0 0H10V10H0Z" fill="#f00"/>)";

// Keeps only the placement, so a whole layout can be compared with a list of strings. Opacity and
// index are dropped and need their own checks.
std::vector<std::string> transforms(const std::vector<BrushStamp>& stamps) {
  std::vector<std::string> out;
  for (const BrushStamp& s : stamps) out.push_back(s.transform);
  return out;
}

}  // namespace

TEST(BrushLayout, Distributions) {
  BrushDef def;
  std::vector<std::string> fixed;
  // The numbers must be formatted as the layout formats them, at most three decimals and no
  // trailing zeros: i = 1 gives 12.5 and i = 2 gives 25.
  for (int i = 0; i <= 8; ++i) fixed.push_back("translate(" + fmt_milli(12.5 * i) + ",0) translate(-5,-5)");
  EXPECT_EQ(transforms(layout_brush_stamps(kLine, kBox, def)), fixed);

  // Fit rounds to a whole number of gaps so that the last stamp lands on the end: 100 / 30 is
  // about 3.33, so three gaps of 33.333 and four stamps.
  def.space_type = BrushSpacing::Fit;
  def.spacing = 30;
  EXPECT_EQ(transforms(layout_brush_stamps(kLine, kBox, def)),
            (std::vector<std::string>{"translate(0,0) translate(-5,-5)", "translate(33.333,0) translate(-5,-5)",
                                      "translate(66.667,0) translate(-5,-5)", "translate(100,0) translate(-5,-5)"}));
  // Scale uses the same fitted gaps but resizes the art by the ratio of real to wanted spacing:
  // 33.333 / 30 = 1.111.
  def.space_type = BrushSpacing::Scale;
  EXPECT_EQ(layout_brush_stamps(kLine, kBox, def)[1].transform, "translate(33.333,0) scale(1.111) translate(-5,-5)");

  def = BrushDef{};
  def.space_type = BrushSpacing::Count;
  // With one stamp there is no gap to divide the length by. The stamp goes to the start of the
  // spine; from two on, both ends are taken.
  def.count = 1;
  EXPECT_EQ(transforms(layout_brush_stamps(kLine, kBox, def)),
            (std::vector<std::string>{"translate(0,0) translate(-5,-5)"}));
  def.count = 2;
  EXPECT_EQ(layout_brush_stamps(kLine, kBox, def).back().transform, "translate(100,0) translate(-5,-5)");

  def = BrushDef{};
  // The vertical pivot fraction counts upwards from the bottom, while y grows downwards in the
  // drawing. A value of 0 therefore means y = 10 and gives translate(-5,-10).
  def.rot_center_y = 0;  // the pivot sits on the bottom edge of the box
  EXPECT_EQ(layout_brush_stamps(kLine, kBox, def)[0].transform, "translate(0,0) translate(-5,-10)");
  // A spine running down has a direction of 90 degrees, and the default brush follows it. On kLine
  // the angle is 0 and no rotate is written at all.
  const PolylineSampler down({{0, 0}, {0, 100}});
  EXPECT_EQ(layout_brush_stamps(down, kBox, BrushDef{})[1].transform, "translate(0,12.5) rotate(90) translate(-5,-5)");

  // Input that cannot be laid out gives an empty list instead of an error: a spine of one point
  // has no length, a box of zero size has no extent, and a NaN coordinate would spread into the
  // transforms.
  EXPECT_TRUE(layout_brush_stamps(PolylineSampler({{0, 0}}), kBox, BrushDef{}).empty());
  EXPECT_TRUE(layout_brush_stamps(kLine, ArtBox{0, 0, 0, 0}, BrushDef{}).empty());
  EXPECT_TRUE(layout_brush_stamps(PolylineSampler({{0, 0}, {std::nan(""), 0}}), kBox, BrushDef{}).empty());
  def = BrushDef{};
  def.rot_style = BrushRotation::Rotate;
  def.rot_step = HUGE_VAL;  // stamps are refused, not written with rotate(0)
  EXPECT_TRUE(layout_brush_stamps(kLine, kBox, def).empty());
  // The profile is well formed in shape, with two positions and two speeds, so it gets past a
  // length check. The NaN shows up only once a speed is used for the stamp size.
  const VelocityProfile nan_speed{{0, 1}, {std::nan(""), 1}};
  def = BrushDef{};
  def.size_velocity = 50;
  EXPECT_TRUE(layout_brush_stamps(kLine, kBox, def, &nan_speed).empty());
}

// Covers what varies from stamp to stamp: the fade along the stroke, the piece of art chosen, and
// the random draws.
TEST(BrushLayout, FadeCycleAndSeeds) {
  BrushDef def;
  // A fade starting at 0 covers the whole stroke. Opacity begins at 0 but the scale begins at
  // 0.05, so the transform never collapses to zero size; at the end the scale is 1 and is left out
  // of the string.
  def.fade_start = 0;
  const std::vector<BrushStamp> faded = layout_brush_stamps(kLine, kBox, def);
  EXPECT_EQ(faded.front().transform, "translate(0,0) scale(0.05) translate(-5,-5)");
  EXPECT_EQ(faded.front().opacity, 0);
  EXPECT_EQ(faded.back().transform, "translate(100,0) translate(-5,-5)");
  EXPECT_EQ(faded.back().opacity, 1);

  def = BrushDef{};
  def.markups = {"<rect/>", "<circle/>"};
  def.cycle = BrushCycle::Cycle;
  std::vector<int32_t> idx;
  // The index points into the list of markups, so nine stamps over two pieces alternate and end on
  // piece 0 again.
  for (const BrushStamp& s : layout_brush_stamps(kLine, kBox, def)) idx.push_back(s.index);
  EXPECT_EQ(idx, (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 0, 1, 0}));
  def.cycle = BrushCycle::All;
  // An index of -1 means that no single piece was picked. It is given for All, and also below for
  // Cycle when the list holds one piece and there is nothing to alternate.
  EXPECT_EQ(layout_brush_stamps(kLine, kBox, def)[1].index, -1);
  def.markups = {"<rect/>"};
  def.cycle = BrushCycle::Cycle;
  EXPECT_EQ(layout_brush_stamps(kLine, kBox, def)[1].index, -1);

  // Seed 0 is the default seed: every random variant gives the same stamps.
  def = BrushDef{};
  // Turns on every random choice at once: piece, spacing, offset, turn, scale and opacity. One
  // draw added or reordered for any of them would shift the ones after it.
  def.markups = {"<rect/>", "<circle/>"};
  def.cycle = BrushCycle::Random;
  def.space_type = BrushSpacing::ScaleRand;
  def.offset_jitter = 3;
  def.rot_style = BrushRotation::Vibra;
  def.rot_jitter = 20;
  def.scale_jitter = 10;
  def.opacity_jitter = 30;
  const std::vector<BrushStamp> a = layout_brush_stamps(kLine, kBox, def);
  def.seed = 0x9E3779B9u;
  const std::vector<BrushStamp> b = layout_brush_stamps(kLine, kBox, def);
  // The loop indexes both lists by the size of the first, so unequal sizes must stop the test
  // here.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].transform, b[i].transform);
    EXPECT_EQ(a[i].opacity, b[i].opacity);
    EXPECT_EQ(a[i].index, b[i].index);
  }
  // Shows that the seed has an effect. Without this, a layout that ignored the seed would pass the
  // comparison above.
  def.seed = 7;
  EXPECT_NE(transforms(layout_brush_stamps(kLine, kBox, def)), transforms(a));
}

// Covers how a speed profile is read, how it widens the spacing, and the upper limit on stamps.
TEST(BrushLayout, VelocityAndBounds) {
  const VelocityProfile ramp{{0, 1}, {0, 1}};
  // Speeds are interpolated between the positions, and outside the range the nearest end value
  // holds. A profile with two positions but one speed cannot be paired up and reads as 0.
  EXPECT_DOUBLE_EQ(velocity_at(ramp, 0.25), 0.25);
  EXPECT_DOUBLE_EQ(velocity_at(ramp, -1), 0);
  EXPECT_DOUBLE_EQ(velocity_at(ramp, 2), 1);
  EXPECT_DOUBLE_EQ(velocity_at(VelocityProfile{{0, 1}, {1}}, 0.5), 0);

  BrushDef def;
  // A value of 100 adds up to 100 percent to the spacing at speed 1: 12.5 becomes 25, so stamps
  // stand at 0, 25, 50, 75 and 100.
  def.spacing_velocity = 100;
  const VelocityProfile full{{0, 1}, {1, 1}};
  EXPECT_EQ(layout_brush_stamps(kLine, kBox, def, &full).size(), 5u);  // spacing doubled at full speed
  // Three positions against two speeds make the profile unusable. The stroke is still laid out,
  // with the nine stamps it has without a profile.
  const VelocityProfile broken{{0, 0.5, 1}, {1, 1}};
  EXPECT_EQ(layout_brush_stamps(kLine, kBox, def, &broken).size(), 9u);  // ignored: fixed spacing

  // The fixed and count distributions keep to the stamp limit.
  def = BrushDef{};
  // A spacing of 0.5 over 1e7 units asks for about twenty million stamps. The limit has to apply
  // before such a list is built, or memory use would follow the length of the spine.
  def.spacing = 0.5;
  EXPECT_EQ(layout_brush_stamps(PolylineSampler({{0, 0}, {1e7, 0}}), kBox, def).size(), kMaxBrushStamps);
  def = BrushDef{};
  def.space_type = BrushSpacing::Count;
  def.count = 2'000'000'000;
  EXPECT_EQ(layout_brush_stamps(kLine, kBox, def).size(), kMaxBrushStamps);
}

// A spine far longer than the stamps it can hold at the brush's spacing: the
// stamps of one stroke stay within the bound whatever the distribution, and
// past it they spread over the whole spine (evenly, or keeping the ratios of
// their gaps) rather than stopping part way along it.
TEST(BrushLayout, StampsOfALongSpineStayBoundedAndReachItsEnd) {
  const PolylineSampler longLine({{0, 0}, {1e7, 0}});
  const VelocityProfile ramp{{0, 1}, {0, 1}};
  // Holds only a pointer to the profile, so a profile must outlive the list of cases; null means
  // no pointer speed.
  struct Case {
    const char* name;
    BrushDef def;
    const VelocityProfile* profile;
  };
  std::vector<Case> cases;
  // Each entry is pushed first and then adjusted through cases.back(). The order matters, since
  // the speed case is picked by position as cases[3] after the loop.
  cases.push_back({"fixed, the automatic spacing", BrushDef{}, nullptr});
  cases.push_back({"fixed, the finest spacing", BrushDef{}, nullptr});
  cases.back().def.spacing = 0.5;
  cases.push_back({"count", BrushDef{}, nullptr});
  cases.back().def.space_type = BrushSpacing::Count;
  cases.back().def.count = 2'000'000'000;
  cases.push_back({"spacing by pointer speed", BrushDef{}, &ramp});
  cases.back().def.spacing_velocity = 100;
  cases.push_back({"fit", BrushDef{}, nullptr});
  cases.back().def.space_type = BrushSpacing::Fit;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BrushStamp> stamps = layout_brush_stamps(longLine, kBox, c.def, c.profile);
    ASSERT_FALSE(stamps.empty());
    // One stamp of slack on either side of 100,000 allows for a distribution that counts gaps
    // instead of stamps. The lower bound matters as much: a stroke cut far shorter would also be
    // bounded.
    EXPECT_LE(stamps.size(), 100'001u);
    EXPECT_GE(stamps.size(), 99'999u);
    // Calling rfind with position 0 tests only for a prefix, so whatever scale or pivot follows
    // the first translate does not matter.
    EXPECT_EQ(stamps.front().transform.rfind("translate(0,0)", 0), 0u) << stamps.front().transform;
    EXPECT_EQ(stamps.back().transform.rfind("translate(10000000,0)", 0), 0u) << stamps.back().transform;
  }
  // The speed keeps its say in the gaps: slow at the start, close together.
  const std::vector<BrushStamp> bySpeed = layout_brush_stamps(longLine, kBox, cases[3].def, &ramp);
  // Skips the ten characters of "translate(" and lets stod stop at the comma, which leaves the x
  // coordinate.
  auto x_of = [](const BrushStamp& s) { return std::stod(s.transform.substr(10)); };
  // The ramp goes from speed 0 to 1, so gaps must grow along the spine. Spreading the stamps
  // evenly to meet the limit would make the first and last gap equal and fail here.
  EXPECT_LT(x_of(bySpeed[1]) - x_of(bySpeed[0]), x_of(bySpeed.back()) - x_of(bySpeed[bySpeed.size() - 2]));
}

// What a stroke on such a spine puts into the drawing is as bounded.
TEST(BrushCommands, StrokeOnALongSpineStaysBounded) {
  SceneDoc doc(R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="layer"/></svg>)");
  BrushDef def;
  def.markup = kSquareArt;
  CountingIds ids;
  const PolylineSampler longLine({{0, 0}, {1e7, 0}});
  const BrushStrokeResult r =
      brush_stroke(doc.scene, doc.nid("layer"), 0, longLine, kBox, def, [&] { return ids(); }, false, 0, "");
  ASSERT_TRUE(r.ok);
  EXPECT_LE(r.stamps, 100'000);
  const Node* group = doc.scene.find(r.nid);
  ASSERT_TRUE(group);
  // Each stamp becomes one child group, so the reported count must match what was really inserted
  // into the scene.
  EXPECT_EQ(group->children.size(), size_t(r.stamps));
  EXPECT_EQ(group->children.back().attr("transform").rfind("translate(10000000,0)", 0), 0u);
}

// Ordinary strokes, far inside the bound, make the very bytes they made
// before it (so draw the same pixels): digests of their groups' markup.
TEST(BrushGroup, OrdinaryStrokesKeepTheirMarkup) {
  const std::unique_ptr<ArcSampler> curve = make_spine_sampler("M0 0C50 -80 150 80 200 0S300 -40 320 60");
  // The sampler comes back as a pointer that can be null, and it is dereferenced for every case
  // below.
  ASSERT_TRUE(curve);
  const VelocityProfile speed{{0, 0.3, 1}, {0.2, 1, 0.4}};
  // Mixes each byte in by xor and then a multiplication that wraps at 64 bits. The unsigned char
  // keeps bytes above 127 from being sign-extended. The expected digests depend on both constants,
  // so changing either invalidates all of them.
  auto fnv = [](const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
  };
  struct Case {
    const char* name;
    BrushDef def;
    const VelocityProfile* profile;
    uint64_t digest;
    int stamps;
  };
  // Each digest covers the full serialized group, including number formatting, attribute order and
  // the id "g". The random case is repeatable only because its seed is set. A new digest means
  // that existing strokes change their markup.
  std::vector<Case> cases;
  cases.push_back({"fixed, following the spine", BrushDef{}, nullptr, 1466373207760072222ull, 35});
  cases.back().def.markup = kSquareArt;
  cases.push_back({"count of two pieces in turn, upright", BrushDef{}, nullptr, 16017825905286402201ull, 7});
  cases.back().def.space_type = BrushSpacing::Count;
  cases.back().def.count = 7;
  cases.back().def.follow = false;
  cases.back().def.cycle = BrushCycle::Cycle;
  cases.back().def.markups = {kSquareArt, R"(<circle r="4" fill="#0a0"/>)"};
  cases.push_back({"fit at random with jitters and a fade", BrushDef{}, nullptr, 15045821273276285654ull, 49});
  cases.back().def.markup = kSquareArt;
  cases.back().def.space_type = BrushSpacing::FitRand;
  cases.back().def.spacing = 9;
  cases.back().def.rot_style = BrushRotation::Vibra;
  cases.back().def.rot_jitter = 25;
  cases.back().def.offset_jitter = 3;
  cases.back().def.scale_jitter = 20;
  cases.back().def.opacity_jitter = 40;
  cases.back().def.fade_start = 0.2;
  cases.back().def.seed = 99;
  cases.push_back({"by pointer speed", BrushDef{}, &speed, 112705293847397889ull, 23});
  cases.back().def.markup = kSquareArt;
  cases.back().def.size_velocity = 50;
  cases.back().def.opacity_velocity = 30;
  cases.back().def.spacing_velocity = 80;
  cases.push_back({"scaled, turning by steps", BrushDef{}, nullptr, 13790167082019990395ull, 32});
  cases.back().def.markup = kSquareArt;
  cases.back().def.space_type = BrushSpacing::Scale;
  cases.back().def.spacing = 14;
  cases.back().def.rot_style = BrushRotation::Rotate;
  cases.back().def.rot_step = 15;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BrushGroupResult r =
        build_brush_group(*curve, kBox, c.def, [] { return std::string("g"); }, nullptr, c.profile);
    ASSERT_TRUE(r.ok);
    // Checked before the digest because a wrong count says what went wrong, while a digest only
    // says that something did.
    EXPECT_EQ(r.stamps, c.stamps);
    EXPECT_EQ(fnv(serialize(r.group)), c.digest);
  }
}

TEST(BrushLayout, NamesAndBoxes) {
  // Names must match exactly, case included: "Fit" is not "fit" and falls back to Fixed. Rotation
  // accepts the synonyms "step" and "vibrate", and an empty name means Off.
  EXPECT_EQ(parse_brush_spacing("scale-rand"), BrushSpacing::ScaleRand);
  EXPECT_EQ(parse_brush_spacing("Fit"), BrushSpacing::Fixed);
  EXPECT_EQ(parse_brush_cycle("cycle"), BrushCycle::Cycle);
  EXPECT_EQ(parse_brush_rotation("step"), BrushRotation::Rotate);
  EXPECT_EQ(parse_brush_rotation("vibrate"), BrushRotation::Vibra);
  EXPECT_EQ(parse_brush_rotation(""), BrushRotation::Off);
  // A quarter turn maps (x,y) to (-y,x), so the height of 20 becomes the x range from -20 to 0. An
  // empty rectangle has to stay empty, not turn into a box with corners.
  EXPECT_EQ(transformed_bounds(Rect{0, 0, 10, 20}, Mat3::rotate(90)).xmin, -20);
  EXPECT_TRUE(transformed_bounds(Rect{}, Mat3::scale(2, 2)).empty());
  BrushDef def;
  def.markup = "<a/>";
  // The list takes precedence over the single markup, and empty entries are skipped. Only when
  // nothing usable remains in the list does the single markup count.
  def.markups = {"", "<b/>"};
  EXPECT_EQ(brush_markups(def), (std::vector<std::string>{"<b/>"}));
  def.markups = {""};
  EXPECT_EQ(brush_markups(def), (std::vector<std::string>{"<a/>"}));
}

TEST(BrushGroup, ExactMarkupAndTint) {
  BrushDef def;
  def.markup = kSquareArt;
  // A spacing equal to the length leaves two stamps, one at each end, which keeps the expected
  // text short.
  def.spacing = 100;
  const BrushRef ref{"M0 0L100 0", "b1", "{}", "g7"};
  const PaintPair blue{"#00f", "none"};
  int calls = 0;
  // Counts its calls, so the test can tell an id that was kept from one that was drawn and then
  // thrown away.
  const IdSource ids = [&] { return "x" + std::to_string(++calls); };
  const BrushGroupResult r = build_brush_group(kLine, kBox, def, ids, &ref, nullptr, &blue);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.stamps, 2);
  EXPECT_EQ(calls, 0);  // the reference's id is kept
  // The pieces with a ~ delimiter contain )" inside the markup, which would end a plain raw string
  // early. The tint replaces the red fill, and a stroke of "none" adds no stroke attribute.
  const std::string want =
      R"(<g id="g7" class="vxm-brush-stroke" data-vxm-brush-spine="M0 0L100 0" )"
      R"~(data-vxm-brush-id="b1" data-vxm-brush-def="{}"><g transform="translate(0,0) translate(-5,-5)">)~"
      R"~(<path d="M0 0H10V10H0Z" fill="#00f"/></g><g transform="translate(100,0) translate(-5,-5)">)~"
      R"(<path d="M0 0H10V10H0Z" fill="#00f"/></g></g>)";
  EXPECT_EQ(serialize(r.group), want);
  // Built again from the same brush and spine: the same bytes.
  EXPECT_EQ(serialize(build_brush_group(kLine, kBox, def, ids, &ref, nullptr, &blue).group), want);
}

TEST(BrushGroup, ArtPaintsAndIds) {
  struct Case {
    const char* art;
    PaintPair pair;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // In order: art with two different fills keeps its colours; art without paint takes the stroke
  // colour when the fill is "none"; a fill inside a style is rewritten there and its neighbours
  // stay; a url() fill is kept while the plain stroke changes; ids are dropped, since copies would
  // repeat them.
  const Case cases[] = {
      {R"(<rect fill="red" width="1" height="1"/><rect fill="#0f0" width="1" height="1"/>)", {"#00f", ""},
       {R"(fill="red")", R"(fill="#0f0")"}, {"#00f"}},
      {R"(<path d="M0 0H5V5Z"/>)", {"none", "#333"}, {R"(fill="#333")"}, {}},
      {R"(<rect style="fill: red;stroke-width:2" width="1" height="1"/>)", {"#00f", ""},
       {R"(style="fill:#00f;stroke-width:2")"}, {"red"}},
      {R"~(<rect fill="url(#g)" stroke="#000" width="1" height="1"/>)~", {"#00f", "#0f0"},
       {R"~(fill="url(#g)")~", R"(stroke="#0f0")"}, {}},
      {R"(<rect id="keep-out" width="1" height="1"/>)", {}, {"<rect width"}, {"keep-out"}},
  };
  for (const Case& c : cases) {
    BrushDef def;
    def.markup = c.art;
    def.spacing = 100;
    const BrushGroupResult r = build_brush_group(kLine, kBox, def, [] { return std::string("id1"); }, nullptr, nullptr, &c.pair);
    ASSERT_TRUE(r.ok) << c.art;
    const std::string text = serialize(r.group);
    // The spacing of 100 gives two stamps, so text belonging to the art must appear exactly twice,
    // once per copy.
    for (const std::string& p : c.present) EXPECT_EQ(count_of(text, p), 2u) << c.art << " wants " << p;
    for (const std::string& p : c.absent) EXPECT_EQ(count_of(text, p), 0u) << c.art << " must lose " << p;
  }
  // A markup without elements gives no art list; the other one is list 0.
  BrushDef def;
  // The text entry drops out before the cycle is worked out. If it kept its turn, every second
  // stamp would be empty and fewer than nine paths would appear.
  def.markups = {kSquareArt, "just text"};
  def.cycle = BrushCycle::Cycle;
  const BrushGroupResult r = build_brush_group(kLine, kBox, def, [] { return std::string("id1"); });
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(count_of(serialize(r.group), "<path"), 9u);
  // A reference without a spine records nothing more than id and class.
  const BrushRef empty_spine{"", "b", "{}", "gid"};
  EXPECT_EQ(build_brush_group(kLine, kBox, def, {}, &empty_spine).group.attrs.size(), 2u);
  def.markups = {"text only"};
  EXPECT_FALSE(build_brush_group(kLine, kBox, def, {}).ok);
}

TEST(BrushGroup, CopiesStayWithinTheBudget) {
  // 1,000 nodes of art in each of 1,000 stamps would copy a million nodes
  // and their stamp groups.
  std::string art = "<g>";
  // Together with the enclosing group this makes exactly 1,000 nodes per stamp.
  for (int i = 0; i < 999; ++i) art += "<rect/>";
  art += "</g>";
  BrushDef def;
  def.markup = art;
  def.space_type = BrushSpacing::Count;
  def.count = 1000;
  EXPECT_FALSE(build_brush_group(kLine, kBox, def, [] { return std::string("g"); }).ok);
  def.count = 10;
  EXPECT_TRUE(build_brush_group(kLine, kBox, def, [] { return std::string("g"); }).ok);

  // The strokes of one command share its budget: ten stamps of a thousand
  // nodes fit once in fifteen thousand, not twice.
  CopyBudget shared(15000);
  EXPECT_TRUE(build_brush_group(kLine, kBox, def, [] { return std::string("g"); }, nullptr, nullptr, nullptr, &shared).ok);
  // Ten copies take 10,000 nodes and their stamp groups a few more, which brings the rest just
  // under 5,000. The second stroke needs more than that and is refused as a whole.
  EXPECT_LT(shared.left(), 5000u);
  EXPECT_FALSE(build_brush_group(kLine, kBox, def, [] { return std::string("g"); }, nullptr, nullptr, nullptr, &shared).ok);
  EXPECT_TRUE(shared.exhausted());
}

// The strokes of one command share one bound on their stamps as they share
// one on their copies: each lays out at most what is left, spread over its
// whole spine, and once nothing is left a stroke is refused.
TEST(BrushGroup, StrokesOfOneCommandShareOneStampBound) {
  const PolylineSampler longLine({{0, 0}, {1e7, 0}});
  BrushDef def;
  def.markup = kSquareArt;
  auto ids = [] { return std::string("g"); };
  // One budget object is passed to every call, as a command with several strokes would do. Calls
  // without one do not share what they use.
  CopyBudget command;
  std::vector<int32_t> made;
  for (int i = 0; i < 3; ++i) {
    const BrushGroupResult g = build_brush_group(longLine, kBox, def, ids, nullptr, nullptr, nullptr, &command);
    ASSERT_TRUE(g.ok) << i;
    made.push_back(g.stamps);
    EXPECT_EQ(g.group.children.back().attr("transform").rfind("translate(10000000,0)", 0), 0u) << i;
  }
  // The command allows 250,000 stamps and one stroke at most 100,000, so the third stroke gets the
  // remaining 50,000. It still reaches the end of its spine, with wider gaps.
  EXPECT_EQ(made, (std::vector<int32_t>{100'000, 100'000, 50'000}));
  EXPECT_FALSE(build_brush_group(longLine, kBox, def, ids, nullptr, nullptr, nullptr, &command).ok);
  // Even a short stroke of nine stamps is refused once the allowance is used up, because the count
  // is shared and not judged per stroke.
  EXPECT_FALSE(build_brush_group(kLine, kBox, def, ids, nullptr, nullptr, nullptr, &command).ok);

  // Nine stamps along kLine where five are left: five, from end to end.
  CopyBudget few(kCopyNodeBudget, 5);
  // Five stamps over 100 units stand 25 apart instead of 12.5. Dropping the last four of nine
  // would have ended the stroke at 50.
  const BrushGroupResult r = build_brush_group(kLine, kBox, def, ids, nullptr, nullptr, nullptr, &few);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.stamps, 5);
  EXPECT_EQ(r.group.children.back().attr("transform"), "translate(100,0) translate(-5,-5)");
  EXPECT_EQ(few.stamps_left(), 0u);
  // The fit family keeps to it too.
  BrushDef fit = def;
  fit.space_type = BrushSpacing::Fit;
  CopyBudget three(kCopyNodeBudget, 3);
  EXPECT_LE(build_brush_group(kLine, kBox, fit, ids, nullptr, nullptr, nullptr, &three).stamps, 3);
}

TEST(BrushCommands, StrokeAndRemoveAreOneStepEach) {
  SceneDoc doc(R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="layer"><path id="old" d="M0 0L100 0"/></g></svg>)");
  const std::string before = doc.text();
  BrushDef def;
  def.markup = kSquareArt;
  CountingIds ids;
  const BrushRef ref{"M0 0L100 0", "b1", "", ""};
  // The stroke replaces the old path and selects the new group, and both must belong to the same
  // undo step. The empty label falls back to "Brush Stroke", and the empty id in the reference
  // makes the group draw "n1".
  const BrushStrokeResult r = brush_stroke(doc.scene, doc.nid("layer"), 1, kLine, kBox, def, [&] { return ids(); },
                                           true, doc.nid("old"), "", &ref);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.stamps, 9);
  EXPECT_EQ(r.label, "Brush Stroke");
  EXPECT_EQ(doc.scene.selection(), (std::vector<uint64_t>{r.nid}));
  EXPECT_FALSE(find_by_id(doc.scene.root(), "old"));
  expect_one_undo_step(doc, before, "Brush Stroke");

  // The spine and id are read back from the group in the scene, so the group must be in place
  // again after the undo check above.
  BrushRef read;
  ASSERT_TRUE(read_brush_ref(*doc.scene.find(r.nid), read));
  EXPECT_EQ(read.spine, "M0 0L100 0");
  EXPECT_EQ(read.id, "n1");
  // Clears the stroke's own step and takes a fresh text, so the next check sees the removal alone.
  doc.scene.clear_history();
  const std::string stamped = doc.text();
  PencilStyle black{"#000000", "#000000", 1, 1, 1};
  // The recorded spine becomes the path data, and the extra attributes are merged onto the new
  // path, here a transform.
  const StrokeInsertResult removed = remove_brush(doc.scene, doc.nid("layer"), 0, r.nid, read, black,
                                                  [&] { return ids(); }, true, {{"transform", "scale(2)"}}, "");
  ASSERT_TRUE(removed.ok);
  EXPECT_EQ(removed.d, "M0 0L100 0");
  const Node& path = doc.el("n1");  // the path takes over the group's id
  EXPECT_EQ(path.attr("d"), "M0 0L100 0");
  EXPECT_EQ(path.attr("transform"), "scale(2)");
  expect_one_undo_step(doc, stamped, "Remove Brush");

  // Nothing to build or no parent: no step at all.
  doc.scene.clear_history();
  BrushDef no_art;
  EXPECT_FALSE(brush_stroke(doc.scene, doc.nid("layer"), 0, kLine, kBox, no_art, [&] { return ids(); }, false, 0, "").ok);
  // The art is valid this time and only the parent is unknown. Both refusals must come before any
  // edit is recorded, otherwise an empty step would be left in the history.
  EXPECT_FALSE(brush_stroke(doc.scene, 987654, 0, kLine, kBox, def, [&] { return ids(); }, false, 0, "").ok);
  EXPECT_FALSE(doc.scene.can_undo());
}

TEST(Pencil, PaintAndElement) {
  struct Case {
    PencilStyle style;
    const char* colour;
    double width, stroke_opacity, opacity;
  };
  // The first colour wins if it paints, then the second, then black; "none" and "transparent" do
  // not paint, whatever their case or surrounding spaces. A width or opacity of 0 becomes 1, and a
  // stroke opacity of 1.5 is cut to 1.
  const Case cases[] = {
      {{"none", "#ff0000", 1, 1, 1}, "#ff0000", 1, 1, 1},
      {{" Transparent ", "none", 0, 1.5, 0.25}, "#000000", 1, 1, 0.25},
      {{"#123", "#456", 3, 0.5, 0}, "#123", 3, 0.5, 1},
  };
  for (const Case& c : cases) {
    const StrokePaint p = stroke_paint_of(c.style);
    EXPECT_EQ(p.colour, c.colour);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.stroke_opacity, c.stroke_opacity);
    EXPECT_EQ(p.opacity, c.opacity);
  }
  Node el = make_pencil_path("a", "M0,0 C3.333,0 6.667,0 10,0", stroke_paint_of({"#000", "", 1, 1, 1}));
  EXPECT_EQ(serialize(el),
            R"(<path id="a" d="M0,0 C3.333,0 6.667,0 10,0" fill="none" stroke="#000" stroke-width="1" )"
            R"(stroke-opacity="1" stroke-linecap="round" stroke-linejoin="round" opacity="1"/>)");
  // An existing attribute is overwritten in place and a new one goes to the end, so nine
  // attributes become ten. When a name is given twice the later value stands, hence "4".
  merge_attrs(el, {{"stroke-width", "2"}, {"data-x", "1"}, {"stroke-width", "4"}});
  ASSERT_EQ(el.attrs.size(), 10u);
  EXPECT_EQ(el.attrs[4].value, "4");
  EXPECT_EQ(el.attrs[9].name, "data-x");
}

TEST(Pencil, StrokeIsOneStep) {
  SceneDoc doc(R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="layer"><path id="old" d="M0 0L1 1"/></g></svg>)");
  const std::string before = doc.text();
  std::vector<Point> pts;
  // A sine wave of 51 points has enough bends for the fitted path to depend on the error allowed,
  // which the zoom check needs.
  for (int i = 0; i <= 50; ++i) pts.push_back({double(i), 10 * std::sin(i / 8.0)});
  CountingIds ids;
  PencilOptions options;
  // The new path replaces the old one but gets a fresh id, "n1", unlike removing a brush, where
  // the group's id is carried over.
  options.replace_nid = doc.nid("old");
  options.label = "Redraw";
  const StrokeInsertResult r =
      pencil_stroke(doc.scene, doc.nid("layer"), 0, pts, {"#f00", "none", 2, 1, 1}, [&] { return ids(); }, true,
                    &options, 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.d, fitted_path_d(pts, 1.25));  // error 2.5 at zoom 1, halved at zoom 2
  EXPECT_EQ(r.label, "Redraw");
  EXPECT_EQ(doc.attr("n1", "d"), r.d);
  EXPECT_EQ(doc.attr("n1", "stroke"), "#f00");
  expect_one_undo_step(doc, before, "Redraw");

  doc.scene.clear_history();
  // Two equal points have no length and a NaN cannot be fitted. Both are refused without leaving a
  // step behind.
  EXPECT_FALSE(pencil_stroke(doc.scene, doc.nid("layer"), 0, {{1, 1}, {1, 1}}, {}, [&] { return ids(); }, true).ok);
  EXPECT_FALSE(pencil_stroke(doc.scene, doc.nid("layer"), 0, {{0, 0}, {std::nan(""), 1}}, {}, [&] { return ids(); }, true).ok);
  EXPECT_FALSE(doc.scene.can_undo());
  // Without options or zoom the defaults apply: the standard label, nothing replaced, and the full
  // error of 2.5.
  const StrokeInsertResult plain = pencil_stroke(doc.scene, doc.nid("layer"), 0, pts, {}, [&] { return ids(); }, false);
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.label, "Pencil Stroke");
  EXPECT_EQ(plain.d, fitted_path_d(pts, 2.5));
}
