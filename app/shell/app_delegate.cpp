/*
 * Runs the application's launch as named steps, then answers its application-wide actions.
 * awakeFromNib runs the early steps of a windowed launch, finishLaunching runs the rest in an
 * order that depends on the launch mode, and runStep holds the work of every step. Documents are
 * reached through optional function members such as openDocuments and documentCount, which are
 * tested before each call. Work that should not delay the first frame waits in a process-wide
 * queue, released by noteLaunchFrameShown or by a timer.
 */
#include "app/shell/app_delegate.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <iostream>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/dialogs/screen_fit.h"
#include "app/fields/numeric_field_editing.h"
#include "app/log/log_file.h"
#include "app/menus/main_menu.h"
#include "app/menus/menu_builder.h"
#include "app/menus/responder.h"
#include "app/palettes/palette_window_manager.h"
#include "app/perf/perf_palette.h"
#include <QMessageBox>
#include "app/feedback/diagnostic_context.h"
#include "app/feedback/error_reporter.h"
#include "app/feedback/feedback_queue.h"
#include "app/settings/pref_ui_obj.h"
#include "app/shell/crash_capture.h"
#include "app/shell/document.h"
#include "app/shell/error_window.h"
#include "app/shell/splash_window.h"
#include "app/shell/standins.h"
#include "app/shell/url_utility.h"
#include "app/toolbox/tools_palette.h"
#include "canvas/core/text_boxes.h"
#include "engines/core/reporting.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/app_info.h"
#include "platform/tolvendi/logger.h"

namespace {

using tolvendi::ALog;
using tolvendi::tlog_level;

// The builder of the application's menus (`mb`): one for the run.
VXMMenuBuilder& menus() { return VXMMenuBuilder::shared(); }

// Connects crash capture to the log file, the error window, the event loop and the error reporter.
// The hooks capture nothing, so the two sets made during launch behave alike.
VXMCrashCaptureHooks crash_hooks() {
  VXMCrashCaptureHooks h;
  h.logFile = [](std::string_view level, std::string_view message) {
    vxm::VXMLogFile::shared().write(level, message);
    // Flushed after each line, so that a line written just before the process ends is not left in
    // a buffer.
    vxm::VXMLogFile::shared().flush();
  };
  h.errorWindowAppend = [](const std::string& text) { VXMErrorWindow::post(text); };
  h.runEventLoopFor = [](double seconds) {
    // A nested loop keeps windows painting and events flowing during the wait. The time is cut to
    // whole milliseconds: 0.25 seconds gives 250.
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
  };
  h.reportErrorRemotely = [](const std::string& message, const std::string& detail, const std::string& category) {
    reportErrorRemotely(message, detail, std::nullopt, std::nullopt, category);
  };
  h.reportPreviousCrash = [](const std::string& text) { reportPreviousCrash(text); };
  return h;
}

// Hands over functions instead of values, so a report describes the document and log path at the
// time it asks, not those at launch.
void installDiagnosticSources() {
  VXMDiagnosticSources sources;
  sources.activeDocument = []() -> std::optional<VXMDiagnosticSources::Document> {
    // The shared pointer held here keeps the document alive while its fields are read.
    const std::shared_ptr<VXMDocManager> doc = VXMPaletteManager::shared().active_doc();
    if (!doc) return std::nullopt;
    return VXMDiagnosticSources::Document{std::string(vxm_tool_case_name(doc->current_tool)),
                                          doc->canvasState().current_zoom,
                                          doc->documentColorMode() == VXMColorMode::rgb};
  };
  sources.logPath = [] { return vxm::VXMLogFile::shared().latest_path(); };
  vxmSetDiagnosticSources(std::move(sources));
}

}  // namespace

