// PDF documents in their windows as a user meets them: an encrypted file asks
// for its password until it is right (Cancel closes the window), a repaired
// file says so once, an edit made through the model marks the window edited
// and names the Undo item, Undo clears the mark, and Save appends a revision
// that qpdf accepts.
#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>

#include "app/pdfui/pdf_find_bar.h"
#include "app/controller/pdf_model_calls.h"
#include "app/window/base_vc.h"
#include "app/window/pdf_tools_bar.h"
#include "canvas/pixel_diff.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "app/controller/pdf_page_gesture_slots.h"
#include "document_window_util.h"
#include "engines/pdf/pdf_engine.h"
#include "models/pdf/pdf_model.h"
#include "pdf/signed_file.h"
#include "platform/core/run_program.h"
#include "platform/qt/user_defaults.h"

namespace docwin {
namespace {

std::string pdf_window_corpus(const std::string& name) { return slurp(fs::path(VXM_SHARED_DIR) / "corpora/pdf" / name); }

// Answers the modal alerts that come up, in order, recording each as
// "text | informative text"; with no answer left an alert is dismissed.
struct PdfWindowAlerts {
  std::vector<std::string> seen;
  std::deque<std::function<void(QMessageBox&)>> answers;
  QTimer timer;

  PdfWindowAlerts() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
    timer.start();
  }
  // Waits (running the event loop) until `n` alerts were met.
  bool waitFor(size_t n) {
    return QTest::qWaitFor([&] { return seen.size() >= n; }, 30000);
  }
  void poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->property("pdfWindowSeen").toBool()) return;
    box->setProperty("pdfWindowSeen", true);
    seen.push_back(box->text().toStdString() + " | " + box->informativeText().toStdString());
    if (answers.empty()) {
      QTest::keyClick(box, Qt::Key_Return);
      return;
    }
    std::function<void(QMessageBox&)> answer = std::move(answers.front());
    answers.pop_front();
    answer(*box);
  }
};

// An answer that presses the alert's button of that text.
std::function<void(QMessageBox&)> pdf_window_press(const char* text) {
  return [text](QMessageBox& box) {
    for (QAbstractButton* button : box.buttons())
      if (button->text() == QString::fromUtf8(text)) button->click();
  };
}

std::function<void(QMessageBox&)> pdf_window_type(const std::string& password) {
  return [password](QMessageBox& box) {
    QLineEdit* field = box.findChild<QLineEdit*>(QStringLiteral("pdfPassword"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(box.focusWidget(), field) << "the field holds the focus";
    QTest::keyClicks(field, QString::fromStdString(password));
    QTest::keyClick(field, Qt::Key_Return);
  };
}

std::shared_ptr<VXMPdfModel> pdf_window_model(const Document& doc) {
  auto* calls = dynamic_cast<VXMPdfModelCalls*>(doc.doc_gui->pdf_model.get());
  return calls ? calls->model() : nullptr;
}

// Runs the queue's delayed work too (the Undo titles wait a moment).
void pdf_window_settle(double seconds = 0.5) {
  settle();
  ctltest::advance(seconds);
  settle();
}

// Past the boot's quiet period, after which edits mark the window.
void pdf_window_past_boot() { pdf_window_settle(2.5); }

TEST(PdfWindow, AnEncryptedFileAsksUntilThePasswordIsRightThenShowsItsPage) {
  PdfWindowAlerts alerts;
  alerts.answers = {pdf_window_type("wrong"), pdf_window_type("password")};
  const std::string locked = pdf_window_corpus("popplertest__PasswordEncrypted.pdf");
  if (locked.empty()) GTEST_SKIP() << "no PDF corpus";
  OpenWindow w("locked.pdf", locked);
  ASSERT_TRUE(w.doc);
  EXPECT_EQ(alerts.seen, (std::vector<std::string>{
                             "This document is password protected. | Enter the password to open it.",
                             "This document is password protected. | Incorrect password. Try again.",
                         }));
  EXPECT_FALSE(w.doc->isClosed());
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->pageCount(), 1);
  // The canvas shows the model's scene with one page of chrome, and the
  // window's engine is the PDF engine.
  EXPECT_TRUE(w.canvas()->isSkiaMaster());
  EXPECT_EQ(w.canvas()->pageModel().pages.size(), 1u);
  EXPECT_TRUE(w.doc->doc_gui->activeEngine()->isPdfDocument());
  EXPECT_FALSE(w.doc->windowController()->isWindowModified());

  // Page 1 as the model exports it, at the canvas's zoom: 2 pixels a point on
  // whole pixels, so that the two rasters line up.
  VXMUndoGatedCanvasView& canvas = *w.canvas();
  const VXMCamera& cam = canvas.camera();
  const double scale = 2 * cam.backingScale;
  const gfx::Point centre = cam.pageCentre();
  const double tx = cam.drawableW / 2 - scale * centre.x, ty = cam.drawableH / 2 - scale * centre.y;
  canvas.setZoom(scale / cam.fitPixelsPerUnit(),
                 {(std::round(tx) - tx) / cam.backingScale, (std::round(ty) - ty) / cam.backingScale});
  const pdfp::PageBand& band = model->bands()[0];
  model->ensurePagesProjectedInWorldX(band.page.x, band.page.y, band.page.width, band.page.height, true);
  settle();
  canvas.renderNow();
  const QImage shown = canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const std::optional<std::string> png = model->pageExportPNG(0, 72 * scale);
  ASSERT_TRUE(png);
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(png->data(), png->size()));
  ASSERT_TRUE(codec);
  std::vector<uint32_t> exported(size_t(codec->width()) * size_t(codec->height()));
  ASSERT_NE(codec->decode(exported.data(), size_t(codec->width()) * 4), gfx::DecodeResult::Error);
  // Where the page lies in the grabbed frame (device pixels).
  const gfx::Matrix m = canvas.cameraMatrix();
  const int left = int(std::lround(m.a * band.page.x + m.e)), top = int(std::lround(m.d * band.page.y + m.f));
  // The part of the page the frame shows.
  const int x0 = std::max(0, left), y0 = std::max(0, top);
  const int x1 = std::min(shown.width(), left + codec->width()), y1 = std::min(shown.height(), top + codec->height());
  ASSERT_GT(x1 - x0, 100);
  ASSERT_GT(y1 - y0, 100);
  const VXMPixelDiff d = vxmComparePixelsWith(
      x1 - x0, y1 - y0, [&](int x, int y) { return uint32_t(shown.pixel(x0 + x, y0 + y)) | 0xFF000000u; },
      [&](int x, int y) {
        return exported[size_t(y0 + y - top) * size_t(codec->width()) + size_t(x0 + x - left)] | 0xFF000000u;
      });
  EXPECT_TRUE(d.acceptable()) << d.describe();
}

