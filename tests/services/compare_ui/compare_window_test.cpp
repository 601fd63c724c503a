// The Compare Documents window as the launchers open it: Compare Documents
// with a file chosen in its panel opening the window and Reveal in Document
// selecting the glyphs on their page through the controller; the installed
// windows make one window per comparison key and raise it again, the rows and
// the summary of a changed copy, Reveal in Document handing the change's glyph
// range (or the page) to the document, an added page's Reveal beeping, a
// window closed while it compares leaving nothing behind, the OLD | NEW | DIFF
// picture with the changes marked and the view zoomed to the selected one, and
// the visual sweep with Stop (late results dropped) and a run to its end.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <chrono>
#include <thread>

#include "app/commands/render_test_windows.h"
#include "engines/core/pdf_page_navigation.h"
#include "services/compare/ui/compare_window.h"
#include "services/compare/ui/compare_windows_install.h"
#include "services/compare/ui/magnifying_view.h"
#include "tests/app/controller/controller_test_util.h"
#include "tests/services/compare/compare_fixtures.h"
#include "tests/services/compare_ui/window_wait.h"

namespace {

struct CompareWindowScope {
  std::shared_ptr<VXMRenderTestWindows> saved = VXMRenderTestWindows::installed();
  int beeps = 0;
  std::vector<std::vector<int64_t>> reveals;
  CompareWindowScope() {
    ctltest::app();
    VXMCompareDocumentsWindow::beeper() = [this] { ++beeps; };
  }
  ~CompareWindowScope() {
    VXMRenderTestWindows::installed() = saved;
    VXMCompareDocumentsWindow::beeper() = [] {};
  }
  VXMRenderTestWindows::Reveal reveal() {
    return [this](int64_t page, int64_t location, int64_t length) { reveals.push_back({page, location, length}); };
  }
};

// Turns the main queue and Qt's loop until the window has its result (or 30 s).
bool compareWindowWaitForResult(VXMCompareDocumentsWindow* w) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!w->result() && std::chrono::steady_clock::now() < until) {
    ctltest::drain();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ctltest::drain();
  QCoreApplication::processEvents();
  return w->result() != nullptr;
}

std::vector<std::string> compareWindowRows(VXMCompareDocumentsWindow* w) {
  std::vector<std::string> rows;
  QStandardItemModel* m = w->outlineModel();
  for (int r = 0; r < m->rowCount(); ++r) {
    rows.push_back(m->item(r)->text().toStdString());
    for (int c = 0; c < m->item(r)->rowCount(); ++c) rows.push_back("  " + m->item(r)->child(c)->text().toStdString());
  }
  return rows;
}

void compareWindowSelect(VXMCompareDocumentsWindow* w, const std::string& text) {
  QStandardItemModel* m = w->outlineModel();
  for (int r = 0; r < m->rowCount(); ++r)
    for (int c = -1; c < m->item(r)->rowCount(); ++c) {
      QStandardItem* item = c < 0 ? m->item(r) : m->item(r)->child(c);
      if (item->text().toStdString() != text) continue;
      w->outline()->selectionModel()->select(item->index(), QItemSelectionModel::ClearAndSelect);
      return;
    }
  ADD_FAILURE() << "no row " << text;
}

// Closes the window, waits for its deletion, then for the text sweep's, the
// picture's and the visual sweep's queued work (cancelled) so that no thread
// outlives the test: the last reference to each job is dropped here, on the
// test's thread, which joins the job's thread.
void compareWindowCloseAndWait(VXMCompareDocumentsWindow* w) {
  const QPointer<VXMCompareDocumentsWindow> watched(w);
  std::shared_ptr<VXMCompareJob> jobs[3] = {w->sweepJob(), w->viewJob(), w->visualJob()};
  w->close();
  EXPECT_TRUE(compareWindowWaitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return watched.isNull();
  }));
  for (const auto& job : jobs)
    if (job) {
      EXPECT_TRUE(job->isCancelled());
      job->waitIdle();
    }
  ctltest::drain();
}

