// The MCP HTTP server (`vxm --mcp-http`) under 1,000 hostile connections of
// one kind at a time, while a client of its own keeps working:
// - readers: each pipelines 200 tools/list requests and never reads a reply;
// - tricklers: each declares a body of 16 MiB, sends its first 512 KiB at
//   once and then one byte a second.
// Counters: the server's resident memory at its highest during the attack
// and at its end (goal: under 500 MB) and after warm-up, the working
// client's calls while the attack runs (page_text of a 100-page file and
// ping: median, 99th percentile, slowest), how many of them failed (goal:
// none), and how many hostile connections the server had closed when the
// attack ended. The hostile
// sockets keep small buffers of their own, so that the system's memory is
// spent on what the server keeps, not on the attacker's side. Loopback only.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/mcp_bench.h"
#include "temp_folder.h"

namespace mcp_connections {

using Clock = std::chrono::steady_clock;

constexpr int kConnections = 1000;
constexpr auto kAttack = std::chrono::seconds(25);

int connectTo(std::uint16_t port, int receiveBuffer = 0, int sendBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (sendBuffer) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string post(std::uint16_t port, const std::string& session, const std::string& body) {
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Type: application/json\r\n" +
         (session.empty() ? "" : "Mcp-Session-Id: " + session + "\r\n") +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

using Client = mcpbench::HttpExchange;

// Whether the server closed the connection (a refusal's bytes read and
// dropped on the way).
bool closedByServer(int fd) {
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

// args: 0 readers that read nothing, 1 tricklers.
void BM_HostileConnections(benchmark::State& state) {
  const bool trickle = state.range(0) == 1;
  // The attacker's own sockets take files too.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < rlim_t(kConnections + 64)) return state.SkipWithError("too few open files for the attack");
  static BenchTempFolder folder("vxm-mcp-connections");
  const std::string pdf = folder.path() + "/text100.pdf";
  std::ofstream(pdf, std::ios::binary) << mcpbench::textPdf(100);
  const std::uint16_t port = mcpbench::freePort();
  auto server = mcpbench::Child::spawn({VXM_BINARY, "--mcp-http", std::to_string(port)},
                                       mcpbench::allowingFolder(folder.path()));
  if (!server || !server->waitForError("127.0.0.1:" + std::to_string(port) + "/mcp"))
    return state.SkipWithError("vxm --mcp-http did not start");
  for (auto _ : state) {
    Client client(port);
    if (client.call(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                    R"("capabilities":{}}})")
            .empty() ||
        client.call(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"open_pdf","arguments":)"
                    R"({"path":")" + pdf + "\"}}}")
                .find("\"isError\":false") == std::string::npos)
      return state.SkipWithError("the working client could not open its file");
    for (int i = 0; i < 200; ++i) client.call(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");
    const long warmKiB = server->residentKiB();

    // The attack, from a session of the attacker's own.
    Client attacker(port);
    if (attacker.call(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                      R"("capabilities":{}}})")
            .empty())
      return state.SkipWithError("the attacker's session could not be made");
    std::vector<int> hostile;
    std::string pipelined;
    if (!trickle)
      for (int i = 0; i < 200; ++i)
        pipelined += post(port, attacker.session(), R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
                                                      R"(,"method":"tools/list"})");
    const std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nMcp-Session-Id: " + attacker.session() + "\r\nContent-Length: " +
                             std::to_string(16u << 20) + "\r\n\r\n";
    const std::string firstPart = head + std::string(512 * 1024, ' ');
    for (int i = 0; i < kConnections; ++i) {
      const int fd = connectTo(port, 64 * 1024, 64 * 1024);
      if (fd < 0) break;
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      const std::string& bytes = trickle ? firstPart : pipelined;
      (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);  // what the socket takes
      hostile.push_back(fd);
    }
    std::atomic<bool> attacking{true};
    std::thread trickler([&] {
      while (attacking && trickle) {
        for (int fd : hostile) (void)!::send(fd, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
    long peakKiB = 0;
    double slowestMs = 0;
    std::vector<double> millis;
    double slowestAt = 0;  // seconds into the attack
    int calls = 0, failed = 0;
    const auto end = Clock::now() + kAttack;
    for (int i = 0; Clock::now() < end; ++i) {
      const auto t0 = Clock::now();
      const std::string reply =
          client.call(i % 2 ? R"({"jsonrpc":"2.0","id":4,"method":"ping"})"
                            : R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"page_text",)"
                              R"("arguments":{"page":)" + std::to_string(i % 100) + "}}}");
      millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (millis.back() > slowestMs) {
        slowestMs = millis.back();
        slowestAt = std::chrono::duration<double>(Clock::now() - (end - kAttack)).count();
      }
      ++calls;
      if (reply.empty() || reply.find("\"error\"") != std::string::npos || reply.find("\"isError\":true") != std::string::npos)
        ++failed;
      peakKiB = std::max(peakKiB, server->residentKiB());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    attacking = false;
    trickler.join();
    int closed = 0;
    for (int fd : hostile) closed += closedByServer(fd);
    const long endKiB = server->residentKiB();
    for (int fd : hostile) ::close(fd);
    state.counters["hostile"] = double(hostile.size());
    state.counters["hostile_closed"] = closed;
    state.counters["peak_rss_mb"] = double(peakKiB) / 1024;
    state.counters["end_rss_mb"] = double(endKiB) / 1024;
    state.counters["warm_rss_mb"] = double(warmKiB) / 1024;
    state.counters["slowest_call_ms"] = slowestMs;
    state.counters["slowest_call_at_s"] = slowestAt;
    std::sort(millis.begin(), millis.end());
    if (!millis.empty()) {
      state.counters["median_call_ms"] = millis[millis.size() / 2];
      state.counters["p99_call_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
    }
    state.counters["calls"] = calls;
    state.counters["calls_failed"] = failed;
  }
  state.SetLabel(trickle ? "1,000 tricklers" : "1,000 readers that read nothing");
}
BENCHMARK(BM_HostileConnections)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace mcp_connections
