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
#include <poll.h>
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

std::string onePagePdf(int pages) {
  std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    const std::string content = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(i) + " of the benchmark.) Tj ET";
    kids += std::to_string(objs.size() + 1) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + std::to_string(objs.size() + 2) + " 0 R >>");
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (std::size_t off : offsets) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  return out + "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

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

// A client that reads its replies: one keep-alive connection at a time (a
// new one when the server closed an idle one), its calls timed.
class Client {
 public:
  explicit Client(std::uint16_t port) : port_(port) {}
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The reply's body, "" on failure.
  std::string call(const std::string& body) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0) fd_ = connectTo(port_);
      if (fd_ >= 0 && mcpbench::writeAll(fd_, post(port_, session_, body))) {
        std::string reply = readReply();
        if (!reply.empty()) return reply;
      }
      ::close(fd_);
      fd_ = -1;
      buffer_.clear();
    }
    return {};
  }
  const std::string& session() const { return session_; }

 private:
  std::string readReply() {
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return {};
    std::string head = buffer_.substr(0, end);
    for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::size_t length = 0;
    if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
      length = std::stoul(head.substr(at + 17));
    if (const auto at = head.find("\r\nmcp-session-id:"); at != std::string::npos) {
      const std::size_t from = head.find_first_not_of(' ', at + 17), to = head.find("\r\n", from);
      session_ = buffer_.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    while (buffer_.size() < end + 4 + length)
      if (!fill()) return {};
    std::string body = buffer_.substr(end + 4, length);
    buffer_.erase(0, end + 4 + length);
    return body.empty() ? std::string("-") : body;
  }
  bool fill() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1) return false;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, std::size_t(n));
    return true;
  }
  std::uint16_t port_;
  int fd_ = -1;
  std::string buffer_, session_;
};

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
  std::ofstream(pdf, std::ios::binary) << onePagePdf(100);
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
