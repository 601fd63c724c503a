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

#include <nlohmann/json_fwd.hpp>

#include "services/mcp/http_framing.h"

namespace mcp {

struct Reply {
  std::string bytes;
  bool close = false;
};

// The origin rule: http or https, host exactly 127.0.0.1 or localhost (any
// letter case), then optionally ":" and a decimal port.
bool isLocalOrigin(std::string_view origin);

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

  // Routes one framed request to its reply (runs on the serving thread;
  // public for tests).
  Reply route(const HTTPRequest& request);

  // Limits that keep one client from exhausting the process.
  static constexpr std::size_t kMaxBuffered = 16u * 1024 * 1024;
  static constexpr std::size_t kMaxConnections = 32;
  static constexpr std::chrono::seconds kIdleTimeout{60};
  // A shorter idle limit, for tests; set before start.
  void setIdleTimeout(std::chrono::milliseconds limit) { idleTimeout_ = limit; }
  // The account whose connections are served: this process's own unless a
  // test names another (so it can see its own connections refused); set
  // before start.
  void setServedUser(std::uint32_t uid) { servedUser_ = uid; }

 private:
  struct Loop;
  Reply handlePost(const HTTPRequest& request);
  void recordClient(const std::string& sessionID, const nlohmann::json& params);

  MessageHandler handler_;
  std::chrono::milliseconds idleTimeout_ = kIdleTimeout;
  std::optional<std::uint32_t> servedUser_;
  std::unique_ptr<Loop> loop_;
  mutable std::mutex stateLock_;  // runningPort_ and sessionID_
  std::optional<std::uint16_t> runningPort_;
  std::optional<std::string> sessionID_;
  mutable std::mutex clientsLock_;  // clientsBySession_ only
  std::map<std::string, Client> clientsBySession_;
};

}  // namespace mcp