TEST(CompareDocumentsWindow, OpensThroughTheInstalledWindowsAndRevealsTheChange) {
  CompareWindowScope scope;
  vxmInstallCompareWindows();
  vxmInstallCompareWindows();  // once is enough: the second changes nothing
  VXMRenderTestWindows& windows = *VXMRenderTestWindows::installed();
  const std::string key = "file:///old.pdf|cmp|file:///new.pdf";
  ASSERT_EQ(VXMCompareDocumentsWindow::forKey(key), nullptr);
  windows.presentComparison(cmpfix::oldTriple(), "old.pdf", cmpfix::newTriple(), "new.pdf", 2, std::nullopt, key,
                            scope.reveal());
  VXMCompareDocumentsWindow* w = VXMCompareDocumentsWindow::forKey(key);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle().toStdString(), "Compare Documents \u2014 old.pdf \u2194 new.pdf");
  ASSERT_TRUE(compareWindowWaitForResult(w));

  // Changed pages only: page 1 with its two changes and the removed page 2.
  const std::vector<std::string> rows = compareWindowRows(w);
  ASSERT_EQ(rows.size(), 4u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[1], "  \u2212  fox");
  EXPECT_EQ(rows[2], "  +  cat");
  EXPECT_EQ(w->summaryLabel()->text().toStdString(), vxmCompareSummary(*w->result(), {}, false));
  EXPECT_NE(w->summaryLabel()->text().toStdString().find("1 page removed"), std::string::npos);
  EXPECT_EQ(w->statusLabel()->text().toStdString(), "3 pages \u2194 2 pages at 2\u00D7");
  EXPECT_TRUE(w->visualButton()->isEnabled());
  // All pages: the identical third page is listed too.
  w->changedOnly()->setChecked(false);
  EXPECT_EQ(compareWindowRows(w).size(), 5u);
  w->changedOnly()->setChecked(true);

  // The removed word: its glyph range on page 1 of this document.
  compareWindowSelect(w, "\u2212  fox");
  ASSERT_TRUE(w->revealButton()->isEnabled());
  QTest::mouseClick(w->revealButton(), Qt::LeftButton);
  const VXMDocCompareChange& fox = *w->result()->pages[0].changes[0];
  ASSERT_EQ(scope.reveals.size(), 1u);
  EXPECT_EQ(scope.reveals[0], (std::vector<int64_t>{0, int64_t(fox.location), 3}));
  // The added word is not in this document: the button is off and the action beeps.
  compareWindowSelect(w, "+  cat");
  EXPECT_FALSE(w->revealButton()->isEnabled());
  w->revealInDocument();
  EXPECT_EQ(scope.beeps, 1);
  // The removed page: only the page (no glyphs).
  compareWindowSelect(w, rows[3]);
  QTest::mouseClick(w->revealButton(), Qt::LeftButton);
  ASSERT_EQ(scope.reveals.size(), 2u);
  EXPECT_EQ(scope.reveals[1][0], 1);
  EXPECT_EQ(scope.reveals[1][2], 0);

  // A second launch raises the same window.
  windows.presentComparison(cmpfix::oldTriple(), "old.pdf", cmpfix::newTriple(), "new.pdf", 2, std::nullopt, key,
                            scope.reveal());
  EXPECT_EQ(VXMCompareDocumentsWindow::forKey(key), w);
  compareWindowCloseAndWait(w);
  EXPECT_EQ(VXMCompareDocumentsWindow::forKey(key), nullptr);
}

TEST(CompareDocumentsWindow, AnAddedPageRevealsNothingAndBeeps) {
  CompareWindowScope scope;
  // This document lacks the other's second page.
  VXMCompareDocumentsWindow* w = VXMCompareDocumentsWindow::showComparison(
      cmpfix::newTriple(), "short.pdf", cmpfix::oldTriple(), "long.pdf", std::nullopt, 2, "added-key", scope.reveal());
  ASSERT_TRUE(compareWindowWaitForResult(w));
  const auto& pages = w->result()->pages;
  const auto added = std::find_if(pages.begin(), pages.end(), [](const VXMDocComparePage& p) { return p.kind == 1; });
  ASSERT_NE(added, pages.end());
  EXPECT_LT(added->oldPageIndex, 0);
  bool found = false;
  for (const std::string& row : compareWindowRows(w))
    if (row.rfind("  ", 0) != 0 && row == vxmComparePageRowText(*added, added - pages.begin(), {})) {
      compareWindowSelect(w, row);
      found = true;
    }
  ASSERT_TRUE(found);
  EXPECT_FALSE(w->revealButton()->isEnabled());
  EXPECT_EQ(w->revealButton()->toolTip().toStdString(), "This page only exists in the other document.");
  w->revealInDocument();
  EXPECT_EQ(scope.beeps, 1);
  EXPECT_TRUE(scope.reveals.empty());
  compareWindowCloseAndWait(w);
}

