// What the page tools' tests share: a PDF whose pages print their numbers,
// an engine that answers as a paged document's does and records what it is
// asked, and the page tools installed once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/controller/page_tools.h"
#include "engines/core/engine_defaults.h"
#include "engines/values/layout_snapshot.h"
#include "gfx/image.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdfui/pdfui.h"
#include "platform/core/main_queue.h"

namespace pagestest {

// The page tools (pages model, dialogs, overlay, sidebar) installed as vxm installs them.
inline void installPageTools() { vxm::pdfui::registerPdfUi(); }

// `count` US Letter pages, page i (from 1) showing "Page i" in large type.
inline std::string numbered_pdf(int count, double width = 612, double height = 792) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  char media[96];
  std::snprintf(media, sizeof media, "[0 0 %g %g]", width, height);
  for (int i = 1; i <= count; ++i) {
    const int page = int(objs.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(media) + " /Contents " +
                   std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    objs.push_back(pdftest::stream_obj("", "BT /F1 72 Tf 100 500 Td (Page " + std::to_string(i) + ") Tj ET"));
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return pdftest::raw_pdf(objs);
}

// The page texts an outside reader ("pdftotext" or "mutool") reads, in page
// order ("Page 1", ...); none when the reader fails.
inline std::vector<std::string> page_texts(const std::string& pdf, const std::string& reader = "pdftotext") {
  std::vector<std::string> out;
  std::string text;
  if (reader == "mutool") {
    pdftest::TempFile file(pdf);
    pdftest::TempFile txt("");
    if (pdftest::run({"mutool", "draw", "-q", "-F", "txt", "-o", txt.path(), file.path()}) != 0) return out;
    text = pdftest::read_file(txt.path());
  } else {
    text = pdftest::pdftotext(pdf);
  }
  size_t at = 0;
  while ((at = text.find("Page ", at)) != std::string::npos) {
    size_t end = at + 5;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// A layout of single-page spreads of US Letter pages with ids "p0", "p1", ...
inline VXMLayoutSnapshot letter_layout(int pages, int current = 0) {
  VXMLayoutSnapshot s;
  for (int i = 0; i < pages; ++i) {
    VXMLayoutSpread spread;
    spread.id = "pdfspread-" + std::to_string(i);
    VXMLayoutPage p;
    p.id = "p" + std::to_string(i);
    p.index = i;
    p.widthPt = 612;
    p.heightPt = 792;
    spread.pages.push_back(p);
    s.spreads.push_back(spread);
  }
  s.currentPageIndex = current;
  return s;
}

// A paged document's engine: it answers its layout, renders a thumbnail of
// the asked size (kept back until answerThumbnails when `holdThumbnails`)
// and answers each page command with its flag, recording every request.
class PagedEngine : public VXMEngineDefaults {
 public:
  VXMLayoutSnapshot layout = letter_layout(5);
  int64_t revision = 1;
  bool holdThumbnails = false;
  bool moveHandled = true, batchMoveHandled = true, duplicateHandled = true, batchDuplicateHandled = true;
  bool gotoHandled = true;
  std::vector<int64_t> refusePages;  // single moves and duplicates of these pages answer false
  std::vector<std::string> calls;
  std::deque<std::function<void()>> heldThumbnails;

  bool supportsTool(vxm_tool tool) const override { return static_cast<int>(tool) == 38; }
  int64_t contentRevision() const override { return revision; }
  void js_layout_snapshot_a(VXMCompletion<VXMOptString> done) override {
    calls.push_back("snapshot");
    vxm_complete(done, VXMOptString(layout.toJSONText()));
  }
  void js_page_thumbnail_image_a(int64_t index, int64_t longSide,
                                 VXMCompletion<std::shared_ptr<const gfx::Image>> done) override {
    calls.push_back("thumbnail " + std::to_string(index) + " " + std::to_string(longSide));
    const int h = int(longSide), w = int(longSide * 612 / 792);
    auto answer = [done, w, h] {
      vxm_complete(done, gfx::Image::MakeRaster(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0xFFFFFFFFu)));
    };
    if (holdThumbnails)
      heldThumbnails.push_back(answer);
    else
      answer();
  }
  void answerThumbnails() {
    while (!heldThumbnails.empty()) {
      auto next = std::move(heldThumbnails.front());
      heldThumbnails.pop_front();
      next();
    }
  }
  bool refused(int64_t page) const {
    return std::find(refusePages.begin(), refusePages.end(), page) != refusePages.end();
  }
  void js_page_move_a(int64_t from, int64_t to, VXMCompletion<bool> done) override {
    calls.push_back("move " + std::to_string(from) + " " + std::to_string(to));
    vxm_complete(done, moveHandled && !refused(from));
  }
  void js_pages_move_a(const std::vector<int64_t>& indexes, int64_t gap, VXMCompletion<bool> done) override {
    std::string list;
    for (int64_t i : indexes) list += (list.empty() ? "" : ",") + std::to_string(i);
    calls.push_back("moves " + list + " " + std::to_string(gap));
    vxm_complete(done, batchMoveHandled);
  }
  void js_page_duplicate_a(int64_t index, VXMCompletion<bool> done) override {
    calls.push_back("duplicate " + std::to_string(index));
    vxm_complete(done, duplicateHandled && !refused(index));
  }
  void js_pages_duplicate_a(const std::vector<int64_t>& indexes, VXMCompletion<bool> done) override {
    std::string list;
    for (int64_t i : indexes) list += (list.empty() ? "" : ",") + std::to_string(i);
    calls.push_back("duplicates " + list);
    vxm_complete(done, batchDuplicateHandled);
  }
  void js_goto_page_a(int64_t index, VXMCompletion<bool> done) override {
    calls.push_back("goto " + std::to_string(index));
    vxm_complete(done, gotoHandled);
  }
  // The calls of a kind ("move", "thumbnail", ...), in order.
  std::vector<std::string> callsOf(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind(kind + " ", 0) == 0 || c == kind) out.push_back(c);
    return out;
  }
};

}  // namespace pagestest

// ---- Windows ----------------------------------------------------------------------------------

#include <QApplication>
#include <QTest>
#include <chrono>
#include <thread>

#include "app/document/document_window_util.h"
#include "app/window/main_layout.h"
#include "app/window/pages_sidebar_state.h"
#include "app/window/view_controller.h"
#include "pdfui/pages/pages_view.h"

namespace pagestest {

// Runs the main queue (moving its test clock on in small steps) and Qt's
// events until the condition holds; false after `seconds` of the test clock.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
  for (double waited = 0; waited < seconds; waited += 0.05) {
    ctltest::drain();
    QCoreApplication::processEvents();
    if (done()) return true;
    ctltest::advance(0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ctltest::drain();
  QCoreApplication::processEvents();
  return done();
}

// True once the main queue runs dry within `turns` turns: nothing keeps
// posting itself (a page jump answering a page jump, say).
inline bool queueGoesQuiet(int turns = 50) {
  for (int turn = 0; turn < turns; ++turn) {
    if (platform::MainQueue::shared().pending() == 0) return true;
    platform::MainQueue::shared().drain();
  }
  return platform::MainQueue::shared().pending() == 0;
}

// The pages list of a window's sidebar (null when it shows none).
inline VXMPagesPaletteView* sidebarList(const docwin::OpenWindow& w) {
  SVGMainSUI* layout = w.doc ? w.doc->viewController()->mainLayout() : nullptr;
  return layout ? layout->sidebarPane()->findChild<VXMPagesPaletteView*>() : nullptr;
}

// The page ids the list shows, in order.
inline std::vector<std::string> listedIds(const VXMPagesPaletteView& list) {
  std::vector<std::string> ids;
  for (const VXMPageItem& p : list.vm().allPages()) ids.push_back(p.id);
  return ids;
}

}  // namespace pagestest

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace pagestest {

// The page dialogs answered by `answer` for the scope's life: it gets the
// real dialog (shown) and drives its widgets; its answer confirms or cancels.
struct PageDialogAnswers {
  std::function<bool(QDialog&)> saved;
  int shown = 0;
  explicit PageDialogAnswers(std::function<bool(QDialog&)> answer);
  ~PageDialogAnswers();
};

// Types text into the dialog's field of that identifier, as the user does,
// then leaves the field (which commits it).
inline void typeInto(QWidget& dialog, const char* identifier, const QString& text) {
  auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(identifier));
  ASSERT_NE(field, nullptr) << identifier;
  field->setFocus(Qt::OtherFocusReason);
  field->selectAll();
  QTest::keyClicks(field, text);
  Q_EMIT field->editingFinished();
}

inline void press(QWidget& dialog, const char* identifier) {
  auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(identifier));
  ASSERT_NE(button, nullptr) << identifier;
  ASSERT_TRUE(button->isEnabled()) << identifier << " is disabled";
  button->click();
}

// Answers the application's modal alerts as they come up, recording each as
// "text | informative text": a password alert gets the next password typed
// into it; any other alert is dismissed with Return.
struct ModalAlerts {
  std::vector<std::string> seen;
  std::deque<std::string> passwords;
  QTimer timer;
  ModalAlerts() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
    timer.start();
  }
  void poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->property("pagesTestSeen").toBool()) return;
    box->setProperty("pagesTestSeen", true);
    seen.push_back(box->text().toStdString() + " | " + box->informativeText().toStdString());
    if (auto* field = box->findChild<QLineEdit*>(QStringLiteral("pdfPassword")); field && !passwords.empty()) {
      QTest::keyClicks(field, QString::fromStdString(passwords.front()));
      passwords.pop_front();
    }
    QTest::keyClick(box, Qt::Key_Return);
  }
};

}  // namespace pagestest
