// The command road of the drawing engine on a recording model: recovery of a
// lost drawing, the sync step and the selection panels.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "engines/core/reporting.h"
#include "engines/engine_test_util.h"
#include "platform/tolvendi/logger.h"

using namespace enginetest;

namespace {

// Lines of the process log (ALog) that contain the text.
int road_log_lines_with(const std::string& text) {
  int n = 0;
  // Counts entries rather than occurrences, and there is no mark to count from, so the text passed
  // in has to be distinctive to the calling test.
  for (const platform::LogEntry& e : tolvendi::ALog.retrieve_log_entries())
    if (e.message.find(text) != std::string::npos) ++n;
  return n;
}

// Debug-log lines with that tag and message (after the mark, when given).
int road_debug_lines(const std::string& tag, const std::string& message, const DebugLogMark& mark = {}) {
  return debug_lines_after(mark, tag, message);
}

// Collects the remote error reports for the scope of a test.
struct ReportSink {
  // Reports are kept in order of arrival, so tests can index them and compare the size to prove
  // that something was reported once or not at all.
  std::vector<VXMErrorReport> reports;
  ReportSink() {
    // The sender captures this object's address, so it must not outlive the sink. The destructor
    // clears the sender instead of restoring an earlier one, which means two sinks must not be
    // alive together.
    vxm_set_error_report_sender([this](const VXMErrorReport& r) { reports.push_back(r); });
  }
  ~ReportSink() { vxm_set_error_report_sender(nullptr); }
};

}  // namespace

TEST(EngineRoad, LostDrawingIsRebuiltFromTheLastKnownTextThenTheCommandRuns) {
  FakeRoad road;
  // With master false the model reports no drawing, which is what sends the next command through
  // recovery first.
  road.model->master = false;
  road.model->selection = {"3"};
  int reloaded = 0;
  // A text whose character count (12345 characters, more bytes) marks this test's log line.
  std::string text = "<svg>";
  while (vxm_character_count(text) < 12339) text += "\xC3\xA9";
  // The loop stops at 12339 characters: five from the opening tag and 12334 two-byte letters. The
  // six characters of the closing tag make 12345 characters in 24679 bytes, so a log line that
  // counted bytes would not match.
  text += "</svg>";
  ASSERT_EQ(vxm_character_count(text), 12345u);
  road.engine->lastKnownDocumentSVG = [&] { return std::optional<std::string>(text); };
  road.engine->onMasterReloaded = [&] { ++reloaded; };

  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_hide_selection_a(d); }));
  // The order matters: the drawing is loaded, then its nids are seeded, and the command that
  // triggered the recovery comes last, with the selection the model held.
  EXPECT_EQ(road.model->commands(), (std::vector<std::string>{"loadMasterSVG [" + nlohmann::json(text).dump() + "]",
                                                              "masterSeedUnmarkedNids []",
                                                              R"(masterHideSelection [["3"]])"}));
  EXPECT_EQ(reloaded, 1);
  EXPECT_EQ(road_log_lines_with("rebuilt from the last known document bytes (12345 chars)"), 1);
  // Recovery and the command share a single sync step; the rebuild does not add one of its own.
  EXPECT_EQ(road.controller->sync_steps(), 1);

  // A later command finds the drawing: no second rebuild, no second line.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_show_all_a(d); }));
  EXPECT_EQ(road.model->count("loadMasterSVG"), 1);
  EXPECT_EQ(road_log_lines_with("rebuilt from the last known document bytes (12345 chars)"), 1);
}

