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
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "canvas/core/box_raster.h"
#include "canvas/core/row_bands.h"
#include "canvas/core/scene_support.h"
#include "canvas/view/shift_layer.h"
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
  double bodyReach = 0;  // and out of the curve between their ends (no join, cap or miter there)
  // Miter joins: a segment moved moves the ends of its neighbours' outer
  // edges (the miter points), and with them those edges.
  bool neighbours = false;
  gfx::Path path;
  std::vector<uint32_t> pixels;
  // Whether pixels are the last frame's (a frame drawn in its changed rows
  // over the surface's last frame leaves them behind).
  bool pixelsHeld = false;
  // While byCommand, path is the fed data's (of the edited path) a verb a
  // command, command i's points from pointAt[i], and it differs from the
  // data fed since at most in the commands touched lists (the drag's feeds up
  // to feed): a plan compares only those and the verbs they start
  // (plannedByCommand: the last plan did).
  bool byCommand = false, plannedByCommand = false;
  std::vector<uint32_t> pointAt;
  std::vector<int> touched;
  uint64_t feed = 0;
};

// The edited path moved whole (every point by one offset): its stroke and
// its outline drawn once from the base path into layers of a region fixed
// then, each frame laid shifted by the offset in whole device pixels.
struct VXMPreviewShift {
  bool valid = false;
  gfx::Matrix camera, device;  // the camera, and the path's units to the device
  int w = 0, h = 0;
  int quality = 0;
  uint64_t nid = 0;
  std::string look;
  gfx::Path base;  // the path the layers were drawn from
  VXMPreviewShiftLayer band, outline;
  // The same layers in blocks, when their runs are a few pixels each (a
  // path's stroke, its outline), laid in their place; the runs then keep no
  // pixels.
  VXMShiftBlocks bandBlocks, outlineBlocks;
  // This frame: laid (shifted by k), and whether the layers were drawn afresh.
  bool shown = false, built = false;
  int kx = 0, ky = 0;
};

// The move-all outline drawn at the drag's offset base (world units) into a
// layer of region, for the outline, camera and view it was drawn for.
struct VXMMoveAllOutlineLayer {
  VXMPreviewShiftLayer layer;
  gfx::Point base;
  gfx::Matrix camera;
  int w = 0, h = 0;
  uint64_t node = 0, changes = 0;
  double tol = 0;
  svgscene::Mat3 abs;
  uint32_t colour = 0;
  double width = 0;
  bool antiAlias = false;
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
  VXMPreviewShift shift;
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
                                double* reach, bool* miterJoins = nullptr, double* bodyReach = nullptr) {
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
  double out = 0, body = 0;
  if (!small.strokeNone && small.strokeWidth > 0) {
    double corner = 1;
    if (small.lineCap == 2) corner = std::sqrt(2.0);
    if (small.lineJoin == 0) corner = std::max(corner, small.miterLimit);
    out = 0.5 * small.strokeWidth * corner * m.maxScale();
    body = 0.5 * small.strokeWidth * m.maxScale();
  }
  // Anti-aliasing and the flattening of curves.
  out += 2;
  body += 2;
  if (!std::isfinite(out) || !std::isfinite(body)) return false;
  *reach = out;
  if (bodyReach) *bodyReach = std::min(body, out);
  if (miterJoins) *miterJoins = !small.strokeNone && small.strokeWidth > 0 && small.lineJoin == 0;
  return true;
}

// The path is painted with one opaque colour at full opacity: its fill or
// its stroke, not both. The pixels of drawing it over transparent ones, laid
// over the frame, are then those of drawing it onto the frame: each channel
// the colour times the coverage plus the frame's times one less it, each
// product rounded alike. Two paints blended in turn round differently.
bool previewShiftOnePaint(const svgscene::Scene& scene, const svgscene::Node& el) {
  std::vector<const svgscene::Node*> chain;
  if (!scene.node_chain(el.nid, chain) || chain.empty()) return false;
  svgscene::Style st;
  for (const svgscene::Node* a : chain) st = svgscene::resolve_style(st, *a);
  const bool fill = !st.fillNone, stroke = !st.strokeNone && st.strokeWidth > 0;
  if (fill == stroke || !st.fillRef.empty() || !st.strokeRef.empty()) return false;
  const uint32_t colour = fill ? st.fillColor : st.strokeColor;
  return (colour >> 24) == 0xFF && (fill ? st.fillOpacity : st.strokeOpacity) == 1;
}

// Whether now is base with every point moved by one offset (to rounding),
// in the path's units.
bool previewShiftOffset(const gfx::Path& base, const gfx::Path& now, gfx::Point* offset) {
  const std::vector<gfx::Point>& a = base.points();
  const std::vector<gfx::Point>& b = now.points();
  if (a.empty() || a.size() != b.size() || base.verbs() != now.verbs() || base.conicWeights() != now.conicWeights())
    return false;
  const double dx = b[0].x - a[0].x, dy = b[0].y - a[0].y;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  const double moved = std::fabs(dx) + std::fabs(dy);
  for (size_t i = 0; i < a.size(); ++i) {
    const double tol = 1e-9 * (1 + std::fabs(a[i].x) + std::fabs(a[i].y) + moved);
    if (!(std::fabs(b[i].x - a[i].x - dx) <= tol && std::fabs(b[i].y - a[i].y - dy) <= tol)) return false;
  }
  *offset = {dx, dy};
  return true;
}

}  // namespace

// How far the kept layers reach out of the view at the base: 256 view points
// each way, less where that would make them more than twice the view's pixels.
int previewShiftMargin(int w, int h, double scale) {
  int m = int(256 * std::max(scale, 1.0));
  while (m > 0 && double(w + 2 * m) * double(h + 2 * m) > 2.0 * double(w) * double(h)) m -= 8;
  return std::max(m, 0);
}

