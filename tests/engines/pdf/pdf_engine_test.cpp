// The PDF engine's shell over a fake model and controller: tools and
// properties, the layout push and its key, page navigation and page commands
// keeping the current page by identity, and neutral answers once the model
// is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "engines/engine_test_util.h"
#include "engines/core/pdf_layout_port.h"
#include "engines/pdf/pdf_engine.h"
#include "engines/values/layout_snapshot.h"

namespace {

// Pages with stable identities ("p<id>") in an order the commands change.
class FakeModel : public VXMPdfEngineCalls {
 public:
  // The position in this list is the page index and the number is the identity: index 2 holds 12,
  // which is page "p12".
  std::vector<int> order{10, 11, 12, 13};
  // Starts at 5 so that it differs from 1, the engine's answer without a model.
  int64_t revision = 5;
  bool facing = false, cover = false;
  int64_t grid = 0;
  // Makes the page commands answer false; the call is noted all the same.
  bool refuse = false;
  bool snapshotText = true;       // false: "" (no snapshot)
  bool snapshotDecodes = true;    // false: text the decoder refuses
  std::vector<std::string> calls;

  int64_t contentRevision() const override { return revision; }
  bool facingPageLayout() const override { return facing; }
  bool coverPageLayout() const override { return cover; }
  int64_t organizeGridColumns() const override { return grid; }
  int pageCount() const override { return int(order.size()); }
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pageChromeList() override {
    auto list = std::make_shared<std::vector<VXMPdfPageChromeEntry>>();
    for (int id : order) {
      VXMPdfPageChromeEntry e;
      // The same text as pageSelfAtIndex gives, so a page can be found again by identity after its
      // index has changed.
      e.pageSelf = "p" + std::to_string(id);
      list->push_back(e);
    }
    return list;
  }
  std::optional<std::string> pageSelfAtIndex(int64_t index) override {
    if (index < 0 || index >= pageCount()) return std::nullopt;
    return "p" + std::to_string(order[size_t(index)]);
  }
  std::string layoutSnapshotJSONWithCurrentPage(int64_t currentPage) override {
    // Noted before the text is chosen, so a request counts even when the answer is empty or cannot
    // be decoded.
    calls.push_back("snapshot " + std::to_string(currentPage));
    if (!snapshotText) return "";
    // Valid JSON, but with a number where the list of spreads belongs, so the decoder refuses it.
    if (!snapshotDecodes) return R"({"spreads": 3})";
    VXMLayoutSnapshot s;
    for (size_t i = 0; i < order.size(); ++i) {
      VXMLayoutSpread spread;
      spread.id = "s" + std::to_string(i);
      VXMLayoutPage page;
      // The page id follows the identity, while spread id, index and name follow the position. The
      // index counts from 0 and the name from 1.
      page.id = "p" + std::to_string(order[i]);
      page.index = int64_t(i);
      page.name = std::to_string(i + 1);
      spread.pages.push_back(page);
      s.spreads.push_back(spread);
    }
    s.currentPageIndex = currentPage;
    s.facingPages = facing;
    return s.toJSONText();
  }
  bool pageDuplicateAtIndex(int64_t index) override {
    calls.push_back("duplicate " + std::to_string(index));
    if (refuse || index < 0 || index >= pageCount()) return false;
    // The copy goes right after its source with an id made from the page count: duplicating index
    // 0 of four pages gives 10, 104, 11, 12, 13. The higher revision then changes the layout key.
    order.insert(order.begin() + index + 1, 100 + int(order.size()));
    ++revision;
    return true;
  }
  bool pageDuplicateAtIndexes(const std::vector<int32_t>& indexes) override {
    std::string line = "duplicate";
    for (int32_t i : indexes) line += " " + std::to_string(i);
    calls.push_back(line);
    // The list commands only note their arguments. Order and revision stay as they are, so a push
    // after them cannot come from a changed key.
    return !refuse;
  }
  bool pageMoveFromIndex(int64_t from, int64_t to) override {
    calls.push_back("move " + std::to_string(from) + " " + std::to_string(to));
    if (refuse || from < 0 || from >= pageCount() || to < 0 || to >= pageCount()) return false;
    const int id = order[size_t(from)];
    order.erase(order.begin() + from);
    // The target is the index the page has after the move, because the page is taken out first.
    // Moving 1 to 3 in 10, 11, 12, 13 leaves 10, 12, 13 and then gives 10, 12, 13, 11.
    order.insert(order.begin() + to, id);
    ++revision;
    return true;
  }
  bool pageMoveAtIndexes(const std::vector<int32_t>& indexes, int64_t gap) override {
    std::string line = "move";
    for (int32_t i : indexes) line += " " + std::to_string(i);
    calls.push_back(line + " to " + std::to_string(gap));
    return !refuse;
  }
  // Thumbnails: "png <index> <long side>" for pages that are there, slow for
  // page 0; where each was rendered is noted.
  std::atomic<int> thumbnailsOnMain{0};
  std::optional<std::string> pageThumbnailPNG(int64_t index, int64_t longSide) override {
    // The counter is atomic because this runs on the thread that renders, while the test reads it
    // from its own.
    if (platform::MainQueue::is_main_thread()) ++thumbnailsOnMain;
    // The delay makes page 0 finish last if requests were rendered side by side, which would show
    // as a wrong order of answers.
    if (index == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // order is read here without a lock, so a test must not change the pages while a thumbnail is
    // pending.
    if (index < 0 || index >= int64_t(order.size())) return std::nullopt;
    return "png " + std::to_string(index) + " " + std::to_string(longSide);
  }
  gfx::ImageRef copyPageThumbnailImage(int64_t index, int64_t longSide) override {
    if (index < 0 || index >= int64_t(order.size())) return nullptr;
    // One row of longSide pixels: the pixel count has to match width times height, and the test
    // looks only at the width.
    return gfx::Image::MakeRaster(int(longSide), 1, std::vector<uint32_t>(size_t(longSide), 0xFFFFFFFF));
  }
};

// Stands on both sides the engine talks to. Whole layouts land in layouts and the lighter moves of
// the current page in markers, so a test can tell which way the engine chose.
class FakeController : public VXMDocManagerProtocol, public VXMPdfLayoutPort {
 public:
  std::vector<VXMLayoutSnapshot> layouts;
  std::vector<int64_t> markers;
  bool holdsLayout = true;

