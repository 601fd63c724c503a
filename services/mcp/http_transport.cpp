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
// The serving thread: a poll loop over a wake-up pipe, the listener and the
// connections. Commands from other threads run on it between polls.

struct VXMMCPHTTPServer::Loop {
  using Clock = std::chrono::steady_clock;
  struct Connection {
    int fd = -1;
    std::uint16_t localPort = 0;
    std::string in, out;
    bool reading = true;  // false once a reply asked for close, or the peer finished
    Clock::time_point lastActive;  // the last byte read or written
    // How far `in` is known to hold no complete request: the bytes searched
    // for the end of the head, or once the head is in, the bytes the whole
    // request needs. Each read then costs only its own bytes, not the
    // buffer's.
    std::size_t searched = 0, needed = 0;
    // A call waiting for its client's roots, and until when.
    std::optional<Reply::Held> held;
    Clock::time_point heldUntil;
    bool idle() const { return in.empty() && out.empty() && !held; }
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

  // Whether the connection has a complete request waiting to be answered.
  static bool hasWork(const Connection& c) { return c.reading && !c.held && !c.in.empty() && c.in.size() >= c.needed; }

  void run() {
    while (!quit) {
      std::vector<pollfd> fds;
      fds.push_back({wakeRead, POLLIN, 0});
      if (listenFd >= 0) fds.push_back({listenFd, POLLIN, 0});
      const std::size_t first = fds.size();
      bool pending = false;
      for (auto& c : conns) {
        // A connection whose replies are not being read takes no more
        // requests until they are.
        const bool wantIn = c.reading && c.out.size() < kMaxUnsentBytes;
        fds.push_back({c.fd, static_cast<short>((wantIn ? POLLIN : 0) | (c.out.empty() ? 0 : POLLOUT)), 0});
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
      std::vector<int> gone;
      for (std::size_t i = first; i < fds.size(); ++i) {
        auto it = std::find_if(conns.begin(), conns.end(), [&](auto& c) { return c.fd == fds[i].fd; });
        if (it == conns.end()) continue;
        if (!service(*it, fds[i].revents)) gone.push_back(it->fd);
      }
      // One request a connection a turn, so a client that pipelines many
      // holds up nobody for longer than one call.
      for (auto& c : conns)
        if (hasWork(c) && std::find(gone.begin(), gone.end(), c.fd) == gone.end() && !answerOne(c))
          gone.push_back(c.fd);
      const auto now = Clock::now();
      for (auto& c : conns) {
        if (std::find(gone.begin(), gone.end(), c.fd) != gone.end()) continue;
        if (c.held && now >= c.heldUntil) resumeHeld(c, /*timedOut=*/true);
        else if (!c.held && now - c.lastActive > owner.idleTimeout_) gone.push_back(c.fd);
      }
      for (auto& c : conns)
        if (!c.out.empty() && std::find(gone.begin(), gone.end(), c.fd) == gone.end()) flush(c);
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

  // Room for one more connection: the one idle longest goes (else the one
  // that has made no progress for longest); false when there is none.
  bool makeRoom() {
    auto victim = conns.end();
    for (auto it = conns.begin(); it != conns.end(); ++it) {
      if (it->held) continue;
      if (victim == conns.end() || (it->idle() && !victim->idle()) ||
          (it->idle() == victim->idle() && it->lastActive < victim->lastActive))
        victim = it;
    }
    if (victim == conns.end()) return false;
    closeConnection(victim->fd);
    return true;
  }

  void acceptAll() {
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      const uid_t served = owner.servedUser_.value_or(::geteuid());
      if (!peerIsUser(fd, served) || (conns.size() >= owner.maxConnections_ && !makeRoom())) {
        ::close(fd);
        continue;
      }
      sockaddr_in local{};
      socklen_t n = sizeof local;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n);
      Connection c;
      c.fd = fd;
      c.localPort = ntohs(local.sin_port);
      c.lastActive = Clock::now();
      conns.push_back(std::move(c));
    }
  }

  // Writes what is waiting; false when the connection failed.
  bool flush(Connection& c) {
    while (!c.out.empty()) {
      const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
      if (n > 0) {
        c.out.erase(0, static_cast<std::size_t>(n));
        c.lastActive = Clock::now();
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;
      } else {
        return false;
      }
    }
    return true;
  }

  // Reads and writes; false when the connection is to be closed.
  bool service(Connection& c, short revents) {
    if (revents & (POLLERR | POLLNVAL)) return false;
    if (c.reading && (revents & (POLLIN | POLLHUP))) {
      char chunk[65536];
      const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
      if (n > 0) {
        c.in.append(chunk, static_cast<std::size_t>(n));
        c.lastActive = Clock::now();
        if (!c.held && !findRequest(c)) return false;
      } else if (n == 0) {
        c.reading = false;  // the peer finished sending: flush what is answered, then close
        if (c.out.empty() && !c.held) return false;
      } else if (errno != EAGAIN && errno != EINTR) {
        return false;
      }
    }
    if (!c.out.empty() && !flush(c)) return false;
    return c.reading || !c.out.empty() || c.held;
  }

  // Works out whether `in` holds a complete request (sets `needed` to the
  // bytes it takes when known); false when the connection is to be closed
  // unanswered (a head that grew past the limit).
  bool findRequest(Connection& c) {
    if (c.needed != 0) return true;
    constexpr std::string_view kHeadEnd = "\r\n\r\n";
    const std::string_view in = c.in;
    const std::size_t end = in.find(kHeadEnd, c.searched > 3 ? c.searched - 3 : 0);
    if (end == std::string_view::npos) {
      c.searched = in.size();
      return in.size() <= kMaxBuffered;
    }
    // A declared body is waited for as a whole (one over the limit is
    // refused at once); a chunked one is framed as its chunks arrive.
    const std::uint64_t declared = declaredBodyLength(in).value_or(0);
    const bool chunked = lowered(in.substr(0, end)).find("\r\ntransfer-encoding:") != std::string::npos;
    c.needed = end + kHeadEnd.size() + (chunked || declared > kMaxBodyBytes ? 0 : std::size_t(declared));
    return true;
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
    c.searched = c.needed = 0;
    Reply reply = owner.route(request, c.localPort);
    c.out += reply.bytes;
    if (reply.held) {
      c.held = std::move(reply.held);
      c.heldUntil = Clock::now() + owner.rootsTimeout_;
    }
    if (reply.close) {
      c.reading = false;
      c.in.clear();
    }
    if (reply.rootsArrived)
      for (auto& other : conns)
        if (other.held && other.held->session == *reply.rootsArrived) resumeHeld(other, false);
    if (c.reading && !c.held && !c.in.empty() && !findRequest(c)) return false;
    return true;
  }

  // Answers a held call on its event stream.
  void resumeHeld(Connection& c, bool timedOut) {
    Reply::Held held = std::move(*c.held);
    c.held.reset();
    if (timedOut)
      if (const auto context = owner.sessionContext(held.session)) {
        context->roots.current = true;
        context->roots.folders.clear();
        const auto ms = owner.rootsTimeout_.count();
        context->roots.problem = "the client did not answer roots/list within " +
                                 (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms");
      }
    c.out += owner.resume(held);
    c.lastActive = Clock::now();
    if (c.reading && !c.in.empty()) findRequest(c);
  }

  void closeConnection(int fd) {
    ::close(fd);
    std::erase_if(conns, [fd](const Connection& c) { return c.fd == fd; });
  }

  // Replies a client has not read yet beyond which its connection is read
  // no further.
  static constexpr std::size_t kMaxUnsentBytes = 32u * 1024 * 1024;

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

namespace {

constexpr const char* kSessionHeader = "mcp-session-id";

Reply jsonError(int status, int code, const std::string& message, bool close = false) {
  return {jsonResponse(status, rpcError(nullptr, code, message)), close};
}

}  // namespace

Reply VXMMCPHTTPServer::route(const HTTPRequest& request, std::optional<std::uint16_t> port) {
  const HeaderMap allow{{"Allow", "POST, DELETE"}};
  if (request.method.empty()) return {textResponse(400, "Bad request."), true};
  // Refused framings: the rest of the connection's bytes cannot be framed.
  if (request.refusal == 413)
    return {textResponse(413, "The request body is over the limit of " + std::to_string(kMaxBodyBytes >> 20) + " MiB."),
            true};
  if (request.refusal == 501)
    return {textResponse(501, "Only the chunked transfer coding is read; send a Content-Length instead."), true};
  if (request.refusal) return {textResponse(400, "Bad request: the body's framing is malformed."), true};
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
    {
      std::lock_guard lock(clientsLock_);
      if (clientsBySession_.erase(it->second) == 0)
        return {textResponse(404, "No session has that id (it ended, or was never issued)."), false};
    }
    {
      std::lock_guard lock(stateLock_);
      if (sessionID_ == it->second) sessionID_.reset();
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
  const json messages = single ? json::array({body}) : body;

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
    {
      std::lock_guard lock(stateLock_);
      sessionID_ = session;
    }
    extra["Mcp-Session-Id"] = session;
    recordClient(session, *initParams);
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
    context = known->second.context;
  }

  // The client's answer to the roots request of a held call.
  std::optional<std::string> rootsArrived;
  for (const json& message : messages) {
    if (!isRpcResponse(message)) continue;
    std::lock_guard lock(clientsLock_);
    const auto s = clientsBySession_.find(session);
    if (s == clientsBySession_.end() || s->second.askedRoots.empty() || !message["id"].is_string() ||
        message["id"].get<std::string>() != s->second.askedRoots)
      continue;
    s->second.askedRoots.clear();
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
  if (single && !initParams) {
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

std::string VXMMCPHTTPServer::resume(const Reply::Held& held) {
  std::string out;
  if (const auto context = sessionContext(held.session)) {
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

void VXMMCPHTTPServer::recordClient(const std::string& sessionID, const json& params) {
  const auto infoIt = params.find("clientInfo");
  const json info = (infoIt != params.end() && infoIt->is_object()) ? *infoIt : json::object();
  Session session;
  const auto name = info.find("name");
  session.client.name = (name != info.end() && name->is_string()) ? name->get<std::string>() : "unnamed client";
  const auto version = info.find("version");
  session.client.version = (version != info.end() && version->is_string()) ? version->get<std::string>() : "";
  session.client.lastSeen = std::chrono::system_clock::now();
  session.context = std::make_shared<ClientContext>();
  std::lock_guard lock(clientsLock_);
  // The table is bounded: the session seen longest ago makes room.
  if (clientsBySession_.size() >= kMaxSessions && !clientsBySession_.contains(sessionID)) {
    auto oldest = clientsBySession_.begin();
    for (auto it = clientsBySession_.begin(); it != clientsBySession_.end(); ++it)
      if (it->second.client.lastSeen < oldest->second.client.lastSeen) oldest = it;
    clientsBySession_.erase(oldest);
  }
  clientsBySession_[sessionID] = std::move(session);
}

}  // namespace mcp