// Keeps the set pixels of a surface drawn over the region, in at most cap
// bytes with their runs (false, nothing kept, past it).
bool previewShiftKeep(gfx::Surface& s, const gfx::Rect& region, size_t cap, VXMPreviewShiftLayer* out,
                      const VXMPixelRect* part) {
  *out = VXMPreviewShiftLayer{};
  const size_t stride = s.rowBytes() / sizeof(uint32_t);
  VXMPixelRect p{0, 0, s.width(), s.height()};
  if (part)
    p = {std::clamp(part->left, 0, s.width()), std::clamp(part->top, 0, s.height()),
         std::clamp(part->right, 0, s.width()), std::clamp(part->bottom, 0, s.height())};
  const uint32_t* px = s.pixels() + size_t(p.top) * stride + size_t(p.left);
  const bool kept = vxm_for_each_set_run(px, stride, std::max(p.right - p.left, 0), std::max(p.bottom - p.top, 0),
                                         [&](int y, int x, int end) {
    const size_t bytes = (out->px.size() + size_t(end - x)) * sizeof(uint32_t) +
                         (out->runs.size() + 1) * sizeof(VXMPreviewShiftLayer::Run);
    if (bytes > cap) return false;
    const uint32_t* row = px + size_t(y) * stride;
    out->runs.push_back({y + p.top, x + p.left, uint32_t(end - x), uint32_t(out->px.size())});
    out->px.insert(out->px.end(), row + x, row + end);
    return true;
  });
  if (!kept) {
    *out = VXMPreviewShiftLayer{};
    return false;
  }
  out->runs.shrink_to_fit();
  out->px.shrink_to_fit();
  out->region = region;
  out->valid = true;
  return true;
}

// Lays the kept pixels onto the frame's (w x h, stride pixels a row), moved
// by (kx, ky), with the arithmetic Cairo blends one opaque colour with:
// each channel of the layer (the colour times the coverage, which is its
// alpha) plus the frame's times one less the coverage, both products rounded
// as Cairo rounds them (adding 127, not 128), at most 255 (vxm_lay_over).
// Fully covered pixels take the colour.
void previewShiftLay(const VXMPreviewShiftLayer& L, uint32_t* dst, size_t stride, int w, int h, int kx, int ky) {
  const long ox = long(L.region.left) + kx, oy = long(L.region.top) + ky;
  // Runs of a thin outline are a few pixels each, scattered over a frame
  // that no longer sits in the cache: the frame's pixels of the runs ahead
  // are asked for early, so that their reads overlap.
  constexpr size_t kAhead = 16;
  const size_t count = L.runs.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const VXMPreviewShiftLayer::Run& a = L.runs[i + kAhead];
      const long y = oy + a.y, x = std::clamp(ox + a.x, 0L, long(w) - 1);
      if (y >= 0 && y < h) __builtin_prefetch(dst + size_t(y) * stride + size_t(x), 1);
    }
    const VXMPreviewShiftLayer::Run& r = L.runs[i];
    const long y = oy + r.y, x0 = ox + r.x;
    const long from = std::max(x0, 0L), to = std::min(x0 + long(r.n), long(w));
    if (y < 0 || y >= h || from >= to) continue;
    const uint32_t* s = L.px.data() + r.at + size_t(from - x0);
    vxm_lay_over(s, dst + size_t(y) * stride + size_t(from), size_t(to - from), 0x7F);
  }
}

namespace {

// Kept runs of a few pixels each are laid faster in blocks: made from the
// same surface, within the same cap, with the runs' pixels let go.
void previewShiftKeepShortRuns(gfx::Surface& s, const gfx::Rect& region, size_t cap, VXMPreviewShiftLayer* runs,
                               VXMShiftBlocks* blocks) {
  *blocks = VXMShiftBlocks{};
  constexpr size_t kShortRun = 12;  // pixels a run on average
  if (!runs->valid || runs->px.size() >= kShortRun * runs->runs.size()) return;
  if (!previewShiftKeepBlocks(s, region, cap, blocks)) return;
  runs->runs = {};
  runs->px = {};
}

void previewShiftLayKept(const VXMPreviewShiftLayer& runs, const VXMShiftBlocks& blocks, gfx::Surface& frame, int kx,
                         int ky) {
  uint32_t* px = frame.pixels();
  const size_t stride = frame.rowBytes() / sizeof(uint32_t);
  if (blocks.valid)
    previewShiftLayBlocks(blocks, px, stride, frame.width(), frame.height(), kx, ky);
  else
    previewShiftLay(runs, px, stride, frame.width(), frame.height(), kx, ky);
}

}  // namespace

gfx::Rect previewShiftMoved(const gfx::Rect& r, int kx, int ky) {
  return gfx::Rect::LTRB(r.left + kx, r.top + ky, r.right + kx, r.bottom + ky);
}

// Draws onto the frame through a surface over area (device pixels), so that
// Cairo meets what it meets drawing into a kept layer of that area: the
// frame's pixels under the area go in, the drawing's come back.
bool previewShiftDrawThrough(gfx::Surface& frame, const gfx::Rect& area,
                             const std::function<void(gfx::Canvas*)>& draw) {
  std::unique_ptr<gfx::Surface> s = gfx::Surface::MakeRaster(int(area.width()), int(area.height()));
  if (!s) return false;
  const int ax = int(area.left), ay = int(area.top);
  const int x0 = std::max(ax, 0), x1 = std::min(ax + s->width(), frame.width());
  const int y0 = std::max(ay, 0), y1 = std::min(ay + s->height(), frame.height());
  const size_t fs = frame.rowBytes() / sizeof(uint32_t), ss = s->rowBytes() / sizeof(uint32_t);
  for (int y = y0; y < y1 && x0 < x1; ++y)
    std::copy_n(frame.pixels() + size_t(y) * fs + size_t(x0), size_t(x1 - x0),
                s->pixels() + size_t(y - ay) * ss + size_t(x0 - ax));
  gfx::Canvas* c = s->getCanvas();
  c->translate(-area.left, -area.top);
  draw(c);
  for (int y = y0; y < y1 && x0 < x1; ++y)
    std::copy_n(s->pixels() + size_t(y - ay) * ss + size_t(x0 - ax), size_t(x1 - x0),
                frame.pixels() + size_t(y) * fs + size_t(x0));
  return true;
}

bool VXMSkiaView::previewLayersActive() const {
  return layeredPreviews_.previewLayers_ != nullptr && previewTx_ != nullptr;
}

void VXMSkiaView::clearPreviewLayers() { layeredPreviews_.previewLayers_.reset(); }

