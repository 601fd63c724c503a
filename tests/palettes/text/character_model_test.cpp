// The character and paragraph sections without widgets, over a recording
// engine that is also the panel delegate: the family entries, sizes and
// presets, styles, the eight toggles and their mixed states, the axes (their
// order, texts, previews and commits), the PDF colour and availability, and
// the paragraph alignment.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "palettes/text/character_model.h"
#include "palettes/text/font_family_entries.h"
#include "palettes/text/paragraph_model.h"
#include "text_palette_test_util.h"

namespace {

using nlohmann::json;
using vxm::palettes::VXMCharacterPaletteModel;
using vxm::palettes::VXMFontStyleMember;
using vxm::palettes::VXMParagraphPaletteModel;
using vxm::palettes::VXMTextAttrs;
using Toggle = VXMCharacterPaletteModel::Toggle;
namespace vp = vxm::palettes;

// Runs the character model with each port answered by a plain field. Engine, delegate and bridge
// are the same recorder, so everything the model sends lands in one list in order. The ports
// capture this, so a rig must stay where it was built. The model is declared last and so destroyed
// first, while the fields its ports read still exist.
struct CharacterRig {
  std::shared_ptr<texttest::RecordingTextEngine> engine = std::make_shared<texttest::RecordingTextEngine>();
  std::vector<std::string> catalogue;
  std::vector<std::string> recents;
  std::map<std::string, SVGFontAxis> axes;
  // Each entry is the style name, the face name, then bold and italic. Semibold has both flags
  // false, exactly like Regular, so the flags alone cannot tell those two apart.
  std::vector<VXMFontStyleMember> members = {{"Regular", "Demo-Regular", false, false},
                                             {"Semibold", "Demo-Semibold", false, false},
                                             {"Bold", "Demo-Bold", true, false},
                                             {"Bold Italic", "Demo-BoldItalic", true, true}};
  // Filled by the seed ports, so a test can see which size or family the model last handed out.
  double seedSize = 0;
  std::string seedFamily;
  std::unique_ptr<VXMCharacterPaletteModel> model;

