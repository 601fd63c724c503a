// The style list model without widgets: loads (a failing operation empties
// only its own list), the replies of a write (ok with or without "self", a
// no-op, a reply of the wrong type, a failing operation), the refusal texts,
// and a new colour's placeholder, which never reaches the engine.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/engine_defaults.h"
#include "palettes/styles/style_palette_model.h"

namespace {

using namespace vxm::palettes;
using nlohmann::json;

// Runs the style list models against a scripted engine and a canvas that records the styles it is
// given. The engine logs creates, edits and swatch calls in order; its reply decides whether a
// write is accepted, refused or fails. A submit makes the swatch first if a colour is pending,
// then writes the style, then reports through the refusal or the finished callback. The tests
// check results straight after reload or submit with no event loop, so the answers must arrive
// before those calls return.
class StyleModelEngine : public VXMEngineDefaults {
 public:
  std::string list = R"([{"self":"C/A","name":"A","font":"Serif"},{"self":"C/B","name":"B"}])";
  bool failSwatches = false;
  std::optional<json> reply;  // none: the write fails
  std::string swatchAnswer;
  std::vector<std::string> calls;
  void js_char_styles_a(VXMCompletion<std::string> done) override { answer(std::move(done), list); }
  void js_swatch_get_library_a(VXMCompletion<std::string> done) override {
    if (failSwatches) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("gone")));
    answer(std::move(done), std::string(R"([{"id":"Color/R","name":"Red"}])"));
  }
  void js_document_languages_a(VXMCompletion<std::string> done) override {
    answer(std::move(done), std::string(R"([{"value":"$ID/English"}])"));
  }
  void js_char_style_create_a(const VXMJSON& o, VXMCompletion<VXMJSON> done) override { write("create " + o.dump(), done); }
  void js_char_style_edit_a(const std::string& id, const VXMJSON& o, VXMCompletion<VXMJSON> done) override {
    write("edit " + id + " " + o.dump(), done);
  }
  void js_swatch_create_a(const std::string& name, const std::string&, const std::optional<std::vector<double>>&,
                          VXMCompletion<std::string> done) override {
    calls.push_back("swatch " + name);
    answer(std::move(done), swatchAnswer);
  }

 private:
  void write(std::string what, VXMCompletion<VXMJSON> done) {
    // Logged before the failure check, so a write that fails still counts as a call.
    calls.push_back(std::move(what));
    if (!reply) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("thrown")));
    answer(std::move(done), *reply);
  }
};

class StyleModelCanvas : public VXMStyleCanvas {
 public:
  std::vector<VXMStyleTwin> applied;
  bool range = true;
  bool hasCharRange() const override { return range; }
  // The comma expression records the style and then returns true, so the canvas reports success.
  bool applyCharStyle(const VXMStyleTwin& s) override { return applied.push_back(s), true; }
  bool hasParagraph() const override { return false; }
  bool applyParagraphStyle(const VXMStyleTwin&, const VXMStyleTwin&) override { return false; }
};

TEST(StyleListModel, AFailingOperationEmptiesOnlyItsOwnList) {
  auto engine = std::make_shared<StyleModelEngine>();
  engine->failSwatches = true;
  auto m = std::make_shared<VXMCharacterStylesModel>();
  m->selectedID = "C/gone";
  m->reload(engine);
  // A failed operation does not leave the model waiting: it still counts as loaded, with that one
  // list empty.
  EXPECT_TRUE(m->loaded);
  EXPECT_EQ(m->styles.size(), 2u);
  EXPECT_TRUE(m->swatches.empty());
  EXPECT_EQ(m->languages.size(), 1u);
  EXPECT_EQ(m->selectedID, std::nullopt) << "a selection whose row has gone is cleared";
  // Without an engine the lists are emptied rather than kept from the last load.
  m->reload(nullptr);
  EXPECT_TRUE(m->loaded && m->styles.empty() && m->languages.empty());
}

