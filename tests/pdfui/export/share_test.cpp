// File ▸ Share… as a user meets it: an unedited PDF hands on its own file
// byte for byte, an edited one a copy assembled as "<name>.pdf" in a folder
// only its owner can enter, each item of the menu reaching the desktop
// without a shell (the desktop's portal on a private bus when one answers,
// handed the open file); a drawing has nothing to share; earlier runs'
// folders go.
#include <QApplication>
#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "../pdfui_test_util.h"
#include "app/window/base_vc.h"
#include "pdfui/export/share_command.h"

namespace {

using namespace pdfuitest;

// The share menu answered with `choice`; the items it offered; the programs started.
struct ShareSeams {
  // The text handed back to the share command as the picked item. A test may change it between
  // shares, so one ShareSeams can serve several menu picks.
  std::string choice;
  std::vector<std::string> items;
  std::vector<std::vector<std::string>> started;
  // The member initializers run before the constructor body, so these three hold the hooks as they
  // were before the body replaces them.
  std::function<std::string(QMenu&)> savedMenu = vxm::pdfui::shareMenuRunner();
  std::function<bool(const std::string&, const std::vector<std::string>&)> savedLauncher =
      vxm::pdfui::shareLauncher();
  std::function<QDBusConnection()> savedBus = vxm::pdfui::shareBus();
  explicit ShareSeams(std::string c) : choice(std::move(c)) {
    // No desktop unless a test brings its own.
    vxm::pdfui::shareBus() = [] { return QDBusConnection(QStringLiteral("vxm.share.none")); };
    // The hooks capture `this`, so the object must stay where it is while they are installed. The
    // list is cleared on each menu, so it holds the latest menu's items and stays empty if no menu
    // was opened.
    vxm::pdfui::shareMenuRunner() = [this](QMenu& menu) {
      items.clear();
      for (QAction* a : menu.actions()) items.push_back(a->text().toStdString());
      return choice;
    };
    // Nothing is run: the call is recorded and reported as a success. The program goes first and
    // its arguments after it, so started[n][0] is the program.
    vxm::pdfui::shareLauncher() = [this](const std::string& program, const std::vector<std::string>& args) {
      std::vector<std::string> line{program};
      line.insert(line.end(), args.begin(), args.end());
      started.push_back(line);
      return true;
    };
  }
  ~ShareSeams() {
    vxm::pdfui::shareMenuRunner() = savedMenu;
    vxm::pdfui::shareLauncher() = savedLauncher;
    vxm::pdfui::shareBus() = savedBus;
  }
};

// One call the fake desktop took: the file behind a descriptor it was handed
// (its path and what it reads), the Open With question, the items shown.
struct ShareFakeCall {
  std::string method, path, bytes;
  bool ask = false;
  std::vector<std::string> uris;
};

// The desktop portal and the file manager, answering on their own thread as
// separate programs would.
class ShareFakeDesktop : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
    ShareFakeCall call;
    call.method = m.member().toStdString();
    const QList<QVariant> args = m.arguments();
    // Reads the file through the descriptor itself: the /proc link names the file it refers to,
    // and opening that link starts again at the first byte wherever the sender's offset stood. It
    // has to run while `fd` is alive, because the number is closed with it.
    auto take = [&](const QDBusUnixFileDescriptor& fd) {
      const std::string link = "/proc/self/fd/" + std::to_string(fd.fileDescriptor());
      std::error_code ec;
      call.path = std::filesystem::read_symlink(link, ec).string();
      std::ifstream in(link, std::ios::binary);
      call.bytes.assign(std::istreambuf_iterator<char>(in), {});
    };
    if (call.method == "ComposeEmail") {
      // The attachments are an array of descriptors inside the options map, which Qt leaves packed
      // as a QDBusArgument, so it is walked by hand.
      const QDBusArgument fds = qdbus_cast<QVariantMap>(args.value(1)).value(QStringLiteral("attachment_fds")).value<QDBusArgument>();
      fds.beginArray();
      while (!fds.atEnd()) {
        QDBusUnixFileDescriptor fd;
        fds >> fd;
        take(fd);
      }
      fds.endArray();
    } else if (call.method == "OpenFile") {
      // The descriptor is the second argument and the options are the third. Without an "ask"
      // option, `ask` comes out false.
      take(qvariant_cast<QDBusUnixFileDescriptor>(args.value(1)));
      call.ask = qdbus_cast<QVariantMap>(args.value(2)).value(QStringLiteral("ask")).toBool();
    } else if (call.method == "ShowItems") {
      for (const QString& uri : qdbus_cast<QStringList>(args.value(0))) call.uris.push_back(uri.toStdString());
    } else {
      // Any other method is left to Qt as unhandled, and is not recorded.
      return false;
    }
    {
      // The call is stored before the reply goes out, so a caller that waits for its answer finds
      // it in taken(). The lock is needed because taken() runs on the test's thread.
      std::lock_guard<std::mutex> hold(lock);
      calls.push_back(call);
    }
    // ShowItems returns nothing, while the two portal methods return the object path of a request.
    connection.send(call.method == "ShowItems" ? m.createReply()
                                               : m.createReply(QVariant::fromValue(QDBusObjectPath(
                                                     QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t")))));
    return true;
  }
  std::vector<ShareFakeCall> taken() {
    std::lock_guard<std::mutex> hold(lock);
    // Hands over the calls and leaves an empty list, so each check counts from zero.
    return std::exchange(calls, {});
  }

 private:
  std::mutex lock;
  std::vector<ShareFakeCall> calls;
};

// A bus of its own (a daemon that starts nothing by itself) with the fake
// desktop on it.
struct SharePrivateBus {
  docwin::TempDir dir;
  QProcess daemon;
  QThread thread;
  // Created without a parent, since Qt refuses to move an object with a parent to another thread.
  // The destructor deletes it.
  ShareFakeDesktop* desktop = new ShareFakeDesktop;
  QString address;
  explicit SharePrivateBus() {
    // The daemon picks a socket name inside the temporary folder, so the real address is known
    // only once it prints it.
    docwin::spit(dir.path / "bus.conf",
                 "<busconfig><type>session</type><listen>unix:dir=" + dir.path.string() +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>");
    // Staying in the foreground keeps the daemon a child of this process, so terminate() reaches
    // it. The address is printed on standard output, where readLine() picks it up.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                  QString::fromStdString("--config-file=" + (dir.path / "bus.conf").string())});
    // Leaves `address` empty, which makes up() false.
    if (!daemon.waitForStarted(5000)) return;
    // Waits for a whole line, since a partial read would give a cut address. It gives up when five
    // seconds bring no output or the daemon ends.
    while (!daemon.canReadLine() && daemon.waitForReadyRead(5000)) {
    }
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    // Moved before it is registered, so its calls are handled by this thread's event loop. A test
    // thread blocked on a reply therefore does not hold up the answer.
    desktop->moveToThread(&thread);
    thread.start();
    QDBusConnection side = QDBusConnection::connectToBus(address, QStringLiteral("vxm.share.desktop"));
    // The objects are registered before the names are claimed, so whoever sees a name on the bus
    // can already reach its object.
    side.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), desktop);
    side.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), desktop);
    side.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    side.registerService(QStringLiteral("org.freedesktop.FileManager1"));
  }
  bool up() { return !address.isEmpty() && client().isConnected(); }
  // Qt returns the existing connection when the name is already in use, so repeated calls share
  // one connection, separate from the desktop's.
  QDBusConnection client() { return QDBusConnection::connectToBus(address, QStringLiteral("vxm.share.client")); }
  void portalLeaves() {
    // Gives up the portal's name alone; the file manager's name and the connection stay.
    QDBusConnection(QStringLiteral("vxm.share.desktop")).unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
  }
  // The order matters: the connections close first so no new call arrives, then the thread is
  // stopped and waited for, and only then is the object living on it deleted. The daemon ends
  // before the temporary folder goes, as `dir` is the first member and so destroyed last.
  ~SharePrivateBus() {
    QDBusConnection::disconnectFromBus(QStringLiteral("vxm.share.client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("vxm.share.desktop"));
    thread.quit();
    thread.wait();
    delete desktop;
    daemon.terminate();
    daemon.waitForFinished(5000);
  }
};

std::string share_test_copied_path() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  // Gives an empty string when the clipboard holds no URL.
  return data && !data->urls().isEmpty() ? data->urls().front().toLocalFile().toStdString() : std::string();
}

TEST(ShareDocument, TheSavedFileThenAnAssembledPrivateCopy) {
  PdfWindow w("Report.pdf", textPages(2, "Page"));
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  {
    ShareSeams seams("Copy");
    w.choose({"File", "Share\u2026"});
    EXPECT_EQ(seams.items, (std::vector<std::string>{"Email\u2026", "Open With\u2026", "Show in File Manager", "Copy"}));
    // Both sides are resolved, so a symbolic link in the temporary path does not make equal files
    // look different.
    EXPECT_EQ(std::filesystem::canonical(share_test_copied_path()), std::filesystem::canonical(w.file));
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(QStringLiteral("application/pdf")).toStdString(), original)
        << "byte for byte";
  }
  w.trigger("x_layout_rotate_pages_cw");
  ASSERT_TRUE(w.edited());
  ShareSeams seams("Email\u2026");
  w.choose({"File", "Share\u2026"});
  ASSERT_EQ(seams.started.size(), 1u);
  ASSERT_EQ(seams.started[0].size(), 3u);
  EXPECT_EQ(seams.started[0][0], "xdg-email");
  EXPECT_EQ(seams.started[0][1], "--attach");
  const path copy = seams.started[0][2];
  EXPECT_EQ(copy.filename(), "Report.pdf");
  EXPECT_NE(copy.parent_path(), w.file.parent_path());
  // rfind with position 0 can match only at the start, so a result of 0 means the name begins with
  // the prefix.
  EXPECT_EQ(copy.parent_path().filename().string().rfind("VXMShare-", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(copy.parent_path().c_str(), &st), 0);
  // The mask drops the file type bits: a folder's 040700 becomes 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the owner enters the folder";
  if (havePeer("qpdf")) {
    EXPECT_TRUE(peerOK({"qpdf", "--check", copy.string()}));
  }
  if (havePeer("pdfinfo")) {
    EXPECT_NE(peer({"pdfinfo", copy.string()}).find("Page rot:        90"), std::string::npos)
        << "the edit is in the copy";
  }
  EXPECT_EQ(docwin::slurp(w.file), original) << "the document's file is left alone";
  // A launch meanwhile leaves the fresh folder to the instance sharing it; a
  // later launch removes it once it is a day old.
  vxm::pdfui::removeStaleShareFolders();
  EXPECT_TRUE(std::filesystem::exists(copy)) << "another instance's fresh copy stays";
  // The folder's time is set, not the file's, and 25 hours puts it an hour past the day.
  std::filesystem::last_write_time(copy.parent_path(),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(25));
  vxm::pdfui::removeStaleShareFolders();
  EXPECT_FALSE(std::filesystem::exists(copy.parent_path()));
}

TEST(ShareDocument, TheDesktopPortalIsHandedTheOpenFile) {
  if (!havePeer("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  // Declared before `seams`, so it is destroyed after it: the hook below refers to `bus` and is
  // taken out first.
  SharePrivateBus bus;
  ASSERT_TRUE(bus.up());
  PdfWindow w("Report.pdf", textPages(2, "Page"));
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  const std::string own = std::filesystem::canonical(w.file).string();
  ShareSeams seams("");
  // Set after ShareSeams is built, because its constructor installs the disconnected bus.
  vxm::pdfui::shareBus() = [&] { return bus.client(); };
  const struct {
    const char* item;
    const char* method;
  } unedited[] = {{"Email\u2026", "ComposeEmail"}, {"Open With\u2026", "OpenFile"}, {"Show in File Manager", "ShowItems"}};
  for (const auto& c : unedited) {
    SCOPED_TRACE(c.item);
    seams.choice = c.item;
    w.choose({"File", "Share\u2026"});
    const std::vector<ShareFakeCall> calls = bus.desktop->taken();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, c.method);
    if (calls[0].method == "ShowItems") {
      // The file manager gets a URI and no descriptor, so path and bytes stay empty for this call.
      EXPECT_EQ(calls[0].uris, std::vector<std::string>{QUrl::fromLocalFile(QString::fromStdString(own)).toString().toStdString()});
    } else {
      EXPECT_EQ(calls[0].path, own);
      EXPECT_EQ(calls[0].bytes, original) << "byte for byte";
      EXPECT_EQ(calls[0].ask, calls[0].method == "OpenFile") << "Open With asks for the program";
    }
  }
  EXPECT_TRUE(seams.started.empty()) << "the portal answered: no program of our own";

  w.trigger("x_layout_rotate_pages_cw");
  ASSERT_TRUE(w.edited());
  seams.choice = "Email\u2026";
  w.choose({"File", "Share\u2026"});
  const std::vector<ShareFakeCall> calls = bus.desktop->taken();
  ASSERT_EQ(calls.size(), 1u);
  const path copy = calls[0].path;
  EXPECT_EQ(copy.filename(), "Report.pdf");
  EXPECT_EQ(copy.parent_path().filename().string().rfind("VXMShare-", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(copy.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // What the descriptor reads must match the copy on disk, and the next check tells it apart from
  // the unedited file.
  EXPECT_EQ(calls[0].bytes, docwin::slurp(copy));
  EXPECT_NE(calls[0].bytes, original) << "the edit goes along";
  if (havePeer("pdfinfo")) {
    EXPECT_NE(peer({"pdfinfo", copy.string()}).find("Page rot:        90"), std::string::npos);
  }

  // A bus where no portal answers: the desktop's own program, as before.
  bus.portalLeaves();
  // The choice is still Email, so the same pick now ends in a started program.
  w.choose({"File", "Share\u2026"});
  EXPECT_TRUE(bus.desktop->taken().empty());
  ASSERT_EQ(seams.started.size(), 1u);
  EXPECT_EQ(seams.started[0].front(), "xdg-email");
  // The copies are too fresh for the stale sweep, so the test removes their folders itself.
  std::filesystem::remove_all(copy.parent_path());
  std::filesystem::remove_all(path(seams.started[0].back()).parent_path());
}

TEST(ShareDocument, ADrawingHasNothingToShare) {
  // The comma operator registers the commands before the window is built, then yields the file
  // name.
  docwin::OpenWindow w((vxm::pdfui::registerPdfUi(), "Poster.svg"), docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  std::vector<std::string> errors;
  auto saved = VXMBaseVC::errorPresenter();
  // Collects the messages instead of showing them. The hook refers to the local `errors`, so it is
  // put back before the test ends.
  VXMBaseVC::errorPresenter() = [&](const std::string& text, QWidget*) { errors.push_back(text); };
  ShareSeams seams("Copy");
  QAction* item = docwin::menuItem({"File", "Share\u2026"});
  ASSERT_TRUE(item);
  VXMResponderChain::validate(item);
  EXPECT_FALSE(item->isEnabled());
  // Called directly, past the disabled menu item, to show that the command itself refuses a
  // drawing.
  vxm::pdfui::x_share_document(*w.doc->doc_gui);
  VXMBaseVC::errorPresenter() = saved;
  EXPECT_EQ(errors, std::vector<std::string>{"This PDF document is not open, so there is nothing to share."});
  EXPECT_TRUE(seams.items.empty()) << "no menu";
}

// Registering the commands (done once at launch) sweeps the share folders
// earlier runs left, on a background thread: a day-old folder of ours goes,
// a fresh one and another program's folder stay.
TEST(ShareDocument, RegisteringSweepsDayOldShareFoldersInTheBackground) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("vxm-share-sweep-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path stale = root / "VXMShare-STALE", fresh = root / "VXMShare-FRESH", other = root / "Other-STALE";
  for (const fs::path& f : {stale, fresh, other}) ASSERT_TRUE(fs::create_directories(f));
  // `stale` and `other` get the same age and differ in name, while `stale` and `fresh` share the
  // prefix and differ in age, so each survivor tests one condition.
  const auto dayOld = fs::file_time_type::clock::now() - std::chrono::hours(25);
  fs::last_write_time(stale, dayOld);
  fs::last_write_time(other, dayOld);
  const QByteArray saved = qgetenv("TMPDIR");
  // Remembered separately, since an unset variable and an empty one both read back as an empty
  // array.
  const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
  // Set after `root` is computed and before registering, which starts the sweep.
  qputenv("TMPDIR", QByteArray::fromStdString(root.string()));
  vxm::pdfui::registerShareCommands();
  // Polls for up to 500 × 10 ms, about five seconds, and stops as soon as the folder is gone.
  for (int i = 0; i < 500 && fs::exists(stale); ++i) QThread::msleep(10);
  const bool staleGone = !fs::exists(stale);
  if (hadTmp) qputenv("TMPDIR", saved);
  else qunsetenv("TMPDIR");
  EXPECT_TRUE(staleGone) << "a day-old share folder is swept";
  EXPECT_TRUE(fs::exists(fresh)) << "a fresh one may still be handed on";
  EXPECT_TRUE(fs::exists(other)) << "only our own folders";
  fs::remove_all(root);
}

}  // namespace
