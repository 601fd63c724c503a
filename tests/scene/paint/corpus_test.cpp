// The paint readers and the relinking pass over every drawing of the shared
// SVG corpus: the selection description of each element alone and of all
// elements together always parses as JSON, gradients read back as numbers,
// and the commands over all elements (Add Unused Colors among them) undo to
// the original bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/paint/color_adjust.h"
#include "scene/paint/gradients.h"
#include "scene/paint/markers.h"
#include "scene/paint/panel_json.h"
#include "scene/paint/swatches.h"

using namespace svgscene;

namespace {

void element_nids(const Node& n, std::vector<uint64_t>& out) {
  for (const Node& c : n.children)
    if (c.is_element()) {
      out.push_back(c.nid);
      element_nids(c, out);
    }
}

bool parses(const std::string& json) { return nlohmann::json::parse(json, nullptr, false).is_discarded() == false; }

}  // namespace

TEST(PaintCorpus, ReadersAndRelinking) {
  const std::filesystem::path dir = std::filesystem::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "corpus not present";
  int files = 0, descriptions = 0, relinked = 0, commands_run = 0;
  std::vector<std::string> bad;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".svg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Scene scene(parse_svg(text.str()));
    ++files;
    const std::string name = entry.path().filename().string();
    std::vector<uint64_t> all;
    element_nids(scene.root(), all);
    for (uint64_t n : all) {
      ++descriptions;
      if (!parses(selected_panel_json(scene, {n}, false))) bad.push_back(name + ": element " + std::to_string(n));
      for (PaintTarget t : {PaintTarget::Fill, PaintTarget::Stroke}) {
        // Offsets read as written (neither clamped nor sorted), but always
        // as numbers.
        const GradientInfo g = get_gradient(scene, n, t);
        for (const GradientStop& s : g.stops)
          if (!std::isfinite(s.offset) || !std::isfinite(s.opacity)) bad.push_back(name + ": stop of " + std::to_string(n));
        if (!std::isfinite(g.angle)) bad.push_back(name + ": angle of " + std::to_string(n));
      }
    }
    if (!parses(selected_panel_json(scene, all, true))) bad.push_back(name + ": all elements");

    const std::string before = serialize(scene.root());
    // Each command over every element: its undo gives the original bytes and
    // its redo the edited ones.
    GradientSpec gradient;
    gradient.kind = int32_t(GradientKind::Conical);
    gradient.stops = {{0, "#ff0000", 1}, {1, "#0000ff", 0.5}};
    const std::pair<const char*, std::function<bool()>> commands[] = {
        {"gradient", [&] { return set_gradient(scene, all, PaintTarget::Fill, gradient, "corpus-g").ok; }},
        {"invert", [&] { return filter_colors(scene, all, ColorFilter::Invert).changed; }},
        {"blend", [&] { return blend_colors(scene, all, BlendAxis::Horizontal).changed; }},
        {"marker", [&] { return set_marker(scene, all, MarkerPosition::Mid, MarkerSpec{1, "", 150}).ok; }},
        {"marker scale", [&] { return set_marker_scale(scene, all, 250).ok; }},
    };
    for (const auto& [what, command] : commands) {
      const uint64_t steps = scene.history().cursor();
      if (!command() || scene.history().cursor() == steps) continue;
      ++commands_run;
      const std::string after = serialize(scene.root());
      scene.undo();
      if (serialize(scene.root()) != before) bad.push_back(name + ": undo of " + what);
      scene.redo();
      if (serialize(scene.root()) != after) bad.push_back(name + ": redo of " + what);
      scene.undo();
    }

    SwatchContext context;
    int made = 0;
    context.make_id = [&] { return "c" + std::to_string(++made); };
    const ColorResult r = swatch_autocreate(scene, context);
    if (r.changed) {
      ++relinked;
      scene.undo();
      if (serialize(scene.root()) != before) bad.push_back(name + ": undo of Add Unused Colors");
    }
  }
  EXPECT_GT(files, 500);
  EXPECT_GT(relinked, 10);
  EXPECT_GT(commands_run, 1000);
  std::printf("paint corpus: %d files, %d element descriptions, %d commands undone, %d relinked\n", files,
              descriptions, commands_run, relinked);
  for (size_t i = 0; i < bad.size() && i < 20; ++i) ADD_FAILURE() << bad[i];
  EXPECT_TRUE(bad.empty()) << bad.size() << " failures";
}