// A locked file the launch read ahead asks for its password as one opened
// later does: its bytes are kept for the prompt.
TEST(PdfWindow, ALockedFileReadAtLaunchAsksUntilThePasswordIsRight) {
  PdfWindowAlerts alerts;
  // The window behind the prompt shows its band's tools row.
  int rowBehind = -1;
  const std::function<void(QMessageBox&)> wrong = pdf_window_type("wrong");
  alerts.answers = {[&](QMessageBox& box) {
                      for (QWidget* top : QApplication::topLevelWidgets())
                        if (auto* window = qobject_cast<VXMDocWindowController*>(top); window && window->isVisible())
                          if (auto* row = window->findChild<VXMPdfToolsOverlaySUI*>()) rowBehind = row->layout()->count();
                      wrong(box);
                    },
                    pdf_window_type("password")};
  const std::string locked = pdf_window_corpus("popplertest__PasswordEncrypted.pdf");
  if (locked.empty()) GTEST_SKIP() << "no PDF corpus";
  OpenWindow w("locked.pdf", locked, [](const fs::path& file) { Document::readLaunchDrawingsAhead({file.string()}); });
  EXPECT_GT(rowBehind, 0) << "the tools row behind the prompt was made";
  ASSERT_TRUE(w.doc);
  EXPECT_EQ(Document::launchDrawingReadsLeft(), 0u) << "the open took the launch's read";
  EXPECT_EQ(alerts.seen, (std::vector<std::string>{
                             "This document is password protected. | Enter the password to open it.",
                             "This document is password protected. | Incorrect password. Try again.",
                         }));
  EXPECT_FALSE(w.doc->isClosed());
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->pageCount(), 1);
}

// While the password is asked for, the window behind the prompt shows its
// background where the page will be, not a black hole.
TEST(PdfWindow, TheCanvasBehindThePasswordPromptShowsTheWindowsBackground) {
  const std::string locked = pdf_window_corpus("popplertest__PasswordEncrypted.pdf");
  if (locked.empty()) GTEST_SKIP() << "no PDF corpus";
  PdfWindowAlerts alerts;
  QColor seen, background;
  alerts.answers = {[&](QMessageBox& box) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<VXMDocWindowController*>(w); window && window->isVisible())
        if (auto* canvas = window->findChild<VXMUndoGatedCanvasView*>(); canvas && canvas->isVisible()) {
          const QImage shot = window->grab().toImage();
          const QPoint centre = canvas->mapTo(window, canvas->rect().center());
          seen = shot.pixelColor(centre * shot.devicePixelRatio());
          background = canvas->palette().color(QPalette::Window);
        }
    QTest::keyClick(&box, Qt::Key_Escape);
  }};
  OpenWindow w("locked.pdf", locked);
  ASSERT_TRUE(w.doc);
  settle();
  ASSERT_EQ(alerts.seen.size(), 1u);
  ASSERT_TRUE(seen.isValid()) << "the document window was on screen behind the prompt";
  EXPECT_EQ(seen.name().toStdString(), background.name().toStdString()) << "the window's background, not black";
}

TEST(PdfWindow, CancellingThePasswordClosesTheWindowWithoutAnAlert) {
  PdfWindowAlerts alerts;
  alerts.answers = {[](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }};
  const std::string locked = pdf_window_corpus("popplertest__PasswordEncrypted.pdf");
  if (locked.empty()) GTEST_SKIP() << "no PDF corpus";
  OpenWindow w("locked.pdf", locked);
  ASSERT_TRUE(w.doc);
  settle();
  EXPECT_EQ(alerts.seen.size(), 1u) << "the prompt only: no alert, no save question";
  EXPECT_TRUE(w.doc->isClosed());
}