  void setUndoStackPointer(int64_t) override {}
  void refreshDependentPalettes() override {}
  bool editor_ready() const override { return true; }
  void markDocumentEdited() override {}
  void applyPaintSummary(const std::optional<std::string>&, const std::optional<std::string>&) override {}
  void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel>) override {}
  void setCanvasSize(double, double) override {}
  void layout_changed(const VXMLayoutSnapshot& snapshot) override { layouts.push_back(snapshot); }
  bool updateCurrentPageMarker(int64_t index) override {
    // Answering false says there is no layout to mark, and the engine must then push a whole one.
    if (!holdsLayout) return false;
    markers.push_back(index);
    return true;
  }
};

// Holds the references that keep model and controller alive. The engine is created from both, so
// it must be declared after them.
struct Shell {
  std::shared_ptr<FakeModel> model = std::make_shared<FakeModel>();
  std::shared_ptr<FakeController> controller = std::make_shared<FakeController>();
  std::shared_ptr<VXMPdfEngine> engine = VXMPdfEngine::create(model, controller);
  std::vector<int64_t> scrolled;
  Shell() {
    // The callback captures this, so a Shell must not be copied or moved. Answering true means
    // that the scroll took place.
    engine->on_goto_page = [this](int64_t index) {
      scrolled.push_back(index);
      return true;
    };
    // Each test therefore starts with one layout already pushed, under revision 5.
    engine->push_layout_snapshot();  // as the controller does after creating the engine
  }
  // Runs a command that answers through a completion and hands back its bool.
  bool call(const std::function<void(VXMCompletion<bool>)>& op) { return enginetest::answer_of<bool>(op); }
};

}  // namespace

