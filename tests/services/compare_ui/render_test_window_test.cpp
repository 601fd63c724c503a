// The Rendering Test window with real widgets (offscreen) against references
// that differ on purpose: the launcher opening it once per document, the
// sweep filling the table, the sort orders with unmeasured pages last and the
// selection kept, the page view's cache and its dropped renders, the triplet
// picture, Export PNGs… into a chosen folder, the report and its tooltip, a
// refused document's alert, and a window closed in the middle of its sweep.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "app/commands/render_test_windows.h"
#include "app/feedback/feedback_backend.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/compare/ui/compare_window.h"
#include "services/compare/ui/compare_windows_install.h"
#include "services/compare/ui/magnifying_view.h"
#include "services/compare/ui/render_test_window.h"
#include "tests/app/controller/controller_test_util.h"
#include "tests/services/compare/compare_fixtures.h"
#include "tests/services/compare_ui/window_wait.h"
#include "tests/support/held_key_store.h"

namespace {

// poppler, with a dark top half on the pages of `dark` and no drawing at all
// on the pages of `failing`.
class RtWindowReference : public VXMRenderReference {
 public:
  RtWindowReference(std::unique_ptr<VXMRenderReference> inner, std::set<int64_t> dark, std::set<int64_t> failing)
      : inner_(std::move(inner)), dark_(std::move(dark)), failing_(std::move(failing)) {}
  int64_t pageCount() const override { return inner_->pageCount(); }
  bool pageBox(int64_t page, double* w, double* h) const override { return inner_->pageBox(page, w, h); }
  bool draw(int64_t page, int32_t w, int32_t h, uint8_t* rgba) override {
    if (failing_.count(page) || !inner_->draw(page, w, h, rgba)) return false;
    if (dark_.count(page))
      for (size_t i = 0; i < size_t(w) * size_t(h) / 2 * 4; i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 20;
    return true;
  }

 private:
  std::unique_ptr<VXMRenderReference> inner_;
  std::set<int64_t> dark_, failing_;
};

// The windows installed, the reference replaced and the beep counted for one test.
struct RtWindowScope {
  std::shared_ptr<VXMRenderTestWindows> saved = VXMRenderTestWindows::installed();
  std::function<std::optional<std::string>(QWidget*)> savedChooser = VXMRenderTestWindow::exportFolderChooser();
  std::function<VXMTicketSettings()> savedTicket = VXMRenderTestWindow::ticketSettings();
  int beeps = 0;
  explicit RtWindowScope(std::set<int64_t> dark = {}, std::set<int64_t> failing = {}) {
    ctltest::app();
    vxmInstallCompareWindows();
    VXMCompareDocumentsWindow::beeper() = [this] { ++beeps; };
    vxmSetRenderReferenceOpener([dark, failing](const std::string& bytes) -> std::unique_ptr<VXMRenderReference> {
      std::unique_ptr<VXMRenderReference> inner = vxmOpenPopplerReference(bytes);
      if (!inner) return nullptr;
      return std::make_unique<RtWindowReference>(std::move(inner), dark, failing);
    });
  }
  ~RtWindowScope() {
    vxmSetRenderReferenceOpener({});
    VXMRenderTestWindows::installed() = saved;
    VXMRenderTestWindow::exportFolderChooser() = savedChooser;
    VXMRenderTestWindow::ticketSettings() = savedTicket;
    VXMCompareDocumentsWindow::beeper() = [] {};
  }
};

// Pages without text, which both sides draw alike: a rectangle and the red image.
std::string rtWindowPages(int n) {
  cmpfix::Page plain = cmpfix::thirdPage(200, 300);
  plain.lines.clear();
  return cmpfix::pdf(std::vector<cmpfix::Page>(size_t(n), plain));
}

VXMRenderTestWindow* rtWindowOpen(const std::string& data, const std::string& key, double scale = 0.5) {
  VXMRenderTestWindows& windows = *VXMRenderTestWindows::installed();
  EXPECT_FALSE(windows.bringRenderTestForward(key));
  windows.openRenderTest(data, "doc", key, std::nullopt, scale);
  return VXMRenderTestWindow::forKey(key);
}

// Closes the window, waits for its deletion, then for the jobs' queued work
// (cancelled or dropped) so that no thread of the test outlives it.
void rtWindowClose(VXMRenderTestWindow* w) {
  const QPointer<VXMRenderTestWindow> watched(w);
  std::shared_ptr<VXMRenderTestJob> jobs[2] = {w->sweepJob(), w->viewJob()};
  w->close();
  EXPECT_TRUE(compareWindowWaitFor([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return watched.isNull();
  }));
  for (const auto& job : jobs) {
    EXPECT_TRUE(job->isCancelled());
    job->waitIdle();
  }
  ctltest::drain();  // their last posts find the window gone
}

// The table's column as shown, top to bottom.
std::vector<std::string> rtWindowColumn(VXMRenderTestWindow* w, int column) {
  std::vector<std::string> texts;
  QAbstractItemModel* m = w->table()->model();
  for (int r = 0; r < m->rowCount(); ++r) texts.push_back(m->index(r, column).data().toString().toStdString());
  return texts;
}

void rtWindowClickHeader(VXMRenderTestWindow* w, int column) {
  QHeaderView* header = w->table()->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 5));
}