// A one-page file whose cross-reference entry for its first object points
// at the wrong byte: readers open it only by repairing.
std::string bad_xref_entry_pdf() {
  std::string bytes = one_page_pdf();
  const size_t table = bytes.rfind("\nxref\n");
  const size_t free = table == std::string::npos ? table : bytes.find(" f", table);
  const size_t entry = free == std::string::npos ? free : bytes.find_first_of("0123456789", free + 2);
  if (entry == std::string::npos || entry + 10 > bytes.size()) return {};
  bytes.replace(entry, 10, "0000000003");
  return bytes;
}

TEST(PdfWindow, ARepairedFileOpensWithOneDamagedAlert) {
  PdfWindowAlerts alerts;
  const std::string damaged = bad_xref_entry_pdf();
  ASSERT_FALSE(damaged.empty()) << "the writer's file has a cross-reference table";
  OpenWindow w("repaired.pdf", damaged);
  ASSERT_TRUE(w.doc);
  alerts.waitFor(1);
  QTest::qWait(50);
  settle();
  ASSERT_TRUE(pdf_window_model(*w.doc));
  EXPECT_FALSE(w.doc->isClosed());
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].rfind("This document is damaged | The file could only be opened by repairing", 0), 0u)
      << alerts.seen[0];
}

// A file whose cross-reference data is sound opens without reading its other
// objects; damage only that reading meets is reported once, after the boot.
TEST(PdfWindow, DamageFoundAfterTheOpenGivesOneDamagedAlertLater) {
  PdfWindowAlerts alerts;
  const std::string bytes = pdf_window_corpus("pdfminer__simple5.pdf");
  if (bytes.empty()) GTEST_SKIP() << "no PDF corpus";
  OpenWindow w("late.pdf", bytes);
  ASSERT_TRUE(w.doc);
  settle();
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->openReadingDeferred());
  EXPECT_TRUE(alerts.seen.empty()) << "nothing before the report's turn";
  pdf_window_settle(0.5);
  ASSERT_TRUE(alerts.waitFor(1));
  QTest::qWait(50);
  pdf_window_settle(0.5);
  EXPECT_FALSE(model->openReadingDeferred());
  EXPECT_FALSE(w.doc->isClosed());
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].rfind("This document is damaged | ", 0), 0u) << alerts.seen[0];
}

TEST(PdfWindow, AnEditMarksTheWindowUndoClearsItAndSaveAppendsARevision) {
  const std::string opened = one_page_pdf();
  OpenWindow w("edit.pdf", opened);
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_window_past_boot();
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  QAction* undo = menu().item("undo:");
  ASSERT_TRUE(undo);

  ASSERT_GT(model->addNoteAtPageIndex(0, 60, 60, std::string("A note")), 0);
  pdf_window_settle();
  EXPECT_TRUE(w.doc->windowController()->isWindowModified());
  VXMResponderChain::validate(undo);
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_EQ(undo->text().toStdString(), "Undo Add Note");

  w.trigger("undo:");
  pdf_window_settle();
  EXPECT_EQ(model->notesJSONForPageIndex(0), "[]");
  EXPECT_FALSE(w.doc->windowController()->isWindowModified());

  // Again, then Save: the opened bytes with one revision appended.
  ASSERT_GT(model->addNoteAtPageIndex(0, 60, 60, std::string("Kept")), 0);
  pdf_window_settle();
  ASSERT_TRUE(w.doc->windowController()->isWindowModified());
  w.trigger("saveDocument:");
  pdf_window_settle();
  const std::string saved = slurp(w.file);
  ASSERT_GT(saved.size(), opened.size());
  EXPECT_EQ(saved.compare(0, opened.size(), opened), 0) << "an incremental save keeps the opened bytes";
  VXMPdfModelError error;
  std::shared_ptr<VXMPdfModel> reopened = VXMPdfModel::initWithData(saved, &error);
  ASSERT_TRUE(reopened) << error.description;
  EXPECT_NE(reopened->notesJSONForPageIndex(0).find("\"contents\":\"Kept\""), std::string::npos);
  EXPECT_FALSE(w.doc->windowController()->isWindowModified());
  platform::RunOptions qpdf;
  qpdf.argv = {"qpdf", "--check", w.file.string()};
  const platform::RunResult check = platform::run_program(qpdf);
  EXPECT_TRUE(check.ok()) << check.out << check.err;
}

std::string pdf_window_three_pages() { return docwin::pages_pdf(3, 300, 200, 0xFF2040C0u); }

