#include "services/mcp/http_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace {

constexpr const char* kNotFound = "Not found. The MCP endpoint is POST /mcp.";
constexpr const char* kGetRefused = "GET (the SSE stream) is not supported; POST JSON-RPC messages to /mcp.";

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The owners of the system's IPv4 TCP sockets, by their two ends, read from
// /proc/net/tcp once for a batch of connections to check (and read again
// once for a socket the first reading did not list yet).
class SocketOwners {
 public:
  // The uid owning the socket whose local end is `local` and remote end
  // `remote`; nothing when no such socket is listed.
  std::optional<uid_t> owner(const sockaddr_in& local, const sockaddr_in& remote) {
    const std::string key = ends(local, remote);
    for (int reading = 0; reading < 2; ++reading) {
      if (!loaded_ || reading == 1) load();
      if (const auto it = owners_.find(key); it != owners_.end()) return it->second;
    }
    return std::nullopt;
  }

 private:
  static std::string ends(const sockaddr_in& local, const sockaddr_in& remote) {
    char text[64];
    std::snprintf(text, sizeof text, "%08X:%04X %08X:%04X", local.sin_addr.s_addr, ntohs(local.sin_port),
                  remote.sin_addr.s_addr, ntohs(remote.sin_port));
    return text;
  }
  void load() {
    loaded_ = true;
    owners_.clear();
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column titles
    while (std::getline(table, line)) {
      // "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt   uid ..."
      const std::size_t colon = line.find(": ");
      if (colon == std::string::npos || line.size() < colon + 2 + 27) continue;
      char st[8], queues[40], timer[40];
      unsigned long retransmits = 0, uid = 0;
      if (std::sscanf(line.c_str() + colon + 2 + 27, " %7s %39s %39s %lx %lu", st, queues, timer, &retransmits,
                      &uid) == 5)
        owners_[line.substr(colon + 2, 27)] = static_cast<uid_t>(uid);
    }
  }
  bool loaded_ = false;
  std::unordered_map<std::string, uid_t> owners_;
};

// True when the connection's peer socket belongs to the account `uid`.
bool peerIsUser(int fd, uid_t uid, SocketOwners& owners) {
  sockaddr_in mine{}, peer{};
  socklen_t n1 = sizeof mine, n2 = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &n1) != 0) return false;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n2) != 0) return false;
  // The client's socket: its local end is our peer, its remote end is us.
  const auto owner = owners.owner(peer, mine);
  return owner && *owner == uid;
}

}  // namespace

