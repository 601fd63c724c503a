#include "services/ai/ui/transcript_web_view.h"

#include <QDesktopServices>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <memory>
#include <utility>

#include "services/ai/transcript_page.h"

namespace {

// Link activations go to the opener and are cancelled; every other
// navigation (the page string itself) goes ahead.
class TranscriptWebPage : public QWebEnginePage {
 public:
  explicit TranscriptWebPage(QObject* parent) : QWebEnginePage(parent) {}
  VXMAITranscriptWebView::Opener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    (void)isMainFrame;
    if (type == NavigationTypeLinkClicked && url.isValid() && !url.isEmpty()) {
      if (opener) opener(url);
      return false;
    }
    return true;
  }
  // A link asking for a new window opens outside too.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

}  // namespace

VXMAITranscriptWebView::VXMAITranscriptWebView(QWidget* parent) : QWebEngineView(parent) {
  setObjectName("vxm.ai.transcript");
  auto* page = new TranscriptWebPage(this);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  page->setBackgroundColor(Qt::transparent);
  setPage(page);
  setContextMenuPolicy(Qt::NoContextMenu);
}

void VXMAITranscriptWebView::setOpener(Opener opener) {
  if (auto* p = dynamic_cast<TranscriptWebPage*>(page())) p->opener = std::move(opener);
}

void VXMAITranscriptWebView::setLines(const std::vector<VXMAIConsoleLine>& lines) {
  std::string html = transcriptPageHTML(lines);
  if (html == lastHTML_) return;
  lastHTML_ = std::move(html);
  ++loads_;
  setHtml(QString::fromStdString(lastHTML_), QUrl());
}
