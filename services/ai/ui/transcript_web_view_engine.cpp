// The transcript's web view (transcript_web_view.h), in the web module.
#include "services/ai/ui/transcript_web_view_engine.h"

#include <QDesktopServices>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <memory>
#include <utility>

namespace vxm::ai {

namespace {

// Link activations go to the opener and are cancelled; every other
// navigation (the page string itself) goes ahead.
class TranscriptWebPage : public QWebEnginePage {
 public:
  explicit TranscriptWebPage(QObject* parent) : QWebEnginePage(parent) {}
  std::function<void(const QUrl&)> opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };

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

QWidget* makeTranscriptWebView(QWidget* parent) {
  auto* view = new QWebEngineView(parent);
  view->setObjectName("vxm.ai.transcript");
  auto* page = new TranscriptWebPage(view);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  page->setBackgroundColor(Qt::transparent);
  view->setPage(page);
  view->setContextMenuPolicy(Qt::NoContextMenu);
  return view;
}

void showTranscriptWebPage(QWidget* view, const std::string& html) {
  if (auto* web = qobject_cast<QWebEngineView*>(view)) web->setHtml(QString::fromStdString(html), QUrl());
}

void setTranscriptWebOpener(QWidget* view, std::function<void(const QUrl&)> opener) {
  auto* web = qobject_cast<QWebEngineView*>(view);
  if (auto* page = web ? dynamic_cast<TranscriptWebPage*>(web->page()) : nullptr) page->opener = std::move(opener);
}

}  // namespace vxm::ai