const char* vxmLaunchStepName(VXMLaunchStep s) {
  // The macro makes each case return its own enumerator's spelling. There is no default case, so
  // compilers that check switches can point out a new step that is not listed. The return after
  // the switch covers a value outside the enum.
  switch (s) {
#define VXM_STEP(n) \
  case VXMLaunchStep::n: \
    return #n;
    VXM_STEP(setLoggerEnvironment) VXM_STEP(logStarted) VXM_STEP(logFileLaunch) VXM_STEP(logDebugLogPath)
    VXM_STEP(installCrashCapture) VXM_STEP(createFolders) VXM_STEP(installMenus) VXM_STEP(runStdio)
    VXM_STEP(setAccessoryPolicy) VXM_STEP(startHTTPListener) VXM_STEP(startHTTPListenerFromDefaults)
    VXM_STEP(setAppearance) VXM_STEP(presentWelcome) VXM_STEP(retargetAboutItem) VXM_STEP(fixOpenRecentInMainMenu)
    VXM_STEP(installNumericFieldObservers) VXM_STEP(loadSettings) VXM_STEP(probeParagraphEngine)
    VXM_STEP(installCanvasTextEngine) VXM_STEP(reportPreviousLaunchCrash) VXM_STEP(startFeedbackOutbox)
    VXM_STEP(scheduleHealthCheck) VXM_STEP(scheduleSettingsPrebuild) VXM_STEP(startSync)
    VXM_STEP(markSampleOpened) VXM_STEP(openSampleDocument) VXM_STEP(refreshSampleCopies)
    VXM_STEP(openLaunchFiles)
#undef VXM_STEP
  }
  return "?";
}

VXMAppDelegate::VXMAppDelegate(VXMLaunchValues values, std::vector<std::string> files, QObject* parent)
    : QObject(parent), values_(values), files_(std::move(files)) {}

// The chain was given this object's address by the installMenus step, so it must be taken out
// before the object goes away.
VXMAppDelegate::~VXMAppDelegate() { VXMResponderChain::removeApplicationResponder(this); }

void VXMAppDelegate::awakeFromNib() {
  // The headless modes run none of these steps: they get no menus, crash capture or folders from
  // here.
  if (values_.mode != VXMLaunchMode::gui) return;
  // The files' drawings are read on workers while the application starts.
  if (!files_.empty()) Document::readLaunchDrawingsAhead(files_);
  // The logger is configured before the first line goes through it, and crash capture is set up
  // before the folders and menus are made, so that it already covers those two steps.
  runStep(VXMLaunchStep::setLoggerEnvironment);
  runStep(VXMLaunchStep::logStarted);
  runStep(VXMLaunchStep::logFileLaunch);
  runStep(VXMLaunchStep::logDebugLogPath);
  runStep(VXMLaunchStep::installCrashCapture);
  runStep(VXMLaunchStep::createFolders);
  runStep(VXMLaunchStep::installMenus);
}

void VXMAppDelegate::finishLaunching() {
  switch (values_.mode) {
    case VXMLaunchMode::stdio:
      // Both headless modes install the text measurer before the server starts, because edits
      // requested through the server can need the boxes of texts.
      runStep(VXMLaunchStep::installCanvasTextEngine);
      runStep(VXMLaunchStep::runStdio);
      return;
    case VXMLaunchMode::http:
      runStep(VXMLaunchStep::installCanvasTextEngine);
      runStep(VXMLaunchStep::setAccessoryPolicy);
      runStep(VXMLaunchStep::startHTTPListener);
      return;
    case VXMLaunchMode::gui:
      break;
  }
  // In a windowed launch the HTTP server is an extra: if it fails to start, the log gets a line
  // and the launch goes on.
  if (httpAutoStartEnabled()) runStep(VXMLaunchStep::startHTTPListenerFromDefaults);
  runStep(VXMLaunchStep::setAppearance);
  // Without a documentCount function the count is taken as zero. Files given at launch open in the
  // last step, so they are not counted yet and the welcome window is still presented.
  const bool noDocuments = !documentCount || documentCount() == 0;
  if (noDocuments) runStep(VXMLaunchStep::presentWelcome);
  runStep(VXMLaunchStep::retargetAboutItem);
  runStep(VXMLaunchStep::fixOpenRecentInMainMenu);
  runStep(VXMLaunchStep::installNumericFieldObservers);
  // Must come before the sample check below, which reads sample_document_opened from the loaded
  // settings. If it ran later, the flag could look unset on every launch, and markSampleOpened
  // would save settings that had not been loaded.
  runStep(VXMLaunchStep::loadSettings);
  runStep(VXMLaunchStep::probeParagraphEngine);
  runStep(VXMLaunchStep::installCanvasTextEngine);
  runStep(VXMLaunchStep::reportPreviousLaunchCrash);
  runStep(VXMLaunchStep::startFeedbackOutbox);
  runStep(VXMLaunchStep::scheduleHealthCheck);
  runStep(VXMLaunchStep::scheduleSettingsPrebuild);
  runStep(VXMLaunchStep::startSync);
  if (!sampleDocumentOpened()) {
    // The flag is saved before the sample opens, so a launch that dies while opening it does not
    // try again the next time.
    runStep(VXMLaunchStep::markSampleOpened);
    runStep(VXMLaunchStep::openSampleDocument);
  }
  runStep(VXMLaunchStep::refreshSampleCopies);
  if (!files_.empty()) runStep(VXMLaunchStep::openLaunchFiles);
}

