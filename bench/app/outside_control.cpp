// Outside control: DoScript of a one-line script on a small drawing over a
// private session bus (dbus-run-session started here), beside the same
// command run in-process, so the difference is the bus's share (goal: a
// median under 5 ms beyond the script's run); and the Keyboard Shortcuts
// window filled from the application's live menus (goal: under 30 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/menus/main_menu.h"
#include "app/menus/menu_builder.h"
#include "app/settings/pref_ui_obj.h"
#include "app/shell/do_script.h"
#include "app/shell/outside_control_bus.h"
#include "app/shell/shortcuts_window.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "services/scripting/skia_scripting.h"

namespace {

// The argument count and array are static because QApplication keeps references to them for its
// whole life; the application itself is built once and never deleted. The environment has to be
// set first, since Qt reads the platform name while the application is constructed.
QApplication& outside_control_app() {
  static int argc = 1;
  static char name[] = "app_outside_control_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    // With overwrite 0 a platform already chosen in the environment wins; the two folder variables
    // below use 1 and replace whatever the user has, so settings and state go to the temporary
    // folder.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string home = std::filesystem::temp_directory_path() / "vxm-outside-bench";
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    // A process can hold just one application, so an existing one is reused.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

// Draining can queue further work, hence the loop; the limit of 200 passes keeps work that
// requeues itself from hanging the run.
void outside_control_drain() {
  for (int i = 0; i < 200 && platform::MainQueue::shared().pending() > 0; ++i) platform::MainQueue::shared().drain();
}

// Holds its text in memory and tracks no edits: the change count stays 0 whatever the controller
// reports.
class OutsideControlDocument : public VXMDocumentHost {
 public:
  std::string text;
  std::string svg_string() const override { return text; }
  void set_svg_string(const std::string& t) override { text = t; }
  std::optional<std::string> fileURL() const override { return std::nullopt; }
  bool is_pdf_document() const override { return false; }
  void markEditedDeferred() override {}
  void markEdited() override {}
  void closeBootDirtyWindow() override {}
  int64_t changeCount() const override { return 0; }
  void updateChangeCount(VXMChangeKind) override {}
  bool isDocumentEdited() const override { return false; }
};

// A small drawing booted into a controller (no window), the script host installed.
struct OutsideControlDrawing {
  // Declared before prefs, which is built from it, and so destroyed after it.
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  std::shared_ptr<OutsideControlDocument> doc = std::make_shared<OutsideControlDocument>();
  std::shared_ptr<VXMDocManager> ctl;
  VXMDoScriptEnvironment env;
  OutsideControlDrawing() {
    outside_control_app();
    vxm_set_resource_folder(std::string(VXM_OUTSIDE_BENCH_SOURCE) + "/resources");
    vxmInstallScriptingHost();
    doc->text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><rect width=\"10\" "
                "height=\"10\"/></svg>";
    ctl = VXMDocManager::create();
    ctl->setStores(&defaults, &prefs);
    ctl->xdoc = doc;
    // The null argument boots without a canvas.
    ctl->bootNative(nullptr);
    outside_control_drain();
    // Drained on both sides of the advance, so that work queued by the boot runs here and not in
    // the first timed pass.
    platform::MainQueue::shared().advance(3);
    outside_control_drain();
    env.externalControl = [] { return true; };
    // The lambda holds this, so the drawing must stay in place and outlive every copy of env.
    env.activeDocument = [this] { return ctl; };
  }
  ~OutsideControlDrawing() {
    ctl->releaseController();
    VXMSkiaScripting::install(nullptr);
  }
};

// dbus-run-session with a shell that prints the bus address and waits on its input.
struct OutsideControlBus {
  QProcess process;
  QString address;
  // Each failure leaves address empty, which is what callers test. The exec'd cat holds the
  // session open until its input closes.
  OutsideControlBus() {
    if (QStandardPaths::findExecutable("dbus-run-session").isEmpty()) return;
    process.start("dbus-run-session", {"--", "sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat"});
    if (!process.waitForStarted(5000)) return;
    QElapsedTimer clock;
    clock.start();
    while (!process.canReadLine() && clock.elapsed() < 10000) process.waitForReadyRead(200);
    // Without a line within about ten seconds, readLine gives nothing and the address stays empty.
    address = QString::fromUtf8(process.readLine()).trimmed();
  }
  ~OutsideControlBus() {
    // End of input ends cat, and dbus-run-session exits with its child; kill is for one that
    // hasn't ended after five seconds.
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) process.kill();
  }
};

void BM_DoScriptInProcess(benchmark::State& state) {
  OutsideControlDrawing d;
  for (auto _ : state) {
    std::string answer;
    VXMDoScriptCommand::perform("1 + 1", "", d.env, [&](std::string t) { answer = std::move(t); });
    // Inside the timed loop, so an answer delivered through the main queue counts too; if none
    // comes, answer stays empty and the check fails.
    outside_control_drain();
    if (answer != "2") state.SkipWithError(("unexpected answer: " + answer).c_str());
  }
}
BENCHMARK(BM_DoScriptInProcess)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DoScriptOverPrivateBus(benchmark::State& state) {
  OutsideControlDrawing d;
  OutsideControlBus bus;
  if (bus.address.isEmpty()) {
    state.SkipWithError("no dbus-run-session");
    return;
  }
  {
    QDBusConnection app = QDBusConnection::connectToBus(bus.address, "vxm-bench-app");
    // The caller has its own connection, so the call really crosses the bus.
    QDBusConnection caller = QDBusConnection::connectToBus(bus.address, "vxm-bench-caller");
    VXMOutsideControlBus object;
    object.environment = d.env;
    if (!object.attach(app)) {
      state.SkipWithError("the bus refused the object");
      return;
    }
    for (auto _ : state) {
      QDBusMessage m = QDBusMessage::createMethodCall(kVXMControlService, kVXMControlPath, kVXMControlInterface,
                                                      "DoScript");
      // The same script and empty second argument as the in-process run, so the two times can be
      // subtracted.
      m.setArguments({QString("1 + 1"), QString()});
      // Asynchronous because the answering object lives on this same thread: a blocking call would
      // stop the loop below from serving it. After 10 seconds the call finishes with an error,
      // whose missing value fails the check.
      QDBusPendingCall pending = caller.asyncCall(m, 10000);
      while (!pending.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        outside_control_drain();
      }
      if (pending.reply().arguments().value(0).toString() != "2") state.SkipWithError("unexpected answer");
    }
  }
  // Dropped by name after the block above has destroyed the object and both connection handles,
  // and while the bus process still runs.
  QDBusConnection::disconnectFromBus("vxm-bench-app");
  QDBusConnection::disconnectFromBus("vxm-bench-caller");
}
BENCHMARK(BM_DoScriptOverPrivateBus)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ShortcutsWindowFromLiveMenus(benchmark::State& state) {
  outside_control_app();
  // Built once and kept, because the shared builder's lambda holds the pointer; building stays
  // outside the timed loop.
  static VXMMainMenu* menu = [] {
    auto* made = new VXMMainMenu();
    VXMMenuBuilder& builder = VXMMenuBuilder::shared();
    builder.mainMenu = [made] { return made->root(); };
    builder.readRenderCompareTools = [] { return false; };
    builder.installMenus();
    return made;
  }();
  VXMShortcutsWindow& window = VXMShortcutsWindow::shared();
  for (auto _ : state) {
    window.show(menu->root());
    benchmark::DoNotOptimize(window.groups().size());
  }
  state.counters["shortcuts"] = double(vxmShortcutCount(window.groups()));
  window.hide();
}
BENCHMARK(BM_ShortcutsWindowFromLiveMenus)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
