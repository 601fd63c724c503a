// The find model behind the find bar, driven through the document controller
// over a fake PDF model: searches run off the main thread and the newest
// request wins (an older scan stops early and its result is dropped), the
// live search waits for the typing to pause, Next and Previous wrap and start
// from the page in view, "Not found" is not searched again, a replaced model
// drops a search, and the highlights past the first 2000 hits come when one
// becomes current.
#include <condition_variable>

#include "app/pdfui/pdf_find_bar.h"
#include "controller_test_util.h"

namespace ctltest {
namespace {

class TextSearchEngine : public RecordingEngine {
 public:
  bool supportsTool(vxm_tool tool) const override { return tool == vxm_tool::tool_pdf_object; }
};

using FindState = VXMPdfFindVM::State;

// A PDF document of five pages in a controller with a canvas; the reveals the
// find model asks for are recorded (page numbers) instead of moving the view.
struct FindFixture : Fixture {
  std::shared_ptr<FakePdfModel> model = std::make_shared<FakePdfModel>();
  VXMUndoGatedCanvasView canvas;
  std::vector<int64_t> reveals;

  FindFixture() {
    model->pages = 5;
    // Two hits on page 0, one on page 2, one on page 4.
    model->found["apple"] = {{0, 3, 5, "apple"}, {0, 20, 5, "Apple"}, {2, 7, 5, "apple"}, {4, 0, 5, "APPLE"}};
    ctl->pdf_model = model;
    ctl->current_pdf_engine = std::make_shared<TextSearchEngine>();
    ctl->main_skia_view = &canvas;
    find().onReveal = [this](int64_t page, const std::vector<gfx::Rect>&) { reveals.push_back(page); };
  }
  ~FindFixture() {
    find().waitForScans();
    drain();
  }
  VXMPdfFindVM& find() { return ctl->find_vm(); }
  // Lets the scans queued so far finish and their results arrive.
  void finishScans() {
    find().waitForScans();
    drain();
  }
  gfx::Rect rect(size_t hit) const { return FakePdfModel::findRect(model->found.at("apple")[hit]); }
};

TEST(FindModel, NextAndPreviousSearchOffTheMainThreadThenWrapFromThePageInView) {
  FindFixture f;
  VXMPdfFindVM& find = f.find();
  f.ctl->pageState().current_page_index = 1;  // the anchor page
  find.setQuery("apple");  // the bar is closed: no live search
  EXPECT_EQ(find.state, FindState::idle);
  f.ctl->x_find_next();
  EXPECT_TRUE(find.visible) << "Find Next opens the bar";
  EXPECT_EQ(find.state, FindState::searching) << "the search runs on the find queue, not inside the call";
  EXPECT_EQ(find.statusText(), "Searching\u2026");
  EXPECT_TRUE(find.hits.empty());
  f.finishScans();
  ASSERT_EQ(find.state, FindState::found);
  EXPECT_EQ(find.total, 4);
  EXPECT_EQ(find.current, 3) << "the first hit on or after the page in view";
  EXPECT_EQ(find.statusText(), "3 of 4");
  EXPECT_EQ(f.reveals, std::vector<int64_t>{2});
  EXPECT_EQ(f.model->selection, "2/7/5") << "the current hit is the text selection";
  EXPECT_EQ(f.canvas.pdfFindHighlightsCurrent, std::vector<gfx::Rect>{f.rect(2)});
  EXPECT_EQ(f.canvas.pdfFindHighlightsAll, (std::vector<gfx::Rect>{f.rect(0), f.rect(1), f.rect(3)}))
      << "every other hit, the current one not twice";
  EXPECT_TRUE(f.canvas.pdfFindSessionActive);

  f.ctl->x_find_next();
  EXPECT_EQ(find.current, 4);
  f.ctl->x_find_next();
  EXPECT_EQ(find.current, 1) << "past the last hit comes the first";
  EXPECT_EQ(f.model->selection, "0/3/5");
  f.ctl->x_find_previous();
  EXPECT_EQ(find.current, 4) << "before the first comes the last";
  EXPECT_EQ(f.reveals, (std::vector<int64_t>{2, 4, 0, 4}));
  EXPECT_EQ(f.model->scanned["apple"], 5) << "one search, each page once";

  // Find Previous on a fresh search takes the last hit on or before the page in view.
  find.resetSearch(true);
  f.ctl->x_find_previous();
  f.finishScans();
  EXPECT_EQ(find.current, 2);

  // Closing clears hits, selection and highlights.
  f.ctl->x_find_close();
  EXPECT_FALSE(find.visible);
  EXPECT_EQ(find.state, FindState::idle);
  EXPECT_TRUE(find.hits.empty());
  EXPECT_EQ(f.model->selection, "");
  EXPECT_TRUE(f.canvas.pdfFindHighlightsAll.empty());
  EXPECT_TRUE(f.canvas.pdfFindHighlightsCurrent.empty());
  EXPECT_FALSE(f.canvas.pdfFindSessionActive);
  EXPECT_EQ(find.query(), "apple") << "the query stays";
}

TEST(FindModel, TypingSearchesOnceAfterAPauseAndTheFirstStepOnlyReveals) {
  FindFixture f;
  VXMPdfFindVM& find = f.find();
  f.model->found["app"] = f.model->found["apple"];
  f.ctl->x_find_text();
  for (const char* typed : {"a", "ap", "app"}) {
    find.setQuery(typed);
    advance(0.1);
  }
  f.finishScans();
  EXPECT_EQ(find.state, FindState::idle) << "0.1 s after the last keystroke nothing was searched";
  advance(0.16);
  f.finishScans();
  EXPECT_EQ(f.model->scanned, (std::map<std::string, int>{{"app", 5}})) << "one search, of the last text";
  ASSERT_EQ(find.state, FindState::found);
  EXPECT_EQ(find.current, 1);
  EXPECT_TRUE(f.reveals.empty()) << "a live search does not move the view";
  f.ctl->x_find_next();
  EXPECT_EQ(find.current, 1) << "the first Next brings the chosen hit into view";
  EXPECT_EQ(f.reveals, std::vector<int64_t>{0});
  f.ctl->x_find_next();
  EXPECT_EQ(find.current, 2);

  // A new query drops the hits, the selection and the highlights at once.
  find.setQuery("appl");
  EXPECT_EQ(find.state, FindState::idle);
  EXPECT_TRUE(find.hits.empty());
  EXPECT_EQ(f.model->selection, "");
  EXPECT_TRUE(f.canvas.pdfFindHighlightsCurrent.empty());
}

TEST(FindModel, ANewerRequestStopsAnOlderScanAndDropsItsResult) {
  FindFixture f;
  VXMPdfFindVM& find = f.find();
  f.model->pages = 100;
  f.model->found["pear"] = {{50, 1, 4, "pear"}};
  // The first scan waits on its first page until the test lets it go.
  std::mutex m;
  std::condition_variable cv;
  bool go = false, waiting = false;
  f.model->before_page = [&](const std::string& query, int64_t page) {
    if (query != "apple" || page != 0) return;
    std::unique_lock<std::mutex> lock(m);
    waiting = true;
    cv.notify_all();
    cv.wait(lock, [&] { return go; });
  };
  f.ctl->x_find_text();
  find.setQuery("apple");
  find.step(+1);
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return waiting; });
  }
  // The window goes on while the scan is under way: a new query replaces it.
  find.setQuery("pear");
  find.step(+1);
  EXPECT_EQ(find.state, FindState::searching);
  {
    std::lock_guard<std::mutex> lock(m);
    go = true;
  }
  cv.notify_all();
  f.finishScans();
  EXPECT_EQ(f.model->scanned["apple"], 1) << "the superseded scan stopped after the page it was on";
  EXPECT_EQ(f.model->scanned["pear"], 100);
  ASSERT_EQ(find.state, FindState::found);
  EXPECT_EQ(find.searched_query, "pear");
  EXPECT_EQ(find.total, 1);

  // A search whose result arrives after the query changed shows nothing.
  find.setQuery("apple");
  find.step(+1);
  find.waitForScans();
  find.setQuery("apples");
  drain();
  EXPECT_EQ(find.state, FindState::idle);
  EXPECT_TRUE(find.hits.empty());
  EXPECT_TRUE(f.canvas.pdfFindHighlightsAll.empty());
}