// The count read a word at a time agrees with a byte at a time: texts of
// every length around the word and block sizes, starting at every offset in a
// word, of one to four bytes a character (a block of 2,040 bytes of
// continuation bytes fills every lane it counts in).
TEST(EngineRoad, CharacterCountAgreesWithAByteAtATimeCount) {
  // A UTF-8 continuation byte has the top bits 10, so every other byte starts a character. For C3
  // A9, C3 & C0 is C0 and counts, while A9 & C0 is 80 and does not, giving one character.
  auto bytewise = [](std::string_view t) {
    size_t n = 0;
    for (unsigned char c : t) n += (c & 0xC0) != 0x80;
    return n;
  };
  // The unit 80 BF holds nothing but continuation bytes, so its expected count is zero at any
  // length. The last unit is 1 + 2 + 4 = 7 bytes long, so its characters fall on a different place
  // in each successive eight-byte word.
  for (const std::string unit : {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x99\x82", "\x80\xBF", "x\xC3\xA9\xF0\x9F\x99\x82"}) {
    // At least 4200 bytes are needed so that the largest case, offset 7 plus length 4100, ends at
    // 4107 inside the text and substr never shortens it.
    std::string text;
    while (text.size() < 4200) text += unit;
    // 2040 bytes are 255 words of eight bytes, and 255 is the most a one-byte lane can hold; 2039
    // and 2041 test the two sides of that edge.
    for (size_t from : {0, 1, 3, 7})
      for (size_t len : {0, 1, 7, 8, 9, 15, 16, 17, 2039, 2040, 2041, 2047, 2048, 4100}) {
        // A view keeps the chosen offset into the same buffer, whereas a copied string would begin
        // at its own address and lose the misalignment. A view may begin or end inside a
        // character, which is fine because both counts look at single bytes.
        const std::string_view t = std::string_view(text).substr(from, len);
        EXPECT_EQ(vxm_character_count(t), bytewise(t)) << "unit bytes " << unit.size() << ", from " << from
                                                       << ", length " << len;
      }
  }
}

TEST(EngineRoad, EmptyLastKnownTextGivesTheEmptyAnswerSilently) {
  ReportSink sink;
  // A missing text and a present but empty one must behave alike: there is nothing to rebuild
  // from, so no load is attempted.
  for (const std::optional<std::string>& known : {std::optional<std::string>(), std::optional<std::string>("")}) {
    FakeRoad road;
    road.model->master = false;
    road.engine->lastKnownDocumentSVG = [&] { return known; };
    EXPECT_EQ(answer_of<int64_t>([&](auto d) { road.engine->js_make_guides_a(d); }), 0);
    // An empty list shows that neither a load nor the guide command itself reached the model; the
    // 0 above is the answer for a command that could not run.
    EXPECT_TRUE(road.model->commands().empty());
    EXPECT_EQ(road.controller->sync_steps(), 0);
  }
  EXPECT_TRUE(sink.reports.empty());
}

TEST(EngineRoad, RefusedTextIsReportedOnceAndNotParsedAgainUntilItChanges) {
  ReportSink sink;
  FakeRoad road;
  road.model->master = false;
  // The model refuses the load while this answer is false, so the drawing stays missing after each
  // attempt.
  road.model->answers["loadMasterSVG"] = false;
  // This text is 5 + 7 = 12 bytes, the figure expected in the report below.
  std::string known = "<svg><broken";
  // The callback reads the variable at each call, so assigning to it later changes what the engine
  // sees as the last known text.
  road.engine->lastKnownDocumentSVG = [&] { return std::optional<std::string>(known); };
  // Three commands lead to one load attempt, because the refused text is remembered. Each command
  // still completes without an error although it never reaches the model.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_show_all_a(d); }));
  EXPECT_EQ(road.model->count("loadMasterSVG"), 1);
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].message, "native master recovery failed (loadMaster returned NO, 12 bytes)");
  EXPECT_EQ(sink.reports[0].location, "VXMSkiaEngine.recoverMasterIfMissing");
  EXPECT_EQ(sink.reports[0].source, "native-save");
  EXPECT_EQ(road.controller->sync_steps(), 0);

  known = "<svg/>";  // a changed text is tried again
  road.model->answers["loadMasterSVG"] = true;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_show_all_a(d); }));
  EXPECT_EQ(road.model->count("loadMasterSVG"), 2);
  // One, not four: the three earlier commands were dropped when recovery failed and are not
  // replayed once the drawing is back.
  EXPECT_EQ(road.model->count("masterShowAll"), 1);
}