bool isLocalOrigin(std::string_view origin) {
  const std::string o = lowered(origin);
  std::string_view rest = o;
  if (rest.starts_with("http://")) rest.remove_prefix(7);
  else if (rest.starts_with("https://")) rest.remove_prefix(8);
  else return false;
  for (std::string_view host : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
    if (!rest.starts_with(host)) continue;
    std::string_view tail = rest.substr(host.size());
    if (tail.empty()) return true;
    if (tail[0] != ':' || tail.size() == 1) return false;
    return std::all_of(tail.begin() + 1, tail.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

namespace {

// An IPv4 address of the loopback network, 127.0.0.0/8, as four decimal
// octets.
bool isLoopbackIPv4(std::string_view host) {
  int octets = 0;
  while (true) {
    const std::size_t dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    const int value = std::stoi(std::string(part));
    if (value > 255 || (octets == 0 && value != 127)) return false;
    ++octets;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return octets == 4;
}

}  // namespace

bool isLocalHost(std::string_view hostHeader, std::uint16_t port) {
  const std::string h = lowered(hostHeader);
  std::string_view host = h, portText;
  if (host.starts_with("[")) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    portText = host.substr(close + 1);
    host = host.substr(0, close + 1);
  } else {
    const std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
      portText = host.substr(colon);
      host = host.substr(0, colon);
    }
  }
  if (host != "localhost" && host != "[::1]" && !isLoopbackIPv4(host)) return false;
  if (portText.empty()) return port == 80;
  portText.remove_prefix(1);  // the ':'
  if (portText.empty() || portText.size() > 5 ||
      !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::stoi(std::string(portText)) == port;
}

std::string newSessionID() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  std::uniform_int_distribution<unsigned> nibble(0, 15);
  std::string id;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    unsigned v = nibble(gen);
    if (i == 12) v = 4;                       // version 4
    if (i == 16) v = 8 | (v & 3);             // variant 10xx
    id += "0123456789ABCDEF"[v];
  }
  return id;
}

// ---------------------------------------------------------------------------
// The sessions' turns: each session's jobs run one after another, on worker
// threads made as they are needed (up to kMaxWorkers), the sessions side by
// side.

class VXMMCPHTTPServer::Turns {
 public:
  explicit Turns(std::size_t maxWorkers) : maxWorkers_(std::max<std::size_t>(1, maxWorkers)) {}
  ~Turns() {
    {
      std::lock_guard lock(m_);
      quit_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  Turns(const Turns&) = delete;
  Turns& operator=(const Turns&) = delete;

  void submit(const std::string& session, std::function<void()> job) {
    std::lock_guard lock(m_);
    Queue& q = queues_[session];
    q.jobs.push_back(std::move(job));
    if (q.scheduled) return;
    q.scheduled = true;
    ready_.push_back(session);
    if (idle_ == 0 && workers_.size() < maxWorkers_) workers_.emplace_back([this] { work(); });
    else cv_.notify_one();
  }

 private:
  struct Queue {
    std::deque<std::function<void()>> jobs;
    bool scheduled = false;  // in ready_ or running
  };

  void work() {
    std::unique_lock lock(m_);
    for (;;) {
      ++idle_;
      cv_.wait(lock, [&] { return quit_ || !ready_.empty(); });
      --idle_;
      if (ready_.empty()) return;  // quitting, nothing left
      const std::string session = std::move(ready_.front());
      ready_.pop_front();
      Queue& q = queues_[session];
      std::function<void()> job = std::move(q.jobs.front());
      q.jobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      Queue& after = queues_[session];
      if (after.jobs.empty()) queues_.erase(session);
      else ready_.push_back(session);  // behind the sessions waiting: turns are fair
    }
  }

  const std::size_t maxWorkers_;
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, Queue> queues_;
  std::deque<std::string> ready_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool quit_ = false;
};

// ---------------------------------------------------------------------------
// The serving thread: a poll loop over a wake-up pipe, the listener and the
// connections. Commands from other threads run on it between polls.

namespace {

// The process's open-file limit, raised to its hard limit the first time.
std::size_t openFileLimit() {
  static const std::size_t limit = [] {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return std::size_t(1024);
    if (r.rlim_cur < r.rlim_max) {
      rlimit raised = r;
      raised.rlim_cur = r.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : r.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
    }
    return r.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : std::size_t(r.rlim_cur);
  }();
  return limit;
}

// How long after a refusal a connection's further bytes are read and
// dropped, and how many at most.
constexpr std::chrono::seconds kDrainTime{2};
constexpr std::size_t kDrainBytes = std::size_t(64) << 20;

}  // namespace

struct VXMMCPHTTPServer::Loop {
  using Clock = std::chrono::steady_clock;
  struct Connection {
    std::uint64_t id = 0;
    int fd = -1;
    std::uint16_t localPort = 0;
    std::string in, out;
    std::size_t sent = 0;  // of `out`
    bool reading = true;   // false once a reply asked for close, or the peer finished
    bool awaiting = false; // its request is being answered on a worker
    bool draining = false; // answered and shut for writing: its bytes are dropped
    std::size_t drained = 0;
    Clock::time_point lastActive;  // the last byte read or written
    Clock::time_point lastWrite;   // the last byte of a reply taken by the peer (or when one began waiting)
    // The request on its way in: when its window began and its bytes since.
    Clock::time_point windowStart;
    std::size_t windowBytes = 0;
    Clock::time_point requestStart;
    // How far `in` is known to hold no complete request: the bytes searched
    // for the end of the head, or once the head is in, the bytes the whole
    // request needs. Each read then costs only its own bytes, not the
    // buffer's.
    std::size_t searched = 0, needed = 0;
    // A call waiting for its client's roots, and until when.
    std::optional<Reply::Held> held;
    Clock::time_point heldUntil;
    std::size_t unsent() const { return out.size() - sent; }
    bool idle() const { return in.empty() && unsent() == 0 && !held && !awaiting; }
    // Takes its next request now: nothing in the way.
    bool takesRequests() const { return reading && !draining && !held && !awaiting && unsent() <= kMaxUnsentBytes; }
  };

  explicit Loop(VXMMCPHTTPServer& owner) : owner(owner) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw StartError("Could not create the serving thread's pipe.");
    wakeRead = fds[0];
    wakeWrite = fds[1];
    thread = std::thread([this] { run(); });
  }

  ~Loop() {
    halt();
    for (auto& c : conns) ::close(c.fd);
    if (listenFd >= 0) ::close(listenFd);
    ::close(wakeRead);
    ::close(wakeWrite);
  }

  // Ends the serving thread (nothing is served after).
  void halt() {
    if (!thread.joinable()) return;
    perform([this] { quit = true; });
    thread.join();
  }

  // Runs task on the serving thread and waits for it (inline when called
  // there); false when it did not run within the timeout.
  bool perform(std::function<void()> task, std::chrono::milliseconds timeout = std::chrono::hours(1)) {
    if (std::this_thread::get_id() == thread.get_id()) {
      task();
      return true;
    }
    auto done = std::make_shared<bool>(false);
    post([this, task = std::move(task), done] {
      task();
      std::lock_guard inner(m);
      *done = true;
      cv.notify_all();
    });
    std::unique_lock lock(m);
    return cv.wait_for(lock, timeout, [&] { return *done; });
  }

  // Runs task on the serving thread soon, without waiting.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(m);
      commands.push_back(std::move(task));
    }
    const char b = 1;
    (void)!::write(wakeWrite, &b, 1);
  }

  // Whether the connection has a complete request waiting to be answered.
  static bool hasWork(const Connection& c) { return c.takesRequests() && !c.in.empty() && c.in.size() >= c.needed; }

  // The memory the connections' buffers take (what they hold, as grown).
  std::size_t inputHeld() const {
    std::size_t n = 0;
    for (const auto& c : conns) n += c.in.capacity();
    return n;
  }
  std::size_t outputHeld() const {
    std::size_t n = 0;
    for (const auto& c : conns) n += c.out.capacity();
    return n;
  }

  void run() {
    while (!quit) {
      std::vector<pollfd> fds;
      std::vector<std::uint64_t> ids;  // of the connections polled, in order
      fds.push_back({wakeRead, POLLIN, 0});
      if (listenFd >= 0) fds.push_back({listenFd, POLLIN, 0});
      const std::size_t first = fds.size();
      bool pending = false;
      // Input past the read-ahead is taken only while the buffers of all
      // connections together have room; the room is spent as it is read.
      const std::size_t held = inputHeld();
      inputRoom = held < kMaxInputBuffered ? kMaxInputBuffered - held : 0;
      for (auto& c : conns) {
        fds.push_back({c.fd, static_cast<short>((wantsInput(c) ? POLLIN : 0) | (c.unsent() ? POLLOUT : 0)), 0});
        ids.push_back(c.id);
        pending = pending || hasWork(c);
      }
      ::poll(fds.data(), fds.size(), pending ? 0 : conns.empty() ? 1000 : 100);

      if (fds[0].revents & POLLIN) {
        char drain[64];
        while (::read(wakeRead, drain, sizeof drain) > 0) {
        }
      }
      runCommands();
      if (quit) break;
      // A command may have replaced the listener or the connections: act
      // only on what the poll saw and is still there.
      if (first == 2 && listenFd >= 0 && fds[1].fd == listenFd && (fds[1].revents & POLLIN)) acceptAll();
      std::unordered_map<std::uint64_t, std::size_t> at;
      for (std::size_t i = 0; i < conns.size(); ++i) at.emplace(conns[i].id, i);
      std::unordered_set<int> gone;
      for (std::size_t i = first; i < fds.size(); ++i) {
        const auto it = at.find(ids[i - first]);
        if (it == at.end() || !fds[i].revents) continue;
        Connection& c = conns[it->second];
        if (!service(c, fds[i].revents)) gone.insert(c.fd);
      }
      // One request a connection a turn, so a client that pipelines many
      // holds up nobody for longer than one call.
      std::size_t output = outputHeld();
      for (std::size_t i = 0; i < conns.size(); ++i) {
        Connection& c = conns[i];
        if (!hasWork(c) || gone.contains(c.fd)) continue;
        if (output >= kMaxOutputBuffered) {
          makeRoomForOutput(gone);
          output = 0;
          for (const auto& other : conns)
            if (!gone.contains(other.fd)) output += other.out.capacity();
          if (gone.contains(c.fd)) continue;
        }
        const std::size_t before = c.out.capacity();
        if (!answerOne(c)) gone.insert(c.fd);
        output += c.out.capacity() - std::min(before, c.out.capacity());
      }
      const auto now = Clock::now();
      for (auto& c : conns) {
        if (gone.contains(c.fd)) continue;
        if (c.held && now >= c.heldUntil) {
          resumeHeld(c, /*timedOut=*/true);
        } else if (c.draining) {
          if (now - c.lastActive > kDrainTime || c.drained > kDrainBytes) gone.insert(c.fd);
        } else if (c.unsent() && now - c.lastWrite > owner.idleTimeout_) {
          gone.insert(c.fd);  // its replies go unread
        } else if (c.idle() && now - c.lastActive > owner.idleTimeout_) {
          gone.insert(c.fd);
        } else if (!c.in.empty() && c.takesRequests() && (c.needed == 0 || c.in.size() < c.needed) &&
                   now - c.windowStart >= owner.rateWindow_) {
          // A request on its way in: it must keep coming at the least rate.
          const double seconds = std::chrono::duration<double>(now - c.windowStart).count();
          if (double(c.windowBytes) < double(kMinRequestRate) * seconds) {
            refuse(c, textResponse(408, "Request timeout: the request arrived slower than " +
                                            std::to_string(kMinRequestRate) +
                                            " bytes a second, and was refused."));
          } else {
            c.windowStart = now;
            c.windowBytes = 0;
          }
        }
      }
      for (auto& c : conns)
        if (c.unsent() && !gone.contains(c.fd) && !flush(c)) gone.insert(c.fd);
      if (!gone.empty()) {
        for (int fd : gone) ::close(fd);
        std::erase_if(conns, [&](const Connection& c) { return gone.contains(c.fd); });
      }
    }
  }

  // Whether the connection's input is read now: a little always; beyond
  // that only for a request being taken, while there is room.
  bool wantsInput(const Connection& c) const {
    return c.draining || (c.reading && (c.in.size() < kReadAhead || (c.takesRequests() && inputRoom > 0)));
  }

  void runCommands() {
    std::deque<std::function<void()>> todo;
    {
      std::lock_guard lock(m);
      todo.swap(commands);
    }
    for (auto& t : todo) t();
  }

  // What closing a connection costs its client, least first: one being
  // drained, an idle one, one whose replies go unread, one sending a
  // request; within each, the one that has waited longest. Connections
  // being answered are not closed.
  std::optional<std::pair<int, Clock::duration>> closingCost(const Connection& c, Clock::time_point now) const {
    if (c.awaiting || c.held) return std::nullopt;
    if (c.draining) return std::pair{0, Clock::duration::zero() - (now - c.lastActive)};
    if (c.idle()) return std::pair{1, Clock::duration::zero() - (now - c.lastActive)};
    if (c.unsent()) return std::pair{2, Clock::duration::zero() - (now - c.lastWrite)};
    return std::pair{3, Clock::duration::zero() - (now - c.requestStart)};
  }

  // Room for one more connection; false when every connection is being
  // answered.
  bool makeRoom() {
    const auto now = Clock::now();
    auto victim = conns.end();
    std::pair<int, Clock::duration> least{};
    for (auto it = conns.begin(); it != conns.end(); ++it) {
      const auto cost = closingCost(*it, now);
      if (cost && (victim == conns.end() || *cost < least)) {
        victim = it;
        least = *cost;
      }
    }
    if (victim == conns.end()) return false;
    closeConnection(victim->fd);
    return true;
  }

  // Replies unread past the bound in all: the connection whose replies went
  // unread longest closes.
  void makeRoomForOutput(std::unordered_set<int>& gone) {
    auto victim = conns.end();
    for (auto it = conns.begin(); it != conns.end(); ++it)
      if (it->unsent() && !gone.contains(it->fd) && (victim == conns.end() || it->lastWrite < victim->lastWrite))
        victim = it;
    if (victim != conns.end()) gone.insert(victim->fd);
  }

  void acceptAll() {
    SocketOwners owners;  // read once for the connections waiting now
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      const uid_t served = owner.servedUser_.value_or(::geteuid());
      if (!peerIsUser(fd, served, owners) || (conns.size() >= owner.connectionLimit() && !makeRoom())) {
        ::close(fd);
        continue;
      }
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketSendBuffer, sizeof kSocketSendBuffer);
      sockaddr_in local{};
      socklen_t n = sizeof local;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n);
      Connection c;
      c.id = nextConnection++;
      c.fd = fd;
      c.localPort = ntohs(local.sin_port);
      c.lastActive = c.lastWrite = c.windowStart = c.requestStart = Clock::now();
      conns.push_back(std::move(c));
    }
  }

  // Writes what is waiting; false when the connection failed.
  bool flush(Connection& c) {
    while (c.unsent()) {
      const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.unsent(), MSG_NOSIGNAL);
      if (n > 0) {
        c.sent += static_cast<std::size_t>(n);
        c.lastActive = c.lastWrite = Clock::now();
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;
      } else {
        return false;
      }
    }
    // All sent: the buffer goes (a large one gives its memory back).
    if (c.out.capacity() > kMaxUnsentBytes) std::string().swap(c.out);
    else c.out.clear();
    c.sent = 0;
    if (!c.reading && !c.awaiting && !c.held) {
      if (!c.draining) return false;  // closed once its last reply is out
      ::shutdown(c.fd, SHUT_WR);
    }
    return true;
  }

  // Reads and writes; false when the connection is to be closed.
  bool service(Connection& c, short revents) {
    if (revents & (POLLERR | POLLNVAL)) return false;
    // The room may have been spent on connections served before this one.
    if ((c.reading || c.draining) && (revents & (POLLIN | POLLHUP)) && wantsInput(c)) {
      char chunk[65536];
      const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
      if (n > 0 && !c.draining) inputRoom -= std::min(inputRoom, static_cast<std::size_t>(n));
      if (n > 0) {
        c.lastActive = Clock::now();
        if (c.draining) {
          c.drained += static_cast<std::size_t>(n);
        } else {
          if (c.in.empty()) {
            c.requestStart = c.windowStart = c.lastActive;
            c.windowBytes = 0;
          }
          c.in.append(chunk, static_cast<std::size_t>(n));
          c.windowBytes += static_cast<std::size_t>(n);
          if (!c.held && !c.awaiting) findRequest(c);
        }
      } else if (n == 0) {
        if (c.draining) return c.unsent() > 0;
        c.reading = false;  // the peer finished sending: flush what is answered, then close
        if (!c.unsent() && !c.held && !c.awaiting) return false;
      } else if (errno != EAGAIN && errno != EINTR) {
        return false;
      }
    }
    if (c.unsent() && !flush(c)) return false;
    return c.reading || c.draining || c.unsent() || c.held || c.awaiting;
  }

  // Works out whether `in` holds a complete request (sets `needed` to the
  // bytes it takes when known).
  void findRequest(Connection& c) {
    if (c.needed != 0) return;
    constexpr std::string_view kHeadEnd = "\r\n\r\n";
    const std::string_view in = c.in;
    const std::size_t end = in.find(kHeadEnd, c.searched > 3 ? c.searched - 3 : 0);
    if (end == std::string_view::npos) {
      c.searched = in.size();
      // A head past its limit is framed (as refused) at once.
      if (in.size() > kMaxHeadBytes + kHeadEnd.size()) c.needed = in.size();
      return;
    }
    // A declared body is waited for as a whole (one over the limit is
    // refused at once); a chunked one is framed as its chunks arrive.
    const std::uint64_t declared = declaredBodyLength(in).value_or(0);
    const bool chunked = lowered(in.substr(0, end)).find("\r\ntransfer-encoding:") != std::string::npos;
    c.needed = end + kHeadEnd.size() + (chunked || declared > kMaxBodyBytes ? 0 : std::size_t(declared));
  }

  // A refusal after which the client's further bytes are dropped.
  void refuse(Connection& c, std::string bytes) {
    c.out += bytes;
    c.reading = false;
    c.draining = true;
    std::string().swap(c.in);
    c.searched = c.needed = 0;
  }

  // Answers the request at the front of `in`; false when the connection is
  // to be closed unanswered.
  bool answerOne(Connection& c) {
    std::size_t needMore = 0;
    auto framed = frameRequest(c.in, &needMore);
    if (!framed) {
      // A chunked body still arriving: nothing more is tried until the
      // bytes it waits for are in.
      if (c.in.size() > kMaxBuffered) return false;
      c.needed = needMore;
      return true;
    }
    const HTTPRequest& request = framed->first;
    c.in.erase(0, framed->second);
    if (c.in.empty() && c.in.capacity() > kReadAhead) std::string().swap(c.in);
    c.searched = c.needed = 0;
    c.requestStart = c.windowStart = Clock::now();
    c.windowBytes = c.in.size();
    Reply reply = owner.routeRequest(request, c.localPort);
    if (reply.deferred) {
      // The dispatch runs on the session's turn; its answer comes back here.
      c.awaiting = true;
      c.lastWrite = Clock::now();
      const std::uint64_t id = c.id;
      owner.turns_->submit(reply.session, [this, id, work = std::move(reply.deferred)] {
        Reply done = work();
        post([this, id, done = std::move(done)]() mutable { complete(id, std::move(done)); });
      });
      return true;
    }
    apply(c, std::move(reply));
    return true;
  }

  // A reply's bytes and what follows them on its connection.
  void apply(Connection& c, Reply reply) {
    c.out += reply.bytes;
    c.lastWrite = c.windowStart = Clock::now();
    c.windowBytes = 0;
    if (reply.held) {
      c.held = std::move(reply.held);
      c.heldUntil = Clock::now() + owner.rootsTimeout_;
    }
    if (reply.close) {
      c.reading = false;
      if (reply.drain) c.draining = true;
      std::string().swap(c.in);
    }
    if (reply.rootsArrived)
      for (auto& other : conns)
        if (other.held && other.held->session == *reply.rootsArrived) resumeHeld(other, false);
    if (c.takesRequests() && !c.in.empty()) findRequest(c);
  }

  // A worker's answer for connection `id` (gone meanwhile: dropped, though
  // the roots it brought still let held calls go on).
  void complete(std::uint64_t id, Reply reply) {
    const auto it = std::find_if(conns.begin(), conns.end(), [&](const Connection& c) { return c.id == id; });
    if (it == conns.end()) {
      if (reply.rootsArrived)
        for (auto& other : conns)
          if (other.held && other.held->session == *reply.rootsArrived) resumeHeld(other, false);
      return;
    }
    it->awaiting = false;
    apply(*it, std::move(reply));
    if (it->unsent() && !flush(*it)) closeConnection(it->fd);
  }

  // Answers a held call on its event stream, on its session's turn.
  void resumeHeld(Connection& c, bool timedOut) {
    Reply::Held held = std::move(*c.held);
    c.held.reset();
    c.awaiting = true;
    c.lastActive = c.lastWrite = Clock::now();
    const std::uint64_t id = c.id;
    const std::string session = held.session;
    owner.turns_->submit(session, [this, id, timedOut, held = std::move(held)] {
      Reply done(owner.resume(held, timedOut));
      post([this, id, done = std::move(done)]() mutable { complete(id, std::move(done)); });
    });
  }

  void closeConnection(int fd) {
    ::close(fd);
    std::erase_if(conns, [fd](const Connection& c) { return c.fd == fd; });
  }

  VXMMCPHTTPServer& owner;
  std::thread thread;
  int wakeRead = -1, wakeWrite = -1;
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> commands;
  bool quit = false;  // serving thread only
  int listenFd = -1;  // serving thread only
  std::uint64_t nextConnection = 1;
  std::size_t inputRoom = 0;  // serving thread only, this turn's
  std::vector<Connection> conns;
};

