// The paint readers and the relinking pass over every drawing of the shared
// SVG corpus: the selection description of each element alone and of all
// elements together always parses as JSON and its element parts match a
// plain reference writer, gradients read back as numbers,
// and the commands over all elements (Add Unused Colors among them) undo to
// the original bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/paint/color_adjust.h"
#include "scene/paint/gradients.h"
#include "scene/paint/markers.h"
#include "scene/paint/paint_server.h"
#include "scene/paint/paint_text.h"
#include "scene/paint/panel_json.h"
#include "scene/paint/swatches.h"

using namespace svgscene;

namespace {

// Appends the ids of all elements below n in document order, a parent before its children. n
// itself is not included and other kinds of node are passed over.
void element_nids(const Node& n, std::vector<uint64_t>& out) {
  for (const Node& c : n.children)
    if (c.is_element()) {
      out.push_back(c.nid);
      element_nids(c, out);
    }
}

// With exceptions turned off, the parser returns a discarded value for bad text instead of
// throwing, so one broken description cannot end the run over the corpus.
bool parses(const std::string& json) { return nlohmann::json::parse(json, nullptr, false).is_discarded() == false; }

}  // namespace

// Runs the readers first and the editing commands after them, file by file, each on a scene of its
// own. Problems are collected as text and reported at the end, so one bad drawing does not hide
// the others.
TEST(PaintCorpus, ReadersAndRelinking) {
  const std::filesystem::path dir = std::filesystem::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "corpus not present";
  int files = 0, descriptions = 0, relinked = 0, commands_run = 0;
  std::vector<std::string> bad;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".svg") continue;
    // Binary mode keeps line endings as they are in the file.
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
      // Every element is asked for both paints, whether or not it has a gradient.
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

    // The text to compare with is the parsed scene written out again, not the bytes of the file,
    // whose formatting may differ from the writer's. It is taken before the first edit, and each
    // undo below must lead back to it.
    const std::string before = serialize(scene.root());
    // Each command over every element: its undo gives the original bytes and
    // its redo the edited ones.
    GradientSpec gradient;
    gradient.kind = int32_t(GradientKind::Conical);
    gradient.stops = {{0, "#ff0000", 1}, {1, "#0000ff", 0.5}};
    // Success is judged by what each command reports: changed for the colour commands, ok for the
    // others. Since ok can be true without a recorded step, the loop checks the history as well.
    const std::pair<const char*, std::function<bool()>> commands[] = {
        {"gradient", [&] { return set_gradient(scene, all, PaintTarget::Fill, gradient, "corpus-g").ok; }},
        {"invert", [&] { return filter_colors(scene, all, ColorFilter::Invert).changed; }},
        {"blend", [&] { return blend_colors(scene, all, BlendAxis::Horizontal).changed; }},
        {"marker", [&] { return set_marker(scene, all, MarkerPosition::Mid, MarkerSpec{1, "", 150}).ok; }},
        {"marker scale", [&] { return set_marker_scale(scene, all, 250).ok; }},
    };
    for (const auto& [what, command] : commands) {
      // A command that recorded nothing must be skipped. The history stands at its start again
      // after each round, so undoing here would have no step of this command to take back, and the
      // redo could bring back the edit of the command before it.
      const uint64_t steps = scene.history().cursor();
      if (!command() || scene.history().cursor() == steps) continue;
      ++commands_run;
      const std::string after = serialize(scene.root());
      scene.undo();
      if (serialize(scene.root()) != before) bad.push_back(name + ": undo of " + what);
      scene.redo();
      if (serialize(scene.root()) != after) bad.push_back(name + ": redo of " + what);
      // The second undo returns the scene to its original bytes, so that the next command, and the
      // swatch pass after the loop, start from the same state.
      scene.undo();
    }

    SwatchContext context;
    int made = 0;
    // Ids run c1, c2 and so on, starting anew for each file. The lambda holds the counter by
    // reference, so the counter must live as long as the context is used.
    context.make_id = [&] { return "c" + std::to_string(++made); };
    const ColorResult r = swatch_autocreate(scene, context);
    // Drawings where the pass finds nothing to do are not counted and have no step to undo.
    if (r.changed) {
      ++relinked;
      scene.undo();
      if (serialize(scene.root()) != before) bad.push_back(name + ": undo of Add Unused Colors");
    }
  }
  // These floors keep the test from passing on a corpus that is nearly empty or with commands that
  // quietly do nothing; without them an empty list of problems would prove little.
  EXPECT_GT(files, 500);
  EXPECT_GT(relinked, 10);
  EXPECT_GT(commands_run, 1000);
  std::printf("paint corpus: %d files, %d element descriptions, %d commands undone, %d relinked\n", files,
              descriptions, commands_run, relinked);
  // At most 20 problems are printed one by one; the last check gives the full number.
  for (size_t i = 0; i < bad.size() && i < 20; ++i) ADD_FAILURE() << bad[i];
  EXPECT_TRUE(bad.empty()) << bad.size() << " failures";
}