void rtWindowClickRow(VXMRenderTestWindow* w, int row) {
  QTableView* t = w->table();
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(t->model()->index(row, 0)).center());
}

int rtWindowSelectedRow(VXMRenderTestWindow* w) {
  const QModelIndexList rows = w->table()->selectionModel()->selectedRows();
  return rows.size() == 1 ? rows.first().row() : -1;
}

}  // namespace

TEST(RenderTestWindow, SweepsSortsWithUnmeasuredLastAndKeepsTheSelection) {
  // Page 3 differs (dark top half), page 4 cannot be drawn by the reference.
  RtWindowScope scope({2}, {3});
  VXMRenderTestWindow* w = rtWindowOpen(rtWindowPages(5), "rt-sort");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle().toStdString(), "Rendering Test \u2014 doc");
  EXPECT_TRUE(w->isVisible());
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->swept(); }));

  // The first result came on screen; the summary counts the failed page.
  EXPECT_EQ(w->selectedPage(), 0);
  EXPECT_EQ(w->headerLabel()->text().toStdString().rfind("Page 1   MAD ", 0), 0u) << w->headerLabel()->text().toStdString();
  const std::string status = w->statusLabel()->text().toStdString();
  EXPECT_EQ(status, vxmRenderTestSwept(w->rows(), 0.5));
  EXPECT_NE(status.find("5 pages at 0.5\u00D7"), std::string::npos) << status;
  EXPECT_NE(status.find("  (1 not measured)"), std::string::npos) << status;
  EXPECT_EQ(w->progress()->value(), w->progress()->maximum());
  EXPECT_EQ(w->progress()->maximum(), 5);
  EXPECT_TRUE(w->exportButton()->isEnabled());
  for (int64_t p : {0, 1, 4}) EXPECT_LT(*w->rows()[size_t(p)].mad, 3) << "page " << p + 1;
  EXPECT_GE(*w->rows()[2].mad, 12);
  EXPECT_EQ(w->rows()[3].failure, "poppler could not render this page.");

  // Cells: the failed page's dashes and its reason as the tooltip.
  QAbstractItemModel* m = w->table()->model();
  EXPECT_EQ(rtWindowColumn(w, 0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(m->index(3, 1).data().toString().toStdString(), "\u2014");
  EXPECT_EQ(m->index(3, 2).data().toString().toStdString(), "\u2014");
  EXPECT_EQ(m->index(3, 1).data(Qt::ToolTipRole).toString().toStdString(), "poppler could not render this page.");
  EXPECT_EQ(m->index(2, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(0xD0, 0x30, 0x30));
  EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString().toStdString(), "FRAC32");
  // One page at MAD 12 or more: Report is on.
  EXPECT_TRUE(w->reportButton()->isEnabled());
  EXPECT_EQ(w->reportButton()->toolTip().toStdString(), vxmRenderTestReportTooltip(1, false));

  // Page 5 selected with a click; its picture renders once.
  rtWindowClickRow(w, 4);
  ASSERT_EQ(w->selectedPage(), 4);
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->imageView()->hasImage(); }));
  const int64_t generation = w->viewGeneration();

  // MAD, first click descending: the differing page first, the failed one last.
  rtWindowClickHeader(w, 1);
  std::vector<std::string> pages = rtWindowColumn(w, 0);
  EXPECT_EQ(pages.front(), "3");
  EXPECT_EQ(pages.back(), "4");
  EXPECT_EQ(w->order(), vxmRenderTestOrder(w->rows(), "mad", false));
  EXPECT_EQ(w->table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  // The second click turns it round; the failed page stays last.
  rtWindowClickHeader(w, 1);
  pages = rtWindowColumn(w, 0);
  EXPECT_EQ(pages[3], "3");
  EXPECT_EQ(pages.back(), "4");
  EXPECT_EQ(w->order(), vxmRenderTestOrder(w->rows(), "mad", true));
  // FRAC32 sorts descending on its first click too; Page ascending.
  rtWindowClickHeader(w, 2);
  EXPECT_EQ(rtWindowColumn(w, 0).front(), "3");
  EXPECT_EQ(rtWindowColumn(w, 0).back(), "4");
  rtWindowClickHeader(w, 0);
  EXPECT_EQ(rtWindowColumn(w, 0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  rtWindowClickHeader(w, 0);
  EXPECT_EQ(rtWindowColumn(w, 0), (std::vector<std::string>{"5", "4", "3", "2", "1"}));

  // Through every sort page 5 stayed selected, at its new row, and was not rendered again.
  EXPECT_EQ(w->selectedPage(), 4);
  EXPECT_EQ(rtWindowSelectedRow(w), 0);
  EXPECT_EQ(w->viewGeneration(), generation);

  // The launcher's second call brings this window forward instead of a new one.
  EXPECT_TRUE(VXMRenderTestWindows::installed()->bringRenderTestForward("rt-sort"));
  EXPECT_EQ(VXMRenderTestWindow::forKey("rt-sort"), w);
  rtWindowClose(w);
  EXPECT_EQ(VXMRenderTestWindow::forKey("rt-sort"), nullptr);
  EXPECT_FALSE(VXMRenderTestWindows::installed()->bringRenderTestForward("rt-sort"));
}

TEST(RenderTestWindow, ThePageViewKeepsSixPicturesAndShowsOnlyTheLatestRequest) {
  RtWindowScope scope({1}, {7});
  VXMRenderTestWindow* w = rtWindowOpen(rtWindowPages(9), "rt-view");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->swept(); }));
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->cachedPages().size() == 1; }));  // the first result's picture

  // The triplet of the differing page 2: three panels side by side under their labels.
  w->showPage(1);
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->imageView()->hasImage(); }));
  const QImage picture = w->imageView()->image();
  const double pw = 306, ph = 396;  // 612 x 792 points at 0.5
  const VXMTripletGeometry g = vxmTripletGeometry(pw, ph);
  EXPECT_EQ(picture.width(), int(std::ceil(g.width)));
  EXPECT_EQ(picture.height(), int(std::ceil(g.height)));
  const int top = int(g.band) + 1;                          // the first row of the pictures
  const int inDarkHalf = top + int(ph / 4), inLowerHalf = top + int(ph * 0.9);
  const int x0 = int(pw / 2), x1 = int(pw + g.gap + pw / 2), x2 = int(2 * (pw + g.gap) + pw / 2);
  EXPECT_EQ(QColor(picture.pixel(x0, inDarkHalf)), QColor(Qt::white)) << "OURS: the page's white";
  EXPECT_LT(qGray(picture.pixel(x1, inDarkHalf)), 40) << "POPPLER: the dark half";
  const QColor diff(picture.pixel(x2, inDarkHalf));
  EXPECT_GT(diff.red(), 150);
  EXPECT_LT(diff.green(), 100) << "DIFF: red where the sides differ";
  EXPECT_EQ(QColor(picture.pixel(x2, inLowerHalf)).red(), QColor(picture.pixel(x2, inLowerHalf)).green())
      << "DIFF: no red where they agree";
  EXPECT_EQ(QColor(picture.pixel(x0, 2)), QColor(Qt::white)) << "the label band over the pictures";
  EXPECT_EQ(QColor(picture.pixel(int(pw + g.gap / 2), inDarkHalf)), QColor(Qt::white)) << "the gap";

  // Pages 1 to 7 in turn keep the pictures of pages 2 to 7.
  for (int64_t p = 0; p < 7; ++p) {
    w->showPage(p);
    ASSERT_TRUE(compareWindowWaitFor([w] { return w->imageView()->hasImage(); })) << p;
  }
  EXPECT_EQ(w->cachedPages(), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
  // A cached page shows at once without rendering; page 1 renders again.
  int64_t generation = w->viewGeneration();
  w->showPage(3);
  EXPECT_TRUE(w->imageView()->hasImage());
  EXPECT_EQ(w->viewGeneration(), generation);
  w->showPage(0);
  EXPECT_EQ(w->viewGeneration(), generation + 1);
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->imageView()->hasImage(); }));
  EXPECT_EQ(w->cachedPages(), (std::vector<int64_t>{2, 3, 4, 5, 6, 0}));

  // Quick requests: both render, only the last is shown and kept.
  w->showPage(1);
  w->showPage(8);
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->imageView()->hasImage(); }));
  EXPECT_EQ(w->cachedPages().back(), 8);
  EXPECT_EQ(std::count(w->cachedPages().begin(), w->cachedPages().end(), 1), 0);
  EXPECT_EQ(w->selectedPage(), 8);
  EXPECT_EQ(w->headerLabel()->text().toStdString().rfind("Page 9", 0), 0u);

  // Fit brings the whole picture into the view.
  w->imageView()->setMagnification(4);
  QTest::mouseClick(w->fitButton(), Qt::LeftButton);
  const QSize shown = w->imageView()->image().size();
  const QRectF seen = w->imageView()->mapToScene(w->imageView()->viewport()->rect()).boundingRect();
  EXPECT_GE(seen.width() + 1, shown.width());
  EXPECT_GE(seen.height() + 1, shown.height());
  EXPECT_LT(w->imageView()->magnification(), 4);

  // A page the reference cannot draw: its reason in the header, no picture.
  w->showPage(7);
  const int64_t failed = w->viewGeneration();
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->headerLabel()->text().contains("could not"); }));
  EXPECT_EQ(w->headerLabel()->text().toStdString(), "Page 8   \u2014   poppler could not render this page.");
  EXPECT_FALSE(w->imageView()->hasImage());
  EXPECT_EQ(w->viewGeneration(), failed);
  rtWindowClose(w);
}

