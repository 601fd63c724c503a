// The GPU canvas window: throttled reloads, the count of unrendered elements
// and its label, the title, showing beside the document window and closing.
#include "app/window/gpu_canvas_window_model.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app/window/gpu_canvas_window.h"
#include "app/window/ruler_container.h"
#include "canvas/view/qt_env.h"
#include "canvas/view/skia_view.h"
#include "models/vector/skia_model.h"
#include "platform/qt/qt_main_queue.h"

namespace {

using namespace std::chrono_literals;

// The model on a clock of its own: waits run when the test advances past them.
struct Fake {
  // Virtual time in milliseconds. It moves in advance() alone, so the times in the event texts are
  // exact.
  int64_t nowMs = 0;
  struct Wait {
    // An absolute time on the virtual clock; seq orders waits that fall due at the same time by
    // when they were added.
    int64_t due;
    int seq;
    std::function<void()> task;
  };
  // The model is given no way to remove a wait, so a cancelled one still runs here and has to find
  // out for itself that it has nothing to do.
  std::vector<Wait> waits;
  int seq = 0;
  // This and the next two fields are read through the services whenever the model asks, so a test
  // can change them between two steps.
  bool visible = true;
  bool master = false;
  int64_t unsupported = 0;
  std::vector<std::string> events;
  // Declared last and so destroyed first, while the fields its services use still exist. Those
  // services hold this object's address, so a Fake must not be moved.
  std::unique_ptr<VXMGPUWindowModel> m;

  Fake() {
    // The services are matched by position. The visible and master callbacks look alike to the
    // compiler, so swapping them would still build.
    m = std::make_unique<VXMGPUWindowModel>(VXMGPUWindowModel::Services{
        [this](std::chrono::nanoseconds d, std::function<void()> t) {
          // Nanoseconds are cut to whole milliseconds: 250,000,000 requested at time 200 falls due
          // at 450.
          waits.push_back({nowMs + std::chrono::duration_cast<std::chrono::milliseconds>(d).count(), seq++,
                           std::move(t)});
        },
        [this] { return visible; },
        [this] { return master; },
        [this](const std::string& s) { events.push_back("load " + s + " @" + std::to_string(nowMs)); },
        [this] { events.push_back("fit @" + std::to_string(nowMs)); },
        [this] { return unsupported; },
        [this](const std::string& s) { events.push_back("label '" + s + "' @" + std::to_string(nowMs)); },
    });
  }
  // Runs every wait due by now + ms, in order, at its own time.
  void advance(int64_t ms) {
    const int64_t end = nowMs + ms;
    for (;;) {
      // The search starts afresh on every pass because a task may have added waits that also fall
      // within this advance.
      auto next = std::min_element(waits.begin(), waits.end(), [](const Wait& a, const Wait& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
      });
      if (next == waits.end() || next->due > end) break;
      // The clock stands at the wait's own time while its task runs, so a 300 ms wait added by a
      // task at 250 falls due at 550, even within one advance of 2000.
      nowMs = next->due;
      std::function<void()> task = std::move(next->task);
      // The task is moved out and its entry erased before it runs: a task may append to the
      // vector, which can invalidate the iterator.
      waits.erase(next);
      task();
    }
    nowMs = end;
  }
};

using Events = std::vector<std::string>;

TEST(GPUWindowReloads, ABurstLoadsOnlyItsLastText250msAfterIt) {
  Fake f;
  EXPECT_EQ(f.m->throttleNanos, 250'000'000);
  f.m->scheduleUpdate("<svg id='1'/>");
  f.advance(100);
  f.m->scheduleUpdate("<svg id='2'/>");
  f.advance(100);
  f.m->scheduleUpdate("<svg id='3'/>");
  EXPECT_EQ(f.m->pendingSVG, "<svg id='3'/>");
  // The last text came at 200, so its load is due at 450 and this stops at 449. Waits from the
  // first two texts would have ended at 250 and 350, and must not have loaded anything.
  f.advance(249);
  EXPECT_TRUE(f.events.empty());
  EXPECT_TRUE(f.m->flushPending());
  f.advance(1);
  EXPECT_EQ(f.events, Events{"load <svg id='3'/> @450"});
  EXPECT_FALSE(f.m->pendingSVG);
  EXPECT_FALSE(f.m->flushPending());
  // The count follows the load by 300 ms.
  f.unsupported = 2;
  f.advance(1000);
  // The count was 0 when the load ran and became 2 afterwards, so the label shows that it is read
  // when the 300 ms end: 450 + 300 = 750.
  EXPECT_EQ(f.events, (Events{"load <svg id='3'/> @450", "label '  2 elements not rendered (beta)  ' @750"}));
}

TEST(GPUWindowReloads, HiddenOrSharingTheModelLoadsNothing) {
  for (bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "hidden" : "shared model");
    Fake f;
    // Each pass sets one obstacle alone: either the window is hidden, or it is visible and shares
    // the model.
    f.visible = !hidden;
    f.master = !hidden;
    f.m->scheduleUpdate("<svg/>");
    EXPECT_FALSE(f.m->pendingSVG);
    EXPECT_FALSE(f.m->flushPending());
    f.advance(2000);
    EXPECT_TRUE(f.events.empty());
  }
  // A reload already waiting when the window hides still lands: the wait only
  // checks that it was not cancelled.
  Fake f;
  f.m->scheduleUpdate("<svg/>");
  f.visible = false;
  // Stopping at 250 leaves out the label, which would follow at 550.
  f.advance(250);
  EXPECT_EQ(f.events, Events{"load <svg/> @250"});
}