namespace {

// The selection description's element parts as they were first written,
// kept here as the reference for the faster writer: each attribute looked
// up by name, the geometry read apart for the box, and each world transform
// multiplied out over the element's whole chain.
std::string paint_corpus_trimmed(double v) {
  // JSON has no way to write infinity or not-a-number, so both become 0.
  if (!std::isfinite(v)) return "0";
  // Fixed notation of the largest double takes 309 digits before the point; with the sign, the
  // point and six decimals that is 317 characters, so the buffer cannot run out.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  std::string s(buf, size_t(r.ptr - buf));
  // Zeros are cut only behind a decimal point: 2.500000 becomes 2.5 and 3.000000 becomes 3.
  // Without the check for a point, a whole number such as 10 could lose its zero.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// An empty box is written with width and height 0. Its corners still go through the number writer,
// which turns non-finite ones into 0.
std::string paint_corpus_frame(const Rect& box) {
  return "{\"x\":" + paint_corpus_trimmed(box.xmin) + ",\"y\":" + paint_corpus_trimmed(box.ymin) +
         ",\"width\":" + paint_corpus_trimmed(box.empty() ? 0 : box.width()) +
         ",\"height\":" + paint_corpus_trimmed(box.empty() ? 0 : box.height()) + "}";
}

std::string paint_corpus_element(const Node& el) {
  // Pairs of attribute name and JSON key. The order of the table is the order of the output, and
  // because the tests compare bytes, moving a row makes them fail. The key differs from the name
  // for text-anchor alone, which is written with an underscore.
  static constexpr std::pair<std::string_view, std::string_view> kAttrs[] = {
      {"id", "id"},
      {"fill", "fill"},
      {"stroke", "stroke"},
      {"transform", "transform"},
      {"style", "style"},
      {"text-anchor", "text_anchor"},
      {"font-family", "font-family"},
      {"font-weight", "font-weight"},
      {"font-size", "font-size"},
      {"stroke-width", "stroke-width"},
      {"rx", "rx"},
      {"ry", "ry"},
      {"cx", "cx"},
      {"cy", "cy"},
      {"x1", "x1"},
      {"y1", "y1"},
      {"x2", "x2"},
      {"y2", "y2"},
  };
  std::string out = "{\"tag\":";
  json_quote(out, local_name(el.name));
  out += ",\"attributes\":{";
  bool first = true;
  for (const auto& [name, key] : kAttrs)
    if (const Attr* a = el.find_attr(name)) {
      if (!first) out += ',';
      first = false;
      json_quote(out, key);
      out += ':';
      json_quote(out, a->value);
    }
  const Rect box = path_bounds(node_path(el));
  // The box is a member of the attributes object, not a sibling of it, so it needs a comma only if
  // an attribute was written before it. It is in the element's own coordinates, with no transform
  // applied.
  if (!box.empty()) out += std::string(first ? "" : ",") + "\"boundingBox\":" + paint_corpus_frame(box);
  return out + "}}";
}

Rect paint_corpus_world_frame(const Scene& scene, const Node& el) {
  Rect box;
  // The sources of a frame are tried in order: the measured text box, then the stored text area,
  // then the outline of the shape. One that maps to an empty box falls through to the next.
  if (text_bbox(scene, el, box)) {
    const Rect r = map_box(box, world_transform(scene, el.nid));
    if (!r.empty()) return r;
  }
  const std::string& area = el.attr("data-vxm-area");
  if (local_name(el.name) == "text" && !area.empty()) {
    // The area is read as "width,height": "120,40" gives 120 by 40, and "120" alone gives height
    // 0. If no width can be read, the height is not tried either. Both are raised to at least 1
    // below, so the area never collapses to nothing.
    const char* s = area.c_str();
    char* end = nullptr;
    double w = c_strtod(s, &end);
    if (end == s) w = 0;
    double h = 0;
    if (end != s && *end == ',') {
      const char* hs = end + 1;
      h = c_strtod(hs, &end);
      if (end == hs) h = 0;
    }
    const double x = el.attr_num("x", 0), y = el.attr_num("y", 0);
    Rect local;
    local.add_point(x, y);
    local.add_point(x + std::max(w, 1.0), y + std::max(h, 1.0));
    const Rect r = map_box(local, world_transform(scene, el.nid));
    if (!r.empty()) return r;
  }
  const Rect own = path_bounds(node_path(el));
  // Returns before the stroke is added; otherwise an element without an outline would get a frame
  // made of its stroke width alone.
  if (own.empty()) return Rect{};
  const Mat3 m = world_transform(scene, el.nid);
  Rect r = map_box(own, m);
  // The square root of the determinant's size is the average scale of the transform: scaling by 3
  // both ways has determinant 9 and gives 3. A transform that flattens everything has determinant
  // 0 and uses 1 instead. The growth is added after mapping, so it is in world units.
  const double det = m.determinant();
  const double grow = vxm_scaled_stroke_width(el, det == 0 ? 1 : std::sqrt(std::fabs(det)));
  r.xmin -= grow;
  r.ymin -= grow;
  r.xmax += grow;
  r.ymax += grow;
  return r;
}

}  // namespace

// Every element alone and all elements together: the element descriptions
// and frames are the same text, byte for byte, as the reference writes.
TEST(PaintCorpus, ElementDescriptionsMatchTheReferenceWriter) {
  const std::filesystem::path dir = std::filesystem::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "corpus not present";
  int files = 0, framed = 0;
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
    // Built up in the same pass as the single descriptions and left without its closing bracket,
    // which is added when the text is searched for.
    std::string list = "\"svgMultiElements\":[";
    Rect frame;
    for (size_t i = 0; i < all.size(); ++i) {
      const Node& el = *scene.find(all[i]);
      const std::string described = paint_corpus_element(el);
      const Rect own_frame = paint_corpus_world_frame(scene, el);
      std::string mine;
      // describe_element appends to the string it is given, so each element starts with an empty
      // one.
      describe_element(mine, el);
      if (mine != described) bad.push_back(name + ": describe_element of " + std::to_string(all[i]));
      // The frames are compared as written text, so differences that vanish at six decimals do not
      // count, as they never reach the output.
      if (paint_corpus_frame(element_world_frame(scene, el)) != paint_corpus_frame(own_frame))
        bad.push_back(name + ": element_world_frame of " + std::to_string(all[i]));
      // A selection of one element is described under the key "svg_element"; several are put in a
      // list under another key, which is checked after the loop.
      const std::string single = selected_panel_json(scene, {all[i]}, false);
      if (single.find("\"svg_element\":" + described) == std::string::npos)
        bad.push_back(name + ": svg_element of " + std::to_string(all[i]));
      // A frame is looked for in the description only when the reference has one that is not
      // empty.
      if (!own_frame.empty()) {
        ++framed;
        if (single.find("\"svgElementFrame\":" + paint_corpus_frame(own_frame)) == std::string::npos)
          bad.push_back(name + ": svgElementFrame of " + std::to_string(all[i]));
      }
      if (i) list += ',';
      list += described;
      frame.add_rect(own_frame);
    }
    // With fewer than two elements there is no multiple selection to describe.
    if (all.size() < 2) continue;
    const std::string several = selected_panel_json(scene, all, false);
    // Searching for the list together with its bracket proves that no further element follows the
    // expected ones.
    if (several.find(list + "]") == std::string::npos) bad.push_back(name + ": svgMultiElements");
    if (!frame.empty() && several.find("\"svgMultiElementsFrame\":" + paint_corpus_frame(frame)) == std::string::npos)
      bad.push_back(name + ": svgMultiElementsFrame");
  }
  EXPECT_GT(files, 100);
  EXPECT_GT(framed, 1000);
  EXPECT_TRUE(bad.empty()) << bad.size() << " differences, first: " << (bad.empty() ? "" : bad.front());
}