TEST(EngineRoad, SyncStepTellsTheControllerAndMarksEditedOnlyOnceReady) {
  FakeRoad road;
  road.model->selection = {"3", "4"};
  road.model->undo_label = "Hide";
  road.model->undo_cursor = 5;
  road.controller->ready = false;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_hide_selection_a(d); }));
  // The controller receives the model's undo cursor, so its undo position follows the model even
  // before the editor is ready.
  EXPECT_EQ(road.controller->undo_pointers, std::vector<int64_t>{5});
  EXPECT_EQ(road.controller->palette_refreshes, 1);
  EXPECT_EQ(road.controller->edited_marks, 0) << "not while the editor boots";
  // The line is put together from the undo label, the undo cursor and the number of selected
  // elements, here Hide, 5 and 2. Commands log under the tag commit.
  EXPECT_EQ(road_debug_lines("commit", "Hide step=5 sel=2"), 1);
  ASSERT_EQ(road.controller->panels.size(), 1u);
  ASSERT_TRUE(road.controller->panels[0]);
  EXPECT_EQ(road.controller->panels[0]->tagName, "rect");

  road.controller->ready = true;
  // An empty label must still give a readable line, so it is logged as (unlabelled). The string
  // passed to resyncFromMaster becomes the tag in place of commit.
  road.model->undo_label = "";
  road.model->undo_cursor = 6;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->resyncFromMaster("undo", d); }));
  // One mark after two sync steps: the first ran while the controller was not ready and is not
  // made up for later.
  EXPECT_EQ(road.controller->edited_marks, 1);
  EXPECT_EQ(road_debug_lines("undo", "(unlabelled) step=6 sel=2"), 1);
}

TEST(EngineRoad, PublishingTheSameSelectionLogsOnceButSendsThePanelEachTime) {
  FakeRoad road;
  // The mark is taken before the first publish so that lines logged by other tests with the same
  // tag and text stay out of the counts.
  const DebugLogMark mark = debug_log_mark();
  road.model->panel_json = R"({"has_selection":true,"tagName":"ellipse","svg_element":{"attributes":{"id":"e9","fill":"#00f"}}})";
  road.engine->publishSelection({"8"});
  road.engine->publishSelection({"8"});
  EXPECT_EQ(road_debug_lines("select", "<ellipse> #e9", mark), 1);
  EXPECT_EQ(road.controller->panels.size(), 2u);
  // The engine remembers which nids it last logged, and that memory is what keeps the repeated
  // selection out of the log.
  EXPECT_EQ(road.engine->lastLoggedSelectionNids, VXMStrings{"8"});
  // The paint summary comes from the paint targets' description.
  ASSERT_EQ(road.controller->paint_summaries.size(), 2u);
  // The first half of a summary is the fill and the second the stroke, read from the attributes of
  // the described element.
  EXPECT_EQ(road.controller->paint_summaries[0].first, "#00f");

  road.engine->publishSelection({});
  // An empty selection still sends a panel, otherwise the controller would go on showing the
  // element that was selected before.
  EXPECT_EQ(road.controller->panels.size(), 3u);
  EXPECT_EQ(road.controller->paint_summaries.size(), 2u) << "no summary for an empty selection";
  road.engine->publishSelection({"8", "9", "10"});
  // One element is logged by tag name and id; several are logged as a count.
  EXPECT_EQ(road_debug_lines("select", "3 elements", mark), 1);

  road.model->panel_json = "[not json";
  road.engine->publishSelection({"8"});
  // A description that cannot be decoded is passed on as a null panel instead of leaving the
  // previous one in place.
  EXPECT_EQ(road.controller->panels.back(), nullptr);
  // Two summaries from the repeated selection and one from the three elements make three; the
  // broken description adds none.
  EXPECT_EQ(road.controller->paint_summaries.size(), 3u) << "undecodable: no paint summary";
}

