// The Object Style Options model without widgets: the engine object, the
// seeding from a style's own attributes, the new style's name, the Based On
// and swatch choices, the number field commit and the settings summary.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "palettes/styles/object_style_options.h"

namespace {

using nlohmann::json;
using vxm::palettes::VXMCharStyleSwatch;
using vxm::palettes::VXMObjectStyleRow;
using vxm::palettes::VXMObjStyleOptionsModel;
using vxm::palettes::VXMObjStyleParams;
using vxm::palettes::VXMObjStyleSection;
using vxm::palettes::VXMStyleOption;

// The remaining fields keep their defaults, so a test states just the attributes it depends on.
VXMObjectStyleRow objOptionsRow(std::string id, std::string name, bool none = false, bool basicGraphics = false) {
  VXMObjectStyleRow r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.isNone = none;
  r.isBasicGraphics = basicGraphics;
  return r;
}

// The name and the parent are sent even when empty; the other settings appear only when the style
// declares them. A declared false or 0 is a real value and stays, whereas an empty reference such
// as strokeRef here is left out like an unset one.
TEST(ObjectStyleOptions, TheEngineObjectHoldsWhatIsSetAndNothingElse) {
  VXMObjStyleParams empty;
  EXPECT_EQ(empty.engineDictionary(), (json{{"name", ""}, {"basedOn", ""}}));
  VXMObjStyleParams p;
  p.name = "Box";
  p.basedOn = "s0";
  p.enableFill = false;
  p.fillRef = "Swatch/None";
  p.strokeRef = "";
  p.fillTint = 0;
  p.tlCornerRadius = 2.5;
  EXPECT_EQ(p.engineDictionary(), (json{{"name", "Box"},
                                        {"basedOn", "s0"},
                                        {"enableFill", false},
                                        {"fillRef", "Swatch/None"},
                                        {"fillTint", 0},
                                        {"tlCornerRadius", 2.5}}));
}

// A row carries two kinds of values: the resolved ones, which may come from a parent, and "own",
// the style's declared attributes as text. Seeding from resolved values would turn inherited
// settings into declared ones at the next write.
TEST(ObjectStyleOptions, ARowSeedsFromItsOwnAttributesReadByType) {
  EXPECT_EQ(VXMObjStyleParams::fromRow(nullptr), VXMObjStyleParams{});
  VXMObjectStyleRow row = objOptionsRow("s2", "Frame");
  row.basedOn = "s1";
  row.fillRef = "Color/Red";
  // Differs from the own weight of 2 set further down, so the source of the seeded number can be
  // told.
  row.strokeWeight = 4;
  row.cornerOption = "RoundedCorner";
  VXMObjStyleParams bare = VXMObjStyleParams::fromRow(&row);
  EXPECT_EQ(bare.name, "Frame");
  EXPECT_EQ(bare.basedOn, "s1");
  EXPECT_EQ(bare.fillRef, std::nullopt) << "the resolved fields do not seed";
  EXPECT_EQ(bare.strokeWeight, std::nullopt);
  // Own values are read by the type of their field. "TRUE" counts in any case but "yes" is no
  // boolean; numbers lose surrounding white space but must then read as a whole, so "2pt" leaves
  // the field unset instead of giving 2.
  row.own = {{"enableFill", "TRUE"}, {"enableStroke", "yes"},  {"strokeWeight", " 2\t"},
             {"miterLimit", "2pt"},  {"fillTint", "12,5"},     {"fillRef", ""},
             {"endJoin", "MiterEndjoin"}, {"nonprinting", "false"}};
  VXMObjStyleParams p = VXMObjStyleParams::fromRow(&row);
  // Comparing an optional with a plain value also fails when it is unset, so these checks cover
  // presence too.
  EXPECT_EQ(p.enableFill, true);
  EXPECT_EQ(p.enableStroke, std::nullopt);
  EXPECT_EQ(p.strokeWeight, 2.0);
  EXPECT_EQ(p.miterLimit, std::nullopt);
  EXPECT_EQ(p.fillTint, std::nullopt) << "a decimal comma does not read";
  EXPECT_EQ(p.fillRef, std::nullopt);
  EXPECT_EQ(p.endJoin, std::string("MiterEndjoin")) << "a value outside the table stays";
  EXPECT_EQ(p.nonprinting, false);
}

// The lowest gap is filled: with 1 and 3 taken the answer is 2, not 4. Names compare with their
// case, so "object style 1" does not occupy number 1.
TEST(ObjectStyleOptions, ANewStyleTakesTheSmallestFreeNumber) {
  using vxm::palettes::defaultObjectStyleName;
  EXPECT_EQ(defaultObjectStyleName({}), "Object Style 1");
  EXPECT_EQ(defaultObjectStyleName({objOptionsRow("a", "Object Style 1"), objOptionsRow("b", "Object Style 3")}),
            "Object Style 2");
  EXPECT_EQ(defaultObjectStyleName({objOptionsRow("a", "object style 1")}), "Object Style 1");
}

TEST(ObjectStyleOptions, BasedOnChoicesNeverOfferTheStyleItselfAndKeepAMissingParent) {
  const std::vector<VXMObjectStyleRow> rows{objOptionsRow("s0", "$ID/[None]", true),
                                            objOptionsRow("s1", "$ID/[Normal Graphics Frame]", false, true),
                                            objOptionsRow("s2", "Mine")};
  VXMObjStyleParams p;
  // The last argument is the id of the style being edited. It is left out of the parent list
  // because a style based on itself would have no end to its chain.
  VXMObjStyleOptionsModel editing(p, rows, {}, false, false, std::string("s2"));
  EXPECT_EQ(editing.params.basedOn, "s0") << "an empty parent opens as the none row";
  EXPECT_EQ(editing.basedOnChoices(),
            (std::vector<VXMStyleOption>{{"s0", "[None]"}, {"s1", "[Basic Graphics Frame]"}}));
  // No row has this id. The choice is added at the end with a note, so opening the dialog neither
  // loses the parent nor shows a different one in its place.
  p.basedOn = "s9";
  VXMObjStyleOptionsModel missing(p, rows, {}, false, false, std::string("s2"));
  EXPECT_EQ(missing.basedOnChoices().back(), (VXMStyleOption{"s9", "s9 \u2014 missing"}));
  // Without a none row there is no id to put in for the empty parent, so it stays empty and a
  // choice with an empty id heads the list to match it.
  VXMObjStyleOptionsModel noNone(VXMObjStyleParams{}, {objOptionsRow("s2", "Mine")}, {}, true, false, std::nullopt);
  EXPECT_EQ(noNone.params.basedOn, "");
  EXPECT_EQ(noNone.basedOnChoices().front(), (VXMStyleOption{"", "[None]"}));
  EXPECT_EQ(noNone.settingsSummary(), "[None]");
}

TEST(ObjectStyleOptions, SwatchChoicesMarkOnlyAReferenceTheDocumentLacks) {
  VXMObjStyleOptionsModel m(VXMObjStyleParams{}, {}, {{"Color/Red", "Red", "#FF0000"}}, true, false, std::nullopt);
  // Two fixed choices come first, then the document's swatches. "(Not set)" has an empty id and
  // means no declaration, while "Swatch/None" is a declared value of its own.
  const std::vector<VXMStyleOption> plain{{"", "(Not set)"}, {"Swatch/None", "[None]"}, {"Color/Red", "Red"}};
  EXPECT_EQ(m.swatchChoices(std::string("Swatch/None")), plain);
  EXPECT_EQ(m.swatchChoices(std::string("")), plain);
  EXPECT_EQ(m.swatchChoices(std::nullopt), plain);
  // The unknown reference goes in behind the two fixed choices, at the index Color/Red has in the
  // plain list.
  EXPECT_EQ(m.swatchChoices(std::string("Color/Gone"))[2],
            (VXMStyleOption{"Color/Gone", "Color/Gone \u2014 not in this document's swatches"}));
}

// Number fields have a text that is edited freely and a number in params that changes on commit. A
// commit reads the text, stores the number and rewrites the text in plain form; text that does not
// read is replaced by the number still stored, and blank text unsets the field.
TEST(ObjectStyleOptions, SwitchingSectionsCommitsEveryNumberText) {
  VXMObjStyleParams p;
  p.strokeWeight = 3;
  p.miterLimit = 4;
  VXMObjStyleOptionsModel m(p, {}, {}, true, false, std::nullopt);
  EXPECT_EQ(m.text.size(), 9u);
  EXPECT_EQ(m.text["strokeWeight"], "3");
  // An unset number shows as empty text, not as 0.
  EXPECT_EQ(m.text["fillTint"], "");
  // A typed comma works as the decimal sign, so " 12,5 " gives 12.5, unlike in the attributes read
  // from a row. "1.234,5" has both signs and does not read; since no number was stored there, the
  // field goes back to empty. "-1" stays, as the commit applies no lower limit.
  struct Case {
    const char* key;
    const char* typed;
    const char* shown;
  } const cases[] = {
      {"fillTint", " 12,5 ", "12.5"}, {"strokeTint", "-1", "-1"},     {"strokeWeight", "2.50", "2.5"},
      {"miterLimit", "12pt", "4"},    {"cornerRadius", "1e2", "100"}, {"tlCornerRadius", "1.234,5", ""},
      {"trCornerRadius", "   ", ""},
  };
  for (const Case& c : cases) m.text[c.key] = c.typed;
  // The texts belong to the fill, stroke and corner settings alike, and all are committed, not
  // just those of the section being left.
  m.selectSection(VXMObjStyleSection::stroke);
  EXPECT_EQ(m.section, VXMObjStyleSection::stroke);
  for (const Case& c : cases) EXPECT_EQ(m.text[c.key], c.shown) << c.key;
  EXPECT_EQ(m.params.fillTint, 12.5);
  EXPECT_EQ(m.params.strokeTint, -1.0);
  EXPECT_EQ(m.params.miterLimit, 4.0) << "an unreadable text leaves the number";
  EXPECT_EQ(m.params.cornerRadius, 100.0);
  EXPECT_EQ(m.params.trCornerRadius, std::nullopt);
  // The ideographic space counts as white space too, so a name made of nothing else is blank.
  // Spaces around a real name are accepted.
  m.params.name = " \u3000 ";
  EXPECT_FALSE(m.nameIsValid());
  m.params.name = " a ";
  EXPECT_TRUE(m.nameIsValid());
}

// The summary starts with the parent's label and adds one part per declared setting. The order is
// the model's own, since params does not record the order of assignment.
TEST(ObjectStyleOptions, TheSummaryNamesWhatTheStyleDeclaresInOrder) {
  const std::vector<VXMObjectStyleRow> rows{objOptionsRow("s0", "$ID/[None]", true)};
  struct Case {
    const char* what;
    std::function<void(VXMObjStyleParams&)> set;
    const char* summary;
  } const cases[] = {
      {"a new style", [](VXMObjStyleParams& p) { p.enableFill = p.enableStroke = true; }, "[None] + Fill + Stroke"},
      {"the worked example",
       [](VXMObjStyleParams& p) {
         // The switch and the colour are separate settings, so both give a part: "Fill", then
         // "Fill [None]".
         p.enableFill = true;
         p.fillRef = "Swatch/None";
         p.strokeWeight = 0.5;
         p.cornerOption = "RoundedCorner";
         p.cornerRadius = 12;
       },
       "[None] + Fill + Fill [None] + Stroke 0.5 pt + Rounded + Corner radius 12 pt"},
      {"no forms",
       [](VXMObjStyleParams& p) {
         // A declared false is named with "No", because it differs from saying nothing about the
         // setting.
         p.enableStrokeAndCorner = false;
         p.overprintFill = false;
         p.nonprinting = false;
       },
       "[None] + No stroke and corner options + No overprint fill + No nonprinting"},
      {"labels and raw values",
       [](VXMObjStyleParams& p) {
         // Color/Red is in the swatch list and shows by name; Color/Gone is not and shows as the
         // raw reference.
         p.fillRef = "Color/Red";
         p.fillTint = 12.5;
         p.strokeRef = "Color/Gone";
         p.strokeAlignment = "OutsideAlignment";
         p.miterLimit = 4;
         // Not a value in the table of labels, so it is printed as it stands, unlike
         // "OutsideAlignment" above.
         p.endJoin = "MiterEndjoin";
         p.trCornerOption = "InsetCorner";
         p.brCornerRadius = 3;
       },
       "[None] + Fill Red + Tint 12.5% + Stroke Color/Gone + Align Stroke to Outside + Mitre limit 4 + MiterEndjoin "
       "+ Top right Inset + Bottom right radius 3 pt"},
  };
  for (const Case& c : cases) {
    VXMObjStyleParams p;
    c.set(p);
    // The parent is left empty here and becomes the none row on construction, which is where the
    // leading "[None]" comes from.
    VXMObjStyleOptionsModel m(p, rows, {{"Color/Red", "Red", "#FF0000"}}, true, false, std::nullopt);
    EXPECT_EQ(m.settingsSummary(), c.summary) << c.what;
  }
}

TEST(ObjectStyleOptions, SectionsAndTheirSwitchTexts) {
  using vxm::palettes::objStyleCategoryHelp;
  using vxm::palettes::objStyleSectionFromTitle;
  // Titles are matched exactly, so the lower-case "stroke" below finds no section.
  EXPECT_EQ(objStyleSectionFromTitle("Stroke & Corner Options"), VXMObjStyleSection::corners);
  EXPECT_EQ(objStyleSectionFromTitle("stroke"), std::nullopt);
  // The help texts describe a switch with three states and the effect of the next click: unset
  // goes to on, on to off, and off back to unset.
  EXPECT_EQ(objStyleCategoryHelp(VXMObjStyleSection::fill, std::nullopt),
            "Fill: the style says nothing about this category (@Enable\u2026 is not declared). Click to turn it on.");
  EXPECT_EQ(objStyleCategoryHelp(VXMObjStyleSection::stroke, true),
            "Stroke: this style speaks for this category. Click to turn it explicitly off.");
  EXPECT_EQ(objStyleCategoryHelp(VXMObjStyleSection::corners, false),
            "Stroke & Corner Options: this style explicitly does NOT speak for this category. Click to unset it.");
}

}  // namespace