bool VXMSkiaView::previewInLayers(const svgscene::TouchedNids& touched) {
  if (layeredPreviews_.previewLayers_) {
    if (std::includes(layeredPreviews_.previewLayers_->touched.begin(), layeredPreviews_.previewLayers_->touched.end(),
                      touched.begin(), touched.end()))
      return true;
    clearPreviewLayers();
  }
  svgscene::SceneRenderer* r = renderer_.get();
  const gfx::Matrix M = cameraMatrix();
  if (!scene_ || !r || !r->hasDrawn || touched.empty() || display_.wireframe_ || display_.pixelPreview_ ||
      singlePageActive() || !M.isScaleTranslate() || !(M.a > 0) || !M.isFinite())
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
  layeredPreviews_.previewLayers_ = std::move(L);
  return true;
}

bool VXMSkiaView::composePreviewLayers(gfx::Canvas* canvas, int w, int h, const gfx::Matrix& M) {
  VXMPreviewLayers* L = layeredPreviews_.previewLayers_.get();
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
  const bool shifted = !L->bands.empty() && previewShiftPlan(canvas, w, h, M);
  const PreviewBandPlan plan = L->bands.empty() || shifted ? PreviewBandPlan{} : previewBandPlan(canvas, w, h, M);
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
    if (i == 0 && shifted) {
      previewShiftLayBand(M);
      layeredPreviews_.previewBandRowsDrawn_ = 0;
    } else if (i > 0 || !drawPreviewBandMended(canvas, w, h, M, world, plan)) {
      canvas->save();
      canvas->concat(M);
      {
        VXMPerfScope scope("draw previewed elements");
        renderer_->draw(canvas, world, &L->live, 2, &L->order, int32_t(L->bands[i].first),
                        int32_t(L->bands[i].last));
      }
      canvas->restore();
      layeredPreviews_.previewBandRowsDrawn_ = h;
    }
    if (i < L->layers.size()) previewLayerLay(canvas, M, L->layers[i]);
  }
  return true;
}

bool VXMSkiaView::previewLayersRowsPlan(gfx::Canvas* canvas, int w, int h, const gfx::Matrix& M,
                                        PreviewBandPlan* plan) {
  VXMPreviewLayers* L = layeredPreviews_.previewLayers_.get();
  if (!L || !renderer_ || !renderer_->pathCache || !L->haveCamera || !(L->camera == M) || L->bands.size() != 1 ||
      L->rest.size() != 2 || L->layers.size() != 1 || L->shift.valid || L->live.size() != 1 ||
      !L->kept.mendable || !L->kept.valid)
    return false;
  *plan = previewBandPlan(canvas, w, h, M, true);
  if (plan->kind == PreviewBandPlan::KeptAll) {
    plan->rows.clear();
    return true;
  }
  if (plan->kind != PreviewBandPlan::Mend) return false;
  // A path moved whole is laid from its shifted layers (previewShiftPlan).
  const auto cached = renderer_->pathCache->find(*L->live.begin());
  if (cached == renderer_->pathCache->end()) return false;
  // Planned from the commands written, the first not among them: its point
  // stayed, so the path did not move whole.
  const VXMPreviewBandKept& K = L->kept;
  if (K.plannedByCommand && std::find(K.touched.begin(), K.touched.end(), 0) == K.touched.end()) return true;
  gfx::Point moved;
  return !(layeredPreviews_.previewShiftKept && previewShiftOffset(L->kept.path, cached->second, &moved) &&
           (moved.x != 0 || moved.y != 0));
}

namespace {

int64_t peRoadNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void VXMSkiaView::composePreviewLayersInRows(gfx::Canvas* canvas, int w, int h, const gfx::Matrix& M, RowsPart part) {
  VXMPreviewLayers* L = layeredPreviews_.previewLayers_.get();
  if (part == RowsPart::All || part == RowsPart::Tiles) {
    const gfx::PictureRef lowest = L->rest.front();
    const bool scenePresent = scene_ != nullptr;
    L->tiles.compose(canvas, w, h, M, false,
                     [&](gfx::Canvas* c, const gfx::Rect& area) { drawBase(c, area, scenePresent, &lowest); },
                     tileDrawThreads());
  }
  if (part == RowsPart::All || part == RowsPart::Path) {
    gfx::Matrix inv;
    const gfx::Rect shown = M.invert(&inv) ? inv.mapRect(gfx::Rect::WH(w, h).outset(2, 2)) : gfx::Rect();
    renderer_->strokeUnit = nonScalingStrokeUnit();
    const svgscene::Rect world{shown.left, shown.top, shown.right, shown.bottom};
    // Bridged past the runs of segments far from the rows (see previewBandPlan).
    canvas->save();
    const bool bridged = canvas->strokeBridging();
    canvas->setStrokeBridging(true);
    canvas->concat(M);
    const int64_t start = pathEdit_.pePathRoad_.timing ? peRoadNow() : 0;
    renderer_->draw(canvas, world, &L->live, 2, &L->order, int32_t(L->bands[0].first), int32_t(L->bands[0].last));
    if (pathEdit_.pePathRoad_.timing)
      pathEdit_.pePathRoad_.notePlain(double(peRoadNow() - start), int(canvas->getDeviceClipBounds().height()));
    canvas->setStrokeBridging(bridged);
    canvas->restore();
  }
  if (part == RowsPart::All || part == RowsPart::Above) previewLayerLay(canvas, M, L->layers[0]);
}

namespace {

// Takes what a draw asks of a canvas: paths, each with a plain paint (one
// colour, source over), kept with the matrix and the rectangle clips holding
// at each; anything else spoils it. A rectangle, oval or rounded rectangle
// spoils it too: the raster canvas draws those its own way, not as paths.
class PERowsProbe final : public gfx::Canvas {
 public:
  explicit PERowsProbe(const gfx::Rect& device) : gfx::Canvas(device) {}
  std::vector<VXMRowsDraw> draws;
  bool spoilt = false;
  std::vector<VXMRowsDraw::Clip> clips;  // those asked for, by save level
  std::vector<size_t> levels;

