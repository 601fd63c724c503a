// The AI console, each beside its peer in the same run:
// - a one-shot request on a 5 MB drawing to a loopback backend (the whole
//   send: prompt assembly, the body, the POST, the reply applied), beside
//   curl --data-binary of the same body to the same server (goal: within 1.3x);
// - one line appended to a 2,000-line transcript (the file rewritten),
//   beside nlohmann::json::dump plus platform::write_file_atomic of the same
//   lines (goal: within 1.2x);
// - a 4000 x 3000 photo made an attachment, beside ImageMagick's
//   convert -resize 1024x1024 -quality 85 of the same file (goal: no slower);
// - one agent run of one tool turn and a final text against a loopback
//   provider, the tool answering at once (goal: under 5 ms beyond the
//   tool's own run; no peer).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <httplib.h>

#include "engines/core/engine_defaults.h"
#include "gfx/codec.h"
#include "platform/core/files.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_console.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/attachments.h"
#include "services/ai/transcript_store.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Times the console's heavy paths, namely a one-shot request, a transcript append, an attachment
// and an agent run, the first three beside an outside tool or a plain write. A rig wires a console
// view model to its own preferences and keys, a stub engine that supplies the drawing, and a
// shared loopback server that plays both backend and provider. Sending a prompt pumps the main
// queue on the calling thread until the console is no longer busy. The server keeps the last body
// it received, which is how curl comes to post the same bytes as the console.
void aiConsoleBenchApp() {
  static bool once = [] {
    static int argc = 1;
    static char name[] = "services_ai_console_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    return true;
  }();
  (void)once;
}

// One folder serves the whole process: it is the data home of every rig and also holds the peers'
// files, so a new file here needs a name not yet used.
BenchTempFolder& aiConsoleBenchFolder() {
  static BenchTempFolder folder("vxm-ai-console-bench");
  return folder;
}

// A backend and provider on 127.0.0.1 that keeps the last body.
struct AIConsoleBenchServer {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  // Written on a server thread and read from the benchmark's thread, so hold the mutex for this
  // and for count.
  std::string lastBody;
  int count = 0;
  AIConsoleBenchServer() {
    server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      int n;
      {
        // The lock covers only the copy and the counter. The old count is taken into n, so the
        // reply can be chosen afterwards without the lock, and the first request after a reset
        // sees 0.
        std::lock_guard lock(mutex);
        lastBody = req.body;
        n = count++;
      }
      // The content is itself JSON held in a string, hence the escaped quotes; its message, "ok",
      // is what the one-shot benchmark looks for. These requests raise count too, so they can
      // leave it odd.
      if (req.path == "/ai") return res.set_content(R"({"content":"{\"action\":\"none\",\"message\":\"ok\"}"})", "application/json");
      // The provider: a tool call on even requests, a final text on odd ones.
      json content = n % 2 == 0 ? json::array({{{"type", "tool_use"}, {"id", "t"}, {"name", "svg_bench_nothing"}, {"input", json::object()}}})
                                : json::array({{{"type", "text"}, {"text", "Done."}}});
      res.set_content(json({{"content", content}, {"stop_reason", "end_turn"}}).dump(), "application/json");
    });
    server.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content(R"({"model":"m"})", "application/json"); });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
  static AIConsoleBenchServer& shared() {
    static AIConsoleBenchServer* s = new AIConsoleBenchServer;
    return *s;
  }
};

// Answers a request for the SVG with whatever text holds at that moment; all other calls keep the
// behaviour of VXMEngineDefaults.
class AIConsoleBenchEngine : public VXMEngineDefaults {
 public:
  std::string text;
  void js_get_svg_string_a(VXMCompletion<VXMOptString> done) override { vxm_complete(done, VXMOptString(text)); }
};

// A drawing of about 5 MB: rows of small paths.
const std::string& aiConsoleBenchDrawing() {
  static const std::string svg = [] {
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\"><g>";
    // The loop stops on size, not on a count, so the text passes 5,000,000 bytes by less than one
    // path before the closing tags. At about 73 bytes each that takes under 70,000 paths. The
    // moduli 1000 and 997 share no factor, so a pair of coordinates would return only after
    // 997,000 paths and none repeats here.
    for (int i = 0; s.size() < 5'000'000; ++i)
      s += "<path id=\"p" + std::to_string(i) + "\" d=\"M " + std::to_string(i % 1000) + " 10 L 20 " +
           std::to_string(i % 997) + " C 1 2 3 4 5 6 Z\" fill=\"#336699\"/>\n";
    return s + "</g></svg>";
  }();
  return svg;
}

