// Paste: a US Letter page rasterised at 300 pixels per inch into a PNG data
// URI (vxmRasterizePDFPage) beside `pdftoppm -r 300 -png -singlefile` of the
// same page (goal: within 1.5×) and `mutool draw -r 300` (reported); and the
// 50 MB drawing served by a local HTTP server, downloaded by the pasted-link
// download (vxmDownloadLink) beside `curl -o /dev/null` of the same URL (goal:
// within 1.2×), with the drawing's import by the native engine reported.
// Peers' times are wall times with their start-up.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/paste/link_download.h"
#include "app/paste/page_raster.h"
#include "bench/pdf/peer_tools.h"
#include "bench/scene/big_drawing.h"
#include "engines/native/skia_engine.h"
#include "platform/core/main_queue.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

using PasteClock = std::chrono::steady_clock;
double ms_since(PasteClock::time_point t0) { return std::chrono::duration<double, std::milli>(PasteClock::now() - t0).count(); }

// A letter page of 2,000 filled paths and a line of text.
const std::string& letter_page() {
  static const std::string bytes = [] {
    pdftest::Options o;
    std::string content;
    for (int i = 0; i < 2000; ++i)
      content += "q 0.5 0.25 0.125 rg 1 0 0 1 " + std::to_string(i % 500) + " " + std::to_string(i / 4) +
                 " cm 10.5 20.25 m 30 40 50.125 60 70 80 c 90 100 l h f Q\n";
    o.content = content + "BT /F1 24 Tf 72 720 Td (Page %d) Tj ET";
    return pdftest::make_pdf(o);
  }();
  return bytes;
}

void BM_RasterizeLetterPageAt300(benchmark::State& state) {
  const std::string& bytes = letter_page();
  const std::string path = benchpeer::temp_file("letter.pdf", bytes);
  double ours = 0, pdftoppm = 0, mutool = 0;
  int n = 0;
  for (auto _ : state) {
    const auto t0 = PasteClock::now();
    std::optional<VXMPageRaster> raster = vxmRasterizePDFPage(bytes, 1);
    ours += ms_since(t0);
    if (!raster) {
      state.SkipWithError("the page did not rasterise");
      return;
    }
    state.PauseTiming();
    state.counters["pixels_w"] = raster->pixelWidth;
    state.counters["pixels_h"] = raster->pixelHeight;
    pdftoppm += 1000 * benchpeer::run_timed({"pdftoppm", "-q", "-r", "300", "-png", "-singlefile", path, path + ".ppm"});
    mutool += 1000 * benchpeer::run_timed({"mutool", "draw", "-q", "-r", "300", "-o", path + ".png", path, "1"});
    ++n;
    state.ResumeTiming();
  }
  state.counters["ours_ms"] = ours / n;
  state.counters["pdftoppm_ms"] = pdftoppm / n;
  state.counters["mutool_ms"] = mutool / n;
  state.counters["ours_over_pdftoppm"] = pdftoppm > 0 ? ours / pdftoppm : 0;
  state.counters["ours_over_mutool"] = mutool > 0 ? ours / mutool : 0;
}
BENCHMARK(BM_RasterizeLetterPageAt300)->Unit(benchmark::kMillisecond)->Iterations(5);

// A free loopback port.
int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

void BM_DownloadAndImport50MBDrawing(benchmark::State& state) {
  const std::string& svg = fifty_mb_drawing();
  const std::string path = benchpeer::temp_file("big.svg", svg);
  const std::string dir = path.substr(0, path.rfind('/'));
  const int port = free_port();
  const pid_t server = fork();
  if (server == 0) {
    execlp("python3", "python3", "-m", "http.server", std::to_string(port).c_str(), "--bind", "127.0.0.1",
           "--directory", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big.svg";
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    up = vxmDownloadLink("http://127.0.0.1:" + std::to_string(port) + "/", "*/*", 1).transferred;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  double ours = 0, curl = 0, import = 0;
  int n = 0;
  for (auto _ : state) {
    if (!up) {
      state.SkipWithError("the local server did not start");
      break;
    }
    // The peer first, so that neither profits from the other's warm-up.
    state.PauseTiming();
    curl += 1000 * benchpeer::run_timed({"curl", "-s", "-o", "/dev/null", url});
    state.ResumeTiming();
    const auto t0 = PasteClock::now();
    VXMLinkDownload download = vxmDownloadLink(url, "image/svg+xml,text/xml,*/*", 60);
    ours += ms_since(t0);
    state.PauseTiming();
    if (download.body.size() != svg.size()) {
      state.SkipWithError("the download was incomplete");
      break;
    }
    VXMSkiaEngine engine;
    engine.bootMaster(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000"><g class="layer"><title>Layer 1</title></g></svg>)");
    const auto t1 = PasteClock::now();
    bool imported = false;
    engine.js_import_svg_a(download.body, [&](VXMResult<void>) { imported = true; });
    for (int turn = 0; turn < 1000 && !imported; ++turn) platform::MainQueue::shared().drain();
    import += ms_since(t1);
    ++n;
    state.ResumeTiming();
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  if (n == 0) return;
  state.counters["ours_ms"] = ours / n;
  state.counters["curl_ms"] = curl / n;
  state.counters["ours_over_curl"] = curl > 0 ? ours / curl : 0;
  state.counters["import_ms"] = import / n;
}
BENCHMARK(BM_DownloadAndImport50MBDrawing)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
