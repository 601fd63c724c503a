// What the welcome window's tests share: the offscreen application with a
// private home, the real welcome window with its content installed, the
// account models over memory stores, and the log's welcome lines.
#pragma once

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "app/document/document_window_util.h"
#include "app/shell/recent_files_host.h"
#include "app/shell/splash_window.h"
#include "pdfui/pdfui.h"
#include "platform/tolvendi/logger.h"
#include "services/welcome/welcome_actions.h"
#include "services/welcome/welcome_content.h"
#include "tests/services/account/account_rig.h"
#include "tests/support/scratch_folder.h"

namespace welcometest {

inline void app() {
  static bool made = [] {
    if (const std::string home = vxmtest::scratchFolder("vxm-welcome-home-"); !home.empty())
      setenv("HOME", home.c_str(), 1);
    docwin::menu();  // the application, the main menu and the document controller's responder
    vxm_set_resource_folder(VXM_FIXTURES_DIR "/../../resources");
    VXMDocManager::sampleFileOpener() = [](const std::string& path,
                                           std::function<void(std::optional<std::string>)> done) {
      VXMNewDocumentController::shared().openDocumentWithContentsOfURL(
          path, true, [done](std::shared_ptr<Document>, bool, std::exception_ptr error) {
            done(error ? std::optional<std::string>(ctltest::describe(error)) : std::nullopt);
          });
    };
    vxmInstallRecentFilesHost();
    vxm::pdfui::registerPdfUi();  // as the application does: the PDF commands the cards send
    vxm::welcome::installWelcomeContent();
    VXMSplashWindow::shared().setMenuBar(docwin::menu().makeMenuBar(&VXMSplashWindow::shared()));
    VXMSplashWindow::retargetAboutItem(docwin::menu().root());
    return true;
  }();
  (void)made;
}

// The welcome lines logged since the rig began.
struct WelcomeLog {
  std::size_t start = 0;
  WelcomeLog() { start = all().size(); }
  static std::vector<std::string> all() {
    std::vector<std::string> out;
    for (const platform::LogEntry& e : tolvendi::ALog.retrieve_log_entries())
      if (const auto at = e.message.find("welcome: dismissed — "); at != std::string::npos)
        out.push_back(e.message.substr(at + std::string("welcome: dismissed — ").size()));
    return out;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> a = all();
    return std::vector<std::string>(a.begin() + std::ptrdiff_t(std::min(start, a.size())), a.end());
  }
};

// The welcome window hidden and reset, the account models fresh, no document open.
struct WelcomeRig : account_rig::Rig {
  WelcomeLog welcome;
  VXMSplashWindow& window = VXMSplashWindow::shared();
  bool userClosed = false;
  std::vector<std::shared_ptr<Document>> before = VXMNewDocumentController::shared().documents();
  WelcomeRig() : Rig((app(), false)) {
    remakeBareContent();
    hide();
    window.auto_dismiss_on_document = false;
    window.onUserClosed = [this] { userClosed = true; };
    welcome = WelcomeLog();
  }
  ~WelcomeRig() {
    hide();
    // A content taken out stays the window's until it made another.
    if (!window.ui_built && !taken.empty() && window.content() == taken.back()) {
      window.ui_built = true;
      window.layout()->addWidget(taken.back());
      taken.back()->show();
      taken.pop_back();
    }
    for (const QPointer<QWidget>& w : taken) delete w.data();
    // The documents this test opened.
    for (const auto& doc : std::vector(VXMNewDocumentController::shared().documents()))
      if (std::find(before.begin(), before.end(), doc) == before.end()) doc->close();
    docwin::settle();
    hide();
  }
  // The shared window makes its content once, at its first showing. Another
  // test of this program may have shown it before the welcome content was
  // installed (the last document closing brings it back), and so made the
  // bare content of a window without it: the content is made again, the
  // welcome's this time, before the bare one goes.
  void remakeBareContent() {
    QWidget* bare = window.content();
    if (!bare || qobject_cast<vxm::welcome::VXMSplashContentView*>(bare)) return;
    window.ui_built = false;
    window.present(false);
    delete bare;
  }
  // The window as a launch finds it, its content never made: the shared
  // window makes its content once a process, and an earlier test may have
  // shown it. That content is taken out of the window until the window
  // makes its own again, then deleted (by the rig's end). Answers it (null
  // when none was made): until a content is made, content() still names it.
  QWidget* unbuild() {
    QWidget* made = window.content();
    window.ui_built = false;
    if (made && (taken.empty() || taken.back() != made)) {
      window.layout()->removeWidget(made);
      made->hide();
      taken.push_back(made);
    }
    return made;
  }
  std::vector<QPointer<QWidget>> taken;
  // Hidden without the last-window rule bringing it back.
  void hide() {
    window.onUserClosed = nullptr;
    window.dismiss("close badge");
  }
  template <typename T = QWidget>
  T* child(const QString& name) const {
    return window.findChild<T*>(name);
  }
};

}  // namespace welcometest