// One console with everything it depends on. The view model's path callback captures this, so a
// rig must stay where it was built and not be moved.
struct AIConsoleBenchRig {
  platform::UserDefaults defaults{""};
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  std::shared_ptr<AIConsoleBenchEngine> engine = std::make_shared<AIConsoleBenchEngine>();
  std::optional<std::string> path;
  // Declared last so that it is destroyed first, while the defaults, the keys and the path it was
  // given still exist.
  std::unique_ptr<VXMAIConsoleVM> vm;
  explicit AIConsoleBenchRig(std::optional<std::string> documentPath = std::nullopt) : path(std::move(documentPath)) {
    aiConsoleBenchApp();
    // Overwrites any value already set, so that data kept under this variable lands in the
    // benchmark's folder and not in the user's. It and the preferences below are set before the
    // view model is built, so they are in place should its constructor read them.
    setenv("XDG_DATA_HOME", aiConsoleBenchFolder().path().c_str(), 1);
    defaults.set_string("VXMFeedbackEndpoint", AIConsoleBenchServer::shared().base());
    defaults.set_string("VXMOpenAIModel", "claude-x");
    defaults.set_boolean("VXMAIDebugPrompt", false);
    vm = std::make_unique<VXMAIConsoleVM>([this] { return path; }, defaults, *keys);
  }
  // Returns once the console is idle again. Nothing else pumps the main queue here, so work posted
  // to it would wait without the drain. The 50 microsecond pause spares the processor and can add
  // about that much to a measured send, little beside a goal counted in milliseconds.
  void send(const std::string& text) {
    vm->prompt = text;
    vm->send_prompt(VXMAIConsoleTarget{engine, false});
    while (vm->busy) {
      platform::MainQueue::shared().drain();
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
};

void BM_OneShot5MBDrawing(benchmark::State& state) {
  AIConsoleBenchRig rig;
  rig.engine->text = aiConsoleBenchDrawing();
  for (auto _ : state) rig.send("recolour everything");
  // Checked once, after the loop, so it judges the last send. If that went wrong, the console's
  // last line becomes the error text.
  if (rig.vm->lines().back().text != "ok") state.SkipWithError(rig.vm->lines().back().text.c_str());
}
BENCHMARK(BM_OneShot5MBDrawing)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CurlDataBinary5MBBody(benchmark::State& state) {
  {
    // An untimed send makes the server record the exact body the console builds for this drawing.
    // The rig is gone before curl starts.
    AIConsoleBenchRig rig;
    rig.engine->text = aiConsoleBenchDrawing();
    rig.send("recolour everything");
  }
  AIConsoleBenchServer& server = AIConsoleBenchServer::shared();
  const fs::path file = fs::path(aiConsoleBenchFolder().path()) / "body.json";
  {
    // The server's threads write lastBody under this mutex. The temporary stream closes at the end
    // of its statement, so the file is complete before curl reads it.
    std::lock_guard lock(server.mutex);
    std::ofstream(file, std::ios::binary) << server.lastBody;
  }
  platform::RunOptions curl;
  curl.argv = {"curl", "-s", "-o", "/dev/null", "-H", "Content-Type: application/json", "--data-binary",
               "@" + file.string(), server.base() + "/ai"};
  for (auto _ : state) {
    const platform::RunResult r = platform::run_program(curl);
    if (!r.started || r.exit_code != 0) state.SkipWithError("curl failed");
  }
}
BENCHMARK(BM_CurlDataBinary5MBBody)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

std::vector<VXMAIConsoleLine> aiConsoleBenchLines() {
  std::vector<VXMAIConsoleLine> lines;
  for (int i = 0; i < 2000; ++i)
    lines.push_back(VXMAIConsoleLine::make(VXMAIConsoleLine::Role(i % 3),
                                           "Line " + std::to_string(i) + ": draw a star with five points and a "
                                           "gradient from blue to green, then centre it on the page."));
  return lines;
}

void BM_TranscriptAppendTo2000Lines(benchmark::State& state) {
  AIConsoleBenchRig rig(std::string("/bench/transcript.svg"));
  // The 2,000 lines go after those the new console already has, and are set in one step before the
  // loop so that only the appends are timed.
  std::vector<VXMAIConsoleLine> lines = rig.vm->lines();
  const std::vector<VXMAIConsoleLine> more = aiConsoleBenchLines();
  lines.insert(lines.end(), more.begin(), more.end());
  rig.vm->setLines(lines);
  // The transcript grows by one line an iteration (a few hundred on 2,000).
  for (auto _ : state) rig.vm->appendLine(VXMAIConsoleLine::Role::user, "one more");
}
BENCHMARK(BM_TranscriptAppendTo2000Lines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_JsonDumpAndAtomicWrite2001Lines(benchmark::State& state) {
  std::vector<VXMAIConsoleLine> lines = aiConsoleBenchLines();
  // The extra line brings the peer to 2,001, the size of the transcript after its first append.
  lines.push_back(VXMAIConsoleLine::make(VXMAIConsoleLine::Role::user, "one more"));
  const fs::path file = fs::path(aiConsoleBenchFolder().path()) / "peer.json";
  for (auto _ : state) {
    // The array is rebuilt in every iteration, so the peer's time covers making the JSON values as
    // well as the dump and the write.
    json stored = json::array();
    for (const VXMAIConsoleLine& l : lines) stored.push_back({{"role", "user"}, {"text", l.text}});
    // A true result here means failure.
    if (platform::write_file_atomic(file, stored.dump())) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_JsonDumpAndAtomicWrite2001Lines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A 4000 x 3000 photo-like JPEG (smooth gradients with noise).
const fs::path& aiConsoleBenchPhoto() {
  static const fs::path file = [] {
    const int w = 4000, h = 3000;
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    // A fixed seed gives the same pixels in every run.
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Unsigned arithmetic wraps at 2^32, which this generator relies on. The noise comes from
        // high bits because the low bits of such a generator repeat after short cycles.
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t n = (seed >> 24) & 31;
        // Red grows from left to right, green from top to bottom and blue along the diagonal, each
        // with the same noise of 0 to 31 added. At x = 2000 red is 127 plus noise; at x = 3999 it
        // is 254 plus noise, so noise of 5 gives 259, which the mask wraps to 3. Blue reaches at
        // most 126 + 31 = 157 and never wraps.
        const std::uint32_t r = (x * 255 / w + n) & 255, g = (y * 255 / h + n) & 255, b = ((x + y) * 127 / (w + h) + n) & 255;
        px[std::size_t(y) * w + x] = 0xff000000u | r << 16 | g << 8 | b;
      }
    std::vector<std::uint8_t> jpeg;
    gfx::JpegEncodeOptions o;
    o.quality = 92;
    // The last field is the row length in bytes, 4 for each of 4000 pixels, or 16,000.
    gfx::encodeJPEG({px.data(), w, h, std::size_t(w) * 4}, &jpeg, o);
    const fs::path out = fs::path(aiConsoleBenchFolder().path()) / "photo.jpg";
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    return out;
  }();
  return file;
}

void BM_AttachmentOf4000x3000Photo(benchmark::State& state) {
  // Asking for the path here makes the photo, if it does not exist yet, before timing starts.
  const std::string path = aiConsoleBenchPhoto().string();
  for (auto _ : state) {
    const std::optional<VXMAIAttachment> a = aiAttachmentFromFile(path);
    if (!a) state.SkipWithError("no attachment");
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_AttachmentOf4000x3000Photo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ConvertResize4000x3000Photo(benchmark::State& state) {
  platform::RunOptions convert;
  // ImageMagick fits the picture inside the box and keeps its proportions, so 4000 x 3000 becomes
  // 1024 x 768. Starting the process is part of this figure.
  convert.argv = {"convert", aiConsoleBenchPhoto().string(), "-resize", "1024x1024", "-quality", "85",
                  (fs::path(aiConsoleBenchFolder().path()) / "convert.jpg").string()};
  for (auto _ : state) {
    const platform::RunResult r = platform::run_program(convert);
    if (!r.started || r.exit_code != 0) state.SkipWithError("convert failed");
  }
}
BENCHMARK(BM_ConvertResize4000x3000Photo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AgentRunOfOneToolTurn(benchmark::State& state) {
  AIConsoleBenchRig rig;
  rig.engine->text = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  vxmSetAIProviderBase(VXMAIPrefs::Provider::claude, AIConsoleBenchServer::shared().base());
  rig.defaults.set_string("VXMAIProvider", "claude");
  // This is the model name the server also gives to any GET, so the run uses "m" whether the name
  // is read from here or fetched.
  rig.defaults.set_string("VXMAIResolvedModel.claude", "m");
  rig.defaults.set_date("VXMAIResolvedModelAt.claude", platform::Clock::now());
  rig.keys->set(kVXMAIKeyService, "VXMAIKeyAnthropic", "VXMAIKeyAnthropic", "k");
  {
    std::lock_guard lock(AIConsoleBenchServer::shared().mutex);
    // Each send should make two requests, a tool call on an even count and the final text on an
    // odd one: 0 and 1, then 2 and 3. An odd count left by earlier one-shot sends would swap the
    // two replies, so it starts again from zero.
    AIConsoleBenchServer::shared().count = 0;
  }
  for (auto _ : state) rig.send("draw");
  if (rig.vm->lines().back().text != "Done.") state.SkipWithError(rig.vm->lines().back().text.c_str());
  vxmSetAIProviderBase(VXMAIPrefs::Provider::claude, "");
}
BENCHMARK(BM_AgentRunOfOneToolTurn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