TEST(EngineRoad, MixedPaintTargetsShowMixed) {
  FakeRoad road;
  // The targets differ from the selected nid 8, so the selection's own description cannot serve
  // for the paint and the model is asked again.
  road.model->answers["masterPaintTargetNids"] = VXMStrings{"20", "21"};
  // There is no fill attribute here, so the word mixed can only come from the fill_mixed flag. The
  // stroke has no such flag and keeps its own value.
  road.model->panel_json = R"({"has_selection":true,"fill_mixed":true,"svg_element":{"attributes":{"stroke":"#111"}}})";
  road.engine->publishSelection({"8"});
  ASSERT_EQ(road.controller->paint_summaries.size(), 1u);
  EXPECT_EQ(road.controller->paint_summaries[0].first, "mixed");
  EXPECT_EQ(road.controller->paint_summaries[0].second, "#111");
  EXPECT_EQ(road.model->count("selectedPanelJSONForNids"), 2) << "a second description for the targets";
}

TEST(EngineRoad, UndoQueriesAnswerTrueWithoutADrawing) {
  FakeRoad road;
  road.model->master = false;
  // A missing drawing may still be recovered by the command that follows, so both queries say yes;
  // the model's real answers apply again once master is true.
  EXPECT_TRUE(road.engine->canUndo());
  EXPECT_TRUE(road.engine->canRedo());
  road.model->master = true;
  EXPECT_TRUE(road.engine->canUndo());
  EXPECT_FALSE(road.engine->canRedo());
}

TEST(EngineRoad, CalledFromAnotherThreadTheCommandRunsOnTheMainThread) {
  FakeRoad road;
  road.model->selection = {"3"};
  int calls = 0;
  std::thread::id completedOn;
  std::thread([&] {
    road.engine->js_hide_selection_a([&](VXMResult<void>) {
      ++calls;
      completedOn = std::this_thread::get_id();
    });
  }).join();
  EXPECT_EQ(road.model->count("masterHideSelection"), 0) << "nothing touched the model off the main thread";
  drain_main_queue();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(completedOn, std::this_thread::get_id());
  EXPECT_EQ(road.model->count("masterHideSelection"), 1);
}

TEST(EngineRoad, PostedCommandOfAnEngineGoneCompletesWithItsEmptyAnswer) {
  auto road = std::make_unique<FakeRoad>();
  // This second reference lets the thread call the engine without touching the fixture.
  std::shared_ptr<VXMSkiaEngine> engine = road->engine;
  int calls = 0;
  std::optional<int64_t> count;
  std::thread([&] {
    engine->js_make_guides_a([&](VXMResult<int64_t> r) {
      ++calls;
      count = r.value();
    });
  }).join();
  // Both owners are released before the queue is drained, so the posted command runs with its
  // engine already destroyed and must not rely on it.
  engine.reset();
  road.reset();
  drain_main_queue();
  // A caller waiting for the answer must still get it, once, as an ordinary value: 0 for a count.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(count, 0);
}

TEST(EngineRoad, ReplacingTheDocumentRunsTheSyncStepOrLeavesItAlone) {
  FakeRoad road;
  int reloaded = 0;
  road.engine->onMasterReloaded = [&] { ++reloaded; };
  // A refused replacement completes normally but leaves no trace: no reload callback, no sync step
  // and no seeding of nids.
  road.model->answers["loadMasterSVG"] = false;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_svg_string_a("<svg>bad", false, d); }));
  EXPECT_EQ(reloaded, 0);
  EXPECT_EQ(road.controller->sync_steps(), 0);
  EXPECT_EQ(road.model->count("masterSeedUnmarkedNids"), 0);

  road.model->answers["loadMasterSVG"] = true;
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_svg_string_a("<svg/>", false, d); }));
  EXPECT_EQ(reloaded, 1);
  EXPECT_EQ(road.controller->sync_steps(), 1);
  EXPECT_EQ(road.controller->edited_marks, 1);

  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_set_svg_string_a("", false, d); }));
  // The two loads are the refused and the accepted one above, so the empty text never reached the
  // model.
  EXPECT_EQ(road.model->count("loadMasterSVG"), 2) << "empty text replaces nothing";
}