TEST(PdfEngine, ToolsAndPropertiesAreThePdfOnes) {
  // Neither model nor controller is given: the tool sets do not depend on them.
  auto engine = VXMPdfEngine::create({}, {});
  std::vector<int> supported, available;
  for (vxm_tool t : vxm_tool_all_cases()) {
    if (engine->supportsTool(t)) supported.push_back(vxm_tool_ordinal(t));
    if (engine->isToolAvailable(t)) available.push_back(vxm_tool_ordinal(t));
  }
  // The two sets overlap without either containing the other: 0, 1 and 4 are supported but not
  // available, while 44 is available but not supported. Ordinals are written out, so inserting or
  // reordering enum values shows up here.
  EXPECT_EQ(supported, (std::vector<int>{0, 1, 4, 38, 39, 40, 41, 43}));
  std::vector<int> expected{14, 19, 24, 30};
  for (int i = 31; i <= 46; ++i) expected.push_back(i);
  EXPECT_EQ(available, expected);
  // 47 lies just past the last available ordinal, so this checks the upper end of the range.
  EXPECT_FALSE(engine->isToolAvailable(static_cast<vxm_tool>(47)));
  EXPECT_FALSE(engine->supportsTool(static_cast<vxm_tool>(44)));

  const std::optional<std::vector<vxm_tool>> tools = engine->paletteTools();
  ASSERT_TRUE(tools);
  ASSERT_EQ(tools->size(), 19u);
  EXPECT_EQ(tools->front(), vxm_tool::tool_pdf_annot_select);
  EXPECT_EQ(tools->back(), vxm_tool::tool_pdf_textbox);
  EXPECT_EQ(std::count(tools->begin(), tools->end(), vxm_tool::tool_selection), 0);
  // A palette tool that is not available could be shown but not used, so the palette must stay
  // within the available set.
  for (vxm_tool t : *tools) EXPECT_TRUE(engine->isToolAvailable(t)) << vxm_tool_raw_value(t);

  EXPECT_TRUE(engine->isPdfDocument());
  EXPECT_FALSE(engine->supportsDrawingCommands());
  // The script command still completes, with a result that carries an error, instead of leaving
  // its caller waiting.
  const VXMScriptResult script = enginetest::answer_of<VXMScriptResult>(
      [&](VXMCompletion<VXMScriptResult> d) { engine->js_run_jsx_a("app.activeDocument", d); });
  EXPECT_FALSE(script.ok);
  EXPECT_EQ(script.error, std::string(kVXMNoScriptRuntime));
  EXPECT_EQ(script.output, "");
  EXPECT_FALSE(script.value);
}

TEST(PdfEngine, TheLayoutIsPushedOnlyWhenItsKeyChanged) {
  Shell s;
  ASSERT_EQ(s.controller->layouts.size(), 1u);
  // The key is made of the revision, the facing and cover flags and the grid columns, here the
  // values the model starts with.
  EXPECT_EQ(s.engine->pushed_layout_key(), (VXMPdfEngine::LayoutKey{5, false, false, 0}));

  // Same key: the controller moves its marker, nothing is pushed.
  ASSERT_TRUE(s.engine->note_current_page(2));
  EXPECT_EQ(s.controller->layouts.size(), 1u);
  EXPECT_EQ(s.controller->markers, std::vector<int64_t>{2});
  EXPECT_EQ(s.engine->current_page_self(), "p12");
  EXPECT_FALSE(s.engine->note_current_page(2));  // already current
  EXPECT_FALSE(s.engine->note_current_page(4));  // outside
  // The two refused calls must not have moved the marker either.
  EXPECT_EQ(s.controller->markers.size(), 1u);

  // Each part of the key counts.
  struct Change {
    const char* what;
    std::function<void(FakeModel&)> apply;
  } const changes[] = {{"revision", [](FakeModel& m) { ++m.revision; }},
                       {"facing", [](FakeModel& m) { m.facing = !m.facing; }},
                       {"cover", [](FakeModel& m) { m.cover = !m.cover; }},
                       {"grid", [](FakeModel& m) { m.grid += 3; }}};
  int64_t page = 2;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const size_t before = s.controller->layouts.size();
    c.apply(*s.model);
    // Noting the page that is already current answers false and pushes nothing, so the page has to
    // change each time. Starting from 2 it goes 1, 2, 1, 2.
    page = page == 2 ? 1 : 2;
    ASSERT_TRUE(s.engine->note_current_page(page));
    // Exactly one push for each change of the key, carrying the new page.
    ASSERT_EQ(s.controller->layouts.size(), before + 1);
    EXPECT_EQ(s.controller->layouts.back().currentPageIndex, page);
  }

  // A controller without a layout of its own gets a push.
  s.controller->holdsLayout = false;
  // The key has not changed since the last push, so this one comes only from the refused marker.
  ASSERT_TRUE(s.engine->note_current_page(3));
  EXPECT_EQ(s.controller->layouts.back().currentPageIndex, 3);
}

