/*
 * Hands the document's PDF to another program, the file manager or the clipboard. x_share_document
 * first settles on a file through shareFileForDocument, then shows the menu, and share_chosen acts
 * on the text of the chosen item. E-mail and Open With try the desktop portal first and start a
 * helper program when it does not take the call; showing the file likewise falls back to opening
 * its folder. Assembled copies are left in the temporary folder for the receiver to read, and a
 * background sweep started at registration removes the old ones.
 */
#include "pdfui/export/share_command.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/commands/command_ui.h"
#include "platform/core/files.h"
#include "platform/core/global_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

using tolvendi::tlog_level;

// Ties the folders shareFileForDocument makes to the ones removeStaleShareFolders may delete. If
// the two used different prefixes, old copies would pile up.
constexpr const char* kShareFolderPrefix = "VXMShare-";
constexpr std::chrono::hours kStaleShareFolderAge{24};

void share_fail(VXMDocManager& doc, const std::string& message) {
  doc.presentError(std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage(message)));
}

std::string share_temp_folder() { return QDir::tempPath().toStdString(); }

// The file manager's ShowItems on the session bus; false when none answers.
bool share_show_items(const std::string& path) {
  // The first pair of parentheses fetches the replaceable function, the second runs it to get the
  // connection.
  QDBusConnection bus = shareBus()();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString()} << QString();
  // Waits up to five seconds for the answer. A timeout or an error comes back as a message of
  // another type, so it counts as false and the caller opens the folder instead.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  return reply.type() == QDBusMessage::ReplyMessage;
}

// The window the portal's own dialogs belong to, in its notation ("" when
// the platform has none it knows).
QString share_portal_parent(QWidget* window) {
  // Only an X11 window can be named from its id alone, written in hexadecimal: id 255 becomes
  // "x11:ff". On other platforms the empty string leaves the portal's dialog without a parent.
  if (!window || QGuiApplication::platformName() != QStringLiteral("xcb")) return QString();
  return QStringLiteral("x11:") + QString::number(quintptr(window->winId()), 16);
}

// One call of the desktop portal with the file open for reading (the portal
// takes the descriptor: a file outside its reach is handed on all the same);
// false when no portal answers it, so that the caller falls back.
bool share_portal_call(const char* interface, const char* method, const std::string& path, QWidget* window) {
  QDBusConnection bus = shareBus()();
  // The file travels as a descriptor, so a bus that cannot carry descriptors is turned down before
  // the file is opened.
  if (!bus.isConnected() || !(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
    return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const QDBusUnixFileDescriptor file(fd);  // keeps its own copy
  ::close(fd);
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                     QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QString::fromUtf8(interface), QString::fromUtf8(method));
  if (std::string_view(method) == "ComposeEmail") {
    // Qt D-Bus can only marshal a list of descriptors inside a variant once the list type is
    // registered. The static does this once, before the first message holding such a list is sent.
    static const QMetaType registered = qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
    (void)registered;
    QVariantMap options{{QStringLiteral("attachment_fds"), QVariant::fromValue(QList<QDBusUnixFileDescriptor>{file})}};
    call << share_portal_parent(window) << options;
  } else {
    // Open With: the portal asks which program opens it.
    call << share_portal_parent(window) << QVariant::fromValue(file)
         << QVariantMap{{QStringLiteral("ask"), true}};
  }
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  // A reply means that the portal took the request, not that the user finished with its dialog.
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  tolvendi::ALog.generic_log("CO-1542: the desktop portal did not take " + std::string(method) + ": " +
                                 reply.errorName().toStdString(),
                             tlog_level::debug);
  return false;
}

void share_copy(const std::string& path) {
  auto* data = new QMimeData;
  // Offers the file in two forms: its URL, for programs that paste files, and its bytes as PDF
  // data, for those that paste content. When the file cannot be read, the URL is offered alone.
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QFile file(QString::fromStdString(path));
  if (file.open(QIODevice::ReadOnly)) data->setData(QStringLiteral("application/pdf"), file.readAll());
  // The clipboard takes ownership of the data, so it is not deleted here.
  QApplication::clipboard()->setMimeData(data);
}

// The choice is compared with the exact texts x_share_document puts in the menu, so a label has to
// be changed in both places. An empty choice, from a dismissed menu, matches nothing and does
// nothing.
void share_chosen(const std::string& choice, const std::string& path, QWidget* window) {
  if (choice == "Email\u2026") {
    if (share_portal_call("org.freedesktop.portal.Email", "ComposeEmail", path, window)) return;
    if (!shareLauncher()("xdg-email", {"--attach", path}))
      tolvendi::ALog.generic_log("CO-1542: no e-mail program could be started", tlog_level::warning);
  } else if (choice == "Open With\u2026") {
    if (share_portal_call("org.freedesktop.portal.OpenURI", "OpenFile", path, window)) return;
    if (!shareLauncher()("xdg-open", {path}))
      tolvendi::ALog.generic_log("CO-1542: the desktop opener could not be started", tlog_level::warning);
  } else if (choice == "Show in File Manager") {
    if (!share_show_items(path))
      QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(std::filesystem::path(path).parent_path().string())));
  } else if (choice == "Copy") {
    share_copy(path);
  }
}

}  // namespace

