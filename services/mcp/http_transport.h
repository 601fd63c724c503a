// The MCP HTTP transport: HTTP/1.1 on 127.0.0.1 with keep-alive
// connections, POST /mcp (or /) handing JSON-RPC messages to the server's
// dispatch, refusals for non-local browser origins, session ids and the
// table of clients that introduced themselves. One thread serves the
// listener and every connection (reads, framing, routing, writes); the
// dispatch runs on worker threads, each session's messages one after
// another and the sessions side by side, so a long call holds up only its
// own session. Every connection is held to bounds of memory and time, so a
// peer that reads nothing, trickles its request or holds connections open
// costs a small, fixed amount and locks nobody out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/mcp/http_framing.h"

namespace mcp {

struct ClientContext;

struct Reply {
  Reply(std::string bytes = {}, bool close = false) : bytes(std::move(bytes)), close(close) {}
  std::string bytes;
  bool close = false;
  // The client may still be sending (a refused head or body): its bytes are
  // read and dropped for a while after the reply, so that it reads the
  // reply rather than a reset.
  bool drain = false;
  // The part of the answer that runs on the session's turn (the dispatch):
  // its Reply is the answer. None once the answer is whole.
  std::function<Reply()> deferred;
  std::string session;  // whose turn `deferred` takes
  // A call held back while the client is asked for its roots: `bytes` open
  // an event stream carrying the request, and the call is answered on it
  // once the client's answer (or the time bound) comes.
  struct Held {
    nlohmann::json message;
    std::string session;
  };
  std::optional<Held> held;
  // The session whose roots this request brought (held calls resume).
  std::optional<std::string> rootsArrived;
};

// The origin rule: http or https, host exactly 127.0.0.1 or localhost (any
// letter case), then optionally ":" and a decimal port.
bool isLocalOrigin(std::string_view origin);
// The Host rule: localhost, an IPv4 loopback address (127.x.y.z) or [::1],
// in any letter case, then ":" and the server's own port (a Host without a
// port names port 80).
bool isLocalHost(std::string_view host, std::uint16_t port);

// A new session id: a random UUID, upper-case hexadecimal, 8-4-4-4-12.
std::string newSessionID();

class VXMMCPHTTPServer {
 public:
  struct Client {
    std::string name;  // "unnamed client" when the initialize gave none
    std::string version;
    std::chrono::system_clock::time_point lastSeen;
  };

  struct StartError : std::runtime_error {
    explicit StartError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
  };

  // One JSON-RPC message in, its reply or nothing (a notification) out.
  // One JSON-RPC message to its reply as compact JSON text (nothing for a
  // notification).
  using MessageHandler = std::function<std::optional<std::string>(const nlohmann::json&)>;

  // The process-wide transport, dispatching to VXMMCPServer::shared().
  static VXMMCPHTTPServer& shared();

  explicit VXMMCPHTTPServer(MessageHandler handler);
  ~VXMMCPHTTPServer();
  VXMMCPHTTPServer(const VXMMCPHTTPServer&) = delete;
  VXMMCPHTTPServer& operator=(const VXMMCPHTTPServer&) = delete;

  // Stops, then listens on 127.0.0.1:port; returns once listening, or
  // throws StartError. Waits at most 5 s for the serving thread.
  void start(std::uint16_t port);
  // Stops listening and forgets the session and the client table.
  // Connections already open go on being served until they end.
  void stop();

  std::optional<std::uint16_t> runningPort() const;
  std::optional<std::string> sessionID() const;
  // Clients seen within the last `seconds`, most recently seen first.
  std::vector<Client> recentClients(double seconds) const;

  // Routes one framed request that reached the server on `port` to its
  // reply, the dispatch included, on the calling thread (tests; the serving
  // thread hands the dispatch to the session's worker instead). Without a
  // port, the running one.
  Reply route(const HTTPRequest& request, std::optional<std::uint16_t> port = std::nullopt);
  // The answer of a held call (the roots are what the client's answer, or
  // its absence, left): the rest of its event stream.
  std::string resume(const Reply::Held& held, bool timedOut = false);

