// The operation frame of the drawing engine's members on the recording
// model: a lost drawing rebuilt before the command, the empty answers, the
// conversions of model JSON, the preview repaint's hook, dead paths once per
// label, the operations an editor of its own would need, undo and redo.
#include <gtest/gtest.h>

#include "engines/core/reporting.h"
#include "engines/engine_test_util.h"
#include "platform/tolvendi/logger.h"

using namespace enginetest;

namespace {

// Warning lines of the process log that begin with the text.
int warn_lines_with(const std::string& text) {
  // Only the beginning of each entry is compared, so a text that stops before the brackets also
  // counts longer labels. The whole log is read, including lines written by earlier tests.
  int n = 0;
  for (const platform::LogEntry& e : tolvendi::ALog.retrieve_log_entries())
    if (e.message.rfind("WARN " + text, 0) == 0) ++n;
  return n;
}

// Debug-log lines with the tag and message after the mark.
int frame_debug_lines(const std::string& tag, const std::string& message, const DebugLogMark& mark) {
  return debug_lines_after(mark, tag, message);
}

}  // namespace

TEST(EngineFrame, TheFramesCases) {
  struct Row {
    const char* name;
    bool master;
    // No text and an empty text are separate cases: the rebuild needs a text that is not empty,
    // and otherwise no load is tried.
    std::optional<std::string> lastKnown;
    VXMStrings selection;
    bool answer;  // the model's answer to the command
    std::vector<std::string> commands;
    int syncs;
    int reloads;
  };
  // In the first row the order counts: load the last known text, seed the nids, then delete. The
  // delete still carries nid 5, the selection set before the rebuild.
  const std::vector<Row> rows = {
      {"a lost drawing is rebuilt, then the command runs", false, std::string("<svg/>"), {"5"}, true,
       {R"(loadMasterSVG ["<svg/>"])", "masterSeedUnmarkedNids []", R"(masterDeleteSelection [["5"]])"}, 1, 1},
      {"an empty last known text gives the empty answer", false, std::string(""), {"5"}, true, {}, 0, 0},
      {"no last known text gives the empty answer", false, std::nullopt, {"5"}, true, {}, 0, 0},
      {"an empty selection sends no command", true, std::nullopt, {}, true, {}, 0, 0},
      {"NO runs no sync step", true, std::nullopt, {"5"}, false, {R"(masterDeleteSelection [["5"]])"}, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRoad road;
    road.model->master = row.master;
    road.model->selection = row.selection;
    // Set in every row, but it matters only where the command reaches the model; false there means
    // that no sync step follows.
    road.model->answers["masterDeleteSelection"] = row.answer;
    int reloads = 0;
    road.engine->lastKnownDocumentSVG = [&] { return row.lastKnown; };
    road.engine->onMasterReloaded = [&] { ++reloads; };
    // Expected in every row: the caller gets its callback even when no drawing can be rebuilt.
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->deleteSelected(d); }));
    EXPECT_EQ(road.model->commands(), row.commands);
    EXPECT_EQ(road.controller->sync_steps(), row.syncs);
    EXPECT_EQ(reloads, row.reloads);
  }
}

TEST(EngineFrame, ModelJSONBecomesAnArrayOrAnObjectOrNothing) {
  struct Row {
    std::optional<std::string> text;
    VXMOptJSON value;
  };
  // array() and object() are spelt out because a default json value is null. 42 and a quoted text
  // are valid JSON and still give nothing, as only arrays and objects count; broken text gives
  // nothing instead of throwing.
  const std::vector<Row> rows = {
      {std::string("[]"), nlohmann::json::array()},
      {std::string("{}"), nlohmann::json::object()},
      {std::string(R"({"a":[1,2]})"), nlohmann::json{{"a", {1, 2}}}},
      {std::string("[1, 2"), std::nullopt},
      {std::string("42"), std::nullopt},
      {std::string("\"text\""), std::nullopt},
      {std::string(""), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.value_or("(none)"));
    EXPECT_EQ(VXMSkiaEngine::modelJSON(row.text), row.value);
  }
}

