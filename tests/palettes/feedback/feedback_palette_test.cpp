// The Feedback palette as a user meets it: Help ▸ Send Feedback… over a
// document window, the shared chat and outbox against the loopback backend.
// A typed message and Return, a pasted picture, a dropped one-page PDF (its
// report carries the preview and the zipped original), offline then sent, a
// failed line's choices, a screen recording sent as multipart and answered
// 413, the seventh attachment, Clear Conversation, the introduction.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/window/main_layout.h"
#include "palettes/feedback/composer_text_view.h"
#include "palettes/feedback/feedback_palette.h"
#include "tests/app/document/document_window_util.h"
#include "tests/app/feedback/feedback_server.h"
#include "tests/services/feedback_chat/chat_test_support.h"

namespace {

namespace fs = std::filesystem;
using docwin::OpenWindow;
using vxm::feedback::VXMComposerTextView;
using vxm::feedback::VXMFeedbackPaletteRoot;

// Everything the chat keeps is cleared before the shared chat is first made.
bool feedbackPaletteClearedKeys() {
  for (const char* key : {kFeedbackChatHistoryKey, vxm::feedback::kFeedbackIntroDismissedKey,
                          vxm::feedback::kFeedbackForumURLKey})
    platform::UserDefaults::standard().remove(key);
  // The result has no meaning of its own; it lets a static local run this function through its
  // initialiser.
  return true;
}

QByteArray feedbackPaletteBase64(const nlohmann::json& image) {
  return QByteArray::fromBase64(QByteArray::fromStdString(image["dataB64"].get<std::string>()));
}

// Runs the palette in a real document window with its own loopback server and palette manager. The
// chat and the queue are shared by the whole process, so SetUp has to bring them back to a known
// state for each test.
struct FeedbackPalette : FeedbackTest {
  FeedbackServer server;
  std::unique_ptr<OpenWindow> w;
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  void SetUp() override {
    // A static local is initialised once per process, at the first test's SetUp. Later tests rely
    // on the resets at the end of this function instead.
    static const bool cleared = feedbackPaletteClearedKeys();
    (void)cleared;
    FeedbackTest::SetUp();
    // The backend address is set before the queue starts, so that nothing the queue sends goes
    // anywhere but to the loopback server.
    useBackend(server.base());
    w = std::make_unique<OpenWindow>("drawing.svg", docwin::kDrawing);
    vxm::feedback::registerFeedbackPalette();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    // A fixed screen area keeps the palette's placement independent of the machine that runs the
    // test.
    manager->setScreensForTesting({QRectF(0, 0, 1600, 1000)});
    VXMPaletteManager::setShared(manager);
    if (w->doc) manager->setActiveDoc(w->doc->doc_gui);
    VXMFeedbackQueue::shared().start();
    // The queue outlives each test, and one test takes it offline. Reporting the path as up again
    // keeps that from reaching the next one.
    VXMFeedbackQueue::shared().pathChanged(true);
    // History, attachments, draft and notice all live in the shared chat and would otherwise carry
    // over. The counts in the tests, such as one history entry or "1/6", assume this empty start.
    chat().clearConversation();
    while (!chat().pending().empty()) chat().removePending(0);
    chat().setDraft("");
    chat().setAttachNotice(std::nullopt);
  }
  // The palette is hidden and pending events are run while the manager and the window still exist.
  // The shared manager is then unset before the fixture lets go of its own, and the document
  // window goes after it.
  void TearDown() override {
    if (manager) manager->hidePalette("Feedback");
    docwin::settle();
    VXMPaletteManager::setShared(nullptr);
    manager.reset();
    w.reset();
    FeedbackTest::TearDown();
  }
  static VXMFeedbackChatVM& chat() { return VXMFeedbackChatVM::shared(); }
  // Walks from the panel through its chrome to the palette's own widget. It gives null when the
  // panel was never made or a body has another type, so tests assert on it before use.
  VXMFeedbackPaletteRoot* root() const {
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Feedback");
    auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
    return chrome ? qobject_cast<VXMFeedbackPaletteRoot*>(chrome->body()) : nullptr;
  }
  // Goes through the menu as a user would, then gives the window system a moment to show the
  // palette. A null result means that the menu item did not bring it up.
  VXMFeedbackPaletteRoot* open() {
    w->choose({"Help", "Send Feedback\u2026"});
    docwin::settle();
    QTest::qWait(20);
    return root();
  }
  // Runs Qt's events before each look at the condition, since answers from the server reach the
  // widgets through the event loop. The result tells whether the condition came true within the
  // time limit.
  bool pump(const std::function<bool()>& done, double seconds = 20) {
    return pumpUntil(
        [&] {
          QCoreApplication::processEvents();
          return done();
        },
        seconds);
  }
  // Searches anew at each call, because the chips change with the attachments. The palette must be
  // open, as the root is used without a check.
  QList<QToolButton*> chips() const { return root()->attachmentStrip()->findChildren<QToolButton*>("FeedbackChip"); }
  // Reads the newest line's status from its accessible name. Without any line it is an empty
  // string, so the endsWith checks simply fail and a pump keeps waiting.
  QString lastStatus() const {
    const auto rows = root()->conversation()->findChildren<QWidget*>("FeedbackStatus");
    return rows.isEmpty() ? QString() : rows.back()->accessibleName();
  }
  // Sends the enter event first, as a real drag would, and then the drop at the same point. The
  // data stays the caller's.
  void drop(QWidget* target, QMimeData& data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
  }
  // The reports that carry the message (the error reporter posts there too).
  std::vector<FeedbackServer::Seen> reports(const std::string& message) {
    // Keeps the order in which the server saw the requests, so the first element is the first
    // attempt and a later one a repeat.
    std::vector<FeedbackServer::Seen> out;
    for (auto& seen : server.requests())
      if (seen.path == "/report" && seen.body.find(message) != std::string::npos) out.push_back(seen);
    return out;
  }
};

}  // namespace