// ---------------------------------------------------------------------------

VXMMCPHTTPServer& VXMMCPHTTPServer::shared() {
  static VXMMCPHTTPServer server([](const json& message) { return VXMMCPServer::shared().handleMessageText(message); });
  static const bool ends = [] {
    server.setSessionEndHandler([](ClientContext& client) { VXMMCPServer::shared().endClient(client); });
    return true;
  }();
  (void)ends;
  return server;
}

VXMMCPHTTPServer::VXMMCPHTTPServer(MessageHandler handler) : handler_(std::move(handler)) {}

VXMMCPHTTPServer::~VXMMCPHTTPServer() {
  // The serving thread ends first, so that the workers finishing their
  // calls hand their answers to nobody; then the workers; then the sockets.
  if (loop_) loop_->halt();
  turns_.reset();
  loop_.reset();
}

std::size_t VXMMCPHTTPServer::connectionLimit() const {
  const std::size_t limit = connectionLimit_.load();
  return limit ? limit : maxConnections_;
}

void VXMMCPHTTPServer::start(std::uint16_t port) {
  stop();
  const std::string where = "127.0.0.1:" + std::to_string(port);
  if (port == 0) throw StartError("Invalid port 0.");
  // Every connection takes a file: the pool stays below the limit, with
  // room left for the files the tools open.
  const std::size_t files = openFileLimit();
  connectionLimit_ = std::max<std::size_t>(1, std::min(maxConnections_, files > kReservedFiles * 2
                                                                            ? files - kReservedFiles
                                                                            : files / 2));
  if (!turns_) turns_ = std::make_unique<Turns>(kMaxWorkers);
  if (!loop_) loop_ = std::make_unique<Loop>(*this);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw StartError("Could not create the listener on " + where + ": " + std::strerror(errno));
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Inherited by every accepted connection (set before listen, so that the
  // window it offers is known from the start).
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketReceiveBuffer, sizeof kSocketReceiveBuffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    throw StartError("Could not listen on " + where + " (" + reason + "). Is the port already in use?");
  }
  const bool ready = loop_->perform([this, fd] { loop_->listenFd = fd; }, std::chrono::seconds(5));
  if (!ready) {
    loop_->perform([this, fd] {
      if (loop_->listenFd == fd) loop_->listenFd = -1;
      ::close(fd);
    });
    throw StartError("Could not listen on " + where + " (timed out). Is the port already in use?");
  }
  std::lock_guard lock(stateLock_);
  runningPort_ = port;
}

