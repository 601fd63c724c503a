// The pages model over an engine that answers as a paged document's: what a
// snapshot publishes, the thumbnail cache and its request queue on the main
// queue's test clock, the page commands with their fallbacks and refusals,
// and the bookmark pages read off the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/controller/controller_test_util.h"
#include "pages_test_util.h"
#include "pdfui/pages/pages_model.h"
#include "platform/core/heap.h"

namespace {

using pagestest::PagedEngine;

// Puts a VXMPagesVM on a test controller whose current engine is the PagedEngine, so a test can
// script the answers and then read back what was asked. The engine is set before the model is
// built. The observer captures this, so a fixture has to stay where it was constructed. notified
// counts every publication since then.
struct PagesModelFixture {
  ctltest::Fixture f;
  std::shared_ptr<PagedEngine> engine = std::make_shared<PagedEngine>();
  std::shared_ptr<VXMPagesVM> vm;
  int notified = 0;

  PagesModelFixture() {
    f.ctl->current_pdf_engine = engine;
    vm = std::make_shared<VXMPagesVM>(f.ctl, f.defaults);
    vm->addObserver([this] { ++notified; });
  }
  // A turn, then the flush delay, then the turns it started.
  void flush() {
    ctltest::drain();
    ctltest::advance(VXMPagesVM::kFlushDelay);
    // The turns are a fixed fifty, not a wait for an empty queue, so a queue that kept posting to
    // itself could not hang the test.
    for (int i = 0; i < 50; ++i) ctltest::drain();
  }
  std::vector<std::string> pageIds() const {
    std::vector<std::string> ids;
    for (const VXMPageItem& p : vm->allPages()) ids.push_back(p.id);
    return ids;
  }
};

TEST(PagesModel, SnapshotsPublishOnlyWhatChanged) {
  PagesModelFixture m;
  m.vm->applySnapshot(pagestest::letter_layout(5, 12));
  EXPECT_EQ(m.vm->currentPageIndex(), 4) << "clamped to the last page";
  EXPECT_TRUE(m.vm->hasSnapshot());
  EXPECT_EQ(m.vm->totalPageCount(), 5);
  const int before = m.notified;
  // The snapshot asks for page 12 again while the model holds 4, so "the same" has to be judged
  // after clamping; comparing the raw 12 with 4 would notify again.
  m.vm->applySnapshot(pagestest::letter_layout(5, 12));
  EXPECT_EQ(m.notified, before) << "the same snapshot again publishes nothing";
  // With no pages there is no last index to clamp to: the result is 0, not -1.
  m.vm->applySnapshot(pagestest::letter_layout(0, 12));
  EXPECT_EQ(m.vm->currentPageIndex(), 0);

  m.vm->applySnapshot(pagestest::letter_layout(5));
  // The selection comes back sorted but keeps its duplicate, unlike the page commands, which drop
  // repeated indexes.
  m.vm->setSelectedPageIndexes({4, 1, 4});
  EXPECT_EQ(m.vm->selectedPageIndexes(), (std::vector<int64_t>{1, 4, 4}));
  VXMLayoutSnapshot facing = pagestest::letter_layout(5);
  facing.facingPages = true;
  m.vm->applySnapshot(facing);
  m.vm->reset();
  EXPECT_FALSE(m.vm->hasSnapshot());
  EXPECT_TRUE(m.vm->spreads().empty());
  EXPECT_TRUE(m.vm->facingPages()) << "reset keeps the facing flag";
  EXPECT_EQ(m.vm->selectedPageIndexes(), (std::vector<int64_t>{1, 4, 4})) << "and the selection";
}

TEST(PagesModel, KeysFollowTheSizeTheSaltAndTheRevision) {
  PagesModelFixture m;
  m.vm->applySnapshot(pagestest::letter_layout(3));
  // Copied as a string because each refresh below may replace the page items.
  const std::string key = m.vm->allPages()[0].thumbKey;
  m.vm->setThumbSize(VXMPagesThumbSize::small);
  ctltest::drain();
  EXPECT_NE(m.vm->allPages()[0].thumbKey, key) << "a new size refreshes with new keys";
  const std::string small = m.vm->allPages()[0].thumbKey;
  m.vm->invalidateThumbnails();
  ctltest::drain();
  EXPECT_NE(m.vm->allPages()[0].thumbKey, small) << "the salt makes every picture stale";
  const std::string salted = m.vm->allPages()[0].thumbKey;
  // letter_layout gives its pages no revision of their own, so page 0 falls back to the engine's
  // contentRevision, and raising that from 1 to 2 has to change its key.
  m.engine->revision = 2;
  m.vm->refresh();
  ctltest::drain();
  EXPECT_NE(m.vm->allPages()[0].thumbKey, salted) << "a page without its own revision follows the document's";
}

TEST(PagesModel, RendersTheFirstRowsOnceEachAndOnlyTheRowsInView) {
  PagesModelFixture m;
  m.engine->layout = pagestest::letter_layout(30);
  m.vm->refresh();
  ctltest::drain();
  // Before any row is laid out only pages 0 … 23 render; two requests of a key render once.
  for (const VXMPageItem& p : m.vm->allPages()) m.vm->requestThumbnail(p);
  // Page 3 is now asked for twice: 31 requests for 30 keys, of which pages 0 to 23 render and 6
  // stay pending.
  m.vm->requestThumbnail(m.vm->allPages()[3]);
  EXPECT_TRUE(m.engine->callsOf("thumbnail").empty()) << "requests are gathered for 250 ms";
  m.flush();
  EXPECT_EQ(m.engine->callsOf("thumbnail").size(), 24u);
  EXPECT_EQ(m.engine->callsOf("thumbnail").back(), "thumbnail 23 324");
  EXPECT_EQ(m.vm->pendingThumbnailCount(), 6u) << "pages 24 … 29 wait";
  EXPECT_TRUE(m.vm->allPages()[0].thumbnail);
  EXPECT_FALSE(m.vm->allPages()[24].thumbnail);
  // A cached key is only touched; rows far from view stay queued.
  m.engine->calls.clear();
  // Page 0 is already cached, so this request must not show up among the calls recorded after the
  // clear.
  m.vm->requestThumbnail(m.vm->allPages()[0]);
  m.vm->setViewport(gfx::Rect::XYWH(0, 0, 200, 100));
  std::map<int64_t, gfx::Rect> frames;
  // The viewport covers y 0 to 100. Row 26 spans 50 to 150 and overlaps it, while row 29 starts at
  // 900. Pages 24, 25, 27 and 28 have no frame at all and stay queued as well.
  frames[26] = gfx::Rect::XYWH(10, 50, 80, 100);
  frames[29] = gfx::Rect::XYWH(10, 900, 80, 100);
  m.vm->setRowFrames(frames);
  m.flush();
  EXPECT_EQ(m.engine->callsOf("thumbnail"), (std::vector<std::string>{"thumbnail 26 324"}));
}

TEST(PagesModel, ARenderForAPageThatWentIsDropped) {
  PagesModelFixture m;
  // The engine keeps the completion instead of calling it, which leaves the render in flight while
  // the layout changes underneath it.
  m.engine->holdThumbnails = true;
  m.vm->refresh();
  ctltest::drain();
  m.vm->requestThumbnail(m.vm->allPages()[4]);
  m.flush();
  ASSERT_EQ(m.engine->heldThumbnails.size(), 1u);
  // The page is deleted before its picture comes back.
  m.engine->layout = pagestest::letter_layout(4);
  // This refresh has to be drained before the answer is let go; otherwise page 4 would still be
  // listed when its picture arrives, and storing it would be right.
  m.vm->refresh();
  ctltest::drain();
  m.engine->answerThumbnails();
  ctltest::drain();
  EXPECT_TRUE(m.vm->thumb_cache().empty());
  EXPECT_EQ(m.vm->thumbnail_total_bytes(), 0);
}

TEST(PagesModel, TheCacheKeepsAtMost64MiBLeastRecentlyUsedFirstOut) {
  PagesModelFixture m;
  m.vm->applySnapshot(pagestest::letter_layout(5));
  auto image = [](int64_t mib) {
    const int w = 1024, h = int(mib * 256);  // 4 bytes a pixel: mib MiB
    return gfx::Image::MakeRaster(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0xFF0000FFu));
  };
  // A copy, so the keys used below do not depend on the model's own list.
  const std::vector<VXMPageItem> pages = m.vm->allPages();
  m.vm->storeThumbnail(pages[0].thumbKey, image(20));
  m.vm->storeThumbnail(pages[1].thumbKey, image(20));
  m.vm->storeThumbnail(pages[2].thumbKey, image(10));
  m.vm->touchThumbnail(pages[0].thumbKey);  // page 1 is now the least recently used
  EXPECT_EQ(m.vm->thumbnail_total_bytes(), 50ll << 20);
  // 20 + 20 + 10 MiB are held, and 20 more would make 70, over the budget of 64. Dropping page 1
  // alone brings it back to 50. Without the touch above, page 0 would have been the one to go.
  m.vm->storeThumbnail(pages[3].thumbKey, image(20));
  EXPECT_LE(m.vm->thumbnail_total_bytes(), VXMPagesVM::kThumbnailBudget);
  EXPECT_EQ(m.vm->thumb_cache().count(pages[1].thumbKey), 0u);
  EXPECT_EQ(m.vm->thumb_cache().count(pages[0].thumbKey), 1u);
  EXPECT_EQ(m.vm->thumb_cache().count(pages[3].thumbKey), 1u) << "the picture just stored stays";
  // A picture too big for the budget on its own is not kept.
  m.vm->storeThumbnail(pages[4].thumbKey, image(65));
  EXPECT_EQ(m.vm->thumb_cache().count(pages[4].thumbKey), 0u);
}

