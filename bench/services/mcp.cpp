// Round trips to the MCP server over stdio (`vxm --mcp-stdio`) and over
// keep-alive HTTP (`vxm --mcp-http`): ping, tools/list and page_text of a
// 100-page file, with median and 99th percentile, beside the SDK's own
// McpServer (tests/mcp_client/sdk_peer.mjs, one no-op tool, called where
// vxm reads a page) driven by the same client in the same run; skipped when
// node or the pinned SDK is missing. Then 8 keep-alive clients x 2,000 calls
// to vxm: throughput, 99th percentile and the server's resident memory after
// the run against after warm-up. Loopback only.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/mcp_bench.h"
#include "temp_folder.h"

namespace {

using mcpbench::Child;
using mcpbench::textPdf;
using mcpbench::freePort;
using mcpbench::writeAll;

const std::string kSdkPeer = VXM_SOURCE_DIR "/tests/mcp_client/sdk_peer.mjs";
const std::string kSdkDir = VXM_SOURCE_DIR "/tests/mcp_client/node_modules/@modelcontextprotocol/sdk";

BenchTempFolder& fixtureFolder() {
  static BenchTempFolder folder("vxm-mcp-bench");
  return folder;
}

const std::string& fixturePath() {
  static const std::string path = [] {
    std::string p = fixtureFolder().path() + "/text100.pdf";
    std::ofstream(p, std::ios::binary) << textPdf(100);
    return p;
  }();
  return path;
}

// One JSON-RPC exchange at a time, over a line stream or keep-alive HTTP.
class Peer {
 public:
  virtual ~Peer() = default;
  // The reply's text ("" for a notification); empty on failure too.
  virtual std::string call(const std::string& message, bool notification = false) = 0;
};

class StdioPeer : public Peer {
 public:
  explicit StdioPeer(std::unique_ptr<Child> child) : child_(std::move(child)) {}
  std::string call(const std::string& message, bool notification = false) override {
    if (!writeAll(child_->in, message + "\n") || notification) return {};
    for (;;) {
      if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      char buf[65536];
      const ssize_t n = ::read(child_->out, buf, sizeof buf);
      if (n <= 0) return {};
      buffer_.append(buf, std::size_t(n));
    }
  }

 private:
  std::unique_ptr<Child> child_;
  std::string buffer_;
};

class HttpPeer : public Peer {
 public:
  explicit HttpPeer(std::uint16_t port) : http_(port) {}
  std::string call(const std::string& message, bool = false) override { return http_.call(message); }

 private:
  mcpbench::HttpExchange http_;
};

bool sdkAvailable() {
  std::error_code ec;
  return std::filesystem::exists(kSdkDir, ec) && std::system("node --version >/dev/null 2>&1") == 0;
}

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
    R"("clientInfo":{"name":"bench","version":"1"}}})";
const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

enum class Server { vxm, sdk };
enum class Call { ping, toolsList, pageText };

std::string message(Call call, Server server, int id) {
  const std::string head = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + ",";
  switch (call) {
    case Call::ping: return head + R"("method":"ping"})";
    case Call::toolsList: return head + R"("method":"tools/list"})";
    case Call::pageText:
      if (server == Server::sdk) return head + R"("method":"tools/call","params":{"name":"noop","arguments":{}}})";
      return head + R"("method":"tools/call","params":{"name":"page_text","arguments":{"page":)" +
             std::to_string(id % 100) + "}}}";
  }
  return {};
}

// The peer, started and initialized (with the fixture open for vxm).
struct Session {
  std::unique_ptr<Child> child;  // the HTTP server (a stdio child is the peer's)
  std::unique_ptr<Peer> peer;
  std::uint16_t port = 0;
};

Session startSession(Server server, bool http) {
  Session s;
  const std::uint16_t port = http ? freePort() : 0;
  s.port = port;
  std::vector<std::string> argv;
  if (server == Server::vxm) argv = {VXM_BINARY, http ? "--mcp-http" : "--mcp-stdio"};
  else argv = {"node", kSdkPeer, http ? "--http" : "--stdio"};
  if (http) argv.push_back(std::to_string(port));
  s.child = Child::spawn(argv, mcpbench::allowingFolder(fixtureFolder().path()));
  if (!s.child) return {};
  if (http) {
    if (!s.child->waitForError("127.0.0.1:" + std::to_string(port) + "/mcp")) return {};
    s.peer = std::make_unique<HttpPeer>(port);
  } else {
    s.peer = std::make_unique<StdioPeer>(std::move(s.child));
  }
  if (s.peer->call(kInitialize).empty()) return {};
  s.peer->call(kInitialized, true);
  if (server == Server::vxm &&
      s.peer->call(R"({"jsonrpc":"2.0","id":0,"method":"tools/call","params":{"name":"open_pdf","arguments":{"path":")" +
                   fixturePath() + "\"}}}")
          .find("\"isError\":false") == std::string::npos)
    return {};
  return s;
}

