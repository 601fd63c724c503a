// Installed-font lookup through fontconfig: families, aliases, styles,
// PostScript and full names, fallback. Skips when the project's fonts are absent.
#include <gtest/gtest.h>

#include "gfx/font_manager.h"

using namespace gfx;

namespace {
bool haveFonts() {
  auto& fm = FontManager::Default();
  return fm.matchPostScriptName("DejaVuSans") && fm.matchPostScriptName("NimbusSans-Regular") &&
         fm.matchPostScriptName("LiberationSans");
}
}  // namespace

TEST(FontManager, FamilyAndStyle) {
  if (!haveFonts()) GTEST_SKIP() << "DejaVu, URW base35 or Liberation fonts missing";
  auto& fm = FontManager::Default();
  struct Case {
    const char* family;
    FontStyle style;
    const char* postScript;
  } cases[] = {
      {"DejaVu Sans", FontStyle::Normal(), "DejaVuSans"},
      {"dejavu sans", FontStyle::Bold(), "DejaVuSans-Bold"},
      {"DejaVu Sans", FontStyle::Italic(), "DejaVuSans-Oblique"},
      {"Nimbus Sans", FontStyle::BoldItalic(), "NimbusSans-BoldItalic"},
      {"Helvetica", FontStyle::Normal(), "NimbusSans-Regular"},  // metric aliases of the configuration
      {"Times", FontStyle::Bold(), "NimbusRoman-Bold"},
      {"Courier", FontStyle::Normal(), "NimbusMonoPS-Regular"},
      {"Arial", FontStyle::Normal(), "LiberationSans"},
      {"Nimbus Sans", {FontStyle::kBlack, 5, FontStyle::Slant::Upright}, "NimbusSans-Bold"},  // nearest weight
  };
  for (const auto& c : cases) {
    TypefaceRef tf = fm.matchFamilyStyle(c.family, c.style);
    ASSERT_TRUE(tf) << c.family;
    EXPECT_EQ(tf->postScriptName(), c.postScript) << c.family << " weight " << c.style.weight;
  }
  EXPECT_EQ(fm.matchFamilyStyle("DejaVu Sans", FontStyle::Bold())->fontStyle().weight, 700);
  EXPECT_TRUE(fm.matchFamilyStyle("sans-serif", FontStyle::Normal()));
  // An unknown family is not silently replaced...
  EXPECT_FALSE(fm.matchFamilyStyle("No Such Family 7", FontStyle::Normal()));
  EXPECT_FALSE(fm.matchFamilyStyle("", FontStyle::Normal()));
  // ...unless the caller asks for fallback.
  EXPECT_TRUE(fm.legacyMakeTypeface("No Such Family 7", FontStyle::Normal()));
  // One installed face, one typeface.
  EXPECT_EQ(fm.matchFamilyStyle("DejaVu Sans", FontStyle::Normal()).get(),
            fm.matchPostScriptName("DejaVuSans").get());
}

TEST(FontManager, Names) {
  if (!haveFonts()) GTEST_SKIP();
  auto& fm = FontManager::Default();
  TypefaceRef bold = fm.matchPostScriptName("NimbusSans-Bold");
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->familyName(), "Nimbus Sans");
  EXPECT_EQ(bold->format(), FontFormat::CFF);  // the OpenType copy before the Type 1 one
  EXPECT_EQ(bold->fontStyle().weight, 700);
  EXPECT_FALSE(fm.matchPostScriptName("Helvetica"));  // PostScript names are exact
  EXPECT_FALSE(fm.matchPostScriptName(""));
  ASSERT_TRUE(fm.matchName("DejaVu Sans Bold"));  // full name
  EXPECT_EQ(fm.matchName("DejaVu Sans Bold")->postScriptName(), "DejaVuSans-Bold");
  EXPECT_EQ(fm.matchName("NimbusSans-Italic")->postScriptName(), "NimbusSans-Italic");
  EXPECT_EQ(fm.matchName("Nimbus Sans")->postScriptName(), "NimbusSans-Regular");
  EXPECT_FALSE(fm.matchName("Nothing Called This"));

  auto members = fm.familyMembers("Nimbus Sans");
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].postScriptName, "NimbusSans-Regular");
  EXPECT_EQ(members[3].postScriptName, "NimbusSans-BoldItalic");
  EXPECT_EQ(members[3].fontStyle.slant, FontStyle::Slant::Italic);
  auto families = fm.familyNames();
  EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Serif"), families.end());
}

TEST(FontManager, CharacterFallback) {
  if (!haveFonts()) GTEST_SKIP();
  auto& fm = FontManager::Default();
  // Hebrew alef: not in Nimbus Sans, present in DejaVu Sans.
  TypefaceRef nimbus = fm.matchPostScriptName("NimbusSans-Regular");
  ASSERT_EQ(nimbus->charToGlyph(0x05D0), 0);
  TypefaceRef tf = fm.matchFamilyStyleCharacter("Nimbus Sans", FontStyle::Normal(), 0x05D0);
  ASSERT_TRUE(tf);
  EXPECT_NE(tf->charToGlyph(0x05D0), 0);
  // The preferred family wins when it has the character.
  EXPECT_EQ(fm.matchFamilyStyleCharacter("Nimbus Sans", FontStyle::Normal(), 'A')->familyName(), "Nimbus Sans");
}