// A long document's first layout and every turn to another page (a new
// layout or the marker alone) give the heap back while they last; a snapshot
// or the marker on the same page does not.
TEST(PagesModel, TurningPagesGivesTheHeapBack) {
  PagesModelFixture m;
  // Moves the test clock half as far again as a give-back lasts, then runs what came due, so the
  // next check starts from an ended one.
  const auto settle = [] {
    ctltest::advance(platform::kPagingGiveBackSeconds * 1.5);
    ctltest::drain();
  };
  // The give-back is asked of the platform and not of a model, so one begun by an earlier test in
  // this process could still be running.
  settle();
  ASSERT_FALSE(platform::heap_paging_give_back_lasts());
  m.vm->applySnapshot(pagestest::letter_layout(5));
  EXPECT_TRUE(platform::heap_paging_give_back_lasts()) << "the first layout";
  settle();
  EXPECT_FALSE(platform::heap_paging_give_back_lasts());
  m.vm->applySnapshot(pagestest::letter_layout(5));
  EXPECT_FALSE(platform::heap_paging_give_back_lasts()) << "the same page";
  m.vm->applySnapshot(pagestest::letter_layout(5, 3));
  EXPECT_TRUE(platform::heap_paging_give_back_lasts()) << "another page";
  settle();
  EXPECT_FALSE(platform::heap_paging_give_back_lasts());
  // The marker alone moving (what scrolling and Page Down do) turns a page too.
  m.vm->setCurrentPageIndex(3);
  EXPECT_FALSE(platform::heap_paging_give_back_lasts()) << "the marker on the same page";
  m.vm->setCurrentPageIndex(4);
  EXPECT_TRUE(platform::heap_paging_give_back_lasts()) << "the marker on another page";
  settle();
  EXPECT_FALSE(platform::heap_paging_give_back_lasts());
}

