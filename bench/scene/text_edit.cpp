// Editing drawing text: one character typed and deleted in the middle of a
// long story threaded through ten frames with a wrap object (with
// write-back), laying the whole story out, and loading a story with one
// styled span per word. Counters report the lines laid out and the measure
// calls per keystroke. Text is measured by the shared text engine with the
// corpus fonts; pango-view (the layout peer) and hb-shape (shaping once, the
// floor) run on the same story, net of their start-up.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/core/heap.h"
#include "scene/core/base64.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/render/text_runs.h"
#include "scene/text/area_layout.h"
#include "scene/text/paragraph_engine.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_engine.h"

using namespace svgscene;

namespace {

std::string words(int count) {
  std::mt19937 rng(7);
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
                                 "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et"};
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += (i % 120 == 0) ? "\n" : " ";
    s += kWords[rng() % 16];
  }
  return s;
}

uint64_t g_measures = 0;

double engine_measure(const std::string& s, const AreaFont& f) {
  ++g_measures;
  TextEngine* e = shared_usable_text_engine();
  return e ? e->measure(s, area_text_font(f)).advance : 0;
}

// A story of `count` words threaded through ten frames, a wrap rectangle on
// the first, and `extra` other elements after them.
std::string threaded_drawing(int count, int extra) {
  const int frameH = count / 10 * 2 + 200;
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  for (int i = 0; i < 10; ++i) {
    s += "<text id=\"f" + std::to_string(i) + "\" x=\"" + std::to_string(i * 420) + "\" y=\"0\" data-vxm-area=\"400," +
         std::to_string(frameH) + "\"";
    if (i == 0) s += " data-vxm-wrap-targets=\"w\" data-vxm-wrap-offset=\"6\" data-vxm-text=\"" + words(count) + "\"";
    if (i < 9) s += " data-vxm-thread-next=\"f" + std::to_string(i + 1) + "\"";
    s += "/>";
  }
  s += "<rect id=\"w\" x=\"150\" y=\"100\" width=\"100\" height=\"300\" data-vxm-wrap-text=\"f0\"/>";
  for (int i = 0; i < extra; ++i)
    s += "<rect id=\"e" + std::to_string(i) + "\" x=\"" + std::to_string(i % 1000) + "\" y=\"5000\" width=\"3\" height=\"3\"/>";
  return s + "</svg>";
}

void BM_TypingInThreadedStory(benchmark::State& state) {
  Scene scene(parse_svg(threaded_drawing(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))));
  uint64_t head = 0;
  for (const Node& c : scene.svg_root()->children)
    if (c.is_element() && c.attr("id") == "f0") head = c.nid;
  TextEditor ed(&scene, head);
  ed.setAreaMeasure(engine_measure);
  ed.setCaret(ed.charCount() / 2);
  // The session's first keystroke lays the whole chain out (nothing is
  // known of the lines yet); it is timed on its own in BM_FullLayout.
  ed.insertText("x");
  ed.deleteBackward();
  g_measures = 0;
  uint64_t keys = 0, lines = 0, full = 0;
  for (auto _ : state) {
    ed.insertText("x");
    lines += ed.lastRelayoutStats().linesLaid;
    full += ed.lastRelayoutStats().full;
    ed.deleteBackward();
    lines += ed.lastRelayoutStats().linesLaid;
    full += ed.lastRelayoutStats().full;
    keys += 2;
  }
  ed.flushPending();
  const double k = static_cast<double>(keys ? keys : 1);
  state.counters["measures/key"] = static_cast<double>(g_measures) / k;
  state.counters["lines/key"] = static_cast<double>(lines) / k;
  state.counters["full/key"] = static_cast<double>(full) / k;
}
// Args: words, other elements in the drawing.
BENCHMARK(BM_TypingInThreadedStory)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 100000})
    ->Unit(benchmark::kMillisecond);