TEST_F(FeedbackPalette, HelpSendFeedbackTypeAndReturnTurnsSent) {
  VXMFeedbackPaletteRoot* palette = open();
  ASSERT_NE(palette, nullptr) << "Help \u25b8 Send Feedback\u2026 shows the palette";
  EXPECT_TRUE(palette->introduction()->isVisible());
  VXMComposerTextView* composer = palette->composer();
  // The focus arrives through the event loop some time after the palette is shown, so it is waited
  // for. Typing before that would test nothing about a user's first keys.
  ASSERT_TRUE(pump([&] { return composer->hasFocus(); }, 3)) << "the composer takes the keyboard";
  EXPECT_FALSE(palette->sendButton()->isEnabled());

  QTest::keyClicks(composer, "first line");
  QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(composer, "second");
  EXPECT_EQ(chat().draft(), "first line\nsecond");
  EXPECT_TRUE(chat().history().empty()) << "Shift+Return breaks the line";
  EXPECT_TRUE(palette->sendButton()->isEnabled());
  QTest::keyClick(composer, Qt::Key_Return);
  ASSERT_EQ(chat().history().size(), 1u);
  EXPECT_TRUE(composer->toPlainText().isEmpty());
  // The send runs in the background and may already be finished here, so both the running and the
  // sent status are right. The wait below then settles on sent.
  EXPECT_TRUE(lastStatus().endsWith(QStringLiteral("  \u2026")) || lastStatus().endsWith(QStringLiteral("\u2713 sent")))
      << lastStatus().toStdString();
  ASSERT_TRUE(pump([&] { return lastStatus().endsWith(QStringLiteral("\u2713 sent")); })) << lastStatus().toStdString();
  const auto sent = reports("first line");
  // Exactly one report: Shift+Return must not have sent the first line by itself, and Return must
  // not send twice.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sent[0].body)["message"], "first line\nsecond");

  // A new model reads the history back.
  VXMFeedbackChatVM again(VXMFeedbackQueue::shared(), platform::UserDefaults::standard());
  // It shares only the stored defaults and the queue with the first model, so the entry and its
  // sent state must have been written to the defaults.
  ASSERT_EQ(again.history().size(), 1u);
  EXPECT_EQ(again.history()[0].ok, true);

  // Clear Conversation is the palette's options item.
  EXPECT_TRUE(palette->clearAction()->isEnabled());
  auto* chrome = vxm::palettes::VXMPaletteChromeView::of(palette);
  ASSERT_NE(chrome, nullptr);
  // The signal is emitted by hand, as opening the menu would do, so that its items are up to date
  // without a popup on the screen.
  Q_EMIT chrome->optionsMenu()->aboutToShow();
  ASSERT_TRUE(chrome->optionsMenu()->actions().contains(palette->clearAction()));
  palette->clearAction()->trigger();
  EXPECT_TRUE(chat().history().empty());
  EXPECT_FALSE(palette->clearAction()->isEnabled());
}

