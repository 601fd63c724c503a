// The Text Wrap palette's model: each edit sends one complete state built
// from the state shown and reads the state back; edits while no objects are
// reported send nothing; the controls' enabling follows the mode; a refusal
// hands back its text after the state was read again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/engine_defaults.h"
#include "palettes/styles/text_wrap_model.h"

namespace {

using namespace vxm::palettes;
using nlohmann::json;

// Stands in for the engine: it answers reads with stateText, records each applied payload and
// answers with reply. The tests check results straight after a call, without an event loop, so
// they rely on the answers having arrived by then.
class TextWrapEngine : public VXMEngineDefaults {
 public:
  // The four offsets differ, so swapped edges would show up in a payload, and inverse is on so
  // that an edit that drops it can be noticed.
  std::string stateText = R"({"count":1,"mode":"BoundingBoxTextWrap","inverse":true,"side":"LeftSide","top":1,"left":2,"bottom":3,"right":4})";
  json reply = json{{"ok", true}};
  std::vector<json> sent;
  // The fixture's own load counts as the first read, so one edit brings this to 2.
  int reads = 0;
  void js_text_wrap_state_a(VXMCompletion<std::string> done) override {
    ++reads;
    answer(std::move(done), stateText);
  }
  void js_text_wrap_apply_a(const VXMJSON& wrap, VXMCompletion<VXMJSON> done) override {
    // The payload is recorded before the answer goes out, so a refused edit is listed too.
    sent.push_back(wrap);
    answer(std::move(done), reply);
  }
};

// Wires a model to the engine and loads once, so that each test starts from a shown state. The
// refused callback captures this, so a fixture must stay where it was built and not be copied or
// moved.
struct TextWrapFixture {
  std::shared_ptr<TextWrapEngine> engine = std::make_shared<TextWrapEngine>();
  std::shared_ptr<VXMTextWrapModel> model = std::make_shared<VXMTextWrapModel>();
  std::vector<std::string> refusals;
  TextWrapFixture() {
    // The engine has to be set before loadState, which reads through it. The lambda holds its own
    // shared pointer.
    model->engine = [e = engine] { return e; };
    model->refused = [this](const std::string& d) { refusals.push_back(d); };
    model->loadState();
  }
};

// An edit changes one control, yet the payload carries the mode, the invert flag, the four offsets
// and the side. Jump object also turns inverse off, contour leaves it on. Offsets start out
// linked, so left 6 sets the four edges to 6; unlinked, top, bottom and right keep 1, 3 and 4. An
// offset of -5 is sent as 0.
TEST(TextWrapModel, EachEditSendsOneCompleteStateAndReadsItBack) {
  struct Case {
    const char* what;
    std::function<void(VXMTextWrapModel&)> edit;
    json expected;
  } const cases[] = {
      {"jump object drops invert", [](VXMTextWrapModel& m) { m.setMode(VXMTextWrapMode::jumpObject); },
       json{{"mode", "JumpObjectTextWrap"}, {"inverse", false}, {"top", 1.0}, {"left", 2.0}, {"bottom", 3.0}, {"right", 4.0}, {"side", "LeftSide"}}},
      {"contour keeps invert", [](VXMTextWrapModel& m) { m.setMode(VXMTextWrapMode::contour); },
       json{{"mode", "ContourTextWrap"}, {"inverse", true}, {"top", 1.0}, {"left", 2.0}, {"bottom", 3.0}, {"right", 4.0}, {"side", "LeftSide"}}},
      {"linked offsets", [](VXMTextWrapModel& m) { m.setOffset(VXMTextWrapEdge::left, 6); },
       json{{"mode", "BoundingBoxTextWrap"}, {"inverse", true}, {"top", 6.0}, {"left", 6.0}, {"bottom", 6.0}, {"right", 6.0}, {"side", "LeftSide"}}},
      {"one offset", [](VXMTextWrapModel& m) { m.linked = false; m.setOffset(VXMTextWrapEdge::left, 6); },
       json{{"mode", "BoundingBoxTextWrap"}, {"inverse", true}, {"top", 1.0}, {"left", 6.0}, {"bottom", 3.0}, {"right", 4.0}, {"side", "LeftSide"}}},
      {"negative offset is 0", [](VXMTextWrapModel& m) { m.linked = false; m.setOffset(VXMTextWrapEdge::top, -5); },
       json{{"mode", "BoundingBoxTextWrap"}, {"inverse", true}, {"top", 0.0}, {"left", 2.0}, {"bottom", 3.0}, {"right", 4.0}, {"side", "LeftSide"}}},
      {"side", [](VXMTextWrapModel& m) { m.setSide("LargestArea"); },
       json{{"mode", "BoundingBoxTextWrap"}, {"inverse", true}, {"top", 1.0}, {"left", 2.0}, {"bottom", 3.0}, {"right", 4.0}, {"side", "LargestArea"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture for each case keeps linked = false and the recorded payloads from reaching the
    // next one.
    TextWrapFixture f;
    ASSERT_EQ(f.engine->reads, 1);
    // The engine double never applies an edit to stateText, so a model that kept its own edited
    // values instead of the ones read back would differ from this copy.
    const VXMTextWrapState shown = f.model->state;
    c.edit(*f.model);
    // Exactly one send is expected, even where a linked offset changes four values.
    ASSERT_EQ(f.engine->sent.size(), 1u);
    EXPECT_EQ(f.engine->sent[0], c.expected);
    EXPECT_EQ(f.engine->reads, 2) << "the state is read back";
    EXPECT_EQ(f.model->state, shown) << "the shown state is what the engine reported";
    EXPECT_TRUE(f.refusals.empty());
  }
}

TEST(TextWrapModel, NothingIsSentWithoutObjectsAndARefusalIsReported) {
  TextWrapFixture f;
  f.model->setSide("");
  EXPECT_TRUE(f.engine->sent.empty()) << "an empty side changes nothing";
  // Changing stateText has no effect on the model until loadState reads it, so the two always go
  // together here.
  f.engine->stateText = R"({"count":0})";
  f.model->loadState();
  f.model->setMode(VXMTextWrapMode::contour);
  f.model->setOffset(VXMTextWrapEdge::top, 3);
  // Neither the mode nor the offset edit may reach the engine while the count is 0.
  EXPECT_TRUE(f.engine->sent.empty());
  // This is a single status entry with a line break inside it, not two entries.
  EXPECT_EQ(f.model->statusLines(), (std::vector<std::string>{
                                        "A per-object text wrap is not available in this document.\nUse Type \u25B8 "
                                        "Wrap \u25B8 Make on a drawing instead."}));
  EXPECT_FALSE(f.model->modesEnabled());
  f.engine->stateText = R"({"count":3,"mode":"ContourTextWrap"})";
  f.engine->reply = json{{"ok", false}, {"error", "idml: Locked."}};
  f.model->loadState();
  // With three objects reported the edit is sent, and the engine's refusal comes back.
  f.model->setInverse(true);
  // The user sees the engine's text without its "idml: " prefix.
  EXPECT_EQ(f.refusals, std::vector<std::string>{"Locked."});
  const auto lines = f.model->statusLines();
  ASSERT_EQ(lines.size(), 3u);
  // Only the leading count is compared, which leaves the wording after it free to change.
  EXPECT_EQ(lines[0].substr(0, 2), "3 ");
}

// Jump object allows only the top and bottom offsets and no link. With mixed modes no button is
// lit and invert and both offset pairs are off, yet link stays on. An empty mode lights the none
// button and disables the four controls.
TEST(TextWrapModel, EnablingFollowsTheMode) {
  struct Case {
    const char* state;
    bool invert, topBottom, leftRight, link;
    std::optional<VXMTextWrapMode> lit;
  } const cases[] = {
      {R"({"count":1,"mode":"BoundingBoxTextWrap"})", true, true, true, true, VXMTextWrapMode::boundingBox},
      {R"({"count":1,"mode":"JumpObjectTextWrap"})", false, true, false, false, VXMTextWrapMode::jumpObject},
      {R"({"count":1,"mode":"ContourTextWrap","modeMixed":true})", false, false, false, true, std::nullopt},
      {R"({"count":1,"mode":""})", false, false, false, false, VXMTextWrapMode::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    TextWrapFixture f;
    f.engine->stateText = c.state;
    f.model->loadState();
    EXPECT_EQ(f.model->invertEnabled(), c.invert);
    EXPECT_EQ(f.model->topBottomEnabled(), c.topBottom);
    EXPECT_EQ(f.model->leftRightEnabled(), c.leftRight);
    EXPECT_EQ(f.model->linkEnabled(), c.link);
    // An empty lit equals no mode, so in the mixed case each button must be unlit; in the others
    // exactly the named one may be lit.
    for (VXMTextWrapMode m : kTextWrapModes) EXPECT_EQ(f.model->highlighted(m), c.lit == m);
  }
}

}  // namespace