TEST(PdfWindow, ScrollingToAPageCentresItAndAResyncDropsStaleFindHits) {
  platform::UserDefaults::standard().set_string("VXMPdfPageDisplay", "continuous");
  OpenWindow w("three.pdf", pdf_window_three_pages());
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  VXMDocManager& ctl = *w.doc->doc_gui;
  w.canvas()->setZoomPercent(200);
  settle();
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pages = model->pageChromeList();
  ASSERT_TRUE(pages && pages->size() == 3u);
  // The middle page comes to the centre; the last lies further down (the
  // ends of the document may stop the view short of centring them).
  auto visibleCentreY = [&] {
    gfx::Rect page, visible;
    double ppu = 0;
    EXPECT_TRUE(w.canvas()->navigatorPageRect(&page, &visible, &ppu));
    return visible.center().y;
  };
  ASSERT_TRUE(ctl.scrollToPage(1));
  settle();
  const double middle = visibleCentreY();
  EXPECT_NEAR(middle, (*pages)[1].y + (*pages)[1].h / 2, 1.0);
  ASSERT_TRUE(ctl.scrollToPage(2));
  settle();
  EXPECT_GT(visibleCentreY(), middle + 1.0);
  EXPECT_FALSE(ctl.scrollToPage(3));
  EXPECT_FALSE(ctl.scrollToPage(-1));
  EXPECT_FALSE(ctl.centerWorldRect(gfx::Rect::XYWH(10, 10, 0, 5))) << "an empty rectangle";

  // Find hits from before a change are dropped; the bar stays as it was.
  VXMPdfFindVM& find = ctl.find_vm();
  find.visible = true;
  find.hits = {VXMPdfFindHit{0, 0, 1, "a"}};
  find.total = find.current = 1;
  find.state = VXMPdfFindVM::State::found;
  ctl.resyncAfterModelChange(true);
  EXPECT_TRUE(find.hits.empty());
  EXPECT_EQ(find.current, 0);
  EXPECT_EQ(find.state, VXMPdfFindVM::State::idle);
  EXPECT_TRUE(find.visible);
}

TEST(PdfWindow, ATypedTextBoxLandsOnThePageUnderItsCentre) {
  OpenWindow w("boxes.pdf", one_page_pdf());
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_window_past_boot();
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pages = model->pageChromeList();
  ASSERT_TRUE(pages && pages->size() == 1u);
  const VXMPdfPageChromeEntry& page = pages->front();
  // Fired as the canvas's text-box session fires it: a new box (object 0,
  // page -1), its colours, family, alignment, place and size.
  ASSERT_TRUE(w.canvas()->onNativePdfTextBoxCommit);
  w.canvas()->onNativePdfTextBoxCommit("Typed in place", "#1A1A1A", "", "", 0, 0, -1, page.x + 40, page.y + 40, 120,
                                       30, 12);
  pdf_window_settle();
  const std::string annotations = model->annotationsJSON();
  EXPECT_NE(annotations.find("\"pageIndex\":0"), std::string::npos) << annotations;
  EXPECT_NE(annotations.find("FreeText"), std::string::npos) << annotations;
  EXPECT_TRUE(w.doc->windowController()->isWindowModified());

  // The annotation tools' rectangles and note clicks reach their slots.
  std::vector<std::string> reached;
  vxmPdfAnnotGestureSlot() = [&](VXMDocManager& ctl, const std::string& tool, const gfx::Rect& r) {
    EXPECT_EQ(&ctl, w.doc->doc_gui.get());
    reached.push_back(tool + " " + std::to_string(int(r.left)) + " " + std::to_string(int(r.width())));
  };
  vxmPdfNoteOpenSlot() = [&](VXMDocManager&, int64_t page, int64_t obj, const gfx::Rect& r, bool exclusive) {
    reached.push_back("note " + std::to_string(page) + " " + std::to_string(obj) + " " +
                      std::to_string(int(r.top)) + (exclusive ? " exclusive" : ""));
  };
  w.canvas()->onNativePdfAnnotRect("link", 10, 20, 30, 40);
  w.canvas()->onNativePdfNoteOpen(0, 12, 5, 6, 7, 8);
  vxmPdfAnnotGestureSlot() = nullptr;
  vxmPdfNoteOpenSlot() = nullptr;
  w.canvas()->onNativePdfAnnotRect("note", 1, 1, 1, 1);  // empty slots: nothing happens
  EXPECT_EQ(reached, (std::vector<std::string>{"link 10 30", "note 0 12 6 exclusive"}));
}

// One page whose signature field's value claims a signature over the file's
// bytes (no valid signature is needed for the warning), signed by Ada.
std::string pdf_window_signed_claim() {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R] /Contents 6 0 R >>",
      "<< /FT /Sig /T (Signature1) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R /F 132 /V 5 0 R >>",
      "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (Ada Lovelace) "
      "/ByteRange [0 100 200 50] /Contents <00> >>",
      "<< /Length 25 >>\nstream\n0 0 1 rg 20 20 60 60 re f\nendstream",
  };
  std::string pdf = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Runs a program; its exit status (-1 when it could not run).
int pdf_window_run(const std::vector<std::string>& argv) {
  platform::RunOptions o;
  o.argv = argv;
  return platform::run_program(o).ok() ? 0 : 1;
}