bool VXMAppDelegate::httpAutoStartEnabled() const {
  // A key that was never written counts as off, so the server starts by itself only after it has
  // been enabled.
  return platform::UserDefaults::standard().boolean("VXMMCPHTTPEnabled").value_or(false);
}

std::uint16_t VXMAppDelegate::httpAutoStartPort() const {
  return vxmStoredMCPPort(platform::UserDefaults::standard().integer("VXMMCPHTTPPort"));
}

bool VXMAppDelegate::sampleDocumentOpened() const {
  // The flag is optional in the settings; unset means that the sample has not been opened yet.
  return vxm::KDPrefUIObj::shared().settings().sample_document_opened.value_or(false);
}

// Carries out one step at once. A step whose work should come later only schedules it here, as the
// settings pre-build does with its timer.
void VXMAppDelegate::runStep(VXMLaunchStep step) {
  switch (step) {
    case VXMLaunchStep::setLoggerEnvironment:
      ALog.configure(tolvendi::tapp_env::prd);
      break;
    case VXMLaunchStep::logStarted:
      ALog.generic_log("Started", tlog_level::debug);
      break;
    case VXMLaunchStep::logFileLaunch:
      vxm::VXMLogFile::shared().write("INFO", "launch");
      // The engines' log lines (engines/core/reporting.h) go to the same file.
      vxm_set_log_file_writer([](std::string_view tag, std::string_view message) {
        vxm::VXMLogFile::shared().write(tag, message);
      });
      break;
    case VXMLaunchStep::logDebugLogPath:
      ALog.generic_log("debug log: " + vxm::VXMLogFile::shared().latest_path(), tlog_level::debug);
      break;
    case VXMLaunchStep::installCrashCapture:
      // Without a crash path no capture is installed, but the error reporter and the diagnostic
      // sources still are.
      if (std::optional<std::filesystem::path> path = vxmPendingCrashPath()) installCrashCapture(*path, crash_hooks());
      // Error reports leave through the feedback service; reports describe
      // the active document and the log.
      installRemoteErrorReporter();
      installDiagnosticSources();
      break;
    case VXMLaunchStep::createFolders:
      // A failure to create the folders is logged and the launch continues; the sync preparation
      // below runs in either case.
      try {
        VXMURLUtility::create_urls();
      } catch (const std::exception& e) {
        ALog.generic_log(std::string("VXMUrlUtility.create_urls() error: ") + e.what(), tlog_level::error);
      }
      if (VXMDocumentSyncHooks::shared().prepareSync) VXMDocumentSyncHooks::shared().prepareSync();
      break;
    case VXMLaunchStep::installMenus:
      // Menus need a QApplication; with a plain core application the cast gives null and mainMenu_
      // stays empty, which later steps test for. The test of mainMenu_ also keeps a repeated step
      // from adding this object to the responder chain twice.
      if (!mainMenu_ && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        mainMenu_ = std::make_unique<VXMMainMenu>();
        VXMResponderChain::addApplicationResponder(this);
      }
      if (mainMenu_) {
        VXMMenuBuilder& mb = menus();
        // The shared builder receives plain pointers to the menu and to this object, so both must
        // stay alive for as long as the builder uses them.
        VXMMainMenu* menu = mainMenu_.get();
        mb.mainMenu = [menu] { return menu->root(); };
        mb.settingsTarget = this;
        // The member is looked up when the menu item is used, not now, so it may be assigned after
        // the menus are installed.
        mb.openSampleDocument = [this] {
          if (openSampleDocument) openSampleDocument();
        };
        mb.showSettingsSection = [](const std::string& section) {
          VXMSettingsWindowController::shared().show(section);
        };
        mb.installMenus();
      }
      break;
    case VXMLaunchStep::runStdio:
      VXMMCPServer::runStdio();
    case VXMLaunchStep::setAccessoryPolicy:
      break;  // no windows, no dock icon: nothing to switch on this desktop
    case VXMLaunchStep::startHTTPListener: {
      // The port comes from the command line or the built-in default. The stored port is used only
      // by the automatic start of a windowed launch.
      const std::uint16_t port = values_.mcpHTTPPortArgument.value_or(kVXMDefaultMCPPort);
      const std::string failure = VXMMCPHTTPServer::start(port);
      // start returns the failure's text, so an empty result means the server is listening.
      if (failure.empty()) {
        std::fprintf(stderr, "MCP HTTP server listening on http://127.0.0.1:%u/mcp\n", unsigned(port));
      } else {
        std::fprintf(stderr, "MCP HTTP server failed to start: %s\n", failure.c_str());
        // Only recorded here: the step does not end the process itself.
        exitStatus_ = 1;
      }
      break;
    }
    case VXMLaunchStep::startHTTPListenerFromDefaults: {
      const std::string failure = VXMMCPHTTPServer::start(httpAutoStartPort());
      if (!failure.empty()) vxm::VXMLogFile::shared().write("ERROR", "MCP HTTP auto-start failed: " + failure);
      break;
    }
    case VXMLaunchStep::setAppearance:
      break;  // Qt follows the desktop's appearance by itself
    case VXMLaunchStep::presentWelcome: {
      VXMSplashWindow& w = VXMSplashWindow::shared();
      // The launch's files open in this turn and dismiss the window before it paints.
      w.content_waits_a_turn = !files_.empty();
      w.present(false);
      // Lets the window go away by itself when a document opens.
      w.auto_dismiss_on_document = true;
      break;
    }
    case VXMLaunchStep::retargetAboutItem:
      // About opens the welcome window, which carries the version and architecture.
      if (mainMenu_) VXMSplashWindow::retargetAboutItem(mainMenu_->root());
      break;
    case VXMLaunchStep::fixOpenRecentInMainMenu:
      menus().fixOpenRecentInMainMenu();
      break;
    case VXMLaunchStep::installNumericFieldObservers:
      // The palette framework's manager and its application event filter
      // (file panels, the Tab key, the keyboard's return to the document).
      // The numeric fields' selection rules and Ctrl+A in any text field.
      if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Everything in this block works on widgets, so it is left out when there is no
        // QApplication.
        VXMNumericFieldEditing::install();
        vxm::toolbox::registerToolboxPalette();
        registerPerformancePalette();
        vxm::palettes::installSharedPaletteManager();
        // Every dialog on its screen, its buttons within reach.
        VXMScreenFit::install();
      }
      break;
    case VXMLaunchStep::loadSettings:
      vxm::KDPrefUIObj::shared().load_pref();
      break;
    case VXMLaunchStep::probeParagraphEngine:
      ALog.generic_log("paragraph engine: HarfBuzz and ICU through the scene's text engine", tlog_level::base);
      break;
    case VXMLaunchStep::installCanvasTextEngine:
      // Texts' boxes for transform-box, arrange and the transform commands,
      // as the renderer lays the text out (headless edits read them too).
      vxm_install_text_measurer();
      break;
    case VXMLaunchStep::reportPreviousLaunchCrash:
      reportPreviousLaunchCrash(std::nullopt, crash_hooks());
      break;
    case VXMLaunchStep::startFeedbackOutbox:
      // The reachability monitor loads Qt's network plugins: it waits for the
      // launch's first frame (a report made before then starts it itself).
      VXMFeedbackQueue::shared().startLeavingMonitor();
      afterLaunchFrame([] { VXMFeedbackQueue::shared().startMonitorNow(); });
      break;
    case VXMLaunchStep::scheduleHealthCheck:
      startHealthPing();  // nothing without a feedback service
      break;
    case VXMLaunchStep::scheduleSettingsPrebuild:
      // Builds the dialog after the launch has settled. If the user has opened Settings within the
      // 1.5 seconds, prebuild finds the window and does nothing. The timer is tied to this object
      // and does not fire once it is destroyed.
      QTimer::singleShot(1500, this, [] { VXMSettingsWindowController::shared().prebuild(); });
      break;
    case VXMLaunchStep::startSync:
      if (VXMDocumentSyncHooks::shared().startSync)
        VXMDocumentSyncHooks::shared().startSync();
      else
        ALog.generic_log("sync: document sync is not part of this build", tlog_level::debug);
      break;
    case VXMLaunchStep::markSampleOpened: {
      // Changes one flag in a copy of the settings and hands the whole value back, so the other
      // settings keep what was loaded.
      vxm::KDSettings s = vxm::KDPrefUIObj::shared().settings();
      s.sample_document_opened = true;
      vxm::KDPrefUIObj::shared().setSettings(s);
      vxm::KDPrefUIObj::shared().save_pref();
      break;
    }
    case VXMLaunchStep::openSampleDocument:
      if (openSampleDocument) {
        openSampleDocument();
      } else {
        ALog.generic_log("sample document: opens once documents have windows", tlog_level::base);
      }
      break;
    case VXMLaunchStep::refreshSampleCopies:
      if (refreshSampleCopies) refreshSampleCopies();
      break;
    case VXMLaunchStep::openLaunchFiles:
      openFiles(files_);
      // Ends the reading ahead that awakeFromNib began. It must follow openFiles, which is where
      // those drawings are wanted.
      Document::dropLaunchDrawingReads();
      break;
  }
}

