#include "services/mcp/http_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <thread>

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

// The uid owning the TCP socket whose local end is `local` and remote end
// `remote` (IPv4), from /proc/net/tcp; nothing when no such socket is listed.
std::optional<uid_t> socketOwner(const sockaddr_in& local, const sockaddr_in& remote) {
  std::ifstream table("/proc/net/tcp");
  if (!table) return std::nullopt;
  char want[64];
  std::snprintf(want, sizeof want, "%08X:%04X %08X:%04X", local.sin_addr.s_addr, ntohs(local.sin_port),
                remote.sin_addr.s_addr, ntohs(remote.sin_port));
  std::string line;
  std::getline(table, line);  // the column titles
  while (std::getline(table, line)) {
    // "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt   uid ..."
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos || line.compare(colon + 2, std::strlen(want), want) != 0) continue;
    char st[8], queues[40], timer[40];
    unsigned long retransmits = 0, uid = 0;
    if (std::sscanf(line.c_str() + colon + 2 + std::strlen(want), " %7s %39s %39s %lx %lu", st, queues, timer,
                    &retransmits, &uid) == 5) {
      return static_cast<uid_t>(uid);
    }
  }
  return std::nullopt;
}

// True when the connection's peer socket belongs to the account `uid`.
bool peerIsUser(int fd, uid_t uid) {
  sockaddr_in mine{}, peer{};
  socklen_t n1 = sizeof mine, n2 = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &n1) != 0) return false;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &n2) != 0) return false;
  // The client's socket: its local end is our peer, its remote end is us.
  const auto owner = socketOwner(peer, mine);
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
// The serving thread: a poll loop over a wake-up pipe, the listener and the
// connections. Commands from other threads run on it between polls.

struct VXMMCPHTTPServer::Loop {
  struct Connection {
    int fd = -1;
    std::string in, out;
    bool reading = true;       // false once a reply asked for close, or the peer finished
    std::chrono::steady_clock::time_point lastRequest;
    // How far `in` is known to hold no complete request: the bytes searched
    // for the end of the head, or once the head is in, the bytes the whole
    // request needs. Each read then costs only its own bytes, not the
    // buffer's.
    std::size_t searched = 0, needed = 0;
  };