TEST(PagesModel, MovesAndDuplicatesFallBackToSinglePagesAndStopAtARefusal) {
  PagesModelFixture m;
  m.vm->refresh();
  ctltest::drain();
  const size_t logs = ctltest::logMark();
  // The second argument is a gap between pages, counted before anything is taken out. Gap 3 lies
  // directly behind page 2, so moving page 2 there changes nothing.
  m.vm->movePages({2}, 3);
  ctltest::drain();
  EXPECT_EQ(ctltest::logLinesWith("Pages \u25B8 Move Pages: the pages are already there \u2014 nothing done", logs), 1);
  EXPECT_TRUE(m.engine->callsOf("move").empty());
  m.vm->movePages({4}, 1);
  ctltest::drain();
  EXPECT_EQ(m.engine->callsOf("move"), (std::vector<std::string>{"move 4 1"}));
  m.engine->calls.clear();
  m.engine->batchMoveHandled = false;
  // The list is sorted and stripped of repeats, and the batch command is tried first. When it is
  // not handled, single moves follow: 0 to 4 turns 0 1 2 3 4 into 1 2 3 4 0, which puts old page 1
  // at index 0, so the same move again gives 2 3 4 0 1.
  m.vm->movePages({1, 0, 1}, 99);
  ctltest::drain();
  EXPECT_EQ(m.engine->callsOf("moves"), (std::vector<std::string>{"moves 0,1 5"})) << "the gap of 99 is the end";
  EXPECT_EQ(m.engine->callsOf("move"), (std::vector<std::string>{"move 0 4", "move 0 4"}));
  m.engine->calls.clear();
  m.engine->refusePages = {0};
  // The batch is still unhandled here. Taking page 0 out shifts gap 4 down to index 3, hence "move
  // 0 3". That move is refused, so page 1 is never tried.
  m.vm->movePages({0, 1}, 4);
  ctltest::drain();
  EXPECT_EQ(m.engine->callsOf("move"), (std::vector<std::string>{"move 0 3"}));
  EXPECT_EQ(ctltest::logLinesWith("Pages \u25B8 Move Pages: the engine refused 0 \u2192 3", logs), 1);
  EXPECT_FALSE(m.engine->callsOf("snapshot").empty()) << "a refusal still refreshes";

  m.engine->calls.clear();
  m.engine->refusePages.clear();
  m.engine->batchDuplicateHandled = false;
  m.vm->duplicatePages({2, 4, 2});
  ctltest::drain();
  EXPECT_EQ(m.engine->callsOf("duplicates"), (std::vector<std::string>{"duplicates 2,4"}));
  // Single duplicates run from the highest index down. Copying page 2 first would push page 4 to
  // index 5, and the next command would hit the wrong page.
  EXPECT_EQ(m.engine->callsOf("duplicate"), (std::vector<std::string>{"duplicate 4", "duplicate 2"}));
  m.engine->calls.clear();
  m.engine->refusePages = {4};
  // Page 4 goes first and is refused, which ends the run before page 2.
  m.vm->duplicatePages({2, 4});
  ctltest::drain();
  EXPECT_EQ(m.engine->callsOf("duplicate"), (std::vector<std::string>{"duplicate 4"})) << "page 2 is not tried";
  EXPECT_EQ(ctltest::logLinesWith("Pages \u25B8 Duplicate Pages: the engine refused page 4", logs), 1);
}