namespace {

// The queue behind afterLaunchFrame. shown goes from false to true once and never back;
// fallbackSet records that the timer has been started; work holds functions in the order they were
// given.
struct LaunchFrameWork {
  bool shown = false;
  bool fallbackSet = false;
  std::vector<std::function<void()>> work;
};

LaunchFrameWork& launchFrameWork() {
  static LaunchFrameWork* w = new LaunchFrameWork;  // main thread; lives to the end of the process
  return *w;
}

}  // namespace

// Runs work at once when the first frame has been noted, inside the caller's own turn. Otherwise
// the work is queued, so a caller must not count on it having run when this returns.
void VXMAppDelegate::afterLaunchFrame(std::function<void()> work) {
  LaunchFrameWork& w = launchFrameWork();
  if (w.shown) {
    work();
    return;
  }
  w.work.push_back(std::move(work));
  // One timer serves the whole queue: three calls before the first frame start one timer and add
  // three entries.
  if (w.fallbackSet) return;
  w.fallbackSet = true;
  // If no frame is noted within two seconds, the timer releases the work itself. Whichever comes
  // second, frame or timer, finds shown already true and does nothing. A cancelled timer releases
  // nothing.
  platform::MainQueue::shared().post_after(2.0, [](bool cancelled) {
    if (!cancelled) noteLaunchFrameShown();
  });
}

