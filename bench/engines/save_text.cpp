// The document text for saving (js_get_svg_string_now) of the 50 MB drawing
// of bench/scene/big_drawing.h, untouched and after one edit, beside what
// bounds it in the same run:
// - Untouched/... against one plain copy of the text (goal: one copy);
// - Edited/... against the model's serializeMasterForSave alone (goal:
//   within 10%); these two pairs alternate in one loop (best times, ratio);
// - .../file, the text written to a file, against xmllint (Debian
//   libxml2-utils) rewriting the same file with --output (goal: no slower).
// The untouched cases run first: the edited ones make the edit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "pdf/peer_tools.h"
#include "scene/big_drawing.h"

namespace {

struct Saver {
  std::shared_ptr<VXMSkiaEngine> engine = std::make_shared<VXMSkiaEngine>();
  VXMSkiaModel& model;
  Saver() : model(*engine->skia_model()) { engine->bootMaster(fifty_mb_drawing()); }

  // The save text through the interface; its size, 0 for a refusal.
  size_t saveText(std::string* keep = nullptr) {
    size_t size = 0;
    static_cast<VXMEditorEngine&>(*engine).js_get_svg_string_now([&](VXMOptString text, std::exception_ptr) {
      if (!text) return;
      size = text->size();
      if (keep) *keep = std::move(*text);
    });
    return size;
  }
  // One edit, then one save copy, so that what the first copy after an edit
  // pays once is paid before any edited case is timed.
  void editOnce() {
    if (model.undoCursor() > 0) return;
    model.masterNudgeSelection(model.masterNidsForElementIds({"p1"}), 1, 1);
    benchmark::DoNotOptimize(model.serializeMasterForSave());
  }
};

Saver& saver() {
  static Saver s;
  return s;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
}

void bytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fifty_mb_drawing().size()));
}

// Two ways to the same text, alternated in one loop so that the machine's
// load moves both alike; the counters are the best time of each and their
// ratio.
template <class A, class B>
void alternate(benchmark::State& state, const char* a_name, A a, const char* b_name, B b) {
  using Clock = std::chrono::steady_clock;
  double best_a = 1e300, best_b = 1e300;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    a();
    Clock::time_point t1 = Clock::now();
    b();
    Clock::time_point t2 = Clock::now();
    best_a = std::min(best_a, std::chrono::duration<double, std::milli>(t1 - t0).count());
    best_b = std::min(best_b, std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  state.counters[std::string(a_name) + "_ms"] = best_a;
  state.counters[std::string(b_name) + "_ms"] = best_b;
  state.counters["ratio"] = best_a / best_b;
}

void BM_Untouched(benchmark::State& state) {
  Saver& s = saver();
  const std::string& text = fifty_mb_drawing();
  alternate(
      state, "save_text",
      [&] {
        if (s.saveText() != text.size()) state.SkipWithError("the untouched text is not the file's");
      },
      "one_copy",
      [&] {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
      });
}
BENCHMARK(BM_Untouched)->Name("Untouched/save_text_vs_one_copy")->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_UntouchedFile(benchmark::State& state) {
  Saver& s = saver();
  const std::string path = benchpeer::temp_file("untouched.svg", "");
  std::string text;
  for (auto _ : state) {
    s.saveText(&text);
    write_file(path, text);
  }
  bytes(state);
}
BENCHMARK(BM_UntouchedFile)->Name("Untouched/file")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_Edited(benchmark::State& state) {
  Saver& s = saver();
  s.editOnce();
  alternate(
      state, "save_text",
      [&] {
        if (s.saveText() == 0) state.SkipWithError("no save text");
      },
      "serializeMasterForSave", [&] { benchmark::DoNotOptimize(s.model.serializeMasterForSave()); });
}
BENCHMARK(BM_Edited)->Name("Edited/save_text_vs_serializeMasterForSave")->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_EditedFile(benchmark::State& state) {
  Saver& s = saver();
  s.editOnce();
  const std::string path = benchpeer::temp_file("edited.svg", "");
  std::string text;
  for (auto _ : state) {
    s.saveText(&text);
    write_file(path, text);
  }
  bytes(state);
}
BENCHMARK(BM_EditedFile)->Name("Edited/file")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The peer: xmllint reading the same file and writing it with --output. The
// generated drawing has unquoted attribute values, as files from the field
// do: xmllint recovers them (answering an error status for them).
void BM_PeerXmllint(benchmark::State& state) {
  const std::string in = benchpeer::temp_file("big.svg", fifty_mb_drawing());
  const std::string out = in + ".xmllint.svg";
  for (auto _ : state) benchpeer::run({"xmllint", "--huge", "--recover", "--output", out, in});
  std::ifstream written(out, std::ios::binary | std::ios::ate);
  if (!written || written.tellg() < std::streamoff(fifty_mb_drawing().size() / 2))
    state.SkipWithError("xmllint wrote no drawing");
  bytes(state);
}
BENCHMARK(BM_PeerXmllint)->Name("Peer/xmllint_output")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
