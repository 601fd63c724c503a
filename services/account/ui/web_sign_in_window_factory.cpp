/*
 * Chooses, for each session asked for, between the web module's real sign-in session and a
 * substitute whose start() only shows an alert and reports failure.
 */
#include <QApplication>
#include <QMessageBox>
#include <memory>
#include <string>
#include <utility>

#include "app/webeditor/web_entries.h"
#include "app/menus/responder.h"
#include "services/account/ui/web_sign_in_window.h"

namespace vxm::account {

namespace {

// The session of a program without the web engine: it does not start, and
// the user reads why over the active window.
class WebSignInUnavailable : public WebAuthSession {
 public:
  explicit WebSignInUnavailable(std::string message) : message_(std::move(message)) {}
  bool start() override {
    auto* box = new QMessageBox(QMessageBox::Warning, "Sign In", "The sign-in page could not be opened.",
                                QMessageBox::Ok, VXMResponderChain::dialogParent());
    box->setObjectName("vxm.account.web_sign_in.unavailable");
    box->setInformativeText(QString::fromStdString(message_));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not block, so the box outlives this call and deletes itself on close. The
    // session's callback is never called on this path; the false result is the only sign the
    // caller gets.
    box->open();
    return false;
  }

 private:
  std::string message_;
};

}  // namespace

WebAuthSessionFactory makeWebSignInWindowFactory() {
  return [](const std::string& start, const std::string& scheme,
            std::function<void(WebAuthEnd)> done) -> std::unique_ptr<WebAuthSession> {
    std::string error;
    // Looked up per session rather than when the factory is made, so making the factory does not
    // touch the web module.
    if (const VXMWebEntries* web = vxmWebEntries(&error)) return web->makeSignInSession(start, scheme, std::move(done));
    return std::make_unique<WebSignInUnavailable>(vxmWebUnavailableMessage(error));
  };
}

}  // namespace vxm::account