  // Limits that keep one client from exhausting the process or locking the
  // others out:
  // - The connections are one pool, below the process's open-file limit
  //   (raised to its hard limit at start) with kReservedFiles left for the
  //   documents' files. A full pool makes room for a newcomer by closing the
  //   connection that serves least (one being drained, then the one idle
  //   longest, one whose replies go unread longest, the oldest unfinished
  //   request), so peers holding connections can never keep another out.
  // - An idle connection closes after kIdleTimeout; one whose replies go
  //   unread for as long is closed too. Once kMaxUnsentBytes of its replies
  //   wait unread, a connection's next requests are not taken, and its input
  //   is read no further than kReadAhead.
  // - A request that arrives slower than kMinRequestRate over a window of
  //   kRateWindow is refused (408). A request's bytes beyond kReadAhead are
  //   read only while all connections together hold under kMaxInputBuffered;
  //   replies waiting unread are held to kMaxOutputBuffered in all, the
  //   connection whose replies went unread longest closed to make room; the
  //   socket buffers the system keeps for a connection are bounded as well.
  // - A session lives until it ends (DELETE) or, once the table is full and
  //   it has not been used for kSessionIdle, makes room for a new one; a
  //   session used within that bound is never dropped: an initialize finding
  //   the table full of them is refused (503).
  // - Requests are answered one a connection in turn.
  static constexpr std::size_t kMaxBuffered = kMaxBodyBytes + kMaxHeadBytes;  // a head and its body
  static constexpr std::size_t kMaxConnections = 1024;
  static constexpr std::size_t kReservedFiles = 128;
  static constexpr std::size_t kMaxSessions = 1024;
  static constexpr std::chrono::seconds kIdleTimeout{10};
  static constexpr std::chrono::minutes kSessionIdle{15};
  static constexpr std::size_t kMaxUnsentBytes = 64 * 1024;
  static constexpr std::size_t kReadAhead = 16 * 1024;
  static constexpr std::size_t kMinRequestRate = 1024;  // bytes a second
  static constexpr std::chrono::seconds kRateWindow{5};
  static constexpr std::size_t kMaxInputBuffered = std::size_t(128) << 20;
  static constexpr std::size_t kMaxOutputBuffered = std::size_t(128) << 20;
  // What the system itself holds for a connection, its socket buffers,
  // is bounded too (they would otherwise grow to tens of megabytes each).
  static constexpr int kSocketReceiveBuffer = 256 * 1024;
  static constexpr int kSocketSendBuffer = 512 * 1024;
  // The most worker threads the dispatch runs on (sessions beyond them wait
  // for one to come free).
  static constexpr std::size_t kMaxWorkers = 16;
  // How long a held call waits for the client's roots.
  static constexpr std::chrono::seconds kRootsTimeout{10};
  // Shorter bounds, for tests; set before start.
  void setIdleTimeout(std::chrono::milliseconds limit) { idleTimeout_ = limit; }
  void setMaxConnections(std::size_t limit) { maxConnections_ = limit; }
  void setRootsTimeout(std::chrono::milliseconds limit) { rootsTimeout_ = limit; }
  void setMaxSessions(std::size_t limit) { maxSessions_ = limit; }
  void setSessionIdle(std::chrono::milliseconds limit) { sessionIdle_ = limit; }
  void setRateWindow(std::chrono::milliseconds window) { rateWindow_ = window; }
  // The connections served at once (the pool), as start worked it out.
  std::size_t connectionLimit() const;
  // Told, on the session's own turn, when a session ends (DELETE, room made
  // for a new one, stop): its documents are let go there.
  void setSessionEndHandler(std::function<void(ClientContext&)> handler) { sessionEnded_ = std::move(handler); }
  // The account whose connections are served: this process's own unless a
  // test names another (so it can see its own connections refused); set
  // before start.
  void setServedUser(std::uint32_t uid) { servedUser_ = uid; }

 private:
  struct Loop;
  class Turns;
  struct Session {
    Client client;
    std::shared_ptr<ClientContext> context;
    std::string askedRoots;  // the id of the roots/list request not yet answered
    std::chrono::steady_clock::time_point lastUsed;
  };
  // The request routed up to its dispatch, which Reply::deferred then does.
  Reply routeRequest(const HTTPRequest& request, std::optional<std::uint16_t> port);
  Reply handlePost(const HTTPRequest& request);
  // The dispatch of a POST's messages on the session's turn.
  Reply dispatch(const nlohmann::json& body, const std::string& session, const std::shared_ptr<ClientContext>& context,
                 const HeaderMap& extra);
  // False when the table is full of sessions used within their bound.
  bool recordClient(const std::string& sessionID, const nlohmann::json& params);
  std::shared_ptr<ClientContext> sessionContext(const std::string& sessionID);
  // The ended session's context let go on its own turn.
  void endSession(const std::string& sessionID, std::shared_ptr<ClientContext> context);

  MessageHandler handler_;
  std::function<void(ClientContext&)> sessionEnded_;
  std::chrono::milliseconds idleTimeout_ = kIdleTimeout;
  std::chrono::milliseconds rootsTimeout_ = kRootsTimeout;
  std::chrono::milliseconds sessionIdle_ = kSessionIdle;
  std::chrono::milliseconds rateWindow_ = kRateWindow;
  std::size_t maxConnections_ = kMaxConnections;
  std::size_t maxSessions_ = kMaxSessions;
  std::atomic<std::size_t> connectionLimit_{0};
  std::atomic<std::uint64_t> nextRootsRequest_{1};
  std::optional<std::uint32_t> servedUser_;
  std::unique_ptr<Turns> turns_;
  std::unique_ptr<Loop> loop_;
  mutable std::mutex stateLock_;  // runningPort_ and sessionID_
  std::optional<std::uint16_t> runningPort_;
  std::optional<std::string> sessionID_;
  mutable std::mutex clientsLock_;  // clientsBySession_ only
  std::map<std::string, Session> clientsBySession_;
};

}  // namespace mcp