TEST(PdfEngine, SnapshotsThatAreEmptyOrDoNotDecode) {
  Shell s;
  s.model->snapshotText = false;
  // Revision 6 makes the key out of date. It must still read 5 after the empty answer, so that a
  // later push sees the difference.
  ++s.model->revision;
  s.engine->push_layout_snapshot();
  EXPECT_EQ(s.engine->pushed_layout_key()->contentRevision, 5);  // an empty text changes nothing
  EXPECT_EQ(enginetest::answer_of<VXMOptString>([&](auto d) { s.engine->js_layout_snapshot_a(d); }), std::nullopt);

  // Text the decoder refuses keeps the controller's layout but records the key.
  s.model->snapshotText = true;
  s.model->snapshotDecodes = false;
  s.engine->push_layout_snapshot();
  EXPECT_EQ(s.controller->layouts.size(), 1u);
  // Recording the key stops the engine from asking for the same undecodable text again on every
  // page change.
  EXPECT_EQ(s.engine->pushed_layout_key()->contentRevision, 6);
  s.model->calls.clear();
  ASSERT_TRUE(s.engine->note_current_page(1));
  EXPECT_TRUE(s.model->calls.empty());  // the key is current: only the marker moved
  EXPECT_EQ(s.controller->markers, std::vector<int64_t>{1});

  s.model->snapshotDecodes = true;
  // The answer shows the page noted just before, so the text is made for the current page and not
  // taken from the layout pushed at the start.
  const VXMOptString text = enginetest::answer_of<VXMOptString>([&](auto d) { s.engine->js_layout_snapshot_a(d); });
  ASSERT_TRUE(text);
  EXPECT_EQ(VXMLayoutSnapshot::fromJSONText(*text)->currentPageIndex, 1);
}

TEST(PdfEngine, GoingToAPage) {
  Shell s;
  EXPECT_FALSE(s.call([&](auto d) { s.engine->js_goto_page_a(4, d); }));  // == pageCount
  EXPECT_FALSE(s.call([&](auto d) { s.engine->js_goto_page_a(-1, d); }));
  // Both positions are refused before the scroll callback is reached. With four pages the valid
  // ones are 0 to 3.
  EXPECT_TRUE(s.scrolled.empty());
  EXPECT_TRUE(s.call([&](auto d) { s.engine->js_goto_page_a(3, d); }));
  EXPECT_EQ(s.scrolled, std::vector<int64_t>{3});
  EXPECT_EQ(s.engine->current_page_index(), 3);
  EXPECT_EQ(s.engine->current_page_self(), "p13");

  // A scroll that did not happen changes nothing.
  s.engine->on_goto_page = [](int64_t) { return false; };
  EXPECT_FALSE(s.engine->goto_page(1));
  EXPECT_EQ(s.engine->current_page_index(), 3);
  // Without a callback nothing can scroll, so even a page in range is refused.
  s.engine->on_goto_page = nullptr;
  EXPECT_FALSE(s.engine->goto_page(1));
}

TEST(PdfEngine, PageCommandsKeepTheCurrentPageByIdentity) {
  Shell s;
  ASSERT_TRUE(s.engine->goto_page(1));  // p11
  const size_t pushes = s.controller->layouts.size();
  // The current page itself moves from 1 to 3, and the current index must follow p11 instead of
  // staying at 1, where p12 now sits.
  EXPECT_TRUE(s.call([&](auto d) { s.engine->js_page_move_a(1, 3, d); }));
  EXPECT_EQ(s.engine->current_page_index(), 3);
  EXPECT_EQ(s.engine->current_page_self(), "p11");
  // One command gives one push, although both the revision and the current index changed.
  EXPECT_EQ(s.controller->layouts.size(), pushes + 1);
  EXPECT_EQ(s.controller->layouts.back().currentPageIndex, 3);

  // The copy lands at index 1, ahead of the current page, and pushes p11 from 3 to 4.
  EXPECT_TRUE(s.call([&](auto d) { s.engine->js_page_duplicate_a(0, d); }));
  EXPECT_EQ(s.engine->current_page_index(), 4);

  // The current page deleted elsewhere: its position is kept (clamped) and
  // the page found there becomes current.
  s.model->order.erase(s.model->order.begin() + 4);
  // The pages are now 10, 104, 12, 13. p11 is not among them, and its old index 4 is past the end,
  // so 3 is used, which is p13.
  s.engine->refresh_after_page_change();
  EXPECT_EQ(s.engine->current_page_index(), 3);
  EXPECT_EQ(s.engine->current_page_self(), "p13");

  // Lists are passed on; a refusal answers false and keeps the page.
  s.model->calls.clear();
  // The positions reach the model in the order given, 2 before 0, without being sorted.
  EXPECT_TRUE(s.call([&](auto d) { s.engine->js_pages_move_a({2, 0}, 1, d); }));
  EXPECT_TRUE(s.call([&](auto d) { s.engine->js_pages_duplicate_a({1}, d); }));
  s.model->refuse = true;
  const size_t before = s.controller->layouts.size();
  EXPECT_FALSE(s.call([&](auto d) { s.engine->js_page_move_a(0, 1, d); }));
  // A refused command must not push, since nothing changed.
  EXPECT_EQ(s.controller->layouts.size(), before);
  EXPECT_EQ(s.engine->current_page_index(), 3);
  // A position that does not fit the model's range never reaches it.
  s.model->refuse = false;
  // The model takes 32-bit positions. Cut down to 32 bits, this value would become 0 and duplicate
  // the first page, so it has to be refused before the call.
  EXPECT_FALSE(s.call([&](auto d) { s.engine->js_pages_duplicate_a({int64_t(1) << 32}, d); }));
  // Both accepted list commands ask for a snapshot although the revision stayed the same. The
  // refused move stands last with none after it, and the oversized position leaves no line.
  EXPECT_EQ(s.model->calls, (std::vector<std::string>{"move 2 0 to 1", "snapshot 3", "duplicate 1",
                                                       "snapshot 3", "move 0 1"}));
}

