// The write-back's pure rules: transform lists and PDF-space deltas, number
// lists, colour intents, the projection's path dialect, Base64 and the
// attribute rules with their refusal texts.
#include <gtest/gtest.h>

#include <cmath>

#include "models/pdf/writeback/plan.h"
#include "models/pdf/writeback/transform.h"

namespace {

using pdfp::Affine;

// Compares entry by entry with a tolerance instead of with ==, because rotations and skews go
// through trigonometry and a product such as cos(90°) need not come out as exactly 0.
void expect_matrix(const Affine& got, const Affine& want) {
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "entry " << i;
}

// Keyed by page index. Pages 0 and 2 flip y within a height of 792 (y becomes 792 - y), page 5
// holds a matrix that cannot be inverted, and page 3 is left out on purpose: the refusal cases
// below rely on both.
const pdfp::PageMatrices kPages = {{0, {1, 0, 0, -1, 0, 792}}, {2, {1, 0, 0, -1, 0, 792}}, {5, {0, 0, 0, 0, 0, 0}}};

}  // namespace

TEST(WriteBackTransform, TransformListsReadAsSvgDoes) {
  // An empty list, or one of separators alone, is the identity. A list composes left to right as a
  // matrix product, so translate(10 0) before the flip gives {1, 0, 0, -1, 10, 300}. Function
  // names are case-sensitive and each takes a fixed choice of argument counts: rotate accepts one
  // or three, not two.
  struct Case {
    const char* text;
    bool ok;
    Affine want;
  } cases[] = {
      {"", true, {1, 0, 0, 1, 0, 0}},
      {" , ", true, {1, 0, 0, 1, 0, 0}},
      {"translate(5)", true, {1, 0, 0, 1, 5, 0}},
      {"translate (1 2)", true, {1, 0, 0, 1, 1, 2}},
      {"translate(1,-2)", true, {1, 0, 0, 1, 1, -2}},
      {"scale(2)", true, {2, 0, 0, 2, 0, 0}},
      {"scale(2 3)", true, {2, 0, 0, 3, 0, 0}},
      {"matrix(1 0 0 -1 0 1e3)", true, {1, 0, 0, -1, 0, 1000}},
      {"translate(10 0) matrix(1 0 0 -1 0 300)", true, {1, 0, 0, -1, 10, 300}},
      {"rotate(90)", true, {0, 1, -1, 0, 0, 0}},
      {"skewX(45)", true, {1, 0, 1, 1, 0, 0}},
      {"skewY(45)", true, {1, 1, 0, 1, 0, 0}},
      {"translate(-.5)", true, {1, 0, 0, 1, -0.5, 0}},
      {"matrix(1 0 0 1 0)", false, {}},
      {"matrix(1,0,0,1,0,0,0)", false, {}},
      {"Translate(1)", false, {}},
      {"translate 1", false, {}},
      {"translate(1", false, {}},
      {"rotate(1 2)", false, {}},
      {"skewX()", false, {}},
      {"translate(x)", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Affine m;
    ASSERT_EQ(pdfp::parse_transform_list(c.text, m), c.ok);
    // The matrix is compared only after a successful parse; what a refused text leaves in it is
    // not part of the contract tested here.
    if (c.ok) expect_matrix(m, c.want);
  }
  Affine r;
  // The three-argument form turns about a centre. Seen from (10, 10), the point (10, 0) is (0,
  // -10); a quarter turn maps (x, y) to (-y, x), giving (10, 0), which is (20, 10) once the centre
  // is added back.
  ASSERT_TRUE(pdfp::parse_transform_list("rotate(90, 10, 10)", r));
  double x, y;
  pdfp::affine_map(r, 10, 0, x, y);
  EXPECT_NEAR(x, 20, 1e-9);
  EXPECT_NEAR(y, 10, 1e-9);
}

TEST(WriteBackTransform, DeltasInPdfSpace) {
  // The worked example: y down on the page group is y up in PDF space.
  pdfp::SpaceResult d = pdfp::pdf_space_delta(kPages, 0, "", "translate(10, 20)", "p0/1", pdfp::DeltaUse::moved);
  ASSERT_TRUE(d.ok) << d.reason;
  // The delta is the change seen through the page matrix: y goes to 792 - y, then 812 - y, and
  // back to 792 - (812 - y) = y - 20, while x just gains 10.
  expect_matrix(d.matrix, {1, 0, 0, 1, 10, -20});
  // A projected object carries the page matrix; the delta is what was added.
  d = pdfp::pdf_space_delta(kPages, 0, "matrix(1 0 0 -1 0 792)", "translate(10 0) matrix(1 0 0 -1 0 792)", "p0/1",
                            pdfp::DeltaUse::moved);
  ASSERT_TRUE(d.ok);
  // The flip shared by the old and new transforms cancels, leaving the translation by 10. It has
  // no y part, so the page flip does not alter it.
  expect_matrix(d.matrix, {1, 0, 0, 1, 10, 0});
  // Different texts can mean the same matrix: both of these parse to the identity, so the delta
  // must be one too, and a comparison of the strings would miss that.
  d = pdfp::pdf_space_delta(kPages, 0, "translate(0 0)", "", "p0/1", pdfp::DeltaUse::moved);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(pdfp::is_identity(d.matrix));

  // The use changes only the wording: the same scale(0) is reported as an old transform for a move
  // and as a source transform for a duplicate. The texts are compared exactly, so rewording a
  // reason in the planner means changing it here.
  struct Refusal {
    int32_t page;
    const char* from;
    const char* to;
    pdfp::DeltaUse use;
    const char* reason;
  } refusals[] = {
      {0, "scale(0)", "", pdfp::DeltaUse::moved, "old transform on 'p0/1' is singular \u2014 cannot derive the delta"},
      {0, "scale(0)", "", pdfp::DeltaUse::duplicate, "source transform of 'p0/1' is singular"},
      {0, "bogus(1)", "", pdfp::DeltaUse::moved, "unparseable transform on 'p0/1'"},
      {0, "", "translate(", pdfp::DeltaUse::duplicate, "unparseable transform on duplicate of 'p0/1'"},
      {3, "", "translate(1)", pdfp::DeltaUse::moved, "page p3 published no pageM"},
      {5, "", "translate(1)", pdfp::DeltaUse::moved, "pageM of p5 is singular"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.reason);
    d = pdfp::pdf_space_delta(kPages, r.page, r.from, r.to, "p0/1", r.use);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.reason, r.reason);
  }
  // A singular new transform is passed on, not refused.
  d = pdfp::pdf_space_delta(kPages, 0, "", "scale(0)", "p0/1", pdfp::DeltaUse::moved);
  // Only the old transform and the page matrix have to be invertible; the new transform is merely
  // multiplied in, so scale(0) is accepted on that side.
  EXPECT_TRUE(d.ok);
}

