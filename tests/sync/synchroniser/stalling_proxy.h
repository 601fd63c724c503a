// A proxy between the cloud client and the test cluster's Unix socket that
// can stall every connection: while stalled it forwards nothing either way
// (the client's bytes wait in the socket, no answer comes), as a link or a
// server that stopped answering without closing does. Its thread ends with it.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace synctest {

class StallingProxy {
 public:
  // Listens in folder as the server of `port` would (".s.PGSQL.<port>") and
  // connects each client to the same name in targetFolder.
  StallingProxy(const std::filesystem::path& folder, const std::filesystem::path& targetFolder,
                const std::string& port)
      : listenPath_(folder / (".s.PGSQL." + port)), targetPath_(targetFolder / (".s.PGSQL." + port)) {
    std::filesystem::create_directories(folder);
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = address(listenPath_);
    if (::bind(listen_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0) {
      ::close(listen_);
      listen_ = -1;
      return;
    }
    thread_ = std::thread([this] { run(); });
  }
  ~StallingProxy() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& p : pairs_) {
      ::close(p.client);
      ::close(p.server);
    }
    if (listen_ >= 0) ::close(listen_);
    std::error_code ec;
    std::filesystem::remove(listenPath_, ec);
  }
  bool listening() const { return listen_ >= 0; }
  void setStalled(bool stalled) { stalled_ = stalled; }
  // Connections whose client sent bytes the stall holds back and still
  // waits for the answer (seen by the proxy's thread, a moment late).
  int held() const { return held_.load(); }

 private:
  struct Pair {
    int client, server;
  };
  static sockaddr_un address(const std::filesystem::path& p) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
    return a;
  }
  // Moves what one side has to the other; false once either side closed.
  static bool pass(int from, int to) {
    char buf[65536];
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n <= 0) return false;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::send(to, buf + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL);
      if (w <= 0) return false;
      done += w;
    }
    return true;
  }
  void run() {
    while (!stop_) {
      const bool stalled = stalled_;
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      for (const auto& p : pairs_) {
        // Stalled: nothing is read, only looked at.
        fds.push_back({p.client, POLLIN | POLLRDHUP, 0});
        fds.push_back({p.server, POLLIN | POLLRDHUP, 0});
      }
      if (::poll(fds.data(), fds.size(), 20) < 0) continue;
      if (fds[0].revents & POLLIN) {
        const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
          const sockaddr_un a = address(targetPath_);
          if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            pairs_.push_back({c, s});
          } else {
            ::close(c);
            ::close(s);
          }
        }
      }
      int held = 0;
      std::vector<Pair> open;
      for (std::size_t i = 0; i < pairs_.size(); ++i) {
        const auto& c = fds[1 + 2 * i];
        const auto& s = fds[2 + 2 * i];
        if (stalled) {
          // A client that gave up (closed its end) is held no more.
          if ((c.revents & POLLIN) && !(c.revents & (POLLRDHUP | POLLHUP))) ++held;
          open.push_back(pairs_[i]);
          continue;
        }
        bool alive = true;
        if (c.revents & (POLLIN | POLLHUP | POLLERR)) alive = pass(pairs_[i].client, pairs_[i].server);
        if (alive && (s.revents & (POLLIN | POLLHUP | POLLERR))) alive = pass(pairs_[i].server, pairs_[i].client);
        if (alive) {
          open.push_back(pairs_[i]);
        } else {
          ::close(pairs_[i].client);
          ::close(pairs_[i].server);
        }
      }
      pairs_ = std::move(open);
      held_ = held;
      // While stalled, poll answers at once for held bytes: a short rest.
      if (stalled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::filesystem::path listenPath_, targetPath_;
  int listen_ = -1;
  std::atomic<bool> stop_{false}, stalled_{false};
  std::atomic<int> held_{0};
  std::vector<Pair> pairs_;  // the proxy's thread only
  std::thread thread_;
};

}  // namespace synctest
