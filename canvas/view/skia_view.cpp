#include "canvas/view/skia_view.h"

#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "canvas/core/move_layers.h"
#include "canvas/core/page_rect.h"
#include "canvas/core/placed_graphics.h"
#include "canvas/view/repaint_observer.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "models/vector/master_providing.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/render/renderer.h"
#include "scene/structure/hit_index.h"
#include "scene/text/font_mgr.h"

namespace {

constexpr double kZoomSettleSeconds = 0.28;

// Frames of more device pixels than this are copied into the window's pixels;
// smaller ones are blended over them (the same pixels: every pixel of a frame
// is opaque). Measured offscreen (the window's pixels RGB32), two frames
// drawn back to back: at 3840 x 2160 the copy took 1.6 ms a frame against
// the blend's 3.2; the pair took 0.5 ms less at 3200 x 1800 and 0.4 less at
// 2560 x 1440, but 0.6 more at 1920 x 1080, where the copy took 0.6 ms
// against 0.5 and the next frame's tiles were laid 0.4 ms slower after it.
constexpr qsizetype kSkiaViewCopiedFramePixels = 3'000'000;

void log(const std::string& line) { tolvendi::ALog.log_info(line); }

// Settings read once per process.
bool gpuMeshSetting() {
  static const bool on = platform::UserDefaults::standard().boolean("VXMGPUMeshRendering").value_or(false);
  return on;
}


}  // namespace

// Wide gamut: absent means on. Frames are sRGB whatever it says (the CPU
// image carries no colour space of its own); the reading is kept for the
// surfaces that will tag Display P3. Read once (a thread-safe static), so a
// change takes effect at the next launch.
bool vxm_wide_gamut_enabled() {
  static const bool on = platform::UserDefaults::standard().boolean("VXMWideGamutP3").value_or(true);
  return on;
}

bool VXMSkiaView::wideGamutP3() const { return vxm_wide_gamut_enabled(); }

VXMSkiaView::VXMSkiaView(QWidget* parent) : QWidget(parent), life_(std::make_shared<VXMViewLife>()) {
  life_->view = this;
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents, false);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAcceptDrops(true);
  VXMFrameLoop::Hooks hooks;
  hooks.post = [](VXMFrameLoop::Task t) { platform::MainQueue::shared().post(std::move(t)); };
  hooks.postAfter = [this](double seconds, VXMFrameLoop::Task t) {
    QTimer::singleShot(int(std::lround(seconds * 1000)), this, [t = std::move(t)] { t(); });
  };
  hooks.visible = [this] { return isVisible() && window() && !window()->isMinimized(); };
  hooks.render = [this] { renderNow(); };
  frameLoop_ = std::make_unique<VXMFrameLoop>(std::move(hooks));
  setupRenderBackend();
}

VXMSkiaView::~VXMSkiaView() {
  // Tiles and layers still drawn off the main thread: their threads end here.
  tiles_.cancelPending();
  ghostMove_.ghostLayers_.reset();
  life_->view = nullptr;
  stopListeningForPageProjection();
  unbind();
}

// ---- Render backend ---------------------------------------------------------

// This desktop has no GPU road: the canvas always draws on the CPU.
bool VXMSkiaView::setupMetal() { return false; }

void VXMSkiaView::setupRenderBackend() {
  setupMetal();
  // The labels' font manager, made once; it stays empty when no font is installed.
  if (!fontMgr_) fontMgr_ = vxmfont::WebKitCompatFontMgr::MakeDefault();
  updateDrawableSize();
  log("[VXM-1310] canvas drawing: " + renderBackendName());
}

void VXMSkiaView::teardownRenderBackend() {
  docPic_.drop();
  outline_.outlinePic_.reset();
  outline_.outlinePicOW_ = 0;
  outline_.outlinePicEpoch_ = 0;
  tiles_.dropAll();
  frame_.cpuSurface_.reset();
  frame_.surfaceAhead_.drop();
  frame_.cpuW_ = frame_.cpuH_ = 0;
  pagePreviews_.dropPixelImage();
  vxm_dropPdfKitCompareCache();
}

void VXMSkiaView::rasterBackendDidChange() {
  log("[VXM-1310] drawing backend changed: rebuilding the canvas");
  teardownRenderBackend();
  setupRenderBackend();
  setNeedsRender();
}

double VXMSkiaView::backingScale() const {
  if (!window() || !window()->windowHandle()) return 2;
  const double s = devicePixelRatioF();
  return s > 0 ? s : 1;
}

void VXMSkiaView::updateDrawableSize() {
  const double s = backingScale();
  camera_.backingScale = s;
  camera_.boundsW = width();
  camera_.boundsH = height();
  camera_.drawableW = std::max(s * width(), 1.0);
  camera_.drawableH = std::max(s * height(), 1.0);
  if (frame_.cpuW_ != int(camera_.drawableW) || frame_.cpuH_ != int(camera_.drawableH)) {
    frame_.cpuSurface_.reset();
    frame_.cpuW_ = frame_.cpuH_ = 0;
  }
}

bool VXMSkiaView::hasDocument() const { return scene_ != nullptr; }

// ---- Scene modes --------------------------------------------------------------

void VXMSkiaView::setSceneMode(bool on) {
  if (on == sceneMode_) return;
  sceneMode_ = on;
  if (!masterModel_ && !proxyMasterModel_) loadSVGString(lastText_);
}

bool VXMSkiaView::loadSVGString(const std::string& text) {
  if (masterModel_ || proxyMasterModel_) return false;
  lastText_ = text;
  if (writeBack_.pending()) verifyChecksum();  // the mirror answered the last write-back
  unbind();
  localScene_.reset();
  if (text.empty()) {
    dropDocument();
    setNeedsRender();
    return true;
  }
  localScene_ = std::make_unique<svgscene::Scene>(svgscene::parse_svg(text));
  bindScene(localScene_.get());
  // Only scene mode can be edited: DOM mode shows the drawing without picking.
  if (!sceneMode_) hit_.reset();
  char buf[160];
  std::snprintf(buf, sizeof buf, "[ZiveDudid] scene loaded: page rect [%.1f %.1f %.1fx%.1f] bytes=%zu", camera_.wx,
                camera_.wy, camera_.ww, camera_.wh, text.size());
  log(buf);
  fitPage();
  // An element the controller created before this text arrived.
  if (sceneMode_ && !pendingCreatedNid.empty()) selectCreatedNid(std::string(pendingCreatedNid));
  setNeedsRender();
  return true;
}

// ---- Binding ------------------------------------------------------------------

VXMSkiaMasterProviding* VXMSkiaView::activeModel() const {
  return proxyMasterModel_ ? proxyMasterModel_.get() : masterModel_.get();
}