TEST(EngineFrame, PreviewRepaintPrefersTheImmediateHook) {
  // The two bits of set choose the hooks: 1 is the immediate one, 2 the transform one. With 3 both
  // are there and only the immediate one runs; with 0 neither is there and the call does nothing.
  for (int set = 0; set < 4; ++set) {
    SCOPED_TRACE(set);
    FakeRoad road;
    int now = 0, transform = 0;
    if (set & 1) road.engine->onPreviewRepaintNow = [&] { ++now; };
    if (set & 2) road.engine->onTransformPreviewRepaint = [&] { ++transform; };
    road.engine->repaintPreviewNow();
    EXPECT_EQ(now, (set & 1) ? 1 : 0);
    EXPECT_EQ(transform, set == 2 ? 1 : 0);
  }
}

TEST(EngineFrame, SynchronousOperationsReportTheirDeadPathOncePerLaunch) {
  FakeRoad road;
  road.model->master = false;
  // With a text to rebuild from at hand, the absence of loadMasterSVG below shows that the
  // synchronous path does not try it.
  road.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg/>"); };
  EXPECT_FALSE(road.engine->hasMasterForSyncOperation("skia:frame_test_preview_now()"));
  EXPECT_FALSE(road.engine->hasMasterForSyncOperation("skia:frame_test_preview_now()"));
  EXPECT_FALSE(road.engine->hasMasterForSyncOperation());
  // Two calls with the same label leave one line. The absolute count holds only while no other
  // test uses this label, since the log covers the whole process.
  EXPECT_EQ(warn_lines_with("dead-path: skia:frame_test_preview_now()"), 1);
  EXPECT_EQ(road.model->count("loadMasterSVG"), 0) << "a synchronous operation never rebuilds";
  road.model->master = true;
  // With a drawing present the answer is true and the label is not marked as reported, so the one
  // report is still unspent.
  EXPECT_TRUE(road.engine->hasMasterForSyncOperation("skia:frame_test_other_now()"));
  EXPECT_FALSE(vxm_dead_path_reported("skia:frame_test_other_now()"));
}

TEST(EngineFrame, ReplaysOfAnEditorOfItsOwnAnswerAtOnceWithOneReport) {
  FakeRoad road;
  road.model->selection = {"3"};
  // Counted beforehand because the log covers the whole process. One more line is expected after
  // 100 calls, so nothing earlier in the process may have reported this label, which is written
  // only once.
  const int before = warn_lines_with("dead-path: skia:js_apply_native_move_a(_:_:_:)");
  for (int i = 0; i < 100; ++i)
    EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_apply_native_move_a({"3"}, 1, 1, d); }));
  EXPECT_EQ(warn_lines_with("dead-path: skia:js_apply_native_move_a(_:_:_:)"), before + 1);
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_apply_native_resize_a({"3"}, 2, 2, 0, 0, d); }));
  // The prefix stops before the brackets, so any spelling of the resize label would be counted:
  // resizing answers false without a report.
  EXPECT_EQ(warn_lines_with("dead-path: skia:js_apply_native_resize_a"), 0);
  EXPECT_FALSE(vxm_dead_path_reported("skia:js_apply_native_path_edit_a"));

  // Each call gets the idle answer of its type: 0 for a count, nothing for an optional text, false
  // for a yes or no.
  EXPECT_EQ(answer_of<int64_t>([&](auto d) { road.engine->js_seed_node_ids_a(d); }), 0);
  EXPECT_EQ(answer_of<VXMOptString>([&](auto d) { road.engine->js_get_svg_string_nids_a(d); }), std::nullopt);
  EXPECT_EQ(answer_of<int64_t>([&](auto d) { road.engine->js_select_by_nids_a({"3"}, d); }), 0);
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_apply_native_rotate_a({"3"}, 90, d); }));
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_gpu_text_edit_begin_a("3", 0, d); }));
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_apply_native_text_edit_a("3", "a", 1, d); }));
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_gpu_text_edit_end_a("3", d); }));
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_apply_native_set_attr_a({"3"}, "fill", "red", d); }));
  EXPECT_FALSE(answer_of<bool>([&](auto d) { road.engine->js_apply_native_path_op_a("3", "1", "split", 0, 0, d); }));
  EXPECT_FALSE(
      answer_of<bool>([&](auto d) { road.engine->js_apply_native_path_edit_a("3", "1", "a", 0, 1, 1, false, "x", d); }));
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_import_pdf_a({1, 2}, 0, d); }));
  for (const char* label : {"skia:js_seed_node_ids_a()", "skia:js_get_svg_string_nids_a()",
                            "skia:js_select_by_nids_a(_:)", "skia:js_apply_native_rotate_a(_:_:)",
                            "skia:js_gpu_text_edit_begin_a(_:_:)", "skia:js_apply_native_text_edit_a(_:_:_:)",
                            "skia:js_gpu_text_edit_end_a(_:)", "skia:js_apply_native_set_attr_a(_:_:_:)",
                            "skia:js_import_pdf_a(_:page:)"})
    EXPECT_TRUE(vxm_dead_path_reported(label)) << label;
  // None of them reads or changes the drawing.
  EXPECT_TRUE(road.model->calls.empty());
}