  explicit Loop(VXMMCPHTTPServer& owner) : owner(owner) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw StartError("Could not create the serving thread's pipe.");
    wakeRead = fds[0];
    wakeWrite = fds[1];
    thread = std::thread([this] { run(); });
  }

  ~Loop() {
    perform([this] { quit = true; });
    thread.join();
    for (auto& c : conns) ::close(c.fd);
    if (listenFd >= 0) ::close(listenFd);
    ::close(wakeRead);
    ::close(wakeWrite);
  }

  // Runs task on the serving thread and waits for it (inline when called
  // there); false when it did not run within the timeout.
  bool perform(std::function<void()> task, std::chrono::milliseconds timeout = std::chrono::hours(1)) {
    if (std::this_thread::get_id() == thread.get_id()) {
      task();
      return true;
    }
    auto done = std::make_shared<bool>(false);
    {
      std::lock_guard lock(m);
      commands.push_back([this, task = std::move(task), done] {
        task();
        std::lock_guard inner(m);
        *done = true;
        cv.notify_all();
      });
    }
    const char b = 1;
    (void)!::write(wakeWrite, &b, 1);
    std::unique_lock lock(m);
    return cv.wait_for(lock, timeout, [&] { return *done; });
  }

  void run() {
    while (!quit) {
      std::vector<pollfd> fds;
      fds.push_back({wakeRead, POLLIN, 0});
      if (listenFd >= 0) fds.push_back({listenFd, POLLIN, 0});
      const std::size_t first = fds.size();
      for (auto& c : conns)
        fds.push_back({c.fd, static_cast<short>((c.reading ? POLLIN : 0) | (c.out.empty() ? 0 : POLLOUT)), 0});
      ::poll(fds.data(), fds.size(), conns.empty() ? 1000 : 100);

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
      const auto now = std::chrono::steady_clock::now();
      std::vector<int> gone;
      for (std::size_t i = first; i < fds.size(); ++i) {
        auto it = std::find_if(conns.begin(), conns.end(), [&](auto& c) { return c.fd == fds[i].fd; });
        if (it == conns.end()) continue;
        if (!service(*it, fds[i].revents)) gone.push_back(it->fd);
      }
      for (auto& c : conns)
        if (now - c.lastRequest > owner.idleTimeout_ && std::find(gone.begin(), gone.end(), c.fd) == gone.end())
          gone.push_back(c.fd);
      for (int fd : gone) closeConnection(fd);
    }
  }

  void runCommands() {
    std::deque<std::function<void()>> todo;
    {
      std::lock_guard lock(m);
      todo.swap(commands);
    }
    for (auto& t : todo) t();
  }

  void acceptAll() {
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      const uid_t served = owner.servedUser_.value_or(::geteuid());
      if (conns.size() >= kMaxConnections || !peerIsUser(fd, served)) {
        ::close(fd);
        continue;
      }
      conns.push_back({fd, {}, {}, true, std::chrono::steady_clock::now(), 0, 0});
    }
  }

  // Reads, answers and writes; false when the connection is to be closed.
  bool service(Connection& c, short revents) {
    if (revents & (POLLERR | POLLNVAL)) return false;
    if (c.reading && (revents & (POLLIN | POLLHUP))) {
      char chunk[65536];
      const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
      if (n > 0) {
        c.in.append(chunk, static_cast<std::size_t>(n));
        if (!answerBuffered(c)) return false;
      } else if (n == 0) {
        c.reading = false;  // the peer finished sending: flush what is answered, then close
        if (c.out.empty()) return false;
      } else if (errno != EAGAIN && errno != EINTR) {
        return false;
      }
    }
    if (!c.out.empty()) {
      const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
      if (n > 0) c.out.erase(0, static_cast<std::size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    }
    return c.reading || !c.out.empty();
  }

  // Answers every complete request in the buffer, in order; false when the
  // connection is to be closed unanswered.
  bool answerBuffered(Connection& c) {
    // Requests are consumed by moving `from`; the buffer is cut once.
    std::size_t from = 0;
    const auto cut = [&](bool keep) {
      c.in.erase(0, from);
      return keep;
    };
    while (c.reading) {
      const std::string_view in = std::string_view(c.in).substr(from);
      if (in.size() < c.needed) return cut(true);
      constexpr std::string_view kHeadEnd = "\r\n\r\n";
      std::size_t end = std::string_view::npos;
      if (c.needed == 0) {
        end = in.find(kHeadEnd, c.searched > 3 ? c.searched - 3 : 0);
        if (end == std::string_view::npos) {
          c.searched = in.size();
          return cut(in.size() <= kMaxBuffered);
        }
      }
      auto framed = frameRequest(in);
      if (!framed) {
        // The head is in, its body is not yet.
        const auto declared = declaredBodyLength(in);
        if (declared && *declared > kMaxBuffered) return false;
        c.needed = end == std::string_view::npos ? 0 : end + kHeadEnd.size() + declared.value_or(0);
        return cut(in.size() <= kMaxBuffered);
      }
      c.searched = c.needed = 0;
      from += framed->second;
      c.lastRequest = std::chrono::steady_clock::now();
      Reply reply = owner.route(framed->first);
      c.out += reply.bytes;
      if (reply.close) {
        c.reading = false;
        c.in.clear();
        return true;
      }
    }
    return cut(true);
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
  std::vector<Connection> conns;
};

// ---------------------------------------------------------------------------

VXMMCPHTTPServer& VXMMCPHTTPServer::shared() {
  static VXMMCPHTTPServer server([](const json& message) { return VXMMCPServer::shared().handleMessageText(message); });
  return server;
}

VXMMCPHTTPServer::VXMMCPHTTPServer(MessageHandler handler) : handler_(std::move(handler)) {}

VXMMCPHTTPServer::~VXMMCPHTTPServer() { loop_.reset(); }

void VXMMCPHTTPServer::start(std::uint16_t port) {
  stop();
  const std::string where = "127.0.0.1:" + std::to_string(port);
  if (port == 0) throw StartError("Invalid port 0.");
  if (!loop_) loop_ = std::make_unique<Loop>(*this);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw StartError("Could not create the listener on " + where + ": " + std::strerror(errno));
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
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
  std::lock_guard lock(clientsLock_);
  clientsBySession_.clear();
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
    for (const auto& [id, client] : clientsBySession_)
      if (std::chrono::duration<double>(now - client.lastSeen).count() <= seconds) out.push_back(client);
  }
  std::stable_sort(out.begin(), out.end(), [](const Client& a, const Client& b) { return a.lastSeen > b.lastSeen; });
  return out;
}

