// The drawing model's object, paint, effect and geometry commands over hostile
// drawings: every command with fixed arguments on all elements (and on the
// first few, where a command takes a small selection) answers without an
// exception leaving the model, the live previews leave nothing behind, the
// mesh previews stay within the raster cap, undoing every step gives back
// the drawing's tree and its saved bytes, and redoing them gives, step by
// step, the saved bytes each command left. A drawing that reads as written,
// saved after the commands and opened again, draws as the edited model does
// (when it is well-formed XML).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "gfx/surface.h"
#include "models/vector/geometry_commands.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/core/xml_check.h"
#include "scene/core/writer.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/mesh.h"
#include "scene/paint/mesh_previews.h"
#include "scene/render_corpus/corpus_render.h"

namespace {

using Command = std::function<void(VXMSkiaModel&, const VXMStrings&)>;

bool document_is_svg(const svgscene::Node& document) {
  for (const svgscene::Node& c : document.children)
    if (c.is_element()) return c.tag == svgscene::kTagSvg;
  return false;
}

// The text reads as it is written: no stray end tag, every element closed
// by its own end tag or by itself, every attribute's value quoted. (The
// forgiving reader keeps other text as it stands, so elements a command
// moves may read back into another tree.)
bool reads_as_written(const svgscene::Node& node) {
  std::vector<const svgscene::Node*> todo = {&node};
  while (!todo.empty()) {
    const svgscene::Node* n = todo.back();
    todo.pop_back();
    if (n->kind == svgscene::NodeKind::StrayEndTag) return false;
    if (n->is_element() && !n->selfClosing && n->endTag.empty()) return false;
    for (const svgscene::Attr& a : n->attrs)
      if (!a.hasValue || a.quote == 0) return false;  // a bare name, an unquoted value
    for (const svgscene::Node& c : n->children) todo.push_back(&c);
  }
  return true;
}

// The scene drawn fitted into 48 pixels a side; empty without a root.
std::vector<uint32_t> model_pixels(svgscene::Scene& scene) {
  constexpr int kModelSide = 48;
  const svgscene::Node* root = svgscene::findSvgRoot(scene.root());
  if (!root) return {};
  svgscene::SceneRenderer renderer(&scene);
  auto surface = gfx::Surface::MakeRaster(kModelSide, kModelSide);
  FUZZ_CHECK(surface != nullptr);
  corpus::draw_fitted(renderer, *root, surface->getCanvas(), kModelSide, kModelSide);
  std::vector<uint32_t> px(size_t(kModelSide) * kModelSide);
  FUZZ_CHECK(surface->readPixels(px.data(), kModelSide * 4, 0, 0, kModelSide, kModelSide));
  return px;
}

VXMStrings first(const VXMStrings& all, size_t n) { return VXMStrings(all.begin(), all.begin() + std::min(n, all.size())); }

const std::vector<std::pair<const char*, Command>>& commands() {
  static const nlohmann::json stops =
      nlohmann::json::array({{{"offset", 0}, {"color", "#ff0000"}}, {{"offset", 1}, {"color", "#00f"}}});
  static const std::vector<VXMStrings> child = {{"rect", "width", "2", "height", "1"}};
  static const std::vector<std::pair<const char*, Command>> list = {
      // First, while the groups are there: with a group and its elements
      // both named, a paint reaches the same element twice in one step.
      {"palette", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSwitchPaint(a);
         m.masterSetColor(a, "fill", "#123456");
         m.masterSetColor(a, "stroke", "none");
         m.masterSetOpacity(a, 40);
         m.masterChangeAttribute(a, "stroke-width", 3);
         m.masterSetStrokeAttr(a, "stroke-dasharray", "2 1");
         m.masterSetStrokeAlign(a, "inside");
         m.masterSetBlendMode(a, "multiply");
         m.masterSetKnockout(a, true);
         if (!a.empty()) m.masterEyedropperApply(a.back(), a);
         m.masterEyedropperApplyBackgroundFill("#fefefe", first(a, 3));
       }},
      {"top", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterZOrder(a, "top"); }},
      {"down", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterZOrder(a, "down"); }},
      {"reorder", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterReorder(a, true, 2); }},
      {"distribute", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterDistribute(a, "vm"); }},
      {"group", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterGroup(first(a, 4), std::nullopt); }},
      {"ungroup", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterUngroup(a); }},
      {"clip", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterClipRelease(m.masterClipMake(first(a, 3))); }},
      {"release", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterClipRelease(a); }},
      {"gradient", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterSetGradient(a, "fill", "sweep", 15, "", stops, nullptr); }},
      {"previews", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSetGradientPreview(a, "stroke", "radial", 0, "reflect", stops, nullptr);
         m.masterCommitGradientPreview("stroke");
         m.masterSetColorPreview(a, "fill", "abc");
         m.masterSetTextAttrPreview(a, "letter-spacing", "2", false);
         m.masterSwatchUpdate("s", "#010101", false);
         m.masterClearTextPreview();
       }},
      {"non-scaling", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterSetNonScalingStroke(a, true); }},
      {"swatches", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSwatchApply(a, "stroke", "s", "#336699");
         m.masterSwatchUpdate("s", "#112233", true);
         m.masterSwatchAutocreate();
         m.masterSwatchDeleteRefs("s");
         m.masterSwatchUsage();
       }},
      {"colours", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterAdjustColors(a, 30, 5, 5);
         m.masterFilterColors(a, true);
         m.masterBlendColors(a, "frontback");
         m.masterBlendColorsCaps(a);
       }},
      {"markers", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSetMarker(a, "end", "arrow", -1);
         m.masterSetMarkerScale(a, 50);
       }},
      {"filters", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSetBlur(a, 5);
         m.masterDropShadow(a, 2, 2, 1, "#000", 70, false);
         m.masterExpandAppearance(a);
         m.masterImageFilter(a, false, true, true, 0.1, 0.4, -0.5, 1, false);
         m.masterGetImageFilter(a);
         m.masterDropShadow(a, 0, 0, 0, std::nullopt, 0, true);
       }},
      {"flatten", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterCanFlattenTransparency(a);
         m.masterFlattenTransparency(a, "#808080");
       }},
      {"mesh", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterApplyMesh(a, "fill", 3, 2, nullptr);
         m.masterSetMeshCorner(a, "fill", 0, 1, "rgb(1,2,3)");
         m.masterGetMesh(a, "fill");
         m.masterMeshSeedFill(a);
       }},
      {"pattern", [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSetPattern(a, "stroke", "checker", "#000", "#fff", 4, std::nullopt, 0, 0);
         m.masterSetPatternChildren(child, a, "fill", 3, 3, "");
       }},
  };
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = vxmfuzz::bytes(data, size);
  VXMSkiaModel m;
  if (!m.loadMasterSVG(input)) return 0;
  // Only well-formed XML reads back as written: a damaged drawing opens with
  // a warning and its save is asked about first (an attribute name holding a
  // quote, say, passes the tree's own test but reads back otherwise).
  const bool sound = document_is_svg(m.masterScene()->root()) && reads_as_written(m.masterScene()->root()) &&
                     !svgscene::first_xml_error(input);
  m.masterSeedUnmarkedNids();
  VXMStrings all;
  svgscene::walk_preorder(m.masterScene()->root(), [&](const svgscene::Node& n) {
    if (n.is_element() && !n.attr("data-vxm-nid").empty()) all.push_back(n.attr("data-vxm-nid"));
    return svgscene::Walk::Continue;
  });
  // The tree as text without the node ids: answers number the nodes they
  // name (outside the history), so those may stay.
  auto tree = [&m] {
    std::string out;
    svgscene::write_node(m.masterScene()->root(), out, "data-vxm-nid");
    return out;
  };
  const std::string live = tree();

  // The saved bytes after each command, by the history position it left.
  std::map<int64_t, std::string> left;
  auto ran = [&](const char* name) {
    FUZZ_CHECK_MSG(m.serializeMaster().has_value(), name);
    left[m.undoCursor()] = m.serializeMasterForSave().value_or("");
  };
  for (const auto& [name, run] : commands()) {
    run(m, all);
    ran(name);
  }
  for (const auto& [name, run] : vxmgeometry::commands()) {
    run(m, all);
    ran(name);
  }
  const int64_t end = m.undoCursor();
  // A drawing that reads as written, saved and opened again, draws as the
  // edited model does (commands refuse the root element itself).
  if (sound) {
    FUZZ_CHECK_MSG(document_is_svg(m.masterScene()->root()), "the document element is no longer the svg root");
    const std::string saved = m.serializeMasterForSave().value_or("");
    VXMSkiaModel back;
    FUZZ_CHECK_MSG(back.loadMasterSVG(saved), "the saved drawing does not open");
    const std::vector<uint32_t> edited = model_pixels(*m.masterScene()), reopened = model_pixels(*back.masterScene());
    // Numbers a command computed may be written rounded: a pixel's channels
    // may move by a step or two, never more.
    auto near = [](uint32_t a, uint32_t b) {
      for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((a >> shift) & 255) - int((b >> shift) & 255);
        if (d > 2 || d < -2) return false;
      }
      return true;
    };
    size_t at = 0;
    while (at < edited.size() && at < reopened.size() && near(edited[at], reopened[at])) ++at;
    FUZZ_CHECK_MSG(edited.size() == reopened.size() && at == edited.size(),
                   "the saved drawing draws otherwise at pixel " + std::to_string(at));
  }
  // The previews of the meshes the drawing now has: every raster within the
  // cap (the boxes alone; rasterising them all is the renderer's work).
  const std::string json = svgscene::mesh_previews_json(*m.masterScene(), [](const svgscene::Node&, const svgscene::Rect& b) {
    const double s = svgscene::mesh_raster_scale(b);
    if (s > 0) {
      const double w = std::max(1.0, std::ceil((b.xmax - b.xmin) * s)), h = std::max(1.0, std::ceil((b.ymax - b.ymin) * s));
      FUZZ_CHECK_MSG(w * h <= double(svgscene::kMaxMeshRasterPixels), "a mesh raster beyond the cap");
    }
    return std::string(s > 0 ? "u" : "");
  });
  FUZZ_CHECK(nlohmann::json::accept(json));

  while (m.canUndo()) FUZZ_CHECK(m.undo());
  FUZZ_CHECK_SAME(live, tree());
  FUZZ_CHECK_SAME(input, m.serializeMasterForSave().value_or(""));

  while (m.canRedo()) {
    FUZZ_CHECK(m.redo());
    if (auto at = left.find(m.undoCursor()); at != left.end())
      FUZZ_CHECK_SAME(at->second, m.serializeMasterForSave().value_or(""));
  }
  FUZZ_CHECK(m.undoCursor() == end);
  return 0;
}
