// The style options models: the parameters objects the engine takes, reading
// a style's own attributes, the number field commits, the pickers' option
// lists with their marks, the settings summary and a staged new colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "palettes/styles/style_options_model.h"

namespace {

using namespace vxm::palettes;
using nlohmann::json;

// Checks the character and paragraph options models as plain values, without a window or an
// engine. A test fills a model's parameters or reads them from a row's attributes, then checks
// what comes out: the JSON object, field texts, option lists or the one-line summary. The field
// texts are a separate copy of the numbers: loading fills them, typing changes only them, and a
// commit parses them back into the parameters. An unset number or switch is not the same as zero
// or false, so much of the checking is about which values stay unset.
VXMStyleFontSource styleOptionsFonts() {
  VXMStyleFontSource f;
  // Out of order and in mixed case on purpose: the picker test wants arial, Georgia, Zapf, while a
  // plain byte sort would put "arial" last.
  f.families = [] { return std::vector<std::string>{"Zapf", "arial", "Georgia"}; };
  f.familyStyles = [](const std::string& family) {
    // The second "Regular" must be dropped by the model. The empty list for other families makes
    // it fall back to its four general styles.
    return family == "Georgia" ? std::vector<std::string>{"Regular", "Bold", "Regular"} : std::vector<std::string>{};
  };
  return f;
}

TEST(StyleOptions, CharacterObjectCarriesSetKeysOnly) {
  VXMCharStyleParams p;
  p.name = "Shout";
  EXPECT_EQ(p.jsonObject(), (json{{"name", "Shout"}, {"basedOn", ""}}));
  // An empty font is left out just as an unset one is, while the tint of -1, the size of 0 and the
  // false underline set below all stay in the object.
  p.font = "";
  p.fillTint = -1;
  p.size = 0;
  p.leading = VXMCharStyleLeading::automatic();
  p.underline = false;
  p.caseValue = "AllCaps";
  EXPECT_EQ(p.jsonObject(), (json{{"name", "Shout"}, {"basedOn", ""}, {"fillTint", -1}, {"size", 0},
                                  {"leading", "Auto"}, {"underline", false}, {"case", "AllCaps"}}));
  // Leading is written in two forms: automatic as the text "Auto", an amount as a bare number.
  p.leading = VXMCharStyleLeading::of(14.5);
  EXPECT_EQ(p.jsonObject()["leading"], 14.5);
}

TEST(StyleOptions, ParagraphObjectIsFlat) {
  VXMParaStyleParams p;
  p.name = "Body";
  p.basedOn = "ParagraphStyle/$ID/NormalParagraphStyle";
  // The character settings sit in a nested struct but are written beside the paragraph's own keys,
  // so "size" and "spaceBefore" share one level.
  p.chars.size = 12;
  p.chars.leading = VXMCharStyleLeading::automatic();
  p.justification = "";
  p.spaceBefore = 0;
  p.hyphenation = false;
  p.autoLeading = 120;
  EXPECT_EQ(p.jsonObject(), (json{{"name", "Body"}, {"basedOn", "ParagraphStyle/$ID/NormalParagraphStyle"},
                                  {"size", 12}, {"leading", "Auto"}, {"spaceBefore", 0}, {"hyphenation", false},
                                  {"autoLeading", 120}}));
}

TEST(StyleOptions, OwnAttributesRead) {
  // Numbers are read less strictly for size than for leading: " 12" gives size 12 but no leading.
  // Switches take "TRUE" in capitals, yet "0" leaves noBreak unset instead of false.
  const VXMCharStyleParams p = VXMCharStyleParams::fromAttributes(
      {{"size", " 12"}, {"leading", " 12"}, {"underline", "TRUE"}, {"noBreak", "0"}, {"case", "SmallCaps"}, {"font", ""}});
  EXPECT_EQ(p.size, 12.0);
  EXPECT_EQ(p.leading, std::nullopt);
  EXPECT_EQ(p.underline, true);
  EXPECT_EQ(p.noBreak, std::nullopt);
  EXPECT_EQ(p.caseValue, std::string("SmallCaps"));
  EXPECT_EQ(p.font, std::nullopt);
  EXPECT_EQ(VXMCharStyleParams::fromAttributes({{"leading", "aUtO"}}).leading, VXMCharStyleLeading::automatic());
  EXPECT_EQ(VXMCharStyleParams::fromAttributes({}), VXMCharStyleParams{});

  VXMParagraphStyleRow row;
  row.name = "Body";
  row.basedOn = "P";
  row.own = {{"justification", "CenterAlign"}, {"firstLineIndent", "-6"}, {"hyphenation", "false"}, {"font", "Georgia"}};
  // The name goes to the paragraph parameters only and chars.name stays empty, so the flat object
  // has a single source for it.
  const VXMParaStyleParams pp = VXMParaStyleParams::fromRow(&row);
  EXPECT_EQ(pp.name, "Body");
  EXPECT_EQ(pp.chars.font, std::string("Georgia"));
  EXPECT_TRUE(pp.chars.name.empty());
  EXPECT_EQ(pp.justification, std::string("CenterAlign"));
  EXPECT_EQ(pp.firstLineIndent, -6.0);
  EXPECT_EQ(pp.hyphenation, false);
}

TEST(StyleOptions, FieldTextsCommitAndReload) {
  VXMCharStyleOptionsModel m;
  m.params.size = 10;
  m.params.tracking = 5;
  m.params.leading = VXMCharStyleLeading::of(12);
  m.loadTexts();
  EXPECT_EQ(m.fieldText("size"), "10");
  EXPECT_EQ(m.fieldText("hScale"), "");
  // Each row gives the typed text and the text shown after the commit. Text that is no finite
  // number ("letters", "inf") brings back the stored value, which for the unset skew is an empty
  // field.
  struct Case {
    const char* key;
    const char* typed;
    const char* shown;
  } const cases[] = {{"size", "12,5", "12.5"}, {"tracking", "letters", "5"}, {"leading", "auto", "Auto"},
                     {"hScale", "", ""},       {"skew", "inf", ""},           {"fillTint", "-1", "-1"}};
  for (const Case& c : cases) m.setFieldText(c.key, c.typed);
  EXPECT_EQ(m.params.size, 10.0);  // typing alone changes nothing
  // The commit also rewrites the texts from the parameters, which is how "12,5" comes back as
  // "12.5" and "letters" as "5".
  m.commitTexts();
  for (const Case& c : cases) EXPECT_EQ(m.fieldText(c.key), c.shown) << c.key;
  EXPECT_EQ(m.params.size, 12.5);
  EXPECT_EQ(m.params.tracking, 5.0);
  EXPECT_EQ(m.params.leading, VXMCharStyleLeading::automatic());
  EXPECT_EQ(m.params.fillTint, -1.0);
  m.setFieldText("leading", "9,5");
  m.commitTexts();
  EXPECT_EQ(m.params.leading, VXMCharStyleLeading::of(9.5));
  m.setFieldText("leading", "x");
  m.commitTexts();
  EXPECT_EQ(m.fieldText("leading"), "9.5");
}

TEST(StyleOptions, ParagraphNumericFields) {
  VXMParaStyleOptionsModel m;
  m.params.spaceAfter = 4;
  m.params.autoLeading = 120;
  m.loadTexts();
  EXPECT_EQ(m.fieldText("autoLeading"), "120");
  struct Case {
    const char* key;
    const char* typed;
    // A pointer to member, so one loop can read a different optional for each row through
    // params.*c.field.
    std::optional<double> VXMParaStyleParams::*field;
    std::optional<double> after;
  } const cases[] = {{"leftIndent", "1,5", &VXMParaStyleParams::leftIndent, 1.5},
                     {"spaceAfter", "abc", &VXMParaStyleParams::spaceAfter, 4.0},
                     {"autoLeading", "", &VXMParaStyleParams::autoLeading, std::nullopt},
                     {"firstLineIndent", "-12", &VXMParaStyleParams::firstLineIndent, -12.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    m.setFieldText(c.key, c.typed);
    // Commits this one field. Empty text clears the value (autoLeading goes from 120 to unset),
    // but unreadable text keeps it (spaceAfter stays 4).
    m.commitNumericField(c.key);
    EXPECT_EQ(m.params.*c.field, c.after);
  }
  // Size lives in params.chars, yet the paragraph model takes it by the same kind of key.
  m.setFieldText("size", "7");
  m.commitNumericField("size");
  EXPECT_EQ(m.params.chars.size, 7.0);
  m.setFieldText("spaceAfter", "abc");
  m.commitTexts();
  EXPECT_EQ(m.fieldText("spaceAfter"), "4");
  EXPECT_EQ(m.fieldText("leftIndent"), "1.5");
}

TEST(StyleOptions, BasedOnOptionsLeaveOutTheEditedStyleAndMarkMissingParents) {
  VXMParaStyleOptionsModel m;
  // The first entry spells out std::tuple to fix the element type; the braced entries after it
  // could not be deduced alone.
  for (auto [id, name, none, basic] : {std::tuple{"n", "None", true, false}, {"b", "Basic", false, true},
                                       {"s", "Self", false, false}, {"o", "Other", false, false}}) {
    VXMParagraphStyleRow r;
    r.id = id;
    r.name = name;
    r.isNone = none;
    r.isBasic = basic;
    m.styles.push_back(r);
  }
  m.editingID = "s";
  // No row has this id, so the list gains a last entry that uses the id as its name. The picker
  // can then still show the current parent.
  m.params.basedOn = "gone";
  EXPECT_EQ(m.basedOnOptions(), (std::vector<VXMStyleOption>{
                                    {"n", "[None]"}, {"b", "[Basic Paragraph]"}, {"o", "Other"}, {"gone", "gone \u2014 missing"}}));
  EXPECT_EQ(m.settingsSummary(), "gone \u2014 missing");
  VXMCharStyleOptionsModel c;
  // With no styles loaded there is still one entry with an empty id, which matches the default
  // basedOn.
  EXPECT_EQ(c.basedOnOptions(), (std::vector<VXMStyleOption>{{"", "[None]"}}));
  EXPECT_EQ(c.settingsSummary(), "[None]");
}

TEST(StyleOptions, PickerMarks) {
  VXMCharStyleOptionsModel m;
  m.fonts = styleOptionsFonts();
  m.languages = {{"$ID/English: USA"}};
  m.swatches = {{"Color/R", "Red", "#FF0000"}};
  m.params.kerning = "50";
  m.params.language = "$ID/French";
  // An unknown swatch is listed before the document's own swatches, whereas the unknown language
  // above comes after the known ones.
  m.params.strokeRef = "Color/Gone";
  EXPECT_EQ(m.kerningOptions().back(), (VXMStyleOption{"50", "50"}));
  EXPECT_EQ(m.languageOptions(), (std::vector<VXMStyleOption>{{"", "(Not set)"},
                                                               {"$ID/English: USA", "English: USA"},
                                                               {"$ID/French", "French \u2014 not in this document"}}));
  EXPECT_EQ(m.strokeSwatchOptions(),
            (std::vector<VXMStyleOption>{{"", "(Not set)"}, {"Swatch/None", "[None]"},
                                         {"Color/Gone", "Color/Gone \u2014 not in this document's swatches"},
                                         {"Color/R", "Red"}}));
  EXPECT_EQ(m.fontFamilyNames(), (std::vector<std::string>{"arial", "Georgia", "Zapf"}));
  EXPECT_EQ(m.fontStyleNames(), (std::vector<std::string>{"Regular", "Bold", "Italic", "Bold Italic"}));
  // A family the source does not list goes to the front. It has no styles of its own, so the
  // general four follow the current "Heavy".
  m.params.font = "Missing Sans";
  m.params.fontStyle = "Heavy";
  EXPECT_EQ(m.fontFamilyNames().front(), "Missing Sans");
  EXPECT_EQ(m.fontStyleNames(), (std::vector<std::string>{"Heavy", "Regular", "Bold", "Italic", "Bold Italic"}));
  m.params.font = "Georgia";
  EXPECT_EQ(m.fontStyleNames(), (std::vector<std::string>{"Heavy", "Regular", "Bold"}));
}

TEST(StyleOptions, CharacterSummary) {
  VXMCharStyleOptionsModel m;
  VXMCharacterStyleRow body;
  body.id = "CharacterStyle/Body";
  body.name = "Body";
  m.styles = {body};
  m.params.basedOn = body.id;
  m.params.font = "Helvetica";
  m.params.size = 12;
  m.params.leading = VXMCharStyleLeading::automatic();
  m.params.underline = false;
  EXPECT_EQ(m.settingsSummary(), "Body + Helvetica + 12 pt + Auto leading + No underline");
  // Clears the parameters but keeps the style rows. The empty parent reads "[None]" at the start
  // of the summary; the "[None]" at its end is the fill.
  m.params = {};
  m.params.noBreak = false;
  m.params.kerning = "$ID/Optical";
  m.params.fillRef = "Swatch/None";
  m.params.skew = 10;
  EXPECT_EQ(m.settingsSummary(), "[None] + Optical kerning + No no break + Skew 10\u00B0 + [None]");
}

TEST(StyleOptions, ParagraphSummary) {
  VXMParaStyleOptionsModel m;
  VXMParagraphStyleRow basic;
  basic.id = "B";
  basic.isBasic = true;
  m.styles = {basic};
  m.params.basedOn = "B";
  m.params.chars.leading = VXMCharStyleLeading::automatic();
  // Two separate settings with similar texts: automatic leading gives "Auto leading", this
  // percentage gives "Auto leading 120%".
  m.params.autoLeading = 120;
  m.params.justification = "LeftJustified";
  m.params.firstLineIndent = 12;
  m.params.hyphenation = true;
  EXPECT_EQ(m.settingsSummary(),
            "[Basic Paragraph] + Auto leading + Auto leading 120% + Justify with last line aligned left + First line "
            "indent 12 pt + Hyphenate");
}

TEST(StyleOptions, StagingANewColourKeepsOnePlaceholder) {
  VXMParaStyleOptionsModel m;
  m.swatches = {{"Color/R", "Red", "#FF0000"}};
  m.stageNewFillColour("#FF8000", std::nullopt);
  // Staging again replaces the first colour, so the list holds Red and one placeholder, not three
  // entries.
  m.stageNewFillColour("#000000", std::vector<double>{0, 0, 0, 100});
  ASSERT_EQ(m.swatches.size(), 2u);
  EXPECT_EQ(m.swatches[1], (VXMCharStyleSwatch{"$CO536/new-colour$", "New Colour \u2014 C=0 M=0 Y=0 K=100", "#000000"}));
  EXPECT_EQ(m.params.chars.fillRef, std::string("$CO536/new-colour$"));
  EXPECT_EQ(m.resultFillMint(), (VXMPendingSwatchMint{"C=0 M=0 Y=0 K=100", "#000000", std::vector<double>{0, 0, 0, 100}}));
  // The pending colour counts only while the fill points at the placeholder; picking another
  // swatch means none is to be made.
  m.params.chars.fillRef = "Color/R";
  EXPECT_EQ(m.resultFillMint(), std::nullopt);
}

TEST(StyleOptions, SectionsAndNames) {
  for (VXMStyleSection s : VXMParaStyleOptionsModel().sections())
    EXPECT_EQ(styleSectionFromTitle(styleSectionTitle(s)), s);
  EXPECT_EQ(styleSectionFromTitle("Indents and Spacing"), VXMStyleSection::indents);
  // Titles are matched with their case, so the lower-case form finds no section.
  EXPECT_EQ(styleSectionFromTitle("indents and spacing"), std::nullopt);
  EXPECT_EQ(VXMCharStyleOptionsModel().sections().size(), 4u);
  VXMCharStyleOptionsModel m;
  m.params.name = " \t ";
  EXPECT_FALSE(m.hasName());
  m.params.name = " a";
  EXPECT_TRUE(m.hasName());
  m.setFieldText("size", "9");
  // Changing the section commits the typed texts first, so the 9 is stored without a commit call.
  m.selectSection(VXMStyleSection::colour);
  EXPECT_EQ(m.params.size, 9.0);
  EXPECT_EQ(m.section, VXMStyleSection::colour);
}

}  // namespace
