// The transport over real loopback sockets, driven by a raw client. No test
// sends traffic to any address but 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "services/mcp/http_transport.h"
#include "services/mcp/server.h"

namespace mcp {
namespace {

using nlohmann::json;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A port the system just handed out on 127.0.0.1 (free again on return).
std::uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

class Client {
 public:
  explicit Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Reads until `replies` complete replies are in, the server closes, or 30 s
  // pass; each reply is framed like a request (status line as "method").
  std::vector<HTTPRequest> read(std::size_t replies) {
    std::vector<HTTPRequest> out;
    for (;;) {
      while (auto f = parseRequest(buffer_)) {
        out.push_back(f->request);
        buffer_ = f->remainder;
        if (out.size() == replies) return out;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 30000) <= 0) return out;
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        closed_ = true;
        return out;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // The raw bytes up to and with the first `end` that arrives (all read so
  // far after 30 s); they are taken from what read() frames later.
  std::string readUntil(std::string_view end) {
    for (;;) {
      if (const std::size_t at = buffer_.find(end); at != std::string::npos) {
        std::string out = buffer_.substr(0, at + end.size());
        buffer_.erase(0, at + end.size());
        return out;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 30000) <= 0) return std::exchange(buffer_, {});
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        closed_ = true;
        return std::exchange(buffer_, {});
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // True when the server closes the connection within 30 s, with nothing sent.
  bool closedSilently() {
    const auto got = read(1);
    return got.empty() && closed_ && buffer_.empty();
  }
  bool closed() const { return closed_; }
  // Whether the server closes its end within `bound` (replies it sent left
  // unread).
  bool peerClosesWithin(std::chrono::milliseconds bound) {
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, static_cast<int>(bound.count())) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
  }
  // Whether the server still holds the connection open, asked without waiting.
  bool openNow() const {
    char byte;
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string buffer_;
};

// The server the requests below are addressed to (their Host) and the
// session they name.
std::uint16_t g_port = 0;
std::string g_session;

std::string post(const std::string& body, const std::string& extra = {}) {
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(g_port) + "\r\n" +
         (g_session.empty() ? "" : "Mcp-Session-Id: " + g_session + "\r\n") + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

// Keep-alive clients, each on a connection of its own, each sending pings
// with ids of its own one after another: how many came back with their id.
int pingsAnsweredOfClients(std::uint16_t port, int clients, int calls) {
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&, t] {
      Client c(port);
      for (int i = 0; i < calls; ++i) {
        const int id = t * calls + i;
        c.send(post(R"({"jsonrpc":"2.0","method":"ping","id":)" + std::to_string(id) + "}"));
        const auto r = c.read(1);
        if (r.size() != 1 || json::parse(r[0].body)["id"] != id) return;
        ++answered;
      }
    });
  for (auto& t : threads) t.join();
  return answered.load();
}

// Starts `http` on a free port and opens a session for the requests above.
std::uint16_t startWithSession(VXMMCPHTTPServer& http) {
  const std::uint16_t port = freePort();
  http.start(port);
  g_port = port;
  g_session.clear();
  Client c(port);
  c.send(post(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"));
  const auto r = c.read(1);
  g_session = r.size() == 1 && r[0].headers.contains("mcp-session-id") ? r[0].headers.at("mcp-session-id") : "";
  EXPECT_FALSE(g_session.empty());
  return port;
}

struct Served : ::testing::Test {
  VXMMCPServer server;
  VXMMCPHTTPServer http{[this](const json& m) { return server.handleMessageText(m); }};
  std::uint16_t port = 0;
  void SetUp() override { port = startWithSession(http); }
  // One ping on a connection of its own is answered.
  bool pingAnswered() {
    Client c(port);
    c.send(post(kPing));
    const auto r = c.read(1);
    return r.size() == 1 && r[0].body == R"({"id":1,"jsonrpc":"2.0","result":{}})";
  }
};

TEST_F(Served, ListensOnLoopbackAndAnswersPipelinedRequestsInOrder) {
  EXPECT_EQ(http.runningPort(), port);
  Client c(port);
  ASSERT_TRUE(c.connected());
  c.send(post(R"({"id":1,"method":"ping"})") + "GET /mcp HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
         "\r\n\r\n" + post(R"({"id":2,"method":"ping"})"));
  const auto r = c.read(3);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].body, R"({"id":1,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(r[1].method, "HTTP/1.1");
  EXPECT_EQ(r[1].headers.at("allow"), "POST, DELETE");
  EXPECT_EQ(r[2].body, R"({"id":2,"jsonrpc":"2.0","result":{}})");
  EXPECT_FALSE(c.closed());
}

TEST_F(Served, RequestsSplitAcrossWritesAreReassembled) {
  Client c(port);
  const std::string req = post(kPing);
  for (char ch : req) c.send(std::string_view(&ch, 1));
  EXPECT_EQ(c.read(1).size(), 1u);
}

// The server remembers how far it has looked for a request's end between
// reads; a request cut anywhere around its blank line or in its body, with
// the next one right behind it, is still found whole and in order.
TEST_F(Served, RequestsCutAroundTheHeadEndAreFoundWhole) {
  const std::string first = post(R"({"id":1,"method":"ping"})"), second = post(R"({"id":2,"method":"ping"})");
  const std::size_t headEnd = first.find("\r\n\r\n");
  for (std::size_t cut : {headEnd - 1, headEnd + 1, headEnd + 2, headEnd + 3, headEnd + 4, first.size() - 1}) {
    Client c(port);
    c.send(first.substr(0, cut));
    ::usleep(20000);  // two reads on the server's side
    c.send(first.substr(cut) + second);
    const auto r = c.read(2);
    ASSERT_EQ(r.size(), 2u) << cut;
    EXPECT_EQ(r[0].body, R"({"id":1,"jsonrpc":"2.0","result":{}})") << cut;
    EXPECT_EQ(r[1].body, R"({"id":2,"jsonrpc":"2.0","result":{}})") << cut;
  }
}

TEST_F(Served, BlankRequestLineIsAnswered400ThenClosed) {
  Client c(port);
  c.send("\r\n\r\n" + post(kPing));
  const auto r = c.read(2);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].body, "Bad request.\n");
  EXPECT_EQ(r[0].headers.at("connection"), "keep-alive");
  EXPECT_TRUE(c.closed());
}

TEST_F(Served, OversizedInputIsRefused) {
  {
    // A body over the limit: 413 as soon as its head is in, then closed.
    Client c(port);
    c.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Length: 16777217\r\n\r\n{");
    const auto r = c.read(2);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].path.substr(0, 4), "413");  // the status code in the place of a request's target
    EXPECT_TRUE(c.closed());
  }
  {
    // Chunks adding up to more than the limit: the same.
    Client c(port);
    c.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nTransfer-Encoding: chunked\r\n\r\n800000\r\n" + std::string(0x800000, ' ') + "\r\n800001\r\n");
    const auto r = c.read(2);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].path.substr(0, 4), "413");
    EXPECT_TRUE(c.closed());
  }
  {
    // A head past its limit, here one header of 17 MiB: 431 once the limit
    // is passed, and the rest of what the client sends is taken in and
    // dropped, so that it reads the reply instead of a reset.
    Client c(port);
    std::thread sender([&] { c.send("POST /mcp HTTP/1.1\r\nX: " + std::string(17u << 20, 'a') + "\r\n\r\n"); });
    const auto r = c.read(2);
    sender.join();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].path.substr(0, 4), "431");
    EXPECT_TRUE(c.closed());
  }
  {
    // Two Host headers: either could be taken for the one that counts.
    Client c(port);
    c.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nHost: evil.example\r\n" +
           "Mcp-Session-Id: " + g_session + "\r\nContent-Length: " + std::to_string(kPing.size()) + "\r\n\r\n" +
           kPing);
    const auto r = c.read(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].path.substr(0, 4), "400");
    EXPECT_EQ(r[0].body, "Bad request: the request has more than one Host header.\n");
  }
  EXPECT_TRUE(pingAnswered());
}