TEST_F(FeedbackPalette, APastedScreenshotAndADroppedPdfGoWithTheReport) {
  VXMFeedbackPaletteRoot* palette = open();
  ASSERT_NE(palette, nullptr);
  QImage shot(120, 80, QImage::Format_ARGB32);
  shot.fill(Qt::darkCyan);
  QApplication::clipboard()->setImage(shot);
  QTest::keyClick(palette->composer(), Qt::Key_V, Qt::ControlModifier);
  // Asserted rather than expected, because the checks below index into the list.
  ASSERT_EQ(chips().size(), 1);
  EXPECT_EQ(palette->counter()->text(), "1/6");
  EXPECT_TRUE(chips()[0]->toolTip().startsWith("screenshot-1.png ("));

  docwin::TempDir dir;
  const std::string pdf = docwin::one_page_pdf();
  docwin::spit(dir.path / "x.pdf", pdf);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir.path / "x.pdf").string()))});
  drop(palette, data);
  // One PDF takes two places: the preview picture and the zipped original. With the screenshot
  // that makes 1 + 2 = 3 of the 6.
  ASSERT_EQ(chips().size(), 3);
  EXPECT_EQ(palette->counter()->text(), "3/6");
  EXPECT_TRUE(chips()[2]->toolTip().startsWith("x.pdf.zip ("));

  QTest::keyClicks(palette->composer(), "a pdf");
  palette->sendButton()->click();
  ASSERT_TRUE(pump([&] { return lastStatus().endsWith(QStringLiteral("\u2713 sent")); }));
  // The \U escape takes exactly eight hex digits, so it ends at 0001F4CE, the paperclip, and the 3
  // after it is the number of attachments.
  EXPECT_TRUE(lastStatus().startsWith(QStringLiteral("\U0001F4CE3  ")));
  const auto sent = reports("a pdf");
  ASSERT_EQ(sent.size(), 1u);
  const auto report = nlohmann::json::parse(sent[0].body);
  // The report lists the attachments in the order in which they were added, with the preview ahead
  // of its archive.
  ASSERT_EQ(report["images"].size(), 3u);
  EXPECT_EQ(report["images"][0]["name"], "screenshot-1.png");
  EXPECT_EQ(report["images"][1]["name"], "x.png");
  const QImage preview = QImage::fromData(feedbackPaletteBase64(report["images"][1]), "PNG");
  EXPECT_EQ(preview.size(), QSize(300, 200)) << "a PNG preview of the page";
  EXPECT_EQ(report["images"][2]["name"], "x.pdf.zip");
  const fs::path zip = dir.path / "sent.zip";
  docwin::spit(zip, feedbackPaletteBase64(report["images"][2]).toStdString());
  // The round trip needs two outside programs. Where they are missing only this part is left out;
  // the names and the preview have been checked by then.
  if (chatHasProgram("unzip") && chatHasProgram("cmp")) {
    const fs::path back = dir.path / "back.pdf";
    docwin::spit(back, chatRun({"unzip", "-p", zip.string(), "x.pdf"}));
    // Starts as a failure, so that a cmp which never sets the status does not pass for equal
    // files.
    int status = -1;
    chatRun({"cmp", back.string(), (dir.path / "x.pdf").string()}, &status);
    EXPECT_EQ(status, 0) << "the archive holds the PDF's bytes";
  }
}