void VXMMCPHTTPServer::stop() {
  if (loop_)
    loop_->perform([this] {
      if (loop_->listenFd >= 0) ::close(loop_->listenFd);
      loop_->listenFd = -1;
    });
  {
    std::lock_guard lock(stateLock_);
    runningPort_.reset();
    sessionID_.reset();
  }
  std::map<std::string, Session> ended;
  {
    std::lock_guard lock(clientsLock_);
    ended.swap(clientsBySession_);
  }
  for (auto& [id, session] : ended) endSession(id, std::move(session.context));
}

std::optional<std::uint16_t> VXMMCPHTTPServer::runningPort() const {
  std::lock_guard lock(stateLock_);
  return runningPort_;
}

std::optional<std::string> VXMMCPHTTPServer::sessionID() const {
  std::lock_guard lock(stateLock_);
  return sessionID_;
}

std::vector<VXMMCPHTTPServer::Client> VXMMCPHTTPServer::recentClients(double seconds) const {
  const auto now = std::chrono::system_clock::now();
  std::vector<Client> out;
  {
    std::lock_guard lock(clientsLock_);
    for (const auto& [id, session] : clientsBySession_)
      if (std::chrono::duration<double>(now - session.client.lastSeen).count() <= seconds)
        out.push_back(session.client);
  }
  std::stable_sort(out.begin(), out.end(), [](const Client& a, const Client& b) { return a.lastSeen > b.lastSeen; });
  return out;
}

