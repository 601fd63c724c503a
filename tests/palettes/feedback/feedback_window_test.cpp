// The plain feedback form against the loopback backend through an outbox of
// its own: empty sends refused, screenshots limited to six and renumbered,
// pasteboards with and without pictures, the outcomes' texts and closing,
// and its action.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/feedback/feedback_queue.h"
#include "app/menus/responder.h"
#include "palettes/feedback/feedback_window.h"
#include "tests/app/document/document_window_util.h"
#include "tests/app/feedback/feedback_server.h"
#include "tests/app/feedback/feedback_test_support.h"

namespace {

namespace fs = std::filesystem;
using vxm::feedback::VXMFeedbackWindow;

// Each shot is filled with one colour, so a test can tell which one it holds from the pixel at (0,
// 0) alone.
QImage feedbackWindowShot(Qt::GlobalColor colour) {
  QImage image(20, 10, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// Members are destroyed in reverse order of declaration, so keep the window last, after the queue
// it is built on, and the queue after the folder that holds its outbox.
struct FeedbackForm : FeedbackTest {
  FeedbackServer server;
  docwin::TempDir dir;
  std::unique_ptr<VXMFeedbackQueue> queue;
  std::unique_ptr<VXMFeedbackWindow> window;

  // The backend is set before the queue starts. The window is made only after waiting for the
  // start's own work to settle, so that a test's first send doesn't mix with it.
  void SetUp() override {
    ctltest::app();
    FeedbackTest::SetUp();
    useBackend(server.base());
    queue = std::make_unique<VXMFeedbackQueue>(dir.path / "feedback-outbox");
    queue->start();
    pumpUntil([&] {
      queue->waitForFiles();
      return !queue->flushing() && platform::MainQueue::shared().pending() == 0;
    });
    window = std::make_unique<VXMFeedbackWindow>(*queue);
    window->show();
  }
  // The window is built on a reference to the queue, so it has to go first; the base fixture's
  // teardown runs once both are gone.
  void TearDown() override {
    window.reset();
    queue.reset();
    FeedbackTest::TearDown();
  }
  // Qt's events are processed before each check of the condition, so widget updates and timers,
  // such as the delayed closing, can take effect while a test waits.
  bool pump(const std::function<bool()>& done, double seconds = 10) {
    return pumpUntil(
        [&] {
          QCoreApplication::processEvents();
          return done();
        },
        seconds);
  }
  // Walks the requests from the newest back, skipping other paths. A body that isn't JSON gives a
  // discarded value instead of an exception, and no report at all gives null, so callers first
  // wait for a report to go through.
  nlohmann::json lastReport() {
    const auto seen = server.requests();
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->path == "/report") return nlohmann::json::parse(it->body, nullptr, false);
    return {};
  }
};

}  // namespace

TEST_F(FeedbackForm, NothingToSendIsRefusedAndAScreenshotAloneGoes) {
  // Spaces and a line break count as no message, so this form is as empty as an untouched one.
  window->messageView()->setPlainText("   \n ");
  window->sendButton()->click();
  EXPECT_EQ(window->statusLabel()->text(), "Add a message or a screenshot first.");
  EXPECT_TRUE(window->sendButton()->isEnabled());
  // Gives a send that was started by mistake time to reach the server; without the wait, a count
  // of 0 would prove little.
  pumpFor(0.1);
  EXPECT_EQ(server.count("/report"), 0u);

  window->addScreenshots({feedbackWindowShot(Qt::red)});
  window->sendButton()->click();
  EXPECT_FALSE(window->sendButton()->isEnabled());
  ASSERT_TRUE(pump([&] { return window->statusLabel()->text() == "Thanks! Your feedback was sent."; }));
  const auto report = lastReport();
  EXPECT_EQ(report["message"], "");
  EXPECT_EQ(report["context"]["source"], "window");
  ASSERT_EQ(report["images"].size(), 1u);
  EXPECT_EQ(report["images"][0]["name"], "screenshot-1.png");
  ASSERT_TRUE(pump([&] { return !window->isVisible(); }, 3)) << "closes after 0.8 s";
  // The same window object is shown again, so the button and the pictures have to be reset by the
  // showing itself.
  window->show();
  EXPECT_TRUE(window->sendButton()->isEnabled());
  EXPECT_TRUE(window->images().empty()) << "every show starts empty";
}

TEST_F(FeedbackForm, SixScreenshotsAtMostRenumberedAfterARemoval) {
  // Eight are offered to an empty form: the first six fill it and 8 - 6 = 2 are reported as left
  // out. With no room left, one more gets the other text.
  std::vector<QImage> eight(8, feedbackWindowShot(Qt::blue));
  window->addScreenshots(eight);
  EXPECT_EQ(window->images().size(), 6u);
  EXPECT_EQ(window->statusLabel()->text().toStdString(),
            "Up to 6 screenshots per report \u2014 2 were not added.");
  EXPECT_EQ(window->imagesContainer()->thumbnailCount(), 6);
  EXPECT_FALSE(window->imagesContainer()->placeholder()->isVisible());
  window->addScreenshots({feedbackWindowShot(Qt::green)});
  EXPECT_EQ(window->statusLabel()->text().toStdString(), "Up to 6 screenshots per report \u2014 nothing was added.");

  window->resetForm();
  window->addScreenshots({feedbackWindowShot(Qt::red), feedbackWindowShot(Qt::green), feedbackWindowShot(Qt::blue)});
  EXPECT_TRUE(window->statusLabel()->text().isEmpty());
  // The first thumbnail's remove button.
  auto removes = window->imagesContainer()->findChildren<QToolButton*>("Remove");
  // Must be an ASSERT, because the next line indexes the list.
  ASSERT_EQ(removes.size(), 3);
  removes[0]->click();
  ASSERT_EQ(window->images().size(), 2u);
  // Red was first and is gone, so green has moved from index 1 to index 0.
  EXPECT_EQ(window->images()[0].pixel(0, 0), QColor(Qt::green).rgb());
  // Index 5 is past the two pictures left, and such a removal is ignored.
  window->removeScreenshot(5);
  EXPECT_EQ(window->images().size(), 2u);
  // Names come from the position at the time the payload is built: green, added second, now goes
  // out as screenshot-1.png.
  const auto payload = window->buildFeedbackPayload("two left");
  ASSERT_EQ(payload["images"].size(), 2u);
  EXPECT_EQ(payload["images"][0]["name"], "screenshot-1.png");
  EXPECT_EQ(payload["images"][1]["name"], "screenshot-2.png");
}

TEST_F(FeedbackForm, PasteboardsWithAndWithoutPictures) {
  QMimeData png;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoded into memory so that the pasteboard carries raw PNG bytes under their MIME type, not a
  // ready Qt image.
  feedbackWindowShot(Qt::yellow).save(&buffer, "PNG");
  png.setData("image/png", bytes);
  window->imagesContainer()->pasteImages(&png);
  EXPECT_EQ(window->images().size(), 1u);
  QMimeData text;
  text.setText("no picture");
  window->imagesContainer()->pasteImages(&text);
  EXPECT_EQ(window->images().size(), 1u);
  EXPECT_TRUE(window->statusLabel()->text().isEmpty());
}

TEST_F(FeedbackForm, OfflineIsQueuedAndAFinalFailureKeepsTheForm) {
  queue->pathChanged(false);
  // The offline state is waited for before the click; otherwise the report could still go out as
  // an online one.
  ASSERT_TRUE(pump([&] { return !queue->isOnline(); }));
  window->messageView()->setPlainText("offline report");
  window->sendButton()->click();
  ASSERT_TRUE(pump([&] { return window->statusLabel()->text().startsWith("You\u2019re offline"); }));
  EXPECT_FALSE(window->sendButton()->isEnabled());
  ASSERT_TRUE(pump([&] { return !window->isVisible(); }, 4)) << "closes after 1.8 s";
  // Coming back online is enough to send the queued report: the window is closed by now and
  // nothing is clicked again.
  queue->pathChanged(true);
  ASSERT_TRUE(arrived(server, "/report", 1));
  EXPECT_EQ(lastReport()["message"], "offline report");

  window->show();
  std::string alert;
  // Replaces the showing of the failure, so the reason lands in a string that the test can wait
  // on.
  window->showFailure = [&](const std::string& reason) { alert = reason; };
  // A 400 is a final answer: the report is handed back to the form, with text and picture kept,
  // where the offline one was queued and the window closed.
  server.program("/report", {400, "{}"});
  window->messageView()->setPlainText("refused");
  window->addScreenshots({feedbackWindowShot(Qt::red)});
  window->sendButton()->click();
  ASSERT_TRUE(pump([&] { return !alert.empty(); }));
  EXPECT_NE(alert.find("HTTP 400"), std::string::npos);
  EXPECT_TRUE(window->sendButton()->isEnabled());
  EXPECT_TRUE(window->statusLabel()->text().isEmpty());
  EXPECT_EQ(window->messageView()->toPlainText(), "refused");
  EXPECT_EQ(window->images().size(), 1u);
  EXPECT_TRUE(window->isVisible());
}

TEST(FeedbackFormAction, ShowFeedbackBringsTheWindow) {
  ctltest::app();
  vxm::feedback::registerFeedbackWindowAction();
  ASSERT_TRUE(VXMResponderChain::sendAction("show_feedback:", nullptr));
  VXMFeedbackWindow& window = VXMFeedbackWindow::shared();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Send Feedback");
  EXPECT_EQ(window.size(), QSize(460, 520));
  // The shared window outlives this test, so it is closed here to keep it from staying on screen
  // for later ones.
  window.close();
}
