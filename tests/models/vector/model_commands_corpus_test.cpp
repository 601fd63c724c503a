// Every drawing of the shared SVG corpus through the paint, effect and
// object commands with fixed arguments on all its elements: nothing throws
// out of the model or crashes, and undoing every step gives back the tree
// (and the saved text) of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "model_test_util.h"
#include "scene/core/writer.h"
#include "scene/geometry/node_walk.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Drives a loaded model through a fixed table of editing commands for every SVG file of a corpus,
// then undoes the whole history. The table from commands() holds names and callables. The test
// numbers the elements of a drawing, keeps a text copy of its tree, and hands the same list of
// nids to each callable in turn. Commands pile up on one model, so each one meets the tree its
// predecessors left. Failures are collected with their path instead of stopping the run.
std::string read_file(const fs::path& p) {
  // Binary mode keeps line endings as they are, because the saved text is later compared with this
  // string byte for byte.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The nid texts of every element, numbered first.
VXMStrings all_elements(VXMSkiaModel& m) {
  // Seeding must come before the walk: an element without a nid is skipped below and would never
  // be passed to a command.
  m.masterSeedUnmarkedNids();
  VXMStrings out;
  svgscene::walk_preorder(m.masterScene()->root(), [&](const svgscene::Node& n) {
    if (n.is_element()) {
      const std::string& t = n.attr("data-vxm-nid");
      if (!t.empty()) out.push_back(t);
    }
    return svgscene::Walk::Continue;
  });
  return out;
}

// The commands, each on all elements (or the first few where a command
// takes a small selection).
std::vector<std::pair<const char*, std::function<void(VXMSkiaModel&, const VXMStrings&)>>> commands() {
  // nlohmann reads a brace list of string-keyed pairs as an object, so this is an array of two
  // objects, each with offset and color.
  const json stops = json::array({{{"offset", 0}, {"color", "#ff0000"}}, {{"offset", 1}, {"color", "#00f"}}});
  const std::vector<VXMStrings> child = {{"circle", "r", "2", "fill", "red"}};
  // The minimum keeps the end iterator inside the list: with two elements and n = 3, both are
  // returned. Lambdas below capture this helper, stops and child by value, since they run after
  // this function has returned.
  auto first = [](const VXMStrings& all, size_t n) { return VXMStrings(all.begin(), all.begin() + std::min(n, all.size())); };
  return {
      {"top", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterZOrder(all, "top"); }},
      {"bottom", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterZOrder(all, "bottom"); }},
      {"up", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterZOrder(all, "up"); }},
      {"reorder", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterReorder(all, false, 3); }},
      {"distribute", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterDistribute(all, "hg"); }},
      {"group", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterGroup(all, std::nullopt); }},
      {"ungroup", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterUngroup(all); }},
      {"clip", [first](VXMSkiaModel& m, const VXMStrings& all) { m.masterClipRelease(m.masterClipMake(first(all, 3))); }},
      {"release", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterClipRelease(all); }},
      {"gradient", [stops](VXMSkiaModel& m, const VXMStrings& all) { m.masterSetGradient(all, "fill", "radial", 30, "", stops, nullptr); }},
      {"gradient preview", [stops](VXMSkiaModel& m, const VXMStrings& all) {
         // The commit names the same paint as the preview, so it has a pending gradient to take
         // over.
         m.masterSetGradientPreview(all, "stroke", "conical", 10, "repeat", stops, {{"endRadius", 0.7}});
         m.masterCommitGradientPreview("stroke");
       }},
      {"colour preview", [](VXMSkiaModel& m, const VXMStrings& all) {
         m.masterSetColorPreview(all, "fill", "123456");
         m.masterClearColorPreview();
       }},
      {"text preview", [](VXMSkiaModel& m, const VXMStrings& all) {
         m.masterSetTextAttrPreview(all, "font-size", "30", false);
         m.masterClearTextPreview();
       }},
      {"non-scaling", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterSetNonScalingStroke(all, true); }},
      {"swatches", [](VXMSkiaModel& m, const VXMStrings& all) {
         // S1 has to be applied first, so that the updates and the deletion of references find
         // elements that use it.
         m.masterSwatchApply(all, "fill", "S1", "#336699");
         m.masterSwatchUpdate("S1", "#112233", true);
         m.masterSwatchUpdate("S1", "#445566", false);
         m.masterClearColorPreview();
         m.masterSwatchAutocreate();
         m.masterSwatchDeleteRefs("S1");
         m.masterSwatchUsage();
       }},
      {"adjust", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterAdjustColors(all, 40, 10, -5); }},
      {"invert", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterFilterColors(all, true); }},
      {"gray", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterFilterColors(all, false); }},
      {"blend", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterBlendColors(all, "vertical"); }},
      {"markers", [](VXMSkiaModel& m, const VXMStrings& all) {
         m.masterSetMarker(all, "mid", "circle", 120);
         m.masterSetMarkerScale(all, 300);
       }},
      {"blur", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterSetBlur(all, 4); }},
      {"shadow", [](VXMSkiaModel& m, const VXMStrings& all) {
         // The shadow comes first, so that expanding has an effect to work on.
         m.masterDropShadow(all, 3, 2, 2, std::nullopt, 60, false);
         m.masterExpandAppearance(all);
       }},
      {"image effects", [](VXMSkiaModel& m, const VXMStrings& all) {
         // The getter reads back filters just written. Its answer is dropped; only a throw or
         // crash would show.
         m.masterImageFilter(all, true, true, false, 0.2, -0.3, 0.5, 5, false);
         m.masterGetImageFilter(all);
       }},
      {"flatten", [](VXMSkiaModel& m, const VXMStrings& all) { m.masterFlattenTransparency(all, "#eeeeee"); }},
      {"mesh", [](VXMSkiaModel& m, const VXMStrings& all) {
         m.masterApplyMesh(all, "fill", 2, 3, nullptr);
         m.masterSetMeshCorner(all, "fill", 1, 1, "#abcdef");
         m.masterGetMesh(all, "fill");
         m.masterMeshSeedFill(all);
         m.masterMeshPreviewsJSON();
       }},
      {"pattern", [child](VXMSkiaModel& m, const VXMStrings& all) {
         m.masterSetPattern(all, "fill", "crosshatch", "#000", "#fff", 6, std::nullopt, 0, 0);
         m.masterSetPatternChildren(child, all, "stroke", 5, 5, "rotate(10)");
       }},
  };
}

}  // namespace

