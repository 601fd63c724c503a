// The composer field on its own in a window: Return and Shift+Return, the
// paste roads (files, plain text, paths and addresses, SVG source, pictures),
// the chords that are not Ctrl+V, file drops, and the undo history that ends
// with the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <string>
#include <vector>

#include "palettes/feedback/composer_text_view.h"
#include "tests/app/document/document_window_util.h"

namespace {

using vxm::feedback::VXMComposerTextView;
namespace fs = std::filesystem;

// Records what the field reports through its three callbacks. The view is a child of the window,
// which deletes it, so the fixture keeps a plain pointer. The callbacks capture the fixture and
// write to its counters.
struct Composer : ::testing::Test {
  QWidget window;
  VXMComposerTextView* view = nullptr;
  int sends = 0;
  std::vector<std::vector<fs::path>> files;
  int offers = 0;
  // The answer given to an offer of pictures: true means the chat took them and the field inserts
  // no text, false lets the text go in.
  bool takeOffer = false;

  void SetUp() override {
    ctltest::app();
    auto* layout = new QVBoxLayout(&window);
    view = new VXMComposerTextView(&window);
    layout->addWidget(view);
    view->onSend = [this] { ++sends; };
    view->onFiles = [this](const std::vector<fs::path>& f) { files.push_back(f); };
    view->onPasteImages = [this] {
      ++offers;
      return takeOffer;
    };
    window.resize(300, 120);
    window.show();
    window.activateWindow();
    // Key clicks and the focus check need an active window. A fatal failure here keeps the test
    // body from running, so a slow window system does not show up as wrong key handling.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
    QTest::qWait(5);
    QCoreApplication::processEvents();
  }
  // The clipboard takes ownership of the data, so callers pass a fresh heap object and must not
  // delete it or paste it twice.
  void paste(QMimeData* data) {
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
  }
  void pasteText(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    paste(data);
  }
};

}  // namespace

TEST_F(Composer, ReturnSendsShiftReturnBreaksTheLineAndTheFieldTakesTheFocus) {
  EXPECT_TRUE(view->hasFocus()) << "the field takes the focus once shown";
  QTest::keyClicks(view, "ab");
  QTest::keyClick(view, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(view->toPlainText(), "ab\n");
  EXPECT_EQ(sends, 0);
  QTest::keyClick(view, Qt::Key_Return);
  // The keypad's Enter is a key of its own and must send too, which makes two sends with Return.
  QTest::keyClick(view, Qt::Key_Enter);
  EXPECT_EQ(sends, 2);
  EXPECT_EQ(view->toPlainText(), "ab\n") << "Return inserts nothing";
}

TEST_F(Composer, PastedFilesGoToTheCallbackInOrder) {
  auto* data = new QMimeData;
  // Five addresses give four files: the .txt drops out, the upper-case .PNG counts as a picture,
  // and the repeated one.png is kept twice in its place.
  data->setUrls({QUrl::fromLocalFile("/tmp/one.png"), QUrl::fromLocalFile("/tmp/two.PNG"),
                 QUrl::fromLocalFile("/tmp/notes.txt"), QUrl::fromLocalFile("/tmp/art.svg"),
                 QUrl::fromLocalFile("/tmp/one.png")});
  // Text travels along with the files, as file managers often do it. Files come first, so this
  // text is neither inserted nor offered.
  data->setText("/tmp/one.png");
  paste(data);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], (std::vector<fs::path>{"/tmp/one.png", "/tmp/two.PNG", "/tmp/art.svg", "/tmp/one.png"}));
  EXPECT_TRUE(view->toPlainText().isEmpty());
  EXPECT_EQ(offers, 0);

  // Only a file of another type: the text rules decide (a path: offered first).
  auto* other = new QMimeData;
  // With no attachable file among the addresses the files callback is not called at all, so the
  // count stays at the one call from before.
  other->setUrls({QUrl::fromLocalFile("/tmp/notes.txt")});
  other->setText("/tmp/notes.txt");
  paste(other);
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(offers, 1);
  EXPECT_EQ(view->toPlainText(), "/tmp/notes.txt");
}

TEST_F(Composer, TextRulesDecideWhetherPicturesAreOfferedFirst) {
  // A single path or address is offered, and so is SVG source even with spaces and line breaks in
  // it. For a path, a space or a line break makes it ordinary text, but a tab does not.
  const struct {
    const char* text;
    bool offered;
  } cases[] = {
      {"two words", false},
      {"/Users/me/shot.png", true},
      {"~/Desktop/shot.png", true},
      {"https://example.org/a.png", true},
      {"<svg xmlns='http://www.w3.org/2000/svg'>\n  <rect width='1'/>\n</svg>", true},
      {"/path/with space.png", false},
      {"/a\nb", false},
      {"/a\tb", true},
      {"plainword", false},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty field and no offers, so neither check can pass on what the
    // case before left behind.
    view->clear();
    offers = 0;
    takeOffer = false;
    pasteText(QString::fromUtf8(c.text));
    EXPECT_EQ(offers, c.offered ? 1 : 0) << c.text;
    EXPECT_EQ(view->toPlainText(), QString::fromUtf8(c.text)) << "declined or not offered: the text goes in";
  }
  view->clear();
  takeOffer = true;
  pasteText("https://example.org/a.png");
  EXPECT_TRUE(view->toPlainText().isEmpty()) << "taken by the chat";
  // A picture alone (no text) is offered.
  offers = 0;
  auto* picture = new QMimeData;
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  picture->setImageData(image);
  paste(picture);
  EXPECT_EQ(offers, 1);
}

TEST_F(Composer, OtherChordsAreNotThePasteRoad) {
  // Shows first that this clipboard text does cause an offer with Ctrl+V. The text stays on the
  // clipboard, so the zero below comes from the chords and not from the content.
  pasteText("/tmp/a.png");
  EXPECT_EQ(offers, 1);
  view->clear();
  offers = 0;
  QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(offers, 0);
}

TEST_F(Composer, DroppedFilesAndTheUndoHistory) {
  // Drag events only point at their data and do not own it, so it can live on the stack as long as
  // it outlasts both events.
  QMimeData drop;
  drop.setUrls({QUrl::fromLocalFile("/tmp/clip.mov"), QUrl::fromLocalFile("/tmp/readme.md")});
  const QPoint at = view->viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
  // A scrolling text widget receives drags on its viewport, so the events are sent there and not
  // to the view itself.
  QApplication::sendEvent(view->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  QDropEvent dropped(QPointF(at), Qt::CopyAction, &drop, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &dropped);
  ASSERT_EQ(files.size(), 1u);
  // The recording is taken and the .md file is left out, by a filter on the type as with pasted
  // files.
  EXPECT_EQ(files[0], (std::vector<fs::path>{"/tmp/clip.mov"}));

  QTest::keyClicks(view, "typed");
  EXPECT_TRUE(view->document()->isUndoAvailable());
  // Only the event is sent; the keyboard focus does not really move. Typing can therefore go on
  // below and build a new history for the second check.
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(view, &out);
  EXPECT_FALSE(view->document()->isUndoAvailable()) << "losing the focus ends the undo history";
  QTest::keyClicks(view, "more");
  EXPECT_TRUE(view->document()->isUndoAvailable());
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&window, &deactivate);
  EXPECT_FALSE(view->document()->isUndoAvailable()) << "the window going inactive too";
}