VXMPdfCanvasCalls* VXMSkiaView::pdfModel() const { return dynamic_cast<VXMPdfCanvasCalls*>(proxyMasterModel_.get()); }

void VXMSkiaView::setMasterModel(std::shared_ptr<VXMSkiaMasterProviding> model) {
  if (model != masterModel_) vxm_dropPdfKitCompareCache();  // another document may report the same revision
  masterModel_ = std::move(model);
  localScene_.reset();
}

void VXMSkiaView::setProxyMasterModel(std::shared_ptr<VXMSkiaMasterProviding> model) {
  if (model != proxyMasterModel_) vxm_dropPdfKitCompareCache();
  stopListeningForPageProjection();
  proxyMasterModel_ = std::move(model);
  localScene_.reset();
  listenForPageProjection();
}

void VXMSkiaView::unbind() {
  // The held scene is alive (boundScene_ or localScene_ keeps it), so its
  // observer list can be edited safely and an open preview rolled back.
  rollbackPreview();
  dropTextSessionForUnbind();
  if (scene_) {
    if (renderer_) scene_->remove_observer(renderer_.get());
    if (hit_) scene_->remove_observer(hit_.get());
    if (masterRepaint_) scene_->remove_observer(masterRepaint_.get());
  }
  renderer_.reset();
  hit_.reset();
  masterRepaint_.reset();
  scene_ = nullptr;
  boundScene_.reset();
}

void VXMSkiaView::bindScene(svgscene::Scene* scene) {
  scene_ = scene;
  renderer_ = std::make_unique<svgscene::SceneRenderer>(scene);
  renderer_->gpuMesh = gpuMeshSetting();
  applyDisplayQualityToRenderer();
  hit_ = std::make_unique<svgscene::HitIndex>(scene);
  scene->add_observer(renderer_.get());
  scene->add_observer(hit_.get());
  selection_ = scene->selection();
  dropDocument();
  computePageRect();
  prepareHitIndexSoon();
}

void VXMSkiaView::prepareHitIndexSoon() {
  if (!scene_ || !hit_) return;
  // Only a drawing with huge geometry takes long enough to index to be worth it.
  bool huge = false;
  std::vector<const svgscene::Node*> stack{&static_cast<const svgscene::Scene*>(scene_)->root()};
  while (!stack.empty() && !huge) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    huge = svgscene::is_huge_geometry(*n);
    for (const svgscene::Node& c : n->children)
      if (c.is_element()) stack.push_back(&c);
  }
  if (!huge) return;
  platform::MainQueue::shared().post([life = std::weak_ptr<VXMViewLife>(life_), hit = hit_.get()] {
    auto l = life.lock();
    if (!l || !l->view || l->view->hit_.get() != hit) return;
    hit->prepare();
    if (l->view->renderer_) l->view->renderer_->note_huge_geometry();
    // The boxes of the huge shapes, which the cage of a selection reads.
    if (const svgscene::Scene* scene = l->view->scene_) {
      std::vector<const svgscene::Node*> stack{&scene->root()};
      while (!stack.empty()) {
        const svgscene::Node* n = stack.back();
        stack.pop_back();
        if (svgscene::is_huge_geometry(*n)) svgscene::geometry_local_bounds(*n);
        for (const svgscene::Node& c : n->children)
          if (c.is_element()) stack.push_back(&c);
      }
    }
  });
}

void VXMSkiaView::computePageRect() {
  if (!scene_) return;
  const gfx::Rect r = vxmPageRectFromRoot(scene_->root());
  camera_.wx = r.left, camera_.wy = r.top, camera_.ww = r.width(), camera_.wh = r.height();
  pageModel_.applyCurrentSpreadPageRect(camera_);
}

void VXMSkiaView::bindMasterScenePreservingCamera(bool keep) {
  VXMSkiaMasterProviding* model = activeModel();
  if (!model) return;
  std::shared_ptr<svgscene::Scene> next = model->masterScene();
  if (!next) return;
  VXMPerfScope scope("rebind scene (renderer+hit index)");
  std::unique_ptr<svgscene::SceneRenderer> old;
  if (scene_) {
    scene_->remove_observer(renderer_.get());
    scene_->remove_observer(hit_.get());
    if (masterRepaint_) scene_->remove_observer(masterRepaint_.get());
  }
  old = std::move(renderer_);
  hit_.reset();
  masterRepaint_.reset();
  localScene_.reset();
  boundScene_ = next;  // the previous scene is released only now, after its observers left
  scene_ = next.get();
  renderer_ = std::make_unique<svgscene::SceneRenderer>(scene_);
  const void* keys = model->masterPreviousSceneKeysOpaquePtr();
  if (keys && old) {
    VXMPerfScope adopt("rebind: adopt renderer caches");
    renderer_->adopt_caches(old.get(), *static_cast<const std::unordered_map<std::string, uint64_t>*>(keys),
                            "data-vxm-nid");
  }
  old.reset();
  renderer_->gpuMesh = gpuMeshSetting();
  applyDisplayQualityToRenderer();
  hit_ = std::make_unique<svgscene::HitIndex>(scene_);
  masterRepaint_ = std::make_unique<ViewRepaintObserver>(life_);
  scene_->add_observer(renderer_.get());
  scene_->add_observer(hit_.get());
  scene_->add_observer(masterRepaint_.get());
  selection_ = scene_->selection();
  dropDocument();
  prepareHitIndexSoon();
  computePageRect();
  notifyCameraChanged();
  if (!keep) fitPage();
  setNeedsRender();
  char buf[200];
  std::snprintf(buf, sizeof buf, "[ZiveDudid][F4.5] bound to MASTER scene: page [%.1f %.1f %.1fx%.1f], %zu selected",
                camera_.wx, camera_.wy, camera_.ww, camera_.wh, selection_.size());
  log(buf);
}

bool VXMSkiaView::ensureBoundToActiveScenePreservingCamera(bool keep) {
  VXMSkiaMasterProviding* model = activeModel();
  if (!model) return scene_ != nullptr;
  std::shared_ptr<svgscene::Scene> next = model->masterScene();
  if (next) {
    // Identity: the held scene cannot have been freed, so equal pointers are the same scene.
    if (boundScene_ && next == boundScene_) return true;
    bindMasterScenePreservingCamera(boundScene_ != nullptr && keep);
    return scene_ != nullptr;
  }
  unbind();
  return false;
}

