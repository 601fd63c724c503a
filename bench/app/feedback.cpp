// The feedback client's heavy roads, each beside its peer in the same run:
// - makeSingleFileZip of a 50 MB PDF beside `zip -q -6` of the same bytes
//   (goals: time within 1.2x of zip's, size within 2 %; the counters give
//   both sizes);
// - one outbox pass over 50 stored 5 MiB reports to a loopback server
//   beside curl posting the same bodies in turn (goal: within 1.5x of curl's
//   time, resident growth below two reports; the counter "growth_MiB").
//   The backend runs in a process of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/feedback/feedback_backend.h"
#include "app/feedback/feedback_queue.h"
#include "platform/core/heap.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"
#include "platform/core/zip.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs two pairs of benchmarks, an archive pair and a delivery pair, that share inputs so both
// sides of a pair handle the same payload. The folder, the PDF, the report and the server are
// function-local statics, built at first use and kept until exit. The server's constructor asks
// for the folder first, so the folder is finished earlier and destroyed later than the server.
// Each benchmark prepares its inputs before its loop or with the timer paused, so set-up stays out
// of the figures.
BenchTempFolder& feedbackBenchFolder() {
  static BenchTempFolder folder("vxm-feedback-bench");
  return folder;
}

// A PDF of about 50 MB as such files are: deflated streams (which do not
// shrink again) between text objects and content streams (which do).
const std::string& feedbackBenchPDF() {
  static const std::string pdf = [] {
    std::string out = "%PDF-1.7\n";
    // A fixed seed gives the same bytes on every run, which keeps archive sizes comparable. It
    // must not be zero, because the shifts and XORs below would then yield zeros for ever.
    uint32_t x = 2463534242u;
    int object = 1;
    // The size is tested only between rounds, so the result passes 50,000,000 bytes by up to one
    // round.
    while (out.size() < 50'000'000) {
      // Each round takes three object numbers: in the first, the page is 1, its content 2 and the
      // image 3. The page can name its content because object has already moved on to 2.
      const int page = object++;
      out += std::to_string(page) + " 0 obj\n<< /Type /Page /MediaBox [0 0 612 792] /Contents " +
             std::to_string(object) + " 0 R >>\nendobj\n";
      std::string content;
      for (int i = 0; i < 400; ++i)
        content += "BT /F1 12 Tf 72 " + std::to_string(700 - i % 60 * 10) + " Td (Line " + std::to_string(i) +
                   " of the quarterly report) Tj ET\n";
      out += std::to_string(object++) + " 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
             content + "endstream\nendobj\n";
      std::string image(60000, '\0');
      for (char& c : image) {
        // One xorshift step for each byte, of which the low eight bits are kept; such noise does
        // not compress.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x & 0xFF);
      }
      out += std::to_string(object++) + " 0 obj\n<< /Filter /FlateDecode /Length 60000 >>\nstream\n" + image +
             "endstream\nendobj\n";
    }
    return out + "%%EOF\n";
  }();
  return pdf;
}

