/*
 * Sorts incoming links by scheme and host, and brings the application's window to the front. The
 * text overload filters out plain paths and passes the rest to the URL overload, which answers
 * whether the link was taken. Work that opens Settings or starts an update check is posted to the
 * main queue, after bringAppForward() has run.
 */
#include "services/welcome/open_scheme.h"

#include <QApplication>
#include <QUrl>
#include <QWidget>

#include "app/menus/responder.h"
#include "app/settings/settings_window.h"
#include "app/shell/doc_window_controller.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "app/shell/splash_window.h"
#include "platform/core/main_queue.h"
#include "services/account/account_session.h"

bool handleOpenScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme.isEmpty()) return false;
  const QString host = url.host().toLower();
  if (scheme == "tq-quirnel") {
    if (host == "account") {
      vxm::account::accountLog("tq-quirnel://account — Settings ▸ Account");
      bringAppForward();
      platform::MainQueue::shared().post([] { VXMSettingsWindowController::shared().show(std::string("Account")); });
    } else if (host == "update") {
      bringAppForward();
      vxm::account::accountLog("tq-quirnel://update — Check for Updates…");
      platform::MainQueue::shared().post([] {
        if (!VXMResponderChain::sendAction("checkForUpdates:", nullptr))
          vxm::account::accountLog("tq-quirnel://update — no updater answers in this build");
      });
    } else {
      // Only fixed texts are logged; an unknown host is not written out.
      vxm::account::accountLog(host == "open" ? "tq-quirnel://open — comes forward"
                                              : "tq-quirnel://(other) — comes forward");
      bringAppForward();
    }
    return true;
  }
  if (scheme == "quirnel-newsletter") {
    if (host != "done") bringAppForward();
    return true;
  }
  return false;
}

bool handleOpenScheme(const std::string& pathOrURI) {
  // Only "scheme:" texts are links; a path (even one holding a colon later) is not.
  const QString text = QString::fromStdString(pathOrURI);
  const qsizetype colon = text.indexOf(':');
  // In "/tmp/a:b" the text before the colon holds a slash, so it is a path; ":x" has an empty
  // scheme and is refused too.
  if (colon <= 0 || text.left(colon).contains('/')) return false;
  return handleOpenScheme(QUrl(text));
}

void bringAppForward() {
  if (VXMSplashWindow::noDocumentWindowVisible()) {
    VXMSplashWindow& welcome = VXMSplashWindow::shared();
    // Read before present(), which would change the answer. A welcome window that was already up
    // keeps its own dismissal setting.
    const bool was = welcome.isPresented();
    welcome.present(false);
    if (!was) welcome.auto_dismiss_on_document = true;
    return;
  }
  QWidget* window = VXMResponderChain::mainWindow();
  // The welcome window doesn't count as the main window here; the first document window that is
  // visible or minimised is taken instead.
  if (!window || window == &VXMSplashWindow::shared()) {
    window = nullptr;
    for (const auto& doc : VXMNewDocumentController::shared().documents())
      if (QWidget* w = doc->windowController(); w && (w->isVisible() || w->isMinimized())) {
        window = w;
        break;
      }
  }
  if (!window) return;
  // Restored first, since raising alone does not bring a minimised window back.
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
}
