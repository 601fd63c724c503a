// The application delegate: the early start-up and the launch sequence of the
// three launch modes, in the order the shell fixes, and the life-cycle
// answers (reopen, termination). Each step is one call of runStep, so a test
// records the order; the steps themselves call the services or their
// stand-ins (app/shell/standins.h).
//
// Early start-up (GUI only): logger to production, "Started" and the
// "launch" log-file line, crash capture, the application folders, the menus.
// Launch, GUI: the HTTP listener when "VXMMCPHTTPEnabled" is on, the welcome
// window when no document is open (then the File-menu patch), the numeric
// fields, the settings, the text engine, the previous launch's crash, the
// feedback outbox and health check, the Settings window 1.5 s later, document
// sync, the sample document on the first launch and the refresh of the sample
// copies; then the files of the command line. HTTP: the listener, or exit 1.
// Stdio: reads its input to the end and exits 0.
//
// Opening documents, the document windows and the menus come with the
// document controller: the delegate reaches them through the seams below.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/menus/responder.h"
#include "app/shell/launch_mode.h"

class VXMMainMenu;

enum class VXMLaunchStep {
  // early start-up
  setLoggerEnvironment,
  logStarted,
  logFileLaunch,
  logDebugLogPath,
  installCrashCapture,
  createFolders,
  installMenus,
  // launch sequence
  runStdio,
  setAccessoryPolicy,
  startHTTPListener,
  startHTTPListenerFromDefaults,
  setAppearance,
  presentWelcome,
  retargetAboutItem,
  fixOpenRecentInMainMenu,
  installNumericFieldObservers,
  loadSettings,
  probeParagraphEngine,
  installCanvasTextEngine,
  reportPreviousLaunchCrash,
  startFeedbackOutbox,
  scheduleHealthCheck,
  scheduleSettingsPrebuild,
  startSync,
  markSampleOpened,
  openSampleDocument,
  refreshSampleCopies,
  openLaunchFiles,
};
const char* vxmLaunchStepName(VXMLaunchStep step);

class VXMAppDelegate : public QObject, public VXMResponder {
  Q_OBJECT

 public:
  // files: the paths and URIs of the command line (GUI mode).
  VXMAppDelegate(VXMLaunchValues values, std::vector<std::string> files, QObject* parent = nullptr);
  ~VXMAppDelegate() override;

  const VXMLaunchValues& launchValues() const { return values_; }
  VXMLaunchMode mode() const { return values_.mode; }

  void awakeFromNib();
  void finishLaunching();
  void applicationWillTerminate() { app_terminating = true; }
  // A second launch, or a click on the launcher with no files: de-minimises
  // the windows and shows the welcome window when no document window is shown.
  void applicationShouldHandleReopen(bool hasVisibleWindows);
  // Opens paths and file URIs (the command line, a second launch); the
  // application's own links are taken first (vxmOpenSchemeHandler(), installed at start-up).
  void openFiles(const std::vector<std::string>& pathsAndURIs);

  bool app_terminating = false;
  // The HTTP mode's exit status when its listener failed (1), else 0.
  int exitStatus() const { return exitStatus_; }

  // ---- seams to what the document controller brings -------------------------
  // Opens files and URIs (a second launch's and the command line's); until
  // set, each is logged and nothing opens.
  std::function<void(const std::vector<std::string>& pathsAndURIs)> openDocuments;
  // Whether a document exists / has a window that is shown or minimised.
  std::function<int()> documentCount;
  std::function<bool()> documentWindowShown;
  // The sample document of the resources; until set, logged.
  std::function<void()> openSampleDocument;
  // Every launch: the sample copies in Documents follow newer resources.
  std::function<void()> refreshSampleCopies;
  // Quit: asks about unsaved documents (answering whether to go on), then
  // closes them; until set, the application simply quits.
  std::function<void(std::function<void(bool mayQuit)>)> reviewUnsavedDocuments;
  std::function<void()> closeAllDocuments;

  // The main menu (made by the menus step of a GUI launch; null before).
  VXMMainMenu* mainMenu() const { return mainMenu_.get(); }

  // VXMResponder, last in the chain before the document controller:
  // terminate:, orderFrontStandardAboutPanel:, showSettings: (showAppSettings:), arrangeInFront:.
  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  // Quit: the unsaved-changes questions, then every document closes and the
  // event loop ends with 0.
  void terminate();
  // The About box's text: the name, the version and build of this build, a line of what it is.
  static std::string aboutText();

  // Launch work that waits for the launch's first frame (main thread): run on
  // a later turn once noteLaunchFrameShown() is told, or two seconds after the
  // first such work was asked for at most (a launch whose files never show).
  // At once when that frame is past.
  static void afterLaunchFrame(std::function<void()> work);
  // The first frame of a document, or the launch's windows up with no file to open.
  static void noteLaunchFrameShown();

 protected:
  virtual void runStep(VXMLaunchStep step);
  // Read by the sequence to decide its branches.
  virtual bool httpAutoStartEnabled() const;
  virtual std::uint16_t httpAutoStartPort() const;
  virtual bool sampleDocumentOpened() const;

 private:
  VXMLaunchValues values_;
  std::vector<std::string> files_;
  int exitStatus_ = 0;
  std::unique_ptr<VXMMainMenu> mainMenu_;
};
