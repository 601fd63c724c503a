// Live previews that reach far (an anchor drag on a path across the page, a
// gradient many shapes share) are drawn in layers instead of being patched
// into the document picture: the elements the preview edits are drawn from
// the scene each frame, between pictures of the rest recorded once per
// gesture. The lowest picture (everything under the edited elements) goes
// into tiles of its own, the ones between and above are rasterised once per
// camera. A drag on one long path draws that path again only in the rows its
// changed segments reach, over the pixels kept from the last frame
// (drawPreviewBandMended). The document picture and its tiles are left as they were; the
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
#include "gfx/surface.h"
#include "platform/core/perf_trace.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/paint/paint_server.h"
#include "scene/render/renderer.h"
#include "scene/render/style.h"

// The pixels of the view after the lowest picture and the first band of
// edited elements, kept from the last frame, and what they were drawn from.
struct VXMPreviewBandKept {
  bool valid = false;
  gfx::Matrix camera;
  int w = 0, h = 0;
  uint64_t changes = 0;  // the scene's change counter then
  int quality = 0;       // the renderer's display quality then
  // Of one edited path whose rows can be mended:
  bool mendable = false;
  std::string look;  // the path's attributes but its data
  double reach = 0;  // device pixels its paint reaches out of its segments
  gfx::Path path;
  std::vector<uint32_t> pixels;
};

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
  VXMPreviewBandKept kept;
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

// The path's attributes but its data: what else its pixels depend on.
std::string previewLayersLook(const svgscene::Node& n) {
  std::string look;
  for (const svgscene::Attr& a : n.attrs) {
    if (a.name == "d") continue;
    look += a.name;
    look += '\x1F';
    look += a.value;
    look += '\x1E';
  }
  return look;
}

bool previewLayersHasProperty(const svgscene::Node& n, const char* name) {
  const std::optional<std::string> v = svgscene::style_property(n, name);
  if (!v) return false;
  const std::string t = svgscene::lower_ascii(svgscene::trim(*v));
  return !t.empty() && t != "none";
}

// How far, in device pixels, the path's paint reaches out of the control
// points of its segments (m maps its units to the device), or false when an
// edit of some segments may change pixels away from them: a dash (later
// dashes move), markers, a paint server (its box may follow the path), a
// clip, mask or filter on it or above it, a stroke that does not scale, a
// stroke aligned inside or outside, an opacity of its own, a stroke width
// relative to the viewport.
bool previewLayersMendableReach(const svgscene::Scene& scene, const svgscene::Node& el, const gfx::Matrix& m,
                                double* reach) {
  const svgscene::Node* root = scene.svg_root();
  if (el.tag != svgscene::kTagPath || !m.isFinite()) return false;
  std::vector<const svgscene::Node*> chain;
  if (!scene.node_chain(el.nid, chain) || chain.empty() || chain.back() != &el) return false;
  for (const svgscene::Node* a : chain) {
    // Only plain groups above it: no viewport of an inner svg clips it.
    const std::string tag = previewLayersLocal(*a);
    if (a->is_element() && a != &el && a != root && tag != "g" && tag != "a") return false;
    for (const char* name : {"clip-path", "mask", "filter"})
      if (previewLayersHasProperty(*a, name)) return false;
  }
  for (const char* name : {"marker", "marker-start", "marker-mid", "marker-end", "vector-effect"})
    if (previewLayersHasProperty(el, name)) return false;
  if (!svgscene::trim(el.attr("data-vxm-stroke-align")).empty()) return false;
  if (const std::optional<std::string> o = svgscene::style_property(el, "opacity")) {
    const std::string t = svgscene::trim(*o);
    if (!t.empty() && t != "1" && t != "1.0" && t != "100%") return false;
  }
  // Resolved against two viewports: a width that follows the viewport differs.
  svgscene::Style small, large;
  for (const svgscene::Node* a : chain) {
    small = svgscene::resolve_style(small, *a, svgscene::LengthBasis{1, 1, 16, 16, 1, 1});
    large = svgscene::resolve_style(large, *a, svgscene::LengthBasis{5000, 7000, 16, 16, 5000, 7000});
  }
  if (small.strokeWidth != large.strokeWidth || !small.dashArray.empty() || !large.dashArray.empty() ||
      !small.fillRef.empty() || !small.strokeRef.empty() || !small.markerStart.empty() ||
      !small.markerMid.empty() || !small.markerEnd.empty())
    return false;
  double out = 0;
  if (!small.strokeNone && small.strokeWidth > 0) {
    double corner = 1;
    if (small.lineCap == 2) corner = std::sqrt(2.0);
    if (small.lineJoin == 0) corner = std::max(corner, small.miterLimit);
    out = 0.5 * small.strokeWidth * corner * m.maxScale();
  }
  // Anti-aliasing and the flattening of curves.
  out += 2;
  if (!std::isfinite(out)) return false;
  *reach = out;
  return true;
}