TEST(CompareDocumentsWindow, ClosedWhileComparingLateResultsChangeNothing) {
  CompareWindowScope scope;
  std::vector<cmpfix::Page> many;
  for (int i = 0; i < 60; ++i) many.push_back(cmpfix::firstPage("animal" + std::to_string(i)));
  const std::string a = cmpfix::pdf(many);
  many[30] = cmpfix::secondPage();
  const std::string b = cmpfix::pdf(many);
  VXMCompareDocumentsWindow* w =
      VXMCompareDocumentsWindow::showComparison(a, "a.pdf", b, "b.pdf", std::nullopt, 2, "closing-key", scope.reveal());
  const QPointer<VXMCompareDocumentsWindow> watched(w);
  ASSERT_FALSE(w->result());  // still comparing
  // Held past the close: the cancelled sweep's thread ends and is joined in
  // this test, not while the process exits.
  const std::shared_ptr<VXMCompareJob> sweep = w->sweepJob();
  ASSERT_TRUE(sweep);
  w->close();
  for (int i = 0; i < 100; ++i) {
    ctltest::drain();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(sweep->isCancelled());
  sweep->waitIdle();
  ctltest::drain();
  QCoreApplication::processEvents();
  EXPECT_TRUE(watched.isNull());  // deleted on close; the sweep's late posts found it gone
  EXPECT_EQ(VXMCompareDocumentsWindow::forKey("closing-key"), nullptr);
  EXPECT_TRUE(scope.reveals.empty());
}

// The launcher with a chosen file opens the window; Reveal in Document on a
// removed word selects its glyphs on its page and goes there.
TEST(CompareDocumentsWindow, TheLauncherOpensItAndRevealSelectsTheGlyphs) {
  CompareWindowScope scope;
  ctltest::Fixture f;
  ctltest::PalettesScope palettes;
  class Pages : public ctltest::RecordingEngine, public VXMPdfPageNavigation {
   public:
    std::vector<int64_t> pages;
    int64_t current_page_index() const override { return 2; }  // the window shows page 3
    void goToPage(int64_t index, VXMDone done) override {
      pages.push_back(index);
      vxm_complete(done);
    }
  };
  class SelectingModel : public ctltest::FakePdfModel {
   public:
    void setTextSelectionPageIndex(int64_t page, int64_t location, int64_t length) override {
      calls.push_back("select " + std::to_string(page) + " " + std::to_string(location) + " " +
                      std::to_string(length));
    }
  };
  auto model = std::make_shared<SelectingModel>();
  model->data = cmpfix::oldTriple();
  auto engine = std::make_shared<Pages>();
  f.ctl->pdf_model = model;
  f.ctl->current_pdf_engine = engine;
  const std::string path = "/tmp/vxm-compare-window-test-new.pdf";
  {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(cmpfix::newTriple()));
  }
  VXMDocManager::comparisonFileChooser() = [path](QWidget*) { return std::optional<std::string>(path); };
  vxmInstallCompareWindows();
  f.ctl->x_compare_documents();
  QFile::remove(QString::fromStdString(path));
  VXMDocManager::comparisonFileChooser() = [](QWidget*) { return std::optional<std::string>(); };
  const std::string key =
      f.ctl->documentKey() + "|cmp|" + QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
  VXMCompareDocumentsWindow* w = VXMCompareDocumentsWindow::forKey(key);
  ASSERT_NE(w, nullptr) << "the launcher opened the window";
  ASSERT_TRUE(compareWindowWaitForResult(w));
  compareWindowSelect(w, "\u2212  fox");
  QTest::mouseClick(w->revealButton(), Qt::LeftButton);
  ctltest::drain();
  const VXMDocCompareChange& fox = *w->result()->pages[0].changes[0];
  EXPECT_EQ(engine->pages, (std::vector<int64_t>{0}));
  EXPECT_EQ(std::count(model->calls.begin(), model->calls.end(), "select 0 " + std::to_string(fox.location) + " 3"), 1);
  compareWindowCloseAndWait(w);
}

QColor compareWindowPixel(const QImage& image, const QPointF& at) { return QColor(image.pixel(at.toPoint())); }