void VXMSkiaView::masterSceneMutated() {
  frame_.mutatedChanges_ = sceneChangeCount();
  VXMSkiaMasterProviding* model = activeModel();
  if (!model || !scene_) return;
  if (model->masterScene() != boundScene_) {
    ensureBoundToActiveScene();
    return;
  }
  selection_ = scene_->selection();
  selReport_.lastEmittedSelNids_ = selectionNids(&selReport_.lastEmitDroppedNid_);
  selReport_.forceNextSelEmit_ = true;
  peRefreshFromScene();
  const double ox = camera_.wx, oy = camera_.wy, ow = camera_.ww, oh = camera_.wh;
  computePageRect();
  const bool pageChanged = ox != camera_.wx || oy != camera_.wy || ow != camera_.ww || oh != camera_.wh;
  if (pageChanged && (camera_.pan.x != 0 || camera_.pan.y != 0)) {
    camera_.pan = {0, 0};
    notifyCameraChanged();
  }
  documentEdited(pageChanged);
  setNeedsRender();
  // The edited text may have changed under the session (undo, redo, an
  // attribute edit of the document controller).
  if (textEdit)
    teAfterTextChangedResync(true);
  else
    vxm_tryEnterPendingIdmlTextFrame();  // a frame the controller just made
}

uint64_t VXMSkiaView::sceneChangeCount() const { return life_->sceneChanges.load(std::memory_order_relaxed); }

void VXMSkiaView::fireMasterCommit() {
  // A drawing has no mirror to check against.
  writeBack_.drop();
  if (onMasterCommit) onMasterCommit();
}

void VXMSkiaView::refreshAfterExternalPreviewPresentNow(bool presentNow) {
  if (!masterModel_ || !scene_) return;
  if (masterModel_->masterScene() != boundScene_) {
    ensureBoundToActiveScene();
    return;
  }
  // The model's open preview: only what it touched is drawn again, through
  // the same road as an edit (the rollback of the preview before it has
  // told the renderer where that one drew).
  const svgscene::ChangeSet* preview = masterModel_->masterOpenPreviewChanges();
  if (preview && renderer_ && !layeredPreviews_.previewLayers_ && !previewTx_) {
    const svgscene::TouchedNids touched = preview->touched();
    renderer_->on_change(*preview, svgscene::kNoticeCommit, touched);
    if (hit_) hit_->on_change(*preview, svgscene::kNoticeCommit, touched);
    if (presentNow)
      documentEdited(false);
    else
      layeredPreviews_.previewPatchPending_ = true;
  } else {
    dropDocument();
  }
  if (presentNow)
    renderNow();
  else
    setNeedsRender();
}

void VXMSkiaView::refreshPlacedGraphics() {
  if (renderer_) renderer_->drop_linked_images();
  dropDocument();
  setNeedsRender();
}

void VXMSkiaView::dropDocument() {
  layeredPreviews_.previewPatchPending_ = false;
  clearPreviewLayers();
  keptPic_ = KeptPicture();
  docPic_.drop();
  outline_.outlinePic_.reset();
  tiles_.dropAll();
  if (renderer_) renderer_->take_dirty();
}

// ---- Camera -------------------------------------------------------------------

double VXMSkiaView::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

gfx::Matrix VXMSkiaView::cameraMatrix() const { return camera_.cameraMatrix(); }

svgscene::Rect VXMSkiaView::visibleWorldRect() const {
  const gfx::Rect r = camera_.visibleWorldRect();
  if (r.isEmpty() || !r.isFinite()) return {};
  return {r.left, r.top, r.right, r.bottom};
}

double VXMSkiaView::nonScalingStrokeUnit() const {
  if (display_.pixelPreview_) return 1;
  const double a = cameraMatrix().a;
  const double u = backingScale() / (a == 0 ? 1 : a);
  return u > 0 && std::isfinite(u) ? u : 1;
}

void VXMSkiaView::notifyCameraChanged() {
  if (!pageModel_.spreadRects.empty() && pageModel_.updateTargetSpreadForCamera(camera_)) {
    setNeedsRender();
    if (onTargetSpreadChanged) onTargetSpreadChanged(pageModel_.curSpread);
  }
  if (onCameraChanged) onCameraChanged();
}

void VXMSkiaView::setZoom(double zoom, VXMViewPoint pan) {
  if (!camera_.setZoom(zoom, pan, now())) return;
  scheduleZoomSettle();
  notifyCameraChanged();
  setNeedsRender();
}

void VXMSkiaView::zoomAroundView(VXMViewPoint view, double factor) {
  VXMCamera probe = camera_;
  if (!probe.zoomAroundView(view, factor, now())) return;
  setZoom(probe.zoom, probe.pan);
}

void VXMSkiaView::setZoomAnchored(double zoom, gfx::Point world, VXMViewPoint view) {
  VXMCamera probe = camera_;
  if (probe.setZoomAnchored(zoom, world, view, now())) setZoom(probe.zoom, probe.pan);
}

void VXMSkiaView::fitPage() { setZoom(0.9, {0, 0}); }

void VXMSkiaView::fitPageAfresh() {
  dropDocument();
  fitPage();
}

void VXMSkiaView::zoomActualSize() {
  const double fp = camera_.fitPointsPerUnit();
  setZoom(fp > 0 ? 1 / fp : 1, {0, 0});
}

void VXMSkiaView::zoomInStep() { zoomAroundView(camera_.viewCentrePoint(), 1.25); }
void VXMSkiaView::zoomOutStep() { zoomAroundView(camera_.viewCentrePoint(), 0.75); }
void VXMSkiaView::zoomToolClickOut(bool out, VXMViewPoint at) { zoomAroundView(at, out ? 0.5 : 2); }

void VXMSkiaView::setZoomPercent(double percent) {
  VXMCamera probe = camera_;
  if (probe.setZoomPercent(percent, now())) setZoom(probe.zoom, probe.pan);
}

bool VXMSkiaView::rulerZoom(double* zoom, double* originX, double* originY) const {
  if (!sceneMode_ || !scene_) return false;
  return camera_.rulerZoom(zoom, originX, originY);
}

void VXMSkiaView::zoomToWorldRect(const svgscene::Rect& w) {
  if (w.empty()) return;
  VXMCamera probe = camera_;
  if (probe.zoomToWorldRect(gfx::Rect::LTRB(w.xmin, w.ymin, w.xmax, w.ymax), now())) setZoom(probe.zoom, probe.pan);
}

void VXMSkiaView::fitSelection() {
  if (!sceneMode_ || !scene_ || selection_.empty()) return;
  const svgscene::Rect b = selectionWorldBBox();
  if (b.empty()) return;
  VXMCamera probe = camera_;
  if (probe.fitBox(gfx::Rect::LTRB(b.xmin, b.ymin, b.xmax, b.ymax), 0.9, true, now())) setZoom(probe.zoom, probe.pan);
}

gfx::Rect VXMSkiaView::scrollBounds() const { return pageModel_.contentBounds(camera_); }