std::shared_ptr<ClientContext> VXMMCPHTTPServer::sessionContext(const std::string& sessionID) {
  std::lock_guard lock(clientsLock_);
  const auto it = clientsBySession_.find(sessionID);
  return it == clientsBySession_.end() ? nullptr : it->second.context;
}

void VXMMCPHTTPServer::endSession(const std::string& sessionID, std::shared_ptr<ClientContext> context) {
  if (!context || !sessionEnded_) return;
  auto job = [handler = sessionEnded_, context] { handler(*context); };
  // On the session's own turn: after any call of it still running.
  if (turns_) turns_->submit(sessionID, std::move(job));
  else job();
}

namespace {

constexpr const char* kSessionHeader = "mcp-session-id";

Reply jsonError(int status, int code, const std::string& message, bool close = false) {
  return {jsonResponse(status, rpcError(nullptr, code, message)), close};
}

// A refusal after which the rest of the client's bytes cannot be framed:
// the connection closes once they are drained.
Reply refusal(int status, const std::string& text) {
  Reply r{textResponse(status, text), true};
  r.drain = true;
  return r;
}

}  // namespace

Reply VXMMCPHTTPServer::route(const HTTPRequest& request, std::optional<std::uint16_t> port) {
  Reply reply = routeRequest(request, port);
  if (reply.deferred) {
    Reply done = reply.deferred();
    return done;
  }
  return reply;
}