TEST(RenderTestWindow, ExportWritesThreeFilesPerPageAndCountsAFailedPageIncomplete) {
  RtWindowScope scope({}, {1});
  const std::string data = rtWindowPages(3);
  VXMRenderTestWindow* w = rtWindowOpen(data, "rt-export");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->swept(); }));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.path();
  {  // an older export's file of the same name is replaced
    QFile old(folder + "/p1_ours.png");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a picture");
  }
  // Cancelled in the folder panel: nothing happens.
  VXMRenderTestWindow::exportFolderChooser() = [](QWidget*) { return std::optional<std::string>(); };
  const QString swept = w->statusLabel()->text();
  QTest::mouseClick(w->exportButton(), Qt::LeftButton);
  EXPECT_EQ(w->statusLabel()->text(), swept);
  EXPECT_TRUE(w->exportButton()->isEnabled());

  VXMRenderTestWindow::exportFolderChooser() = [folder](QWidget*) {
    return std::optional<std::string>(folder.toStdString());
  };
  QTest::mouseClick(w->exportButton(), Qt::LeftButton);
  EXPECT_FALSE(w->exportButton()->isEnabled());  // while the export runs
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->exportButton()->isEnabled(); }));
  EXPECT_EQ(w->statusLabel()->text().toStdString(), "Exported 2 page triplets, 1 incomplete.");
  EXPECT_EQ(w->progress()->value(), 3);

  const QStringList written = QDir(folder).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(written, (QStringList{"p1_diff.png", "p1_ours.png", "p1_poppler.png", "p3_diff.png", "p3_ours.png",
                                  "p3_poppler.png"}));
  // The files hold the engine's PNGs exactly.
  VXMEngineError error;
  std::unique_ptr<VXMRenderTestRunner> runner = VXMRenderTestRunner::open(data, 0.5, &error);
  ASSERT_TRUE(runner);
  const VXMRenderTestPage third = runner->comparePageAtIndex(2, true);
  const std::pair<const char*, const std::optional<std::string>*> kinds[3] = {
      {"ours", &third.oursPNG}, {"poppler", &third.referencePNG}, {"diff", &third.diffPNG}};
  for (const auto& [kind, png] : kinds) {
    QFile file(folder + "/" + QString::fromStdString(vxmRenderTestExportName(2, kind)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kind;
    ASSERT_TRUE(*png);
    EXPECT_EQ(file.readAll().toStdString(), **png) << kind;
  }
  const QImage replaced(folder + "/p1_ours.png");
  EXPECT_EQ(replaced.size(), QSize(306, 396));
  rtWindowClose(w);
}

TEST(RenderTestWindow, TheReportTooltipCountsEightOfTheElevenAndTheTicketIsFiled) {
  std::set<int64_t> dark;
  for (int64_t p = 0; p < 11; ++p) dark.insert(p);
  RtWindowScope scope(dark);
  VXMRenderTestWindow* w = rtWindowOpen(rtWindowPages(12), "rt-report", 0.25);
  ASSERT_NE(w, nullptr);
  // Before any page reaches MAD 12 there is nothing to report.
  EXPECT_FALSE(w->reportButton()->isEnabled());
  EXPECT_EQ(w->reportButton()->toolTip().toStdString(), "No pages above the reporting threshold (MAD \u2265 12).");
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->swept(); }));
  EXPECT_TRUE(w->reportButton()->isEnabled());
  EXPECT_EQ(w->reportButton()->toolTip().toStdString(),
            "File a ticket with 8 of the 11 page(s) at MAD \u2265 12, their OURS | POPPLER | DIFF triplets and the "
            "original document.");

  // Without an endpoint the ticket fails in red and the button is usable again.
  QTest::mouseClick(w->reportButton(), Qt::LeftButton);
  EXPECT_TRUE(w->reporting());
  EXPECT_EQ(w->reportStatus()->text().toStdString(), "Sending\u2026");
  EXPECT_FALSE(w->reportButton()->isEnabled());
  EXPECT_EQ(w->reportButton()->toolTip().toStdString(), "A ticket is being uploaded.");
  w->reportIssue();  // ignored while one is being filed
  ASSERT_TRUE(compareWindowWaitFor([w] { return !w->reporting(); }));
  EXPECT_EQ(w->reportStatus()->text().toStdString(), "Report failed \u2014 the feedback endpoint is not configured");
  EXPECT_TRUE(w->reportButton()->isEnabled());

  // With a backend: one request carrying the listed pages, and the reference shown.
  std::vector<VXMTicketRequest> sent;
  VXMRenderTestWindow::ticketSettings() = [&sent] {
    VXMTicketSettings s;
    s.endpoint = "http://127.0.0.1:9";
    s.transport = [&sent](const VXMTicketRequest& request) {
      sent.push_back(request);
      VXMTicketResponse response;
      response.gotHTTP = true;
      response.status = 200;
      response.body = R"({"code": 1234})";
      return response;
    };
    return s;
  };
  QTest::mouseClick(w->reportButton(), Qt::LeftButton);
  ASSERT_TRUE(compareWindowWaitFor([w] { return !w->reporting(); }));
  EXPECT_EQ(w->reportStatus()->text().toStdString(), "Reported CO-1234");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, "http://127.0.0.1:9/report");
  const nlohmann::json payload = nlohmann::json::parse(sent[0].body);
  EXPECT_EQ(payload["context"]["source"], "rendering-test");
  EXPECT_EQ(payload["images"].size(), 2u) << "the screenshots and the document";
  rtWindowClose(w);
}

