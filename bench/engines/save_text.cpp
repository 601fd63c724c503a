// The document text for saving (js_get_svg_string_now) of the 50 MB drawing
// of bench/scene/big_drawing.h, untouched and after one edit, beside what
// bounds it in the same run:
// - Untouched/... against one plain copy of the text (goal: one copy);
// - Edited/... against the model's serializeMasterForSave alone (goal:
//   within 10%);
// - .../file, the text written to a file, against xmllint (Debian
//   libxml2-utils) rewriting the same file with --output (goal: no slower).
// The untouched cases run first: the edited ones make the edit.
#include <benchmark/benchmark.h>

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
  void editOnce() {
    if (model.undoCursor() > 0) return;
    model.masterNudgeSelection(model.masterNidsForElementIds({"p1"}), 1, 1);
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

void BM_UntouchedSaveText(benchmark::State& state) {
  Saver& s = saver();
  for (auto _ : state)
    if (s.saveText() != fifty_mb_drawing().size()) state.SkipWithError("the untouched text is not the file's");
  bytes(state);
}
BENCHMARK(BM_UntouchedSaveText)->Name("Untouched/save_text")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OneCopy(benchmark::State& state) {
  const std::string& text = fifty_mb_drawing();
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy.data());
  }
  bytes(state);
}
BENCHMARK(BM_OneCopy)->Name("Untouched/one_copy")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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

void BM_EditedSaveText(benchmark::State& state) {
  Saver& s = saver();
  s.editOnce();
  for (auto _ : state)
    if (s.saveText() == 0) state.SkipWithError("no save text");
  bytes(state);
}
BENCHMARK(BM_EditedSaveText)->Name("Edited/save_text")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_EditedSerializeForSave(benchmark::State& state) {
  Saver& s = saver();
  s.editOnce();
  for (auto _ : state) benchmark::DoNotOptimize(s.model.serializeMasterForSave());
  bytes(state);
}
BENCHMARK(BM_EditedSerializeForSave)
    ->Name("Edited/serializeMasterForSave")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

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