TEST_F(Served, GarbageAndDroppedConnectionsLeaveTheServerServing) {
  for (const std::string& junk : {std::string("\x00\x01\xFF\r\n\r\n", 7), std::string("POST /mcp HTTP/1.1\r\nContent-Le"),
                                  post(std::string(5000, '[')), post("{\"id\":1,"), std::string("GET")}) {
    Client c(port);
    c.send(junk);
  }  // each dropped mid-request
  EXPECT_TRUE(pingAnswered());
  Client c(port);
  c.send(post(std::string(300, '[') + std::string(300, ']')));
  const auto r = c.read(1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(json::parse(r[0].body)["error"]["code"], -32700);
}

// A chunked body is read as chunks.
TEST_F(Served, ChunkedBodiesAreRead) {
  Client c(port);
  const std::string body = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
  c.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nMcp-Session-Id: " + g_session +
         "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n" + body.substr(0, 5) + "\r\n");
  ::usleep(20000);
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size() - 5);
  c.send(std::string(size) + "\r\n" + body.substr(5) + "\r\n0\r\n\r\n" + post(kPing));
  const auto r = c.read(2);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].body, R"({"id":7,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(r[1].body, R"({"id":1,"jsonrpc":"2.0","result":{}})");
}

// A full pool makes room for a newcomer: the connection idle longest goes,
// so a client holding every connection open cannot keep another out.
TEST(McpHttpPool, AFullPoolClosesTheLongestIdleForANewcomer) {
  VXMMCPServer server;
  VXMMCPHTTPServer http([&](const json& m) { return server.handleMessageText(m); });
  http.setMaxConnections(8);
  const std::uint16_t port = startWithSession(http);
  std::vector<std::unique_ptr<Client>> hog;
  for (int i = 0; i < 8; ++i) {
    hog.push_back(std::make_unique<Client>(port));
    hog.back()->send(post(kPing));
    ASSERT_EQ(hog.back()->read(1).size(), 1u) << i;
  }
  for (int round = 0; round < 3; ++round) {
    Client newcomer(port);
    newcomer.send(post(kPing));
    EXPECT_EQ(newcomer.read(1).size(), 1u) << round;
  }
  EXPECT_TRUE(hog.front()->closedSilently());
}

