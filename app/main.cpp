// The vxm executable: reads the command line (--help and --version answer
// without a display, a wrong one exits 2), chooses the launch mode, hands a
// second GUI launch's files to the running instance, and runs the
// application delegate (app/shell/app_delegate.h). The terminal shows the
// log's warnings and errors only (every line with --verbose or VXM_VERBOSE=1);
// a GUI launch keeps every line in its log file.
#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/compare/ui/compare_windows_install.h"
#include "app/menus/responder.h"
#include "services/scripting/ui/script_dialogs.h"
#include "services/scripting/ui/script_palette_dialogs.h"
#include "app/shell/app_delegate.h"
#include "app/shell/appkit_utils.h"
#include "app/controller/doc_manager.h"
#include "app/menus/main_menu.h"
#include "app/shell/do_script.h"
#include "app/shell/doc_window_controller.h"
#include "services/welcome/open_scheme.h"
#include "app/shell/open_urls.h"
#include "app/shell/document.h"
#include "app/shell/empty_paste_guard.h"
#include "app/shell/launch_mode.h"
#include "app/shell/outside_control_bus.h"
#include "app/shell/new_document_controller.h"
#include "app/shell/recent_files_host.h"
#include "app/menus/menu_service_targets.h"
#include "app/shell/shortcuts_window.h"
#include "app/shell/single_instance.h"
#include "app/shell/updater.h"
#include "services/account/ui/account_pane.h"
#include "services/ai/ui/ai_ui.h"
#include "services/help/help_window.h"
#include "services/scripting/ui/script_console_window.h"
#include "services/welcome/welcome_actions.h"
#include "services/welcome/welcome_content.h"
#include "app/shell/splash_window.h"
#include "app/shell/standins.h"
#include "app/shell/url_utility.h"
#include "app/log/log_file.h"
#include "app/startup/mcp_server_entries.h"
#include "canvas/core/paragraph_probe.h"
#include "scene/text/paragraph_engine.h"
#include "canvas/core/placed_graphics.h"
#include "models/pdf/readonly_pdf_model.h"
#include "models/vector/skia_model.h"
#include "palettes/palettes.h"
#include "pdfui/pdfui.h"
#include "pdfui/signatures/outside_import.h"
#include "sync/app/quendrix_sync.h"
#include "sync/handoff_app/handoff_center.h"
#include "services/compare/jobs.h"
#include "gfx/font_manager.h"
#include "platform/core/crash_context.h"
#include "platform/core/folders.h"
#include "platform/core/global_queue.h"
#include "platform/core/perf_trace.h"
#include "platform/core/serial_queue.h"
#include "platform/core/unified_log.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/termination_flush.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"
#include "services/scripting/skia_scripting.h"
#include "services/scripting/ui/scripting_ui.h"

