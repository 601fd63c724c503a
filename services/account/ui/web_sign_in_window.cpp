/*
 * Shows a sign-in page in a window of its own and reports one outcome through a callback. A
 * session made by makeWebSignInSession opens the window in start() and retires it when destroyed.
 * The outcome reaches finish() in one of three ways: a navigation to the return scheme, a request
 * of that scheme, or the window being closed. The first to arrive takes the callback, so later
 * ones do nothing. All windows share one profile, and the scheme has to be registered before that
 * profile is first made.
 */
#include "app/menus/responder.h"
#include "services/account/ui/web_sign_in_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <utility>

namespace vxm::account {

namespace {

// Turns null by itself when the window is deleted along with its parent, without finish() or
// retire() having run.
QPointer<VXMWebSignInWindow>& webSignInRunning() {
  static QPointer<VXMWebSignInWindow> running;
  return running;
}

// Stops every navigation to the return scheme and hands its address over.
class WebSignInPage : public QWebEnginePage {
 public:
  WebSignInPage(QWebEngineProfile* profile, QString scheme, VXMWebSignInWindow* window)
      : QWebEnginePage(profile, window), scheme_(std::move(scheme)), window_(window) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    // Case is ignored. With quirnel-newsletter as the scheme, an https page loads as usual and
    // only the return address is refused.
    if (url.scheme().compare(scheme_, Qt::CaseInsensitive) != 0) return true;
    QPointer<VXMWebSignInWindow> window = window_;
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    // Queued because the callback may drop the session and retire the window while the engine is
    // still inside this call on the page.
    QMetaObject::invokeMethod(
        window_, [window, address] { if (window) window->finish({address, std::nullopt, {}}); }, Qt::QueuedConnection);
    return false;
  }

 private:
  QString scheme_;
  VXMWebSignInWindow* window_;
};

// A request of the return scheme that reached the network side (a page that
// loads it instead of navigating to it) ends the session too.
class WebSignInSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  // The handler belongs to the shared profile, not to a window, so it looks up the running window
  // when the queued call is executed. If none is left, the address is dropped.
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const std::string address = job->requestUrl().toString(QUrl::FullyEncoded).toStdString();
    job->fail(QWebEngineUrlRequestJob::RequestAborted);
    QMetaObject::invokeMethod(
        this, [address] { if (VXMWebSignInWindow* w = VXMWebSignInWindow::running()) w->finish({address, std::nullopt, {}}); },
        Qt::QueuedConnection);
  }
};

constexpr const char* kWebSignInScheme = "quirnel-newsletter";

// One off-the-record profile for the run (a profile torn down while its
// engine starts would leave the engine unusable): nothing reaches the disk,
// and each session starts with its cookies and cache emptied.
QWebEngineProfile& webSignInProfile() {
  static QWebEngineProfile* profile = [] {
    auto* p = new QWebEngineProfile(qApp);
    p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // An unregistered scheme comes back with an empty name, so the handler is installed only if
    // registerWebSignInScheme() ran earlier.
    if (QWebEngineUrlScheme::schemeByName(kWebSignInScheme).name() == kWebSignInScheme)
      p->installUrlSchemeHandler(kWebSignInScheme, new WebSignInSchemeHandler(p));
    return p;
  }();
  return *profile;
}

class WebSignInSession : public WebAuthSession {
 public:
  WebSignInSession(std::string start, std::string scheme, std::function<void(WebAuthEnd)> done)
      : start_(std::move(start)), scheme_(std::move(scheme)), done_(std::move(done)) {}
  ~WebSignInSession() override {
    if (window_) window_->retire();
  }
  bool start() override {
    QWidget* over = VXMResponderChain::dialogParent();
    window_ = new VXMWebSignInWindow(start_, scheme_, done_, over);
    window_->show();
    window_->raise();
    return true;
  }

 private:
  std::string start_, scheme_;
  std::function<void(WebAuthEnd)> done_;
  QPointer<VXMWebSignInWindow> window_;
};

}  // namespace

VXMWebSignInWindow::VXMWebSignInWindow(const std::string& startURL, const std::string& scheme,
                                       std::function<void(WebAuthEnd)> done, QWidget* over)
    : QWidget(over, Qt::Window), done_(std::move(done)), start_(startURL) {
  setObjectName("VXMWebSignInWindow");
  setWindowTitle("Sign In");
  // Closing only hides the window. The session's destructor deletes it through retire(), which can
  // wait for the page to stop loading.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(520, 640);
  profile_ = &webSignInProfile();
  profile_->cookieStore()->deleteAllCookies();
  profile_->clearHttpCache();
  view_ = new QWebEngineView(this);
  view_->setPage(new WebSignInPage(profile_, QString::fromStdString(scheme), this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  webSignInRunning() = this;
  connect(view_, &QWebEngineView::loadStarted, this, [this] { loading_ = true; });
  connect(view_, &QWebEngineView::loadFinished, this, [this] { loading_ = false; });
  // Set by hand because loadStarted may arrive after load() returns, and a retire() in between
  // must still wait.
  loading_ = true;
  view_->load(QUrl(QString::fromStdString(startURL)));
}

VXMWebSignInWindow::~VXMWebSignInWindow() {
  // The page goes before its profile.
  delete view_;
  view_ = nullptr;
}

// Clearing the callback first turns any finish() still queued into a no-op, so a destroyed
// session's owner is not called back.
void VXMWebSignInWindow::retire() {
  done_ = nullptr;
  if (webSignInRunning() == this) webSignInRunning() = nullptr;
  hide();
  if (!loading_) {
    deleteLater();
    return;
  }
  // The window goes at the end of the load or after 30000 ms, whichever comes first. The
  // connection precedes Stop, which can itself end the load.
  connect(view_, &QWebEngineView::loadFinished, this, &QObject::deleteLater);
  QTimer::singleShot(30000, this, &QObject::deleteLater);
  view_->page()->triggerAction(QWebEnginePage::Stop);
}

VXMWebSignInWindow* VXMWebSignInWindow::running() { return webSignInRunning(); }

void VXMWebSignInWindow::finish(WebAuthEnd end) {
  if (!done_) return;
  // Moved to a local because the callback may destroy the session, whose destructor runs retire()
  // and clears done_ during the call.
  std::function<void(WebAuthEnd)> done = std::move(done_);
  done_ = nullptr;
  // A newer session may have put its own window here, and that entry must stay.
  if (webSignInRunning() == this) webSignInRunning() = nullptr;
  hide();
  done(std::move(end));
}

void VXMWebSignInWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  finish({std::nullopt, 1, "the window was closed"});
}

void registerWebSignInScheme() {
  if (QWebEngineUrlScheme::schemeByName(kWebSignInScheme).name() == kWebSignInScheme) return;
  QWebEngineUrlScheme scheme(kWebSignInScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

std::unique_ptr<WebAuthSession> makeWebSignInSession(const std::string& start, const std::string& scheme,
                                                     std::function<void(WebAuthEnd)> done) {
  return std::make_unique<WebSignInSession>(start, scheme, std::move(done));
}

}  // namespace vxm::account