TEST_F(FeedbackPalette, OfflineQueuedThenSentAndAFailedLineOffersItsChoices) {
  VXMFeedbackPaletteRoot* palette = open();
  ASSERT_NE(palette, nullptr);
  VXMFeedbackQueue::shared().pathChanged(false);
  // The change of path is handed to the queue and may take effect later. Sending before it is
  // offline would let the message go straight out.
  ASSERT_TRUE(pump([] { return !VXMFeedbackQueue::shared().isOnline(); }));
  QTest::keyClicks(palette->composer(), "while offline");
  QTest::keyClick(palette->composer(), Qt::Key_Return);
  ASSERT_TRUE(pump([&] { return lastStatus().endsWith(QStringLiteral("\u23F3 queued")); })) << lastStatus().toStdString();
  auto errors = palette->conversation()->findChildren<QLabel*>("FeedbackError");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]->text().toStdString(), kFeedbackOffline);
  EXPECT_TRUE(pump([&] { return palette->sendingIndicator()->isVisible(); }, 3));
  EXPECT_EQ(palette->sendingIndicator()->toolTip(), "1 report sending in the background");
  // Nothing is clicked from here on: the queue itself has to send the waiting line once the path
  // is back, and the offline text must leave the line.
  VXMFeedbackQueue::shared().pathChanged(true);
  ASSERT_TRUE(pump([&] { return lastStatus().endsWith(QStringLiteral("\u2713 sent")); }));
  EXPECT_TRUE(palette->conversation()->findChildren<QLabel*>("FeedbackError").isEmpty());

  // A refusal for good: Retry, Send text only (it has a picture) and the arrow.
  server.program("/report", {400, "{}"});
  QImage shot(10, 10, QImage::Format_ARGB32);
  shot.fill(Qt::red);
  // The picture is needed for the text-only choice, which makes sense only for a message that has
  // something to leave out.
  chat().addPastedImages({shot});
  QTest::keyClicks(palette->composer(), "refused");
  palette->sendButton()->click();
  ASSERT_TRUE(pump([&] { return lastStatus().endsWith(QStringLiteral("\u2717 failed")); }));
  auto* retry = palette->conversation()->findChild<QPushButton*>("FeedbackRetry");
  ASSERT_NE(retry, nullptr);
  EXPECT_NE(palette->conversation()->findChild<QPushButton*>("FeedbackTextOnly"), nullptr);
  auto* again = palette->conversation()->findChild<QPushButton*>("FeedbackEditAgain");
  ASSERT_NE(again, nullptr);
  // The arrow copies the text and the picture back to the composer while the failed line stays, so
  // its Retry can still be used afterwards.
  again->click();
  EXPECT_EQ(chat().draft(), "refused");
  EXPECT_EQ(chips().size(), 1) << "put back in the composer";
  // Found again after the click, since the conversation's widgets may have been rebuilt and the
  // earlier pointer may no longer be good.
  retry = palette->conversation()->findChild<QPushButton*>("FeedbackRetry");
  retry->click();
  ASSERT_TRUE(pump([&] { return lastStatus().endsWith(QStringLiteral("\u2713 sent")); }));
  EXPECT_EQ(palette->conversation()->findChild<QPushButton*>("FeedbackRetry"), nullptr) << "no choices once sent";
}

TEST_F(FeedbackPalette, ASeventhAttachmentGetsTheNoticeAndTheCounterTurnsOrange) {
  VXMFeedbackPaletteRoot* palette = open();
  ASSERT_NE(palette, nullptr);
  QImage shot(8, 8, QImage::Format_ARGB32);
  shot.fill(Qt::green);
  // Five is one below the limit, so the counter must still have its ordinary colour.
  chat().addPastedImages({shot, shot, shot, shot, shot});
  EXPECT_EQ(palette->counter()->text(), "5/6");
  EXPECT_FALSE(palette->counter()->styleSheet().contains("orange"));
  // With 5 there and 2 more coming, the first fills the sixth place and the second is the seventh:
  // it is refused and raises the notice.
  chat().addPastedImages({shot, shot});
  EXPECT_EQ(palette->counter()->text(), "6/6");
  EXPECT_EQ(palette->counter()->toolTip(), "6 of 6 attachments used");
  EXPECT_TRUE(palette->counter()->styleSheet().contains("orange"));
  ASSERT_TRUE(palette->notice()->isVisible());
  auto* close = palette->notice()->findChild<QToolButton*>();
  ASSERT_NE(close, nullptr);
  close->click();
  // Closing has to clear the notice in the chat too, not just hide the widget, or the next refresh
  // could show it again.
  EXPECT_FALSE(chat().attachNotice());
  EXPECT_FALSE(palette->notice()->isVisible());
  // A chip's click removes it.
  chips()[0]->click();
  // Removing one of the six makes 6 - 1 = 5. No text has been typed, so the send button rests on
  // the attachments alone.
  EXPECT_EQ(palette->counter()->text(), "5/6");
  EXPECT_TRUE(palette->sendButton()->isEnabled()) << "attachments alone can go";
}