  CharacterRig() {
    VXMCharacterPaletteModel::Port p;
    // Reads the field on each call. A test may therefore reset the engine after construction to
    // get a model without one, and changes to catalogue, members or axes are seen the next time
    // the model asks.
    p.engine = [this] { return engine; };
    p.delegate = [this] { return engine; };
    p.bridge = [this] { return engine; };
    p.catalogueFamilies = [this] { return catalogue; };
    p.recentFamilies = [this] { return recents; };
    // Ignores the family asked for: whichever family a test names, it gets the current members.
    p.styleMembers = [this](const std::string&, const std::string&, const std::string&, bool, bool) { return members; };
    p.axes = [this](const std::string&) { return axes; };
    p.seedSize = [this](double s) { seedSize = s; };
    p.seedFamily = [this](const std::string& f) { seedFamily = f; };
    p.hasDocument = [] { return true; };
    p.hasTextTarget = [] { return false; };
    p.textEditing = [] { return false; };
    model = std::make_unique<VXMCharacterPaletteModel>(std::move(p));
  }
  // The engine answers these attributes; the section reads them and the
  // sync gate closes again.
  void read(const json& attributes) {
    // requestAttributes only queues the read, so the turns are run before returning. The recorded
    // calls are then cleared, which keeps the read's own get_attrs out of the next sent().
    engine->attributes = attributes;
    model->requestAttributes();
    texttest::turns();
    engine->calls.clear();
  }
  // Runs queued work first, because commands may not have reached the engine yet, then hands over
  // the calls and empties the list. Two calls in a row therefore never report the same command
  // twice.
  std::vector<std::string> sent() {
    texttest::turns();
    std::vector<std::string> out = engine->calls;
    engine->calls.clear();
    return out;
  }
};

TEST(CharacterModel, FamilyEntriesSortTheCatalogueAfterTheMarkers) {
  CharacterRig rig;
  EXPECT_EQ(rig.model->familyEntries(), (std::vector<std::string>{"Arial", "Courier", "Helvetica", "Times New Roman"}))
      << "no catalogue: the fallback families";
  // An empty name, a repeated one and mixed case in one list. The empty name disappears and Zapf
  // appears once among the sorted families, besides its place under the recents. Ignoring case but
  // comparing digit by digit would put "font 10" before "Font 2"; the expected order compares the
  // numbers, 2 before 10.
  rig.catalogue = {"Zapf", "font 10", "Font 2", "", "Zapf"};
  rig.recents = {"Zapf"};
  rig.read(json{{"familyMixed", 1}});
  EXPECT_EQ(rig.model->selectedFamily(), vp::kFamilyMixedMarker);
  EXPECT_EQ(rig.model->familyEntries(),
            (std::vector<std::string>{std::string(vp::kFamilyMixedMarker), std::string(vp::kRecentHeaderMarker), "Zapf",
                                      std::string(vp::kRecentSeparatorMarker), "Font 2", "font 10", "Zapf"}));
  EXPECT_TRUE(rig.model->styleMixed()) << "the style menu shows its empty entry";
  EXPECT_EQ(rig.model->selectedStyleID(), "");
  rig.read(json{{"family", "Missing Sans"}});
  const std::vector<std::string> entries = rig.model->familyEntries();
  // Skips the three leading entries: the recent header, the one recent family and the separator.
  // The mixed marker is gone because this read reports a single family. Missing Sans falls between
  // "font 10" and "Zapf", which also shows that case is ignored, since capital M sorts before
  // small f in plain byte order.
  EXPECT_EQ(std::vector<std::string>(entries.begin() + 3, entries.end()),
            (std::vector<std::string>{"Font 2", "font 10", "Missing Sans", "Zapf"}))
      << "a family the catalogue lacks in its sorted place";
  EXPECT_EQ(rig.seedFamily, "Missing Sans") << "the PDF seed follows the family";
}

TEST(CharacterModel, SizesCommitRoundedOnceAndPresetsAlways) {
  CharacterRig rig;
  rig.read(json{{"size", 12}});
  struct Case {
    double committed;
    std::vector<std::string> sent;
  };
  // The cases share one rig, so their order matters. 12 equals the size read and sends nothing;
  // 12.5 rounds to 13 and is sent; 13.4 also rounds to 13, now the current size, so nothing goes
  // out; 500 is held to 288; NaN is dropped.
  for (const Case& c : std::vector<Case>{{12, {}},
                                         {12.5, {"svg_set_font_size 13"}},
                                         {13.4, {}},
                                         {500, {"svg_set_font_size 288"}},
                                         {std::nan(""), {}}}) {
    SCOPED_TRACE(c.committed);
    // Puts the number in the box first, as typing would, so the commit has to compare with the
    // size last read or sent and not with what the box shows.
    rig.model->setFontSizeValue(c.committed);
    rig.model->commitSize(c.committed);
    EXPECT_EQ(rig.sent(), c.sent);
  }
  rig.read(json{{"size", 12}});
  rig.model->pickPresetSize(12);
  EXPECT_EQ(rig.sent(), std::vector<std::string>{"svg_set_font_size 12"}) << "presets do not compare";
  EXPECT_EQ(rig.seedSize, 12);
  // Arrows on one size step the box; on mixed sizes the engine steps them.
  EXPECT_FALSE(rig.model->stepMixedSize(1));
  rig.read(json{{"sizeMixed", 1}});
  EXPECT_TRUE(rig.model->stepMixedSize(1));
  EXPECT_EQ(rig.sent(), std::vector<std::string>{"svg_nudge_font_size 1"});
  // With mixed sizes there is no single current size to compare with, so the usual check for an
  // unchanged number does not apply.
  rig.model->commitSize(12);
  EXPECT_EQ(rig.sent(), std::vector<std::string>{"svg_set_font_size 12"}) << "mixed: the same number is sent";
}

// Filling the controls from a selection must not write to the document. The values tried here all
// differ from what was just read, and a preset is normally sent even when equal, so an empty
// result can come only from the gate.
TEST(CharacterModel, ShowingTheSelectionSendsNothingBack) {
  CharacterRig rig;
  rig.engine->attributes = json{{"family", "Demo"}, {"size", 20}, {"bold", 1}, {"psName", "Demo-Bold"}};
  rig.model->requestAttributes();
  texttest::turns();
  EXPECT_EQ(rig.model->fontSize(), 20);
  EXPECT_EQ(rig.model->selectedStyleID(), "Demo-Bold");
  rig.engine->calls.clear();
  rig.engine->attributes = json{{"family", "Demo"}, {"size", 9}};
  rig.model->requestAttributes();
  // Drained by hand, one turn at a time, because turns() would run past the moment when syncing()
  // is true.
  platform::MainQueue::shared().drain();  // the read
  platform::MainQueue::shared().drain();  // its delivery: the gate is closed for this turn
  // Without this the three calls below might run with the gate already open and the test would not
  // cover the case it is for.
  ASSERT_TRUE(rig.model->syncing());
  rig.model->commitSize(30);
  rig.model->pickPresetSize(14);
  rig.model->setSelectedStyleID("Demo-Semibold");
  // The one get_attrs is the read requested above. sent() also runs the remaining turns, after
  // which syncing() is false again.
  EXPECT_EQ(rig.sent(), std::vector<std::string>{"get_attrs"});
  EXPECT_FALSE(rig.model->syncing());
}

TEST(CharacterModel, StylesGoAsBoldItalicOrAsAFaceName) {
  CharacterRig rig;
  rig.read(json{{"family", "Demo"}});
  EXPECT_EQ(rig.model->selectedStyleID(), "Demo-Regular") << "plain: the basic face";
  // Semibold's flags equal those of Regular, so a bold and italic pair could not name it; the face
  // name is sent in the family key instead. Bold Italic below does fit the pair and goes as 11,
  // bold digit first.
  rig.model->setSelectedStyleID("Demo-Semibold");
  EXPECT_EQ(rig.sent(), std::vector<std::string>{R"(set_char {"family":"Demo-Semibold"})"});
  rig.model->setSelectedStyleID("Demo-BoldItalic");
  EXPECT_EQ(rig.sent(), std::vector<std::string>{"svg_set_font_bold_italic 11"});
  // An id that is not among the members sends nothing.
  rig.model->setSelectedStyleID("Nowhere-Gone");
  EXPECT_TRUE(rig.sent().empty());
  // A family whose regular face is called Book, listed after a lighter one.
  rig.members = {{"ExtraLight", "Dv-ExtraLight", false, false}, {"Book", "Dv", false, false}, {"Bold", "Dv-Bold", true, false}};
  // Both ExtraLight and Book are neither bold nor italic, so taking the first member with matching
  // flags would give ExtraLight. The plain style has to come out as Book even though it is listed
  // second.
  rig.model->rebuildStyles("Dv", false, false, false, "", "");
  EXPECT_EQ(rig.model->selectedStyleID(), "Dv");
  rig.model->rebuildStyles("Dv", true, false, false, "", "");
  EXPECT_EQ(rig.model->selectedStyleID(), "Dv-Bold");
  // Italic without bold is asked for, and no member of this family is italic.
  rig.model->rebuildStyles("Dv", false, true, false, "", "");
  EXPECT_EQ(rig.model->selectedStyleID(), "Dv-ExtraLight") << "no candidate: the first member";
  rig.model->rebuildStyles("Dv", false, false, false, "extralight", "");
  EXPECT_EQ(rig.model->selectedStyleID(), "Dv-ExtraLight") << "by the style name, ignoring case";
  // Put back because commitFamily builds the style list again from these members, whatever the
  // family is called.
  rig.members = {{"Regular", "Demo-Regular", false, false},
                 {"Semibold", "Demo-Semibold", false, false},
                 {"Bold", "Demo-Bold", true, false},
                 {"Bold Italic", "Demo-BoldItalic", true, true}};
  // A family chosen with no preview taking it is applied here, its plain style selected.
  rig.model->setSelectedFamily("Other");
  rig.model->commitFamily("Other", true);
  EXPECT_EQ(rig.sent(), std::vector<std::string>{"svg_set_font_family Other"});
  EXPECT_EQ(rig.model->selectedStyleID(), "Demo-Regular");
  EXPECT_EQ(rig.model->syncedStyleID(), "Demo-Regular");
  // With false as the second argument nothing is sent, even for a real family. The mixed marker is
  // a menu entry and not a font name, so it is not sent even with true.
  rig.model->commitFamily("Other", false);
  rig.model->commitFamily(std::string(vp::kFamilyMixedMarker), true);
  EXPECT_TRUE(rig.sent().empty());
}

// Each case reads its attributes into a fresh rig, presses one toggle and compares the complete
// list of commands. No list contains get_attrs, so the state examined by after is the palette's
// own copy and not a new answer from the engine. An empty after is skipped.
TEST(CharacterModel, TogglesTurnAMixedStyleOnAndSendOnlyTheirKey) {
  struct Case {
    const char* name;
    const char* attributes;
    Toggle toggle;
    std::vector<std::string> sent;
    std::function<void(const VXMTextAttrs&)> after;
  };
  const std::vector<Case> cases = {
      {"bold over mixed weights", R"({"boldMixed":1,"italic":1})", Toggle::bold, {"svg_set_font_bold_italic 11"},
       [](const VXMTextAttrs& a) {
         EXPECT_TRUE(a.bold);
         EXPECT_FALSE(a.boldMixed);
       }},
      {"italic on bold with mixed weights", R"({"bold":1,"boldMixed":1})", Toggle::italic,
       {"svg_set_font_bold_italic 01"}, {}},
      {"underline off", R"({"underline":1})", Toggle::underline, {R"(set_char {"underline":0})"}, {}},
      {"strike over mixed", R"({"strikeMixed":1,"underlineMixed":1})", Toggle::strike, {R"(set_char {"strike":1})"}, {}},
      {"superscript on subscripted text", R"({"subscript":1})", Toggle::superscript, {R"(set_char {"super":1})"},
       [](const VXMTextAttrs& a) {
         EXPECT_TRUE(a.superscript);
         EXPECT_FALSE(a.subscript_) << "only in the palette's copy";
       }},
      {"subscript over mixed scripts", R"({"scriptMixed":1,"superscript":1})", Toggle::subscript,
       {R"(set_char {"sub":1})"}, {}},
      {"all caps over mixed", R"({"capsMixed":1})", Toggle::allCaps, {R"(set_char {"caps":"all"})"}, {}},
      {"all caps again", R"({"caps":"all"})", Toggle::allCaps, {R"(set_char {"caps":"none"})"}, {}},
      {"small caps while all caps", R"({"caps":"all"})", Toggle::smallCaps, {R"(set_char {"caps":"small"})"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharacterRig rig;
    rig.read(json::parse(c.attributes));
    rig.model->press(c.toggle);
    // Read before sent(), which runs the queued turns, so this sees the state straight after the
    // press.
    EXPECT_FALSE(rig.model->toggleMixed(c.toggle)) << "changed before the engine answers";
    EXPECT_EQ(rig.sent(), c.sent);
    if (c.after) c.after(rig.model->attrs());
  }
}

TEST(CharacterModel, APdfEngineDisablesWhatItCannotEditWithItsReason) {
  CharacterRig rig;
  rig.engine->colour = true;
  // Maps an attribute key to the reason it cannot be edited. attrHelp returns that reason for a
  // listed key and otherwise the label passed in, as the family check shows.
  rig.engine->unavailable = {{"underline", "Underline is not available for this PDF text."}};
  EXPECT_TRUE(rig.model->colorRowShown());
  EXPECT_FALSE(rig.model->attrAvailable("underline"));
  EXPECT_EQ(rig.model->attrHelp("underline", "Underline"), "Underline is not available for this PDF text.");
  EXPECT_EQ(rig.model->attrHelp("family", "Font family"), "Font family");
  // No colour has been read yet, so the seed is black.
  EXPECT_EQ(rig.model->textColorSeed(), "#000000");
  rig.read(json{{"color", "#FF8000"}});
  EXPECT_EQ(rig.model->textColorSeed(), "#FF8000");
  // Each pair of hex digits becomes a component from 0 to 1: 00 gives 0.0 and ff, 255 of 255,
  // gives 1.0. Lower-case digits are accepted.
  rig.model->commitTextColor("#00ff00");
  EXPECT_EQ(rig.sent(), std::vector<std::string>{
                            R"(set_pdf_text_color {"comps":[0.0,1.0,0.0],"label":"Fill Color","space":"DeviceRGB","target":"fill"})"});
  CharacterRig none;
  // Dropped after the model exists. Without an engine nothing is reported as unavailable, so the
  // help falls back to the label, while the colour row stays hidden.
  none.engine.reset();
  EXPECT_FALSE(none.model->colorRowShown());
  EXPECT_TRUE(none.model->attrAvailable("underline"));
  EXPECT_EQ(none.model->attrHelp("underline", "Underline"), "Underline");
  EXPECT_FALSE(none.model->hasTextToWorkOn());
}

// Takes the numbers as minimum, default, maximum, whereas SVGFontAxis wants the range first and
// the default after it. Leaving the step out stores no value.
SVGFontAxis character_model_axis(const char* name, double min, double def, double max,
                                 std::optional<double> step = std::nullopt) {
  return {name, {min, max}, def, step};
}

TEST(CharacterModel, AxesComeInRegisteredOrderAndWriteOnlyWhatMoved) {
  CharacterRig rig;
  // The std::map holds these as GRAD, XOPQ, ital, wght, with capitals first. The expected order is
  // different, so the model has to arrange them itself: the registered tags wght and ital, then
  // the font's own.
  rig.axes = {{"ital", character_model_axis("Italic", 0, 0, 1)},
              {"wght", character_model_axis("Weight", 100, 400, 900)},
              {"XOPQ", character_model_axis("XOPQ", 27, 96, 175)},
              {"GRAD", character_model_axis("GRAD", -200, 0, 150)}};
  // The font has no XTRA axis, so its value cannot get a slider. It is kept aside as an extra and
  // written back with each setting, while wght 400 is left out of the text because it is the
  // default.
  rig.read(json{{"family", "Flex"}, {"variations", R"("wght" 400, "XTRA" 500)"}});
  std::vector<std::string> tags;
  for (const auto& e : rig.model->axisEntries()) tags.push_back(e.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"wght", "ital", "GRAD", "XOPQ"}));
  EXPECT_EQ(rig.model->axisExtras(), (std::map<std::string, double>{{"XTRA", 500}}));
  EXPECT_TRUE(rig.model->allAxesAtDefault());
  EXPECT_EQ(rig.model->variationSettingsText(), R"("XTRA" 500)");
  const VXMCharacterPaletteModel::AxisEntry wght = rig.model->axisEntries().front();
  EXPECT_EQ(wght.step(), 1) << "no step given: 1";
  // Between this call and the one with false, slider moves go out as previews. Ending the drag
  // commits the last value, 650, once and then asks for the attributes again.
  rig.model->axisEditingChanged(true);
  rig.model->previewAxis(wght, 600);
  rig.model->previewAxis(wght, 650);
  // An answer arriving during the drag does not move the slider.
  rig.engine->attributes = json{{"family", "Flex"}, {"variations", ""}};
  rig.model->requestAttributes();
  texttest::turns();
  EXPECT_EQ(rig.model->axisValue("wght", 400), 650);
  rig.model->axisEditingChanged(false);
  EXPECT_EQ(rig.sent(), (std::vector<std::string>{"axes_preview \"wght\" 600, \"XTRA\" 500",
                                                  "axes_preview \"wght\" 650, \"XTRA\" 500", "get_attrs",
                                                  "axes_commit \"wght\" 650, \"XTRA\" 500", "get_attrs"}));
  // This read has no XTRA, so after the reset nothing differs from the defaults and the committed
  // text is empty.
  rig.read(json{{"family", "Flex"}, {"variations", R"("wght" 650)"}});
  EXPECT_FALSE(rig.model->axisAtDefault(wght));
  rig.model->resetAxis(wght);
  EXPECT_EQ(rig.sent(), (std::vector<std::string>{"axes_commit ", "get_attrs"})) << "reset commits at once, empty";
  // The 700 reported beside the mixed flag is not shown, as it would not hold for the whole
  // selection.
  rig.read(json{{"family", "Flex"}, {"variationsMixed", 1}, {"variations", R"("wght" 700)"}});
  EXPECT_TRUE(rig.model->allAxesAtDefault()) << "mixed: every slider at its default";
}

// A slider needs an upper end above its lower one. With the single value 12 both ends are 12, so
// 0.001 is added and the slider runs from 12 to 12.001. An axis with no range at all and a default
// of 0 ends at 0.001 in the same way.
TEST(CharacterModel, AnAxisWithOneValueStillGetsASpan) {
  VXMCharacterPaletteModel::AxisEntry one{"opsz", {"Optical Size", {12}, 12, std::nullopt}};
  EXPECT_EQ(one.lower(), 12);
  EXPECT_EQ(one.upper(), 12);
  EXPECT_DOUBLE_EQ(one.sliderUpper(), 12.001);
  VXMCharacterPaletteModel::AxisEntry none{"XXXX", {"XXXX", {}, 0, std::nullopt}};
  EXPECT_DOUBLE_EQ(none.sliderUpper(), 0.001);
}

TEST(ParagraphModel, HighlightsAtOnceThenShowsWhatTheEngineMade) {
  auto engine = std::make_shared<texttest::RecordingTextEngine>();
  bool editing = false;
  // The ports are given by position. The fourth reads editing by reference, so flipping the
  // variable later changes the answer without another read.
  VXMParagraphPaletteModel model({[&] { return engine; }, [] { return true; }, [] { return false; },
                                  [&] { return editing; }, {}});
  EXPECT_EQ(VXMParagraphPaletteModel::aligns().size(), 7u);
  engine->attributes = json{{"align", ""}, {"alignMixed", 1}, {"isText", 1}};
  model.refreshAttrs();
  texttest::turns();
  // A mixed alignment leaves all seven buttons unlit, even though the engine also sent an empty
  // align value.
  for (const auto& a : VXMParagraphPaletteModel::aligns()) EXPECT_FALSE(model.isCurrent(a.code)) << a.code;
  // The engine is set to answer "l" while "c" is requested. Because the two differ, the checks can
  // tell the immediate highlight from the value read back afterwards.
  engine->attributes = json{{"align", "l"}, {"isText", 1}};
  model.setAlign("c");
  EXPECT_TRUE(model.isCurrent("c")) << "before the engine answers";
  texttest::turns();
  EXPECT_TRUE(model.isCurrent("l")) << "then what the engine reports";
  // Counted instead of comparing the whole list, since the recorder also holds calls from the
  // reads around it.
  EXPECT_EQ(std::count(engine->calls.begin(), engine->calls.end(), R"(set_para {"align":"c"})"), 1);
  EXPECT_EQ(model.rowTooltip(), "Paragraph alignment");
  EXPECT_TRUE(model.enabled());
  // Text edited on the canvas with an empty read still enables it.
  engine->attributes = json::object();
  model.refreshAttrs();
  texttest::turns();
  EXPECT_FALSE(model.enabled());
  editing = true;
  EXPECT_TRUE(model.enabled());
  // An engine that cannot edit every attribute (a PDF document's): disabled, with its reason.
  engine->allAvailable = false;
  engine->unavailable = {{"align", "Alignment applies to a text box you add."}};
  EXPECT_FALSE(model.enabled());
  EXPECT_EQ(model.rowTooltip(), "Alignment applies to a text box you add.");
}

}  // namespace