TEST(PagesModel, GoToPageAndMasterAndRotateRefusals) {
  PagesModelFixture m;
  m.vm->refresh();
  ctltest::drain();
  const size_t logs = ctltest::logMark();
  m.engine->gotoHandled = false;
  m.vm->goToPage(3);
  ctltest::drain();
  EXPECT_EQ(m.vm->currentPageIndex(), 0) << "a refused page leaves the current one";
  EXPECT_EQ(ctltest::logLinesWith("Pages: the engine did not handle goto page 3", logs), 1);
  m.engine->gotoHandled = true;
  m.vm->goToPage(3);
  ctltest::drain();
  EXPECT_EQ(m.engine->callsOf("goto").size(), 2u);
  // The empty page list leaves no log line, so the two calls produce one. PagedEngine does not
  // override the master command, so the default engine's answer is reported as not handled.
  m.vm->applyMaster(std::string("A"), {});
  m.vm->applyMaster(std::string("A"), {1});
  ctltest::drain();
  EXPECT_EQ(ctltest::logLinesWith("Pages \u25B8 Apply Master: the engine did not handle the command", logs), 1);
  // A document without a PDF model: rotation is not for it.
  m.vm->rotatePages({1}, 90);
  EXPECT_EQ(ctltest::logLinesWith("Pages \u25B8 Rotate: not a PDF document \u2014 ignored", logs), 1);
  // Without a page model the commands are ignored.
  m.f.ctl->current_pdf_engine.reset();
  m.vm->duplicatePages({1});
  EXPECT_EQ(ctltest::logLinesWith("Pages \u25B8 Duplicate Page: this document has no page model", logs), 1);
}