TEST(WriteBackRules, NumberListsAlternatesAndBase64) {
  std::vector<double> v;
  EXPECT_TRUE(pdfp::parse_number_list("0 0.5,1", v));
  EXPECT_EQ(v, (std::vector<double>{0, 0.5, 1}));
  // A list needs at least one number, and each item must be a finite plain number. The inf and nan
  // cases matter because the C library's number parsers accept those words.
  for (const char* bad : {"", " , ", "0 x", "1 inf", "nan", "1px"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(pdfp::parse_number_list(bad, v));
  }
  colr::ColorSpec alt;
  EXPECT_TRUE(pdfp::parse_alternate("DeviceCMYK 0 0.2 0.9 0", alt));
  EXPECT_EQ(alt.kind, colr::ColorKind::DeviceCMYK);
  // The number count must fit the space exactly, so three values for DeviceCMYK are too few.
  // Separation is refused here because an alternate has to be a device space.
  for (const char* bad : {"DeviceCMYK 0 0.2 0.9", "DeviceRGB", "Separation 1", "DeviceGray x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(pdfp::parse_alternate(bad, alt));
  }
  // Strict concerns the alphabet, not the layout: line breaks, missing padding and surplus padding
  // all decode to the same five bytes. Once padding has begun, only more padding or whitespace may
  // follow, so a trailing x is refused, as is a character such as * anywhere.
  struct B64 {
    const char* text;
    bool ok;
    const char* bytes;
  } b64[] = {
      {"aGVsbG8=", true, "hello"},
      {"aGVs\nbG8", true, "hello"},
      {"aGVsbG8===", true, "hello"},
      {"aGVsbG8= \r\n=", true, "hello"},
      {"aGVsbG8=x", false, ""},
      {"aGV*bG8", false, ""},
      {"", true, ""},
  };
  for (const B64& c : b64) {
    SCOPED_TRACE(c.text);
    std::string out;
    ASSERT_EQ(pdfp::decode_base64_strict(c.text, out), c.ok);
    if (c.ok) { EXPECT_EQ(out, c.bytes);
    }
  }
}

TEST(WriteBackRules, PathDialect) {
  pdfw::PathGeometry g;
  ASSERT_TRUE(pdfp::parse_dialect_path("M 0 0 L 10 0 10 10 Z", g));
  ASSERT_EQ(g.segments.size(), 4u);
  EXPECT_EQ(g.segments[0].verb, pdfw::PathGeometry::Move);
  EXPECT_EQ(g.segments[1].verb, pdfw::PathGeometry::Line);
  EXPECT_EQ(g.segments[2].verb, pdfw::PathGeometry::Line);
  // The second coordinate pair after L has no letter of its own and becomes a further Line, so
  // this is the point (10, 10).
  EXPECT_EQ(g.segments[2].x[0], 10);
  EXPECT_EQ(g.segments[2].y[0], 10);
  EXPECT_EQ(g.segments[3].verb, pdfw::PathGeometry::Close);
  ASSERT_TRUE(pdfp::parse_dialect_path("M1,2C3,4 5,6 7,8", g));
  // The same geometry object is reused after holding four segments; a count of 2 shows that the
  // parser replaces the old contents instead of appending to them.
  ASSERT_EQ(g.segments.size(), 2u);
  EXPECT_EQ(g.segments[1].verb, pdfw::PathGeometry::Cubic);
  // A cubic stores its two control points first and its end point last, so index 2 is the 7 of
  // "7,8".
  EXPECT_EQ(g.segments[1].x[2], 7);
  // Implicit lines after M, and a new subpath after Z.
  ASSERT_TRUE(pdfp::parse_dialect_path("M0 0 1 1 Z M 2 2", g));
  EXPECT_EQ(g.segments.size(), 4u);
  // Relative letters and H are refused although they are valid SVG. So are a path that does not
  // start with a command, a number straight after Z, and a coordinate pair that is cut short.
  for (const char* bad : {"", "m 0 0 l 10 0", "M0 0 Z 5", "M 0", "0 0", "M 0 0 H 5", "M 0 0 L 1 x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(pdfp::parse_dialect_path(bad, g));
  }
}

namespace {

pdfp::MirrorEntry entry(std::map<std::string, std::string> attrs) {
  pdfp::MirrorEntry e;
  e.attrs = std::move(attrs);
  // Must come after the attributes are moved in, since the id is looked up among them.
  e.object_id = e.attr("data-pdf-oid");
  return e;
}

struct RuleRun {
  bool ok = false;
  std::string reason;
  std::vector<pdfp::WriteBackEdit> edits;
};

// Stands in for one gesture on a single object: works out which attributes differ between the two
// states and hands them to the planner. The id is put on both sides with the same value, so it
// does not count as a change itself.
RuleRun run_rules(std::map<std::string, std::string> before, std::map<std::string, std::string> after) {
  before["data-pdf-oid"] = after["data-pdf-oid"] = "p2/4";
  const pdfp::MirrorEntry b = entry(before), a = entry(after);
  std::set<std::string> changed;
  // Collects added and altered attributes. The separate has() test also catches one that is added
  // with an empty value, which comparing values alone could miss.
  for (const auto& [k, v] : a.attrs)
    if (b.attr(k) != v || !b.has(k)) changed.insert(k);
  // Removed attributes exist only in the old state, so they need this second pass; the
  // stroke-miterlimit refusal and the removed fill-opacity depend on it.
  for (const auto& [k, v] : b.attrs)
    if (!a.has(k)) changed.insert(k);
  RuleRun r;
  // The page 2 and index 4 repeat what the id "p2/4" says, and page 2 has a matrix in kPages, so
  // path edits can be mapped.
  r.ok = pdfp::plan_attribute_edits("p2/4", 2, 4, changed, b, a, kPages, r.edits, r.reason);
  return r;
}

}  // namespace

TEST(WriteBackRules, AttributeRefusalsNameTheRule) {
  using M = std::map<std::string, std::string>;
  // Each case lists only the attributes its rule looks at. In the "x(" case the transform is the
  // same on both sides and so not a change, yet it is still refused, because new path points have
  // to be mapped through it.
  struct Case {
    M before, after;
    const char* reason;
  } cases[] = {
      {{{"fill", "#000000"}}, {{"fill", "red"}}, "fill 'red' is not a picker colour \u2014 no PDF write-back"},
      {{{"fill", "#000000"}}, {{"fill", "none"}}, "removing the fill paint changes the painting operator \u2014 not family 3"},
      {{{"stroke", "#000000"}}, {{"stroke", "url(#g)"}}, "gradient-apply on existing objects is refused by name (plan v1)"},
      {{}, {{"fill", "#000"}, {"fill-space", "DeviceCMYK"}, {"fill-comps", "0 0.5 1"}},
       "fill-comps '0 0.5 1' does not carry 4 author values for DeviceCMYK"},
      {{}, {{"fill", "#000"}, {"fill-space", "Lab"}, {"fill-comps", "1 2 3"}},
       "fill-space 'Lab' is not an authorable space \u2014 no PDF write-back"},
      {{}, {{"stroke", "#000"}, {"stroke-space", "Separation"}, {"stroke-comps", "0.4"}},
       "a Separation intent names no colorant (stroke-ink) \u2014 no PDF write-back"},
      {{}, {{"fill-space", "Separation"}, {"fill-comps", "0.4"}, {"fill-ink", "Spot1"}, {"fill-alt", "CMYK 1"}},
       "fill-alt 'CMYK 1' is not '<DeviceSpace> c\u2026' \u2014 cannot author the spot"},
      {{}, {{"fill-opacity", "1.5"}}, "fill-opacity '1.5' is not an alpha in 0..1"},
      {{}, {{"stroke-width", "2px"}}, "stroke-width '2px' is not a plain number"},
      {{}, {{"stroke-width", "-1"}}, "stroke-width '-1' is not a plain number"},
      {{}, {{"d", "m 0 0 l 10 0"}}, "path data on 'p2/4' uses commands outside the projection dialect (M/L/C/Z absolute)"},
      {{{"transform", "x("}}, {{"transform", "x("}, {"d", "M 0 0 L 1 1"}}, "unparseable transform on 'p2/4'"},
      {{}, {{"d", "M 0 0 L 1 1"}, {"transform", "translate(1)"}},
       "path edit combined with a transform change in one gesture on 'p2/4' \u2014 split the gesture"},
      {{}, {{"opacity", "0.5"}}, "'opacity' (group alpha / css style) has no PDF write-back \u2014 not family 3"},
      {{}, {{"style", "fill:red"}}, "'style' (group alpha / css style) has no PDF write-back \u2014 not family 3"},
      {{{"data-pdf-paint", "a"}}, {{"data-pdf-paint", "b"}}, "truth attribute 'data-pdf-paint' is projection output \u2014 not writable"},
      {{}, {{"stroke-cs", "x"}}, "truth attribute 'stroke-cs' is projection output \u2014 not writable"},
      {{{"class", "a"}}, {{"class", "b"}}, "attribute 'class' has no PDF write-back"},
      {{{"stroke-miterlimit", "10"}}, {}, "attribute 'stroke-miterlimit' was removed \u2014 no PDF write-back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const RuleRun r = run_rules(c.before, c.after);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, c.reason);
  }
}

TEST(WriteBackRules, AttributeEditsCarryTheirValues) {
  RuleRun r = run_rules({{"fill", "#000000"}}, {{"fill", "#ff8000"}});
  ASSERT_TRUE(r.ok) << r.reason;
  ASSERT_EQ(r.edits.size(), 1u);
  EXPECT_EQ(r.edits[0].kind, pdfp::WriteBackEditKind::FillPaint);
  EXPECT_EQ(r.edits[0].paint.kind, colr::ColorKind::DeviceRGB);
  // Each channel is its byte over 255: ff gives 1, 80 is 128 and gives 128/255, 00 gives 0.
  EXPECT_EQ(r.edits[0].paint.components, (std::vector<double>{1, 128 / 255.0, 0}));
  // The key is the negated object index, 4 here, so objects later on the page get smaller keys.
  EXPECT_EQ(r.edits[0].sort_key, -4);
  EXPECT_EQ(r.edits[0].page, 2);

  r = run_rules({}, {{"stroke", "#f80"}});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.edits[0].kind, pdfp::WriteBackEditKind::StrokePaint);
  // In the short form each digit is doubled: #f80 is #ff8800, and 88 is 136.
  EXPECT_EQ(r.edits[0].paint.components, (std::vector<double>{1, 136 / 255.0, 0}));

  // A spot intent: kind 5, one colorant, the alternate colour.
  r = run_rules({{"fill", "#000000"}}, {{"fill", "#000000"},
                                        {"fill-space", "Separation"},
                                        {"fill-comps", "0.4"},
                                        {"fill-ink", "Spot1"},
                                        {"fill-alt", "DeviceCMYK 0 0.2 0.9 0"}});
  ASSERT_TRUE(r.ok) << r.reason;
  // Four attributes changed, yet they describe one colour and must merge into one paint edit.
  ASSERT_EQ(r.edits.size(), 1u);
  EXPECT_EQ(r.edits[0].paint.kind, colr::ColorKind::Separation);
  EXPECT_EQ(r.edits[0].paint.components, std::vector<double>{0.4});
  EXPECT_EQ(r.edits[0].paint.names, std::vector<std::string>{"Spot1"});
  ASSERT_TRUE(r.edits[0].paint.base);
  EXPECT_EQ(r.edits[0].paint.base->kind, colr::ColorKind::DeviceCMYK);

  // A removed alpha is 1; width 0 is a width.
  r = run_rules({{"fill-opacity", "0.5"}}, {{"stroke-width", "0"}});
  ASSERT_TRUE(r.ok) << r.reason;
  // The two edits are read by position below, so this also fixes their order: alpha before width.
  ASSERT_EQ(r.edits.size(), 2u);
  EXPECT_EQ(r.edits[0].kind, pdfp::WriteBackEditKind::FillAlpha);
  EXPECT_EQ(r.edits[0].alpha, 1);
  EXPECT_EQ(r.edits[1].kind, pdfp::WriteBackEditKind::StrokeWidth);
  EXPECT_EQ(r.edits[1].stroke_width, 0);

  // Path points come into PDF space through the object's old transform.
  r = run_rules({{"transform", "matrix(1 0 0 -1 0 792)"}},
                {{"transform", "matrix(1 0 0 -1 0 792)"}, {"d", "M 0 0 L 10 20"}});
  ASSERT_TRUE(r.ok) << r.reason;
  ASSERT_EQ(r.edits.size(), 1u);
  ASSERT_EQ(r.edits[0].geometry.segments.size(), 2u);
  EXPECT_NEAR(r.edits[0].geometry.segments[1].x[0], 10, 1e-9);
  // The object's transform takes y = 20 to 772 and the page matrix takes that to 792 - 772 = 20.
  // The two flips cancel, so the numbers look untouched although both were applied.
  EXPECT_NEAR(r.edits[0].geometry.segments[1].y[0], 20, 1e-9);
}