Reply VXMMCPHTTPServer::routeRequest(const HTTPRequest& request, std::optional<std::uint16_t> port) {
  const HeaderMap allow{{"Allow", "POST, DELETE"}};
  if (request.method.empty()) return {textResponse(400, "Bad request."), true};
  // Refused framings: the rest of the connection's bytes cannot be framed.
  if (request.refusal == 413)
    return refusal(413, "The request body is over the limit of " + std::to_string(kMaxBodyBytes >> 20) + " MiB.");
  if (request.refusal == 431)
    return refusal(431, "The request's head (its line and headers) is over the limit of " +
                            std::to_string(kMaxHeadBytes >> 10) + " KiB.");
  if (request.refusal == 501)
    return refusal(501, "Only the chunked transfer coding is read; send a Content-Length instead.");
  if (request.refusal) return refusal(400, "Bad request: the body's framing is malformed.");
  // Two Hosts could each be read as the one that counts.
  if (std::find(request.repeated.begin(), request.repeated.end(), "host") != request.repeated.end())
    return {textResponse(400, "Bad request: the request has more than one Host header."), false};
  // A page of another site that a rebinding name points here names that
  // site in its Host: only this server's own name and port are served.
  const std::uint16_t served = port ? *port : runningPort().value_or(0);
  const auto host = request.headers.find("host");
  if (host == request.headers.end() || !isLocalHost(host->second, served))
    return {textResponse(403, "Forbidden: the Host header must name this server (127.0.0.1:" + std::to_string(served) +
                                  " or localhost:" + std::to_string(served) + ")."),
            false};
  if (auto it = request.headers.find("origin"); it != request.headers.end() && !isLocalOrigin(it->second))
    return {textResponse(403, "Forbidden: non-local Origin."), false};
  if (request.path != "/mcp" && request.path != "/") return {textResponse(404, kNotFound), false};
  if (request.method == "POST") return handlePost(request);
  if (request.method == "GET") return {textResponse(405, kGetRefused, allow), false};
  if (request.method == "DELETE") {
    // Only the holder of a session's id can end it, and it ends only that
    // session.
    const auto it = request.headers.find(kSessionHeader);
    if (it == request.headers.end())
      return {textResponse(400, "Bad request: DELETE names the session to end in its Mcp-Session-Id header."), false};
    std::shared_ptr<ClientContext> context;
    {
      std::lock_guard lock(clientsLock_);
      const auto session = clientsBySession_.find(it->second);
      if (session == clientsBySession_.end())
        return {textResponse(404, "No session has that id (it ended, or was never issued)."), false};
      context = std::move(session->second.context);
      clientsBySession_.erase(session);
    }
    endSession(it->second, std::move(context));
    {
      std::lock_guard lock(stateLock_);
      if (sessionID_ == it->second) sessionID_.reset();
    }
    return {textResponse(200, "Session ended."), false};
  }
  return {textResponse(405, "Method not allowed.", allow), false};
}

