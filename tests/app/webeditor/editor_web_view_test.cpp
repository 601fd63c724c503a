// VXMEditorWebView under QTest with the tests' editor page: the controller's
// key chords never reach the page, dropped image files are placed and other
// files refused, the context menu, and whole-number frames and zoom.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>

#include "app/webeditor/editor_web_view.h"
#include "tests/app/webeditor/web_editor_test_util.h"

namespace {

using webqt::waitFor;

struct ViewOnPage {
  VXMEditorWebView view;
  std::unique_ptr<QWebEnginePage> page{new QWebEnginePage(webqt::profile())};
  std::shared_ptr<VXMWebPagePort> port = std::make_shared<VXMWebPagePort>(page.get());
  std::shared_ptr<VXMWebEditorEngine> engine = std::make_shared<VXMWebEditorEngine>();
  std::vector<std::string> commands, placed;

  ViewOnPage() {
    view.setPage(page.get());
    port->attach(engine);
    view.actions.execCommand = [this](const std::string& c) { commands.push_back(c); };
    view.actions.placeFiles = [this](const std::vector<std::string>& paths, gfx::Point at) {
      for (const auto& p : paths) placed.push_back(p + " @" + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
    };
    view.resize(400, 300);
  }
  ~ViewOnPage() {
    engine->detachWebView();
    view.setPage(nullptr);
  }
  std::string pageCalls() {
    std::string out;
    engine->run_editor_jsx("main.js_calls()", [&](VXMResult<VXMJSON> r) { out = r.ok() ? r.value().dump() : "error"; });
    waitFor([&] { return !out.empty(); });
    return out;
  }
};

TEST(EditorWebView, UndoGoesToTheControllerNeverToThePage) {
  ViewOnPage v;
  v.port->setReadAccessFolder(webqt::pageUrl().adjusted(QUrl::RemoveFilename).toLocalFile());
  v.page->load(webqt::pageUrl());
  v.view.show();
  ASSERT_TRUE(waitFor([&] { return v.engine->bridge_ready(); }));
  v.view.activateWindow();
  v.view.setFocus();
  webqt::settle(100);
  QWidget* target = v.view.focusProxy() ? v.view.focusProxy() : &v.view;
  QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(target, Qt::Key_A);  // a plain key is the page's
  ASSERT_TRUE(waitFor([&] { return v.pageCalls().find("keydown a") != std::string::npos; }, 10));
  EXPECT_EQ(v.commands, std::vector<std::string>{"tool_undo"});
  EXPECT_EQ(v.pageCalls().find("keydown ctrl+z"), std::string::npos) << v.pageCalls();
}

TEST(EditorWebView, DroppedImagesArePlacedOtherFilesRefused) {
  ViewOnPage v;
  v.view.show();
  const auto drop = [&](const std::vector<QString>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& f : files) urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    // As a drag does it: enter, then drop.
    QDragEnterEvent enter(QPoint(12, 34), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&v.view, &enter);
    QDropEvent event(QPointF(12, 34), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&v.view, &event);
    return enter.isAccepted() && event.isAccepted();
  };
  EXPECT_TRUE(drop({"/tmp/a.PNG", "/tmp/notes.txt"}));
  EXPECT_FALSE(drop({"/tmp/notes.txt"}));
  EXPECT_EQ(v.placed, std::vector<std::string>{"/tmp/a.PNG @12,34"});
  EXPECT_EQ(VXMEditorWebView::acceptedExtensions().size(), 13u);
}

TEST(EditorWebView, ContextMenuAndWholeNumberGeometry) {
  ViewOnPage v;
  v.view.actions.enabled = [](const std::string& c) { return c == "tool_copy"; };
  std::unique_ptr<QMenu> menu(v.view.makeContextMenu(nullptr));
  EXPECT_EQ(menu->title(), "Canvas");
  QStringList titles;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"Cut", "Copy", "Paste", "Delete", "Group", "Ungroup", "Bring to Front",
                                 "Bring Forward", "Send Backward", "Send to Back", "Transparency", "Reset Pivot",
                                 "Fit Frame to Text"}));
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  EXPECT_TRUE(menu->actions()[1]->isEnabled());
  EXPECT_TRUE(menu->actions()[2]->isEnabled()) << "Paste is always there";
  menu->actions()[1]->trigger();
  EXPECT_EQ(v.commands, std::vector<std::string>{"tool_copy"});

  EXPECT_EQ(VXMEditorWebView::integralFrame(QRectF(0.5, 0.25, 10.2, 3.5)), QRectF(0, 0, 11, 4));
  EXPECT_EQ(VXMEditorWebView::integralFrame(QRectF(2, 3, 4, 5)), QRectF(2, 3, 4, 5));
  v.view.setMagnification(1.6);
  EXPECT_EQ(v.view.zoomFactor(), 2.0);
}

}  // namespace
