#include "app/shell/single_instance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/core/global_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

std::string display_key() {
  for (const char* var : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string key;
    for (const char* p = v; *p && key.size() < 64; ++p) {
      const char c = *p;
      key.push_back((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ? c : '_');
    }
    return key;
  }
  return "nodisplay";
}

bool peer_is_this_user(qintptr fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// A listening socket at path, reachable by this user only from the moment it
// has that name: bound in a fresh private folder beside it, made owner-only,
// then moved to path (never over a file there: a stale socket makes this
// fail, as Qt's own listen does). The emptied folder is removed on a worker,
// where the disk's wait for freeing it (milliseconds with discards) delays
// nobody. -1 when it cannot be made.
int single_instance_bind(const std::string& path,
                         std::vector<std::pair<std::string, std::shared_future<void>>>& removed) {
  const std::filesystem::path target(path);
  // Named with its owner, so that one left by a killed process goes the next time.
  platform::remove_dead_owners_folders(target.parent_path());
  std::error_code ec;
  const std::optional<std::filesystem::path> owned = platform::make_owned_folder(target.parent_path(), "sock", ec);
  if (!owned) return -1;
  const std::string folder = owned->string();
  const std::string inside = folder + "/s";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A folder path longer than a socket address holds is reached through its
  // descriptor (the socket's own name, once moved, must fit as it is).
  const int folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (inside.size() < sizeof addr.sun_path)
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", inside.c_str());
  else
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/s", folder_fd);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool made = fd >= 0 && folder_fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::chmod(inside.c_str(), S_IRWXU) == 0 && ::listen(fd, 50) == 0 &&
                    !platform::rename_noreplace(inside, target);
  const int error = errno;
  if (folder_fd >= 0) ::close(folder_fd);
  if (!made) {
    if (fd >= 0) ::close(fd);
    fd = -1;
    ::unlink(inside.c_str());
  }
  auto done = std::make_shared<std::promise<void>>();
  removed.emplace_back(folder, done->get_future().share());
  platform::GlobalQueue::shared(platform::QualityOfService::utility).async([folder, done] {
    ::rmdir(folder.c_str());
    done->set_value();
  });
  errno = error;
  return fd;
}

}  // namespace

std::optional<std::string> VXMSingleInstance::socketPath() {
  const std::optional<std::filesystem::path> folder = platform::runtime_folder();
  if (!folder) return std::nullopt;
  const std::string dir = folder->string();
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return std::nullopt;
  std::string path = dir + "/vxm-" + display_key() + ".sock";
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return std::nullopt;
  return path;
}

bool VXMSingleInstance::handOver(const std::string& path, const std::string& cwd, const std::vector<std::string>& args,
                                 int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  if (!socket.waitForConnected(timeoutMs)) return false;
  const std::string request = nlohmann::json{{"cwd", cwd}, {"args", args}}.dump(-1, ' ', false,
                                                                                  nlohmann::json::error_handler_t::replace) +
                              "\n";
  if (request.size() > static_cast<std::size_t>(kMaxRequestBytes)) return false;
  socket.write(request.data(), static_cast<qint64>(request.size()));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  QByteArray reply;
  while (!reply.contains('\n')) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
    reply += socket.readAll();
    if (reply.size() > 64) return false;
  }
  return reply.startsWith("ok\n");
}

std::optional<std::vector<std::string>> VXMSingleInstance::parseRequest(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto cwd = j.find("cwd");
  auto args = j.find("args");
  if (cwd == j.end() || !cwd->is_string() || args == j.end() || !args->is_array()) return std::nullopt;
  const std::filesystem::path base = cwd->get<std::string>();
  std::vector<std::string> out;
  for (const auto& a : *args) {
    if (!a.is_string()) return std::nullopt;
    const std::string s = a.get<std::string>();
    if (s.empty()) continue;
    const bool uri = s.find("://") != std::string::npos || s.rfind("file:", 0) == 0;
    if (uri || s[0] == '/') {
      out.push_back(s);
    } else if (base.is_absolute()) {
      out.push_back((base / s).lexically_normal().string());
    }  // a relative path without a folder to resolve it in is dropped
  }
  return out;
}

namespace {
VXMSingleInstance* g_listening = nullptr;
}

VXMSingleInstance::VXMSingleInstance(QObject* parent) : QObject(parent) {}

VXMSingleInstance::~VXMSingleInstance() { close(); }

VXMSingleInstance* VXMSingleInstance::listening() { return g_listening; }

void VXMSingleInstance::close() {
  if (server_ && server_->isListening()) {
    server_->close();
    ::unlink(path_.c_str());  // the socket was bound under another name, which Qt removes
  }
  if (g_listening == this) g_listening = nullptr;
  // A removal the worker has not made yet is made here (the worker's then
  // finds nothing), so that nothing of the instance is left in the folder.
  for (auto& [folder, removed] : foldersRemoved_)
    if (removed.wait_for(std::chrono::seconds(0)) != std::future_status::ready) ::rmdir(folder.c_str());
  foldersRemoved_.clear();
}

bool VXMSingleInstance::listen(const std::string& path, Handler onRequest) {
  onRequest_ = std::move(onRequest);
  server_ = new QLocalServer(this);
  int fd = single_instance_bind(path, foldersRemoved_);
  if (fd < 0) {
    // Nobody answered (the caller tried to hand over first): a stale socket.
    QLocalServer::removeServer(QString::fromStdString(path));
    fd = single_instance_bind(path, foldersRemoved_);
  }
  if (fd < 0 || !server_->listen(qintptr(fd))) {
    const std::string why = fd < 0 ? std::strerror(errno) : server_->errorString().toStdString();
    if (fd >= 0) ::close(fd);
    tolvendi::ALog.generic_log("single instance: cannot listen on " + path + ": " + why, tolvendi::tlog_level::warning);
    return false;
  }
  path_ = path;
  g_listening = this;
  QObject::connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      if (!peer_is_this_user(s->socketDescriptor())) {
        s->abort();
        s->deleteLater();
        continue;
      }
      QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      auto* buffer = new QByteArray;
      QObject::connect(s, &QObject::destroyed, [buffer] { delete buffer; });
      QObject::connect(s, &QLocalSocket::readyRead, this, [this, s, buffer] {
        *buffer += s->readAll();
        if (buffer->size() > kMaxRequestBytes) {
          s->abort();
          return;
        }
        const qsizetype end = buffer->indexOf('\n');
        if (end < 0) return;
        const std::optional<std::vector<std::string>> args = parseRequest(buffer->left(end).toStdString());
        if (!args) {
          s->abort();
          return;
        }
        s->write("ok\n");
        s->flush();
        s->disconnectFromServer();
        if (onRequest_) onRequest_(*args);
      });
    }
  });
  return true;
}
