// The web sign-in window: the account service's page in a window of its own
// over the active window, in an off-the-record web profile (no cookie, cache
// or storage reaches the disk; each session starts emptied). A navigation to the return scheme is stopped and ends
// the session with that address; closing the window ends it as cancelled
// (code 1).
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "services/account/newsletter_signup.h"

class QWebEngineProfile;
class QWebEngineView;

namespace vxm::account {

class VXMWebSignInWindow : public QWidget {
  Q_OBJECT
 public:
  VXMWebSignInWindow(const std::string& startURL, const std::string& scheme, std::function<void(WebAuthEnd)> done,
                     QWidget* over);
  ~VXMWebSignInWindow() override;
  QWebEngineView* view() const { return view_; }
  // The window of the session that runs now (null when none).
  static VXMWebSignInWindow* running();

  void finish(WebAuthEnd end);
  // Hides the window and deletes it once its page has stopped loading (a
  // page torn down while the web engine starts up would break later pages).
  void retire();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWebEngineProfile* profile_ = nullptr;
  QWebEngineView* view_ = nullptr;
  std::function<void(WebAuthEnd)> done_;
  std::string start_;
  bool loading_ = false;
};

// Makes the return scheme known to the web engine; called before the
// application object exists (a later call does nothing).
void prepareWebSignIn();

// Sessions shown in that window.
WebAuthSessionFactory makeWebSignInWindowFactory();

}  // namespace vxm::account