void VXMSkiaView::panByViewDelta(VXMViewPoint delta) {
  if (!camera_.panByViewDelta(delta, scrollBounds())) return;
  notifyCameraChanged();
  setNeedsRender();
}

void VXMSkiaView::scheduleZoomSettle() {
  // Every schedule replaces the pending one: the settle runs once the zoom is still.
  QTimer* timer = findChild<QTimer*>("vxmZoomSettle", Qt::FindDirectChildrenOnly);
  if (!timer) {
    timer = new QTimer(this);
    timer->setObjectName("vxmZoomSettle");
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] {
      if (tiles_.needsSettle() || docPic_.placedStale) setNeedsRender();
    });
  }
  timer->start(int(kZoomSettleSeconds * 1000));
}

// ---- Page chrome --------------------------------------------------------------

void VXMSkiaView::setPageChrome(const std::vector<VXMPageChromeInput>& pages) {
  gfx::Rect fromScene;
  if (scene_) fromScene = vxmPageRectFromRoot(scene_->root());
  const auto result = pageModel_.setPageChrome(pages, scene_ != nullptr, fromScene, camera_);
  if (result.geometryChanged) tiles_.dropAll();
  if (result.camera == VXMPageModel::CameraAction::KeepCamera) {
    notifyCameraChanged();
  } else if (result.camera == VXMPageModel::CameraAction::FitPage) {
    notifyCameraChanged();
    fitPage();
  }
  setNeedsRender();
}

std::vector<VXMSpreadRun> VXMSkiaView::rulerSpreadRuns() const {
  return pageModel_.rulerSpreadRuns(camera_.visibleWorldRect());
}

bool VXMSkiaView::contentBoundsDoc(svgscene::Rect* out) const {
  const gfx::Rect r = pageModel_.contentBounds(camera_);
  if (r.isEmpty()) return false;
  if (out) *out = {r.left, r.top, r.right, r.bottom};
  return true;
}

// ---- Display options ----------------------------------------------------------

void VXMSkiaView::setSwitch(bool& field, bool value) {
  if (field == value) return;
  field = value;
  setNeedsRender();
}

void VXMSkiaView::setBaseSwitch(bool& field, bool v) {
  if (field == v) return;
  tiles_.dropAll();
  setSwitch(field, v);
}

void VXMSkiaView::setTransparencyVisible(bool v) {
  if (v == display_.showTransparency_) return;
  tiles_.dropAll();  // the paper is part of the tiles
  setSwitch(display_.showTransparency_, v);
}

void VXMSkiaView::setPageMargin(double margin) {
  const double m = margin > 0 ? margin : 0;
  if (!std::isfinite(m) || m == display_.pageMargin_) return;
  display_.pageMargin_ = m;
  setNeedsRender();
}

void VXMSkiaView::setGridConfig(double step, int subdivX, int subdivY, bool originMargin, double margin) {
  if (!(step > 0) || !std::isfinite(step)) step = 10;
  auto sub = [](int v) { return v < 2 ? 1 : std::min(v, 100); };
  subdivX = sub(subdivX), subdivY = sub(subdivY);
  if (!(margin > 0) || !std::isfinite(margin)) margin = 0;
  if (step == display_.gridStep_ && subdivX == display_.gridSubdivX_ && subdivY == display_.gridSubdivY_ &&
      originMargin == display_.gridOriginMargin_ && margin == display_.gridMargin_)
    return;
  display_.gridStep_ = step, display_.gridSubdivX_ = subdivX, display_.gridSubdivY_ = subdivY,
  display_.gridOriginMargin_ = originMargin;
  display_.gridMargin_ = margin;
  if (display_.showGrid_) {
    tiles_.dropAll();
    setNeedsRender();
  }
}

void VXMSkiaView::setWireframe(bool on) {
  if (on == display_.wireframe_) return;
  display_.wireframe_ = on;
  if (!on) outline_.outlinePic_.reset();
  tiles_.dropAll();
  setNeedsRender();
}

void VXMSkiaView::setPixelPreview(bool on) {
  if (on == display_.pixelPreview_) return;
  display_.pixelPreview_ = on;
  if (!on) pagePreviews_.dropPixelImage();
  // The tiles hold the other kind of document content.
  tiles_.dropAll();
  setNeedsRender();
}

void VXMSkiaView::setDisplayQuality(int64_t q) {
  if (q != 0 && q != 1 && q != 2) q = 1;
  if (!renderer_) {
    display_.displayQuality_ = q;
    return;
  }
  if (q == display_.displayQuality_ && renderer_->quality == int(q)) return;
  display_.displayQuality_ = q;
  applyDisplayQualityToRenderer();
  dropDocument();
  setNeedsRender();
}

void VXMSkiaView::applyDisplayQualityToRenderer() {
  if (!renderer_) return;
  HostPlacedGraphics& placed = HostPlacedGraphics::shared();
  placed.scaleFactor = backingScale();
  renderer_->placedGraphics = &placed;
  renderer_->quality = display_.displayQuality_ == 0 ? 0 : display_.displayQuality_ == 2 ? 2 : 1;
}

bool VXMSkiaView::setRecolorPreview(double hue, double saturation, double brightness) {
  if (!renderer_) return false;
  if (selection_.empty()) {
    clearRecolorPreview();
    return false;
  }
  renderer_->set_recolor_preview(std::unordered_set<uint64_t>(selection_.begin(), selection_.end()),
                                 [hue, saturation, brightness](uint32_t c) {
                                   return vxmRecolorHSL(c, hue, saturation, brightness);
                                 });
  dropDocument();
  setNeedsRender();
  return true;
}

void VXMSkiaView::clearRecolorPreview() {
  if (!renderer_ || (renderer_->recolorNids.empty() && !renderer_->recolorFn)) return;
  renderer_->set_recolor_preview({}, nullptr);
  dropDocument();
  setNeedsRender();
}

void VXMSkiaView::setSinglePageMode(bool on) {
  if (on == display_.singlePage_) return;
  display_.singlePage_ = on;
  tiles_.dropAll();
  setNeedsRender();
}

void VXMSkiaView::setOrganizeMode(bool on) {
  if (on == display_.organizeMode_) return;
  display_.organizeMode_ = on;
  if (!on) organizer_.clear();
  tiles_.dropAll();
  setNeedsRender();
}

void VXMSkiaView::setOrganizeSelection(std::vector<int> pages, int focus, int dropGap) {
  if (organizer_.setMarks(std::move(pages), focus, dropGap)) setNeedsRender();
}

uint32_t VXMSkiaView::organizeAccent() const {
  const QColor c = palette().color(QPalette::Highlight).toRgb();
  if (!c.isValid()) return 0xFF007AFF;
  return 0xFF000000u | uint32_t(c.red()) << 16 | uint32_t(c.green()) << 8 | uint32_t(c.blue());
}

