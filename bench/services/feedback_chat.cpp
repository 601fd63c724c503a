// The feedback chat's heavy roads, each beside its peer in the same run:
// - fitting a 6 MB PNG photo-like picture (prepareFile: read, decode, PNG
//   too large, JPEG at 0.8) beside ImageMagick's `convert` writing the same
//   JPEG at quality 80 (goal: within 1.5x of convert's time);
// - compressing a 60 s 1920 x 1080 clip with sound (VXMVideoCompressor)
//   beside `ffmpeg` with the same codecs, size and rates (goal: within 1.2x
//   of ffmpeg's time), the main queue pumped meanwhile: the counter
//   "main_max_ms" is the longest turn the main thread spent (goal: below 16).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"
#include "services/feedback/chat/attachment_preparation.h"
#include "services/feedback/chat/video_compression.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Measures how long the chat takes to prepare a large picture and to compress a video, each beside
// a command-line tool doing like work on the same file. The picture and the clip are made on first
// use, kept in a folder shared by the whole process, and fetched before the timed loops begin. The
// compressor reports through a callback, so its benchmark pumps the main queue until a result
// arrives and records the longest drain. File sizes are published as counters, so the outputs can
// be compared as well as the times.
BenchTempFolder& chatBenchFolder() {
  static BenchTempFolder folder("vxm-feedback-chat-bench");
  return folder;
}

