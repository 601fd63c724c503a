// The recent files as a user meets them, on real document windows: Open
// Recent after opening and saving, its pictures and titles, reopening, a file
// gone or out of reach, Clear Menu, and the welcome window's tiles.
#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "app/menus/recent_files_menu.h"
#include "app/recents/recent_files.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "app/shell/recent_files_host.h"
#include "app/shell/splash_recent_row.h"
#include "app/shell/splash_window.h"
#include "app/shell/standins.h"
#include "platform/core/folders.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"

#include "document_window_util.h"

namespace {

using namespace docwin;
using vsync::VXMRecentFiles;

// Turns the main queue (its clock moved) and Qt's events until pred holds.
template <class Pred>
bool recentWinPump(Pred pred) {
  for (int i = 0; i < 3000; ++i) {
    platform::MainQueue::shared().advance(0.1);
    settle();
    if (pred()) return true;
    QTest::qWait(10);
  }
  return pred();
}

VXMRecentFiles& recentWinStore() {
  menu();
  vxmInstallRecentFilesHost();
  return VXMRecentFiles::shared();
}

QMenu* recentWinOpenMenu() {
  QAction* item = menuItem({"File", "Open Recent"});
  QMenu* sub = item ? item->menu() : nullptr;
  if (sub) Q_EMIT sub->aboutToShow();
  return sub;
}

std::vector<std::string> recentWinTitles(QMenu* sub) {
  std::vector<std::string> out;
  for (QAction* a : sub->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

QAction* recentWinAction(QMenu* sub, const std::string& id) {
  for (QAction* a : sub->actions())
    if (a->data().toString().toStdString() == id) return a;
  return nullptr;
}

// "PNG 198 256" of a picture file, through ImageMagick.
std::string recentWinIdentify(const fs::path& file) {
  platform::RunOptions run;
  run.argv = {"identify", "-format", "%m %w %h", file.string()};
  const platform::RunResult r = platform::run_program(run);
  return r.ok() ? r.out : std::string();
}

// Answers the next modal alert with its default button, keeping its texts.
struct RecentWinAlertCatcher {
  std::vector<std::pair<std::string, std::string>> seen;
  void arm() {
    QTimer::singleShot(50, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen.emplace_back(box->text().toStdString(), box->informativeText().toStdString());
        box->accept();
      } else {
        arm();
      }
    });
  }
};

TEST(RecentFilesWindow, OpenRecentListsSavedDocumentsWithPicturesAndReopensThem) {
  VXMRecentFiles& store = recentWinStore();
  store.clear();
  auto a = std::make_unique<OpenWindow>("notes.pdf", pages_pdf(3, 300, 400, 0xFF2040C0u));
  auto b = std::make_unique<OpenWindow>("notes.pdf", one_page_pdf());
  auto c = std::make_unique<OpenWindow>("drawing.svg", kDrawing);
  ASSERT_TRUE(a->doc && b->doc && c->doc);
  for (OpenWindow* w : {a.get(), b.get(), c.get()}) {
    w->activate();
    w->trigger("saveDocument:");
  }
  const std::string pa = *a->doc->fileURL(), pb = *b->doc->fileURL(), pc = *c->doc->fileURL();
  ASSERT_TRUE(recentWinPump([&] {
    if (store.items().size() != 3) return false;
    for (const auto& i : store.items())
      if (!i.thumbURL) return false;
    return store.picturesInFlight() == 0;
  }));
  // Newest first; equal names told apart by their folders; each with its picture.
  QMenu* sub = recentWinOpenMenu();
  ASSERT_TRUE(sub);
  const auto place = [](const std::string& p) { return fs::path(p).parent_path().string(); };
  EXPECT_EQ(recentWinTitles(sub),
            (std::vector<std::string>{"drawing.svg", "notes.pdf \u2014 " + place(pb), "notes.pdf \u2014 " + place(pa), "-",
                                      "Clear Menu"}));
  for (const std::string& id : {pa, pb, pc}) {
    QAction* row = recentWinAction(sub, id);
    ASSERT_TRUE(row) << id;
    EXPECT_TRUE(row->isEnabled());
    EXPECT_FALSE(row->icon().isNull());
    EXPECT_EQ(row->toolTip().toStdString(), id);
  }
  for (const auto& item : store.items()) {
    const std::string seen = recentWinIdentify(*item.thumbURL);
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(seen.c_str(), "PNG %d %d", &w, &h), 2) << seen;
    EXPECT_LE(std::max(w, h), 256) << item.name;
    EXPECT_GE(std::max(w, h), 200) << item.name;
  }
  // The list on disk reads back in the same order.
  store.waitForWrites();
  const auto stored = VXMRecentFiles::decodeEntries(slurp(store.storeFile()));
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 3u);
  EXPECT_EQ((*stored)[0].path, pc);
  EXPECT_EQ((*stored)[2].path, pa);

  // A click reopens a closed document.
  c->doc->close();
  c->doc.reset();
  settle();
  ASSERT_EQ(VXMNewDocumentController::shared().documentForURL(pc), nullptr);
  recentWinAction(recentWinOpenMenu(), pc)->trigger();
  settle();
  std::shared_ptr<Document> reopened = VXMNewDocumentController::shared().documentForURL(pc);
  ASSERT_TRUE(reopened);

  // A file deleted after the menu opened: choosing it explains; at the next
  // opening it is gone.
  sub = recentWinOpenMenu();
  QAction* gone = recentWinAction(sub, pb);
  b->doc->close();
  b->doc.reset();
  fs::remove(pb);
  RecentWinAlertCatcher alerts;
  alerts.arm();
  gone->trigger();
  settle();
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].first, "“notes.pdf” can’t be opened.");
  EXPECT_EQ(alerts.seen[0].second, "The file is no longer there: it was moved to the Trash or deleted.");
  sub = recentWinOpenMenu();
  EXPECT_EQ(recentWinTitles(sub), (std::vector<std::string>{"drawing.svg", "notes.pdf", "-", "Clear Menu"}));

  // A file on a drive that is not there: listed, disabled; choosing it through
  // the store explains why.
  const std::string away = "/mnt/vxm-absent-drive-" + std::to_string(::getpid()) + "/Plan.pdf";
  store.recordHere(away, "open");
  sub = recentWinOpenMenu();
  ASSERT_TRUE(recentWinAction(sub, away));
  EXPECT_FALSE(recentWinAction(sub, away)->isEnabled());
  alerts.arm();
  store.open(store.items().front());
  settle();
  ASSERT_EQ(alerts.seen.size(), 2u);
  EXPECT_EQ(alerts.seen[1].first, "“Plan.pdf” can’t be opened.");
  EXPECT_EQ(alerts.seen[1].second, "The file was moved, deleted, or is on a volume that is not available right now.");
  sub = recentWinOpenMenu();

  // Clear Menu empties the list and its file.
  sub->actions().back()->trigger();
  settle();
  store.waitForWrites();
  EXPECT_EQ(slurp(store.storeFile()), "[]\n");
  sub = recentWinOpenMenu();
  ASSERT_EQ(recentWinTitles(sub), (std::vector<std::string>{"Clear Menu"}));
  EXPECT_FALSE(sub->actions().back()->isEnabled());
  reopened->close();
  settle();
}

