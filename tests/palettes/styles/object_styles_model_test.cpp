// The Object Styles palette's model without widgets: the load and the applied
// style, the selection's effect on the looks and tooltips, applying with its
// replies, and a load for a document that is no longer current.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/engine_defaults.h"
#include "palettes/styles/object_styles_model.h"

namespace {

using namespace vxm::palettes;
using nlohmann::json;

class ObjectStylesEngine : public VXMEngineDefaults {
 public:
  std::string list =
      R"([{"self":"ObjectStyle/$ID/[None]","name":"$ID/[None]","none":true},)"
      R"({"self":"ObjectStyle/$ID/[Normal Text Frame]","name":"$ID/[Normal Text Frame]","basicText":true},)"
      R"({"self":"ObjectStyle/Box","name":"Box","fillRef":"Color/Red","fillHex":"#FF0000","strokeHex":"#0000FF",)"
      R"("strokeRef":"Color/Blue","strokeWeight":2,"basedOn":"ObjectStyle/$ID/[None]","unpainted":["cornerOption"]}])";
  std::string current;
  bool failCurrent = false;
  std::optional<json> applyReply;  // none: the call fails
  std::vector<std::string> applied;
  std::vector<std::function<void()>> held;
  bool hold = false;
  void js_object_styles_a(VXMCompletion<std::string> done) override {
    if (hold) return held.push_back([done, l = list] { done(VXMResult<std::string>(l)); });
    answer(std::move(done), list);
  }
  void js_object_style_current_a(VXMCompletion<std::string> done) override {
    if (failCurrent) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("gone")));
    answer(std::move(done), current);
  }
  void js_object_style_apply_a(const std::string& id, VXMCompletion<VXMJSON> done) override {
    applied.push_back(id);
    if (!applyReply) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("thrown")));
    answer(std::move(done), *applyReply);
  }
};

TEST(ObjectStylesModel, LoadReadsTheRowsAndTheAppliedStyle) {
  auto engine = std::make_shared<ObjectStylesEngine>();
  engine->current = "ObjectStyle/Box";
  auto m = std::make_shared<VXMObjectStylesModel>();
  m->selectedID = "ObjectStyle/Gone";
  m->loadStyles(engine);
  ASSERT_EQ(m->styles.size(), 3u);
  EXPECT_TRUE(m->loaded);
  EXPECT_EQ(m->selectedID, std::nullopt);
  EXPECT_EQ(m->appliedID, "ObjectStyle/Box");
  EXPECT_TRUE(m->hasSelection) << "an applied style means objects are selected";
  const VXMObjectStyleRowLook box = m->look(m->styles[2]);
  EXPECT_TRUE(box.applied);
  EXPECT_TRUE(box.fillChip && box.strokeChip && box.warning);
  EXPECT_EQ(box.tooltip,
            "Box\nFill Red \u00B7 Stroke Blue 2 pt\nBased on ObjectStyle/$ID/[None]\nStored and saved, but not drawn by "
            "this build's canvas: cornerOption.\nThis is the style the selection is on.\nClick to put the selected "
            "objects on this style. Their own fill / stroke / corner overrides for what the style declares are "
            "cleared, so the style really answers for them.\nDouble-click to edit this style.");
  EXPECT_EQ(m->look(m->styles[1]).label, "[Basic Text Frame]");
  EXPECT_TRUE(m->look(m->styles[1]).plainWeight);
  EXPECT_EQ(m->look(m->styles[1]).tooltip.substr(0, m->look(m->styles[1]).tooltip.find('\n')),
            "[Basic Text Frame] \u2014 a built-in of the file, spelled \u201C$ID/[Normal Text Frame]\u201D in the "
            "package. InDesign lets you edit it, and so does this.");
  engine->failCurrent = true;
  m->selectionChanged(false, engine);
  EXPECT_EQ(m->appliedID, "");
  EXPECT_FALSE(m->hasSelection);
  EXPECT_TRUE(m->look(m->styles[2]).dimmed);
  EXPECT_NE(m->rowHelp(m->styles[0]).find("Select an object on the canvas to apply this style to it."),
            std::string::npos);
  EXPECT_EQ(m->rowHelp(m->styles[0]).find("Double-click"), std::string::npos);
}

TEST(ObjectStylesModel, ApplyingAndItsRefusals) {
  struct Case {
    const char* what;
    std::optional<json> reply;
    std::optional<std::string> detail;
  } const cases[] = {
      {"accepted", json{{"ok", true}}, std::nullopt},
      {"no-op", json{{"ok", false}, {"noop", true}}, std::nullopt},
      {"refused", json{{"ok", false}, {"error", "idml: Locked."}}, "Locked."},
      {"only the prefix", json{{"ok", false}, {"error", "idml: "}}, "The document refused the change."},
      {"ok as text", json{{"ok", "true"}}, "The style could not be applied."},
      {"thrown", std::nullopt, "The style could not be applied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = std::make_shared<ObjectStylesEngine>();
    auto m = std::make_shared<VXMObjectStylesModel>();
    m->loadStyles(engine);
    engine->applyReply = c.reply;
    std::optional<std::string> title, detail;
    auto refused = [&](std::string t, std::string d) {
      title = t;
      detail = d;
    };
    m->rowClicked(m->styles[2], engine, refused);
    EXPECT_EQ(m->selectedID, std::string("ObjectStyle/Box"));
    EXPECT_TRUE(engine->applied.empty()) << "without a selection a click only selects";
    m->selectionChanged(true, engine);
    engine->current = "ObjectStyle/Box";
    m->rowClicked(m->styles[2], engine, refused);
    EXPECT_EQ(engine->applied, std::vector<std::string>{"ObjectStyle/Box"});
    EXPECT_EQ(detail, c.detail);
    if (c.detail) {
      EXPECT_EQ(title, std::string("The object style was not applied."));
      EXPECT_EQ(m->appliedID, "") << "a refusal changes nothing";
    } else {
      EXPECT_EQ(m->appliedID, "ObjectStyle/Box");
    }
  }
}

TEST(ObjectStylesModel, AnAnswerForAnotherDocumentIsDropped) {
  auto engine = std::make_shared<ObjectStylesEngine>();
  engine->hold = true;
  auto m = std::make_shared<VXMObjectStylesModel>();
  m->setLoadKey("1#0");
  m->loadStyles(engine);
  m->setLoadKey("2#0");
  m->loadStyles(nullptr);
  for (auto& answer : engine->held) answer();
  EXPECT_TRUE(m->styles.empty());
  EXPECT_TRUE(m->loaded);
}

}  // namespace
