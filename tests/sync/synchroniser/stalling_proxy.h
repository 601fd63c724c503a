// A proxy between the cloud client and the test cluster's Unix socket that
// can stall every connection: while stalled it forwards nothing either way
// (what a side sent is held, no answer comes), as a link or a server that
// stopped answering without closing does. Each direction of a connection has
// a thread of its own (one side's full socket never blocks the other); they
// end with the proxy. It can also lose the connections open now, as a
// dropped route does: nothing passes on them again, either way, and nothing
// closes them, while new connections pass.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <thread>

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
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~StallingProxy() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    std::lock_guard lock(mu_);
    for (auto& c : conns_) {
      ::shutdown(c.client, SHUT_RDWR);
      ::shutdown(c.server, SHUT_RDWR);
    }
    for (auto& c : conns_) {
      c.up.join();
      c.down.join();
      ::close(c.client);
      ::close(c.server);
    }
    if (listen_ >= 0) ::close(listen_);
    std::error_code ec;
    std::filesystem::remove(listenPath_, ec);
  }
  bool listening() const { return listen_ >= 0; }
  void setStalled(bool stalled) { stalled_ = stalled; }
  // The connections open now are lost for good (new ones are not).
  void loseConnections() {
    std::lock_guard lock(mu_);
    lostBelow_ = nextSerial_;
  }
  // Connections whose client sent bytes the stall holds back and that still
  // wait for the answer (the client has not closed its end).
  int held() const { return held_.load(); }

 private:
  struct Conn {
    int client = -1, server = -1;
    std::thread up, down;
  };
  static sockaddr_un address(const std::filesystem::path& p) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
    return a;
  }
  static bool closedByPeer(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
  }
  // One direction: read, hold while stalled, write; ends when either side closes.
  void forward(int from, int to, bool fromClient, std::uint64_t serial) {
    const auto lost = [&] { return serial < lostBelow_.load(); };
    char buf[65536];
    while (!stop_) {
      const ssize_t n = ::read(from, buf, sizeof buf);
      if (n <= 0) break;
      bool counted = false;
      while ((stalled_ || lost()) && !stop_) {
        const bool waiting = fromClient && !closedByPeer(from);
        if (waiting != counted) {
          held_ += waiting ? 1 : -1;
          counted = waiting;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (counted) --held_;
      ssize_t done = 0;
      while (done < n) {
        const ssize_t w = ::send(to, buf + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL);
        if (w <= 0) break;
        done += w;
      }
      if (done < n) break;
    }
    if (!lost()) ::shutdown(to, SHUT_WR);
  }
  void acceptLoop() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_un a = address(targetPath_);
      if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(c);
        ::close(s);
        continue;
      }
      std::lock_guard lock(mu_);
      Conn& conn = conns_.emplace_back();
      conn.client = c;
      conn.server = s;
      const std::uint64_t serial = nextSerial_++;
      conn.up = std::thread([this, c, s, serial] { forward(c, s, true, serial); });
      conn.down = std::thread([this, c, s, serial] { forward(s, c, false, serial); });
    }
  }

  std::filesystem::path listenPath_, targetPath_;
  int listen_ = -1;
  std::atomic<bool> stop_{false}, stalled_{false};
  std::atomic<int> held_{0};
  std::uint64_t nextSerial_ = 0;  // under mu_
  std::atomic<std::uint64_t> lostBelow_{0};
  std::mutex mu_;
  std::list<Conn> conns_;  // closed with the proxy (a test makes few)
  std::thread acceptor_;
};

}  // namespace synctest