TEST(StyleListModel, RepliesOfAWrite) {
  struct Case {
    const char* what;
    // "ok" must be a JSON boolean: the text "true" gives the same general message as a failed
    // call. An error loses its "idml: " prefix, and when nothing is left after it a fixed sentence
    // is shown.
    std::optional<json> reply;
    bool edit;
    // A create selects the id in "self" and selects nothing without one. An edit without "self"
    // falls back to the edited id, here C/B.
    std::optional<std::string> selected;
    bool refused;
    const char* message;
    // Each row submits with the same flags, so the reply alone decides this count. Only the create
    // that names its style reaches the canvas.
    size_t applied;
  } const cases[] = {
      {"created", json{{"ok", true}, {"self", "C/A"}}, false, "C/A", false, "", 1},
      {"created without self", json{{"ok", true}}, false, std::nullopt, false, "", 0},
      {"edited without self", json{{"ok", true}}, true, "C/B", false, "", 0},
      {"no-op", json{{"ok", false}, {"noop", true}}, false, std::nullopt, false, "", 0},
      {"ok as text", json{{"ok", "true"}}, false, std::nullopt, true, "The style could not be written.", 0},
      {"idml prefix", json{{"ok", false}, {"error", "idml: Locked."}}, false, std::nullopt, true, "Locked.", 0},
      {"only the prefix", json{{"ok", false}, {"error", "idml: "}}, false, std::nullopt, true,
       "The document refused the change.", 0},
      {"thrown", std::nullopt, false, std::nullopt, true, "The style could not be written.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = std::make_shared<StyleModelEngine>();
    engine->reply = c.reply;
    auto m = std::make_shared<VXMCharacterStylesModel>();
    m->reload(engine);
    StyleModelCanvas canvas;
    VXMCharacterStylesModel::Submission sub{m->startingParams(nullptr), true, std::nullopt};
    std::optional<std::string> refusal;
    bool finished = false;
    m->submit(engine, sub, c.edit ? std::optional<std::string>("C/B") : std::nullopt, [&] { return &canvas; },
              [&](std::string message, VXMCharStyleParams) { refusal = message; }, [&] { finished = true; });
    EXPECT_EQ(m->selectedID, c.selected);
    EXPECT_EQ(refusal.has_value(), c.refused);
    // One of the two callbacks runs, not both. A no-op counts as finished, although its "ok" is
    // false.
    EXPECT_EQ(finished, !c.refused);
    if (refusal) {
      EXPECT_EQ(*refusal, c.message);
    }
    EXPECT_EQ(canvas.applied.size(), c.applied);
  }
}

TEST(StyleListModel, ThePlaceholderNeverReachesTheEngine) {
  struct Case {
    const char* what;
    bool mint;
    std::string swatchAnswer;
    std::optional<std::string> fillRef;
  } const cases[] = {
      {"minted", true, "Color/New", "Color/New"},
      {"no swatch made", true, "", std::nullopt},
      {"no pending colour", false, "Color/New", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = std::make_shared<StyleModelEngine>();
    // A refusal is used because its callback hands the parameters back, which lets the test see
    // them after the placeholder was replaced.
    engine->reply = json{{"ok", false}, {"error", "no"}};
    engine->swatchAnswer = c.swatchAnswer;
    auto m = std::make_shared<VXMCharacterStylesModel>();
    VXMCharStyleParams p;
    p.name = "N";
    p.fillRef = "$CO536/new-colour$";
    std::optional<VXMPendingSwatchMint> mint;
    if (c.mint) mint = VXMPendingSwatchMint{"R=1 G=2 B=3", "#010203", std::nullopt};
    std::optional<VXMCharStyleParams> back;
    m->submit(engine, {p, false, mint}, std::nullopt, [] { return nullptr; },
              [&](std::string, VXMCharStyleParams params) { back = params; });
    ASSERT_FALSE(engine->calls.empty());
    // The style write is the last call, after the swatch if there is one. The 7 cuts off "create "
    // so that the rest parses as JSON.
    const json sent = json::parse(engine->calls.back().substr(7));
    // The placeholder becomes the new swatch's id, or the key is left out when the engine returns
    // an empty id or no colour was pending.
    EXPECT_EQ(sent.contains("fillRef") ? std::optional<std::string>(sent["fillRef"]) : std::nullopt, c.fillRef);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fillRef, c.fillRef) << "the dialog opens again with what was sent";
    EXPECT_EQ(engine->calls.size(), c.mint ? 2u : 1u);
  }
}

TEST(StyleListModel, StartingParametersOfANewStyle) {
  auto m = std::make_shared<VXMParagraphStylesModel>();
  VXMParagraphStyleRow none, basic, other;
  none.id = "N";
  none.isNone = true;
  basic.id = "B";
  basic.isBasic = true;
  other.id = "O";
  other.name = "Paragraph Style 1";
  // A new style is based on the basic row if there is one, else on the none row, else on nothing.
  // Its number skips names in use, so "Paragraph Style 1" leads to 2.
  m->styles = {none, other};
  EXPECT_EQ(m->startingParams(nullptr).basedOn, "N");
  EXPECT_EQ(m->startingParams(nullptr).name, "Paragraph Style 2");
  m->styles = {none, basic};
  EXPECT_EQ(m->startingParams(nullptr).basedOn, "B");
  m->styles = {};
  EXPECT_EQ(m->startingParams(nullptr).basedOn, "");
}

}  // namespace
