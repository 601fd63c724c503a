// The font list and font axes scripts read, on the test corpus's fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "scene/render/text_runs.h"
#include "scene/script/script_dom.h"

namespace svgscene {
namespace {

// Before the first fontconfig use in this program.
[[maybe_unused]] const bool kCorpusFonts = [] {
#ifdef VXM_CORPUS_FONTCONFIG
  // The final 0 tells setenv not to overwrite, so a FONTCONFIG_FILE already in the environment
  // wins over the corpus path. This runs while globals are initialized, before main starts the
  // tests.
  setenv("FONTCONFIG_FILE", VXM_CORPUS_FONTCONFIG, 0);
#endif
  return true;
}();

TEST(ScriptFonts, ListIsSortedNamedAndStyled) {
  const std::vector<ScriptFont>& fonts = script_font_list();
  if (fonts.empty()) GTEST_SKIP() << "no fonts installed";
  // Family decides first and name breaks ties, so the faces of one family stay together.
  EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end(), [](const ScriptFont& a, const ScriptFont& b) {
    return a.family != b.family ? a.family < b.family : a.name < b.name;
  }));
  // Comparing neighbours relies on the order checked above, which brings entries of the same
  // family and name together.
  EXPECT_EQ(std::adjacent_find(fonts.begin(), fonts.end()), fonts.end()) << "no entry twice";
  for (const ScriptFont& f : fonts) {
    EXPECT_FALSE(f.name.empty() || f.name[0] == '.') << f.name;
    EXPECT_FALSE(f.family.empty() || f.family[0] == '.') << f.name;
    EXPECT_FALSE(f.style.empty()) << f.name;
  }
  // The checks above hold for whatever fonts are installed; the two named entries below are
  // expected only when a fontconfig file selects the fonts.
  if (!std::getenv("FONTCONFIG_FILE")) return;
  for (const ScriptFont& want : {ScriptFont{"NotoSans-Bold", "Noto Sans", "Bold"},
                                 ScriptFont{"CFFOutlinesandSBIX-Regular", "CFF Outlines and SBIX", "Regular"}})
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), want), fonts.end()) << want.name;
}

TEST(ScriptFonts, AxesOfAVariableFamily) {
  EXPECT_TRUE(script_font_axes("").empty());
  if (!shared_usable_text_engine() || !std::getenv("FONTCONFIG_FILE")) GTEST_SKIP() << "corpus fonts not present";
  const std::vector<ScriptFontAxis> axes = script_font_axes("Roboto Flex");
  EXPECT_NE(std::find(axes.begin(), axes.end(), ScriptFontAxis{"wdth", 25, 100, 151, false}), axes.end());
  // The weight axis is looked up by tag alone, so its limits are not pinned here.
  EXPECT_NE(std::find_if(axes.begin(), axes.end(), [](const ScriptFontAxis& a) { return a.tag == "wght"; }),
            axes.end());
  // An OpenType axis tag is four bytes long.
  for (const ScriptFontAxis& a : axes) EXPECT_EQ(a.tag.size(), 4u);
  EXPECT_TRUE(script_font_axes("Noto Sans").empty()) << "a face without axes";
}

}  // namespace
}  // namespace svgscene
