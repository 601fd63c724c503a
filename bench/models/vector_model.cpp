// The drawing model on the 50 MB generated drawing: open, one edit and save
// beside xmllint rewriting the same file; one command with its commit and
// undo; commands over 10,000 and 100,000 elements; the nudge of the
// canvas's 10,000-shape drawing and its undo; memory after 10,000 edits;
// the 10,000-shape drawing from its text to its first recording, as a
// window opens it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "gfx/picture.h"
#include "models/vector/skia_model.h"
#include "platform/core/heap.h"
#include "scene/core/scene.h"
#include "scene/core/xml_check.h"
#include "scene/render/renderer.h"
#include "pdf/peer_tools.h"
#include "scene/big_drawing.h"

namespace {

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  return bytes;
}

// A loaded model of the big drawing, made once for the benchmarks that only
// edit it (each leaves it as it found it).
VXMSkiaModel& big_model() {
  static std::unique_ptr<VXMSkiaModel> m = [] {
    auto model = std::make_unique<VXMSkiaModel>();
    model->loadMasterSVG(fifty_mb_drawing());
    return model;
  }();
  return *m;
}

// Open, nudge one element, save to a file: what a user waits for.
void BM_OpenEditSave(benchmark::State& state) {
  const std::string in = benchpeer::temp_file("big.svg", fifty_mb_drawing());
  const std::string out = in + ".out.svg";
  for (auto _ : state) {
    const std::string text = file_bytes(in);
    VXMSkiaModel m;
    m.loadMasterSVG(text);
    m.masterNudgeSelection(m.masterNidsForElementIds({"p1"}), 1, 1);
    std::ofstream(out, std::ios::binary) << m.serializeMasterForSave().value_or("");
    state.PauseTiming();
    m.discardMaster();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fifty_mb_drawing().size()));
}
BENCHMARK(BM_OpenEditSave)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The peer: xmllint reading and rewriting the same file.
void BM_PeerXmllintRewrite(benchmark::State& state) {
  const std::string in = benchpeer::temp_file("big.svg", fifty_mb_drawing());
  const std::string out = in + ".xmllint.svg";
  // The generated drawing has unquoted attribute values, as files from the
  // field do: xmllint recovers them (and answers an error status for them).
  for (auto _ : state) benchpeer::run({"xmllint", "--huge", "--recover", "--output", out, in});
  if (file_bytes(out).size() < fifty_mb_drawing().size() / 2) state.SkipWithError("xmllint wrote no drawing");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fifty_mb_drawing().size()));
}
BENCHMARK(BM_PeerXmllintRewrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// One element of the big drawing: command, commit and undo.
void BM_OneElementNudgeAndUndo(benchmark::State& state) {
  VXMSkiaModel& m = big_model();
  const VXMStrings one = m.masterNidsForElementIds({"p5001"});
  for (auto _ : state) {
    m.masterNudgeSelection(one, 1, 0);
    m.undo();
  }
}
BENCHMARK(BM_OneElementNudgeAndUndo)->Unit(benchmark::kMicrosecond);

// The canvas's drawing (10,000 shapes in 100 groups), all selected: the
// model's own arrow-key nudge with its commit (argument 0), or its undo
// (argument 1), without any view. The counter "bytes_ok" is 1 when every
// undo gave the drawing's text back exactly.
void BM_NudgeAllShapes(benchmark::State& state) {
  static std::unique_ptr<VXMSkiaModel> m = [] {
    auto model = std::make_unique<VXMSkiaModel>();
    model->loadMasterSVG(big_drawing());
    model->masterSeedUnmarkedNids();
    return model;
  }();
  const VXMStrings all = m->masterSelectAllNids(std::nullopt);
  if (all.size() != 100) return state.SkipWithError("select all does not take the 100 groups");
  const bool undo = state.range(0) != 0;
  const std::string before = m->serializeMaster().value_or("");
  for (auto _ : state) {
    if (undo) {
      state.PauseTiming();
      m->masterNudgeSelection(all, 1, 0);
      state.ResumeTiming();
      m->undo();
    } else {
      m->masterNudgeSelection(all, 1, 0);
      state.PauseTiming();
      m->undo();
      state.ResumeTiming();
    }
  }
  state.counters["bytes_ok"] = m->serializeMaster().value_or("") == before ? 1 : 0;
}
BENCHMARK(BM_NudgeAllShapes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The first duplicate numbers every element of the drawing once and reads
// its ids once (the numbering is timed on its own below); afterwards each
// command handles only its copy.
void BM_OneElementDuplicateDeleteAndUndo(benchmark::State& state) {
  VXMSkiaModel& m = big_model();
  const VXMStrings one = m.masterNidsForElementIds({"p9001"});
  m.masterDuplicateSelection(one, 5, 5);
  m.undo();
  for (auto _ : state) {
    m.masterDuplicateSelection(one, 5, 5);
    m.masterDeleteSelection(one);
    m.undo();
    m.undo();
  }
}
BENCHMARK(BM_OneElementDuplicateDeleteAndUndo)->Unit(benchmark::kMicrosecond);

// Numbering every element of the freshly loaded big drawing (what the first
// command that seeds node ids pays once).
void BM_FirstNumberingOfBigDrawing(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    VXMSkiaModel m;
    m.loadMasterSVG(fifty_mb_drawing());
    state.ResumeTiming();
    m.masterSeedUnmarkedNids();
    state.PauseTiming();
    m.discardMaster();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstNumberingOfBigDrawing)->Unit(benchmark::kMillisecond)->Iterations(2);

// What a window does with the 10,000-shape drawing before its first frame:
// the open check, the well-formedness check, the model's load and the first
// recording of the whole drawing with every element's calls marked (the
// canvas's document picture). Run under callgrind for instruction counts.
void BM_OpenBigDrawingToItsFirstRecording(benchmark::State& state) {
  const std::string text = big_drawing();
  for (auto _ : state) {
    if (!VXMSkiaModel::drawingRefusal(text).empty()) state.SkipWithError("the drawing was refused");
    benchmark::DoNotOptimize(svgscene::first_xml_error(text));
    VXMSkiaModel m;
    m.loadMasterSVG(text);
    svgscene::Scene* scene = m.masterScene().get();
    svgscene::SceneRenderer renderer(scene);
    const size_t elements = size_t(std::max<int32_t>(std::as_const(*scene).document().elements, 0));
    gfx::PictureRecorder recorder;
    gfx::Canvas* c = recorder.beginRecording(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7), 4 * elements, elements);
    renderer.markElements = true;
    const svgscene::DrawResult r = renderer.draw(c, svgscene::Rect{0, 0, 1000, 1000});
    gfx::PictureRef picture = recorder.finishRecordingAsPicture();
    if (r.shapesDrawn < 9000 || !picture) state.SkipWithError("the drawing was not recorded");
    state.counters["gradient_paints"] = r.gradientPaints;
    state.counters["gradient_shaders_built"] = r.gradientShadersBuilt;
    state.PauseTiming();
    picture.reset();
    m.discardMaster();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenBigDrawingToItsFirstRecording)->Unit(benchmark::kMillisecond);

// A layer of n rects.
std::string flat_drawing(int64_t n) {
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title>\n";
  for (int64_t i = 0; i < n; ++i)
    s += "<rect x=\"" + std::to_string(i % 1000) + "\" y=\"" + std::to_string(i / 1000) +
         "\" width=\"1\" height=\"1\"/>\n";
  return s + "</g></svg>\n";
}

// Select all, then nudge, duplicate and delete every element, each undone.
void BM_CommandsOverN(benchmark::State& state) {
  const std::string text = flat_drawing(state.range(0));
  VXMSkiaModel m;
  m.loadMasterSVG(text);
  for (auto _ : state) {
    const VXMStrings all = m.masterSelectAllNids(std::nullopt);
    m.masterNudgeSelection(all, 1, 1);
    const VXMStrings dup = m.masterDuplicateSelection(all, 2, 2);
    m.masterDeleteSelection(all);
    m.undo();
    m.undo();
    m.undo();
    benchmark::DoNotOptimize(dup.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CommandsOverN)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap in use after 10,000 edits (one-attribute edits, nudges, duplicates
// and deletes of groups) on the big drawing, beside the heap of the drawing
// itself. One iteration: the figure is the counter, not the time.
void BM_MemoryAfter10000Edits(benchmark::State& state) {
  for (auto _ : state) {
    platform::heap_release();
    const size_t before = platform::heap_in_use_bytes();
    VXMSkiaModel m;
    m.loadMasterSVG(fifty_mb_drawing());
    // The small groups (ten elements each) inside the drawing's big ones.
    // Paths to edit come from groups after those that are duplicated and
    // deleted, so every edit names an element that exists.
    VXMStrings ids, path_ids;
    for (const svgscene::Node& layer : m.masterScene()->svg_root()->children)
      for (const svgscene::Node& big : layer.children)
        for (const svgscene::Node& g : big.children) {
          if (!g.is_element() || g.name != "g") continue;
          if (ids.size() < 2500) {
            ids.push_back(g.attr("id"));
          } else if (path_ids.size() < 8) {
            for (const svgscene::Node& e : g.children)
              if (e.is_element() && e.name == "path") path_ids.push_back(e.attr("id"));
          }
        }
    const VXMStrings groups = m.masterNidsForElementIds(ids);
    const VXMStrings paths = m.masterNidsForElementIds(path_ids);
    if (groups.size() < 2500 || paths.empty()) state.SkipWithError("the drawing has other groups");
    platform::heap_release();
    const size_t loaded = platform::heap_in_use_bytes();
    for (int i = 0; i < 10000; ++i) {
      // Each group is duplicated once and deleted once, never after it is gone.
      // Duplicates stay in place: moving a copy whose circles fill with a
      // gradient the drawing does not define makes the paint-server shift
      // walk the whole drawing, which would time that walk, not the history.
      const VXMStrings group{groups[size_t(i / 4) % groups.size()]};
      const VXMStrings path{paths[size_t(i) % paths.size()]};
      switch (i % 4) {
        case 0: m.masterLayerSetColor(m.masterCurrentLayerName(), i % 8 ? "#102030" : "#302010"); break;
        case 1: m.masterNudgeSelection(path, 1, 0); break;
        case 2: m.masterDuplicateSelection(group, 0, 0); break;  // in place: see above
        default: m.masterDeleteSelection(group); break;
      }
    }
    platform::heap_release();
    const size_t after = platform::heap_in_use_bytes();
    state.counters["drawing_MB"] = double(loaded - before) / (1 << 20);
    state.counters["history_MB"] = double(after - loaded) / (1 << 20);
    state.counters["steps"] = double(m.undoCursor());
  }
}
BENCHMARK(BM_MemoryAfter10000Edits)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