// The rows of the view (top, bottom) that the segments changed from one
// path to the other can paint in: their control points, old and new, with
// the segment's start point, mapped by m and grown by reach. False when the
// paths do not have the same commands.
bool previewLayersChangedRows(const gfx::Path& was, const gfx::Path& now, const gfx::Matrix& m, double reach,
                              int h, std::vector<std::pair<int, int>>* rows) {
  if (was.verbs() != now.verbs() || was.points().size() != now.points().size() ||
      was.conicWeights() != now.conicWeights())
    return false;
  const std::vector<gfx::Point>& a = was.points();
  const std::vector<gfx::Point>& b = now.points();
  auto same = [&](size_t i) { return a[i].x == b[i].x && a[i].y == b[i].y; };
  rows->clear();
  // The points each segment draws from: its start and its own points.
  auto add = [&](size_t first, size_t count, size_t start) {
    double top = 1e300, bottom = -1e300;
    auto take = [&](size_t i) {
      for (const gfx::Point& p : {m.mapPoint(a[i]), m.mapPoint(b[i])}) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    };
    take(start);
    for (size_t i = first; i < first + count; ++i) take(i);
    if (!(top <= bottom)) return;
    const double t = std::floor(top - reach), u = std::ceil(bottom + reach);
    if (u <= 0 || t >= h) return;
    rows->push_back({int(std::max(t, 0.0)), int(std::min(u, double(h)))});
  };
  size_t pi = 0, contour = 0;
  for (gfx::Verb v : now.verbs()) {
    size_t n = 0;
    switch (v) {
      case gfx::Verb::Move: n = 1; break;
      case gfx::Verb::Line: n = 1; break;
      case gfx::Verb::Quad:
      case gfx::Verb::Conic: n = 2; break;
      case gfx::Verb::Cubic: n = 3; break;
      case gfx::Verb::Close: n = 0; break;
    }
    if (pi + n > a.size()) return false;
    if (v == gfx::Verb::Move) {
      contour = pi;
      if (!same(pi)) add(pi, 1, pi);  // a dot or cap of a lone point
    } else if (v == gfx::Verb::Close) {
      if (pi > 0 && (!same(pi - 1) || !same(contour))) add(contour, 1, pi - 1);
    } else if (pi > 0) {
      bool changed = !same(pi - 1);
      for (size_t i = pi; i < pi + n && !changed; ++i) changed = !same(i);
      if (changed) add(pi, n, pi - 1);
    }
    pi += n;
  }
  // Sorted and merged.
  std::sort(rows->begin(), rows->end());
  size_t k = 0;
  for (size_t i = 0; i < rows->size(); ++i) {
    if (k > 0 && (*rows)[i].first <= (*rows)[k - 1].second)
      (*rows)[k - 1].second = std::max((*rows)[k - 1].second, (*rows)[i].second);
    else
      (*rows)[k++] = (*rows)[i];
  }
  rows->resize(k);
  return true;
}

}  // namespace

bool VXMSkiaView::previewLayersActive() const { return previewLayers_ != nullptr && previewTx_ != nullptr; }

void VXMSkiaView::clearPreviewLayers() { previewLayers_.reset(); }

