// Helpers of the structure-command tests: scenes from text or fixture
// files, lookups by element id, and the checks every command must pass (one
// labelled undo step that undoes to the original bytes and redoes to the
// edited ones; a refusal leaves no step and the same bytes).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/test_util.h"

namespace stest {

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VXM_FIXTURES_DIR) + "/scene/structure/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Doc {
  svgscene::Scene scene;
  explicit Doc(std::string_view text) : scene(svgscene::parse_svg(text)) {}

  const svgscene::Node* el(std::string_view id) const { return svgscene::find_by_id(scene.root(), id); }
  uint64_t nid(std::string_view id) const {
    const svgscene::Node* n = el(id);
    EXPECT_NE(n, nullptr) << id;
    return n ? n->nid : 0;
  }
  std::string attr(std::string_view id, std::string_view name) const {
    const svgscene::Node* n = el(id);
    return n ? n->attr(name) : std::string("<no element>");
  }
  std::string text() const { return svgscene::serialize(scene.root()); }
};

// Runs the command; expects exactly one new undo step with the label, and
// that undo gives back the bytes before and redo the bytes after.
template <typename Fn>
std::string expect_step(svgscene::Scene& s, const std::string& label, Fn&& fn) {
  const std::string before = svgscene::serialize(s.root());
  const uint64_t steps = s.history().cursor();
  fn();
  const std::string after = svgscene::serialize(s.root());
  EXPECT_EQ(s.history().cursor(), steps + 1) << label;
  EXPECT_EQ(s.history().size(), steps + 1) << label;
  EXPECT_EQ(s.undo_label(), label);
  const std::vector<uint64_t> selection = s.selection();
  s.undo();
  EXPECT_EQ(svgscene::serialize(s.root()), before) << "undo of " << label;
  s.redo();
  EXPECT_EQ(svgscene::serialize(s.root()), after) << "redo of " << label;
  EXPECT_EQ(s.selection(), selection) << "selection after redo of " << label;
  return after;
}

// Runs the command; expects no undo step and unchanged bytes.
template <typename Fn>
void expect_no_step(svgscene::Scene& s, Fn&& fn) {
  const std::string before = svgscene::serialize(s.root());
  const uint64_t steps = s.history().cursor();
  const size_t entries = s.history().size();
  fn();
  EXPECT_EQ(s.history().cursor(), steps);
  EXPECT_EQ(s.history().size(), entries);
  EXPECT_EQ(svgscene::serialize(s.root()), before);
}

// Channels (of all pixels of two w × h rasters) that differ by more than
// the tolerance.
inline int differing(rtest::Raster& a, rtest::Raster& b, int w, int h, int tolerance) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int s = 0; s < 32; s += 8)
        n += std::abs(int((a.at(x, y) >> s) & 0xFF) - int((b.at(x, y) >> s) & 0xFF)) > tolerance;
  return n;
}

// Runs the command between two draws of the scene (w × h, one unit a
// pixel); answers the channels that changed by more than the tolerance.
template <typename Fn>
int picture_change(svgscene::Scene& s, int w, int h, int tolerance, Fn&& command) {
  svgscene::SceneRenderer renderer(&s);
  s.add_observer(&renderer);
  rtest::Raster before = rtest::render(renderer, w, h);
  command();
  rtest::Raster after = rtest::render(renderer, w, h);
  s.remove_observer(&renderer);
  return differing(before, after, w, h, tolerance);
}

}  // namespace stest