// ---- Frames -------------------------------------------------------------------

void VXMSkiaView::setNeedsRender() { frameLoop_->setNeedsRender(); }

void VXMSkiaView::renderNow() {
  ++frame_.renderCount_;
  if (VXMPdfCanvasCalls* pdf = pdfModel()) {
    pdf->applyPendingPageProjection();
    const int64_t epoch = pdf->materializeEpoch();
    if (epoch != pdfMaterializeEpochSeen_) {
      pdfMaterializeEpochSeen_ = epoch;
      ensureBoundToActiveScenePreservingCamera(true);
      dropDocument();
    }
  }
  if ((masterModel_ || proxyMasterModel_) && !ensureBoundToActiveScene()) return;
  // An edit whose notice still waits on the main queue (a frame posted
  // before it, an undo) is taken in first, when no gesture or session holds
  // state of its own: the frame shows the edited scene over its own picture,
  // and the chrome is measured once for it (a frame drawn before the notice
  // measured the selection's boxes, and the notice's new picture had them
  // measured again: over 10,000 shapes two frames of 40-60 ms).
  if (scene_ && sceneChangeCount() != frame_.mutatedChanges_ && !textEdit && !previewTx_ && !pathEdit && !pendingMove &&
      !resizing && !rotating && !gestureGhost && !xformTool)
    masterSceneMutated();
  if (layeredPreviews_.previewPatchPending_) documentEdited(false);
  renderSceneIncremental();
}

gfx::Surface* VXMSkiaView::acquireFrameSurface(int w, int h) {
  if (frame_.cpuSurface_ && frame_.cpuW_ == w && frame_.cpuH_ == h) return frame_.cpuSurface_.get();
  frame_.cpuSurface_.reset();
  frame_.surfaceShowsScene_ = false;
  if (!(failSurfaceAllocation && failSurfaceAllocation())) {
    frame_.cpuSurface_ = frame_.surfaceAhead_.take(w, h);
    if (!frame_.cpuSurface_) frame_.cpuSurface_ = gfx::Surface::MakeRaster(w, h);
  } else {
    frame_.surfaceAhead_.drop();
  }
  frame_.cpuW_ = frame_.cpuSurface_ ? w : 0;
  frame_.cpuH_ = frame_.cpuSurface_ ? h : 0;
  return frame_.cpuSurface_.get();
}

void VXMSkiaView::drawBase(gfx::Canvas* c, const gfx::Rect& area, bool scenePresent, const gfx::PictureRef* content) {
  const gfx::Matrix T = c->getTotalMatrix();
  drawBaseLayers(c, T, area, scenePresent, [&](const gfx::Rect& a) {
    const gfx::PictureRef& pic = display_.wireframe_ ? outline_.outlinePic_ : docPic_.picture;
    if (content) {
      if (*content) (*content)->playback(c, a);
    } else if (display_.pixelPreview_) {
      drawPixelPreviewBase(c, a);
    } else if (pic) {
      VXMPerfScope scope("replay doc picture");
      // What opaque fills drawn later hide (over the area, or block by block) is passed over.
      if (display_.wireframe_)
        pic->playback(c, a);
      else
        pic->playbackCovered(c, a);
    } else if (renderer_) {
      renderer_->draw(c, svgscene::Rect{a.left, a.top, a.right, a.bottom});
    }
  });
  // Edits since the picture was recorded: each redrawn under its clip.
  if (content || !scenePresent || display_.pixelPreview_ || display_.wireframe_ || !docPic_.picture) return;
  for (const VXMDocPicture::Patch& patch : docPic_.patches) {
    gfx::Rect a = area;
    if (!a.intersect(patch.clip)) continue;
    c->save();
    c->clipRect(patch.clip, false);
    drawBaseLayers(c, T, a, scenePresent, [&](const gfx::Rect& pa) { patch.picture->playbackCovered(c, pa); });
    c->restore();
  }
}

VXMSkiaView::BaseLayerSettings VXMSkiaView::baseLayerSettings(bool copyPages) const {
  BaseLayerSettings s;
  if (copyPages) {
    s.ownPages = std::make_shared<const VXMPageModel>(pageModel_);
    s.pages = s.ownPages.get();
  } else {
    s.pages = &pageModel_;
  }
  s.bs = camera_.backingScale > 0 ? camera_.backingScale : 1;
  s.document = gfx::Rect::XYWH(camera_.wx, camera_.wy, camera_.ww, camera_.wh);
  s.background = pdfModel() ? 0xFFF0F0F0 : 0xFFFFFFFF;
  s.single = singlePageActive();
  s.transparency = display_.showTransparency_;
  s.artboardHidden = display_.artboardHidden_;
  s.grid = display_.showGrid_;
  s.gridStep = display_.gridStep_;
  s.gridMargin = display_.gridMargin_;
  s.gridSubdivX = display_.gridSubdivX_;
  s.gridSubdivY = display_.gridSubdivY_;
  s.gridOriginMargin = display_.gridOriginMargin_;
  return s;
}

void VXMSkiaView::drawBaseLayers(gfx::Canvas* c, gfx::Matrix T, const gfx::Rect& area, bool scenePresent,
                                 const std::function<void(const gfx::Rect&)>& document) const {
  drawBaseLayersWith(baseLayerSettings(false), c, T, area, scenePresent, document);
}

void VXMSkiaView::drawBaseLayersWith(const BaseLayerSettings& s, gfx::Canvas* c, gfx::Matrix T,
                                     const gfx::Rect& area, bool scenePresent,
                                     const std::function<void(const gfx::Rect&)>& document) {
  const VXMPageModel& pages = *s.pages;
  c->save();
  c->resetMatrix();
  c->clear(s.background);
  drawBaseUnderPaper(s, c, T, area, scenePresent);
  c->restore();
  if (!scenePresent) return;
  gfx::Paint paper(0xFFFFFFFF);
  if (!s.transparency) {
    if (pages.pages.empty()) {
      c->drawRect(s.document, paper);
    } else {
      for (size_t i : pages.pageBandIndex.query(area.top, area.bottom)) {
        const VXMPageChrome& p = pages.pages[i];
        if (s.single && p.spreadIndex != pages.curSpread) continue;
        c->drawRect(gfx::Rect::XYWH(p.x, p.y, p.w, p.h), paper);
      }
    }
  }
  c->save();
  c->resetMatrix();
  drawBaseGrid(s, c, T, area);
  c->restore();
  c->save();
  const int32_t cs = pages.curSpread;
  if (s.single && cs >= 0 && size_t(cs) < pages.spreadFirstPages.size() &&
      pages.spreadFirstPages[size_t(cs)] < pages.pages.size()) {
    const VXMPageChrome& p = pages.pages[pages.spreadFirstPages[size_t(cs)]];
    c->clipRect(gfx::Rect::XYWH(p.x, p.y, p.w, p.h), false);
  }
  document(area);
  c->restore();
}