TEST(EngineFrame, SelectedNidsLeaveOutEmptyTextsAndNeverRebuild) {
  FakeRoad road;
  road.model->selection = {"3", "", "7"};
  EXPECT_EQ(answer_of<VXMStrings>([&](auto d) { road.engine->js_get_selected_nids_a(d); }), (VXMStrings{"3", "7"}));
  // The fake still holds 3 and 7, yet the answer becomes empty: the missing drawing decides, not
  // the selection.
  road.model->master = false;
  road.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg/>"); };
  EXPECT_TRUE(answer_of<VXMStrings>([&](auto d) { road.engine->js_get_selected_nids_a(d); }).empty());
  EXPECT_EQ(road.model->count("loadMasterSVG"), 0);
}

TEST(EngineFrame, UndoAndRedoStepAtOnceAndSyncInALaterTurn) {
  FakeRoad road;
  road.model->selection = {"3"};
  road.model->undo_label = "Create rect";
  road.model->redo_label = "";
  const DebugLogMark mark = debug_log_mark();
  road.engine->js_menu_undo_now();
  // The undo and the seeding both run before js_menu_undo_now returns, so the drawing has already
  // changed when the sync step comes.
  EXPECT_EQ(road.model->commands(), (std::vector<std::string>{"undo []", "masterSeedUnmarkedNids []"}));
  EXPECT_EQ(frame_debug_lines("undo", "Create rect", mark), 1);
  EXPECT_EQ(road.controller->sync_steps(), 0) << "the sync step waits for the next turn";
  drain_main_queue();
  EXPECT_EQ(road.controller->sync_steps(), 1);

  road.engine->js_menu_redo_now();
  EXPECT_EQ(frame_debug_lines("redo", "(unlabelled)", mark), 1);
  drain_main_queue();
  EXPECT_EQ(road.controller->sync_steps(), 2);

  // Nothing to undo: no seeding, no line, no sync step.
  road.model->calls.clear();
  // A refused undo stops before the seeding and posts nothing, so the drain below has no sync step
  // to run.
  road.model->answers["undo"] = false;
  road.engine->js_menu_undo_now();
  drain_main_queue();
  EXPECT_EQ(road.model->commands(), std::vector<std::string>{"undo []"});
  EXPECT_EQ(road.controller->sync_steps(), 2);

  // No drawing: nothing at all, and no rebuild.
  road.model->calls.clear();
  road.model->master = false;
  road.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg/>"); };
  road.engine->js_menu_redo_now();
  drain_main_queue();
  EXPECT_TRUE(road.model->commands().empty());
  // Without a drawing the names come back as the default value, although the fake still has Create
  // rect as its undo label.
  EXPECT_EQ(answer_of<VXMUndoNames>([&](auto d) { road.engine->js_get_undo_names_a(d); }), VXMUndoNames());
  road.model->master = true;
  road.model->redo_label = "Delete Elements";
  EXPECT_EQ(answer_of<VXMUndoNames>([&](auto d) { road.engine->js_get_undo_names_a(d); }),
            (VXMUndoNames{"Create rect", "Delete Elements"}));
}

TEST(EngineFrame, TheSyncStepAfterUndoHoldsTheEngine) {
  FakeRoad road;
  road.engine->js_menu_undo_now();
  // The weak pointer watches the engine without keeping it alive. After reset() the posted step is
  // the last owner: the engine lives until the drain has run that step and is released then.
  std::weak_ptr<VXMSkiaEngine> weak = road.engine;
  road.engine.reset();
  EXPECT_FALSE(weak.expired()) << "the posted sync step holds the engine";
  drain_main_queue();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(road.controller->sync_steps(), 1);
}