 protected:
  void onSave() override { levels.push_back(clips.size()); }
  void onRestore() override {
    if (levels.empty()) return;
    clips.resize(levels.back());
    levels.pop_back();
  }
  void onSaveLayer(const gfx::SaveLayerRec&) override { spoilt = true; }
  void onClipRect(const gfx::Rect& r, gfx::ClipOp op, bool antiAlias) override {
    clips.push_back({r, op, antiAlias, getTotalMatrix()});
  }
  void onClipPath(const gfx::Path&, gfx::ClipOp, bool) override { spoilt = true; }
  void onDrawPaint(const gfx::Paint&) override { spoilt = true; }
  void onDrawRect(const gfx::Rect&, const gfx::Paint&) override { spoilt = true; }
  void onDrawOval(const gfx::Rect&, const gfx::Paint&) override { spoilt = true; }
  void onDrawRoundRect(const gfx::Rect&, double, double, const gfx::Paint&) override { spoilt = true; }
  void onDrawPath(const gfx::Path& p, const gfx::Paint& k) override {
    if (spoilt) return;
    if (k.shader() || k.colorFilter() || k.imageFilter() || k.blendMode() != gfx::BlendMode::SrcOver) {
      spoilt = true;
      return;
    }
    draws.push_back({p, k, getTotalMatrix(), clips});
  }
  void onDrawImageRect(const gfx::ImageRef&, const gfx::Rect&, const gfx::Rect&, gfx::SamplingOptions,
                       const gfx::Paint*, gfx::SrcRectConstraint) override {
    spoilt = true;
  }
  void onDrawPicture(const gfx::PictureRef&, const gfx::Matrix*, const gfx::Paint*) override { spoilt = true; }
  void onDrawGlyphRun(const gfx::GlyphRun&, const gfx::Paint&) override { spoilt = true; }
  void onDrawPatch(const gfx::Point[12], const gfx::Color[4], const gfx::Paint&) override { spoilt = true; }
};

}  // namespace

bool VXMSkiaView::pePathBandDraws(gfx::Canvas* canvas, int w, int h, const gfx::Matrix& M,
                                  const std::vector<std::pair<int, int>>& runs,
                                  std::vector<std::vector<VXMRowsDraw>>* draws) {
  draws->clear();
  VXMPreviewLayers* L = layeredPreviews_.previewLayers_.get();
  pathEdit_.pePathRoad_.frameStarts();
  if (pathEdit_.pePathBandRows < 0 || (pathEdit_.pePathBandRows == 0 && tileDrawThreads() < 2) || runs.empty() || !L ||
      !renderer_ || canvas->looseBlocks() || !canvas->getTotalMatrix().isIdentity() || canvas->strokeBridging() ||
      !frame_.cpuSurface_ || canvas != frame_.cpuSurface_->getCanvas() || frame_.cpuSurface_->width() != w ||
      frame_.cpuSurface_->height() != h)
    return false;
  // Left to the processors: the road measured faster, and now and then the
  // other, drawn in its turn timed.
  if (pathEdit_.pePathBandRows == 0 && !pathEdit_.pePathRoad_.pickBands(L, kPEPathRoadTry)) return false;
  const int64_t start = peRoadNow();
  gfx::Matrix inv;
  const gfx::Rect view = gfx::Rect::WH(w, h);
  const gfx::Rect shown = M.invert(&inv) ? inv.mapRect(view.outset(2, 2)) : gfx::Rect();
  renderer_->strokeUnit = nonScalingStrokeUnit();
  const svgscene::Rect world{shown.left, shown.top, shown.right, shown.bottom};
  // As composePreviewLayersInRows draws it under drawFrameKeptRows's clip to
  // each run; the run's own clip is the band's.
  for (const auto& [top, bottom] : runs) {
    PERowsProbe probe(view);
    probe.clipRect(gfx::Rect::LTRB(0, top, w, bottom));
    probe.clips.clear();
    probe.setStrokeCullArea(&view);
    probe.setStrokeBridging(true);
    probe.save();
    probe.concat(M);
    renderer_->draw(&probe, world, &L->live, 2, &L->order, int32_t(L->bands[0].first), int32_t(L->bands[0].last));
    probe.restore();
    if (probe.spoilt) {
      draws->clear();
      return false;
    }
    draws->push_back(std::move(probe.draws));
  }
  pathEdit_.pePathRoad_.noteProbe(double(peRoadNow() - start));
  return true;
}

// Rows are independent: a band drawn across the whole width over its rows
// and a margin of rows either side, the strokes culled to the view and
// bridged past the runs far from it, gets in its rows the pixels of drawing
// the path over the whole view (vxm_draw_row_bands). The tiles under the path
// are laid in every run first, the layers above after.
bool VXMSkiaView::pePathInBands(int w, int h, const std::vector<std::pair<int, int>>& runs,
                                const std::vector<std::vector<VXMRowsDraw>>& draws) {
  gfx::Surface* surface = frame_.cpuSurface_.get();
  if (!surface || surface->width() != w || surface->height() != h || draws.size() != runs.size()) return false;
  const int threads = tileDrawThreads();
  int count = 0;
  for (const auto& [top, bottom] : runs) count += bottom - top;
  // A band's own walk of the path and its stroker's start cost a little:
  // not fewer than 8 rows each.
  const int rows = pathEdit_.pePathBandRows > 0 ? pathEdit_.pePathBandRows
                                                : std::max(8, (count + threads - 1) / std::max(threads, 1));
  std::vector<VXMRowBand> bands;
  for (size_t i = 0; i < runs.size(); ++i)
    for (const auto& [top, bottom] : vxm_row_bands({runs[i]}, rows)) bands.push_back({top, bottom, &draws[i]});
  const int64_t start = peRoadNow();
  const int drawn = vxm_draw_row_bands(surface->pixels(), surface->rowBytes(), w, h, bands, threads);
  if (drawn < 0) return false;
  pathEdit_.noteBandsDrawn(drawn);
  // With the calls asked of the probe, not the tiles laid between.
  if (pathEdit_.pePathBandRows == 0) pathEdit_.pePathRoad_.noteBanded(count, double(peRoadNow() - start));
  return true;
}

void VXMSkiaView::previewLayerLay(gfx::Canvas* canvas, const gfx::Matrix& M, const LiveMoveLayer& layer) {
  if (layer.image) {
    canvas->drawImage(layer.image, layer.left, layer.top);
  } else if (layer.pic) {
    canvas->save();
    canvas->concat(M);
    canvas->drawPicture(layer.pic);
    canvas->restore();
  }
}

void VXMSkiaView::previewKeepPath(uint64_t nid, const gfx::Path& now) {
  VXMPreviewBandKept& K = layeredPreviews_.previewLayers_->kept;
  K.path = now;
  K.touched.clear();
  K.byCommand = false;
  K.plannedByCommand = false;
  // The fed data's path, a verb a command (no arcs, no move put in).
  const std::vector<svgscene::PathCmd>& cmds = pathEdit_.peEdgeGeometry_.cmds;
  const std::vector<gfx::Verb>& verbs = now.verbs();
  if (!pathEdit || nid == 0 || nid != pathEditNode || pathEdit_.peEdgeGeometryNid_ != nid ||
      pathEdit_.peEdgeFeedChanges_ != sceneChangeCount() || verbs.size() != cmds.size() || !now.conicWeights().empty())
    return;
  K.pointAt.resize(cmds.size() + 1);
  uint32_t at = 0;
  for (size_t i = 0; i < cmds.size(); ++i) {
    gfx::Verb v = gfx::Verb::Move;
    switch (cmds[i].op) {
      case svgscene::PathOp::M: v = gfx::Verb::Move; break;
      case svgscene::PathOp::L: v = gfx::Verb::Line; break;
      case svgscene::PathOp::Q: v = gfx::Verb::Quad; break;
      case svgscene::PathOp::C: v = gfx::Verb::Cubic; break;
      case svgscene::PathOp::Z: v = gfx::Verb::Close; break;
      case svgscene::PathOp::A: return;
    }
    if (verbs[i] != v) return;
    K.pointAt[i] = at;
    at += uint32_t(gfx::pointsForVerb(v));
  }
  K.pointAt[cmds.size()] = at;
  if (at != now.points().size()) return;
  K.byCommand = true;
  K.feed = pathEdit_.peEdgeFeeds_;
}

void VXMSkiaView::previewKeptTake(uint64_t nid, const gfx::Path& now) {
  VXMPreviewBandKept& K = layeredPreviews_.previewLayers_->kept;
  const std::vector<gfx::Verb>& verbs = now.verbs();
  // (Nothing fed and nothing changed since it was taken: it is now's.)
  const bool same =
      K.touched.empty() && pathEdit_.peEdgeFeedChanges_ == sceneChangeCount() && nid == pathEdit_.peEdgeGeometryNid_;
  bool inPlace = (K.plannedByCommand || same) && K.byCommand && K.feed == pathEdit_.peEdgeFeeds_ &&
                 verbs.size() == K.path.verbs().size() && now.points().size() == K.path.points().size() &&
                 K.pointAt.size() == verbs.size() + 1;
  for (size_t i = 0; inPlace && i < K.touched.size(); ++i)
    inPlace = size_t(K.touched[i]) < verbs.size() && verbs[size_t(K.touched[i])] == K.path.verbs()[size_t(K.touched[i])];
  if (!inPlace) return previewKeepPath(nid, now);
  for (const int t : K.touched)
    for (uint32_t i = K.pointAt[size_t(t)]; i < K.pointAt[size_t(t) + 1]; ++i) K.path.setPoint(i, now.points()[i]);
  K.touched.clear();
  K.plannedByCommand = false;
}

bool VXMSkiaView::previewKeptPathIsNow() const {
  const VXMPreviewLayers* L = layeredPreviews_.previewLayers_.get();
  if (!L || L->live.size() != 1 || !renderer_ || !renderer_->pathCache) return false;
  const auto cached = renderer_->pathCache->find(*L->live.begin());
  return cached != renderer_->pathCache->end() && cached->second == L->kept.path;
}

void VXMSkiaView::previewKeptNoteFeed(const std::vector<int>* touched, uint64_t feedBefore) {
  VXMPreviewLayers* L = layeredPreviews_.previewLayers_.get();
  if (!L || !L->kept.byCommand) return;
  VXMPreviewBandKept& K = L->kept;
  if (!touched || K.feed != feedBefore || K.touched.size() + touched->size() > 4096) {
    K.byCommand = false;
    return;
  }
  K.touched.insert(K.touched.end(), touched->begin(), touched->end());
  K.feed = pathEdit_.peEdgeFeeds_;
}

void VXMSkiaView::previewLayersRowsDone(int rowsDrawn) {
  VXMPreviewLayers* L = layeredPreviews_.previewLayers_.get();
  VXMPreviewBandKept& K = L->kept;
  previewKeptTake(*L->live.begin(), renderer_->pathCache->find(*L->live.begin())->second);
  K.changes = sceneChangeCount();
  K.pixelsHeld = false;
  L->shift.shown = L->shift.built = false;
  layeredPreviews_.previewShiftLaid_ = 0;
  layeredPreviews_.previewBandRowsDrawn_ = rowsDrawn;
}

// Cairo's anti-aliased coverage of a pixel depends a little on every edge the
// rasteriser meets along the pixel's row inside the clip, not only on the
// edges near the pixel. So the rows an edit reaches are drawn again across
// the whole width of the view (under a clip to those rows, the whole path,
// as every frame draws it): each row then meets the same edges as a frame
// drawn whole, and gets the same pixels. The rows it does not reach are the
// kept pixels of the last frame.
VXMSkiaView::PreviewBandPlan VXMSkiaView::previewBandPlan(gfx::Canvas* canvas, int w, int h, const gfx::Matrix& M,
                                                          bool overLastFrame) {
  PreviewBandPlan plan;
  VXMPreviewLayers* L = layeredPreviews_.previewLayers_.get();
  VXMPreviewBandKept& K = L->kept;
  K.plannedByCommand = false;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  if (!surface || canvas != surface->getCanvas() || surface->width() != w || surface->height() != h ||
      !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() ||
      !(canvas->getDeviceClipBounds() == gfx::Rect::WH(w, h)) || !renderer_->pathCache) {
    K.valid = false;
    return plan;
  }
  plan.kind = PreviewBandPlan::Whole;
  const bool same = !layeredPreviews_.previewBandWhole && K.valid && (K.pixelsHeld || overLastFrame) && K.camera == M &&
                    K.w == w && K.h == h && K.quality == renderer_->quality;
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
  // Only the commands the drag's feeds wrote since the kept path (and the segments next to them), when it is
  // the fed data's: the same rows as comparing the whole path.
  const bool byCommand = layeredPreviews_.previewPlanByCommand && K.byCommand && K.feed == pathEdit_.peEdgeFeeds_ &&
                         pathEdit_.peEdgeFeedChanges_ == sceneChangeCount() && nid == pathEditNode &&
                         nid == pathEdit_.peEdgeGeometryNid_;
  if (!(byCommand ? vxm_preview_changed_rows_at(K.path, cached->second, K.pointAt, K.touched, device, K.reach,
                                                K.bodyReach, h, &rows, K.neighbours)
                  : vxm_preview_changed_rows(K.path, cached->second, device, K.reach, K.bodyReach, h, &rows,
                                             K.neighbours)))
    return plan;
  K.plannedByCommand = byCommand;
  layeredPreviews_.previewPlansByCommand_ += byCommand;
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
  VXMPreviewLayers* L = layeredPreviews_.previewLayers_.get();
  VXMPreviewBandKept& K = L->kept;
  gfx::Surface* surface = frame_.cpuSurface_.get();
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
    K.pixelsHeld = true;
  };
  if (plan.kind == PreviewBandPlan::KeptAll) {
    for (int y = 0; y < h; ++y) std::copy_n(K.pixels.data() + size_t(y) * size_t(w), size_t(w), px + size_t(y) * stride);
    layeredPreviews_.previewBandRowsDrawn_ = 0;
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
    layeredPreviews_.previewBandRowsDrawn_ = h;
    keep();
    K.mendable = false;
    return true;
  }
  // Rows drawn again cull long strokes to the view, as the whole frame does:
  // a stroke cut into other runs may cover a pixel a level differently.
  const gfx::Rect viewClip = canvas->getDeviceClipBounds();
  auto draw = [&](const gfx::Rect* rows) {
    const bool bridged = canvas->strokeBridging();
    canvas->save();
    if (rows) {
      canvas->clipRect(*rows);
      canvas->setStrokeCullArea(&viewClip);
      canvas->setStrokeBridging(true);
    }
    canvas->concat(M);
    renderer_->draw(canvas, world, &L->live, 2, &L->order, int32_t(L->bands[0].first), int32_t(L->bands[0].last));
    canvas->setStrokeCullArea(nullptr);
    canvas->setStrokeBridging(bridged);
    canvas->restore();
  };
  const gfx::Matrix device = M * svgscene::to_skmatrix(svgscene::world_transform(*scene_, nid));
  if (plan.kind == PreviewBandPlan::Whole) {
    // Drawn whole, and kept when the next frame can mend it.
    {
      VXMPerfScope scope("draw previewed elements");
      draw(nullptr);
    }
    layeredPreviews_.previewBandRowsDrawn_ = h;
    keep();
    double reach = 0;
    const auto now = renderer_->pathCache->find(nid);
    bool neighbours = false;
    double body = 0;
    K.mendable = now != renderer_->pathCache->end() &&
                 previewLayersMendableReach(*scene_, *el, device, &reach, &neighbours, &body);
    if (K.mendable) {
      K.neighbours = neighbours;
      K.bodyReach = body;
      K.look = previewLayersLook(*el);
      K.reach = reach;
      previewKeepPath(nid, now->second);
    }
    return true;
  }
  VXMPerfScope scope("mend previewed elements");
  const std::vector<std::pair<int, int>>& rows = plan.rows;
  int drawn = 0;
  // The kept rows, then the changed ones drawn over the lowest picture.
  const std::vector<uint8_t> changed = vxm_rows_marked(rows, h);
  for (int y = 0; y < h; ++y)
    if (!changed[size_t(y)]) std::copy_n(K.pixels.data() + size_t(y) * size_t(w), size_t(w), px + size_t(y) * stride);
  // Each run drawn with a margin of rows (the rows next to the edge of a
  // clip can come out a level apart from a drawing that goes on past
  // them), the margin's kept pixels put back after.
  for (const auto& r : vxm_rows_with_margin(rows, h)) {
    const gfx::Rect strip = gfx::Rect::LTRB(0, r.first, w, r.second);
    draw(&strip);
    px = surface->pixels();
    for (int y = r.first; y < r.second; ++y) {
      if (!changed[size_t(y)]) {
        std::copy_n(K.pixels.data() + size_t(y) * size_t(w), size_t(w), px + size_t(y) * stride);
        continue;
      }
      std::copy_n(px + size_t(y) * stride, size_t(w), K.pixels.data() + size_t(y) * size_t(w));
      ++drawn;
    }
  }
  previewKeptTake(nid, renderer_->pathCache->find(nid)->second);
  K.changes = changes;
  layeredPreviews_.previewBandRowsDrawn_ = drawn;
  return true;
}

