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

// Stands in for the engine: the tests set its answers beforehand and read what it recorded
// afterwards. They look at the model straight after each call without running an event loop, so
// the answers have to arrive during the call, except where hold delays them.
class ObjectStylesEngine : public VXMEngineDefaults {
 public:
  // A none row, a built-in text frame and an ordinary style. Box carries resolved colours and an
  // "unpainted" entry, which the look turns into colour chips and a warning.
  std::string list =
      R"([{"self":"ObjectStyle/$ID/[None]","name":"$ID/[None]","none":true},)"
      R"({"self":"ObjectStyle/$ID/[Normal Text Frame]","name":"$ID/[Normal Text Frame]","basicText":true},)"
      R"({"self":"ObjectStyle/Box","name":"Box","fillRef":"Color/Red","fillHex":"#FF0000","strokeHex":"#0000FF",)"
      R"("strokeRef":"Color/Blue","strokeWeight":2,"basedOn":"ObjectStyle/$ID/[None]","unpainted":["cornerOption"]}])";
  // The id reported as the selection's style; empty when there is none.
  std::string current;
  bool failCurrent = false;
  std::optional<json> applyReply;  // none: the call fails
  std::vector<std::string> applied;
  // Answers kept back by hold, which a test runs later to imitate a slow reply.
  std::vector<std::function<void()>> held;
  bool hold = false;
  void js_object_styles_a(VXMCompletion<std::string> done) override {
    // The list is copied into the closure, so a late reply carries the rows as they were when the
    // load was asked for.
    if (hold) return held.push_back([done, l = list] { done(VXMResult<std::string>(l)); });
    answer(std::move(done), list);
  }
  void js_object_style_current_a(VXMCompletion<std::string> done) override {
    if (failCurrent) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("gone")));
    answer(std::move(done), current);
  }
  void js_object_style_apply_a(const std::string& id, VXMCompletion<VXMJSON> done) override {
    // Recorded before the outcome is decided, so refused and failed calls show up too.
    applied.push_back(id);
    if (!applyReply) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("thrown")));
    answer(std::move(done), *applyReply);
  }
  // The writes: what was sent (the id for an edit, "" for a create) and the answers in turn.
  std::vector<std::pair<std::string, json>> writes;
  std::vector<std::optional<json>> writeReplies;  // none: the call fails
  // Counts the swatch library requests. Loading the styles also asks for the swatches, so a rise
  // means that the palette reloaded.
  int loads = 0;
  // Create and edit share this, and are told apart by the empty id. The call is recorded first,
  // then the next scripted reply is used up.
  void write(const std::string& id, const VXMJSON& object, VXMCompletion<VXMJSON> done) {
    writes.emplace_back(id, object);
    // An exhausted script refuses with {"ok": false}, while an empty optional inside it makes the
    // call fail. The two reach the model by different paths.
    std::optional<json> reply = writeReplies.empty() ? std::optional<json>(json{{"ok", false}}) : writeReplies.front();
    if (!writeReplies.empty()) writeReplies.erase(writeReplies.begin());
    if (!reply) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("thrown")));
    answer(std::move(done), *reply);
  }
  void js_object_style_create_a(const VXMJSON& object, VXMCompletion<VXMJSON> done) override {
    write("", object, std::move(done));
  }
  void js_object_style_edit_a(const std::string& id, const VXMJSON& object, VXMCompletion<VXMJSON> done) override {
    write(id, object, std::move(done));
  }
  void js_swatch_get_library_a(VXMCompletion<std::string> done) override {
    // Counted before answering, so the number is already up when the model handles the reply.
    ++loads;
    answer(std::move(done), std::string(R"([{"id":"Color/Red","name":"Red","hex":"#FF0000"}])"));
  }
};

// A scripted options dialog: each opening is recorded and answered in turn.
struct ObjectStylesDialogScript {
  // Copies of the arguments the tests check. The rows and swatches handed to the dialog are not
  // recorded.
  struct Opening {
    VXMObjStyleParams params;
    bool isNew = false;
    bool canApply = false;
    std::optional<std::string> editingID;
  };
  std::vector<Opening> openings;
  // An empty optional is Cancel; a result is OK with those values.
  std::vector<std::optional<VXMObjStyleDialogResult>> answers;
  VXMObjectStylesModel::OptionsDialog dialog() {
    // The closure refers back to the script, which must therefore outlive any use of the dialog.
    return [this](const VXMObjStyleParams& p, const std::vector<VXMObjectStyleRow>&,
                  const std::vector<VXMCharStyleSwatch>&, bool isNew, bool canApply,
                  const std::optional<std::string>& editing) -> std::optional<VXMObjStyleDialogResult> {
      openings.push_back({p, isNew, canApply, editing});
      // Running out of answers counts as Cancel. This also ends the retry after a refused write,
      // where the model opens the dialog again and would otherwise go on.
      if (answers.empty()) return std::nullopt;
      auto a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
  }
};

TEST(ObjectStylesModel, LoadReadsTheRowsAndTheAppliedStyle) {
  auto engine = std::make_shared<ObjectStylesEngine>();
  engine->current = "ObjectStyle/Box";
  auto m = std::make_shared<VXMObjectStylesModel>();
  // Not among the loaded rows, so the load has to clear it; a selection must name a row that
  // exists.
  m->selectedID = "ObjectStyle/Gone";
  m->loadStyles(engine);
  ASSERT_EQ(m->styles.size(), 3u);
  EXPECT_TRUE(m->loaded);
  EXPECT_EQ(m->selectedID, std::nullopt);
  EXPECT_EQ(m->appliedID, "ObjectStyle/Box");
  EXPECT_TRUE(m->hasSelection) << "an applied style means objects are selected";
  const VXMObjectStyleRowLook box = m->look(m->styles[2]);
  EXPECT_TRUE(box.applied);
  // The warning comes from the row's "unpainted" list, here cornerOption.
  EXPECT_TRUE(box.fillChip && box.strokeChip && box.warning);
  // The swatch library holds no Color/Blue, so "Blue" is taken from the reference itself. The
  // parent appears by its id, and the closing lines depend on the style being applied and on
  // objects being selected.
  EXPECT_EQ(box.tooltip,
            "Box\nFill Red \u00B7 Stroke Blue 2 pt\nBased on ObjectStyle/$ID/[None]\nStored and saved, but not drawn by "
            "this build's canvas: cornerOption.\nThis is the style the selection is on.\nClick to put the selected "
            "objects on this style. Their own fill / stroke / corner overrides for what the style declares are "
            "cleared, so the style really answers for them.\nDouble-click to edit this style.");
  EXPECT_EQ(m->look(m->styles[1]).label, "[Basic Text Frame]");
  EXPECT_TRUE(m->look(m->styles[1]).plainWeight);
  // Cut at the first line break, so just the heading of the tooltip is compared.
  EXPECT_EQ(m->look(m->styles[1]).tooltip.substr(0, m->look(m->styles[1]).tooltip.find('\n')),
            "[Basic Text Frame] \u2014 a built-in of the file, spelled \u201C$ID/[Normal Text Frame]\u201D in the "
            "package. It can be edited like any other style.");
  // A failed question about the current style is treated as no applied style. The id from the
  // earlier load must not linger, or the row would still look applied.
  engine->failCurrent = true;
  m->selectionChanged(false, engine);
  EXPECT_EQ(m->appliedID, "");
  EXPECT_FALSE(m->hasSelection);
  // With nothing selected a click can't apply a style, so the row is dimmed and its help asks for
  // a selection instead.
  EXPECT_TRUE(m->look(m->styles[2]).dimmed);
  EXPECT_NE(m->rowHelp(m->styles[0]).find("Select an object on the canvas to apply this style to it."),
            std::string::npos);
  // The none row does not offer editing, so its help leaves out the double-click hint.
  EXPECT_EQ(m->rowHelp(m->styles[0]).find("Double-click"), std::string::npos);
}

// A reply succeeds with "ok" as a real true, or as a no-op, which is accepted without a message. A
// refusal shows the engine's reason without its "idml: " prefix; when nothing is left after the
// prefix, a general sentence takes its place. A text "true" and a failed call share the other
// general message.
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
    // These stay unset unless the callback runs, so an empty detail also proves that no alert was
    // raised.
    std::optional<std::string> title, detail;
    auto refused = [&](std::string t, std::string d) {
      title = t;
      detail = d;
    };
    // The first click comes before objects are selected. It marks the row but must send nothing to
    // the engine.
    m->rowClicked(m->styles[2], engine, refused);
    EXPECT_EQ(m->selectedID, std::string("ObjectStyle/Box"));
    EXPECT_TRUE(engine->applied.empty()) << "without a selection a click only selects";
    m->selectionChanged(true, engine);
    // Set after the selection was read, so the model still holds an empty applied id. In the
    // refused cases the engine would already answer Box, and a model that asked again or marked
    // the row early would fail the check below.
    engine->current = "ObjectStyle/Box";
    m->rowClicked(m->styles[2], engine, refused);
    // Exactly one id, so the earlier click without a selection was not sent late.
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

// The load key names the document a load belongs to. A reply that arrives after the key has
// changed must be thrown away, or one document would show the styles of another.
TEST(ObjectStylesModel, AnAnswerForAnotherDocumentIsDropped) {
  auto engine = std::make_shared<ObjectStylesEngine>();
  engine->hold = true;
  auto m = std::make_shared<VXMObjectStylesModel>();
  m->setLoadKey("1#0");
  m->loadStyles(engine);
  m->setLoadKey("2#0");
  // No engine for the new document: the list is empty and counts as loaded.
  m->loadStyles(nullptr);
  // The old replies arrive now. They carry three rows, so a non-empty list would mean that one was
  // accepted.
  for (auto& answer : engine->held) answer();
  EXPECT_TRUE(m->styles.empty());
  // The dropped reply must not undo the finished state of the newer load either.
  EXPECT_TRUE(m->loaded);
}

TEST(ObjectStylesModel, ANewStyleStartsFromTheNextFreeNameAndCancelWritesNothing) {
  auto engine = std::make_shared<ObjectStylesEngine>();
  // Numbers 1 and 3 are taken, and the lower-case 2 is there to show that case matters.
  engine->list = R"([{"self":"s0","name":"$ID/[None]","none":true},{"self":"s1","name":"Object Style 1"},)"
                 R"({"self":"s3","name":"Object Style 3"},{"self":"s4","name":"object style 2"}])";
  auto m = std::make_shared<VXMObjectStylesModel>();
  m->loadStyles(engine);
  // Selected so that the parent check below can tell the none row from the selected row.
  m->selectedID = "s1";
  const int loadsBefore = engine->loads;
  ObjectStylesDialogScript script;
  bool finished = false;
  // The script has no answers, so the dialog is cancelled at once. The last callback still has to
  // run, since a caller may wait for it whatever the outcome.
  m->openStyleOptions(std::nullopt, engine, script.dialog(), {}, [&] { finished = true; });
  ASSERT_EQ(script.openings.size(), 1u);
  const auto& first = script.openings[0];
  EXPECT_EQ(first.params.name, "Object Style 2") << "names compare exactly: a lower-case one does not count";
  EXPECT_EQ(first.params.basedOn, "s0");
  // A new style begins with fill and stroke switched on and the corner switch left undeclared.
  EXPECT_EQ(first.params.enableFill, true);
  EXPECT_EQ(first.params.enableStroke, true);
  EXPECT_EQ(first.params.enableStrokeAndCorner, std::nullopt);
  EXPECT_TRUE(first.isNew);
  EXPECT_EQ(first.editingID, std::nullopt);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(engine->writes.empty());
  // Cancel also skips the reload, and the earlier selection stays.
  EXPECT_EQ(engine->loads, loadsBefore);
  EXPECT_EQ(m->selectedID, std::string("s1"));
}

TEST(ObjectStylesModel, AnEditStartsFromTheStylesOwnSettingsAndSendsTheEditedOnes) {
  auto engine = std::make_shared<ObjectStylesEngine>();
  // The resolved weight is 3 and the own weight " 2 ", so the seeded number shows which was read.
  // The resolved fillRef is set while the own one is empty, which must seed nothing.
  engine->list = R"([{"self":"s0","name":"$ID/[None]","none":true},)"
                 R"({"self":"s2","name":"Frame","basedOn":"s0","fillRef":"Color/Red","strokeWeight":3,)"
                 R"("own":{"enableFill":"TRUE","strokeWeight":" 2 ","fillRef":""}}])";
  auto m = std::make_shared<VXMObjectStylesModel>();
  m->loadStyles(engine);
  // Set directly, without asking the engine, because canApply follows from it.
  m->hasSelection = true;
  ObjectStylesDialogScript script;
  // This result leaves out enableFill and strokeWeight, which the dialog was opened with, to show
  // that the answer replaces the seed.
  VXMObjStyleDialogResult edited;
  edited.params.name = "Frame";
  edited.params.basedOn = "s0";
  edited.params.cornerOption = "RoundedCorner";
  script.answers.push_back(edited);
  engine->writeReplies.push_back(json{{"ok", true}});
  m->openStyleOptions(m->styles[1], engine, script.dialog(), {});
  ASSERT_EQ(script.openings.size(), 1u);
  VXMObjStyleParams seeded;
  seeded.name = "Frame";
  seeded.basedOn = "s0";
  seeded.enableFill = true;
  seeded.strokeWeight = 2;
  EXPECT_EQ(script.openings[0].params, seeded) << "the resolved fill and stroke do not seed the dialog";
  EXPECT_FALSE(script.openings[0].isNew);
  EXPECT_TRUE(script.openings[0].canApply);
  EXPECT_EQ(script.openings[0].editingID, std::string("s2"));
  ASSERT_EQ(engine->writes.size(), 1u);
  EXPECT_EQ(engine->writes[0].first, "s2");
  // What is sent is the dialog's result alone. The seeded fill switch and weight are not merged
  // back in, so a setting cleared in the dialog stays cleared.
  EXPECT_EQ(engine->writes[0].second, (json{{"name", "Frame"}, {"basedOn", "s0"}, {"cornerOption", "RoundedCorner"}}));
  EXPECT_EQ(m->selectedID, std::string("s2")) << "an edit without \"self\" selects the edited style";
  EXPECT_TRUE(engine->applied.empty()) << "the result did not ask for an apply";
}

// After a success the model reloads, selects the "self" from the reply and, if the dialog asked
// for it, applies that style. S1 is selected but not applied because the reloaded list has no such
// row. Without "self" a create has nothing to select or apply. A no-op with ok false ends quietly
// with no reload, while ok true wins over noop.
TEST(ObjectStylesModel, WriteAnswersDecideReloadSelectionApplyAndTheAlert) {
  struct Case {
    const char* what;
    std::optional<json> reply;
    bool apply;
    bool reloaded;
    std::optional<std::string> selected;
    std::vector<std::string> applied;
    std::optional<std::string> detail;
  } const cases[] = {
      {"ok with a listed self, applied", json{{"ok", true}, {"self", "ObjectStyle/Box"}}, true, true,
       "ObjectStyle/Box", {"ObjectStyle/Box"}, std::nullopt},
      {"ok with an unlisted self", json{{"ok", true}, {"self", "S1"}}, true, true, "S1", {}, std::nullopt},
      {"ok without self", json{{"ok", true}}, true, true, std::nullopt, {}, std::nullopt},
      {"ok and noop is a success", json{{"ok", true}, {"noop", true}, {"self", "S1"}}, false, true, "S1", {},
       std::nullopt},
      {"noop", json{{"ok", false}, {"noop", true}}, true, false, std::nullopt, {}, std::nullopt},
      {"refused with a reason",
       json{{"ok", false}, {"error", "This document has no style resources, so an object style cannot be created."}},
       false, false, std::nullopt, {}, "This document has no style resources, so an object style cannot be created."},
      {"refused without a reason", json{{"ok", false}}, false, false, std::nullopt, {},
       "The style could not be written."},
      {"ok as text", json{{"ok", "true"}}, false, false, std::nullopt, {}, "The style could not be written."},
      {"the call fails", std::nullopt, false, false, std::nullopt, {}, "The style could not be written."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = std::make_shared<ObjectStylesEngine>();
    // Applying succeeds in all cases, so an alert can come only from the write.
    engine->applyReply = json{{"ok", true}};
    auto m = std::make_shared<VXMObjectStylesModel>();
    m->loadStyles(engine);
    const int loadsBefore = engine->loads;
    ObjectStylesDialogScript script;
    VXMObjStyleDialogResult entered;
    entered.params.name = "Mine";
    entered.params.basedOn = "ObjectStyle/$ID/[None]";
    entered.params.fillTint = 40;
    entered.applyToSelection = c.apply;
    script.answers.push_back(entered);
    // In the last case this adds an empty optional, which makes the write call fail instead of
    // answering.
    engine->writeReplies.push_back(c.reply);
    std::vector<std::pair<std::string, std::string>> alerts;
    m->openStyleOptions(std::nullopt, engine, script.dialog(),
                        [&](std::string t, std::string d) { alerts.emplace_back(t, d); });
    // Compared with the count from before, because the first load has already raised it.
    EXPECT_EQ(engine->loads > loadsBefore, c.reloaded);
    EXPECT_EQ(m->selectedID, c.selected);
    EXPECT_EQ(engine->applied, c.applied);
    if (c.detail) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0].first, "The object style was not created.");
      EXPECT_EQ(alerts[0].second, *c.detail);
      // Asserted before the second opening is read. The script has no further answer, so this
      // opening is cancelled and no second write follows.
      ASSERT_EQ(script.openings.size(), 2u) << "a refusal opens the dialog again";
      // The user's input survives the refusal, fill tint included, and is not seeded afresh.
      EXPECT_EQ(script.openings[1].params, entered.params) << "with the values entered";
      EXPECT_TRUE(script.openings[1].isNew);
    } else {
      EXPECT_TRUE(alerts.empty());
      // Success and a quiet no-op both close the dialog for good.
      EXPECT_EQ(script.openings.size(), 1u);
    }
  }
}