svgscene::Rect VXMSkiaView::docPictureNeed(int w, int h, const gfx::Matrix& M) const {
  const gfx::Rect tiled = VXMTileCache::tiledWorldRect(w, h, M);
  return tiled.isEmpty() ? visibleWorldRect() : svgscene::Rect{tiled.left, tiled.top, tiled.right, tiled.bottom};
}

void VXMSkiaView::renderSceneIncremental() {
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  if (w < 1 || h < 1) return;
  // A view that shows nothing (updates switched off, or frames held) draws
  // nothing either; it renders again once they are back on.
  if (!updatesEnabled() || frame_.holdsFrames_) {
    frameLoop_->renderFrameDropped();
    return;
  }
  updateAntsTimer();
  const bool scenePresent = scene_ && renderer_;
  const gfx::Matrix M = scenePresent ? cameraMatrix() : gfx::Matrix();
  const uint64_t start = vxm_perf_now();
  gfx::Surface* surface = acquireFrameSurface(w, h);
  const double waited = double(vxm_perf_now() - start) / 1e6;
  if (waited > 2) vxm_perf_record("wait drawable", nullptr, waited);
  if (!surface) {
    frameLoop_->renderFrameDropped();
    return;
  }
  // This frame draws what a render still queued would have drawn.
  frameLoop_->frameDrawing();
  gfx::Canvas* canvas = surface->getCanvas();
  ++keptFrames_.frameSerial_;
  const int base = canvas->save();
  canvas->resetMatrix();
  const double t = now();
  // A translation shown from the move's layers whose frame cannot stand (a
  // pan, a zoom, pixel preview, a gesture) is patched in before anything of
  // this frame reads the picture or the tiles.
  if (ghostMove_.translationPending_ &&
      !(scenePresent && settleFrameFits(w, h) && ghostMove_.settleCamera_ == M && !display_.pixelPreview_ &&
        !display_.wireframe_ && !layeredPreviews_.previewLayers_ && !pendingMove))
    finishTranslationEdit(false);
  // A preview drawn in layers is over: its region is patched or redrawn now.
  if (layeredPreviews_.previewLayers_ && !previewTx_) documentEdited(false);
  const bool layered = scenePresent && previewLayersActive();
  if (scenePresent && !layered) {
    const svgscene::Rect need = docPictureNeed(w, h, M);
    if (display_.pixelPreview_) ensurePixelPreviewImage();
    // A recording is the renderer's full draw: it adds where edited elements land now.
    else if (docPic_.ensureCovering(
                 renderer_.get(), need, nonScalingStrokeUnit(), t, camera_.zoomGestureUntil,
                 layeredPreviews_.recordThreads > 0 ? layeredPreviews_.recordThreads : VXMTileCache::tileThreads()))
      dropTilesOfEdits(false);
    if (display_.wireframe_ && !display_.pixelPreview_) {
      const double ow = backingScale() / (M.a == 0 ? 1 : M.a);
      if (!outline_.outlinePic_ || outline_.outlinePicEpoch_ != docPic_.epoch || outline_.outlinePicOW_ != ow) {
        gfx::PictureRecorder rec;
        renderer_->wireframe = true;
        renderer_->wireframeWidth = ow;
        renderer_->draw(rec.beginRecording(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7)), svgscene::Rect{});
        renderer_->wireframe = false;
        renderer_->wireframeWidth = 1;
        outline_.outlinePic_ = rec.finishRecordingAsPicture();
        outline_.outlinePicEpoch_ = docPic_.epoch;
        outline_.outlinePicOW_ = ow;
        tiles_.dropAll();
      }
    }
  }
  // The PDF fast lane declines here; the frame asks for the pages around the view.
  if (scenePresent && !display_.pixelPreview_ && !vxm_drawFastLaneOnCanvas(canvas, M))
    vxm_requestPdfPagesInWorldRect(visibleWorldRect(), true);
  // A live move replaces the document with its band pictures (the lowest in the tiles).
  if (scenePresent && pendingMove && dragMoved && !display_.pixelPreview_ && !display_.wireframe_)
    ensureMovePreviewPictures();
  const bool live = scenePresent && pendingMove && liveMoveInFlight();
  // A ghost move's layers are drawn off the main thread meanwhile, for its commit.
  if (scenePresent && pendingMove && dragMoved && !live && !display_.pixelPreview_ && !display_.wireframe_)
    prepareGhostLayers(w, h, M);
  else if (!prepareGhostLayersAhead(w, h, M, layered, t) && ghostMove_.ghostLayersKeyed_)
    dropGhostLayers();
  // A committed live move's last frame stands until its tiles are drawn
  // again; anything else on the screen (a pan, a zoom, another road) cancels
  // that work and the tiles are drawn here.
  if (tiles_.pendingWork()) tiles_.installFinished();
  bool settling = false;
  if (ghostMove_.settleFrame_ || ghostMove_.settleLaid_) {
    settling = scenePresent && (tiles_.pendingWork() || ghostMove_.translationPending_) && !live && !layered &&
               !display_.pixelPreview_ && !display_.wireframe_ && ghostMove_.settleCamera_ == M &&
               settleFrameFits(w, h);
    // Laid from the move's layers straight into the frame, in bands of rows
    // on the tile threads: every pixel written, as the image's copy is.
    if (settling && ghostMove_.settleLaid_)
      settling =
          ghostMove_.settleLaid_->lay(surface->pixels(), surface->rowBytes() / sizeof(uint32_t), tileDrawThreads());
    if (!settling) {
      tiles_.cancelPending();
      dropSettleFrame();
    }
  }
  if (!settling && ghostMove_.translationPending_) finishTranslationEdit(false);
  ghostMove_.translationChromeFrame_ =
      settling && ghostMove_.settleFromTranslation_ && ghostMove_.translationChrome_.valid;
  gfx::Paint copy;
  copy.setBlendMode(gfx::BlendMode::Src);
  if (settling && ghostMove_.settleFrame_) canvas->drawImage(ghostMove_.settleFrame_, 0, 0, {}, &copy);
  // A marquee's frame is drawn over the last one where it changed.
  const bool marqueeRoad = scenePresent && !layered && !settling && !live && keptMarqueeRoad(canvas);
  if (!marqueeRoad && keptFrames_.keptMarquee_.under) keptFrames_.keptMarquee_ = KeptMarquee{};
  const bool marqueeKept = marqueeRoad && drawKeptMarqueeFrame(canvas, M);
  // A spray stroke's frame adds the dots sampled since the last one over it.
  const bool sprayRoad = scenePresent && !layered && !settling && !live && !marqueeRoad && keptSprayRoad(canvas);
  if (!sprayRoad) keptFrames_.keptSpray_.valid = keptFrames_.keptSpray_.noted = keptFrames_.keptSpray_.under = false;
  const bool sprayKept = sprayRoad && drawKeptSprayFrame(canvas, M);
  // A transform ghost's frame is drawn again only where its outlines and pivot were and are.
  const bool ghostRoad = scenePresent && !layered && !settling && !live && keptGhostRoad(canvas);
  if (!ghostRoad && keptFrames_.keptGhost_.under) keptFrames_.keptGhost_ = KeptGhost{};
  const bool ghostKept = ghostRoad && !marqueeKept && !sprayKept && drawKeptGhostFrame(canvas, M);
  // An anchor or handle drag draws the frame again only in the rows it changed.
  if (!marqueeKept && !sprayKept && !ghostKept &&
      !(layered && !settling && !live && drawFrameKeptRows(canvas, w, h, M))) {
    const bool composed =
        settling  ? true
        : live    ? composeLiveMove(canvas, w, h, M, surface)
        : layered ? composePreviewLayers(canvas, w, h, M)
                  : tiles_.compose(canvas, w, h, M, camera_.inZoomGesture(t),
                              [&](gfx::Canvas* c, const gfx::Rect& area) { drawBase(c, area, scenePresent); },
                              tileDrawThreads(), surface);
    if (!composed) {
      canvas->concat(M);
      gfx::Matrix inv;
      drawBase(canvas, M.invert(&inv) ? inv.mapRect(gfx::Rect::WH(w, h)) : gfx::Rect(), scenePresent);
    }
    // Overlays go over the tiles every frame.
    if (scenePresent) drawFrameOverlays(canvas, M);
    if (marqueeRoad) keepMarqueeUnder(M, composed && !tiles_.pendingWork() && !tiles_.lastStats().scaled);
    if (sprayRoad) keepSprayFrameStart(composed && !tiles_.pendingWork() && !tiles_.lastStats().scaled);
    canvas->save();
    canvas->resetMatrix();
    drawChromeKeptRows(canvas);
    if (textEdit) drawTextEdit(canvas);
    if (toolIsCreation() || pencilActive || textToolArmed || threadLoadDrag) drawCreatePreview(canvas);
    if (activeTool == "eraser" || activeTool == "spray") drawEraserBrushCursor(canvas);
    if (activeTool == "pdferaser") drawPdfEraserRing(canvas);
    if (penActive) drawPenPreview(canvas);
    if (measureActive || measureHasLine) drawMeasureOverlay(canvas);
    if (pendingMove && dragMoved) {
      drawGhost(canvas);
      drawSmartGuides(canvas, M);
      drawPointSnap(canvas, M);
    } else if (gestureGhost) {
      if (ghostRoad) keepGhostUnder(M, composed && !tiles_.pendingWork() && !tiles_.lastStats().scaled);
      drawTransformGhost(canvas);
      if (ghostRoad) noteKeptGhostFrame();
    }
    if (marqueeRoad) noteKeptMarqueeFrame();
    if (sprayRoad) noteKeptSprayFrame(M);
    canvas->restore();
  }
  canvas->restoreToCount(base);
  if (scenePresent && !live && !layered) noteCachesShown();
  frame_.surfaceShowsScene_ = scenePresent;
  {
    VXMPerfScope scope("present (flush+commit)");
    repaint();
  }
  // The translation this frame showed from the layers is recorded, and its
  // tiles drawn, after it.
  if (settling && ghostMove_.translationPending_ && !ghostMove_.translationPosted_) {
    ghostMove_.translationPosted_ = true;
    platform::MainQueue::shared().post([life = std::weak_ptr<VXMViewLife>(life_)] {
      if (auto l = life.lock(); l && l->view) l->view->finishTranslationEdit(true);
    });
  }
  frameLoop_->renderFramePresented();
  vxm_perf_end(start, "FRAME", nullptr);
}