// The pending transaction after a burst of 1,000 typed characters in the
// middle of the 10,000-word story: the heap the burst leaves held (the
// change set, the longer story in each frame and the measure cache) beside
// the story's size, and the number of changes recorded (under mimalloc the
// heap figure follows resident memory: platform/core/heap.h).
void BM_TypingChangeSetMemory(benchmark::State& state) {
  Scene scene(parse_svg(threaded_drawing(static_cast<int>(state.range(0)), 0)));
  uint64_t head = 0;
  for (const Node& c : scene.svg_root()->children)
    if (c.is_element() && c.attr("id") == "f0") head = c.nid;
  double held = 0, storyBytes = 0, changes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TextEditor ed(&scene, head);
    ed.setAreaMeasure(engine_measure);
    ed.setCaret(ed.charCount() / 2);
    ed.insertText("x");  // the first keystroke lays the chain out
    ed.deleteBackward();
    ed.flushPending();
    storyBytes = static_cast<double>(ed.content().size());
    const size_t before = platform::heap_in_use_bytes();
    state.ResumeTiming();
    static const char kBurst[] = "lorem ipsum ";
    for (int i = 0; i < 1000; ++i) ed.insertText(std::string(1, kBurst[i % 12]));
    state.PauseTiming();
    held = static_cast<double>(platform::heap_in_use_bytes()) - static_cast<double>(before);
    changes = ed.pendingTransaction() ? static_cast<double>(ed.pendingTransaction()->changes().size()) : 0;
    ed.flushPending();
    scene.undo();
    state.ResumeTiming();
  }
  state.counters["heap_kb"] = held / 1024;
  state.counters["changes"] = changes;
  state.counters["story_kb"] = storyBytes / 1024;
}
BENCHMARK(BM_TypingChangeSetMemory)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FullLayout(benchmark::State& state) {
  const std::string story = words(static_cast<int>(state.range(0)));
  AreaAttrs attrs;
  attrs.leadingAuto = true;
  AreaMeasureFn measure = [](std::string_view s, const AreaFont& f) { return engine_measure(std::string(s), f); };
  size_t lines = 0;
  for (auto _ : state) {
    AreaReflow r = layout_area(story, {0, 0, 400, 1e9}, attrs, measure, nullptr);
    lines = r.lines.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_FullLayout)->Arg(10000)->Unit(benchmark::kMillisecond);

// Seconds of wall time one run of a program takes (output discarded, no
// shell); negative when it could not be run or failed.
double text_edit_run_seconds(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string story_file(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/vxm-text-edit-bench-" + std::to_string(getpid()) + "-" + name + ".txt";
  std::ofstream(path) << text;
  return path;
}

// The peers on the same story at the frame width, each net of its start-up
// (a one-word file timed the same way): pango-view laying it out, and
// hb-shape shaping it once (the floor). The counter is the net milliseconds.
void peer(benchmark::State& state, const std::vector<std::string>& head, const std::string& fileFlag) {
  const std::string full = story_file("full", words(static_cast<int>(state.range(0))));
  const std::string one = story_file("one", "lorem");
  double net = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    std::vector<std::string> a = head, b = head;
    a.push_back(fileFlag + full);
    b.push_back(fileFlag + one);
    const double t = text_edit_run_seconds(a), t0 = text_edit_run_seconds(b);
    if (t < 0 || t0 < 0) {
      state.SkipWithError(("could not run " + head[0]).c_str());
      break;
    }
    state.SetIterationTime(t);
    net += t - t0;
    ++runs;
  }
  if (runs) state.counters["net_ms"] = 1000 * net / static_cast<double>(runs);
  std::remove(full.c_str());
  std::remove(one.c_str());
}

void BM_PeerPangoView(benchmark::State& state) {
  peer(state, {"pango-view", "-q", "--pixels", "--width=400", "--font=Noto Sans 16px", "--wrap=word"}, "");
}
BENCHMARK(BM_PeerPangoView)->Arg(10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PeerHbShape(benchmark::State& state) {
  peer(state,
       {"hb-shape", "--font-file=" + std::string(VXM_SHARED_DIR) + "/corpora/resvg-tests/fonts/NotoSans-Regular.ttf",
        "--font-size=16", "--output-file=/dev/null"},
       "--text-file=");
}
BENCHMARK(BM_PeerHbShape)->Arg(10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// One styled span per word, loaded into an editor.
void BM_LoadStyledStory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string story = words(count);
  std::string json = "[";
  size_t at = 0;
  bool first = true;
  while (at < story.size()) {
    size_t end = story.find_first_of(" \n", at);
    if (end == std::string::npos) end = story.size();
    if (!first) json += ",";
    first = false;
    json += "{\"s\":" + std::to_string(at) + ",\"e\":" + std::to_string(end) + ",\"st\":{\"fw\":\"bold\"}}";
    at = end + 1;
  }
  json += "]";
  Scene scene(parse_svg("<svg xmlns=\"http://www.w3.org/2000/svg\"><text data-vxm-area=\"400,400\" data-vxm-text=\"" +
                        story + "\" data-vxm-charstyles=\"" + base64_encode(json) + "\"/></svg>"));
  uint64_t nid = 0;
  for (const Node& c : scene.svg_root()->children)
    if (c.is_element()) nid = c.nid;
  for (auto _ : state) {
    TextEditor ed(&scene, nid);
    benchmark::DoNotOptimize(ed.hasCharStyles());
  }
}
BENCHMARK(BM_LoadStyledStory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