TEST(GPUWindowReloads, SeedLoadsAtOnceAndDropsTheWaitingReload) {
  Fake f;
  f.m->scheduleUpdate("<svg id='old'/>");
  f.advance(100);
  f.m->seed("<svg id='seed'/>");
  EXPECT_FALSE(f.m->pendingSVG);
  f.advance(100);
  // A second seed restarts the count: one label, 300 ms after the last seed.
  f.m->seed(std::nullopt);
  f.advance(2000);
  // Seeding with no text loads an empty string, hence the two spaces in the third event. The first
  // seed's count would have come at 400 and the old reload at 250; neither appears.
  EXPECT_EQ(f.events, (Events{"load <svg id='seed'/> @100", "fit @100", "load  @200", "fit @200", "label '' @500"}));
}

TEST(GPUWindowReloads, ClosingOrEndingCancelsEveryWait) {
  Fake f;
  f.m->seed("<svg/>");
  f.m->scheduleUpdate("<svg id='late'/>");
  // Both kinds of wait are outstanding here: the seed's count, due at 300, and the reload, due at
  // 250.
  f.m->windowWillClose();
  EXPECT_FALSE(f.m->pendingSVG);
  EXPECT_FALSE(f.m->flushPending());
  EXPECT_FALSE(f.m->countPending());
  f.advance(2000);
  EXPECT_EQ(f.events, (Events{"load <svg/> @0", "fit @0"}));

  // Waits that wake after the model is gone do nothing.
  f.events.clear();
  f.m->scheduleUpdate("<svg id='after'/>");
  // The wait stays in the list after the model is destroyed, so its task has to notice that before
  // it touches the model.
  f.m.reset();
  f.advance(2000);
  EXPECT_TRUE(f.events.empty());
}

TEST(GPUWindowLabel, CountsInSingularAndPlural) {
  struct Case {
    int64_t n;
    const char* label;
  } const cases[] = {
      {1, "  1 element not rendered (beta)  "},
      {3, "  3 elements not rendered (beta)  "},
      {0, ""},
      {-1, ""},
      {12, "  12 elements not rendered (beta)  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(vxmUnrenderedLabel(c.n), c.label);
    Fake f;
    f.unsupported = c.n;
    f.m->seed("<svg/>");
    f.advance(299);
    // The two events are the seed's load and fit at time 0; the label is not due until 300.
    EXPECT_EQ(f.events.size(), 2u);
    f.advance(1);
    // An empty label is sent too when nothing is missing, which is how an earlier text gets
    // cleared.
    EXPECT_EQ(f.events.back(), std::string("label '") + c.label + "' @300");
  }
}

TEST(GPUWindowTitle, ComposedForTheApplicationsDocumentsOnly) {
  std::vector<std::optional<int64_t>> asked;
  // The zoom arrives as a whole percentage or not at all; the 80 stands for the composer's own
  // value, so it shows up below when no zoom was passed.
  const VXMGPUTitleComposer compose = [&](const std::string& name, std::optional<int64_t> zoom) {
    asked.push_back(zoom);
    return name + " @ " + std::to_string(zoom.value_or(80)) + "% (Outline)";
  };
  EXPECT_EQ(vxmGPUWindowTitle("Report", nullptr, 1.5), "Report");
  EXPECT_EQ(vxmGPUWindowTitle("Report", compose, 1.5), "Report @ 150% (Outline)");
  // 0.3333 is 33.33 percent and is rounded to 33.
  EXPECT_EQ(vxmGPUWindowTitle("Report", compose, 0.3333), "Report @ 33% (Outline)");
  // No zoom above 0 from the canvas: the composer's own.
  for (std::optional<double> z : {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-2.0),
                                  std::optional<double>(std::nan("")), std::optional<double>(HUGE_VAL)})
    EXPECT_EQ(vxmGPUWindowTitle("Report", compose, z), "Report @ 80% (Outline)");
  // Two titles with a zoom and five without one; the call with no composer asks nothing.
  EXPECT_EQ(asked.size(), 7u);
}