std::function<std::string(QMenu& menu)>& shareMenuRunner() {
  static std::function<std::string(QMenu&)> runner = [](QMenu& menu) {
    QWidget* window = QApplication::activeWindow();
    // Opens the menu at the middle of the window's width and a third of the way down: (450, 200)
    // inside a window of 900 by 600. Without an active window it opens at the pointer.
    const QPoint at = window ? window->mapToGlobal(QPoint(window->width() / 2, window->height() / 3)) : QCursor::pos();
    QAction* chosen = menu.exec(at);
    return chosen ? chosen->text().toStdString() : std::string();
  };
  return runner;
}

std::function<bool(const std::string&, const std::vector<std::string>&)>& shareLauncher() {
  static std::function<bool(const std::string&, const std::vector<std::string>&)> launcher =
      [](const std::string& program, const std::vector<std::string>& arguments) {
        QStringList args;
        for (const std::string& a : arguments) args << QString::fromStdString(a);
        // True means only that the program started; how it ends is not seen. The arguments go as a
        // list without a shell, so a path with spaces stays one argument.
        return QProcess::startDetached(QString::fromStdString(program), args);
      };
  return launcher;
}

std::function<QDBusConnection()>& shareBus() {
  static std::function<QDBusConnection()> bus = [] { return QDBusConnection::sessionBus(); };
  return bus;
}

std::optional<std::string> shareFileForDocument(VXMDocManager& doc) {
  if (!doc.pdf_model || doc.refuseSaveWithoutPdfModel("Share")) {
    share_fail(doc, "This PDF document is not open, so there is nothing to share.");
    return std::nullopt;
  }
  std::shared_ptr<VXMDocumentHost> host = doc.xdoc.lock();
  const std::optional<std::string> file = host ? host->fileURL() : std::nullopt;
  // The file on disk is shared as it is only when it matches what the user sees. An edited
  // document, one never saved, or one whose host is gone goes on to be assembled into a copy.
  if (file && !file->empty() && !host->isDocumentEdited()) {
    tolvendi::ALog.generic_log("CO-1542: sharing saved file " + std::filesystem::path(*file).filename().string(),
                               tlog_level::debug);
    return *file;
  }
  std::exception_ptr error;
  const std::optional<pdfm::SavedBytes> bytes = doc.pdf_model->assembleDataFullWithOptions(nullptr, &error);
  if (!bytes || bytes->empty()) {
    share_fail(doc, "The PDF writer could not assemble this document, so nothing was shared.");
    return std::nullopt;
  }
  // A private folder: the copy may hold edits nobody else should read.
  const std::filesystem::path folder =
      std::filesystem::path(share_temp_folder()) /
      (kShareFolderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
  // mkdir fails when the name already exists, so a folder that is already there is never reused,
  // and the mode applies from the moment the folder is made.
  if (::mkdir(folder.c_str(), 0700) != 0) {
    share_fail(doc, "The shared copy could not be made: " + std::error_code(errno, std::generic_category()).message() + ".");
    return std::nullopt;
  }
  const std::filesystem::path copy = folder / (doc.documentFileURL() + ".pdf");
  // The assembled document comes in two pieces, which have to be written in this order to form the
  // file.
  if (const std::error_code ec = platform::write_file_atomic(copy, {bytes->head(), bytes->tail()})) {
    share_fail(doc, "The shared copy could not be written: " + ec.message() + ".");
    return std::nullopt;
  }
  tolvendi::ALog.generic_log("CO-1542: sharing assembled copy (" + std::to_string(bytes->size()) + " bytes) as " +
                                 copy.filename().string(),
                             tlog_level::debug);
  return copy.string();
}

void removeStaleShareFolders() {
  std::error_code ec;
  // When the temporary folder cannot be listed, the error code makes the iterator an end iterator
  // and the loop does not run.
  for (const auto& entry : std::filesystem::directory_iterator(share_temp_folder(), ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code kind;
    // Only our own folders: the name, a real folder (not a link) and owned by this user.
    struct stat st {};
    if (name.rfind(kShareFolderPrefix, 0) != 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid())
      continue;
    // Only folders a day old: a copy another running instance is still
    // handing to a mail client or a file manager stays.
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(entry.path(), kind);
    // An age that cannot be read counts as a reason to keep the folder. One written 23 hours ago
    // stays, one written 25 hours ago goes.
    if (kind || std::filesystem::file_time_type::clock::now() - written < kStaleShareFolderAge) continue;
    // A failed removal is ignored; the folder still matches at the next sweep, which tries again.
    std::filesystem::remove_all(entry.path(), kind);
  }
}

void x_share_document(VXMDocManager& doc) {
  const std::optional<std::string> file = shareFileForDocument(doc);
  // The file is settled before the menu appears, so a failure has already been shown to the user
  // and no menu follows it.
  if (!file || !doc.current_vc) return;
  QMenu menu(documentWindow(doc));
  menu.setObjectName(QStringLiteral("vxm.share.menu"));
  for (const char* item : {"Email\u2026", "Open With\u2026", "Show in File Manager", "Copy"})
    menu.addAction(QString::fromUtf8(item));
  share_chosen(shareMenuRunner()(menu), *file, documentWindow(doc));
}

void registerShareCommands() {
  // The sweep lists the whole temporary folder, which can hold tens of
  // thousands of entries: it runs in the background, not before the first
  // window.
  platform::GlobalQueue::shared(platform::QualityOfService::utility).async(removeStaleShareFolders);
  // Shares may start while the sweep is still running, since a folder just made is far too young
  // for it to remove.
  VXMDocManager::registerMenuAction("x_share_document:", x_share_document);
}

}  // namespace vxm::pdfui