TEST(ObjectStylesModel, ARefusedEditIsNamedAsAChange) {
  auto engine = std::make_shared<ObjectStylesEngine>();
  auto m = std::make_shared<VXMObjectStylesModel>();
  m->loadStyles(engine);
  ObjectStylesDialogScript script;
  VXMObjStyleDialogResult entered;
  entered.params.name = "Box";
  // OK twice with the same values: the first meets the refusal, the second the success.
  script.answers = {entered, entered};
  // The first reply has the prefix that must not reach the alert. The second has no "self", so the
  // selection falls back to the style being edited.
  engine->writeReplies = {json{{"ok", false}, {"error", "idml: Style is locked"}}, json{{"ok", true}}};
  std::vector<std::pair<std::string, std::string>> alerts;
  m->openStyleOptions(m->styles[2], engine, script.dialog(),
                      [&](std::string t, std::string d) { alerts.emplace_back(t, d); });
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], (std::pair<std::string, std::string>{"The object style was not changed.", "Style is locked"}));
  ASSERT_EQ(engine->writes.size(), 2u) << "the second OK writes again, to the same style";
  // The retry must keep the id; an empty one here would mean that the edit had turned into a
  // create.
  EXPECT_EQ(engine->writes[1].first, "ObjectStyle/Box");
  // The reopened dialog still knows which style it edits, so it can go on leaving that style out
  // of the parent choices.
  EXPECT_EQ(script.openings[1].editingID, std::string("ObjectStyle/Box"));
  EXPECT_EQ(m->selectedID, std::string("ObjectStyle/Box"));
}

}  // namespace
