// Hostile input through the paint commands. Numbers that are not finite, or
// far out of range: the written text never holds "nan" or "inf" (an opacity
// that is not finite is refused), and every command still undoes to the
// original bytes. Groups nested far deeper than recursion allows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "scene/paint/appearance.h"
#include "scene/paint/color_adjust.h"
#include "scene/paint/gradient_tool.h"
#include "scene/paint/gradients.h"
#include "scene/paint/markers.h"
#include "scene/paint/panel_json.h"
#include "scene/paint/patterns.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The search covers the whole document text, so names, ids and colours in the test drawing must
// not contain these letters either.
bool writes_no_odd_number(const std::string& text) {
  for (const char* bad : {"nan", "NaN", "inf", "Inf"})
    if (text.find(bad) != std::string::npos) return false;
  return true;
}

}  // namespace

TEST(HostileInput, CommandsWriteOnlyPlainNumbers) {
  // Besides the values that are not finite, 1e308 overflows to infinity when multiplied by 10, and
  // 1e-320 lies below the smallest normal double.
  const double values[] = {kNan, kInf, -kInf, 1e308, -1e308, 1e-320};
  for (double v : values) {
    SCOPED_TRACE(v);
    stest::Doc d("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id='r' width='10' height='10' fill='#123456'/>"
                 "<rect id='s' x='20' width='10' height='10'/><path id='p' d='M0 0 L5 5' stroke='red'/></svg>");
    const uint64_t r = d.nid("r"), s = d.nid("s"), p = d.nid("p");
    GradientSpec g;
    g.stops = {{v, "red", v}, {0.5, "blue", 1}};
    g.angle = v;
    // The copies keep the odd stop and angle of g, so these kinds meet the value in the shared
    // fields as well as in their own.
    GradientSpec conical = g;
    conical.kind = int32_t(GradientKind::Conical);
    conical.start_radius = v;
    conical.end_radius = v;
    conical.focus_offset = v;
    GradientSpec sweep = g;
    sweep.kind = int32_t(GradientKind::Sweep);
    sweep.sweep_span = v;
    sweep.cx = v;
    PatternTileSpec tile;
    tile.kind = int32_t(PatternTileKind::Crosshatch);
    tile.size = v;
    GradientEdit edit;
    edit.x1 = edit.y2 = v;
    // The commands run in this order on one document and build on each other: "tool edit" changes
    // the gradient "t" of the "tool" command and looks it up only when it runs, and "marker scale"
    // comes after "marker".
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"linear", [&] { set_gradient(d.scene, {r}, PaintTarget::Fill, g, "g1"); }},
        {"conical", [&] { set_gradient(d.scene, {r, s}, PaintTarget::Fill, conical, "g2"); }},
        {"sweep", [&] { set_gradient(d.scene, {s}, PaintTarget::Stroke, sweep, "g3"); }},
        {"pattern", [&] { set_pattern(d.scene, {r}, PaintTarget::Fill, tile, "", "pt", {}, v, v); }},
        {"tool", [&] { gradient_tool_create_multi(d.scene, {r, s}, PaintTarget::Fill, "", "t", v, 0, v, 1); }},
        {"tool edit", [&] { gradient_tool_edit(d.scene, d.nid("t"), edit); }},
        {"marker", [&] { set_marker(d.scene, {p}, MarkerPosition::End, MarkerSpec{1, "", v}); }},
        {"marker scale", [&] { set_marker_scale(d.scene, {p}, v); }},
        {"opacity", [&] { set_opacity(d.scene, {r}, v); }},
        {"adjust", [&] { adjust_colors(d.scene, {r}, {v, v, v}); }},
    };
    // The loop below ignores the commands' results, so the refusal is checked here. Finite values,
    // however large, are left out of this check.
    if (!std::isfinite(v)) {
      EXPECT_FALSE(set_opacity(d.scene, {r}, v).ok);
    }
    for (const auto& [what, command] : commands) {
      SCOPED_TRACE(what);
      const std::string before = d.text();
      // The history position shows afterwards whether the command recorded a step.
      const uint64_t steps = d.scene.history().cursor();
      command();
      EXPECT_TRUE(writes_no_odd_number(d.text())) << d.text();
      // Without a new step, undoing now would take back an earlier command and the comparison
      // would fail for the wrong reason.
      if (d.scene.history().cursor() == steps) continue;
      d.scene.undo();
      EXPECT_EQ(d.text(), before);
      // Redo puts the change back, so the next command starts from the accumulated document.
      d.scene.redo();
    }
  }
}

// A drawing nested far deeper than any call stack allows recursion for:
// the description and the commands that walk groups reach the shape at the
// bottom without recursing, and undo gives the original bytes.
TEST(HostileInput, DeeplyNestedGroups) {
  // One stack frame per level would exhaust the stack and end the whole test program, so a
  // recursive walk shows up as a crash and not as a failed expectation.
  constexpr int kDepth = 200000;
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  // The outermost group alone gets an id. The commands below are given that group, so they have to
  // walk down through all the levels to find the rect.
  for (int i = 0; i < kDepth; ++i) text += i == 0 ? "<g id='top'>" : "<g>";
  text += "<rect id='deep' width='4' height='4' fill='#102030' stroke='#000000'/>";
  for (int i = 0; i < kDepth; ++i) text += "</g>";
  text += "</svg>";
  stest::Doc d(text);
  const uint64_t top = d.nid("top");
  EXPECT_NE(selected_panel_json(d.scene, {top, d.nid("deep")}, false).find("\"multiselected\""), std::string::npos);
  const std::string before = d.text();
  // Painting a group needs its box, and here that comes from the rect at the bottom.
  GradientSpec g;
  g.stops = {{0, "red", 1}, {1, "blue", 1}};
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"invert", [&] { EXPECT_TRUE(filter_colors(d.scene, {top}, ColorFilter::Invert).changed); }},
      {"stroke width", [&] { EXPECT_TRUE(set_stroke_attr(d.scene, {top}, "stroke-width", "3").changed); }},
      {"gradient", [&] { EXPECT_TRUE(set_gradient(d.scene, {top}, PaintTarget::Fill, g, "dg").ok); }},
  };
  for (const auto& [what, command] : commands) {
    SCOPED_TRACE(what);
    command();
    EXPECT_NE(d.text(), before);
    // The command is undone and not redone, so the next one starts from the original text again.
    d.scene.undo();
    EXPECT_EQ(d.text(), before);
  }
}
