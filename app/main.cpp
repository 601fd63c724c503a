// The vxm executable: chooses the launch mode from the command line, hands a
// second GUI launch's files to the running instance, and runs the
// application delegate (app/shell/app_delegate.h).
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app_delegate.h"
#include "app/shell/appkit_utils.h"
#include "app/shell/launch_mode.h"
#include "app/shell/single_instance.h"
#include "app/shell/standins.h"
#include "app/shell/url_utility.h"
#include "canvas/core/placed_graphics.h"
#include "models/pdf/readonly_pdf_model.h"
#include "models/vector/skia_model.h"
#include "platform/core/crash_context.h"
#include "platform/qt/qt_main_queue.h"

namespace {

std::vector<std::string> arguments_of(const QCoreApplication& app) {
  std::vector<std::string> args;
  const QStringList all = app.arguments();
  for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
  return args;
}

std::string current_folder() {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

// The MCP modes: no windows, no log file, no crash capture, never a second instance.
int run_headless(int argc, char** argv, const VXMLaunchValues& values) {
  QCoreApplication app(argc, argv);
  VXMAppDelegate delegate(values, {});
  delegate.awakeFromNib();
  delegate.finishLaunching();  // stdio mode never returns
  if (delegate.exitStatus() != 0) return delegate.exitStatus();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const VXMLaunchValues values = vxmLaunchValues(std::vector<std::string>(argv + 1, argv + argc));
  if (values.mode != VXMLaunchMode::gui) return run_headless(argc, argv, values);

  QApplication app(argc, argv);  // takes Qt's own options out of the arguments
  QApplication::setApplicationName("vxm");
  QApplication::setApplicationDisplayName("vxm");
  QApplication::setDesktopFileName("vxm");
  QApplication::setQuitOnLastWindowClosed(false);
  const std::vector<std::string> files = vxmLaunchFiles(arguments_of(app));

  // One GUI instance per session and display: a later launch hands over.
  const std::optional<std::string> socket = VXMSingleInstance::socketPath();
  if (socket && VXMSingleInstance::handOver(*socket, current_folder(), files, 3000)) return 0;

  platform::QtMainQueueDriver mainQueue;
  vxm_set_resource_folder(vxmFindResourceFolder(QCoreApplication::applicationFilePath().toStdString()));
  HostPlacedGraphics::shared().setPdfPageBaker(&VXMReadonlyPdfModel::bakePageLink);
  vxm_crash_set_window_text(vxmCrashWindowText);

  VXMAppDelegate delegate(values, files);
  delegate.documentCount = [] { return 0; };
  delegate.documentWindowShown = [] { return false; };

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
  // Closing the welcome window with no document open quits.
  VXMSplashWindow::shared().onUserClosed = [&delegate] {
    if (!delegate.documentCount || delegate.documentCount() == 0) QCoreApplication::quit();
  };
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate] { delegate.applicationWillTerminate(); });

  delegate.awakeFromNib();
  QTimer::singleShot(0, &delegate, [&delegate] { delegate.finishLaunching(); });
  return QApplication::exec();
}
