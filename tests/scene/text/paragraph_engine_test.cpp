// The paragraph engine: its declines, Japanese text broken only at UAX #14
// opportunities, and the slot's use for marked frames only.
#include <gtest/gtest.h>

#include "scene/text/area_layout.h"
#include "scene/text/paragraph_engine.h"
#include "text_test_util.h"

using namespace svgscene;

namespace {

AreaAttrs marked() {
  AreaAttrs a;
  a.paragraphEngine = true;
  a.leadingAuto = true;
  return a;
}

const AreaMeasureFn kUnused = [](std::string_view, const AreaFont&) { return 0.0; };

}  // namespace

TEST(ParagraphEngine, Declines) {
  if (!paragraph_engine_available()) GTEST_SKIP() << "no ICU line breaks or text engine";
  AreaReflow out;
  out.consumed = 77;
  AreaAttrs a = marked();
  EXPECT_FALSE(paragraph_engine_reflow("ab", {0, 0, 100, 100}, a, kUnused, nullptr, nullptr));
  a.paragraphEngine = false;
  EXPECT_FALSE(paragraph_engine_reflow("ab", {0, 0, 100, 100}, a, kUnused, nullptr, &out));
  a = marked();
  AreaStyleHooks hooks;
  hooks.measureRange = [](size_t, size_t, const AreaFont&) { return 1.0; };
  hooks.maxFontSize = hooks.measureRange;
  EXPECT_FALSE(paragraph_engine_reflow("ab", {0, 0, 100, 100}, a, kUnused, &hooks, &out));
  AreaParaOverride indent;
  indent.indentFirst = 2;
  a.paraOverrides = {AreaParaOverride{}, indent};
  EXPECT_FALSE(paragraph_engine_reflow("ab\ncd", {0, 0, 100, 100}, a, kUnused, nullptr, &out));
  a = marked();
  a.font.size = 0;
  EXPECT_FALSE(paragraph_engine_reflow("ab", {0, 0, 100, 100}, a, kUnused, nullptr, &out));
  EXPECT_EQ(out.consumed, 77u);  // a decline leaves the output alone
}

TEST(ParagraphEngine, BreaksJapaneseAtOpportunities) {
  if (!paragraph_engine_available()) GTEST_SKIP() << "no ICU line breaks or text engine";
  // "。" and "、" never start a line; every other boundary between these
  // characters is an opportunity.
  const std::string text =
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x80\x81\xE6\x96\x87\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"
      "\xE6\xAC\xA1\xE3\x81\xAE\xE6\x96\x87\xE3\x80\x82";
  if (!ttest::register_corpus_font("vxm-test-mplus", "MPLUS1p-Regular.ttf")) GTEST_SKIP() << "no corpus fonts";
  AreaAttrs a = marked();
  a.font.family = "vxm-test-mplus";
  a.font.size = 10;
  AreaReflow out;
  ASSERT_TRUE(paragraph_engine_reflow(text, {0, 0, 32, 1000}, a, kUnused, nullptr, &out));
  ASSERT_GT(out.lines.size(), 1u);
  std::string joined;
  uint64_t at = 0;
  for (const AreaTspan& t : out.lines) {
    EXPECT_EQ(t.start, at);
    at = t.end;
    joined += t.text;
    EXPECT_NE(t.text.substr(0, 3), "\xE3\x80\x82");
    EXPECT_NE(t.text.substr(0, 3), "\xE3\x80\x81");
  }
  EXPECT_EQ(joined, text);
  EXPECT_FALSE(out.overflow);

  // An empty text: one line at the first baseline.
  ASSERT_TRUE(paragraph_engine_reflow("", {5, 7, 100, 100}, a, kUnused, nullptr, &out));
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0].end, 0u);
  EXPECT_DOUBLE_EQ(out.lines[0].y, 7 + 8);
}

TEST(ParagraphEngine, OnlyMarkedFramesUseIt) {
  if (!paragraph_engine_available()) GTEST_SKIP() << "no ICU line breaks or text engine";
  install_paragraph_engine();
  AreaAttrs a = marked();
  // The fixed measure makes every word 1000 wide: the native layout cuts
  // "ab" into two lines, the engine (measuring real glyphs) keeps one.
  const AreaMeasureFn wide = [](std::string_view s, const AreaFont&) { return 1000.0 * static_cast<double>(s.size()); };
  EXPECT_EQ(layout_area("ab", {0, 0, 100, 100}, a, wide, nullptr).lines.size(), 1u);
  a.paragraphEngine = false;  // "Skia" reads as unmarked
  EXPECT_EQ(layout_area("ab", {0, 0, 100, 100}, a, wide, nullptr).lines.size(), 2u);
  set_area_paragraph_engine({});
}