TEST(RecentFilesWindow, WelcomeTilesOpenRemoveAndClear) {
  VXMRecentFiles& store = recentWinStore();
  store.clear();
  TempDir dir;
  const fs::path pdf = dir.path / "report.pdf", text = dir.path / "notes.txt", missing = dir.path / "away.pdf";
  spit(pdf, one_page_pdf());
  spit(text, "plain words");
  // The welcome window is open while the files are recorded, as it is once
  // the last document closed: its tiles follow the list in place.
  VXMSplashWindow& splash = VXMSplashWindow::shared();
  splash.present(false);
  settle();
  store.recordHere(missing.string(), "open");  // no file: kept by its path, unavailable
  store.recordHere(text.string(), "open");
  store.recordHere(pdf.string(), "open");
  // The store's own pictures have come and gone: clear the PDF's so the tile asks.
  ASSERT_TRUE(recentWinPump([&] { return store.picturesInFlight() == 0; }));
  {
    auto e = store.entries();
    ASSERT_TRUE(e[0].thumb);
    fs::remove(*store.thumbnailsFolder() / *e[0].thumb);
  }
  splash.present(false);  // again: the list drops the picture that is gone
  settle();
  auto tiles = [&] { return splash.recentTiles()->findChildren<VXMSplashRecentRow*>(); };
  auto tile = [&](const fs::path& p) -> VXMSplashRecentRow* {
    for (VXMSplashRecentRow* t : tiles())
      if (t->isVisible() && t->item().id == p.string()) return t;
    return nullptr;
  };
  ASSERT_TRUE(recentWinPump([&] { return tile(pdf) && tile(text) && tile(missing); }));

  VXMSplashRecentRow* away = tile(missing);
  EXPECT_FALSE(away->openButton()->isEnabled());
  EXPECT_EQ(away->symbolName(), "questionmark.square.dashed");
  EXPECT_EQ(away->subtitle(), "Not available — moved, deleted or out of reach");
  EXPECT_EQ(away->requests(), 0);
  EXPECT_TRUE(away->subtitle().size() > 0);

  // The PDF's tile made a picture and gave it to the store; the text file's
  // tile shows its icon and the store still has none.
  ASSERT_TRUE(recentWinPump([&] { return store.entries()[0].thumb.has_value() && tile(pdf); }));
  EXPECT_TRUE(tile(pdf)->item().thumbURL);
  EXPECT_EQ(tile(pdf)->picture(), VXMSplashRecentRow::Picture::stored);
  ASSERT_TRUE(recentWinPump([&] { return tile(text) && !tile(text)->quicklook().isNull(); }));
  EXPECT_EQ(tile(text)->picture(), VXMSplashRecentRow::Picture::own);
  EXPECT_FALSE(store.entries()[1].thumb);
  EXPECT_TRUE(tile(text)->subtitle().endsWith(QString::fromUtf8(" · ") + QString::fromStdString(dir.path.string())));

  // The remove button shows only under the pointer; it removes the entry.
  VXMSplashRecentRow* t = tile(text);
  EXPECT_FALSE(t->removeButton()->isVisible());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(t, &enter);
  EXPECT_TRUE(t->removeButton()->isVisible());
  QTest::mouseClick(t->removeButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(store.items().size(), 2u);
  ASSERT_TRUE(recentWinPump([&] { return !tile(text); }));

  // A click on an available tile opens it.
  QTest::mouseClick(tile(pdf)->openButton(), Qt::LeftButton);
  settle();
  std::shared_ptr<Document> opened = VXMNewDocumentController::shared().documentForURL(pdf.string());
  ASSERT_TRUE(opened);
  opened->close();
  settle();

  // Clear empties the list and the window.
  auto* clear = splash.recentTiles()->findChild<QPushButton*>("clearRecents");
  ASSERT_TRUE(clear);
  QTest::mouseClick(clear, Qt::LeftButton);
  settle();
  EXPECT_TRUE(store.items().empty());
  ASSERT_TRUE(recentWinPump([&] { return tiles().empty() || !tile(pdf); }));
  splash.hide();
}

TEST(RecentFilesWindow, MenuPicturesAreSquareAndThumbnailsNeverGrow) {
  ctltest::app();
  QImage small(9, 6, QImage::Format_ARGB32_Premultiplied);
  small.fill(Qt::red);
  QImage big(100, 50, QImage::Format_ARGB32_Premultiplied);
  big.fill(Qt::red);
  struct Case {
    QImage image;
    bool thumbnail;
    int redWidth;  // pixels of the 36-pixel bitmap's middle row that are red
  } cases[] = {{small, true, 18}, {small, false, 36}, {big, true, 36}};
  for (const Case& c : cases) {
    auto picture = VXMRecentFilesMenu::squareMenuImage(c.image, c.thumbnail, 18);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(36, 36));
    EXPECT_EQ(picture->devicePixelRatio(), 2.0);
    const QImage px = picture->toImage();
    int red = 0;
    for (int x = 0; x < 36; ++x) red += qRed(px.pixel(x, 18)) > 200 && qGreen(px.pixel(x, 18)) < 80;
    EXPECT_NEAR(red, c.redWidth, 2) << c.image.width() << " " << c.thumbnail;
  }
  EXPECT_FALSE(VXMRecentFilesMenu::squareMenuImage(QImage(), true, 18));
}

}  // namespace