// A path all of whose points move by one offset (its anchors dragged
// together) changes every row it reaches on every frame. Its stroke is drawn
// once into a layer over a region fixed then (the view at that frame grown by
// previewShiftMargin), culled to that region and not to the view, so that
// what Cairo meets along each row does not depend on the offset; each frame
// lays that layer moved by the offset in device pixels. Cairo rounds every
// coordinate to 24.8 fixed point on a grid aligned with the pixels, so a move
// by whole pixels moves the same rasterisation by whole pixels: the pixels of
// stroking the moved path afresh into a layer of the moved region. A move by
// a fraction of a pixel lays it at the nearest whole pixel; the release
// commits the exact path and the frames after it draw it from the document.
bool VXMSkiaView::previewShiftPlan(gfx::Canvas* canvas, int w, int h, const gfx::Matrix& M) {
  VXMPreviewLayers* L = layeredPreviews_.previewLayers_.get();
  VXMPreviewShift& S = L->shift;
  S.shown = S.built = false;
  layeredPreviews_.previewShiftLaid_ = 0;
  auto drop = [&] {
    S = VXMPreviewShift{};
    return false;
  };
  gfx::Surface* surface = frame_.cpuSurface_.get();
  if (!layeredPreviews_.previewShiftKept || layeredPreviews_.previewBandWhole || !surface ||
      canvas != surface->getCanvas() || surface->width() != w || surface->height() != h ||
      !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() ||
      !(canvas->getDeviceClipBounds() == gfx::Rect::WH(w, h)) || !renderer_->pathCache)
    return drop();
  const uint64_t nid = L->live.size() == 1 ? *L->live.begin() : 0;
  const svgscene::Node* el = nid && scene_ ? scene_->find(nid) : nullptr;
  if (!el || L->bands.size() != 1 || L->touched.size() != 1 || *L->touched.begin() != nid) return drop();
  const auto cached = renderer_->pathCache->find(nid);
  if (cached == renderer_->pathCache->end()) return drop();
  const gfx::Path& now = cached->second;
  const gfx::Matrix device = M * svgscene::to_skmatrix(svgscene::world_transform(*scene_, nid));
  const std::string look = previewLayersLook(*el);
  bool build = false;
  gfx::Point moved;
  if (S.valid) {
    if (!(S.camera == M && S.w == w && S.h == h && S.quality == renderer_->quality && S.nid == nid &&
          S.device == device && S.look == look && previewShiftOffset(S.base, now, &moved)))
      return drop();
    const gfx::Point o = device.mapVector(moved);
    if (!(std::fabs(o.x) < 1e8 && std::fabs(o.y) < 1e8)) return drop();
    const long kx = std::lround(o.x), ky = std::lround(o.y);
    const gfx::Rect& r = S.band.region;
    if (r.left <= double(-kx) && r.top <= double(-ky) && r.right >= double(w - kx) && r.bottom >= double(h - ky)) {
      S.kx = int(kx), S.ky = int(ky);
    } else {
      build = true;  // moved out of the region: drawn again around the view
    }
  } else {
    // Taken once the path was seen to move whole from one frame to the next.
    const VXMPreviewBandKept& K = L->kept;
    if (!(K.valid && K.mendable && K.camera == M && K.w == w && K.h == h &&
          previewShiftOffset(K.path, now, &moved) && (moved.x != 0 || moved.y != 0)))
      return false;
    build = true;
  }
  if (build) {
    double reach = 0;
    if (!previewLayersMendableReach(*scene_, *el, device, &reach) || !previewShiftOnePaint(*scene_, *el))
      return drop();
    const int m = previewShiftMargin(w, h, backingScale());
    const gfx::Rect region = gfx::Rect::LTRB(-m, -m, w + m, h + m);
    std::unique_ptr<gfx::Surface> layer = gfx::Surface::MakeRaster(w + 2 * m, h + 2 * m);
    if (!layer) return drop();
    {
      VXMPerfScope scope("draw previewed elements into the shift layer");
      gfx::Canvas* c = layer->getCanvas();
      c->translate(-region.left, -region.top);
      previewShiftDrawBand(c, region, M);
    }
    // At most 4 bytes a view pixel kept (a path that covers more is drawn whole).
    if (!previewShiftKeep(*layer, region, 4 * size_t(w) * size_t(h), &S.band)) return drop();
    previewShiftKeepShortRuns(*layer, region, 4 * size_t(w) * size_t(h), &S.band, &S.bandBlocks);
    S.valid = true;
    S.camera = M, S.device = device;
    S.w = w, S.h = h;
    S.quality = renderer_->quality;
    S.nid = nid;
    S.look = look;
    S.base = now;
    S.outline = VXMPreviewShiftLayer{};
    S.outlineBlocks = VXMShiftBlocks{};
    S.kx = S.ky = 0;
    S.built = true;
  }
  S.shown = true;
  layeredPreviews_.previewShiftLaid_ = S.built ? 2 : 1;
  // The mended road's kept pixels are not those of this frame.
  L->kept.valid = false;
  return true;
}