void VXMAppDelegate::noteLaunchFrameShown() {
  LaunchFrameWork& w = launchFrameWork();
  if (w.shown) return;
  // Set before the work is posted, so work that calls afterLaunchFrame itself runs its function
  // directly and does not add to a queue that nothing would release again. A call made before the
  // posted turn likewise runs ahead of the functions already queued.
  w.shown = true;
  // On a later turn: the frame being presented goes out first.
  platform::MainQueue::shared().post([work = std::move(w.work)] {
    for (const std::function<void()>& f : work) f();
  });
  // A moved-from vector is valid but its contents are unspecified; clearing it makes the queue
  // definitely empty.
  w.work.clear();
}

void VXMAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
  // Minimised windows are restored only when no window is visible; otherwise they stay as the user
  // left them.
  if (!hasVisibleWindows) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isMinimized()) w->showNormal();
  }
  // Without a documentWindowShown function no document window is assumed, and the welcome window
  // is presented.
  const bool shown = documentWindowShown && documentWindowShown();
  if (!shown) {
    VXMSplashWindow& w = VXMSplashWindow::shared();
    // Both states are read before present and the flag is set after it, so the result does not
    // depend on what present does to the flag. A welcome window that was already up keeps its
    // behaviour: if it was set to stay, it still stays. One newly presented here leaves when a
    // document opens.
    const bool was = w.isPresented();
    const bool autoDismiss = w.auto_dismiss_on_document;
    w.present(false);
    w.auto_dismiss_on_document = was ? autoDismiss : true;
  }
}