TEST(PdfEngine, NeutralAnswersOnceTheModelIsGone) {
  Shell s;
  EXPECT_EQ(s.engine->contentRevision(), 5);
  // The Shell's reference goes while the engine lives on. The commands below must still complete,
  // with a neutral answer.
  s.model.reset();
  EXPECT_EQ(s.engine->contentRevision(), 1);
  EXPECT_FALSE(s.call([&](auto d) { s.engine->js_goto_page_a(0, d); }));
  EXPECT_FALSE(s.call([&](auto d) { s.engine->js_page_duplicate_a(0, d); }));
  EXPECT_FALSE(s.call([&](auto d) { s.engine->js_pages_move_a({0}, 1, d); }));
  EXPECT_EQ(enginetest::answer_of<VXMOptString>([&](auto d) { s.engine->js_layout_snapshot_a(d); }), std::nullopt);
  EXPECT_FALSE(enginetest::answer_of<std::optional<VXMBytes>>(
      [&](auto d) { s.engine->js_page_thumbnail_a(0, 256, d); }));
  EXPECT_FALSE(enginetest::answer_of<std::shared_ptr<const gfx::Image>>(
      [&](auto d) { s.engine->js_page_thumbnail_image_a(0, 256, d); }));
  EXPECT_FALSE(s.engine->canUndo());
  EXPECT_FALSE(s.engine->canRedo());
  EXPECT_FALSE(s.engine->note_current_page(1));
  // Must return without a push; the single layout counted at the end is the one from the Shell's
  // constructor.
  s.engine->refresh_after_page_change();
  EXPECT_TRUE(s.scrolled.empty());
  EXPECT_EQ(s.controller->layouts.size(), 1u);
}

TEST(PdfEngine, ThumbnailsAreRenderedOffTheMainThreadInRequestOrder) {
  Shell s;
  std::vector<std::string> answers;
  const auto ask = [&](int64_t index) {
    // A page that does not exist is a successful result without bytes, not an error, which is why
    // ok() is required before the value is looked at.
    s.engine->js_page_thumbnail_a(index, 256, [&](VXMResult<std::optional<VXMBytes>> r) {
      ASSERT_TRUE(r.ok());
      const std::optional<VXMBytes>& png = r.value();
      answers.push_back(png ? std::string(png->begin(), png->end()) : std::string("none"));
    });
  };
  ask(0);  // slow
  ask(2);
  ask(9);  // not in the document: the model's answer
  // One deadline serves both waits, so an answer that never comes ends in a failed check instead
  // of a hanging test.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (answers.size() < 3 && std::chrono::steady_clock::now() < end) {
    // The answers arrive through the main queue, so the loop has to keep draining it. Blocking
    // here without doing so would mean that none of them is ever delivered.
    enginetest::drain_main_queue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Page 0 takes at least 30 ms and still answers first, so the requests are handled one after
  // another.
  EXPECT_EQ(answers, (std::vector<std::string>{"png 0 256", "png 2 256", "none"}));
  EXPECT_EQ(s.model->thumbnailsOnMain.load(), 0);

  gfx::ImageRef image;
  bool answered = false;
  s.engine->js_page_thumbnail_image_a(1, 64, [&](VXMResult<std::shared_ptr<const gfx::Image>> r) {
    answered = true;
    image = r.value();
  });
  // A separate flag is needed because a null image can itself be an answer; waiting on image alone
  // would then run until the deadline.
  while (!answered && std::chrono::steady_clock::now() < end) {
    enginetest::drain_main_queue();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(image);
  // The fake uses the requested long side as the width, so 64 shows that the size reached the
  // model.
  EXPECT_EQ(image->width(), 64);
}
