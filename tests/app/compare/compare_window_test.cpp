// The Compare Documents window as the launchers open it: Compare Documents
// with a file chosen in its panel opening the window and Reveal in Document
// selecting the glyphs on their page through the controller; the installed
// windows make one window per comparison key and raise it again, the rows and
// the summary of a changed copy, Reveal in Document handing the change's glyph
// range (or the page) to the document, an added page's Reveal beeping, and a
// window closed while it compares leaving nothing behind.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <chrono>
#include <thread>

#include "app/commands/render_test_windows.h"
#include "app/compare/compare_window.h"
#include "app/compare/compare_windows_install.h"
#include "engines/core/pdf_page_navigation.h"
#include "tests/app/controller/controller_test_util.h"
#include "tests/services/compare/compare_fixtures.h"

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
  w->close();
  QCoreApplication::processEvents();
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
  w->close();
  QCoreApplication::processEvents();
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
  w->close();
  for (int i = 0; i < 100; ++i) {
    ctltest::drain();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
  w->close();
  QCoreApplication::processEvents();
}

}  // namespace