void VXMAppDelegate::openFiles(const std::vector<std::string>& pathsAndURIs) {
  // Links (the application's own schemes, cloud documents) take the URL
  // roads of the document controller's openFiles.
  if (pathsAndURIs.empty()) return;
  if (openDocuments) {
    openDocuments(pathsAndURIs);
    return;
  }
  for (const std::string& p : pathsAndURIs)
    ALog.generic_log("open: " + p + " — documents open once the document window exists", tlog_level::base);
}

// ---- responder -------------------------------------------------------------------------------

bool VXMAppDelegate::respondsToAction(std::string_view action) const {
  // These names must match the ones performAction handles: an action missing here is not claimed
  // by this object, and one missing there would be claimed and then do nothing.
  return action == "terminate:" || action == "orderFrontStandardAboutPanel:" || action == "showSettings:" ||
         action == "showAppSettings:" ||
         action == "arrangeInFront:";
}

void VXMAppDelegate::performAction(std::string_view action, QObject*) {
  if (action == "terminate:") return terminate();
  // With no section named, the dialog opens at the section last shown. The call returns only when
  // the dialog closes, unless it was already open.
  if (action == "showSettings:" || action == "showAppSettings:") return VXMSettingsWindowController::shared().show(std::nullopt);
  if (action == "orderFrontStandardAboutPanel:") {
    QMessageBox::about(VXMResponderChain::dialogParent(), "About vxm", QString::fromStdString(aboutText()));
    return;
  }
  if (action == "arrangeInFront:") {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !(w->windowFlags() & Qt::Popup)) w->raise();
  }
}

std::string VXMAppDelegate::aboutText() {
  const tolvendi::TLBundle& bundle = tolvendi::TLBundle::main();
  // Either number may be absent from the bundle and is then shown as a question mark. Release 1.4
  // with build 207 reads "Version 1.4 (207)"; with neither known it reads "Version ? (?)".
  return "vxm\nVersion " + bundle.releaseVersionNumber().value_or("?") + " (" +
         bundle.buildVersionNumber().value_or("?") + ")\nPDF documents and SVG drawings in one editor.";
}

void VXMAppDelegate::terminate() {
  // Passed to the review of unsaved documents, which calls it with the answer, perhaps after this
  // method has returned. It holds this object's address, so the delegate must still exist then. An
  // answer of false leaves everything open and app_terminating untouched.
  auto quit = [this](bool mayQuit) {
    if (!mayQuit) return;
    // Set before the documents close, so code that runs during the closing can tell a quit from
    // the closing of a single document.
    app_terminating = true;
    if (closeAllDocuments) closeAllDocuments();
    // Asks the event loop to end and then returns; the process does not stop on this line.
    QCoreApplication::exit(0);
  };
  if (reviewUnsavedDocuments) {
    reviewUnsavedDocuments(quit);
  } else {
    // With no review function there is nothing to ask, so the quit goes ahead at once.
    quit(true);
  }
}
