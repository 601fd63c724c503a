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
  // Reads until `replies` complete replies are in, the server closes, or 5 s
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
      if (::poll(&p, 1, 5000) <= 0) return out;
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        closed_ = true;
        return out;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // True when the server closes the connection within 5 s, with nothing sent.
  bool closedSilently() {
    const auto got = read(1);
    return got.empty() && closed_ && buffer_.empty();
  }
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string buffer_;
};

std::string post(const std::string& body, const std::string& extra = {}) {
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

const std::string kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

struct Served : ::testing::Test {
  VXMMCPServer server;
  VXMMCPHTTPServer http{[this](const json& m) { return server.handleMessageText(m); }};
  std::uint16_t port = 0;
  void SetUp() override {
    port = freePort();
    http.start(port);
  }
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
  c.send(post(R"({"id":1,"method":"ping"})") + "GET /mcp HTTP/1.1\r\n\r\n" + post(R"({"id":2,"method":"ping"})"));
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

TEST_F(Served, OversizedInputClosesUnanswered) {
  {
    Client c(port);
    c.send("POST /mcp HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n{");
    EXPECT_TRUE(c.closedSilently());
  }
  {
    Client c(port);
    c.send("POST /mcp HTTP/1.1\r\nX: " + std::string(VXMMCPHTTPServer::kMaxBuffered + 1, 'a'));
    EXPECT_TRUE(c.closedSilently());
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

TEST_F(Served, ConnectionsBeyondTheCapAreClosedAtAccept) {
  std::vector<std::unique_ptr<Client>> held;
  for (std::size_t i = 0; i < VXMMCPHTTPServer::kMaxConnections; ++i) {
    held.push_back(std::make_unique<Client>(port));
    held.back()->send(post(kPing));
    ASSERT_EQ(held.back()->read(1).size(), 1u) << i;
  }
  Client extra(port);
  extra.send(post(kPing));
  EXPECT_TRUE(extra.closedSilently());
  held.pop_back();
  // The freed slot is noticed once the server sees the close.
  bool served = false;
  for (int i = 0; i < 50 && !served; ++i) {
    served = pingAnswered();
    if (!served) ::usleep(20000);
  }
  EXPECT_TRUE(served);
}

TEST(McpHttpIdle, ConnectionWithoutACompleteRequestIsClosed) {
  VXMMCPServer server;
  VXMMCPHTTPServer http([&](const json& m) { return server.handleMessageText(m); });
  http.setIdleTimeout(std::chrono::milliseconds(300));
  const std::uint16_t port = freePort();
  http.start(port);
  Client idle(port);
  idle.send("POST /mcp HTTP/1.1\r\nContent-Length: 10\r\n\r\n{");
  EXPECT_TRUE(idle.closedSilently());
  Client busy(port);  // requests keep a connection open past the limit
  for (int i = 0; i < 4; ++i) {
    ::usleep(150000);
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
  kept.send(post(R"({"id":1,"method":"initialize"})"));
  ASSERT_EQ(kept.read(1).size(), 1u);
  EXPECT_TRUE(http.sessionID());
  const std::uint16_t second = freePort();
  http.start(second);
  EXPECT_EQ(http.runningPort(), second);
  EXPECT_FALSE(http.sessionID());
  EXPECT_TRUE(http.recentClients(900).empty());
  EXPECT_FALSE(Client(port).connected());
  kept.send(post(kPing));
  EXPECT_EQ(kept.read(1).size(), 1u);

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
  constexpr int kClients = 4, kCalls = 500;
  std::vector<std::thread> threads;
  std::atomic<int> answered{0};
  for (int t = 0; t < kClients; ++t)
    threads.emplace_back([&, t] {
      Client c(port);
      for (int i = 0; i < kCalls; ++i) {
        const int id = t * kCalls + i;
        c.send(post(R"({"jsonrpc":"2.0","method":"ping","id":)" + std::to_string(id) + "}"));
        const auto r = c.read(1);
        if (r.size() == 1 && json::parse(r[0].body)["id"] == id) ++answered;
        else return;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(answered.load(), kClients * kCalls);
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
