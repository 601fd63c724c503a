// The installed-font catalogue: axes from a face's records (hidden ones and
// empty spans left out, names and steps), the three family questions on the
// corpus's fonts, the variation-settings text both ways, the number text,
// the catalogue built from a description, and the prewarm.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/controller/font_families.h"
#include "text_palette_test_util.h"

namespace {

using nlohmann::json;

// Packs four characters into one number with the first in the highest byte, so "wght" gives
// 0x77676874. Each character goes through uint8_t first, because a negative char would otherwise
// spread its sign bit over the higher bytes. The text must hold at least four characters, as the
// length is not checked.
uint32_t font_catalogue_tag(const char* t) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// From a cold catalogue, whatever passes earlier tests of this process ran.
TEST(FontCatalogueEmptyPrewarm, RunsItsCompletionOnTheMainQueueAndMarksNothing) {
  // The prewarmed flag outlives a single test, so it is cleared and checked first; a flag left set
  // would make the last expectation here fail for the wrong reason.
  fontCatalogueForget();
  ASSERT_FALSE(fontCatalogPrewarmed());
  bool done = false;
  // The completion writes to a local by reference, so it has to run in the turns below, before the
  // test returns.
  prewarmFontFamilies({}, [&] { done = true; });
  EXPECT_FALSE(done) << "posted, not run inside the call";
  texttest::turns();
  EXPECT_TRUE(done);
  EXPECT_FALSE(fontCatalogPrewarmed());
}

TEST(FontCatalogue, StepsFollowTheAxisSpan) {
  struct Case {
    double min, max, step;
  };
  // The step depends on the span, not on the ends: 50 to 150 is a span of 100 and gets 1. The
  // pairs sit on the edges: a span of 20 gets 0.5 while 19.5 drops to 0.01, and a span of 2 (-1 to
  // 1) still gets 0.01 while 1.999 drops to 0.001.
  for (const Case& c : std::vector<Case>{{100, 900, 1}, {50, 150, 1}, {0, 20, 0.5}, {0, 19.5, 0.01}, {-1, 1, 0.01},
                                         {0, 1.999, 0.001}, {0, 1, 0.001}}) {
    SCOPED_TRACE(std::to_string(c.min) + " to " + std::to_string(c.max));
    EXPECT_EQ(fontAxisStep(c.max - c.min), c.step);
  }
}

TEST(FontCatalogue, AFacesAxesLeaveOutHiddenAndEmptyOnes) {
  // The fields are tag, minimum, default, maximum and hidden. HIDE has a real span and is dropped
  // for its flag alone; FLAT is visible and is dropped because its minimum equals its maximum.
  const std::vector<gfx::VariationAxis> records = {
      {font_catalogue_tag("wght"), 100, 400, 900, false}, {font_catalogue_tag("opsz"), 8, 14, 144, false},
      {font_catalogue_tag("XOPQ"), 27, 50, 60, false},   {font_catalogue_tag("HIDE"), 0, 0, 1, true},
      {font_catalogue_tag("FLAT"), 5, 5, 5, false},       {font_catalogue_tag("slnt"), -10, 0, 0, false}};
  const std::map<std::string, SVGFontAxis> axes = fontAxesOfFace(records);
  ASSERT_EQ(axes.size(), 4u);
  // The expected values read name, range, default, step. Known tags get a readable name, while
  // XOPQ has none and shows its own tag. The steps follow from the spans: 800 and 136 give 1, 33
  // gives 0.5 and 10 gives 0.01.
  EXPECT_EQ(axes.at("wght"), (SVGFontAxis{"Weight", {100, 900}, 400, 1}));
  EXPECT_EQ(axes.at("opsz"), (SVGFontAxis{"Optical Size", {8, 144}, 14, 1}));
  EXPECT_EQ(axes.at("XOPQ"), (SVGFontAxis{"XOPQ", {27, 60}, 50, 0.5}));
  EXPECT_EQ(axes.at("slnt"), (SVGFontAxis{"Slant", {-10, 0}, 0, 0.01}));
  EXPECT_FALSE(axes.count("HIDE"));
  EXPECT_FALSE(axes.count("FLAT"));
}

TEST(FontCatalogue, TheThreeQuestionsOnTheCorpusFonts) {
  // Blank names are asked before the font check, so these two expectations run even on a machine
  // where the rest of the test is skipped.
  EXPECT_TRUE(fontAxesForFamily("   ").empty());
  EXPECT_FALSE(isVariableFontFamily(""));
  TEXT_NEEDS_CORPUS_FONTS();
  const std::map<std::string, SVGFontAxis> flex = fontAxesForFamily("Roboto Flex");
  ASSERT_TRUE(flex.count("wght"));
  EXPECT_EQ(flex.at("wght").name, "Weight");
  EXPECT_EQ(flex.at("wght").step, 1);
  // A strict comparison: it shows that the default is carried over from the face and not just set
  // to the low end of the range.
  EXPECT_LT(flex.at("wght").range.at(0), flex.at("wght").value);
  EXPECT_EQ(fontAxesForFamily(" Roboto Flex\n"), flex) << "the name is trimmed";
  struct Case {
    const char* family;
    bool variable, faces, colour;
  };
  // The rows keep the three questions apart: Roboto Flex is variable and also counts as having
  // several faces, Noto Sans has several faces without being variable, and the COLR emoji has
  // colour alone. An unknown family answers no to all three and raises no error.
  for (const Case& c : std::vector<Case>{{"Roboto Flex", true, true, false},
                                         {"Noto Sans", false, true, false},
                                         {"Noto Serif", false, false, false},
                                         {"Noto Color Emoji COLR", false, false, true},
                                         {"No Such Family Anywhere", false, false, false}}) {
    SCOPED_TRACE(c.family);
    EXPECT_EQ(isVariableFontFamily(c.family), c.variable);
    EXPECT_EQ(familyHasMultipleFaces(c.family), c.faces);
    EXPECT_EQ(familyHasColorGlyphs(c.family), c.colour);
    // Ties two questions together: a family that is not variable must also report an empty axis
    // map.
    if (!c.variable) {
      EXPECT_TRUE(fontAxesForFamily(c.family).empty());
    }
  }
}

TEST(FontCatalogue, APrewarmAnswersAsTheQuestionsDo) {
  TEXT_NEEDS_CORPUS_FONTS();
  // No other test in this file names these families, so their answers are not ones that an earlier
  // question here asked for.
  const std::vector<std::string> families = {"Twitter Color Emoji", "Noto Sans Devanagari", "Yellowtail"};
  bool done = false;
  prewarmFontFamilies(families, [&] { done = true; });
  // The sleep passes real time, which the queue's test clock does not. With 6000 passes of 5 ms
  // the wait ends after about 30 seconds, so a completion that never comes fails the assertion
  // below instead of hanging the program.
  for (int i = 0; i < 6000 && !done; ++i) {
    texttest::turns();
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(done);
  // The counterpart of the empty prewarm above, which completes but leaves this flag unset.
  EXPECT_TRUE(fontCatalogPrewarmed());
  EXPECT_TRUE(familyHasColorGlyphs("Twitter Color Emoji"));
  EXPECT_FALSE(familyHasMultipleFaces("Yellowtail"));
  EXPECT_FALSE(isVariableFontFamily("Noto Sans Devanagari"));
}

TEST(FontCatalogue, ReadsVariationSettingsText) {
  using Values = std::map<std::string, double>;
  struct Case {
    const char* text;
    Values values;
  };
  // Each comma-separated entry stands alone, so a bad one is skipped without losing the others:
  // "wght abc, , opsz\t12" has an entry with no number, an empty one and a good one, and yields
  // opsz 12. A tag needs four characters and matching quotes or none, and the number must be
  // finite. Extra numbers after the first are ignored, and a repeated tag keeps its last value.
  for (const Case& c : std::vector<Case>{{R"("wght" 700, 'wdth' 87.5)", {{"wght", 700}, {"wdth", 87.5}}},
                                         {"NORMAL", {}},
                                         {"  inherit ", {}},
                                         {"", {}},
                                         {"wgh 700", {}},
                                         {R"("wght")", {}},
                                         {"wght 700 800", {{"wght", 700}}},
                                         {"wght 7e2", {{"wght", 700}}},
                                         {"wght 300, wght 400", {{"wght", 400}}},
                                         {"wght abc, , opsz\t12", {{"opsz", 12}}},
                                         {"wght nan, GRAD inf", {}},
                                         {R"("wght' 500)", {}}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseFontVariationSettings(c.text), c.values);
  }
}

TEST(FontCatalogue, WritesVariationSettingsAndNumbers) {
  // Tags in the second argument come first and the rest follow alphabetically, hence wght, then
  // opsz before wdth.
  EXPECT_EQ(formatFontVariationSettings({{"wdth", 87.5}, {"wght", 700}, {"opsz", 12}}, {"wght"}),
            R"("wght" 700, "opsz" 12, "wdth" 87.5)");
  EXPECT_EQ(formatFontVariationSettings({}, {"wght"}), "");
  // A listed tag without a value, here wdth, is left out and not written with a default.
  EXPECT_EQ(formatFontVariationSettings({{"XTRA", 500}, {"wght", 650}}, {"wght", "wdth"}), R"("wght" 650, "XTRA" 500)");
  struct Case {
    double value;
    const char* text;
  };
  // Values are rounded to three decimals and trailing zeros are cut, so 2.0004 becomes "2" and
  // 0.0005 becomes "0.001". A small negative that rounds to zero loses its sign, and 1e16 is
  // written in full because the text never takes an exponent in these cases.
  for (const Case& c : std::vector<Case>{{700, "700"},
                                         {87.5, "87.5"},
                                         {0.1234, "0.123"},
                                         {2.0004, "2"},
                                         {-0.0001, "0"},
                                         {-5, "-5"},
                                         {0.125, "0.125"},
                                         {0.0005, "0.001"},
                                         {1e16, "10000000000000000"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatAxisValue(c.value), c.text);
  }
}

TEST(FontCatalogue, BuildsTheCatalogueFromADescription) {
  const json description = json::parse(R"({
    "B": {"axes": {}},
    "a": {"axes": {"wght": {"name": "Weight", "range": [100, "900"], "value": 400, "step": "1"},
                    "bad": {"name": "Bad", "range": [1, true], "value": 0},
                    "free": {"name": "Free", "range": [], "value": "3", "step": "x"}}},
    "C": {"name": "no axes"},
    "Font 10": {"axes": {}},
    "font 2": {"axes": {}}
  })");
  // Numbers may arrive as text, so "900" and "1" are read as numbers. A range holding a Boolean
  // discards that axis but not its font; an unreadable step just leaves the step unset, and an
  // empty range is accepted. "C" has no axes entry and is dropped as a whole.
  const SVGFontCollection collection = SVGFontCollectionBuilder::build(description);
  std::vector<std::string> names;
  for (const SVGFont& f : collection.fonts) names.push_back(f.font_name);
  // The order ignores case and compares digits as numbers, which puts "font 2" before "Font 10".
  // The parsed object itself holds its keys in byte order, with "B" before "a", so the builder has
  // to sort.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "font 2", "Font 10"}));
  const SVGFont& a = collection.fonts.at(0);
  EXPECT_EQ(a.axes.size(), 2u);
  EXPECT_EQ(a.axes.at("wght"), (SVGFontAxis{"Weight", {100, 900}, 400, 1}));
  EXPECT_EQ(a.axes.at("free"), (SVGFontAxis{"Free", {}, 3, std::nullopt}));
  EXPECT_NE(collection.fonts.at(0).id, SVGFontCollectionBuilder::build(description).fonts.at(0).id)
      << "every build makes new ids";
  // The readers return an empty result for a name that is not text, a value that is no number, and
  // axes given as an array instead of an object.
  EXPECT_FALSE(svgFontAxisFromJSON(json::parse(R"({"name": 1, "range": [], "value": 0})")));
  EXPECT_FALSE(svgFontAxisFromJSON(json::parse(R"({"name": "x", "range": [], "value": "abc"})")));
  EXPECT_FALSE(svgFontFromJSON("x", json::parse(R"({"axes": []})")));
}

}  // namespace
