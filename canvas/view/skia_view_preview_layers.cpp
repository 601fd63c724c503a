// Live previews that reach far (an anchor drag on a path across the page, a
// gradient many shapes share) are drawn in layers instead of being patched
// into the document picture: the elements the preview edits are drawn from
// the scene each frame, between pictures of the rest recorded once per
// gesture. The lowest picture (everything under the edited elements) goes
// into tiles of its own, the ones between and above are rasterised once per
// camera. The document picture and its tiles are left as they were; the
// renderer keeps the dirty region of the previews, and once the preview is
// over that region is patched or redrawn as any edit is.
//
// Only edits whose pixels stay where the edited elements draw take this
// road: none inside definitions, text, markers or what a "use" shows again,
// and none under a group that composites its content as one layer
// (opacity, filter, mask, blend mode, knockout), where drawing the parts
// apart would change the result. An edit of a gradient or pattern counts as
// an edit of the elements painted with it.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "canvas/core/scene_support.h"
#include "canvas/view/skia_view.h"
#include "gfx/picture.h"
#include "platform/core/perf_trace.h"
#include "scene/core/scene.h"
#include "scene/paint/paint_server.h"
#include "scene/render/renderer.h"
#include "scene/render/style.h"

struct VXMPreviewLayers {
  std::set<uint64_t> touched;            // what the gesture's previews change
  std::unordered_set<uint64_t> live;     // drawn from the scene each frame
  svgscene::PaintIntervals order;        // paint order at the gesture's start
  std::vector<VXMPaintBand> bands;       // of the live elements
  std::vector<gfx::PictureRef> rest;     // below, between and above the bands (bands + 1)
  std::vector<VXMSkiaView::LiveMoveLayer> layers;  // rest[1 …] for the camera
  gfx::Matrix camera;
  bool haveCamera = false;
  VXMTileCache tiles;                    // rest[0] over the paper
};

namespace {

// Past this share of the view, an edit's old place makes the preview layered.
constexpr double kPreviewLayersShare = 0.25;
constexpr size_t kPreviewLayersMaxBands = 8;

std::string previewLayersLocal(const svgscene::Node& n) {
  const std::string& name = n.name;
  const size_t colon = name.find(':');
  return svgscene::lower_ascii(colon == std::string::npos ? name : name.substr(colon + 1));
}

bool previewLayersIsPaintServer(const svgscene::Node& n) {
  const std::string ln = previewLayersLocal(n);
  return ln == "lineargradient" || ln == "radialgradient" || ln == "pattern";
}

// A group that composites what it holds as one layer.
bool previewLayersComposites(const svgscene::Node& n) {
  for (const char* name : {"filter", "mask", "mix-blend-mode", "isolation"}) {
    const std::optional<std::string> v = svgscene::style_property(n, name);
    if (v) {
      const std::string t = svgscene::lower_ascii(svgscene::trim(*v));
      if (!t.empty() && t != "none" && t != "normal" && t != "auto") return true;
    }
  }
  if (const std::optional<std::string> o = svgscene::style_property(n, "opacity")) {
    const std::string t = svgscene::trim(*o);
    if (!t.empty() && t != "1" && t != "1.0" && t != "100%") return true;
  }
  return n.has_attr("data-vxm-knockout") || n.has_attr("data-knockout");
}

void previewLayersCollectServers(const svgscene::Node& n, std::vector<const svgscene::Node*>& out) {
  if (!n.is_element()) return;
  if (previewLayersIsPaintServer(n)) out.push_back(&n);
  for (const svgscene::Node& c : n.children) previewLayersCollectServers(c, out);
}

// Elements whose fill or stroke names one of the ids.
void previewLayersCollectUsers(const svgscene::Node& n, const std::unordered_set<std::string>& ids,
                               std::unordered_set<uint64_t>& out) {
  if (!n.is_element()) return;
  for (const char* prop : {"fill", "stroke"}) {
    const std::optional<std::string> v = svgscene::style_property(n, prop);
    if (v && v->find("url(") != std::string::npos && ids.count(svgscene::url_reference_id(svgscene::trim(*v), true))) {
      out.insert(n.nid);
      break;
    }
  }
  for (const svgscene::Node& c : n.children) previewLayersCollectUsers(c, ids, out);
}

}  // namespace