TEST(FindModel, NotFoundIsNotSearchedAgainAndAReplacedModelDropsTheSearch) {
  FindFixture f;
  VXMPdfFindVM& find = f.find();
  f.ctl->x_find_text();
  find.step(+1);
  EXPECT_EQ(find.state, FindState::idle) << "an empty query searches nothing";
  find.setQuery("kiwi");
  find.step(+1);
  f.finishScans();
  EXPECT_EQ(find.state, FindState::notFound);
  EXPECT_EQ(find.statusText(), "Not found");
  EXPECT_FALSE(f.canvas.pdfFindSessionActive);
  find.step(+1);
  find.step(-1);
  f.finishScans();
  EXPECT_EQ(f.model->scanned["kiwi"], 5) << "a query known to have no hits is not searched again";
  // After a change of the document it is.
  f.ctl->resyncAfterModelChange(true);
  EXPECT_EQ(find.state, FindState::idle);
  EXPECT_TRUE(find.visible) << "the bar stays open";
  find.step(+1);
  f.finishScans();
  EXPECT_EQ(f.model->scanned["kiwi"], 10);

  // The document's model is replaced while a search runs: its hits are not shown.
  find.setQuery("apple");
  find.step(+1);
  find.waitForScans();
  f.ctl->pdf_model = std::make_shared<FakePdfModel>();
  drain();
  EXPECT_EQ(find.state, FindState::idle);
  EXPECT_TRUE(find.hits.empty());
  EXPECT_TRUE(find.visible);
}

TEST(FindModel, HitsPastTheFirst2000GetTheirHighlightWhenCurrent) {
  FindFixture f;
  VXMPdfFindVM& find = f.find();
  std::vector<VXMPdfFindHit>& many = f.model->found["e"];
  for (int64_t i = 0; i < 2500; ++i) many.push_back({0, i, 1, "e"});
  f.ctl->x_find_text();
  find.setQuery("e");
  find.step(+1);
  f.finishScans();
  ASSERT_EQ(find.total, 2500);
  EXPECT_EQ(find.bands.size(), 2000u);
  EXPECT_EQ(f.canvas.pdfFindHighlightsAll.size(), 1999u) << "the first 2000 but the current one";
  find.current = 2399;
  find.step(+1);
  EXPECT_EQ(find.current, 2400);
  EXPECT_EQ(f.canvas.pdfFindHighlightsCurrent, std::vector<gfx::Rect>{FakePdfModel::findRect(0, 2399, 1)});
  EXPECT_EQ(f.canvas.pdfFindHighlightsAll.size(), 2000u);
  EXPECT_EQ(f.model->selection, "0/2399/1");
}

}  // namespace
}  // namespace ctltest
