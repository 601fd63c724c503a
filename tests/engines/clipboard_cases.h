// The drawing engine's copy, cut and paste on a given pasteboard, between two
// real drawings and with other programs' text: run by the engine tests on the
// in-memory pasteboard and by the application's tests on the system
// clipboard (offscreen platform).
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engines/drawing_test_util.h"
#include "platform/tolvendi/logger.h"

namespace enginetest {

// Warning lines of the process log that begin with the text.
inline int warn_lines_starting(const std::string& text) {
  // An exact prefix match is meant: rfind with position 0 can match only at index 0, so a message
  // that holds the text further in is not counted.
  int n = 0;
  for (const platform::LogEntry& e : tolvendi::ALog.retrieve_log_entries())
    if (e.message.rfind("WARN " + text, 0) == 0) ++n;
  return n;
}

// The centre of the selection's page box.
inline VXMPoint selection_centre(Drawing& d) {
  // When the model gives no box, the text "{}" parses to an empty object, which the next line
  // tells apart by its missing x.
  const nlohmann::json box =
      nlohmann::json::parse(d.model.masterSelectionPageBox(d.model.masterSelectionNids()).value_or("{}"));
  // NaN compares false with everything, so a missing selection box fails the callers' EXPECT_NEAR
  // instead of passing as some real point.
  if (!box.contains("x")) return {NAN, NAN};
  return {box["x"].get<double>() + box["w"].get<double>() / 2, box["y"].get<double>() + box["h"].get<double>() / 2};
}

// The blocks are one sequence, not independent cases: pasteboard contents, undo history and sync
// step counts carry over from block to block. The r2 that is cut from a is what is pasted into b,
// so reordering them breaks later expectations. A failed ASSERT returns from the whole function,
// since what follows would build on a state that was not reached.
inline void run_clipboard_cases(const std::shared_ptr<VXMPasteboard>& board) {
  // A type that is absent reads as "(none)", so it can be compared like any text and shows up
  // plainly in a failure message.
  const auto text = [&](std::string_view type) { return board->stringForType(type).value_or("(none)"); };
  Drawing a(engine_fixture("drawing.svg")), b(engine_fixture("no_layers.svg"));
  a.engine->pasteboard = board;
  b.engine->pasteboard = board;

  {
    SCOPED_TRACE("copy puts one SVG text under the three types");
    a.select({"r1", "r2"});
    ASSERT_TRUE(completed([&](VXMDone d) { a.engine->copySelection(d); }));
    const std::string svg = text(kVXMElementsPasteboardType);
    EXPECT_NE(svg.find("id=\"r1\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("id=\"r2\""), std::string::npos) << svg;
    EXPECT_EQ(svg.find("data-vxm-nid"), std::string::npos) << "nids stay in the drawing";
    EXPECT_EQ(text(kVXMSVGImagePasteboardType), svg);
    EXPECT_EQ(text(kVXMPlainStringPasteboardType), svg);
    // Copying is not an edit: no sync step is counted and the saved bytes stay those of the file.
    EXPECT_EQ(a.controller->sync_steps(), 0);
    EXPECT_EQ(a.saved(), a.original);
  }
  {
    SCOPED_TRACE("a plain-text closure's text goes under the plain type only");
    // The count in the answer proves what the closure was handed: one selected element gives "text
    // of 1".
    a.engine->pdfPlainTextForNids = [](const VXMStrings& nids) {
      return std::optional<std::string>("text of " + std::to_string(nids.size()));
    };
    a.select({"e1"});
    ASSERT_TRUE(completed([&](VXMDone d) { a.engine->copySelection(d); }));
    EXPECT_EQ(text(kVXMPlainStringPasteboardType), "text of 1");
    EXPECT_NE(text(kVXMElementsPasteboardType).find("id=\"e1\""), std::string::npos);
    EXPECT_EQ(text(kVXMSVGImagePasteboardType), text(kVXMElementsPasteboardType));
    a.engine->pdfPlainTextForNids = nullptr;
  }
  {
    SCOPED_TRACE("an empty selection leaves the pasteboard");
    const std::string before = text(kVXMElementsPasteboardType);
    a.select({});
    ASSERT_TRUE(completed([&](VXMDone d) { a.engine->copySelection(d); }));
    ASSERT_TRUE(completed([&](VXMDone d) { a.engine->cutSelection(d); }));
    EXPECT_EQ(text(kVXMElementsPasteboardType), before);
    // This text was left by the case above, so an empty copy or cut that cleared the board or
    // rewrote the plain type would show here.
    EXPECT_EQ(text(kVXMPlainStringPasteboardType), "text of 1");
    EXPECT_EQ(a.controller->sync_steps(), 0);
  }
  {
    SCOPED_TRACE("cut, and its undo");
    a.select({"r2"});
    ASSERT_TRUE(completed([&](VXMDone d) { a.engine->cutSelection(d); }));
    EXPECT_EQ(a.model.undoLabel(), "Cut Elements");
    EXPECT_EQ(a.element("r2"), nullptr);
    EXPECT_EQ(a.controller->sync_steps(), 1);
    const std::string cut = text(kVXMElementsPasteboardType);
    EXPECT_NE(cut.find("id=\"r2\""), std::string::npos);
    a.engine->js_menu_undo_now();
    // The queue is drained before the drawing is read, so that any work the undo left on it has
    // run.
    drain_main_queue();
    EXPECT_TRUE(a.element("r2"));
    EXPECT_EQ(a.saved(), a.original);
    EXPECT_EQ(text(kVXMElementsPasteboardType), cut) << "undo leaves the pasteboard";
  }
  {
    SCOPED_TRACE("paste into another drawing, centred on the point");
    ASSERT_TRUE(completed([&](VXMDone d) { b.engine->pasteSVG(VXMPoint{150, 100}, d); }));
    EXPECT_EQ(b.model.undoLabel(), "Paste elements");
    EXPECT_EQ(b.controller->sync_steps(), 1);
    // The pasted elements become the selection, which is how this case finds them without knowing
    // their new nids.
    const VXMStrings pasted = b.model.masterSelectionNids();
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(svgscene::local_name(b.elementNid(pasted[0])->name), "rect");
    const VXMPoint c = selection_centre(b);
    EXPECT_NEAR(c.x, 150, 1e-9);
    EXPECT_NEAR(c.y, 100, 1e-9);
  }
  {
    SCOPED_TRACE("another program's plain SVG text");
    board->clearAndWrite({{std::string(kVXMPlainStringPasteboardType),
                           R"(<svg xmlns="http://www.w3.org/2000/svg"><circle cx="5" cy="5" r="5" fill="red"/></svg>)"}});
    ASSERT_TRUE(completed([&](VXMDone d) { b.engine->pasteSVG(VXMPoint{40, 60}, d); }));
    EXPECT_EQ(b.model.undoLabel(), "Paste elements");
    // The circle's own centre is (5, 5), so one left where its text puts it would miss the point
    // asked for.
    const VXMPoint c = selection_centre(b);
    EXPECT_NEAR(c.x, 40, 1e-9);
    EXPECT_NEAR(c.y, 60, 1e-9);
    // The count runs on from the earlier paste: one step for the rect, one for the circle.
    EXPECT_EQ(b.controller->sync_steps(), 2);
  }
  {
    SCOPED_TRACE("text without \"<svg\" is not pasted");
    board->clearAndWrite({{std::string(kVXMPlainStringPasteboardType), "circle r=5"}});
    const std::string before = b.saved();
    ASSERT_TRUE(completed([&](VXMDone d) { b.engine->pasteSVG(VXMPoint{40, 60}, d); }));
    EXPECT_EQ(b.saved(), before);
    EXPECT_EQ(b.controller->sync_steps(), 2);
  }
  {
    SCOPED_TRACE("a root without children logs its length and head");
    const std::string empty = R"(<svg xmlns="http://www.w3.org/2000/svg" id="clipboard-cases"></svg>)";
    board->clearAndWrite({{std::string(kVXMElementsPasteboardType), empty}});
    // The markup is 67 characters long, so the line says len=67 and its head, cut at 80, is the
    // whole text.
    const std::string line = "gpuPaste: clipboard SVG inserted no nodes (len=" + std::to_string(empty.size()) +
                             ", head=" + empty.substr(0, 80) + ")";
    // The log belongs to the process and may already hold this line from an earlier run, so the
    // growth is compared, not the total.
    const int before = warn_lines_starting(line), saved = b.controller->sync_steps();
    const std::string text = b.saved();
    ASSERT_TRUE(completed([&](VXMDone d) { b.engine->pasteSVG(std::nullopt, d); }));
    EXPECT_EQ(warn_lines_starting(line), before + 1);
    EXPECT_EQ(b.saved(), text);
    EXPECT_EQ(b.controller->sync_steps(), saved);
  }
  {
    SCOPED_TRACE("undo to the start gives each file's bytes");
    // This takes back both pastes; the drawing a was already restored by its own undo and must not
    // have been touched since.
    b.undoAll();
    EXPECT_EQ(b.saved(), b.original);
    EXPECT_EQ(a.saved(), a.original);
  }
}

}  // namespace enginetest