bool VXMSkiaView::previewLayersActive() const { return previewLayers_ != nullptr && previewTx_ != nullptr; }

void VXMSkiaView::clearPreviewLayers() { previewLayers_.reset(); }

bool VXMSkiaView::previewInLayers(const std::set<uint64_t>& touched) {
  if (previewLayers_) {
    if (std::includes(previewLayers_->touched.begin(), previewLayers_->touched.end(), touched.begin(), touched.end()))
      return true;
    clearPreviewLayers();
  }
  svgscene::SceneRenderer* r = renderer_.get();
  const gfx::Matrix M = cameraMatrix();
  if (!scene_ || !r || !r->hasDrawn || touched.empty() || wireframe_ || pixelPreview_ || singlePageActive() ||
      !M.isScaleTranslate() || !(M.a > 0) || !M.isFinite())
    return false;
  const svgscene::Node* root = scene_->svg_root();
  if (!root || previewLayersComposites(*root)) return false;
  // What the edit repaints: the touched elements, or the users of a touched paint server.
  std::unordered_set<uint64_t> live;
  std::unordered_set<std::string> serverIds;
  std::vector<const svgscene::Node*> chain;
  for (uint64_t nid : touched) {
    chain.clear();
    if (!scene_->node_chain(nid, chain) || chain.empty()) return false;
    const svgscene::Node* server = nullptr;
    for (const svgscene::Node* n : chain)
      if (n->is_element() && previewLayersIsPaintServer(*n)) {
        server = n;
        break;
      }
    if (!server) {
      live.insert(nid);
      continue;
    }
    const std::string& id = server->attr("id");
    if (id.empty()) return false;
    serverIds.insert(id);
  }
  if (!serverIds.empty()) {
    // Servers that inherit from an edited one through their link change too.
    std::vector<const svgscene::Node*> servers;
    previewLayersCollectServers(*root, servers);
    for (bool grew = true; grew;) {
      grew = false;
      for (const svgscene::Node* s : servers) {
        std::string link = s->href();
        if (link.size() < 2 || link[0] != '#' || s->attr("id").empty()) continue;
        if (serverIds.count(link.substr(1)) && serverIds.insert(s->attr("id")).second) grew = true;
      }
    }
    previewLayersCollectUsers(*root, serverIds, live);
  }
  if (live.empty()) return false;
  // Each live element draws in its own place only, under no compositing group.
  svgscene::PaintIntervals order = r->paint_order();
  std::vector<VXMPaintBand> intervals;
  svgscene::Rect reach;
  for (uint64_t nid : live) {
    const auto it = order.find(nid);
    if (it == order.end()) return false;
    intervals.push_back({it->second.first, it->second.second});
    svgscene::Rect box;
    const int kind = r->drawn_reach(nid, &box);
    if (kind == svgscene::SceneRenderer::kReachUnknown) return false;
    if (kind == svgscene::SceneRenderer::kReachBox) reach.add_rect(box);
    chain.clear();
    if (!scene_->node_chain(nid, chain)) return false;
    for (const svgscene::Node* a : chain) {
      if (a == root || !a->is_element() || a->nid == nid) continue;
      const auto f = r->drawnFlags.find(a->nid);
      if (f != r->drawnFlags.end() && (f->second & svgscene::kDrawnUnknownBelow)) return false;
      if (previewLayersComposites(*a)) return false;
    }
  }
  if (r->drawnAreaLimited && !reach.empty()) {
    // The last full draw was culled: its boxes hold only inside that area.
    const svgscene::Rect& a = r->drawnArea;
    reach = {std::max(reach.xmin, a.xmin), std::max(reach.ymin, a.ymin), std::min(reach.xmax, a.xmax),
             std::min(reach.ymax, a.ymax)};
  }
  // A near edit is patched in as any edit is.
  if (reach.empty()) return false;
  const gfx::Rect device = M.mapRect(gfx::Rect::LTRB(reach.xmin, reach.ymin, reach.xmax, reach.ymax));
  gfx::Rect shown = device;
  if (!shown.intersect(gfx::Rect::WH(camera_.drawableW, camera_.drawableH))) return false;
  if (shown.width() * shown.height() <= kPreviewLayersShare * camera_.drawableW * camera_.drawableH) return false;
  std::vector<VXMPaintBand> bands = vxm_paint_bands(std::move(intervals));
  if (bands.size() > kPreviewLayersMaxBands) return false;

  auto L = std::make_shared<VXMPreviewLayers>();
  L->touched = touched;
  L->live = std::move(live);
  L->order = std::move(order);
  L->bands = std::move(bands);
  VXMPerfScope scope("RECORD preview layers");
  r->strokeUnit = nonScalingStrokeUnit();
  auto record = [&](uint32_t from, uint32_t to) -> gfx::PictureRef {
    if (from >= to) return nullptr;
    gfx::PictureRecorder rec;
    r->draw(rec.beginRecording(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7)), svgscene::Rect{}, &L->live, 1, &L->order,
            int32_t(from), int32_t(to));
    return rec.finishRecordingAsPicture();
  };
  uint32_t last = 0;
  for (const VXMPaintBand& b : L->bands) {
    L->rest.push_back(record(last, b.first));
    last = b.last;
  }
  L->rest.push_back(record(last, 2147483647u));
  previewLayers_ = std::move(L);
  return true;
}