void reportLatencies(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// args: server (0 vxm, 1 SDK), transport (0 stdio, 1 HTTP), call.
void BM_RoundTrip(benchmark::State& state) {
  const auto server = static_cast<Server>(state.range(0));
  const bool http = state.range(1) == 1;
  const auto call = static_cast<Call>(state.range(2));
  if (server == Server::sdk && !sdkAvailable()) return state.SkipWithError("node or the pinned MCP SDK is missing");
  Session s = startSession(server, http);
  if (!s.peer) return state.SkipWithError("the server did not start");
  std::vector<double> micros;
  int id = 1;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string reply = s.peer->call(message(call, server, id++));
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (reply.empty() || reply.find("\"error\"") != std::string::npos) {
      state.SkipWithError("a call failed");
      break;
    }
  }
  reportLatencies(state, micros);
  state.SetLabel(std::string(server == Server::vxm ? "vxm" : "sdk") + (http ? " http" : " stdio"));
}

void roundTripArgs(benchmark::internal::Benchmark* b) {
  for (int call = 0; call < 3; ++call)
    for (int http = 0; http < 2; ++http)
      for (int server = 0; server < 2; ++server) b->Args({server, http, call});
  b->ArgNames({"sdk", "http", "call"})->Iterations(2000)->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_RoundTrip)->Apply(roundTripArgs);

// 8 keep-alive clients x 2,000 calls (ping, tools/list and page_text in
// turn) against one vxm --mcp-http, bounded at 60 s; the first 200 calls of
// each client are the warm-up.
void BM_HttpLoad(benchmark::State& state) {
  constexpr int kClients = 8, kCalls = 2000, kWarmUp = 200;
  Session s = startSession(Server::vxm, true);
  if (!s.peer) return state.SkipWithError("the server did not start");
  for (auto _ : state) {
    std::vector<std::vector<double>> micros(kClients);
    std::atomic<int> warm{0}, failed{0};
    long warmKiB = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c] {
        // A session of its own, with the fixture open in it.
        HttpPeer peer(s.port);
        if (peer.call(kInitialize).empty() ||
            peer.call(R"({"jsonrpc":"2.0","id":0,"method":"tools/call","params":{"name":"open_pdf","arguments":{"path":")" +
                      fixturePath() + "\"}}}")
                    .find("\"isError\":false") == std::string::npos) {
          ++failed;
          return;
        }
        for (int i = 0; i < kCalls && std::chrono::steady_clock::now() < deadline; ++i) {
          if (i == kWarmUp) ++warm;
          const auto t = std::chrono::steady_clock::now();
          const std::string reply = peer.call(message(static_cast<Call>(i % 3), Server::vxm, i + 1));
          micros[c].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count());
          if (reply.empty()) {
            ++failed;
            return;
          }
        }
      });
    while (warm.load() < kClients && failed.load() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    warmKiB = s.child->residentKiB();
    for (auto& t : clients) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long endKiB = s.child->residentKiB();
    std::vector<double> all;
    for (auto& m : micros) all.insert(all.end(), m.begin(), m.end());
    if (failed.load() || all.size() != std::size_t(kClients) * kCalls) state.SkipWithError("calls failed or ran out of time");
    state.counters["calls_per_s"] = double(all.size()) / seconds;
    state.counters["rss_growth_pct"] = warmKiB > 0 ? 100.0 * double(endKiB - warmKiB) / double(warmKiB) : 0;
    reportLatencies(state, all);
  }
}
BENCHMARK(BM_HttpLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
