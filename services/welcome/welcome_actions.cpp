/*
 * Turns clicks in the welcome window into work on documents. The content view gets a SplashActions
 * of lambdas, most of which dismiss the window and pass it the work to run afterwards. Tool and
 * merge flows may then open a chosen PDF and poll on the main queue until the active document has
 * a PDF model, because a finished open does not yet mean an active document. Each step carries a
 * QPointer to the window and stops once that window is destroyed.
 */
#include "services/welcome/welcome_actions.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/menus/responder.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "app/shell/splash_window.h"
#include "canvas/view/skia_view.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"
#include "services/account/newsletter_signup.h"

namespace vxm::welcome {

namespace {

using Window = QPointer<VXMSplashWindow>;
// Attempts count from 0 and the flows give up only past this value, so the last look is attempt
// 30, after 30 waits of 0.2 s, about 6 seconds.
constexpr int kWelcomeLastAttempt = 29;
constexpr double kWelcomeRetryDelay = 0.2;

void welcomeLater(double seconds, std::function<void()> task) {
  platform::MainQueue::shared().post_after(seconds, [task = std::move(task)](bool cancelled) {
    if (!cancelled) task();
  });
}

// Whether the active document's window is the key window, whose chain a
// command sent now goes along: a window shown in this turn of the event loop
// is made key in a later one.
bool documentWindowIsKey() {
  // The shared pointer keeps the document alive while its raw view pointer is in use. A missing
  // document, view or key window gives false.
  const std::shared_ptr<VXMDocManager> doc = VXMPaletteManager::shared().active_doc();
  const VXMSkiaView* canvas = doc ? doc->main_skia_view.data() : nullptr;
  QWidget* key = VXMResponderChain::keyWindow();
  return canvas && key && canvas->window() == key;
}

// Sends the selector to the first responder once a PDF document is active
// and its window is key (on the last attempt, to whichever window is).
void sendWhenReady(Window window, std::string selector, int attempt) {
  if (!window) return;
  // From attempt 29 on the key window no longer matters, but a ready document still does: without
  // one nothing is sent.
  if (documentReady() && (documentWindowIsKey() || attempt >= kWelcomeLastAttempt)) {
    VXMResponderChain::sendAction(selector, nullptr);
    return;
  }
  if (attempt > kWelcomeLastAttempt) return;
  // Each retry is a fresh main-queue task, so the event loop runs in between and can activate the
  // document and its window.
  welcomeLater(kWelcomeRetryDelay, [window, selector, attempt] { sendWhenReady(window, selector, attempt + 1); });
}

// Appends the files' pages to the active PDF document once there is one.
void appendWhenReady(Window window, std::vector<std::string> rest, int attempt) {
  if (!window) return;
  if (documentReady()) {
    VXMPaletteManager::shared().active_doc()->mergePDFs(rest);
    return;
  }
  // Tested after readiness, so a document that becomes ready just in time for the last attempt
  // still gets its pages.
  if (attempt > kWelcomeLastAttempt) {
    tolvendi::ALog.generic_log("Merge PDFs: the first document never became ready — nothing appended",
                               tolvendi::tlog_level::warning);
    return;
  }
  welcomeLater(kWelcomeRetryDelay,
               [window, rest = std::move(rest), attempt] { appendWhenReady(window, rest, attempt + 1); });
}

// Opens the file as a document; then runs next unless the open failed.
void openThen(const std::string& path, std::function<void()> next) {
  VXMNewDocumentController::shared().openDocumentBoundToFile(
      path, true, [next = std::move(next)](std::shared_ptr<Document>, bool, std::exception_ptr error) {
        if (!error && next) next();
      });
}

// With a selector and a ready document the command goes out without a panel. Without a selector
// the panel is shown even if a document is open, and the chosen file is just opened.
void toolFlow(Window window, std::optional<std::string> selector) {
  if (!window) return;
  if (selector && documentReady()) return sendWhenReady(window, *selector, 0);
  const std::vector<std::string> chosen = pdfPanelRunner()(false, {});
  if (chosen.empty()) return;
  openThen(chosen.front(), [window, selector] {
    if (selector) sendWhenReady(window, *selector, 0);
  });
}

void mergeFlow(Window window) {
  if (!window) return;
  const std::vector<std::string> chosen = pdfPanelRunner()(true, kMergeMessage);
  if (chosen.empty()) return;
  // For a, b, c chosen, a is opened and b, c are appended. For a alone, rest is empty and the
  // insert-pages command is sent instead. The empty check above must come first, since begin() + 1
  // is invalid on an empty vector.
  std::vector<std::string> rest(chosen.begin() + 1, chosen.end());
  openThen(chosen.front(), [window, rest = std::move(rest)] {
    if (rest.empty())
      sendWhenReady(window, "x_layout_insert_pages_from_file", 0);
    else
      appendWhenReady(window, rest, 0);
  });
}

void openSynced(Window window, const SyncedDocument& document) {
  SyncedDocumentsSource& source = syncedDocumentsSource();
  if (!window || !source.open) return;
  // Both are needed: a file whose bytes are not current takes the slower path below, which keeps
  // the window up.
  if (document.localPath && document.bytesLocal) {
    window->dismissThenPerform("synced document", [document] {
      // The source is looked up again because this runs later, when its open function may have
      // been unset.
      if (syncedDocumentsSource().open) syncedDocumentsSource().open(document, {});
    });
    return;
  }
  // Not on this computer yet: the window stays until the download has finished and the file exists.
  source.open(document, [window, id = document.id] {
    const SyncedDocumentsSource& s = syncedDocumentsSource();
    // After an error the window stays, so the user can choose again. An unset hasError counts as
    // no error.
    if (!window || (s.hasError && s.hasError(id))) return;
    if (s.localPathFor && s.localPathFor(id)) window->dismiss("synced document opened");
  });
}

}  // namespace

std::function<std::vector<std::string>(bool, const QString&)>& pdfPanelRunner() {
  // Built on the first call and returned by reference, so assigning to the result changes the
  // panel for every later flow.
  static std::function<std::vector<std::string>(bool, const QString&)> runner = [](bool multiple,
                                                                                   const QString& message) {
    QFileDialog panel(VXMResponderChain::dialogParent(), message.isEmpty() ? QString("Open") : message);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    panel.setNameFilter("PDF documents (*.pdf *.PDF)");
    if (!message.isEmpty()) panel.setLabelText(QFileDialog::Accept, "Merge");
    std::vector<std::string> chosen;
    // exec() blocks in a nested event loop until the user answers; a cancelled panel leaves chosen
    // empty, which both flows take as a stop.
    if (panel.exec() == QDialog::Accepted)
      for (const QString& f : panel.selectedFiles()) chosen.push_back(f.toStdString());
    return chosen;
  };
  return runner;
}

bool documentReady() {
  const std::shared_ptr<VXMDocManager> doc = VXMPaletteManager::shared().active_doc();
  return doc && doc->pdf_model;
}

SplashActions splashActions(VXMSplashWindow& controller) {
  const Window window(&controller);
  SplashActions a;
  a.onClose = [window] {
    if (window) window->dismiss("close badge");
  };
  a.onOpen = [window] {
    if (window) window->dismissThenPerform("Open…", [] { VXMNewDocumentController::shared().openDocument(); });
  };
  a.onOpenRecent = [window](const vsync::VXMRecentFiles::Item& item) {
    if (window) window->dismissThenPerform("recent file", [item] { vsync::VXMRecentFiles::shared().open(item); });
  };
  // No dismissal here, as openSynced decides whether the window goes now or after the download.
  a.onOpenCloud = [window](const SyncedDocument& document) { openSynced(window, document); };
  a.onSample = [window](const VXMDocManager::SampleDoc& sample) {
    if (window) window->dismissThenPerform("sample", [sample] { VXMDocManager::open_sample(sample); });
  };
  a.onTool = [window](const std::optional<std::string>& selector) {
    if (window) window->dismissThenPerform("tool card", [window, selector] { toolFlow(window, selector); });
  };
  a.onMerge = [window] {
    if (window) window->dismissThenPerform("Merge PDFs", [window] { mergeFlow(window); });
  };
  a.onLink = [window](const QUrl& url) {
    // An invalid URL does nothing and leaves the window open.
    if (window && url.isValid())
      window->dismissThenPerform("quendrix link", [url] { QDesktopServices::openUrl(url); });
  };
  return a;
}

void installWelcomeContent() {
  VXMSplashWindow::accountCard() = {
      [](bool revealAccountCard) { account::VXMNewsletterSignup::shared().prepareForShowing(revealAccountCard); },
      [] { return account::VXMNewsletterSignup::shared().webSessionRunning(); }};
  VXMSplashWindow::contentFactory() = [](VXMSplashWindow& window) -> QWidget* {
    auto* content = new VXMSplashContentView(splashActions(window), &window);
    // With content as the context object, the connection ends when content is destroyed. refresh()
    // runs first so that the account element is up to date before the column scrolls to it.
    QObject::connect(&window, &VXMSplashWindow::willShow, content, [content](bool) {
      content->refresh();
      content->revealAccountCardIfAsked();
    });
    return content;
  };
}

}  // namespace vxm::welcome