// The window itself, offscreen, with the main queue on the event loop.
class GPUWindowView : public ::testing::Test {
 protected:
  void SetUp() override {
    vxmTestApp();
    driver = std::make_unique<platform::QtMainQueueDriver>();
    // The controller comes after the driver that runs its main-queue work, and TearDown releases
    // them in the opposite order, so the driver is there for the controller's whole life.
    controller = std::make_unique<VXMGPUWindowController>();
  }
  void TearDown() override {
    controller.reset();
    driver.reset();
  }
  std::unique_ptr<platform::QtMainQueueDriver> driver;
  std::unique_ptr<VXMGPUWindowController> controller;
};

// A 200 x 100 drawing with n references to nothing, which the canvas cannot draw.
std::string drawingWithUnresolved(int n) {
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">)"
                  R"(<rect width="50" height="50" fill="red"/>)";
  // The references sit 10 apart, at x = 0, 10 and 20 for n = 3; with n = 0 the red square remains,
  // which the canvas can draw.
  for (int i = 0; i < n; ++i) s += R"(<use href="#missing" x=")" + std::to_string(10 * i) + R"("/>)";
  return s + "</svg>";
}

TEST_F(GPUWindowView, BuiltWithTheCanvasInsideTheRulersAndTheLabelHidden) {
  VXMGPUWindowController& c = *controller;
  EXPECT_EQ(c.window()->size(), QSize(900, 640));
  EXPECT_TRUE(c.skiaView()->sceneMode());
  EXPECT_EQ(c.rulerContainer()->skiaView(), c.skiaView());
  EXPECT_EQ(c.betaLabel()->parentWidget(), c.rulerContainer());
  // The window is not shown yet, so isVisible() would be false for any child; isVisibleTo() tells
  // whether the label itself is hidden.
  EXPECT_FALSE(c.betaLabel()->isVisibleTo(c.window()));
  EXPECT_FALSE(c.windowVisible());
  EXPECT_EQ(c.model().throttleNanos, 250'000'000);
  EXPECT_FALSE(c.window()->testAttribute(Qt::WA_DeleteOnClose));
  c.show();
  EXPECT_TRUE(c.windowVisible());
  EXPECT_EQ(c.rulerContainer()->geometry(), QRect(0, 0, 900, 640));
  // The container's callbacks reach the controller's fields.
  std::vector<std::string> got;
  c.onGuideCreateContent = [&](const std::string& k, double v) { got.push_back(k + std::to_string(int(v))); };
  c.onGuideDialog = [&](const std::string& l, double v) { got.push_back(l + std::to_string(int(v))); };
  c.onRulerOriginSet = [&](double x, double y) { got.push_back(std::to_string(int(x)) + "," + std::to_string(int(y))); };
  // The fields were set after the container was built, so its callbacks must look them up when
  // called rather than keep what was there at construction.
  c.rulerContainer()->onGuideCreateContent()("h", 5);
  c.rulerContainer()->onGuideDialog()("X", 7);
  c.rulerContainer()->onRulerOriginSet()(1, 2);
  EXPECT_EQ(got, (std::vector<std::string>{"h5", "X7", "1,2"}));
}