void VXMSkiaView::drawFrameOverlays(gfx::Canvas* canvas, const gfx::Matrix& M) {
  canvas->save();
  canvas->setMatrix(M);
  const int32_t cs = pageModel_.curSpread;
  if (singlePageActive() && cs >= 0 && size_t(cs) < pageModel_.spreadFirstPages.size() &&
      pageModel_.spreadFirstPages[size_t(cs)] < pageModel_.pages.size()) {
    const VXMPageChrome& p = pageModel_.pages[pageModel_.spreadFirstPages[size_t(cs)]];
    canvas->clipRect(gfx::Rect::XYWH(p.x, p.y, p.w, p.h), false);
  }
  drawSeparationPreview(canvas, M);
  drawPdfOverlays(canvas, M);
  canvas->restore();
  // Page chrome, then the editing chrome, in device pixels, unclipped.
  canvas->save();
  canvas->resetMatrix();
  drawPageBorder(canvas, M);
  drawPageNumbers(canvas, M);
  drawOrganizeChrome(canvas, M);
  drawPageMargin(canvas, M);
  drawPdfKitCompare(canvas, M);
  drawGuides(canvas, M);
  canvas->restore();
}

// ---- Qt events ----------------------------------------------------------------

void VXMSkiaView::setHoldsFrames(bool hold) {
  if (hold == frame_.holdsFrames_) return;
  frame_.holdsFrames_ = hold;
  if (hold) {
    makeFrameSurfaceAhead();
    update();
  } else {
    setNeedsRender();
  }
}

void VXMSkiaView::makeFrameSurfaceAhead() {
  if (!frame_.holdsFrames_ || frame_.cpuSurface_ || !isVisible() || failSurfaceAllocation) return;
  frame_.surfaceAhead_.start(int(camera_.drawableW), int(camera_.drawableH));
}

void VXMSkiaView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (frame_.holdsFrames_) {
    p.fillRect(rect(), palette().color(QPalette::Window));
    return;
  }
  if (!frame_.cpuSurface_) {
    p.fillRect(rect(), Qt::white);
    return;
  }
  QImage img(reinterpret_cast<const uchar*>(frame_.cpuSurface_->pixels()), frame_.cpuW_, frame_.cpuH_,
             qsizetype(frame_.cpuSurface_->rowBytes()), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(camera_.backingScale);
  // Every pixel of a frame is opaque (the view paints all of them): a large
  // frame is copied rather than blended over what lay there, the same pixels
  // at half the memory traffic (kSkiaViewCopiedFramePixels).
  if (qsizetype(frame_.cpuW_) * qsizetype(frame_.cpuH_) > kSkiaViewCopiedFramePixels)
    p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QPointF(0, 0), img);
}