// The selected change's picture: OLD | NEW | DIFF at the engine's pixel
// sizes, the removed word stressed in orange on OLD, the added one green on
// NEW, the view at magnification 1 around the change, and Fit.
TEST(CompareDocumentsWindow, ThePairPictureMarksTheChangesAndZoomsToTheSelectedOne) {
  CompareWindowScope scope;
  VXMCompareDocumentsWindow* w = VXMCompareDocumentsWindow::showComparison(
      cmpfix::oldTriple(), "old.pdf", cmpfix::newTriple(), "new.pdf", std::nullopt, 2, "picture-key", scope.reveal());
  ASSERT_TRUE(compareWindowWaitForResult(w));
  compareWindowSelect(w, "\u2212  fox");
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->imageView()->hasImage(); }));
  EXPECT_EQ(w->headerLabel()->text().toStdString().find("   \u2014   OLD (this document)  |  NEW (new.pdf)  |  DIFF"),
            vxmComparePageTitle(w->result()->pages[0]).size());

  // The same pair as the engine draws it.
  VXMEngineError error;
  std::unique_ptr<VXMDocCompareRunner> runner =
      VXMDocCompareRunner::open(cmpfix::oldTriple(), std::nullopt, cmpfix::newTriple(), std::nullopt, 2, &error);
  ASSERT_TRUE(runner);
  const VXMDocCompareVisual visual = runner->visualForOldPage(0, 0);
  VXMComparePairGeometry g;
  ASSERT_TRUE(vxmComparePairGeometry(visual, &g));
  const QImage picture = w->imageView()->image();
  EXPECT_EQ(picture.width(), int(std::ceil(g.width)));
  EXPECT_EQ(picture.height(), int(std::ceil(g.height)));
  EXPECT_EQ(w->statusLabel()->text().toStdString(), vxmComparePairStatus(visual));
  EXPECT_GT(visual.mad, 0);

  // Marks, in the image's top-down pixels: the stroke's middle on the left edge.
  const VXMDocComparePage& page = w->result()->pages[0];
  ASSERT_EQ(page.changes.size(), 2u);
  // The colour across the left edge's stroke that stands out most from grey.
  auto edgeColour = [&](const VXMDocCompareChange& change) {
    const VXMCompareRect m = vxmComparePairMark(g, visual, change.insertion, change.rectsInPage.front());
    QColor best(Qt::white);
    for (int dx = -2; dx <= 2; ++dx) {
      const QColor c = compareWindowPixel(picture, QPointF(m.x + dx, g.height - (m.y + m.h / 2)));
      const auto spread = [](const QColor& k) {
        return std::max({k.red(), k.green(), k.blue()}) - std::min({k.red(), k.green(), k.blue()});
      };
      if (spread(c) > spread(best)) best = c;
    }
    return best;
  };
  auto columnOf = [&](const VXMDocCompareChange& change) {
    const VXMCompareRect m = vxmComparePairMark(g, visual, change.insertion, change.rectsInPage.front());
    return m.x >= g.columnX(1) ? 1 : 0;
  };
  ASSERT_FALSE(page.changes[0]->rectsInPage.empty());
  ASSERT_FALSE(page.changes[1]->rectsInPage.empty());
  const QColor fox = edgeColour(*page.changes[0]), cat = edgeColour(*page.changes[1]);
  EXPECT_GT(fox.red(), 180) << "the selected change is orange";
  EXPECT_GT(fox.green(), 80);
  EXPECT_LT(fox.blue(), 80);
  EXPECT_LT(cat.red(), 120) << "an insertion is green " << cat.red() << "," << cat.green() << "," << cat.blue();
  EXPECT_GT(cat.green(), 100);
  EXPECT_EQ(columnOf(*page.changes[0]), 0) << "a removal on the OLD column";
  EXPECT_EQ(columnOf(*page.changes[1]), 1) << "an insertion on the NEW column";
  // The columns hang from one top line, the caption strip above them is white.
  EXPECT_EQ(compareWindowPixel(picture, QPointF(g.columnX(2) + g.colW - 3, 2)), QColor(Qt::white));

  // Zoomed to the change at magnification 1, the change in sight.
  EXPECT_DOUBLE_EQ(w->imageView()->magnification(), 1);
  const VXMCompareRect zoom = vxmComparePairZoom(g, visual, false, page.changes[0]->rectsInPage.front());
  const QRectF seen = w->imageView()->mapToScene(w->imageView()->viewport()->rect()).boundingRect();
  const QPointF changeCentre(zoom.x + zoom.w / 2, g.height - (zoom.y + zoom.h / 2));
  EXPECT_TRUE(seen.contains(changeCentre)) << seen.x() << "," << seen.y();
  // Fit: the whole picture in the view.
  w->fitToWindow();
  EXPECT_LT(w->imageView()->magnification(), 1);
  const QRectF all = w->imageView()->mapToScene(w->imageView()->viewport()->rect()).boundingRect();
  EXPECT_GE(all.width() + 1, picture.width());
  compareWindowCloseAndWait(w);
}

// Forty pages alike but for the image on two of them.
std::pair<std::string, std::string> compareWindowSweepPair() {
  std::vector<cmpfix::Page> a, b;
  for (int i = 0; i < 40; ++i) {
    cmpfix::Page p = cmpfix::thirdPage(100, 100);
    p.lines = {"Page number " + std::to_string(i + 1) + " of the sweep"};
    a.push_back(p);
    if (i == 5 || i == 30) p.imageX = 350;
    b.push_back(p);
  }
  return {cmpfix::pdf(a), cmpfix::pdf(b)};
}