// While one process holds 64 idle connections, another client is served
// before any of them is dropped, and 50 clients making 20 calls each all get
// their answers.
TEST_F(Served, IdleConnectionsOfOneClientLockNobodyOut) {
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(held.back()->connected());
  }
  held.back()->send("POST /mcp HTTP/1.1\r\n");  // one of them mid-request
  EXPECT_TRUE(pingAnswered());
  // Answered while every held connection is still open: not after the idle
  // time-out (10 s) dropped them.
  for (const auto& c : held) EXPECT_TRUE(c->openNow());
  EXPECT_EQ(pingsAnsweredOfClients(port, 50, 20), 50 * 20);
}

TEST(McpHttpIdle, IdleConnectionsAreClosed) {
  VXMMCPServer server;
  VXMMCPHTTPServer http([&](const json& m) { return server.handleMessageText(m); });
  // Two seconds idle closes; the busy client's calls come a second apart (a
  // loaded machine has a second to spare), four of them past the limit.
  http.setIdleTimeout(std::chrono::milliseconds(2000));
  http.setRateWindow(std::chrono::milliseconds(1000));
  const std::uint16_t port = startWithSession(http);
  // A request that stops coming is refused (it arrives slower than the
  // least rate), then the connection closes.
  Client stalled(port);
  stalled.send("POST /mcp HTTP/1.1\r\nContent-Length: 10\r\n\r\n{");
  const auto timedOut = stalled.read(2);
  ASSERT_EQ(timedOut.size(), 1u);
  EXPECT_EQ(timedOut[0].path.substr(0, 4), "408");
  EXPECT_TRUE(stalled.closed());
  Client silent(port);  // never sends a byte
  EXPECT_TRUE(silent.closedSilently());
  Client busy(port);  // requests keep a connection open past the limit
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    busy.send(post(kPing));
    EXPECT_EQ(busy.read(1).size(), 1u) << i;
  }
}

