// The MCP HTTP transport: HTTP/1.1 on 127.0.0.1 with keep-alive
// connections, POST /mcp (or /) handing JSON-RPC messages to the server's
// dispatch, refusals for non-local browser origins, session ids and the
// table of clients that introduced themselves. One thread serves the
// listener and every connection, one request at a time.
#pragma once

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
  // reply (runs on the serving thread; public for tests). Without a port,
  // the running one.
  Reply route(const HTTPRequest& request, std::optional<std::uint16_t> port = std::nullopt);
  // The answer of a held call (the roots are what the client's answer, or
  // its absence, left): the rest of its event stream.
  std::string resume(const Reply::Held& held);

  // Limits that keep one client from exhausting the process or locking the
  // others out. The connections are one pool, but a full pool makes room
  // for a newcomer by closing the one idle longest, so a client holding
  // connections open can never keep another out; an idle connection closes
  // after kIdleTimeout; requests are answered one a connection in turn.
  static constexpr std::size_t kMaxBuffered = kMaxBodyBytes + 64 * 1024;  // a head and its body
  static constexpr std::size_t kMaxConnections = 1024;
  static constexpr std::size_t kMaxSessions = 1024;
  static constexpr std::chrono::seconds kIdleTimeout{10};
  // How long a held call waits for the client's roots.
  static constexpr std::chrono::seconds kRootsTimeout{10};
  // Shorter bounds, for tests; set before start.
  void setIdleTimeout(std::chrono::milliseconds limit) { idleTimeout_ = limit; }
  void setMaxConnections(std::size_t limit) { maxConnections_ = limit; }
  void setRootsTimeout(std::chrono::milliseconds limit) { rootsTimeout_ = limit; }
  // The account whose connections are served: this process's own unless a
  // test names another (so it can see its own connections refused); set
  // before start.
  void setServedUser(std::uint32_t uid) { servedUser_ = uid; }

 private:
  struct Loop;
  struct Session {
    Client client;
    std::shared_ptr<ClientContext> context;
    std::string askedRoots;  // the id of the roots/list request not yet answered
  };
  Reply handlePost(const HTTPRequest& request);
  void recordClient(const std::string& sessionID, const nlohmann::json& params);
  std::shared_ptr<ClientContext> sessionContext(const std::string& sessionID);

  MessageHandler handler_;
  std::chrono::milliseconds idleTimeout_ = kIdleTimeout;
  std::chrono::milliseconds rootsTimeout_ = kRootsTimeout;
  std::size_t maxConnections_ = kMaxConnections;
  std::uint64_t nextRootsRequest_ = 1;  // serving thread only
  std::optional<std::uint32_t> servedUser_;
  std::unique_ptr<Loop> loop_;
  mutable std::mutex stateLock_;  // runningPort_ and sessionID_
  std::optional<std::uint16_t> runningPort_;
  std::optional<std::string> sessionID_;
  mutable std::mutex clientsLock_;  // clientsBySession_ only
  std::map<std::string, Session> clientsBySession_;
};

}  // namespace mcp