TEST(PdfWindow, CtrlSAppendsARevisionThePeersDrawAsTheModelExportsIt) {
  const std::string opened = pdf_window_three_pages();
  OpenWindow w("peers.pdf", opened);
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_window_past_boot();
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  ASSERT_GT(model->addNoteAtPageIndex(0, 60, 60, std::string("Seen by the peers")), 0);
  pdf_window_settle();
  ASSERT_TRUE(w.doc->windowController()->isWindowModified());
  // The chord as the user types it, on the focused canvas.
  w.canvas()->setFocus();
  QTest::keyClick(w.canvas(), Qt::Key_S, Qt::ControlModifier);
  pdf_window_settle();
  EXPECT_FALSE(w.doc->windowController()->isWindowModified());
  const std::string saved = slurp(w.file);
  ASSERT_GT(saved.size(), opened.size());
  EXPECT_EQ(saved.compare(0, opened.size(), opened), 0) << "tier 2: the opened bytes, then a revision";
  EXPECT_EQ(pdf_window_run({"qpdf", "--check", w.file.string()}), 0);

  // mutool's and pdftoppm's page 1 against the model's export, by pdfscore's page metric.
  const std::optional<std::string> png = model->pageExportPNG(0, 150);
  ASSERT_TRUE(png);
  spit(w.dir.path / "model.png", *png);
  const std::string tools = std::string(VXM_SHARED_DIR) + "/tools";
  if (!fs::exists(tools + "/pdfscore.py")) GTEST_SKIP() << "no pdfscore.py";
  int scored = 0;
  struct Peer {
    std::vector<std::string> argv;
    fs::path png;
  };
  const std::vector<Peer> peers = {
      {{"mutool", "draw", "-q", "-r", "150", "-o", (w.dir.path / "mutool.png").string(), w.file.string(), "1"},
       w.dir.path / "mutool.png"},
      {{"pdftoppm", "-r", "150", "-f", "1", "-l", "1", "-singlefile", "-png", w.file.string(),
        (w.dir.path / "poppler").string()},
       w.dir.path / "poppler.png"},
  };
  for (const Peer& peer : peers) {
    if (pdf_window_run(peer.argv) != 0 || !fs::exists(peer.png)) continue;
    const std::string script = "import sys; sys.path.insert(0, sys.argv[1]); import pdfscore as p; "
                               "m = p.compare(p.load_rgb(sys.argv[2]), p.load_rgb(sys.argv[3]), 150); "
                               "sys.exit(0 if p.page_pass(m, (0.95, 0.98)) else 3)";
    EXPECT_EQ(pdf_window_run({"/usr/bin/python3", "-c", script, tools, peer.png.string(),
                              (w.dir.path / "model.png").string()}),
              0)
        << peer.argv[0] << " does not draw the saved page as the model exports it";
    ++scored;
  }
  if (scored == 0) GTEST_SKIP() << "neither mutool nor pdftoppm drew the page";
}

TEST(PdfWindow, AFailingSaveLeavesTheFileWholeTheWindowEditedAndSaysSo) {
  const std::string opened = one_page_pdf();
  TempDir home;
  const fs::path folder = home.path / "folder";
  fs::create_directories(folder);
  OpenWindow w("whole.pdf", opened);
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_window_past_boot();
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  ASSERT_GT(model->addNoteAtPageIndex(0, 60, 60, std::string("Never written")), 0);
  pdf_window_settle();
  // The file's folder becomes a plain file: the write cannot land (permissions
  // would not stop a test run as root).
  const fs::path moved = w.dir.path.string() + "-moved";
  fs::rename(w.dir.path, moved);
  spit(w.dir.path, "a plain file where the folder was");
  std::vector<std::string> errors;
  auto savedPresenter = VXMBaseVC::errorPresenter();
  VXMBaseVC::errorPresenter() = [&](const std::string& text, QWidget*) { errors.push_back(text); };
  w.trigger("saveDocument:");
  pdf_window_settle();
  VXMBaseVC::errorPresenter() = savedPresenter;
  EXPECT_EQ(errors.size(), 1u) << "one error shown";
  EXPECT_TRUE(w.doc->windowController()->isWindowModified());
  EXPECT_EQ(slurp(moved / "whole.pdf"), opened) << "the file is byte for byte as it was";
  fs::remove(w.dir.path);
  fs::rename(moved, w.dir.path);
}

TEST(PdfWindow, TypedTextBoxesTheDocumentRefusesAreOneAlertEach) {
  OpenWindow w("refused.pdf", one_page_pdf());
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_window_past_boot();
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  const VXMPdfPageChromeEntry page = model->pageChromeList()->front();
  {
    // A family that is neither built in nor installed: the model's reason, without "pdf: ".
    PdfWindowAlerts alerts;
    w.canvas()->onNativePdfTextBoxCommit("Refused", "#1A1A1A", "", "No Such Family At All", 0, 0, -1, page.x + 40,
                                         page.y + 40, 120, 30, 12);
    alerts.waitFor(1);
    pdf_window_settle();
    ASSERT_EQ(alerts.seen.size(), 1u);
    EXPECT_EQ(alerts.seen[0].rfind("The text box could not be added | ", 0), 0u) << alerts.seen[0];
    EXPECT_EQ(alerts.seen[0].find("pdf: "), std::string::npos) << alerts.seen[0];
    EXPECT_NE(alerts.seen[0].find("No Such Family At All"), std::string::npos) << alerts.seen[0];
  }
  {
    // A box whose centre lies on no page.
    PdfWindowAlerts alerts;
    w.canvas()->onNativePdfTextBoxCommit("Nowhere", "#1A1A1A", "", "", 0, 0, -1, page.x - 5000, page.y - 5000, 120,
                                         30, 12);
    alerts.waitFor(1);
    pdf_window_settle();
    EXPECT_EQ(alerts.seen,
              std::vector<std::string>{"The text box could not be added | the text box lies outside every page"});
  }
  EXPECT_EQ(model->annotationsJSON().find("FreeText"), std::string::npos) << "nothing was added";
  EXPECT_FALSE(w.doc->windowController()->isWindowModified());
}