bool VXMSkiaView::previewInLayers(const svgscene::TouchedNids& touched) {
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
  L->touched = std::set<uint64_t>(touched.begin(), touched.end());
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
  // Rows the first band takes from its kept pixels are copied over what the
  // tiles lay there, so the tiles are laid only over the rows drawn again
  // (none when nothing changed: the last frame laid them with this camera).
  const PreviewBandPlan plan = L->bands.empty() ? PreviewBandPlan{} : previewBandPlan(canvas, w, h, M);
  if (plan.kind != PreviewBandPlan::KeptAll) {
    canvas->save();
    if (plan.kind == PreviewBandPlan::Mend) {
      int top = h, bottom = 0;
      for (const auto& r : plan.rows) top = std::min(top, r.first), bottom = std::max(bottom, r.second);
      canvas->clipRect(gfx::Rect::LTRB(0, top, w, std::max(top, bottom)));
    }
    const bool laid =
        L->tiles.compose(canvas, w, h, M, false,
                         [&](gfx::Canvas* c, const gfx::Rect& area) { drawBase(c, area, scenePresent, &lowest); },
                         tileDrawThreads());
    canvas->restore();
    if (!laid) return false;
  }
  gfx::Matrix inv;
  const gfx::Rect shown = M.invert(&inv) ? inv.mapRect(view.outset(2, 2)) : gfx::Rect();
  const svgscene::Rect world{shown.left, shown.top, shown.right, shown.bottom};
  renderer_->strokeUnit = nonScalingStrokeUnit();
  for (size_t i = 0; i < L->bands.size(); ++i) {
    if (i > 0 || !drawPreviewBandMended(canvas, w, h, M, world, plan)) {
      canvas->save();
      canvas->concat(M);
      {
        VXMPerfScope scope("draw previewed elements");
        renderer_->draw(canvas, world, &L->live, 2, &L->order, int32_t(L->bands[i].first),
                        int32_t(L->bands[i].last));
      }
      canvas->restore();
      previewBandRowsDrawn_ = h;
    }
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
  // What the chrome may take as the rows changed under it since the last frame.
  frameUnderRows_.valid = plan.kind == PreviewBandPlan::KeptAll || plan.kind == PreviewBandPlan::Mend;
  frameUnderRows_.rows = plan.rows;
  return true;
}

// Cairo's anti-aliased coverage of a pixel depends a little on every edge the
// rasteriser meets along the pixel's row inside the clip, not only on the
// edges near the pixel. So the rows an edit reaches are drawn again across
// the whole width of the view (under a clip to those rows, the whole path,
// as every frame draws it): each row then meets the same edges as a frame
// drawn whole, and gets the same pixels. The rows it does not reach are the
// kept pixels of the last frame.
VXMSkiaView::PreviewBandPlan VXMSkiaView::previewBandPlan(gfx::Canvas* canvas, int w, int h,
                                                          const gfx::Matrix& M) {
  PreviewBandPlan plan;
  VXMPreviewLayers* L = previewLayers_.get();
  VXMPreviewBandKept& K = L->kept;
  gfx::Surface* surface = cpuSurface_.get();
  if (!surface || canvas != surface->getCanvas() || surface->width() != w || surface->height() != h ||
      !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() ||
      !(canvas->getDeviceClipBounds() == gfx::Rect::WH(w, h)) || !renderer_->pathCache) {
    K.valid = false;
    return plan;
  }
  plan.kind = PreviewBandPlan::Whole;
  const bool same = !previewBandWhole && K.valid && K.camera == M && K.w == w && K.h == h &&
                    K.quality == renderer_->quality;
  // Nothing changed since the last frame (a frame drawn again): its pixels.
  if (same && K.changes == sceneChangeCount()) {
    plan.kind = PreviewBandPlan::KeptAll;
    return plan;
  }
  const uint64_t nid = L->live.size() == 1 ? *L->live.begin() : 0;
  const svgscene::Node* el = nid && scene_ ? scene_->find(nid) : nullptr;
  if (!el || L->bands.size() != 1 || L->touched.size() != 1 || *L->touched.begin() != nid) return plan;
  if (!same || !K.mendable || K.look != previewLayersLook(*el)) return plan;
  const auto cached = renderer_->pathCache->find(nid);
  if (cached == renderer_->pathCache->end()) return plan;
  const gfx::Matrix device = M * svgscene::to_skmatrix(svgscene::world_transform(*scene_, nid));
  std::vector<std::pair<int, int>> rows;
  if (!previewLayersChangedRows(K.path, cached->second, device, K.reach, h, &rows)) return plan;
  int drawn = 0;
  for (const auto& r : rows) drawn += r.second - r.first;
  if (drawn * 2 > h) return plan;
  plan.kind = PreviewBandPlan::Mend;
  plan.rows = std::move(rows);
  return plan;
}

bool VXMSkiaView::drawPreviewBandMended(gfx::Canvas* canvas, int w, int h, const gfx::Matrix& M,
                                        const svgscene::Rect& world, const PreviewBandPlan& plan) {
  if (plan.kind == PreviewBandPlan::Unusable) return false;
  VXMPreviewLayers* L = previewLayers_.get();
  VXMPreviewBandKept& K = L->kept;
  gfx::Surface* surface = cpuSurface_.get();
  uint32_t* px = surface->pixels();
  const size_t stride = surface->rowBytes() / sizeof(uint32_t);
  const uint64_t changes = sceneChangeCount();
  auto keep = [&] {
    K.pixels.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) std::copy_n(px + size_t(y) * stride, size_t(w), K.pixels.data() + size_t(y) * size_t(w));
    K.camera = M, K.w = w, K.h = h;
    K.changes = changes;
    K.quality = renderer_->quality;
    K.valid = true;
  };
  if (plan.kind == PreviewBandPlan::KeptAll) {
    for (int y = 0; y < h; ++y) std::copy_n(K.pixels.data() + size_t(y) * size_t(w), size_t(w), px + size_t(y) * stride);
    previewBandRowsDrawn_ = 0;
    return true;
  }
  const uint64_t nid = L->live.size() == 1 ? *L->live.begin() : 0;
  const svgscene::Node* el = nid && scene_ ? scene_->find(nid) : nullptr;
  if (!el || L->bands.size() != 1 || L->touched.size() != 1 || *L->touched.begin() != nid) {
    {
      VXMPerfScope scope("draw previewed elements");
      canvas->save();
      canvas->concat(M);
      renderer_->draw(canvas, world, &L->live, 2, &L->order, int32_t(L->bands[0].first), int32_t(L->bands[0].last));
      canvas->restore();
    }
    previewBandRowsDrawn_ = h;
    keep();
    K.mendable = false;
    return true;
  }
  // Rows drawn again cull long strokes to the view, as the whole frame does:
  // a stroke cut into other runs may cover a pixel a level differently.
  const gfx::Rect viewClip = canvas->getDeviceClipBounds();
  auto draw = [&](const gfx::Rect* rows) {
    canvas->save();
    if (rows) {
      canvas->clipRect(*rows);
      canvas->setStrokeCullArea(&viewClip);
    }
    canvas->concat(M);
    renderer_->draw(canvas, world, &L->live, 2, &L->order, int32_t(L->bands[0].first), int32_t(L->bands[0].last));
    canvas->setStrokeCullArea(nullptr);
    canvas->restore();
  };
  const gfx::Matrix device = M * svgscene::to_skmatrix(svgscene::world_transform(*scene_, nid));
  if (plan.kind == PreviewBandPlan::Whole) {
    // Drawn whole, and kept when the next frame can mend it.
    {
      VXMPerfScope scope("draw previewed elements");
      draw(nullptr);
    }
    previewBandRowsDrawn_ = h;
    keep();
    double reach = 0;
    const auto now = renderer_->pathCache->find(nid);
    K.mendable = now != renderer_->pathCache->end() && previewLayersMendableReach(*scene_, *el, device, &reach);
    if (K.mendable) {
      K.look = previewLayersLook(*el);
      K.reach = reach;
      K.path = now->second;
    }
    return true;
  }
  VXMPerfScope scope("mend previewed elements");
  const std::vector<std::pair<int, int>>& rows = plan.rows;
  int drawn = 0;
  // The kept rows, then the changed ones drawn over the lowest picture.
  size_t next = 0;
  for (int y = 0; y < h; ++y) {
    while (next < rows.size() && rows[next].second <= y) ++next;
    if (next < rows.size() && rows[next].first <= y) continue;
    std::copy_n(K.pixels.data() + size_t(y) * size_t(w), size_t(w), px + size_t(y) * stride);
  }
  for (const auto& r : rows) {
    const gfx::Rect strip = gfx::Rect::LTRB(0, r.first, w, r.second);
    draw(&strip);
    drawn += r.second - r.first;
    for (int y = r.first; y < r.second; ++y)
      std::copy_n(px + size_t(y) * stride, size_t(w), K.pixels.data() + size_t(y) * size_t(w));
  }
  K.path = renderer_->pathCache->find(nid)->second;
  K.changes = changes;
  previewBandRowsDrawn_ = drawn;
  return true;
}
