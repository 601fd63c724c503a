// The text attribute model and its roads to the engine: decoding the
// engine's dictionary, the colour texts, the apply operations with and
// without an engine, and the styles of a family from fontconfig.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engines/core/text_edit_state.h"
#include "palettes/text/text_attrs.h"
#include "text_palette_test_util.h"

namespace {

using nlohmann::json;
using vxm::palettes::VXMFontStyleCatalog;
using vxm::palettes::VXMTextAttrs;
using vxm::palettes::VXMTextAttrSync;

TEST(TextAttrs, DecodesEachKeyAloneWithItsDefault) {
  const VXMTextAttrs defaults;
  struct Case {
    const char* name;
    const char* dictionary;
    std::function<void(const VXMTextAttrs&)> check;
  };
  // The keys differ in how they treat odd input. An empty family falls back to the default but an
  // empty alignment is kept. A size may be text if the whole of it is a number, so "14.5" passes
  // and " 14" keeps 12; zero counts as a real size. Bold takes 1 or true but not the text "1".
  const std::vector<Case> cases = {
      {"empty", "{}", [&](const VXMTextAttrs& a) { EXPECT_EQ(a, defaults); }},
      {"empty family", R"({"family":""})", [](const VXMTextAttrs& a) { EXPECT_EQ(a.family, "Helvetica"); }},
      {"mixed family", R"({"familyMixed":1})",
       [](const VXMTextAttrs& a) {
         // The mixed flag does not clear the family, so code that shows the name has to look at
         // the flag first.
         EXPECT_EQ(a.family, "Helvetica");
         EXPECT_TRUE(a.familyMixed);
       }},
      {"empty colour", R"({"color":""})", [](const VXMTextAttrs& a) { EXPECT_FALSE(a.color); }},
      {"colour", R"({"color":"#FF8000"})", [](const VXMTextAttrs& a) { EXPECT_EQ(a.color, "#FF8000"); }},
      {"empty alignment stays", R"({"align":""})", [](const VXMTextAttrs& a) { EXPECT_EQ(a.align, ""); }},
      {"size text", R"({"size":"14.5"})", [](const VXMTextAttrs& a) { EXPECT_EQ(a.size, 14.5); }},
      {"size words", R"({"size":"abc"})", [](const VXMTextAttrs& a) { EXPECT_EQ(a.size, 12); }},
      {"size with a space", R"({"size":" 14"})", [](const VXMTextAttrs& a) { EXPECT_EQ(a.size, 12); }},
      {"size zero passes", R"({"size":0})", [](const VXMTextAttrs& a) { EXPECT_EQ(a.size, 0); }},
      {"bold number", R"({"bold":1})", [](const VXMTextAttrs& a) { EXPECT_TRUE(a.bold); }},
      {"bold Boolean", R"({"bold":true})", [](const VXMTextAttrs& a) { EXPECT_TRUE(a.bold); }},
      {"bold text 1", R"({"bold":"1"})", [](const VXMTextAttrs& a) { EXPECT_FALSE(a.bold); }},
      {"wrong type keeps the default", R"({"caps":3,"family":7,"variations":[1]})",
       [](const VXMTextAttrs& a) {
         // A value of the wrong type is ignored key by key: decoding neither throws nor gives up
         // on the rest of the dictionary.
         EXPECT_EQ(a.caps, "none");
         EXPECT_EQ(a.family, "Helvetica");
         EXPECT_EQ(a.variations, "");
       }},
      {"subscript key", R"({"subscript":1,"scriptMixed":0})",
       [](const VXMTextAttrs& a) {
         // The dictionary key is "subscript" while the field ends in an underscore. A flag sent as
         // 0 reads as false, not as true for being present.
         EXPECT_TRUE(a.subscript_);
         EXPECT_FALSE(a.scriptMixed);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(VXMTextAttrs::decode(json::parse(c.dictionary)));
  }
  // The cases above compare with a default-built value or change one key, so the defaults
  // themselves are pinned here as literals.
  EXPECT_EQ(defaults.family, "Helvetica");
  EXPECT_EQ(defaults.size, 12);
  EXPECT_EQ(defaults.align, "l");
  EXPECT_EQ(defaults.caps, "none");
}

TEST(TextAttrs, TheTextFillTakesSixHexDigitsOrIsBlack) {
  struct Case {
    const char* text;
    std::array<double, 3> rgb;
  };
  // White space and a leading # are optional, but exactly six hex digits must remain; three, five
  // or eight give black, as do letters outside the hex range. Each pair is divided by 255, so 80
  // is 128 / 255, about 0.502. The expected value is written as the same division because the
  // doubles are compared exactly.
  for (const Case& c : std::vector<Case>{{"  #ff8000\t", {1, 128 / 255.0, 0}},
                                         {"FF8000", {1, 128 / 255.0, 0}},
                                         {"#ff800", {0, 0, 0}},
                                         {"#ff8000ff", {0, 0, 0}},
                                         {"#fff", {0, 0, 0}},
                                         {"", {0, 0, 0}},
                                         {"#gg8000", {0, 0, 0}}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VXMTextAttrSync::rgbFromHex(c.text), c.rgb);
  }
  // Both sides are parsed before comparing, so key order and the way numbers are printed do not
  // matter.
  EXPECT_EQ(json::parse(VXMTextAttrSync::textFillJSON(" #ff8000 ")),
            json::parse(R"({"target":"fill","space":"DeviceRGB","comps":[1.0,0.5019607843137255,0.0],"label":"Fill Color"})"));
}

TEST(TextAttrs, AppliesReachTheEngineOfTheMomentOrNothing) {
  auto engine = std::make_shared<texttest::RecordingTextEngine>();
  std::shared_ptr<VXMEditorEngine> current;
  // The lookup captures the variable, not an engine, so assigning current later redirects this
  // same sync object.
  const VXMTextAttrSync sync([&] { return current; });
  // This state is shared by the whole process, so the tick may already have moved; the test
  // compares with the value read at its start, not with fixed numbers.
  VXMTextEditState& state = VXMTextEditState::shared();

  // No document: nothing at all, not even the tick, and no completion.
  const int64_t tick = state.text_sel_tick();
  bool called = false;
  sync.applyParagraph(json{{"align", "c"}}, [&](const VXMTextAttrs&) { called = true; });
  sync.applyCharacter(json{{"underline", 1}});
  sync.applyTextFill("#00ff00");
  // Running the queue here matters: without it, work wrongly posted for the missing engine would
  // go unnoticed.
  texttest::turns();
  EXPECT_FALSE(called);
  EXPECT_EQ(state.text_sel_tick(), tick);

  current = engine;
  // The recording engine always answers with this fixed value, whatever was set before, so the
  // re-read tests the delivery and decoding of the answer and not the effect of the change.
  engine->attributes = json{{"align", "c"}, {"isText", 1}};
  VXMTextAttrs reread;
  // The completion fills a local by reference once the queue turns; until then it still holds the
  // defaults.
  sync.applyParagraph(json{{"align", "c"}}, [&](const VXMTextAttrs& a) { reread = a; });
  EXPECT_EQ(state.text_sel_tick(), tick + 1) << "the tick moves before the re-read arrives";
  texttest::turns();
  EXPECT_EQ(reread.align, "c");
  EXPECT_TRUE(reread.isText);
  sync.applyCharacter(json{{"underline", 1}});
  EXPECT_EQ(std::count(engine->calls.begin(), engine->calls.end(), "set_char {\"underline\":1}"), 0)
      << "sent in a main-queue task";
  texttest::turns();
  // The list shows the order in which calls reached the engine. The question is recorded when it
  // is asked, not when its answer is delivered, and here it comes ahead of the paragraph change.
  EXPECT_EQ(engine->calls, (std::vector<std::string>{"get_attrs", R"(set_para {"align":"c"})", R"(set_char {"underline":1})"}));
  EXPECT_EQ(state.text_sel_tick(), tick + 1) << "a character change moves no tick";

  // A drawing's engine takes the fill and changes nothing; the tick still moves once.
  auto drawing = std::make_shared<VXMEngineDefaults>();
  // The plain defaults class records nothing, so the tick is the one visible effect: one move from
  // the paragraph change and one from this fill make tick + 2.
  current = drawing;
  sync.applyTextFill("#ff8000");
  texttest::turns();
  EXPECT_EQ(state.text_sel_tick(), tick + 2);
}

TEST(TextAttrs, AFamilysStylesComeFromFontconfigInTheFaceBooksOrder) {
  // A family fontconfig does not know: one member from the given names.
  EXPECT_EQ(VXMFontStyleCatalog::members("No Such Family Anywhere", "", "", false, false),
            (std::vector<vxm::palettes::VXMFontStyleMember>{{"Regular", "No Such Family Anywhere", false, false}}));
  // Given names are used as they are and both flags pass through. In the call before, the empty
  // style name became "Regular" and the empty PostScript name became the family name.
  EXPECT_EQ(VXMFontStyleCatalog::members("No Such Family Anywhere", "Medium", "NSF-Medium", true, true),
            (std::vector<vxm::palettes::VXMFontStyleMember>{{"Medium", "NSF-Medium", true, true}}));
  TEXT_NEEDS_CORPUS_FONTS();
  std::vector<std::string> names;
  std::vector<std::pair<bool, bool>> traits;
  // Names and traits are filled in the same pass, so entry i of both lists describes the same
  // face.
  for (const auto& m : VXMFontStyleCatalog::members("Noto Sans", "", "", false, false)) {
    names.push_back(m.psName);
    traits.emplace_back(m.bold, m.italic);
  }
  // Faces run from the lightest weight to the heaviest, with the upright before the italic at the
  // same weight, as Regular and Italic show.
  EXPECT_EQ(names, (std::vector<std::string>{"NotoSans-Thin", "NotoSans-Light", "NotoSans-Regular", "NotoSans-Italic",
                                             "NotoSans-Bold", "NotoSans-Black"}));
  // The bold flag covers Black as well as Bold, while Thin and Light look the same as Regular in
  // these flags; the PostScript name is what tells those faces apart.
  EXPECT_EQ(traits, (std::vector<std::pair<bool, bool>>{
                        {false, false}, {false, false}, {false, false}, {false, true}, {true, false}, {true, false}}));
}

}  // namespace
