// The element pasteboard on QClipboard (offscreen platform): written types
// read back in the engine's order, and text other applications put there.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdlib>

#include "app/pasteboard/qt_pasteboard.h"

namespace {

// QGuiApplication keeps a reference to argc and uses argv for its whole life, so both are static.
// The application is made once and never deleted.
QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "app_pasteboard_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* a = [] {
    // The last argument 0 leaves a platform already set in the environment alone. It has to be set
    // before the application is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QGuiApplication(argc, argv);
  }();
  return *a;
}

}  // namespace

TEST(QtPasteboard, WrittenElementsReadBackUnderTheirTypes) {
  app();
  VXMQtPasteboard board;
  writeSVGToPasteboard(board, "<svg id=\"a\"/>", std::string("page text"));
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  // Looks at the raw clipboard formats, as another application would see them, before reading back
  // through the board.
  EXPECT_TRUE(data->hasFormat("com.vexmira.svg-elements"));
  EXPECT_TRUE(data->hasFormat("public.svg-image"));
  EXPECT_EQ(data->text().toStdString(), "page text");
  EXPECT_EQ(board.stringForType(kVXMElementsPasteboardType), "<svg id=\"a\"/>");
  EXPECT_EQ(board.stringForType(kVXMPlainStringPasteboardType), "page text");
  EXPECT_EQ(pasteboardSVGText(board), "<svg id=\"a\"/>");
}

TEST(QtPasteboard, SVGSourceCopiedAsPlainTextPastesAndOtherTextDoesNot) {
  app();
  VXMQtPasteboard board;
  QGuiApplication::clipboard()->setText("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>");
  // Plain text gets no elements entry of its own; pasteboardSVGText finds the source by looking at
  // the text.
  EXPECT_EQ(board.stringForType(kVXMElementsPasteboardType), std::nullopt);
  EXPECT_EQ(pasteboardSVGText(board), "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>");
  QGuiApplication::clipboard()->setText("just words");
  EXPECT_EQ(pasteboardSVGText(board), std::nullopt);

  auto* data = new QMimeData();
  data->setData("com.vexmira.svg-elements", QByteArray());
  data->setData("public.svg-image", QByteArray("<svg id=\"image\"/>"));
  // The clipboard takes ownership of data, so the test must not delete it.
  QGuiApplication::clipboard()->setMimeData(data);
  EXPECT_EQ(pasteboardSVGText(board), "<svg id=\"image\"/>") << "an empty elements entry falls through";
}