// The ticket's settings are made on the main thread (the Report button, the
// automatic scan) while the ingest key is asked of the key store only as the
// report goes out on the ticket's queue: a stalled keyring holds that queue,
// not the window.
TEST(RenderTestWindow, AStalledKeyStoreHoldsTheTicketsQueueNotTheMainThread) {
  ctltest::app();
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  ASSERT_TRUE(keys->set(kFeedbackKeyService, kFeedbackKeyAccount, "test", "key-of-store").ok());
  vxmtest::StalledKeyStore stalled(*keys);
  vxmSetFeedbackKeyStore(&stalled);
  VXMTicketSettings settings = vxmFeedbackTicketSettings(platform::UserDefaults::standard());
  EXPECT_EQ(stalled.askedOnMain(), 0) << "the main thread waited for the keyring";
  settings.endpoint = "http://127.0.0.1:9";
  std::optional<VXMTicketRequest> sent;
  settings.transport = [&sent](const VXMTicketRequest& request) {
    sent = request;
    VXMTicketResponse response;
    response.gotHTTP = true;
    response.status = 200;
    response.body = R"({"code": 7})";
    return response;
  };
  std::optional<std::string> reference;
  std::atomic<bool> done = false;
  vxmtest::TurnsWhileHeld turns(stalled);
  std::thread queue([&] {
    reference = VXMRenderTestTicket::postReport(nlohmann::json{{"type", "feedback"}}, settings).first;
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (turns.count() < 3 && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(turns.count(), 3) << "the main queue did not turn while the key store held the ticket";
  EXPECT_FALSE(done) << "the report went out without waiting for the key";
  stalled.open();
  queue.join();
  ASSERT_TRUE(sent.has_value());
  const auto key = std::find_if(sent->headers.begin(), sent->headers.end(),
                                [](const auto& header) { return header.first == "X-Api-Key"; });
  ASSERT_NE(key, sent->headers.end());
  EXPECT_EQ(key->second, "key-of-store");
  EXPECT_EQ(reference, "CO-7");
  EXPECT_EQ(stalled.askedOnMain(), 0);
  vxmSetFeedbackKeyStore(nullptr);
}

TEST(RenderTestWindow, RefusedBytesAlertAndAWindowClosedMidSweepLeavesNothing) {
  {
    RtWindowScope scope;
    vxmSetRenderReferenceOpener([](const std::string&) { return std::unique_ptr<VXMRenderReference>(); });
    VXMRenderTestWindow* w = rtWindowOpen(rtWindowPages(2), "rt-refused");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->statusLabel()->text().toStdString(), "Opening the document\u2026");
    ASSERT_TRUE(compareWindowWaitFor([w] { return w->findChild<QMessageBox*>() != nullptr; }));
    const QMessageBox* alert = w->findChild<QMessageBox*>();
    EXPECT_EQ(alert->text().toStdString(), "Rendering Test could not start");
    EXPECT_EQ(alert->informativeText().toStdString(),
              "poppler refused these bytes, so there is nothing to compare against.");
    EXPECT_EQ(w->statusLabel()->text(), alert->informativeText());
    EXPECT_FALSE(w->exportButton()->isEnabled());
    EXPECT_TRUE(w->rows().empty());
    rtWindowClose(w);
  }
  RtWindowScope scope;
  VXMRenderTestWindow* w = rtWindowOpen(rtWindowPages(80), "rt-closing", 1);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(compareWindowWaitFor([w] { return !w->rows().empty() && w->rows()[0].measured(); }));
  ASSERT_FALSE(w->swept());
  rtWindowClose(w);  // deleted on close: the sweep's and the view's late posts find it gone
  EXPECT_EQ(VXMRenderTestWindow::forKey("rt-closing"), nullptr);
}

// The View menu's Rendering Test… opens the document's window once; the
// second time it only brings it forward.
TEST(RenderTestWindow, TheLauncherOpensOneWindowPerDocument) {
  RtWindowScope scope;
  ctltest::Fixture f;
  VXMDocManager::renderCompareToolsAtLaunch() = true;
  auto model = std::make_shared<ctltest::FakePdfModel>();
  model->data = rtWindowPages(2);
  f.ctl->pdf_model = model;
  f.ctl->x_rendering_test();
  VXMRenderTestWindow* w = VXMRenderTestWindow::forKey(f.ctl->documentKey());
  ASSERT_NE(w, nullptr) << "the launcher opened the window";
  ASSERT_TRUE(compareWindowWaitFor([w] { return w->swept(); }));
  EXPECT_EQ(w->rows().size(), 2u);
  f.ctl->x_rendering_test();
  EXPECT_EQ(VXMRenderTestWindow::forKey(f.ctl->documentKey()), w);
  EXPECT_EQ(w->viewGeneration(), 1) << "no second sweep, no second window";
  VXMDocManager::renderCompareToolsAtLaunch().reset();
  rtWindowClose(w);
}