void VXMSkiaView::previewShiftDrawBand(gfx::Canvas* c, const gfx::Rect& area, const gfx::Matrix& M) {
  VXMPreviewLayers* L = layeredPreviews_.previewLayers_.get();
  gfx::Matrix inv;
  const gfx::Rect shown = M.invert(&inv) ? inv.mapRect(area.outset(2, 2)) : gfx::Rect();
  c->concat(M);
  renderer_->draw(c, svgscene::Rect{shown.left, shown.top, shown.right, shown.bottom}, &L->live, 2, &L->order,
                  int32_t(L->bands[0].first), int32_t(L->bands[0].last));
}

void VXMSkiaView::previewShiftLayBand(const gfx::Matrix& M) {
  VXMPreviewShift& S = layeredPreviews_.previewLayers_->shift;
  gfx::Surface* frame = frame_.cpuSurface_.get();
  VXMPerfScope scope("lay the shift layer");
  if (layeredPreviews_.previewShiftFresh) {
    const gfx::Rect area = previewShiftMoved(S.band.region, S.kx, S.ky);
    previewShiftDrawThrough(*frame, area, [&](gfx::Canvas* c) { previewShiftDrawBand(c, area, M); });
    return;
  }
  previewShiftLayKept(S.band, S.bandBlocks, *frame, S.kx, S.ky);
}

