// One GUI instance per user session and display. The first GUI launch
// listens on a local socket in the user's runtime folder ("vxm-<display>.sock"
// in $XDG_RUNTIME_DIR, or without it in the private replacement
// platform::runtime_folder() makes; the folder must be this user's and
// private); a later GUI launch hands its
// working folder and its paths and URIs to it and exits 0. A stale socket
// (nobody listening) is removed and never blocks a launch. Connections from
// another user are closed unheard (SO_PEERCRED), and a request is at most
// kMaxRequestBytes of JSON: {"cwd": "...", "args": ["...", ...]}.
#pragma once

#include <QObject>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLocalServer;

class VXMSingleInstance : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxRequestBytes = 1 << 20;

  // The socket's path for the current environment; none without a private
  // runtime folder of this user.
  static std::optional<std::string> socketPath();

  // Hands args (paths made absolute against cwd by the receiver) to a
  // running instance; true once it acknowledged them. Waits at most
  // timeoutMs.
  static bool handOver(const std::string& path, const std::string& cwd, const std::vector<std::string>& args,
                       int timeoutMs = 5000);

  // Listens at path (removing a stale socket first); false when it cannot.
  // Each accepted request reaches onRequest with its arguments resolved:
  // relative paths against the sender's folder, URIs and absolute paths as
  // they are.
  using Handler = std::function<void(const std::vector<std::string>& args)>;
  explicit VXMSingleInstance(QObject* parent = nullptr);
  ~VXMSingleInstance() override;
  bool listen(const std::string& path, Handler onRequest);
  // Stops listening and removes the socket file, so that a new launch
  // becomes the listening instance instead of handing over to this one; the
  // folders listen made to bind in are gone once it returns.
  void close();
  // The instance listening in this process, or null.
  static VXMSingleInstance* listening();

  // The arguments of a request as the receiver resolves them; none for a
  // malformed request.
  static std::optional<std::vector<std::string>> parseRequest(const std::string& json);

 private:
  QLocalServer* server_ = nullptr;
  std::string path_;  // the socket's, while listening
  // The folders the socket was bound in, and their removals on a worker.
  std::vector<std::pair<std::string, std::shared_future<void>>> foldersRemoved_;
  Handler onRequest_;
};
