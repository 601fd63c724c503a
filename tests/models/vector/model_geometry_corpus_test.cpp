// Every drawing of the shared SVG corpus through the geometry commands with
// fixed arguments on all its elements: nothing throws out of the model or
// crashes, and undoing every step gives back the tree (and the saved text)
// of the file. The files are dealt into four shards that run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "geometry_commands.h"
#include "model_test_util.h"
#include "scene/core/writer.h"
#include "scene/geometry/node_walk.h"

namespace fs = std::filesystem;

class ModelGeometryCorpus : public ::testing::TestWithParam<int> {};

TEST_P(ModelGeometryCorpus, EveryCommandUndoesToTheFile) {
  constexpr int kShards = 4;
  const fs::path dir = fs::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  if (!fs::exists(dir)) GTEST_SKIP() << "corpus not present";
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".svg") paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  size_t files = 0, steps = 0;
  std::vector<std::string> failures;
  for (size_t i = size_t(GetParam()); i < paths.size(); i += kShards) {
    const fs::directory_entry e(paths[i]);
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    VXMSkiaModel m;
    if (!m.loadMasterSVG(text)) continue;
    ++files;
    m.masterSeedUnmarkedNids();
    VXMStrings all;
    svgscene::walk_preorder(m.masterScene()->root(), [&](const svgscene::Node& n) {
      if (n.is_element() && !n.attr("data-vxm-nid").empty()) all.push_back(n.attr("data-vxm-nid"));
      return svgscene::Walk::Continue;
    });
    auto tree = [&m] {
      std::string out;
      svgscene::write_node(m.masterScene()->root(), out, "data-vxm-nid");
      return out;
    };
    const std::string live = tree();
    for (const auto& [name, run] : vxmgeometry::commands()) {
      run(m, all);
      if (!m.serializeMaster()) failures.push_back(e.path().string() + ": no text after " + name);
    }
    steps += size_t(m.undoCursor());
    while (m.canUndo()) m.undo();
    if (tree() != live) failures.push_back(e.path().string() + ": undo of everything");
    if (m.serializeMasterForSave() != text) failures.push_back(e.path().string() + ": saved text after undo");
  }
  EXPECT_GT(files, 1000u / kShards);
  EXPECT_GT(steps, files * 8);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
}

INSTANTIATE_TEST_SUITE_P(Shards, ModelGeometryCorpus, ::testing::Range(0, 4));