TEST(PdfWindow, PlaceImageThatCannotPlaceSaysWhyInOneAlertAndChangesNothing) {
  OpenWindow w("place.pdf", one_page_pdf());
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_window_past_boot();
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  spit(w.dir.path / "notes.txt", "plain text");
  spit(w.dir.path / "broken.png", "not a picture at all");
  spit(w.dir.path / "empty.png", "");
  // PostScript that Ghostscript cannot run (an unclosed string).
  spit(w.dir.path / "art.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n(unclosed\n");
  spit(w.dir.path / "other.pdf", "%PDF-1.7 and nothing else");
  const struct {
    const char* file;
    const char* alert;
  } cases[] = {
      {"notes.txt", "Nothing was placed | A PDF document can place PNG, JPEG, TIFF and raster images, SVG, PDF and "
                    "EPS; \u201Cnotes.txt\u201D is none of those."},
      {"broken.png", "Nothing was placed | \u201C" "broken.png\u201D could not be prepared for placing: its pixel "
                     "size could not be read, or it could not be converted to an image the document can hold."},
      {"empty.png", "Nothing was placed | \u201C" "empty.png\u201D could not be read."},
      {"missing.png", "Nothing was placed | \u201C" "missing.png\u201D could not be read."},
      {"art.eps", "Nothing was placed | The PostScript in \u201C" "art.eps\u201D could not be converted."},
      {"other.pdf", "Nothing was placed | The page size of \u201C" "other.pdf\u201D could not be read."},
  };
  auto saved = VXMDocManager::imageFileChooser();
  std::string chosen;
  VXMDocManager::imageFileChooser() = [&](const std::string&, const std::vector<std::string>&, QWidget*) {
    return std::optional<std::string>(chosen);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    chosen = (w.dir.path / c.file).string();
    PdfWindowAlerts alerts;
    w.doc->doc_gui->x_place_image();
    alerts.waitFor(1);
    pdf_window_settle();
    EXPECT_EQ(alerts.seen, std::vector<std::string>{c.alert});
  }
  VXMDocManager::imageFileChooser() = saved;
  EXPECT_FALSE(model->canUndo()) << "nothing was placed";
  EXPECT_FALSE(w.doc->windowController()->isWindowModified());
}

TEST(PdfWindow, PlaceImageOfADrawingPutsItsGraphicInTheMiddleOfThePage) {
  OpenWindow w("graphic.pdf", one_page_pdf());
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_window_past_boot();
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  // 100 x 40 points of blue on the 300 x 200 page: at (100, 80).
  spit(w.dir.path / "mark.svg",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"40\">"
       "<rect width=\"100\" height=\"40\" fill=\"#0000ff\"/></svg>");
  auto saved = VXMDocManager::imageFileChooser();
  VXMDocManager::imageFileChooser() = [&](const std::string&, const std::vector<std::string>&, QWidget*) {
    return std::optional<std::string>((w.dir.path / "mark.svg").string());
  };
  w.doc->doc_gui->x_place_image();
  VXMDocManager::imageFileChooser() = saved;
  pdf_window_settle();
  QAction* undo = menu().item("undo:");
  ASSERT_TRUE(undo);
  VXMResponderChain::validate(undo);
  EXPECT_EQ(undo->text().toStdString(), "Undo Place Graphic");
  EXPECT_TRUE(w.doc->windowController()->isWindowModified());
  w.trigger("saveDocument:");
  pdf_window_settle();
  if (pdf_window_run({"mutool", "draw", "-q", "-r", "72", "-o", (w.dir.path / "m.png").string(), w.file.string(),
                      "1"}) != 0)
    GTEST_SKIP() << "no mutool";
  const std::string png = slurp(w.dir.path / "m.png");
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(png.data(), png.size()));
  ASSERT_TRUE(codec);
  ASSERT_EQ(codec->width(), 300);
  std::vector<uint32_t> px(size_t(codec->width()) * codec->height());
  ASSERT_NE(codec->decode(px.data(), size_t(codec->width()) * 4), gfx::DecodeResult::Error);
  auto blue = [&](int x, int y) {
    const uint32_t c = px[size_t(y) * 300 + x];
    return (c & 0xFF) > 200 && ((c >> 16) & 0xFF) < 60 && ((c >> 8) & 0xFF) < 60;
  };
  EXPECT_TRUE(blue(150, 100) && blue(102, 82) && blue(197, 117)) << "the graphic fills 100..200 x 80..120";
  EXPECT_FALSE(blue(96, 100) || blue(204, 100) || blue(150, 76) || blue(150, 124)) << "and no more";
}