TEST_F(GPUWindowView, UpdatesReloadTheCanvasAndTheLabelCountsWhatItCannotDraw) {
  VXMGPUWindowController& c = *controller;
  c.model().throttleNanos = 20'000'000;
  c.show();
  c.seed(drawingWithUnresolved(0));
  ASSERT_TRUE(c.skiaView()->hasDocument());
  // Longer than the 300 ms before the count. The label should stay hidden, so there is no change
  // to poll for.
  QTest::qWait(400);
  EXPECT_FALSE(c.betaLabel()->isVisible());

  // A burst: only its last text is loaded.
  c.scheduleUpdate(drawingWithUnresolved(1));
  c.scheduleUpdate(drawingWithUnresolved(3));
  QTRY_VERIFY_WITH_TIMEOUT(c.betaLabel()->isVisible(), 5000);
  EXPECT_EQ(c.betaLabel()->text().toStdString(), "  3 elements not rendered (beta)  ");
  const QRect label = c.betaLabel()->geometry();
  EXPECT_EQ(label.left(), 20);
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge that sits
  // 8 above the container's bottom.
  EXPECT_EQ(label.bottom() + 1, c.rulerContainer()->height() - 8);

  c.scheduleUpdate(drawingWithUnresolved(1));
  // The label is already visible with the old count, so the wait is for its text.
  QTRY_COMPARE_WITH_TIMEOUT(c.betaLabel()->text().toStdString(), std::string("  1 element not rendered (beta)  "), 5000);
  // The label keeps its corner when the window grows.
  c.window()->resize(1000, 700);
  QTRY_COMPARE_WITH_TIMEOUT(c.betaLabel()->geometry().bottom() + 1, 700 - 8, 2000);
  c.scheduleUpdate(drawingWithUnresolved(0));
  QTRY_VERIFY_WITH_TIMEOUT(!c.betaLabel()->isVisible(), 5000);

  // With the document's own model shown, updates load nothing.
  c.setMasterModel(std::make_shared<VXMSkiaModel>());
  c.scheduleUpdate(drawingWithUnresolved(2));
  EXPECT_FALSE(c.model().flushPending());
  c.masterModel.reset();
}

TEST_F(GPUWindowView, ShowsBesideTheDocumentWindowOnlyWhenNotYetVisible) {
  VXMGPUWindowController& c = *controller;
  QWidget doc;
  doc.setGeometry(100, 120, 400, 300);
  doc.show();
  c.show(&doc);
  const QRect docFrame = doc.frameGeometry();
  // Left plus width is the first column past the document's frame, and the gap is 12 from there: a
  // frame 400 wide at 100 puts this window at 512.
  EXPECT_EQ(c.window()->frameGeometry().left(), docFrame.left() + docFrame.width() + 12);
  EXPECT_EQ(c.window()->frameGeometry().top(), docFrame.top());
  EXPECT_EQ(c.window()->focusWidget(), c.skiaView());

  const QPoint before = c.window()->pos();
  doc.move(300, 300);
  c.show(&doc);
  // The window is already visible, so it stays where it is although the document window has moved.
  EXPECT_EQ(c.window()->pos(), before);
}

TEST_F(GPUWindowView, ClosingTellsTheControllerAndKeepsTheWindow) {
  VXMGPUWindowController& c = *controller;
  int closed = 0;
  c.onWindowClosed = [&] { ++closed; };
  c.show();
  c.seed(drawingWithUnresolved(1));
  c.scheduleUpdate(drawingWithUnresolved(3));
  // Both waits must be running before the close, or the checks that they are gone would prove
  // nothing.
  ASSERT_TRUE(c.model().flushPending());
  ASSERT_TRUE(c.model().countPending());
  EXPECT_TRUE(c.window()->close());
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(c.windowVisible());
  EXPECT_FALSE(c.model().pendingSVG);
  EXPECT_FALSE(c.model().flushPending());
  EXPECT_FALSE(c.model().countPending());
  // Outlasts a 250 ms reload and the 300 ms count after it, 550 together, so a wait that survived
  // the close would have shown the label by now.
  QTest::qWait(600);
  EXPECT_FALSE(c.betaLabel()->isVisibleTo(c.window()));
  // Shown again, it works as before.
  c.show();
  EXPECT_TRUE(c.windowVisible());
}

TEST_F(GPUWindowView, TheTitleFollowsTheCanvasZoom) {
  VXMGPUWindowController& c = *controller;
  c.documentDisplayName = "Report";
  c.show();
  EXPECT_EQ(c.window()->windowTitle(), "Report");
  c.titleComposer = [](const std::string& name, std::optional<int64_t> zoom) {
    return name + " @ " + (zoom ? std::to_string(*zoom) : std::string("none")) + "%";
  };
  c.refreshTitle();
  // Nothing is loaded in the canvas yet, so the composer is given no zoom.
  EXPECT_EQ(c.window()->windowTitle(), "Report @ none%");
  c.seed(drawingWithUnresolved(0));
  c.skiaView()->setZoomPercent(150);
  double zoom = 0, ox = 0, oy = 0;
  ASSERT_TRUE(c.skiaView()->rulerZoom(&zoom, &ox, &oy));
  // There is no refreshTitle() after the zoom change: the canvas's own change has to reach the
  // title. The expected number is computed from the zoom the canvas reports, 1.5 giving 150.
  EXPECT_EQ(c.window()->windowTitle().toStdString(),
            "Report @ " + std::to_string(std::llround(zoom * 100)) + "%");
  EXPECT_EQ(std::llround(zoom * 100), 150);
}

}  // namespace