TEST_F(FeedbackPalette, TheIntroductionClosesForGoodAndTheForumLinkNeedsAWebAddress) {
  VXMFeedbackPaletteRoot* palette = open();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->introduction()->findChild<QToolButton*>("FeedbackForumLink"), nullptr)
      << "without an address no link is offered";
  EXPECT_TRUE(palette->introduction()->findChild<QLabel*>("FeedbackIntroText")->text().contains(
      "up to 6 attachments, max 5 MB each"));
  palette->introduction()->findChild<QToolButton*>("FeedbackIntroDismiss")->click();
  EXPECT_FALSE(palette->introduction()->isVisible());
  // The dismissal is read back from the defaults, which is what makes it last beyond this palette.
  EXPECT_EQ(platform::UserDefaults::standard().boolean(vxm::feedback::kFeedbackIntroDismissedKey), true);

  // The ftp address is well formed but not a web address, so it gets no link, just like text that
  // is no address at all.
  for (const auto& [address, shown] : std::vector<std::pair<std::string, bool>>{
           {"https://forum.example.org/c/vxm", true}, {"ftp://forum.example.org", false}, {"not a url", false}}) {
    platform::UserDefaults::standard().set_string(vxm::feedback::kFeedbackForumURLKey, address);
    // A new root is built for each address after the key is set, so each case shows what a palette
    // opened with that setting would offer.
    VXMFeedbackPaletteRoot fresh(chat(), VXMFeedbackQueue::shared(), platform::UserDefaults::standard());
    EXPECT_EQ(fresh.introduction()->findChild<QToolButton*>("FeedbackForumLink") != nullptr, shown) << address;
  }
  // The keys are cleared just once per process, at the first SetUp. Without these two lines a
  // later test would find the introduction already dismissed, and the first test expects to see
  // it.
  platform::UserDefaults::standard().remove(vxm::feedback::kFeedbackForumURLKey);
  platform::UserDefaults::standard().remove(vxm::feedback::kFeedbackIntroDismissedKey);
}

TEST_F(FeedbackPalette, AScreenRecordingGoesAsMultipartAndAgainWithoutItOn413) {
  if (!chatHasProgram("ffmpeg") || !chatHasProgram("ffprobe")) GTEST_SKIP() << "ffmpeg and ffprobe make and read the video";
  VXMFeedbackPaletteRoot* palette = open();
  ASSERT_NE(palette, nullptr);
  docwin::TempDir dir;
  const fs::path clip = chatMakeVideo(dir.path / "clip.mov", 10, 1920, 1080, true);
  ASSERT_FALSE(clip.empty());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(clip.string()))});
  drop(palette, data);
  // The job must exist as soon as the drop returns; the rows and the disabled button below depend
  // on it while the compression runs.
  ASSERT_EQ(chat().videoJobs().size(), 1u);
  ASSERT_TRUE(palette->videoRows()->isVisible());
  auto* name = palette->videoRows()->findChild<QLabel*>("FeedbackVideoName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), QStringLiteral("Compressing clip.mov\u2026"));
  EXPECT_NE(palette->videoRows()->findChild<QProgressBar*>("FeedbackVideoProgress"), nullptr);
  QTest::keyClicks(palette->composer(), "a recording");
  // There is text to send, so only the running compression can be holding the button back.
  EXPECT_FALSE(palette->sendButton()->isEnabled());
  EXPECT_EQ(palette->sendButton()->toolTip(), "Waiting for the video to finish compressing");
  // The video is really compressed here, hence a limit of 240 seconds where other waits use 20.
  ASSERT_TRUE(pump([&] { return chat().videoJobs().empty(); }, 240));
  ASSERT_EQ(chips().size(), 1);
  // The 1920×1080 clip of ten seconds comes out as 1280×720 with the length 0:10. The check stops
  // before the size, which depends on the encoder.
  EXPECT_TRUE(chips()[0]->toolTip().contains(", 0:10 \u2014 compressed to 1280\u00d7720, ")) << chips()[0]->toolTip().toStdString();
  EXPECT_TRUE(palette->sendButton()->isEnabled());

  // The first attempt is answered 413, too large. The palette must then send again on its own,
  // with no second click here.
  server.program("/report", {413, "{}"});
  palette->sendButton()->click();
  ASSERT_TRUE(pump([&] { return lastStatus().endsWith(QStringLiteral("\u2713 sent")); }, 30));
  const auto errors = palette->conversation()->findChildren<QLabel*>("FeedbackError");
  ASSERT_EQ(errors.size(), 1);
  // The line counts as sent although the video was dropped, so a note on it has to tell the user
  // what is missing.
  EXPECT_EQ(errors[0]->text().toStdString(), kFeedbackVideoNote);
  const auto sent = reports("a recording");
  ASSERT_EQ(sent.size(), 2u);
  // The first went as multipart: its video part read back by ffprobe.
  const std::string& body = sent[0].body;
  const std::string type = sent[0].header("content-type");
  ASSERT_NE(type.find("multipart/form-data"), std::string::npos);
  // "boundary=" has nine characters, so + 9 lands on the value, which is read to the end of the
  // header and must stand there last and unquoted. The two dashes are what a body puts in front of
  // the boundary.
  const std::string boundary = "--" + type.substr(type.find("boundary=") + 9);
  const auto mp4 = body.find("Content-Type: video/mp4");
  ASSERT_NE(mp4, std::string::npos);
  // An empty line ends the part's headers, and + 4 steps over its \r\n\r\n to the first byte of
  // the video.
  const auto start = body.find("\r\n\r\n", mp4) + 4;
  // The line break before the boundary belongs to the separator and not to the video, so it is
  // searched for together with it and stays out of the file.
  const auto end = body.find("\r\n" + boundary, start);
  const fs::path video = dir.path / "sent.mp4";
  docwin::spit(video, body.substr(start, end - start));
  // With exceptions turned off, output that is no JSON gives a discarded value, and the assertion
  // below reports it instead of a throw.
  const auto info = nlohmann::json::parse(
      chatRun({"ffprobe", "-v", "error", "-print_format", "json", "-show_streams", video.string()}), nullptr, false);
  ASSERT_TRUE(info.is_object());
  // Looks through all streams, so the order of picture and sound in the file does not matter.
  bool h264 = false, aac = false;
  for (const auto& s : info["streams"]) {
    if (s["codec_name"] == "h264" && s["width"] == 1280 && s["height"] == 720) h264 = true;
    if (s["codec_name"] == "aac") aac = true;
  }
  EXPECT_TRUE(h264);
  EXPECT_TRUE(aac);
  // The second went without the video.
  const auto second = nlohmann::json::parse(sent[1].body, nullptr, false);
  ASSERT_TRUE(second.is_object());
  // A missing list and an empty one both mean that no attachment went along.
  EXPECT_TRUE(!second.contains("images") || second["images"].empty());
}