// Waits for the visual sweep to end, however slow the machine, for as long as
// it keeps measuring pages: false only when a minute passes without one.
bool compareWindowWaitForSweepEnd(VXMCompareDocumentsWindow* w) {
  while (w->visualRunning()) {
    const int measured = w->progress()->value();
    if (!compareWindowWaitFor([w, measured] { return !w->visualRunning() || w->progress()->value() != measured; }))
      return false;
  }
  return true;
}

TEST(CompareDocumentsWindow, TheVisualSweepStopsKeepingItsScoresAndARunToTheEndFlagsThePages) {
  CompareWindowScope scope;
  const auto [a, b] = compareWindowSweepPair();
  VXMCompareDocumentsWindow* w =
      VXMCompareDocumentsWindow::showComparison(a, "a.pdf", b, "b.pdf", std::nullopt, 2, "sweep-key", scope.reveal());
  ASSERT_TRUE(compareWindowWaitForResult(w));
  ASSERT_TRUE(w->visualButton()->isEnabled());
  EXPECT_EQ(compareWindowRows(w).size(), 0u) << "no word changed";

  QTest::mouseClick(w->visualButton(), Qt::LeftButton);
  EXPECT_EQ(w->visualButton()->text().toStdString(), "Stop");
  EXPECT_TRUE(w->visualRunning());
  EXPECT_EQ(w->progress()->maximum(), 40);
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->visualScores().size() >= 2; }));
  QTest::mouseClick(w->visualButton(), Qt::LeftButton);
  EXPECT_FALSE(w->visualRunning());
  EXPECT_EQ(w->visualButton()->text().toStdString(), "Compare Pages Visually");
  EXPECT_EQ(w->statusLabel()->text().toStdString(), "Visual comparison stopped.");
  const VXMVisualScores stopped = w->visualScores();
  ASSERT_LT(stopped.size(), 40u) << "stopped before the end";
  // What the stopped run still measures changes nothing.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  compareWindowWaitFor([until] { return std::chrono::steady_clock::now() >= until; });
  EXPECT_EQ(w->visualScores(), stopped);
  EXPECT_EQ(w->statusLabel()->text().toStdString(), "Visual comparison stopped.");

  // A second run to the end keeps the first run's scores and flags the two image pages.
  w->compareVisually();
  ASSERT_TRUE(compareWindowWaitForSweepEnd(w));
  EXPECT_EQ(w->visualScores().size(), 40u);
  for (const auto& [position, score] : stopped) EXPECT_EQ(w->visualScores().at(position), score);
  for (const auto& [position, score] : w->visualScores())
    EXPECT_EQ(score.first > 0, position == 5 || position == 30) << "page " << position + 1 << " MAD " << score.first;
  EXPECT_EQ(w->statusLabel()->text().toStdString(),
            "2 pages render differently (MAD says WHERE to look, not how different they are).");
  // Changed pages only now lists the two pages the text could not tell apart.
  const std::vector<std::string> rows = compareWindowRows(w);
  ASSERT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
  EXPECT_NE(rows[0].find("looks different"), std::string::npos) << rows[0];
  EXPECT_EQ(w->summaryLabel()->text().toStdString(), vxmCompareSummary(*w->result(), w->visualScores(), true));
  compareWindowCloseAndWait(w);
}

// Closing the window while the visual sweep and a picture render run: the
// jobs are cancelled and their late posts find the window gone.
TEST(CompareDocumentsWindow, ClosedDuringTheVisualSweepLeavesNothing) {
  CompareWindowScope scope;
  const auto [a, b] = compareWindowSweepPair();
  VXMCompareDocumentsWindow* w =
      VXMCompareDocumentsWindow::showComparison(a, "a.pdf", b, "b.pdf", std::nullopt, 2, "sweep-close", scope.reveal());
  ASSERT_TRUE(compareWindowWaitForResult(w));
  w->changedOnly()->setChecked(false);
  compareWindowSelect(w, compareWindowRows(w).front());
  w->compareVisually();
  ASSERT_TRUE(compareWindowWaitFor([w] { return !w->visualScores().empty(); }));
  ASSERT_TRUE(w->visualJob());
  compareWindowCloseAndWait(w);
  EXPECT_EQ(VXMCompareDocumentsWindow::forKey("sweep-close"), nullptr);
}

}  // namespace
