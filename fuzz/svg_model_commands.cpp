// The drawing model's object, paint, effect and geometry commands over hostile
// drawings: every command with fixed arguments on all elements (and on the
// first few, where a command takes a small selection; in a campaign, one
// share of the commands an input, by its size) answers without an
// exception leaving the model, the live previews leave nothing behind, the
// mesh previews stay within the raster cap, undoing every step gives back
// the drawing's tree and its saved bytes, and redoing them gives, step by
// step, the saved bytes each command left; a drawing that saves as
// namespaced XML saves so after every command. A drawing that reads as written,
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
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "gfx/surface.h"
#include "models/vector/geometry_commands.h"
#include "models/vector/model_commands_list.h"
#include "models/vector/skia_model.h"
#include "scene/core/prepare.h"
#include "scene/core/scene.h"
#include "scene/core/xml_check.h"
#include "scene/core/writer.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/mesh.h"
#include "scene/paint/mesh_previews.h"
#include "scene/render_corpus/corpus_render.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = vxmfuzz::bytes(data, size);
  VXMSkiaModel m;
  if (!m.loadMasterSVG(input)) return 0;
  // Only well-formed XML reads back as written: a damaged drawing opens with
  // a warning and its save is asked about first (an attribute name holding a
  // quote, say, passes the tree's own test but reads back otherwise).
  // The XML check claims nothing of an encoding it does not read itself
  // (windows-1251, say): such a drawing is judged by its copy read into
  // UTF-8 as well, which is what a save after an edit writes.
  std::string storage;
  const std::string_view as_read = svgscene::prepared_text(input, storage);
  const bool sound = document_is_svg(m.masterScene()->root()) && reads_as_written(m.masterScene()->root()) &&
                     !svgscene::first_xml_error(input) && !svgscene::first_xml_error(as_read);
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
  // A drawing of namespaced XML stays so after every command.
  const bool namespaced = sound && !svgscene::first_namespace_error(input) && !svgscene::first_namespace_error(as_read);

  // The saved bytes after each command, by the history position it left.
  std::map<int64_t, std::string> left;
  auto ran = [&](const char* name) {
    FUZZ_CHECK_MSG(m.serializeMaster().has_value(), name);
    std::string saved = m.serializeMasterForSave().value_or("");
    if (namespaced) FUZZ_CHECK_MSG(!svgscene::first_namespace_error(saved), std::string(name) + ": not namespaced XML");
    left[m.undoCursor()] = std::move(saved);
  };
  // In a campaign an input runs one share of the commands, in their order,
  // chosen by its size (the seed runner runs them all): a kept corpus's first
  // pass costs a share of what it would, and fuzzing starts within the first
  // minute; over its inputs a campaign still runs every command.
  constexpr int kShares = 4;
  int index = 0;
  const auto share = [&](const char* name, const auto& run) {
    if (!vxmfuzz::checks_variant(size, index++ % kShares, kShares)) return;
    run(m, all);
    ran(name);
  };
  for (const auto& [name, run] : vxmmodelcommands::commands()) share(name, run);
  for (const auto& [name, run] : vxmgeometry::commands()) share(name, run);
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
