// The AI wire and tools, each beside its peer in the same run:
// - postJSON of a 1 MiB body to a loopback server, beside curl --data-binary
//   of the same bytes to the same server (goal: within 1.2x of curl's median);
// - runAITool("svg_create_shape") on a 10,000-element drawing, beside the same
//   wrapped script handed to the engine's js_run_jsx_a (goal: overhead within 10 %);
// - transcriptPageHTML of 1,000 lines (goal: under 10 ms; no peer).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>

#include "bench/scene/big_drawing.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_dispatcher.h"
#include "services/ai/ai_tools.h"
#include "services/ai/transcript_page.h"
#include "services/scripting/skia_scripting.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Sets a JSON post and a shape-making tool call beside a more direct way of doing the same work,
// and times the transcript page alone. The posts go to one loopback server that lives as long as
// the process and answers with the size of the body it got; the client and curl send it the same
// text. The tool call and the bare script each get a drawing of their own, built from the same
// SVG, and deliver their results through callbacks, so both drain the main queue before they look
// at the outcome.
struct AIBenchServer {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  AIBenchServer() {
    server.Post(".*", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("{\"size\":" + std::to_string(req.body.size()) + "}", "application/json");
    });
    // Binding happens before the thread starts, so the port is already known when url() is first
    // called. The wait after the thread starts keeps shared() from handing out a server that is
    // not yet running.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~AIBenchServer() {
    // stop() makes listen_after_bind() return, without which join() would wait for ever. The
    // thread must be joined before its member is destroyed, or the program would terminate.
    server.stop();
    thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/v1/messages"; }
  static AIBenchServer& shared() {
    static AIBenchServer* s = new AIBenchServer;
    return *s;
  }
};

// A 1 MiB JSON body: one string member.
const nlohmann::json& aiBenchBody() {
  // Dumped, the braces, name, colon and quotes take 11 bytes and the string 1,048,564, so
  // 1,048,575 bytes go out.
  static const nlohmann::json body = {{"text", std::string((1 << 20) - 12, 'x')}};
  return body;
}

void BM_PostJSON1MiB(benchmark::State& state) {
  AIBenchServer& server = AIBenchServer::shared();
  // The client is handed a JSON value, not text, so serialising it is part of its time, while curl
  // reads a file written beforehand.
  for (auto _ : state) benchmark::DoNotOptimize(VXMAIClient::postJSON(server.url(), {}, aiBenchBody()));
  // The body is dumped again only for its length, after the loop and so outside the timing.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(aiBenchBody().dump().size()));
}
BENCHMARK(BM_PostJSON1MiB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CurlDataBinary1MiB(benchmark::State& state) {
  AIBenchServer& server = AIBenchServer::shared();
  static BenchTempFolder folder("vxm-ai-bench");
  const fs::path file = fs::path(folder.path()) / "body.json";
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // curl opens it.
  std::ofstream(file, std::ios::binary) << aiBenchBody().dump();
  platform::RunOptions curl;
  curl.argv = {"curl", "-s", "-o", "/dev/null", "-H", "Content-Type: application/json", "--data-binary",
               "@" + file.string(), server.url()};
  for (auto _ : state) {
    const platform::RunResult r = platform::run_program(curl);
    if (!r.ok()) state.SkipWithError("curl failed");
  }
}
BENCHMARK(BM_CurlDataBinary1MiB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A drawing engine over the big drawing, with the real scripting host.
struct AIBenchDrawing {
  std::shared_ptr<VXMSkiaEngine> engine;
  AIBenchDrawing() {
    // The application, the asset root and the scripting host are set up once per process, before
    // the first engine is made. The drawing below is loaded anew for each AIBenchDrawing.
    static bool once = [] {
      static int argc = 1;
      static char name[] = "services_ai_bench";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
      const std::string res = fs::weakly_canonical(fs::path(VXM_FIXTURES_DIR) / "../../resources").string();
      VXMSkiaScriptingBridge::setAssetRootWithIllustratorDir(res + "/plimbard/jsadd/illustrator/",
                                                             res + "/scripting_dom.js");
      vxmInstallScriptingHost();
      return true;
    }();
    (void)once;
    auto model = std::make_unique<VXMSkiaModel>();
    model->loadMasterSVG(big_drawing());
    engine = std::make_shared<VXMSkiaEngine>(std::move(model), nullptr);
  }
};

const nlohmann::json kAIBenchShape = {{"kind", "rect"}, {"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}};

void BM_RunAIToolCreateShape(benchmark::State& state) {
  AIBenchDrawing d;
  for (auto _ : state) {
    std::string result;
    // The callback writes into a local, so it must have run by the time the drain ends. If it has
    // not, result is still empty and fails the check below, just as a reply without "ok":true
    // does.
    runAITool("svg_create_shape", kAIBenchShape, *d.engine, [&](std::string r) { result = std::move(r); });
    platform::MainQueue::shared().drain();
    if (result.find("\"ok\":true") == std::string::npos) state.SkipWithError(result.c_str());
  }
}
BENCHMARK(BM_RunAIToolCreateShape)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_JsRunJsxCreateShape(benchmark::State& state) {
  AIBenchDrawing d;
  // Wrapping happens once, ahead of the loop, so the figure covers only the engine's run and the
  // drain. The arguments are the same as those given to the tool.
  const std::string script = wrapAIToolScript(vxmAITool("svg_create_shape")->body, kAIBenchShape);
  for (auto _ : state) {
    bool ok = false;
    // Two things can fail: the engine call itself, and the script it ran. Both have to succeed.
    d.engine->js_run_jsx_a(script, [&](VXMResult<VXMScriptResult> r) { ok = r.ok() && r.value().ok; });
    platform::MainQueue::shared().drain();
    if (!ok) state.SkipWithError("the script failed");
  }
}
BENCHMARK(BM_JsRunJsxCreateShape)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TranscriptPage1000Lines(benchmark::State& state) {
  std::vector<VXMAIConsoleLine> lines;
  for (int i = 0; i < 1000; ++i)
    lines.push_back({std::to_string(i), VXMAIConsoleLine::Role(i % 4),
                     "Line " + std::to_string(i) + ": **bold**, `code`, *it* and https://example.org/" +
                         std::to_string(i) + ".\n- one\n- two\n```\nvar a = " + std::to_string(i) + ";\n```"});
  for (auto _ : state) benchmark::DoNotOptimize(transcriptPageHTML(lines));
}
BENCHMARK(BM_TranscriptPage1000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