TEST(ModelCommandsCorpus, EveryCommandUndoesToTheFile) {
  const fs::path dir = fs::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  // A checkout without the corpus skips the test instead of failing it.
  if (!fs::exists(dir)) GTEST_SKIP() << "corpus not present";
  const auto list = commands();
  size_t files = 0, steps = 0;
  std::vector<std::string> failures;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() != ".svg") continue;
    const std::string text = read_file(e.path());
    // A new model for each file starts with its own history, so undoing cannot reach into the
    // previous drawing.
    VXMSkiaModel m;
    // A file the model refuses to load is passed over; the file count checked at the end stops
    // this from hiding a general loading failure.
    if (!m.loadMasterSVG(text)) continue;
    ++files;
    // The list is taken once and not refreshed, so later commands also get nids of elements that
    // earlier ones moved, wrapped or removed.
    const VXMStrings all = all_elements(m);
    // The tree as text without the node ids: answers number the nodes they
    // name (outside the history), so those may stay.
    auto tree = [&m] {
      std::string out;
      svgscene::write_node(m.masterScene()->root(), out, "data-vxm-nid");
      return out;
    };
    // Taken after numbering and before the first command, as the state that undo has to reach.
    const std::string live = tree();
    for (const auto& [name, run] : list) {
      run(m, all);
      if (!m.serializeMaster()) failures.push_back(e.path().string() + ": no text after " + name);
    }
    // Read before undoing, which moves the cursor back.
    steps += size_t(m.undoCursor());
    while (m.canUndo()) m.undo();
    if (tree() != live) failures.push_back(e.path().string() + ": undo of everything");
    // An empty optional also differs from the text, so a failed save is recorded here too.
    if (m.serializeMasterForSave() != text) failures.push_back(e.path().string() + ": saved text after undo");
  }
  // Without these two bounds the test could pass having done nothing. With 1500 files loaded, more
  // than 15000 undo steps are needed.
  EXPECT_GT(files, 1000u);
  EXPECT_GT(steps, files * 10);
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
}