void VXMSkiaView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const double oldFit = camera_.fitPointsPerUnit();
  const double oldW = camera_.drawableW, oldH = camera_.drawableH;
  updateDrawableSize();
  const double newFit = camera_.fitPointsPerUnit();
  // Keep the absolute scale across the resize.
  if (camera_.ww > 0 && camera_.wh > 0 && camera_.zoom > 0 && oldW >= 8 && oldH >= 8 && camera_.drawableW >= 8 &&
      camera_.drawableH >= 8 && oldFit > 0 && newFit > 0 && std::fabs(oldFit - newFit) > 1e-12) {
    const double z = camera_.zoom * oldFit / newFit;
    if (z > 0 && std::isfinite(z)) camera_.zoom = z;
  }
  notifyCameraChanged();
  makeFrameSurfaceAhead();
  renderNow();
}

void VXMSkiaView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  updateDrawableSize();
  makeFrameSurfaceAhead();
  setNeedsRender();
}

void VXMSkiaView::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  switch (e->type()) {
    case QEvent::ActivationChange:
      if (isActiveWindow()) {
        frameLoop_->resetRetries();
        if (renderer_) renderer_->drop_linked_images();
        dropDocument();
        setNeedsRender();
      }
      break;
    case QEvent::ScreenChangeInternal:
      updateDrawableSize();
      applyDisplayQualityToRenderer();
      notifyCameraChanged();
      setNeedsRender();
      break;
    default:
      break;
  }
}

void VXMSkiaView::wheelEvent(QWheelEvent* e) {
  const bool precise = !e->pixelDelta().isNull();
  // A wheel's notch (120 eighths of a degree) is as many lines as the
  // desktop's setting says; a zoom counts notches.
  const double lines = QApplication::wheelScrollLines() > 0 ? QApplication::wheelScrollLines() : 1;
  const bool zoom = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const double perNotch = zoom ? 1 : lines;
  const double dx = precise ? e->pixelDelta().x() : e->angleDelta().x() / 120.0 * perNotch;
  const double dy = precise ? e->pixelDelta().y() : e->angleDelta().y() / 120.0 * perNotch;
  const VXMViewPoint at{e->position().x(), e->position().y()};
  if (zoom) {
    zoomAroundView(at, std::exp(0.005 * dy));
  } else {
    panByViewDelta(precise ? VXMViewPoint{dx, dy} : VXMViewPoint{dx * 10, dy * 10});
  }
  e->accept();
}

void VXMSkiaView::mousePressEvent(QMouseEvent* e) {
  if (interactionDisabled) return QWidget::mousePressEvent(e);
  pointer_.lastPointerView_ = viewPoint(*e);
  pointer_.pointerInside_ = true;
  if (e->button() == Qt::MiddleButton && !(e->buttons() & Qt::LeftButton)) {
    middlePanning = true;
    pointer_.middlePanLast_ = viewPoint(*e);
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (e->button() == Qt::LeftButton) return mouseDown(e);
  QWidget::mousePressEvent(e);
}

void VXMSkiaView::mouseMoveEvent(QMouseEvent* e) {
  if (interactionDisabled) return QWidget::mouseMoveEvent(e);
  if (middlePanning) {
    const VXMViewPoint p = viewPoint(*e);
    panByViewDelta({p.x - pointer_.middlePanLast_.x, p.y - pointer_.middlePanLast_.y});
    pointer_.middlePanLast_ = p;
    return;
  }
  noteModifiers(e->modifiers());
  pointer_.lastPointerView_ = viewPoint(*e);
  pointer_.pointerInside_ = true;
  if (e->buttons() & Qt::LeftButton) return mouseDragged(e);
  if (e->buttons() == Qt::NoButton) mouseMoved(e);
  QWidget::mouseMoveEvent(e);
}

void VXMSkiaView::mouseReleaseEvent(QMouseEvent* e) {
  if (interactionDisabled) return QWidget::mouseReleaseEvent(e);
  if (middlePanning && e->button() == Qt::MiddleButton) {
    middlePanning = false;
    vxmApplyCursorNow();
    return;
  }
  if (e->button() == Qt::LeftButton) return mouseUp(e);
  QWidget::mouseReleaseEvent(e);
}

bool VXMSkiaView::event(QEvent* e) {
  // Tab and Shift-Tab hop between the fields of a form being filled instead
  // of moving the keyboard focus.
  if (e->type() == QEvent::KeyPress && pdfFormSessionActive() && !interactionDisabled) {
    auto* k = static_cast<QKeyEvent*>(e);
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && vxm_pdfKeyDown(k)) {
      k->accept();
      return true;
    }
  }
  // The keys a text session takes never reach a menu shortcut; nor do the
  // canvas's own chords and keys (skia_view_keyboard.cpp).
  if (e->type() == QEvent::ShortcutOverride && !interactionDisabled &&
      (textSessionClaimsKey(*static_cast<QKeyEvent*>(e)) || canvasClaimsShortcut(static_cast<QKeyEvent*>(e)))) {
    e->accept();
    return true;
  }
  if (e->type() == QEvent::NativeGesture) {
    auto* g = static_cast<QNativeGestureEvent*>(e);
    if (g->gestureType() == Qt::ZoomNativeGesture) {
      zoomAroundView({g->position().x(), g->position().y()}, std::max(1 + g->value(), 0.05));
      return true;
    }
  }
  return QWidget::event(e);
}

namespace {
bool viewIsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}
}  // namespace

void VXMSkiaView::keyPressEvent(QKeyEvent* e) {
  if (interactionDisabled) return QWidget::keyPressEvent(e);
  noteModifiers(e->modifiers());
  if (viewIsModifierKey(e->key())) {
    flagsChanged(e);
    return QWidget::keyPressEvent(e);
  }
  // The text session, the PDF tools, then the canvas's own keys.
  if (canvasKeyDown(e)) {
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void VXMSkiaView::keyReleaseEvent(QKeyEvent* e) {
  if (interactionDisabled) return QWidget::keyReleaseEvent(e);
  noteModifiers(e->modifiers());
  if (viewIsModifierKey(e->key())) {
    flagsChanged(e);
    return QWidget::keyReleaseEvent(e);
  }
  if (canvasKeyUp(e)) {
    e->accept();
    return;
  }
  QWidget::keyReleaseEvent(e);
}

VXMViewPoint VXMSkiaView::viewPoint(const QMouseEvent& e) const { return {e.position().x(), e.position().y()}; }

// Undo, redo and the edit actions: skia_view_edit_menu.cpp.