bool VXMSkiaView::composePreviewLayers(gfx::Canvas* canvas, int w, int h, const gfx::Matrix& M) {
  VXMPreviewLayers* L = previewLayers_.get();
  if (!L || !renderer_ || !M.isScaleTranslate() || !(M.a > 0)) return false;
  const gfx::Rect view = gfx::Rect::WH(w, h);
  if (!L->haveCamera || !(L->camera == M)) {
    L->layers.clear();
    L->tiles.dropAll();
    L->camera = M;
    L->haveCamera = true;
    double pixels = 0;
    for (size_t i = 1; i < L->rest.size(); ++i)
      L->layers.push_back(L->rest[i] ? rasteriseLiveLayer(L->rest[i], view, M, &pixels) : LiveMoveLayer{});
  }
  const gfx::PictureRef lowest = L->rest.empty() ? nullptr : L->rest.front();
  const bool scenePresent = scene_ != nullptr;
  if (!L->tiles.compose(canvas, w, h, M, false,
                        [&](gfx::Canvas* c, const gfx::Rect& area) { drawBase(c, area, scenePresent, &lowest); },
                        tileDrawThreads()))
    return false;
  gfx::Matrix inv;
  const gfx::Rect shown = M.invert(&inv) ? inv.mapRect(view.outset(2, 2)) : gfx::Rect();
  const svgscene::Rect world{shown.left, shown.top, shown.right, shown.bottom};
  renderer_->strokeUnit = nonScalingStrokeUnit();
  for (size_t i = 0; i < L->bands.size(); ++i) {
    canvas->save();
    canvas->concat(M);
    {
      VXMPerfScope scope("draw previewed elements");
      renderer_->draw(canvas, world, &L->live, 2, &L->order, int32_t(L->bands[i].first), int32_t(L->bands[i].last));
    }
    canvas->restore();
    if (i < L->layers.size()) {
      const LiveMoveLayer& layer = L->layers[i];
      if (layer.image) {
        canvas->drawImage(layer.image, layer.left, layer.top);
      } else if (layer.pic) {
        canvas->save();
        canvas->concat(M);
        canvas->drawPicture(layer.pic);
        canvas->restore();
      }
    }
  }
  return true;
}