TEST_F(Served, BusyPortFailsWithTheSystemReason) {
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  const std::uint16_t busy = freePort();
  sockaddr_in a = loopback(busy);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  try {
    http.start(busy);
    FAIL() << "started on a busy port";
  } catch (const VXMMCPHTTPServer::StartError& e) {
    EXPECT_EQ(e.message(), "Could not listen on 127.0.0.1:" + std::to_string(busy) +
                               " (Address already in use). Is the port already in use?");
  }
  EXPECT_FALSE(http.runningPort());
  ::close(holder);
  try {
    http.start(0);
    FAIL();
  } catch (const VXMMCPHTTPServer::StartError& e) {
    EXPECT_EQ(e.message(), "Invalid port 0.");
  }
}

TEST_F(Served, RestartMovesToTheNewPortAndForgetsSessions) {
  Client kept(port);  // opened before the restart: still served after it
  kept.send(post(kPing));
  ASSERT_EQ(kept.read(1).size(), 1u);
  EXPECT_TRUE(http.sessionID());
  const std::uint16_t second = freePort();
  http.start(second);
  EXPECT_EQ(http.runningPort(), second);
  EXPECT_FALSE(http.sessionID());
  EXPECT_TRUE(http.recentClients(900).empty());
  EXPECT_FALSE(Client(port).connected());
  // The connection still gets answers; its session went with the restart.
  kept.send(post(kPing));
  const auto afterRestart = kept.read(1);
  ASSERT_EQ(afterRestart.size(), 1u);
  EXPECT_EQ(afterRestart[0].path.substr(0, 3), "404");

  http.stop();
  EXPECT_FALSE(http.runningPort());
  EXPECT_FALSE(Client(second).connected());
  kept.send(post(kPing));
  EXPECT_EQ(kept.read(1).size(), 1u);
  http.stop();  // harmless twice
}

// Several keep-alive clients at once, each call answered with its own id;
// run under ThreadSanitizer too.
TEST_F(Served, ConcurrentKeepAliveClientsAreAllAnswered) {
  EXPECT_EQ(pingsAnsweredOfClients(port, 4, 500), 4 * 500);
}

// A server whose "block" call waits until the test lets it go, and whose
// "spin" call works until its client cancels it.
struct Blocking {
  std::mutex m;
  std::condition_variable cv;
  bool started = false, released = false;
  VXMMCPServer server;
  VXMMCPHTTPServer http{[this](const json& msg) { return server.handleMessageText(msg); }};
  Blocking() {
    server.addToolGroup(
        [this](const std::string& name, const json&, VXMMCPServer& s) -> std::optional<std::string> {
          if (name == "block") {
            std::unique_lock lock(m);
            started = true;
            cv.notify_all();
            cv.wait_for(lock, std::chrono::minutes(1), [&] { return released; });
            return "let go";
          }
          if (name == "spin") {
            {
              std::lock_guard lock(m);
              started = true;
              cv.notify_all();
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!s.cancelRequested() && std::chrono::steady_clock::now() < until)
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            throw ToolError("stopped when asked");
          }
          return std::nullopt;
        },
        {"block", "spin"});
  }
  bool waitStarted() {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(30), [&] { return started; });
  }
  void release() {
    std::lock_guard lock(m);
    released = true;
    cv.notify_all();
  }
  // A session of its own (its id).
  std::string session(std::uint16_t port) {
    g_session.clear();
    Client c(port);
    c.send(post(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"));
    const auto r = c.read(1);
    return r.size() == 1 ? r[0].headers.at("mcp-session-id") : "";
  }
};

std::string toolCall(int id, const char* name) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}}}}.dump();
}

// One session's long call holds up no other session: another session's
// call is answered while it runs.
TEST(McpHttpTurns, ALongCallHoldsUpOnlyItsOwnSession) {
  Blocking b;
  const std::uint16_t port = freePort();
  b.http.start(port);
  g_port = port;
  const std::string first = b.session(port), second = b.session(port);
  g_session = first;
  Client slow(port);
  slow.send(post(toolCall(2, "block")));
  ASSERT_TRUE(b.waitStarted());
  g_session = second;
  Client other(port);
  other.send(post(kPing));
  const auto answered = other.read(1);
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].body, R"({"id":1,"jsonrpc":"2.0","result":{}})");
  b.release();
  const auto late = slow.read(1);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(json::parse(late[0].body)["result"]["content"][0]["text"], "let go");
}