TEST(PdfWindow, SaveAsOfASignedFileWarnsAndOnlySaveAnywayWrites) {
  OpenWindow w("signed.pdf", pdf_window_signed_claim());
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_window_past_boot();
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  const fs::path copy = w.dir.path / "copy.pdf";
  auto savedRunner = Document::savePanelRunner();
  Document::savePanelRunner() = [&](Document&, VXMSaveOperation, const std::vector<std::string>&) {
    return std::optional<std::string>(copy.string());
  };

  // Untouched and without save options, Save As keeps nothing to break.
  {
    PdfWindowAlerts alerts;
    EXPECT_FALSE(w.doc->doc_gui->signatureWarningInfo(VXMSaveOperation::saveAs));
  }
  ASSERT_GT(model->addNoteAtPageIndex(0, 60, 60, std::string("edit")), 0);
  pdf_window_settle();
  {
    // Return answers the default button, Cancel: nothing is written.
    PdfWindowAlerts alerts;
    w.trigger("saveDocumentAs:");
    alerts.waitFor(1);
    pdf_window_settle();
    ASSERT_EQ(alerts.seen.size(), 1u);
    EXPECT_EQ(alerts.seen[0].rfind("Saving a copy will invalidate this document\u2019s digital signature. | "
                                   "This PDF carries 1 digital signature at document level. The file states it was "
                                   "signed by \u201cAda Lovelace\u201d. Saving as a new file",
                                   0),
              0u)
        << alerts.seen[0];
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(w.doc->windowController()->isWindowModified());
  }
  {
    PdfWindowAlerts alerts;
    alerts.answers = {pdf_window_press("Save Anyway")};
    w.trigger("saveDocumentAs:");
    alerts.waitFor(1);
    pdf_window_settle();
    EXPECT_EQ(alerts.seen.size(), 1u);
    ASSERT_TRUE(fs::exists(copy));
    platform::RunOptions qpdf;
    qpdf.argv = {"qpdf", "--check", copy.string()};
    const platform::RunResult check = platform::run_program(qpdf);
    EXPECT_TRUE(check.ok()) << check.out << check.err;
  }
  Document::savePanelRunner() = savedRunner;
}

// A file signed for real, then a revision of one object. Where that object
// is a string left open at the end of the file, Ctrl+S cannot append the
// edit (the appended bytes would extend the string) and rebuilds the file:
// it asks first, naming the signature, and writes only on Save Anyway, a
// file qpdf reads cleanly. Where it is closed, Ctrl+S appends without a
// word and the signature still verifies.
TEST(PdfWindow, CtrlSThatMustRebuildASignedFileAsksNamingTheSignature) {
  std::string error;
  const std::string signedFile = pdftest::really_signed(pdf_window_three_pages(), "Approval", "Ada Lovelace", &error);
  ASSERT_FALSE(signedFile.empty()) << error;
  for (const bool openEnd : {true, false}) {
    SCOPED_TRACE(openEnd ? "a string left open at the end" : "a closed dictionary at the end");
    const std::string opened = pdftest::with_revision(signedFile, {openEnd ? "<< /Note (x) >>(" : "<< /Note (x) >>"});
    OpenWindow w("signed.pdf", opened);
    ASSERT_TRUE(w.doc);
    w.activate();
    pdf_window_past_boot();
    std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
    ASSERT_TRUE(model);
    ASSERT_GT(model->addNoteAtPageIndex(0, 60, 60, std::string("edit")), 0);
    pdf_window_settle();
    if (!openEnd) {
      PdfWindowAlerts alerts;
      w.trigger("saveDocument:");
      QTest::qWaitFor([&] { return !w.doc->windowController()->isWindowModified(); }, 30000);
      pdf_window_settle();
      EXPECT_TRUE(alerts.seen.empty()) << alerts.seen[0];
      const std::string saved = slurp(w.file);
      EXPECT_EQ(saved.compare(0, opened.size(), opened), 0) << "the signed bytes were rewritten";
      if (pdftest::have_tool("pdfsig")) {
        EXPECT_NE(pdftest::pdfsig_of(saved).find("Signature Validation: Signature is Valid."), std::string::npos);
      }
      continue;
    }
    {
      // Return answers the default button, Cancel: nothing is written.
      PdfWindowAlerts alerts;
      w.trigger("saveDocument:");
      alerts.waitFor(1);
      pdf_window_settle();
      ASSERT_GE(alerts.seen.size(), 1u);
      EXPECT_EQ(alerts.seen[0].rfind("Saving will invalidate this document\u2019s digital signature. | ", 0), 0u)
          << alerts.seen[0];
      EXPECT_NE(alerts.seen[0].find("The signature it breaks: \u201cApproval\u201d (signed by \u201cAda Lovelace\u201d)."),
                std::string::npos)
          << alerts.seen[0];
      // Not the Save As advice: this Save is what rebuilds the file.
      EXPECT_EQ(alerts.seen[0].find("use Save (Ctrl+S)"), std::string::npos) << alerts.seen[0];
      EXPECT_TRUE(slurp(w.file) == opened) << "written";
      EXPECT_TRUE(w.doc->windowController()->isWindowModified());
    }
    {
      PdfWindowAlerts alerts;
      alerts.answers = {pdf_window_press("Save Anyway")};
      w.trigger("saveDocument:");
      alerts.waitFor(1);
      pdf_window_settle();
      // (The file's repair is told of as well.)
      EXPECT_EQ(std::count_if(alerts.seen.begin(), alerts.seen.end(),
                              [](const std::string& a) { return a.starts_with("Saving will invalidate"); }),
                1);
      EXPECT_FALSE(slurp(w.file) == opened) << "not written";
      EXPECT_EQ(pdf_window_run({"qpdf", "--check", w.file.string()}), 0);
      EXPECT_FALSE(w.doc->windowController()->isWindowModified());
    }
  }
}