TEST(EngineRoad, WebEngineIsBroughtUpToDateBeforeTheSyncStepAndItsErrorPassesOn) {
  FakeRoad road(true);
  road.model->selection = {"3"};
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_hide_selection_a(d); }));
  // The text is loaded before the selection is set, since the selected nids have to exist in the
  // web engine's document first.
  EXPECT_EQ(road.web->own, (std::vector<std::string>{"loadSVGQuietly", R"(selectNids ["3"])"}));
  EXPECT_EQ(road.controller->sync_steps(), 1);

  road.web->error = "page gone";
  VXMResult<void> r = result_of<void>([&](VXMDone d) { road.engine->js_lock_selection_a(d); });
  EXPECT_EQ(error_text(r), "page gone");
  // The count is still the one from the hide command, so the controller is not told of a step that
  // the web engine failed to follow.
  EXPECT_EQ(road.controller->sync_steps(), 1) << "no sync step after the web engine's error";
}

TEST(EngineTools, DrawingToolsAndTextControls) {
  FakeRoad road;
  VXMEditorEngine& e = *road.engine;
  EXPECT_FALSE(e.isToolAvailable(vxm_tool::tool_rect_frame));
  EXPECT_FALSE(e.supportsTool(vxm_tool::tool_pdf_highlight));
  EXPECT_EQ(e.paletteTools(), std::nullopt);
  int supported = 0, available = 0;
  // Each true adds one to the sum, so both totals change as soon as a tool is added or moved
  // between the groups.
  for (vxm_tool t : vxm_tool_all_cases()) {
    supported += e.supportsTool(t);
    available += e.isToolAvailable(t);
  }
  // That is 33 + 2. Being supported does not make a tool available: the frame tool is in this
  // total but refused above.
  EXPECT_EQ(supported, 35);  // 0 to 32, link and text box
  EXPECT_TRUE(e.supportsTool(vxm_tool::tool_link));
  EXPECT_TRUE(e.supportsTool(vxm_tool::tool_pdf_textbox));
  EXPECT_FALSE(e.supportsTool(vxm_tool::tool_note));
  // That is 31 - 1. The supported tools left out are the frame, 31, 32, link and text box: 35 - 5
  // = 30.
  EXPECT_EQ(available, 30);  // 0 to 30 but the frame
  EXPECT_TRUE(e.text_attr_available("fs"));
  EXPECT_EQ(e.text_attr_unavailable_reason("fs"), "");
  EXPECT_TRUE(e.canFormatText());
  EXPECT_TRUE(e.isReady());
  EXPECT_FALSE(e.isPdfDocument());
  EXPECT_TRUE(e.supportsDrawingCommands());
}

TEST(EngineStyles, DrawingRefusesStyleResourcesWithItsOwnMessages) {
  FakeRoad road;
  const VXMJSON r = answer_of<VXMJSON>([&](auto d) { road.engine->js_object_style_apply_a("ObjectStyle/A", d); });
  // The refusal arrives as a normal answer with ok set to false, not as an error result, so
  // callers have to look at the ok field.
  EXPECT_EQ(r.dump(),
            R"({"error":"This document has no style resources, so an object style cannot be applied.","ok":false})");
  const VXMJSON wrap = answer_of<VXMJSON>([&](auto d) { road.engine->js_text_wrap_apply_a(VXMJSON::object(), d); });
  EXPECT_EQ(wrap["error"], "A per-object text wrap is not available in this document. Use Type ▸ Wrap ▸ Make on this drawing.");
  // Queries about styles answer with an empty list or a zero count instead of refusing, so a panel
  // can show them without special handling.
  EXPECT_EQ(answer_of<std::string>([&](auto d) { road.engine->js_char_styles_a(d); }), "[]");
  EXPECT_EQ(answer_of<std::string>([&](auto d) { road.engine->js_text_wrap_state_a(d); }), R"({"count":0})");
}