// notifications/cancelled on another connection stops the call it names,
// which answers that it stopped.
TEST(McpHttpTurns, ACancelledCallStops) {
  Blocking b;
  const std::uint16_t port = freePort();
  b.http.start(port);
  g_port = port;
  g_session = b.session(port);
  Client caller(port);
  caller.send(post(toolCall(5, "spin")));
  ASSERT_TRUE(b.waitStarted());
  Client canceller(port);
  canceller.send(post(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5}})"));
  const auto accepted = canceller.read(1);
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].path, "202");
  const auto stopped = caller.read(1);
  ASSERT_EQ(stopped.size(), 1u);
  const json reply = json::parse(stopped[0].body);
  EXPECT_EQ(reply["id"], 5);
  EXPECT_EQ(reply["result"]["content"][0]["text"], "stopped when asked");
}

// A client that sends requests and never reads the replies: once a few
// replies wait unread its requests are no longer taken, and it is closed
// when they have gone unread past the bound. Others are served meanwhile.
TEST(McpHttpBounds, AClientThatReadsNoRepliesIsClosed) {
  const std::string big(64 * 1024, 'r');
  std::atomic<int> answered{0};
  VXMMCPHTTPServer http([&](const json& m) -> std::optional<std::string> {
    ++answered;
    return json{{"jsonrpc", "2.0"}, {"id", m.value("id", json())}, {"result", {{"text", big}}}}.dump();
  });
  http.setIdleTimeout(std::chrono::milliseconds(1000));
  const std::uint16_t port = startWithSession(http);
  const int before = answered.load();
  Client deaf(port);
  std::string pipelined;
  for (int i = 0; i < 2000; ++i) pipelined += post(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"x"})");
  std::thread sender([&] { deaf.send(pipelined); });
  // Served while the deaf client's replies pile up.
  for (int i = 0; i < 3; ++i) {
    Client c(port);
    c.send(post(kPing));
    EXPECT_EQ(c.read(1).size(), 1u) << i;
  }
  sender.join();
  EXPECT_TRUE(deaf.peerClosesWithin(std::chrono::seconds(30)));
  const auto got = deaf.read(2000);
  EXPECT_LT(got.size(), 2000u);
  EXPECT_LT(answered.load() - before, 2000 / 2);
}

// A pool full of connections each sending a request makes room too: a
// newcomer is served, the request that began longest ago closed for it.
TEST(McpHttpPool, APoolOfUnfinishedRequestsStillServesANewcomer) {
  VXMMCPServer server;
  VXMMCPHTTPServer http([&](const json& m) { return server.handleMessageText(m); });
  http.setMaxConnections(8);
  const std::uint16_t port = startWithSession(http);
  EXPECT_EQ(http.connectionLimit(), 8u);
  std::vector<std::unique_ptr<Client>> holders;
  for (int i = 0; i < 8; ++i) {
    holders.push_back(std::make_unique<Client>(port));
    holders.back()->send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Le");
  }
  for (int round = 0; round < 3; ++round) {
    Client newcomer(port);
    newcomer.send(post(kPing));
    EXPECT_EQ(newcomer.read(1).size(), 1u) << round;
  }
  EXPECT_TRUE(holders.front()->closedSilently());
}