namespace {

// VXM_VERBOSE set to anything but "" or "0".
bool verbose_from_environment() {
  const char* v = std::getenv("VXM_VERBOSE");
  return v && *v && std::string_view(v) != "0";
}

// The process log's lines in the launch's log file, beside the delegate's own.
void keep_in_log_file(platform::LogType, std::string_view message) {
  vxm::VXMLogFile::shared().write("LOG", message, false);
}

std::string current_folder() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

// The MCP modes: no windows, no log file, no crash capture, never a second instance.
int run_headless(int argc, char** argv, const VXMLaunchValues& values) {
  QCoreApplication app(argc, argv);
  // The HTTP mode serves from its own thread while this one runs the loop:
  // what the models post to the main queue (a Word export's completion the
  // tool waits for) runs here. The stdio loop drains the queue itself.
  std::optional<platform::QtMainQueueDriver> mainQueue;
  if (values.mode == VXMLaunchMode::http) mainQueue.emplace();
  vxm::pdfui::installMcpServerServices();
  VXMAppDelegate delegate(values, {});
  delegate.awakeFromNib();
  delegate.finishLaunching();  // stdio mode never returns
  if (delegate.exitStatus() != 0) return delegate.exitStatus();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // One malloc arena for every thread, set before any thread starts. With
  // glibc's default of an arena per thread (up to 8 per core) the canvas's and
  // the models' worker threads each keep the pages they freed, so resident
  // memory grew by about a sixth over 50 opens and closes of a large drawing
  // although the heap in use stayed flat; with one arena it stays within 3%.
  // (Where mimalloc serves malloc, cmake/VxmAllocator.cmake, this changes nothing.)
  mallopt(M_ARENA_MAX, 1);
  const VXMCommandLine commandLine = vxmParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.action) {
    case VXMCommandLine::Action::help:
    case VXMCommandLine::Action::version:
      std::fputs(commandLine.text.c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case VXMCommandLine::Action::error:
      std::fputs(commandLine.text.c_str(), stderr);
      return 2;
    case VXMCommandLine::Action::run:
      break;
  }
  // The terminal shows warnings and errors; the rest stays in the log.
  if (!commandLine.verbose && !verbose_from_environment())
    platform::UnifiedLog::shared().set_terminal_threshold(platform::LogType::error);
  const VXMLaunchValues& values = commandLine.values;
  // What killed runs left in the temporary folder (half-made exports, a
  // converter's profile) goes first, in every mode: a listing of one folder.
  platform::remove_dead_owners_folders();
  // The MCP server behind the shell's and the settings' entries.
  vxmInstallMCPServerEntries();
  if (values.mode != VXMLaunchMode::gui) return run_headless(argc, argv, values);

  vxm::pdfui::preparePdfUi();  // before the application object (the PDF importer's web engine)
  // The process's two fontconfig configurations load on workers while the
  // application object connects to the display: each reads every
  // configuration file and font cache (tens of millions of instructions). The
  // font lookup's first user, the paragraph probe below, finds its answer
  // worked out on the same worker (the shared text engine over that lookup,
  // and ICU's line breaks), or waits for what is left of it; Qt's font
  // database, when the first window lays out text, finds the library's
  // current configuration (FcInit's) made.
  platform::GlobalQueue& fontLoads = platform::GlobalQueue::shared(platform::QualityOfService::userInitiated);
  fontLoads.async([] {
    gfx::FontManager::Default();
    svgscene::paragraph_engine_available();
  });
  fontLoads.async([] { FcInit(); });
  QApplication app(argc, argv);  // takes Qt's own options out of the arguments
  QApplication::setApplicationName("vxm");
  QApplication::setApplicationDisplayName("vxm");
  QApplication::setDesktopFileName("vxm");
  QApplication::setQuitOnLastWindowClosed(false);
  vxmInstallEmptyPasteGuard(app);
  const std::vector<std::string>& files = commandLine.files;

  // One GUI instance per session and display: a later launch hands over.
  const std::optional<std::string> socket = VXMSingleInstance::socketPath();
  if (socket && VXMSingleInstance::handOver(*socket, current_folder(), files, 3000)) return 0;

  // The session bus connects on a worker while the launch goes on (without a
  // bus address in the environment that means starting the bus's launcher
  // and waiting for it): the outside control's attach below, or any other
  // first user, finds it made or waits only for what is left of it.
  fontLoads.async([] { QDBusConnection::sessionBus(); });

  platform::QtMainQueueDriver mainQueue;
  // SIGTERM, SIGINT and SIGHUP write the preference stores before they end the process.
  platform::installTerminationFlush();
  vxm_set_resource_folder(vxmFindResourceFolder(QCoreApplication::applicationFilePath().toStdString()));
  // Without files the welcome window is the launch's window: its artwork
  // decodes and its cards' symbols draw on workers meanwhile (at the primary
  // screen's ratio, which a window not yet shown takes).
  if (files.empty()) {
    vxm::welcome::prefetchSplashArtwork();
    const QScreen* screen = QGuiApplication::primaryScreen();
    vxm::welcome::prefetchCardSymbols(screen ? screen->devicePixelRatio() : 1.0);
  }
  HostPlacedGraphics::shared().setPdfPageBaker(&VXMReadonlyPdfModel::bakePageLink);
  vxm_probe_paragraph_engine();
  // Scripts on drawings: the engine's host, its alerts as message boxes.
  vxmInstallScriptingHost();
  vxmInstallOpenDocumentsForScripts();
  vxmInstallScriptDialogs();
  vxmInstallScriptsPalette();
  vxmInstallCompareWindows();
  // The palettes' bodies and the PDF palettes and commands (palettes/, pdfui/).
  vxm::palettes::registerPaletteBodies();
  vxm::pdfui::registerPdfUi();
  // Document sync's menu items, document notices, links and launch step (sync/app/).
  vxmInstallQuendrixSync();
  vxmInstallHandoff();
  // The AI Script Console palette and its hooks (services/ai/ui/).
  vxmRegisterAIViews();
  // The Scripts palette, the Script Parameters dialog and the script consoles (services/scripting/ui/).
  vxm::scripting::registerScriptingViews();
  // The Settings window's Account pane and the web sign-in window (services/account/ui/).
  vxm::account::vxmRegisterAccountViews();
  // The help window behind Help ▸ vxm Help and the Credits window (services/help/).
  vxm::help::installHelpWindows();
  // The welcome window's content and actions (services/welcome/).
  vxm::welcome::installWelcomeContent();
  // The application's own links (tq-quirnel:, quirnel-newsletter:) come first
  // on the URL road of handed-over URIs.
  vxmOpenSchemeHandler() = [](const std::string& uri) { return handleOpenScheme(uri); };
  vxm_crash_set_window_text(vxmCrashWindowText);

  // VXM_PERF_STDOUT echoes the trace (the launch benchmark reads the first frame from it).
  if (const char* perf = std::getenv("VXM_PERF_STDOUT"); perf && *perf && *perf != '0') vxm_perf_set_enabled(true);

  VXMAppDelegate delegate(values, files);
  VXMNewDocumentController& documents = VXMNewDocumentController::shared();
  const std::string launchFolder = current_folder();
  delegate.openDocuments = [&documents, launchFolder](const std::vector<std::string>& items) {
    documents.openFiles(items, launchFolder);
  };
  delegate.documentCount = [&documents] { return int(documents.documents().size()); };
  delegate.documentWindowShown = [&documents] { return documents.documentWindowShown(); };
  delegate.reviewUnsavedDocuments = [&documents](std::function<void(bool)> answer) {
    // A script edited in its console and not saved is asked about first.
    if (!vxm::scripting::VXMScriptConsoleManager::reviewBeforeQuitting()) return answer(false);
    documents.reviewUnsavedDocuments(std::move(answer));
  };
  delegate.closeAllDocuments = [&documents, &delegate] {
    documents.app_terminating = delegate.app_terminating;
    documents.closeAllDocuments();
  };
  // The samples open from their copies in Documents (the resources are not the user's to change).
  VXMDocManager::sampleFileOpener() = [&documents](const std::string& path,
                                                   std::function<void(std::optional<std::string>)> done) {
    documents.openDocumentWithContentsOfURL(path, true,
                                            [done](std::shared_ptr<Document>, bool, std::exception_ptr error) {
                                              if (error) {
                                                done(tolvendi::describe(error));
                                              } else {
                                                done(std::nullopt);
                                              }
                                            });
  };
  VXMDocManager::sampleUntitledOpener() = [&documents] { return documents.openUntitledDocumentAndDisplay(true); };
  delegate.openSampleDocument = [] { VXMDocManager::open_sample_document(); };
  delegate.refreshSampleCopies = [] { VXMDocManager::refreshSampleCopies(); };
  VXMResponderChain::addApplicationResponder(&documents);
  documents.connectMenus();
  vxmInstallRecentFilesHost();

  VXMSingleInstance instance;
  if (socket) {
    instance.listen(*socket, [&delegate](const std::vector<std::string>& args) {
      if (args.empty()) {
        bool visible = false;
        for (QWidget* w : QApplication::topLevelWidgets()) visible = visible || w->isVisible();
        delegate.applicationShouldHandleReopen(visible);
      } else {
        delegate.openFiles(args);
      }
    });
  }
  // Other programs drive the front document over the session bus, attached
  // once the launch's windows are up (below).
  VXMOutsideControlBus outsideControl;
  outsideControl.importSignature = [](const QImage& image) {
    return vxmImportSignatureFromImage(image, VXMResponderChain::dialogParent());
  };
  // Closing the welcome window with no document open quits.
  VXMSplashWindow::shared().onUserClosed = [&delegate] {
    if (!delegate.documentCount || delegate.documentCount() == 0) QCoreApplication::quit();
  };
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });

  delegate.awakeFromNib();  // opens the log file
  // From here every line of the process log, the earlier ones first, is kept
  // in the log file too; no longer once the log file is gone at exit.
  platform::UnifiedLog::shared().set_sink(&keep_in_log_file);
  std::atexit([] { platform::UnifiedLog::shared().set_sink(nullptr); });
  if (VXMMainMenu* menu = delegate.mainMenu()) {
    VXMDocManager::mainMenuProvider() = [menu] { return menu->root(); };
    installCheckForUpdatesItem(menu->root());
    vxmInstallShortcutsWindow();
    VXMSplashWindow::shared().setMenuBar(menu->makeMenuBar(&VXMSplashWindow::shared()));
    documents.noteRecentMenu();
  }
  const uint64_t launchStart = vxm_perf_now();
  QTimer::singleShot(0, &delegate, [&delegate, &outsideControl, &files, launchStart] {
    delegate.finishLaunching();
    // The launch's windows are up once this turn ends: one trace event (the launch benchmark reads it).
    QTimer::singleShot(0, [&outsideControl, &files, launchStart] {
      vxm_perf_end(launchStart, "launch finished", "");
      // With files the launch's frame is the first document's (document.cpp).
      if (files.empty()) VXMAppDelegate::noteLaunchFrameShown();
      outsideControl.attach(QDBusConnection::sessionBus());
    });
  });
  const int status = QApplication::exec();
  // A comparison or rendering test still running (or just closed) ends here,
  // before the statics it reads are destroyed.
  vxmCancelAndWaitForEngineJobs();
  // So do the background queues that read library statics (page thumbnails).
  platform::finish_before_exit();
  return status;
}