Reply VXMMCPHTTPServer::handlePost(const HTTPRequest& request) {
  json body = parseMessageJson(request.body);
  // Answered under the request's own id where it can be found, so that the
  // client is not left waiting.
  if (body.is_discarded())
    return {jsonResponse(400, rpcError(recoverRequestId(request.body).value_or(json(nullptr)), -32700, "Parse error")),
            false};
  const bool single = body.is_object();
  const bool batch = body.is_array() && !body.empty() &&
                     std::all_of(body.begin(), body.end(), [](const json& m) { return m.is_object(); });
  if (!single && !batch) return {jsonResponse(400, rpcError(nullptr, -32600, "Invalid Request")), false};
  json messages = single ? json::array({body}) : body;

  // The session: a new one for an initialize, else the one the header names,
  // which must be live.
  std::optional<json> initParams;
  for (const json& message : messages)
    if (auto m = message.find("method"); m != message.end() && m->is_string() && *m == "initialize") {
      auto p = message.find("params");
      initParams = (p != message.end() && p->is_object()) ? *p : json::object();
    }
  HeaderMap extra;
  std::string session;
  std::shared_ptr<ClientContext> context;
  if (initParams) {
    session = newSessionID();
    if (!recordClient(session, *initParams))
      return {jsonResponse(503, rpcError(nullptr, -32000,
                                         "Too many sessions: " + std::to_string(maxSessions_) +
                                             " sessions were used in the last " +
                                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                                sessionIdle_).count()) +
                                             " s, and none is given up for a new one. End one you hold (DELETE "
                                             "with its Mcp-Session-Id), or try again later.")),
              false};
    {
      std::lock_guard lock(stateLock_);
      sessionID_ = session;
    }
    extra["Mcp-Session-Id"] = session;
    context = sessionContext(session);
  } else {
    const auto it = request.headers.find(kSessionHeader);
    if (it == request.headers.end())
      return jsonError(400, -32600, "Bad Request: no Mcp-Session-Id header. Send initialize first, then its id.");
    session = it->second;
    std::lock_guard lock(clientsLock_);
    const auto known = clientsBySession_.find(session);
    if (known == clientsBySession_.end())
      return jsonError(404, -32001, "Session not found: it ended, or was never issued. Send initialize again.");
    known->second.client.lastSeen = std::chrono::system_clock::now();
    known->second.lastUsed = std::chrono::steady_clock::now();
    context = known->second.context;
  }

  // Cancellations act at once, whatever the session is doing; they need no
  // answer.
  json rest = json::array();
  for (json& message : messages) {
    const auto method = message.find("method");
    if (method != message.end() && *method == "notifications/cancelled" && !message.contains("id")) {
      const auto params = message.find("params");
      if (params != message.end() && params->is_object())
        if (const auto id = params->find("requestId"); id != params->end() && isValidRequestId(*id))
          context->cancellation.cancel(*id);
      continue;
    }
    rest.push_back(std::move(message));
  }
  if (rest.empty()) return {httpResponse(202, {}, std::nullopt, extra), false};
  if (single) body = rest[0];
  Reply out;
  out.session = session;
  out.deferred = [this, body = single ? body : rest, session, context, extra] {
    return dispatch(body, session, context, extra);
  };
  return out;
}

