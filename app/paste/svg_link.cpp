// Paste SVG from a link: a web link to an SVG file in the pasteboard's plain
// text is downloaded on a worker thread (the main thread never waits on the
// network), tested, and its text imported through the active engine. Every
// failure ends in the same alert; the log tells the reasons apart.
#include "app/paste/svg_link.h"

#include <QMessageBox>
#include <QStringDecoder>
#include <QUrl>
#include <QWidget>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/paste/link_download.h"
#include "engines/core/editor_engine.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/core/pasteboard.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace {

void warn(const std::string& text) { tolvendi::ALog.generic_log(text, tolvendi::tlog_level::warning); }

std::string trimmed(const std::string& text) {
  const char* space = " \t\n\r\f\v";
  const size_t first = text.find_first_not_of(space);
  // Text of spaces alone must return here, since substr would throw on npos. Otherwise, for "  ab
  // " first is 2 and the last position is 3, giving length 2.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The body as UTF-8, else as ISO Latin-1 (re-encoded as UTF-8).
std::string decodedBody(const std::string& body) {
  // Stateless makes an unfinished character at the end count as an error, so a body cut in the
  // middle of one is read as Latin-1.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  [[maybe_unused]] const QString text = utf8.decode(QByteArrayView(body.data(), qsizetype(body.size())));
  if (!utf8.hasError()) return body;
  return QString::fromLatin1(body.data(), qsizetype(body.size())).toUtf8().toStdString();
}

// Both tests are needed: the opening alone would let in any XML file, and "<svg" alone would let
// in a web page with a drawing inside it.
bool looksLikeSVG(const std::string& trimmedText) {
  const bool opens = trimmedText.rfind("<svg", 0) == 0 || trimmedText.rfind("<?xml", 0) == 0 ||
                     trimmedText.rfind("<!--", 0) == 0;
  return opens && trimmedText.find("<svg") != std::string::npos;
}

}  // namespace

// The checks run from the transfer inward: size, transfer, status, then content, so the logged
// reason is the first thing that went wrong. It touches no document or window state.
VXMSVGLinkAnswer vxmSVGLinkAnswer(const VXMLinkDownload& d, const std::string& url) {
  if (d.tooLarge) return {std::nullopt, "paste SVG URL: body larger than 64 MiB for " + url};
  if (!d.transferred) return {std::nullopt, "paste SVG URL: download failed \u2014 " + d.error};
  // The status is judged only for an HTTP answer; 200 to 299 pass.
  if (d.http && (d.status < 200 || d.status > 299))
    return {std::nullopt, "paste SVG URL: HTTP " + std::to_string(d.status) + " for " + url};
  std::string text = decodedBody(d.body);
  // Neither text nor warning: the caller still shows the alert but logs nothing.
  if (text.empty()) return {};
  // A type containing image/svg+xml, with or without a charset after it, is enough without looking
  // at the text. Trimming serves the test only; the text goes to import untrimmed.
  if (d.mimeType.find("image/svg+xml") == std::string::npos && !looksLikeSVG(trimmed(text)))
    return {std::nullopt, "paste SVG URL: content is not SVG (mime=" + d.mimeType + ") for " + url};
  return {std::move(text), {}};
}

// The whole trimmed text must be one link; a sentence with a link in it gives none. The result is
// the address in encoded form.
std::optional<std::string> VXMDocManager::svgLinkOnPasteboard(const VXMPasteboard& pasteboard) {
  const std::optional<std::string> plain = pasteboard.stringForType(kVXMPlainStringPasteboardType);
  if (!plain) return std::nullopt;
  const std::string text = trimmed(*plain);
  if (text.empty()) return std::nullopt;
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  if (url.host().isEmpty()) return std::nullopt;
  // Only the path is tested, in lower case: "/art/Logo.SVG?v=2" passes, "/view?file=logo.svg" does
  // not.
  if (!url.path().toLower().endsWith(QLatin1String(".svg"))) return std::nullopt;
  return url.toString(QUrl::FullyEncoded).toStdString();
}

// One value shared by all documents, returned by reference so that it can be set. A change applies
// to downloads started afterwards.
double& VXMDocManager::svgLinkTimeoutSeconds() {
  static double seconds = 15;
  return seconds;
}

std::string& VXMDocManager::svgLinkAuthorities() {
  static std::string file;
  return file;
}

// The presenter can be replaced through the returned reference, for instance to record alerts
// without opening a window. Its arguments are the document, the message and the smaller text below
// it.
std::function<void(VXMDocManager&, const std::string&, const std::string&)>& VXMDocManager::warningAlertPresenter() {
  static std::function<void(VXMDocManager&, const std::string&, const std::string&)> presenter =
      [](VXMDocManager& doc, const std::string& message, const std::string& info) {
        // Without a view there is no parent window, and the alert then blocks the whole
        // application instead of one window.
        QWidget* root = doc.current_vc ? doc.current_vc->view() : nullptr;
        QWidget* window = root ? root->window() : nullptr;
        auto* alert = new QMessageBox(QMessageBox::Warning, QString::fromStdString(message),
                                      QString::fromStdString(message), QMessageBox::Ok, window);
        alert->setInformativeText(QString::fromStdString(info));
        // open() returns at once, so the box lives on the heap and deletes itself when closed.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        alert->open();
      };
  return presenter;
}

void VXMDocManager::showSVGLinkFailure() {
  warningAlertPresenter()(*this, "Could not load SVG from URL.",
                          "The pasted link could not be downloaded, or it does not point to an SVG file.");
}

// Control goes from the caller to a worker for the download, then to the main queue for the test
// and the import. If given, finished is called on every early exit there, or else from the
// import's callback.
void VXMDocManager::pasteSVGFromLink(const std::string& url, std::function<void()> finished) {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  // Both settings are copied before the work leaves this thread, so the worker never reads the
  // shared statics.
  const double timeout = svgLinkTimeoutSeconds();
  const std::string authorities = svgLinkAuthorities();
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([weak, url, timeout, authorities,
                                                                                   finished] {
    // Shared, so copying the closure into the queue does not copy a body that may be many
    // megabytes.
    auto download = std::make_shared<VXMLinkDownload>(
        vxmDownloadLink(url, "image/svg+xml,text/xml,*/*", timeout, kVXMLinkBodyLimit, authorities));
    platform::MainQueue::shared().post([weak, url, download, finished] {
      // Capturing by reference is enough, because done is used only inside this closure. The
      // import callback below can outlive it and takes its own copy.
      auto done = [&finished] {
        if (finished) finished();
      };
      std::shared_ptr<VXMDocManager> self = weak.lock();
      // A document closed during the download gets no alert, and neither does one without an
      // active engine; finished still runs.
      if (!self) return done();
      const VXMSVGLinkAnswer answer = vxmSVGLinkAnswer(*download, url);
      if (!answer.warning.empty()) warn(answer.warning);
      if (!answer.text) {
        self->showSVGLinkFailure();
        return done();
      }
      const std::string& text = *answer.text;
      std::shared_ptr<VXMEditorEngine> engine = self->activeEngine();
      if (!engine) return done();
      // The document is held weakly here too, as it may close before the import answers.
      engine->js_import_svg_a(text, [weak, finished](VXMResult<void> result) {
        if (!result.ok()) {
          warn("paste SVG URL: download failed — " + tolvendi::describe(result.error()));
          if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->showSVGLinkFailure();
        }
        if (finished) finished();
      });
    });
  });
}