// A one-page PDF with no text.
std::string tinyPdf() {
  const std::string objs[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < 3; ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 4\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  return out + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// The data of each event of an event stream's body.
std::vector<json> events(const std::string& stream) {
  std::vector<json> out;
  for (std::size_t at = stream.find("data: "); at != std::string::npos; at = stream.find("data: ", at + 1))
    out.push_back(json::parse(stream.substr(at + 6, stream.find('\n', at) - at - 6)));
  return out;
}

// A client that offers roots is asked for them on an event stream before a
// file tool runs: the call waits for the answer, which comes on another
// connection, and is answered on the stream; a client that never answers
// is waited for only so long.
TEST(McpHttpRoots, AFileCallWaitsForTheClientsRoots) {
  char tmpl[] = "/tmp/vxm-mcp-http-roots-XXXXXX";
  ASSERT_TRUE(::mkdtemp(tmpl));
  const std::string dir = tmpl, pdf = dir + "/doc.pdf";
  FILE* f = std::fopen(pdf.c_str(), "wb");
  const std::string bytes = tinyPdf();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  VXMMCPServer server;
  addBuiltToolGroups(server);
  VXMMCPHTTPServer http([&](const json& m) { return server.handleMessageText(m); });
  http.setRootsTimeout(std::chrono::milliseconds(300));
  const std::uint16_t port = freePort();
  http.start(port);
  g_port = port;
  g_session.clear();
  Client setup(port);
  setup.send(post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"roots":{}}}})"));
  const auto init = setup.read(1);
  ASSERT_EQ(init.size(), 1u);
  g_session = init[0].headers.at("mcp-session-id");
  const auto call = [](int id, const char* tool, const json& args) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                {"params", {{"name", tool}, {"arguments", args}}}}.dump();
  };

  Client caller(port);
  caller.send(post(call(2, "open_pdf", {{"path", pdf}})));
  // The stream's head and its first event, the request for the roots.
  const std::string first = caller.readUntil("\n\n\r\n");
  ASSERT_NE(first.find("text/event-stream"), std::string::npos) << first;
  const auto asked = events(first);
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(asked[0]["method"], "roots/list");
  Client answerer(port);
  answerer.send(post(json{{"jsonrpc", "2.0"}, {"id", asked[0]["id"]},
                          {"result", {{"roots", {{{"uri", "file://" + dir}}}}}}}.dump()));
  const auto accepted = answerer.read(1);
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].path, "202");
  const std::string rest = caller.readUntil("0\r\n\r\n");
  const auto answered = events(rest);
  ASSERT_EQ(answered.size(), 1u) << rest;
  EXPECT_EQ(answered[0]["id"], 2);
  EXPECT_EQ(answered[0]["result"]["content"][0]["text"], "Opened " + pdf + " — 1 page(s).");
  // The keep-alive connection goes on serving.
  caller.send(post(kPing));
  EXPECT_EQ(caller.read(1).size(), 1u);

  // The client says its roots changed and then never answers: the call is
  // answered after the bound, with the reason.
  caller.send(post(R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})"));
  EXPECT_EQ(caller.read(1).size(), 1u);
  caller.send(post(call(3, "save", {{"path", dir + "/../elsewhere.pdf"}})));
  const auto late = events(caller.readUntil("0\r\n\r\n"));
  ASSERT_EQ(late.size(), 2u);
  EXPECT_EQ(late[0]["method"], "roots/list");
  const std::string text = late[1]["result"]["content"][0]["text"];
  EXPECT_TRUE(late[1]["result"]["isError"].get<bool>());
  EXPECT_NE(text.find("The client's roots could not be listed: the client did not answer roots/list within 300 ms."),
            std::string::npos)
      << text;
  std::filesystem::remove_all(dir);
}

// A server serving another account closes this account's connections
// before reading a byte (runs as any user: the owner lookup finds this
// process's socket and compares it with the served account).
TEST(McpHttpOwner, ConnectionsOfAnAccountOtherThanTheServedOneAreClosed) {
  VXMMCPServer server;
  VXMMCPHTTPServer http([&](const json& m) { return server.handleMessageText(m); });
  http.setServedUser(::geteuid() + 1);
  const std::uint16_t port = freePort();
  http.start(port);
  g_port = port;
  Client c(port);
  c.send(post(kPing));
  EXPECT_TRUE(c.closedSilently());
}

// The same with a real second account: a client that switched to "nobody"
// is closed, the user's own is served. Switching accounts needs root (CI
// runs as root); the test above covers the lookup for everyone else.
TEST_F(Served, OtherAccountsAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    Client c(port);
    c.send(post(kPing));
    ::_exit(c.closedSilently() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(pingAnswered());
}

}  // namespace
}  // namespace mcp
