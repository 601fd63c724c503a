// The web sign-in window: the account service's page in a window of its own
// over the active window, in an off-the-record web profile (no cookie, cache
// or storage reaches the disk; each session starts emptied). A navigation to the return scheme is stopped and ends
// the session with that address; closing the window ends it as cancelled
// (code 1).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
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

// Sessions shown in that window, made by the web module
// (app/webeditor/web_entries.h) when the first one starts; without the
// engine a session does not start and an alert over the active window says why.
WebAuthSessionFactory makeWebSignInWindowFactory();

// The web module's side (web_sign_in_window.cpp): makes the return scheme
// known to the web engine, once, before its first page; and one session.
void registerWebSignInScheme();
std::unique_ptr<WebAuthSession> makeWebSignInSession(const std::string& start, const std::string& scheme,
                                                     std::function<void(WebAuthEnd)> done);

}  // namespace vxm::account