TEST_F(FeedbackPalette, ANewLineScrollsIntoViewAndADragShowsTheOutline) {
  VXMFeedbackPaletteRoot* palette = open();
  ASSERT_NE(palette, nullptr);
  // Twenty refused messages make the conversation taller than its view without waiting for the
  // server.
  for (int i = 0; i < 20; ++i) {
    VXMChatAttachment big;
    big.id = std::to_string(i);
    big.name = "big.png";
    big.mime = "image/png";
    // 5 × 1024 × 1024 is 5242880, so this is one byte over the 5 MB an attachment may have.
    big.data = std::string(5242881, 'x');  // refused before the network
    chat().addPendingForTesting(big);
    chat().setDraft("line " + std::to_string(i));
    chat().send();
  }
  QScrollBar* bar = palette->conversationScroll()->verticalScrollBar();
  // A bar with nothing to scroll has value and maximum both 0 and would pass the second test, so
  // the maximum must be above 0 first.
  ASSERT_TRUE(pump([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 3))
      << bar->value() << " of " << bar->maximum();
  bar->triggerAction(QAbstractSlider::SliderToMinimum);  // the user scrolls up
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
  VXMChatAttachment huge;
  huge.id = "newest";
  huge.mime = "image/png";
  huge.data = std::string(5242881, 'x');
  chat().addPendingForTesting(huge);
  chat().setDraft("newest");
  chat().send();
  // A message the user sends is brought into view even after scrolling up to read older ones.
  EXPECT_TRUE(pump([&] { return bar->value() == bar->maximum(); }, 3));

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/x.png")});
  QDragEnterEvent enter(palette->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(palette, &enter);
  EXPECT_TRUE(palette->dropTargeted());
  QDragLeaveEvent leave;
  QApplication::sendEvent(palette, &leave);
  EXPECT_FALSE(palette->dropTargeted());
  QMimeData words;
  // Plain words are not something the palette can attach, so the outline must stay off for them.
  words.setText("words");
  QDragEnterEvent refused(palette->rect().center(), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(palette, &refused);
  EXPECT_FALSE(palette->dropTargeted());
}

TEST_F(FeedbackPalette, TheFloatButtonsDropAndTheAttachButtonReachTheChat) {
  docwin::TempDir dir;
  QImage shot(30, 20, QImage::Format_ARGB32);
  shot.fill(Qt::blue);
  const fs::path png = dir.path / "dropped.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(png.string())));
  // The palette has not been opened in this test. The button sits in the document window, and its
  // drop alone has to bring the palette up and hand over the file.
  auto* button = w->doc->windowController()->findChild<VXMFeedbackFloatButton*>();
  ASSERT_NE(button, nullptr);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(png.string()))});
  drop(button, data);
  docwin::settle();
  ASSERT_NE(root(), nullptr) << "the drop shows the palette";
  EXPECT_TRUE(manager->isPaletteVisible("Feedback"));
  ASSERT_EQ(chat().pending().size(), 1u);
  EXPECT_EQ(chat().pending()[0].name, "dropped.png");

  VXMFeedbackPaletteRoot* palette = root();
  // Stands in for the file dialog, which would block the test. It returns one file twice: a
  // repeated choice is not merged, so 1 from the drop and 2 from here make 3.
  palette->attachPanel = [&](QWidget*) { return std::vector<fs::path>{png, png}; };
  auto* attach = palette->findChild<QToolButton*>("FeedbackAttach");
  ASSERT_NE(attach, nullptr);
  attach->click();
  EXPECT_EQ(chips().size(), 3);
  EXPECT_EQ(palette->counter()->text(), "3/6");
}