bool VXMSkiaView::previewShiftShown() const {
  return previewLayersActive() && layeredPreviews_.previewLayers_->shift.shown;
}

bool VXMSkiaView::previewShiftLaysOutline(gfx::Canvas* canvas, const std::vector<uint64_t>& nodes,
                                          const std::function<void(gfx::Canvas*)>* stroke) {
  if (!previewLayersActive() || !layeredPreviews_.previewLayers_->shift.shown) return false;
  VXMPreviewShift& S = layeredPreviews_.previewLayers_->shift;
  gfx::Surface* frame = frame_.cpuSurface_.get();
  if (nodes.size() != 1 || nodes.front() != S.nid || !frame || canvas != frame->getCanvas() ||
      !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() ||
      !(canvas->getDeviceClipBounds() == gfx::Rect::WH(frame->width(), frame->height())))
    return false;
  if (layeredPreviews_.previewShiftFresh) {
    if (!stroke) return false;
    return previewShiftDrawThrough(*frame, previewShiftMoved(S.band.region, S.kx, S.ky), *stroke);
  }
  if (!stroke) {
    if (!S.outline.valid) return false;
  } else {
    // Drawn into its layer on the frame the band's was (no offset yet).
    if (!S.built || S.outline.valid) return false;
    const gfx::Rect& region = S.band.region;
    std::unique_ptr<gfx::Surface> layer = gfx::Surface::MakeRaster(int(region.width()), int(region.height()));
    if (!layer) return false;
    gfx::Canvas* c = layer->getCanvas();
    c->translate(-region.left, -region.top);
    (*stroke)(c);
    const size_t cap = 4 * size_t(frame->width()) * size_t(frame->height());
    if (!previewShiftKeep(*layer, region, cap, &S.outline)) return false;
    previewShiftKeepShortRuns(*layer, region, cap, &S.outline, &S.outlineBlocks);
  }
  previewShiftLayKept(S.outline, S.outlineBlocks, *frame, S.kx, S.ky);
  return true;
}