void chatBenchApp() {
  static QGuiApplication* app = [] {
    // The 0 leaves a platform already set in the environment alone. The variable must be set
    // before the application is constructed, which is when Qt reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "services_feedback_chat_bench";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

bool chatBenchRun(std::vector<std::string> argv) {
  platform::RunOptions run;
  run.argv = std::move(argv);
  // Ten minutes, so a tool that hangs cannot hold up the benchmarks for ever.
  run.time_limit = std::chrono::milliseconds(600'000);
  return platform::run_program(run).ok();
}

// A photo-like picture (smooth gradients under fine noise) whose PNG is
// about 6 MB, at 72 dpi.
const fs::path& chatBenchPNG() {
  static const fs::path file = [] {
    chatBenchApp();
    QImage image(2100, 1500, QImage::Format_RGB32);
    // 2,835 dots per metre times 0.0254 metres per inch is 72 dpi.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    // Qt seeds the global generator afresh in each process, so the noise and the exact file size
    // vary between runs. Within one process the file is made once, and both picture benchmarks
    // read it.
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        // Six random bits, 0 to 63, are added alike to all three channels. PNG compresses such
        // noise poorly, which is what makes the file so large.
        const quint32 n = rng->generate() & 0x3f;
        // At x = 1600, y = 600 with noise 10 the pixel is (210, 110, 167). Sums above 255 wrap: x
        // = 2000 gives 250, and noise of 10 turns that into 4.
        row[x] = qRgb((x / 8 + n) & 0xff, (y / 6 + n) & 0xff, ((x + y) / 14 + n) & 0xff);
      }
    }
    const fs::path path = fs::path(chatBenchFolder().path()) / "photo.png";
    image.save(QString::fromStdString(path.string()), "PNG");
    return path;
  }();
  return file;
}

const fs::path& chatBenchClip() {
  static const fs::path file = [] {
    const fs::path path = fs::path(chatBenchFolder().path()) / "clip.mov";
    // ffmpeg generates both inputs itself, a test pattern of 30 x 60 = 1,800 frames and a 440 Hz
    // tone, so no sample file is needed. The ultrafast preset shortens this untimed step.
    chatBenchRun({"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                  "testsrc2=size=1920x1080:rate=30:duration=60", "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=48000:duration=60", "-c:v", "libx264", "-preset", "ultrafast",
                  "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", path.string()});
    return path;
  }();
  return file;
}

void BM_FitA6MBPng(benchmark::State& state) {
  const fs::path& png = chatBenchPNG();
  std::size_t out = 0;
  for (auto _ : state) {
    const VXMPrepared prepared = prepareFile(png);
    // The variant holds either an error text or the attachments, and the size is taken from the
    // first of these.
    if (std::holds_alternative<std::string>(prepared)) state.SkipWithError(std::get<std::string>(prepared).c_str());
    else out = std::get<std::vector<VXMChatAttachment>>(prepared).front().data.size();
  }
  state.counters["png_bytes"] = double(fs::file_size(png));
  state.counters["jpeg_bytes"] = double(out);
}
BENCHMARK(BM_FitA6MBPng)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ConvertJpegQuality80(benchmark::State& state) {
  const fs::path& png = chatBenchPNG();
  const fs::path jpeg = fs::path(chatBenchFolder().path()) / "convert.jpg";
  for (auto _ : state)
    if (!chatBenchRun({"convert", png.string(), "-quality", "80", jpeg.string()}))
      state.SkipWithError("convert failed");
  // file_size() throws when the file is missing, so a failed convert is reported as 0 bytes
  // instead.
  state.counters["jpeg_bytes"] = double(fs::exists(jpeg) ? fs::file_size(jpeg) : 0);
}
BENCHMARK(BM_ConvertJpegQuality80)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_Compress60sClip(benchmark::State& state) {
  chatBenchApp();
  const fs::path& clip = chatBenchClip();
  double longestTurn = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    auto compressor = std::make_shared<VXMVideoCompressor>();
    std::optional<VXMVideoCompressor::Result> result;
    // The callback stores into a local of this iteration. The loop below does not end until that
    // has happened, so the reference is still valid when it is used.
    VXMVideoCompressor::start(compressor, clip, 20971520, [](double) {}, [&](VXMVideoCompressor::Result r) {
      result = std::move(r);
    });
    while (!result) {
      // Only the drain is timed, not the sleep, so the figure is the time the main thread was kept
      // busy. With drains of 0.2, 12 and 3 ms the counter shows 12.
      const auto before = std::chrono::steady_clock::now();
      const std::size_t ran = platform::MainQueue::shared().drain();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
      longestTurn = std::max(longestTurn, ms);
      // Sleeping only after an empty drain lets queued work follow on at once without spinning
      // while the compressor is busy elsewhere.
      if (ran == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (auto* out = std::get_if<VXMVideoCompressor::Output>(&*result)) {
      bytes = out->bytes;
      fs::remove(out->url);
    } else {
      state.SkipWithError(std::get<std::string>(*result).c_str());
    }
  }
  state.counters["main_max_ms"] = longestTurn;
  state.counters["mp4_bytes"] = double(bytes);
}
// A single iteration already handles a whole minute of video, so the library is kept from choosing
// a higher count; the spread comes from two repetitions.
BENCHMARK(BM_Compress60sClip)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2)->ReportAggregatesOnly(true);

void BM_FfmpegSameCodecs(benchmark::State& state) {
  const fs::path& clip = chatBenchClip();
  const fs::path out = fs::path(chatBenchFolder().path()) / "ffmpeg.mp4";
  // The video and sound rates add up to 2,516,582 bits a second, which over 60 seconds makes
  // 18,874,365 bytes, about nine tenths of the 20,971,520 passed to the compressor.
  for (auto _ : state)
    if (!chatBenchRun({"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", clip.string(), "-vf", "scale=1280:720",
                       "-c:v", "libx264", "-profile:v", "high", "-b:v", "2468582", "-g", "120", "-c:a", "aac", "-ac",
                       "1", "-ar", "44100", "-b:a", "48000", "-movflags", "+faststart", out.string()}))
      state.SkipWithError("ffmpeg failed");
  state.counters["mp4_bytes"] = double(fs::exists(out) ? fs::file_size(out) : 0);
}
BENCHMARK(BM_FfmpegSameCodecs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2)->ReportAggregatesOnly(true);

}  // namespace