TEST(PdfWindow, AfterARedactionSaveOfASignedFileWarnsFirst) {
  // The signed claim with page content to redact.
  std::string pdf = pdf_window_signed_claim();
  OpenWindow w("redacted.pdf", pdf);
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_window_past_boot();
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  const std::string before = slurp(w.file);
  // The page's user rectangle (10, 10)-(100, 100) over the square, through the model.
  ASSERT_FALSE(model->bands().empty());
  const pdfp::PageBand band = model->bands()[0];
  VXMPdfModelError error;
  const std::optional<VXMPdfRedactionReport> report =
      model->redactRect({band.page.x + 10, band.page.y + 100, 90, 90}, 0, 0, 0, 0, &error);
  ASSERT_TRUE(report) << error.description;
  EXPECT_TRUE(model->hasRedaction());
  pdf_window_settle();
  ASSERT_TRUE(w.doc->windowController()->isWindowModified());
  {
    // Return answers Cancel: nothing is written, the window stays edited.
    PdfWindowAlerts alerts;
    w.trigger("saveDocument:");
    alerts.waitFor(1);
    pdf_window_settle();
    ASSERT_EQ(alerts.seen.size(), 1u);
    EXPECT_EQ(alerts.seen[0].rfind("Saving will invalidate this document\u2019s digital signature. | ", 0), 0u)
        << alerts.seen[0];
    EXPECT_EQ(slurp(w.file), before);
    EXPECT_TRUE(w.doc->windowController()->isWindowModified());
  }
  {
    PdfWindowAlerts alerts;
    alerts.answers = {pdf_window_press("Save Anyway")};
    w.trigger("saveDocument:");
    alerts.waitFor(1);
    pdf_window_settle();
    EXPECT_NE(slurp(w.file), before) << "rebuilt";
    EXPECT_EQ(pdf_window_run({"qpdf", "--check", w.file.string()}), 0);
    EXPECT_FALSE(w.doc->windowController()->isWindowModified());
  }
}

// The Redact and Remove Watermarks items, as the document's controller
// validates them, follow what the model answers: the area items while the
// current page can take a redaction, Apply and Remove All once a mark is on a
// page, Remove Watermarks once a removable watermark is there.
TEST(PdfWindow, RedactionAndWatermarkItemsFollowTheModel) {
  OpenWindow w("marks.pdf", pdf_window_signed_claim());
  ASSERT_TRUE(w.doc);
  w.activate();
  pdf_window_past_boot();
  std::shared_ptr<VXMPdfModel> model = pdf_window_model(*w.doc);
  ASSERT_TRUE(model);
  auto enabled = [&](const char* action) {
    QAction* item = menu().item(action);
    EXPECT_TRUE(item) << action;
    return item && w.doc->doc_gui->validateMenuItem(item);
  };
  EXPECT_TRUE(enabled("x_edit_redact_area"));
  EXPECT_TRUE(enabled("x_edit_redact_mark_area"));
  EXPECT_FALSE(enabled("x_edit_redact_apply"));
  EXPECT_FALSE(enabled("x_edit_redact_unmark_all"));
  EXPECT_FALSE(enabled("x_layout_remove_watermarks"));

  ASSERT_FALSE(model->bands().empty());
  const pdfp::PageBand band = model->bands()[0];
  VXMPdfModelError error;
  ASSERT_TRUE(model->markRedactionRect({band.page.x + 10, band.page.y + 100, 90, 90}, 0, &error))
      << error.description;
  pdf_window_settle();
  EXPECT_TRUE(enabled("x_edit_redact_apply"));
  EXPECT_TRUE(enabled("x_edit_redact_unmark_all"));

  // Medium 2: a watermark annotation, which Remove Watermarks can take away.
  const VXMPdfBatchResult stamped =
      model->applyWatermarkFrom(0, 0, 0, "COPY", 2, 45, 0.5, 6, 0, 0, 0, 36, 0.5, 0.5, 0.5);
  ASSERT_TRUE(stamped.ok) << stamped.error.value_or("");
  pdf_window_settle();
  EXPECT_TRUE(enabled("x_layout_remove_watermarks"));
  ASSERT_TRUE(model->undo());
  pdf_window_settle();
  EXPECT_FALSE(enabled("x_layout_remove_watermarks"));
  EXPECT_TRUE(enabled("x_edit_redact_apply")) << "the mark's step is still done";
}

}  // namespace
}  // namespace docwin