// A PDF model whose bookmark read waits until the test lets it go.
class SlowBookmarksModel : public ctltest::FakePdfModel {
 public:
  // Guards started and released. One condition variable serves both the waiting reads and the
  // waiting test, so each change wakes everyone with notify_all and each waiter rechecks its own
  // condition.
  std::mutex mutex;
  std::condition_variable cv;
  int released = 0, started = 0;
  std::vector<std::vector<int64_t>> answers;
  int64_t content = 1, outline = 1;
  int64_t contentRevision() const override { return content; }
  int64_t outlineRevision() const override { return outline; }
  std::vector<int64_t> bookmarkDestinationPages() override {
    std::unique_lock<std::mutex> lock(mutex);
    // Reads are numbered from 0 in order of arrival, and read n returns once released exceeds n.
    // The first release therefore frees read 0 only, and read 1 needs a second. answers must hold
    // an entry for each read.
    const int me = started++;
    cv.notify_all();
    cv.wait(lock, [&] { return released > me; });
    return answers[size_t(me)];
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    ++released;
    cv.notify_all();
  }
  void waitStarted(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return started >= n; });
  }
};

TEST(PagesModel, AnOvertakenBookmarkReadIsDropped) {
  PagesModelFixture m;
  auto model = std::make_shared<SlowBookmarksModel>();
  model->answers = {{1}, {3}};
  m.f.ctl->pdf_model = model;
  m.vm->refreshBookmarkPages();
  // Makes sure the first read has taken number 0, and with it the answer {1}, before the revision
  // changes.
  model->waitStarted(1);
  model->outline = 2;  // the bookmarks changed: a newer read starts
  m.vm->refreshBookmarkPages();
  model->waitStarted(2);
  model->release();  // the first read ends last-but-one…
  model->release();
  // The reads finish on another thread, so moving the test clock is not enough. The loop polls in
  // real time, for at least 30 seconds (6000 times 5 ms) before giving up.
  for (int i = 0; i < 6000 && m.vm->bookmark_pages().empty(); ++i) {
    ctltest::drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Runs whatever is still queued, so that a late {1} would have its chance to overwrite the newer
  // result.
  ctltest::drain();
  EXPECT_EQ(m.vm->bookmark_pages(), (std::set<int64_t>{3})) << "only the newest read is kept";
  // The same revisions read nothing again.
  m.vm->refreshBookmarkPages();
  EXPECT_EQ(model->started, 2);
  // Without a PDF model the set is emptied during the call, with no read and no drain.
  m.f.ctl->pdf_model.reset();
  m.vm->refreshBookmarkPages();
  EXPECT_TRUE(m.vm->bookmark_pages().empty());
}

}  // namespace