Reply VXMMCPHTTPServer::dispatch(const json& body, const std::string& session,
                                 const std::shared_ptr<ClientContext>& context, const HeaderMap& extra) {
  const bool single = body.is_object();
  const json messages = single ? json::array({body}) : body;
  // The client's answer to the roots request of a held call.
  std::optional<std::string> rootsArrived;
  for (const json& message : messages) {
    if (!isRpcResponse(message)) continue;
    {
      std::lock_guard lock(clientsLock_);
      const auto s = clientsBySession_.find(session);
      if (s == clientsBySession_.end() || s->second.askedRoots.empty() || !message["id"].is_string() ||
          message["id"].get<std::string>() != s->second.askedRoots)
        continue;
      s->second.askedRoots.clear();
    }
    ClientRoots& roots = context->roots;
    roots.current = true;
    roots.folders.clear();
    roots.problem.clear();
    if (const auto error = message.find("error"); error != message.end()) {
      const auto text = error->is_object() ? error->find("message") : error->end();
      roots.problem = "the client answered roots/list with the error \"" +
                      (error->is_object() && text != error->end() && text->is_string() ? text->get<std::string>()
                                                                                        : std::string("?")) +
                      "\"";
    } else {
      try {
        roots.folders = rootFolders(message["result"]);
      } catch (const std::exception& e) {
        roots.problem = e.what();
      }
    }
    rootsArrived = session;
  }

  // A call that reads or writes files, from a client whose roots are not
  // known: it waits while the client is asked for them, on an event stream.
  if (single && !extra.contains("Mcp-Session-Id")) {
    const auto method = body.find("method");
    const auto params = body.find("params");
    if (method != body.end() && *method == "tools/call" && body.contains("id") && params != body.end() &&
        params->is_object() && params->contains("name") && (*params)["name"].is_string() &&
        VXMMCPServer::toolTouchesFiles((*params)["name"].get<std::string>()) && context->roots.offered &&
        !context->roots.current) {
      const std::string asked = "vxm-roots-" + std::to_string(nextRootsRequest_++);
      {
        std::lock_guard lock(clientsLock_);
        if (auto s = clientsBySession_.find(session); s != clientsBySession_.end()) s->second.askedRoots = asked;
      }
      const json ask{{"jsonrpc", "2.0"}, {"id", asked}, {"method", "roots/list"}};
      Reply reply{eventStreamHead() + eventChunk(compactJson(ask).value_or("{}")), false};
      reply.held = Reply::Held{body, session};
      reply.rootsArrived = rootsArrived;
      return reply;
    }
  }

  std::vector<std::string> replies;
  {
    VXMMCPServer::ClientScope scope(*context);
    for (const json& message : messages)
      if (auto reply = handler_(message)) replies.push_back(std::move(*reply));
  }
  Reply out;
  out.rootsArrived = rootsArrived;
  if (replies.empty()) {
    out.bytes = httpResponse(202, {}, std::nullopt, extra);
  } else if (single) {
    out.bytes = httpResponse(200, replies.front(), std::string("application/json"), extra);
  } else {
    std::string joined = "[";
    for (const std::string& reply : replies) joined += (joined.size() > 1 ? "," : "") + reply;
    out.bytes = httpResponse(200, joined + "]", std::string("application/json"), extra);
  }
  return out;
}

std::string VXMMCPHTTPServer::resume(const Reply::Held& held, bool timedOut) {
  std::string out;
  if (const auto context = sessionContext(held.session)) {
    if (timedOut) {
      {
        std::lock_guard lock(clientsLock_);
        if (auto s = clientsBySession_.find(held.session); s != clientsBySession_.end()) s->second.askedRoots.clear();
      }
      context->roots.current = true;
      context->roots.folders.clear();
      const auto ms = rootsTimeout_.count();
      context->roots.problem = "the client did not answer roots/list within " +
                               (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
    }
    VXMMCPServer::ClientScope scope(*context);
    if (auto reply = handler_(held.message)) out += eventChunk(*reply);
  } else {
    // The session ended while its call waited.
    const json& id = held.message.contains("id") ? held.message["id"] : json(nullptr);
    out += eventChunk(compactJson(rpcError(id, -32001, "Session not found: it ended while the call waited."))
                          .value_or("{}"));
  }
  return out + std::string(kLastChunk);
}

bool VXMMCPHTTPServer::recordClient(const std::string& sessionID, const json& params) {
  const auto infoIt = params.find("clientInfo");
  const json info = (infoIt != params.end() && infoIt->is_object()) ? *infoIt : json::object();
  Session session;
  const auto name = info.find("name");
  session.client.name = (name != info.end() && name->is_string()) ? name->get<std::string>() : "unnamed client";
  const auto version = info.find("version");
  session.client.version = (version != info.end() && version->is_string()) ? version->get<std::string>() : "";
  session.client.lastSeen = std::chrono::system_clock::now();
  session.lastUsed = std::chrono::steady_clock::now();
  session.context = std::make_shared<ClientContext>();
  std::string endedID;
  std::shared_ptr<ClientContext> ended;
  {
    std::lock_guard lock(clientsLock_);
    // The table is bounded: a session unused past its bound makes room; one
    // used within it is never dropped, and the newcomer is refused instead.
    if (clientsBySession_.size() >= maxSessions_ && !clientsBySession_.contains(sessionID)) {
      auto oldest = clientsBySession_.begin();
      for (auto it = clientsBySession_.begin(); it != clientsBySession_.end(); ++it)
        if (it->second.lastUsed < oldest->second.lastUsed) oldest = it;
      if (oldest == clientsBySession_.end() || std::chrono::steady_clock::now() - oldest->second.lastUsed < sessionIdle_)
        return false;
      endedID = oldest->first;
      ended = std::move(oldest->second.context);
      clientsBySession_.erase(oldest);
    }
    clientsBySession_[sessionID] = std::move(session);
  }
  if (ended) endSession(endedID, std::move(ended));
  return true;
}

}  // namespace mcp