TEST(FeedbackPaletteTexts, StatusLinesAndChipTips) {
  VXMFeedbackEntry e;
  // In milliseconds this falls in mid-November 2023, far enough from New Year that the year in the
  // line is 2023 in every time zone.
  e.ts = 1700000000000;
  e.text = "x";
  struct {
    // A set result decides between sent and failed. Without one the line is queued only when
    // queued is true; unset and false both read as still running. The prefix appears with
    // attachments and carries their number.
    std::optional<bool> ok, queued;
    long long images;
    const char* prefix;
    const char* suffix;
  } const cases[] = {{std::nullopt, std::nullopt, 0, "", "  \u2026"},
                     {std::nullopt, true, 0, "", "  \u23F3 queued"},
                     {true, false, 2, "\U0001F4CE2  ", "  \u2713 sent"},
                     {false, false, 1, "\U0001F4CE1  ", "  \u2717 failed"},
                     {std::nullopt, false, 0, "", "  \u2026"}};
  for (const auto& c : cases) {
    e.ok = c.ok;
    e.queued = c.queued;
    e.imageCount = c.images;
    const std::string line = vxm::feedback::feedbackStatusLine(e);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // line begins with the prefix.
    EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - std::string(c.suffix).size()), c.suffix) << line;
    EXPECT_NE(line.find("2023"), std::string::npos) << line;
  }
  VXMChatAttachment a;
  a.name = "clip.mp4";
  // Sizes are shown in decimal units: 1500000 bytes are 1.5 MB, where units of 1048576 would give
  // 1.4.
  a.data = std::string(1500000, 'v');
  EXPECT_EQ(vxm::feedback::feedbackChipTooltip(a), "clip.mp4 (1.5 MB) \u2014 click to remove");
  // 75.4 seconds are one minute and 15.4 seconds, shown as 1:15 without the fraction. The length
  // follows the size, and the note comes after a dash.
  a.duration = 75.4;
  a.note = "compressed to 1280\u00d7720, 1.5 MB";
  EXPECT_EQ(vxm::feedback::feedbackChipTooltip(a),
            "clip.mp4 (1.5 MB), 1:15 \u2014 compressed to 1280\u00d7720, 1.5 MB \u2014 click to remove");
  EXPECT_EQ(vxm::feedback::feedbackAttachFilter().toStdString(),
            "Attachments (*.png *.jpg *.jpeg *.gif *.webp *.svg *.tiff *.tif *.heic *.heif *.bmp *.ico *.jp2 *.pdf "
            "*.eps *.ai *.psd *.sketch *.indd *.afdesign *.cdr *.idml *.zip *.m4v *.mov *.mp4)");
}