// The move-all drag shows the path's outline moved; the path stays. Drawn at
// one offset into a layer over the view grown by previewShiftMargin, the
// outline moved by whole device pixels from there is that layer laid moved:
// the pixels of stroking the moved outline afresh into the moved region (see
// previewShiftPlan). At a fraction of a pixel it is stroked as before.
bool VXMSkiaView::peMoveAllOutlineLaid(gfx::Canvas* canvas, const gfx::Paint& line) {
  pathEdit_.noteMoveAllLaid(false);
  gfx::Surface* frame = frame_.cpuSurface_.get();
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  if (!pathEdit_.peMoveAllLayerKept || (line.color() >> 24) != 0xFF || !frame || canvas != frame->getCanvas() ||
      frame->width() != w || frame->height() != h || !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() ||
      !(canvas->getDeviceClipBounds() == gfx::Rect::WH(w, h)))
    return false;
  const gfx::Matrix M = cameraMatrix();
  auto outlineAt = [&](gfx::Point delta) {
    gfx::Path out;
    for (const std::vector<svgscene::Point>& poly : pathEdit_.peOutlineWorld_)
      for (size_t i = 0; i < poly.size(); ++i) {
        const gfx::Point d = M.mapPoint({poly[i].x + delta.x, poly[i].y + delta.y});
        if (i == 0)
          out.moveTo(d);
        else
          out.lineTo(d);
      }
    return out;
  };
  VXMMoveAllOutlineLayer* T = pathEdit_.peMoveAllLayer_.get();
  const bool same = T && T->camera == M && T->w == w && T->h == h && T->node == pathEdit_.peOutlineNode_ &&
                    T->changes == pathEdit_.peOutlineChanges_ && T->tol == pathEdit_.peOutlineTol_ &&
                    T->abs == pathEdit_.peOutlineAbs_ && T->colour == line.color() && T->width == line.strokeWidth() &&
                    T->antiAlias == line.isAntiAlias();
  auto offsetFrom = [&](gfx::Point base, long* kx, long* ky) {
    const gfx::Point a = M.mapPoint({base.x, base.y}), b = M.mapPoint({peMoveAllDelta.x, peMoveAllDelta.y});
    const double ox = b.x - a.x, oy = b.y - a.y;
    if (!(std::fabs(ox) < 1e8 && std::fabs(oy) < 1e8)) return false;
    *kx = std::lround(ox), *ky = std::lround(oy);
    return std::fabs(ox - double(*kx)) <= 1e-6 && std::fabs(oy - double(*ky)) <= 1e-6;
  };
  long kx = 0, ky = 0;
  if (same && !offsetFrom(T->base, &kx, &ky)) return false;  // between pixels: stroked as before
  const gfx::Rect* r = same ? &T->layer.region : nullptr;
  if (!r || !(r->left <= double(-kx) && r->top <= double(-ky) && r->right >= double(w - kx) &&
              r->bottom >= double(h - ky))) {
    // Drawn at this offset around the view.
    auto fresh = std::make_shared<VXMMoveAllOutlineLayer>();
    const int m = previewShiftMargin(w, h, backingScale());
    const gfx::Rect region = gfx::Rect::LTRB(-m, -m, w + m, h + m);
    std::unique_ptr<gfx::Surface> layer = gfx::Surface::MakeRaster(w + 2 * m, h + 2 * m);
    if (!layer) {
      pathEdit_.keepMoveAllLayer(nullptr);
      return false;
    }
    gfx::Canvas* c = layer->getCanvas();
    c->translate(-region.left, -region.top);
    strokeEditOutline(c, outlineAt(peMoveAllDelta), line);
    if (!previewShiftKeep(*layer, region, 4 * size_t(w) * size_t(h), &fresh->layer)) {
      pathEdit_.keepMoveAllLayer(nullptr);
      return false;
    }
    fresh->base = peMoveAllDelta;
    fresh->camera = M;
    fresh->w = w, fresh->h = h;
    fresh->node = pathEdit_.peOutlineNode_, fresh->changes = pathEdit_.peOutlineChanges_,
    fresh->tol = pathEdit_.peOutlineTol_;
    fresh->abs = pathEdit_.peOutlineAbs_;
    fresh->colour = line.color(), fresh->width = line.strokeWidth(), fresh->antiAlias = line.isAntiAlias();
    pathEdit_.keepMoveAllLayer(std::move(fresh));
    T = pathEdit_.peMoveAllLayer_.get();
    kx = ky = 0;
  }
  if (layeredPreviews_.previewShiftFresh) {
    const gfx::Path now = outlineAt(peMoveAllDelta);
    const bool laid = previewShiftDrawThrough(*frame, previewShiftMoved(T->layer.region, int(kx), int(ky)),
                                              [&](gfx::Canvas* c) { strokeEditOutline(c, now, line); });
    pathEdit_.noteMoveAllLaid(laid);
    return laid;
  }
  previewShiftLay(T->layer, frame->pixels(), frame->rowBytes() / sizeof(uint32_t), w, h, int(kx), int(ky));
  pathEdit_.noteMoveAllLaid(true);
  return true;
}
