// The launch with no document, its welcome and crash steps run for real
// (the other steps only recorded): the welcome window is presented and goes
// away by itself once a document opens; a crash of the previous launch shows
// in the Errors panel.
#include <gtest/gtest.h>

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
    if (step == VXMLaunchStep::presentWelcome || step == VXMLaunchStep::reportPreviousLaunchCrash)
      return VXMAppDelegate::runStep(step);
    recorded.push_back(vxmLaunchStepName(step));
  }
  bool httpAutoStartEnabled() const override { return false; }
  bool sampleDocumentOpened() const override { return true; }
};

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
