// The transcript's web view (transcript_web_view.h), in the web module.
#include "services/ai/ui/transcript_web_view_engine.h"

#include <QDesktopServices>
#include <QTimer>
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
  // The page string last asked for. One load runs at a time: a string that
  // comes while one runs is loaded when it finishes (a load that replaced
  // one still running, on a busy machine, left the view blank until it was
  // hidden and shown again). It is loaded again when the page's process
  // ends under it (a crash, or the system ending it short of memory): the
  // view would otherwise stay blank until the next line arrives.
  QString html;
  bool loading = false;
  bool stale = false;
  // Loads again since the page last finished loading; a page whose process
  // ends every time is left as it is after a few.
  int reloads = 0;

  void show(const QString& text) {
    html = text;
    if (loading) {
      stale = true;
      return;
    }
    loading = true;
    stale = false;
    setHtml(html, QUrl());
  }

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
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, view](bool ok) {
    if (ok) page->reloads = 0;
    page->loading = false;
    if (page->stale) {
      page->show(page->html);
      return;
    }
    // On a busy machine the engine's first frames of a page can reach the
    // view without a repaint asked for, which leaves it blank until something
    // else repaints it: it is asked again a few times while the page settles.
    for (int ms : {250, 1000, 3000, 8000})
      QTimer::singleShot(ms, view, [view] {
        if (QWidget* frames = view->focusProxy()) frames->update();
        view->update();
      });
  });
  QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                   [page](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                     const bool again = !page->html.isEmpty() && page->reloads < 3;
                     qWarning("AI transcript: the page's process ended (status %d, exit code %d)%s",
                              static_cast<int>(status), code, again ? "; the page is loaded again" : "");
                     page->loading = false;
                     if (!again) return;
                     ++page->reloads;
                     // Not from inside the engine's own notice.
                     QTimer::singleShot(0, page, [page] { page->show(page->html); });
                   });
  view->setPage(page);
  view->setContextMenuPolicy(Qt::NoContextMenu);
  return view;
}

void showTranscriptWebPage(QWidget* view, const std::string& html) {
  auto* web = qobject_cast<QWebEngineView*>(view);
  if (!web) return;
  if (auto* page = dynamic_cast<TranscriptWebPage*>(web->page()))
    page->show(QString::fromStdString(html));
  else
    web->setHtml(QString::fromStdString(html), QUrl());
}

void setTranscriptWebOpener(QWidget* view, std::function<void(const QUrl&)> opener) {
  auto* web = qobject_cast<QWebEngineView*>(view);
  if (auto* page = web ? dynamic_cast<TranscriptWebPage*>(web->page()) : nullptr) page->opener = std::move(opener);
}

}  // namespace vxm::ai