Reply VXMMCPHTTPServer::route(const HTTPRequest& request) {
  const HeaderMap allow{{"Allow", "POST, DELETE"}};
  if (request.method.empty()) return {textResponse(400, "Bad request."), true};
  if (auto it = request.headers.find("origin"); it != request.headers.end() && !isLocalOrigin(it->second))
    return {textResponse(403, "Forbidden: non-local Origin."), false};
  if (request.path != "/mcp" && request.path != "/") return {textResponse(404, kNotFound), false};
  if (request.method == "POST") return handlePost(request);
  if (request.method == "GET") return {textResponse(405, kGetRefused, allow), false};
  if (request.method == "DELETE") {
    if (auto it = request.headers.find("mcp-session-id"); it != request.headers.end()) {
      std::lock_guard lock(clientsLock_);
      clientsBySession_.erase(it->second);
    }
    {
      std::lock_guard lock(stateLock_);
      sessionID_.reset();
    }
    return {textResponse(200, "Session ended."), false};
  }
  return {textResponse(405, "Method not allowed.", allow), false};
}

Reply VXMMCPHTTPServer::handlePost(const HTTPRequest& request) {
  const json body = parseMessageJson(request.body);
  if (body.is_discarded()) return {jsonResponse(400, rpcError(nullptr, -32700, "Parse error")), false};
  const bool single = body.is_object();
  const bool batch = body.is_array() && !body.empty() &&
                     std::all_of(body.begin(), body.end(), [](const json& m) { return m.is_object(); });
  if (!single && !batch) return {jsonResponse(400, rpcError(nullptr, -32600, "Invalid Request")), false};

  std::vector<std::string> replies;
  std::optional<json> initParams;
  const auto handleOne = [&](const json& message) {
    if (auto m = message.find("method"); m != message.end() && m->is_string() && *m == "initialize") {
      auto p = message.find("params");
      initParams = (p != message.end() && p->is_object()) ? *p : json::object();
    }
    if (auto reply = handler_(message)) replies.push_back(std::move(*reply));
  };
  if (single) handleOne(body);
  else
    for (const json& m : body) handleOne(m);

  HeaderMap extra;
  if (initParams) {
    const std::string id = newSessionID();
    {
      std::lock_guard lock(stateLock_);
      sessionID_ = id;
    }
    extra["Mcp-Session-Id"] = id;
    recordClient(id, *initParams);
  } else if (auto it = request.headers.find("mcp-session-id"); it != request.headers.end()) {
    std::lock_guard lock(clientsLock_);
    if (auto c = clientsBySession_.find(it->second); c != clientsBySession_.end())
      c->second.lastSeen = std::chrono::system_clock::now();
  }
  if (replies.empty()) return {httpResponse(202, {}, std::nullopt, extra), false};
  if (single) return {httpResponse(200, replies.front(), std::string("application/json"), extra), false};
  std::string joined = "[";
  for (const std::string& reply : replies) joined += (joined.size() > 1 ? "," : "") + reply;
  return {httpResponse(200, joined + "]", std::string("application/json"), extra), false};
}

void VXMMCPHTTPServer::recordClient(const std::string& sessionID, const json& params) {
  const auto infoIt = params.find("clientInfo");
  const json info = (infoIt != params.end() && infoIt->is_object()) ? *infoIt : json::object();
  Client client;
  const auto name = info.find("name");
  client.name = (name != info.end() && name->is_string()) ? name->get<std::string>() : "unnamed client";
  const auto version = info.find("version");
  client.version = (version != info.end() && version->is_string()) ? version->get<std::string>() : "";
  client.lastSeen = std::chrono::system_clock::now();
  std::lock_guard lock(clientsLock_);
  clientsBySession_[sessionID] = std::move(client);
}

}  // namespace mcp