void BM_MakeSingleFileZip50MB(benchmark::State& state) {
  const std::string& pdf = feedbackBenchPDF();
  std::size_t size = 0;
  for (auto _ : state) {
    std::optional<std::string> zip = makeSingleFileZip("report.pdf", pdf);
    // SkipWithError does not leave the current pass, so the next line must still cope with an
    // empty result.
    if (!zip) state.SkipWithError("no archive");
    size = zip ? zip->size() : 0;
    benchmark::DoNotOptimize(zip);
  }
  state.counters["zip_bytes"] = double(size);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pdf.size()));
}
BENCHMARK(BM_MakeSingleFileZip50MB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ZipQ6Of50MB(benchmark::State& state) {
  const fs::path folder = feedbackBenchFolder().path();
  const fs::path pdf = folder / "report.pdf";
  const fs::path zip = folder / "report.zip";
  // The temporary stream closes at the end of this statement, so the whole file is written before
  // zip reads it.
  std::ofstream(pdf, std::ios::binary) << feedbackBenchPDF();
  platform::RunOptions run;
  // With -j the entry is stored without its folders, as plain report.pdf, the same entry name the
  // peer benchmark passes.
  run.argv = {"zip", "-q", "-6", "-j", zip.string(), pdf.string()};
  for (auto _ : state) {
    // zip updates an archive that already exists, so the old one goes first, off the clock, and
    // each pass builds from nothing.
    state.PauseTiming();
    fs::remove(zip);
    state.ResumeTiming();
    if (!platform::run_program(run).ok()) state.SkipWithError("zip failed");
  }
  state.counters["zip_bytes"] = double(fs::exists(zip) ? fs::file_size(zip) : 0);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(feedbackBenchPDF().size()));
}
BENCHMARK(BM_ZipQ6Of50MB)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// A loopback backend in a process of its own (python3's HTTP server), so
// that the outbox's resident memory is its own: answers every POST with {}.
struct FeedbackBenchServer {
  pid_t pid = -1;
  int port = 0;
  FeedbackBenchServer() {
    const fs::path script = fs::path(feedbackBenchFolder().path()) / "backend.py";
    // The script binds port 0, lets the system choose, and reports the number through this file.
    // It writes a .tmp file and renames it, so the file never appears here half written.
    const fs::path portFile = fs::path(feedbackBenchFolder().path()) / "port";
    std::ofstream(script) << "import sys\n"
                             "from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer\n"
                             "class H(BaseHTTPRequestHandler):\n"
                             "    protocol_version = 'HTTP/1.1'\n"
                             "    def do_POST(self):\n"
                             "        n = int(self.headers.get('Content-Length', '0'))\n"
                             "        while n > 0:\n"
                             "            n -= len(self.rfile.read(min(n, 1 << 20)))\n"
                             "        self.send_response(200)\n"
                             "        self.send_header('Content-Type', 'application/json')\n"
                             "        self.send_header('Content-Length', '2')\n"
                             "        self.end_headers()\n"
                             "        self.wfile.write(b'{}')\n"
                             "    def log_message(self, *a):\n"
                             "        pass\n"
                             "s = ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
                             "open(sys.argv[1] + '.tmp', 'w').write(str(s.server_address[1]))\n"
                             "import os; os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
                             "s.serve_forever()\n";
    // In the child, execlp returns only on failure; _exit then ends it without running the
    // parent's exit handlers or static destructors.
    pid = ::fork();
    if (pid == 0) {
      ::execlp("python3", "python3", script.c_str(), portFile.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits at most 200 times 25 ms, 5 s in all; without the file, port stays 0.
    for (int i = 0; i < 200 && !fs::exists(portFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream(portFile) >> port;
  }
  ~FeedbackBenchServer() {
    // A failed fork leaves pid at -1, and kill with -1 would signal every process it may reach,
    // hence the test. waitpid then reaps the child.
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  static FeedbackBenchServer& shared() {
    static FeedbackBenchServer server;
    return server;
  }
};

constexpr int kFeedbackBenchReports = 50;

// A report whose file is 5 MiB: one Base64 picture inside the JSON.
const nlohmann::json& feedbackBenchReport() {
  static const nlohmann::json report = {
      {"type", "feedback"},
      {"message", "bench"},
      {"images", {{{"name", "shot.png"}, {"mime", "image/png"}, {"dataB64", std::string((5u << 20) - 200, 'A')}}}}};
  return report;
}

void feedbackBenchStore(const fs::path& folder) {
  fs::create_directories(folder);
  // Serialised once, since the stored files differ only in name.
  const std::string text = nlohmann::json{{"id", 1}, {"enqueuedAt", 1}, {"attempts", 0}, {"payload", feedbackBenchReport()}}.dump();
  for (int i = 0; i < kFeedbackBenchReports; ++i) {
    char name[64];
    // The zero padding makes name order follow i: report 7 becomes
    // 000000000000007-7-BENCH000.json. Names repeat on each call, so a file left over is
    // overwritten.
    std::snprintf(name, sizeof name, "%015d-%d-BENCH000.json", i, i);
    std::ofstream(folder / name, std::ios::binary) << text;
  }
}

void BM_OutboxPass50Reports(benchmark::State& state) {
  FeedbackBenchServer& server = FeedbackBenchServer::shared();
  // Static because only a raw pointer is handed on, and the store must outlive this function.
  static std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  vxmSetFeedbackKeyStore(keys.get());
  platform::UserDefaults::standard().set_string("VXMFeedbackEndpoint", server.base());
  const fs::path folder = fs::path(feedbackBenchFolder().path()) / "outbox";
  double growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    feedbackBenchStore(folder);
    VXMFeedbackQueue queue(folder);
    int delivered = 0;
    queue.observe([&](const VXMFeedbackQueueUpdate& u) { delivered += u.state == "delivered"; });
    platform::heap_release();
    // The baseline is taken after the reports are written, so growth counts only what the pass
    // adds.
    const double before = double(platform::heap_in_use_bytes());
    double peak = before;
    state.ResumeTiming();
    queue.start();
    while (delivered < kFeedbackBenchReports) {
      // No event loop runs here, so this loop drains the main queue itself and sleeps only when
      // nothing was waiting.
      if (platform::MainQueue::shared().drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      peak = std::max(peak, double(platform::heap_in_use_bytes()));
    }
    state.PauseTiming();
    // Keeps the worst pass in MiB: 30 MiB before and a peak of 38 MiB give 8, under the 10 MiB of
    // two reports.
    growth = std::max(growth, (peak - before) / double(1 << 20));
    // Must come before the next pass stores its reports in the same folder.
    queue.waitForFiles();
    state.ResumeTiming();
  }
  state.counters["growth_MiB"] = growth;
  platform::UserDefaults::standard().remove("VXMFeedbackEndpoint");
}
BENCHMARK(BM_OutboxPass50Reports)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_CurlPost50Reports(benchmark::State& state) {
  FeedbackBenchServer& server = FeedbackBenchServer::shared();
  const fs::path body = fs::path(feedbackBenchFolder().path()) / "body.json";
  // Only the payload is posted, without the id, time and attempts that the stored files wrap
  // around it.
  std::ofstream(body, std::ios::binary) << feedbackBenchReport().dump();
  platform::RunOptions curl;
  curl.argv = {"curl", "-s", "-o", "/dev/null", "-H", "Content-Type: application/json", "--data-binary",
               "@" + body.string(), server.base() + "/report"};
  // One iteration is 50 posts, matching one outbox pass, so the two times compare directly.
  for (auto _ : state)
    for (int i = 0; i < kFeedbackBenchReports; ++i)
      if (!platform::run_program(curl).ok()) state.SkipWithError("curl failed");
}
BENCHMARK(BM_CurlPost50Reports)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
