// The launch with no document or with files, its welcome, crash and file
// steps run for real (the other steps only recorded): the welcome window is
// presented and goes away by itself once a document opens; a crash of the
// previous launch shows in the Errors panel.
#include <gtest/gtest.h>

#include <QLayout>
#include <fstream>

#include "app/shell/app_delegate.h"
#include "app/shell/crash_capture.h"
#include "app/shell/error_window.h"
#include "tests/services/welcome/welcome_test_util.h"

namespace {

class WelcomeLaunchDelegate : public VXMAppDelegate {
 public:
  using VXMAppDelegate::VXMAppDelegate;
  std::vector<std::string> recorded;

 protected:
  void runStep(VXMLaunchStep step) override {
    if (step == VXMLaunchStep::presentWelcome || step == VXMLaunchStep::reportPreviousLaunchCrash ||
        step == VXMLaunchStep::openLaunchFiles)
      return VXMAppDelegate::runStep(step);
    recorded.push_back(vxmLaunchStepName(step));
  }
  bool httpAutoStartEnabled() const override { return false; }
  bool sampleDocumentOpened() const override { return true; }
};

// A launch with files presents the welcome window and the files' windows
// send it away in the same turn, before it ever painted: its content is
// never built. When the files open nothing, it stays and its content comes
// a turn later. The window makes its content once a process: each case
// begins with the window as a launch finds it, whatever ran before.
TEST(LaunchWelcome, ALaunchWithFilesBuildsNoContentItDismissesAtOnce) {
  welcometest::WelcomeRig rig;
  struct Case {
    const char* name;
    bool fileOpens;
  } const cases[] = {{"the file's window opens", true}, {"the file opens nothing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* const earlier = rig.unbuild();
    WelcomeLaunchDelegate delegate(VXMLaunchValues{}, {"/tmp/launch-file.pdf"});
    delegate.documentCount = [] { return 0; };
    int opened = 0;
    delegate.openDocuments = [&](const std::vector<std::string>&) {
      ++opened;
      // What the document controller does once the file's window shows.
      if (c.fileOpens) VXMSplashWindow::shared().documentDidOpen();
    };
    delegate.finishLaunching();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(rig.window.isPresented(), !c.fileOpens);
    EXPECT_EQ(rig.window.content(), earlier) << "nothing built in the launch's turn";
    docwin::settle();
    if (c.fileOpens) {
      EXPECT_EQ(rig.window.content(), earlier) << "dismissed before it was ever shown: never built";
      EXPECT_EQ(rig.welcome.lines(), std::vector<std::string>{"a document window opened"});
    } else {
      ASSERT_NE(rig.window.content(), earlier) << "still shown a turn later: built then";
      ASSERT_NE(rig.window.content(), nullptr);
      EXPECT_EQ(rig.window.content()->objectName(), "VXMSplashContentView");
      EXPECT_TRUE(rig.window.content()->isVisible());
      EXPECT_EQ(rig.window.size(), QSize(VXMSplashWindow::kContentWidth,
                                         VXMSplashWindow::kContentHeight +
                                             rig.window.layout()->menuBar()->sizeHint().height()));
    }
  }
}

TEST(LaunchWelcome, NoDocumentPresentsTheWelcomeWindowAndACrashShowsInTheErrorsPanel) {
  welcometest::WelcomeRig rig;
  const std::optional<std::filesystem::path> pending = vxmPendingCrashPath();
  ASSERT_TRUE(pending);
  std::ofstream(*pending) << "NATIVE SIGNAL 11\nsignal backtrace:\n#0 somewhere\n";
  VXMErrorWindow::shared().clear_all();

  WelcomeLaunchDelegate delegate(VXMLaunchValues{}, {});
  delegate.documentCount = [] { return int(VXMNewDocumentController::shared().documents().size()); };
  delegate.finishLaunching();
  EXPECT_TRUE(rig.window.isPresented());
  EXPECT_TRUE(rig.window.isVisible());
  EXPECT_TRUE(rig.window.auto_dismiss_on_document);
  EXPECT_EQ(rig.window.content()->objectName(), "VXMSplashContentView");

  VXMErrorWindow& errors = VXMErrorWindow::shared();
  EXPECT_TRUE(errors.isVisible());
  EXPECT_NE(errors.text().find("PREVIOUS-LAUNCH CRASH\nNATIVE SIGNAL 11"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(*pending));
  errors.hide();

  // Shown by itself: a document opening sends it away.
  docwin::OpenWindow w("opened.svg", docwin::kDrawing);
  EXPECT_FALSE(rig.window.isPresented());
  EXPECT_EQ(rig.welcome.lines(), std::vector<std::string>{"a document window opened"});
}

}  // namespace
