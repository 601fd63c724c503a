// The commit of a move whose old and new places cover most of the view:
// drawing the tiles again can take far longer than a frame. For a live move
// the frame the user saw at release (the band pictures with the moving ones
// shifted) is kept as one image; for a ghost move, the layers drawn off the
// main thread during the drag are composed at the final offset. That frame
// is shown until the tiles are drawn again on a thread of the tile cache,
// which then replace it. Any other edit, a pan, a zoom or anything that
// changes the tiles cancels that work (its tiles are then drawn the usual
// way); the drawing reads only copies of the view's settings and finished
// pictures.
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "canvas/core/huge_outlines.h"
#include "canvas/core/move_layers.h"
#include "canvas/view/repaint_observer.h"
#include "canvas/view/skia_view.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"
#include "scene/render/renderer.h"

bool VXMSkiaView::settleFrameFits(int w, int h) const {
  if (ghostMove_.settleLaid_) return ghostMove_.settleLaid_->width() == w && ghostMove_.settleLaid_->height() == h;
  return ghostMove_.settleFrame_ && ghostMove_.settleFrame_->width() == w && ghostMove_.settleFrame_->height() == h;
}

void VXMSkiaView::dropSettleFrame() {
  ghostMove_.settleFrame_.reset();
  ghostMove_.settleLaid_.reset();
  ghostMove_.settleFromTranslation_ = false;
}

bool VXMSkiaView::keepLiveFrameForCommit() {
  dropSettleFrame();
  ghostMove_.settleLater_ = false;
  if (!liveMoveInFlight()) return keepGhostFrameForCommit();
  dropGhostLayers();
  if (!ghostMove_.settleFromLiveFrame || !scene_ || !renderer_ || display_.pixelPreview_ || display_.wireframe_)
    return false;
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  const gfx::Matrix M = cameraMatrix();
  // Only layers made for this camera: the last frame's.
  if (w < 1 || h < 1 || layeredPreviews_.liveLayers_.empty() || !(layeredPreviews_.liveLayersCamera_ == M))
    return false;
  auto surface = gfx::Surface::MakeRaster(w, h);
  if (!surface || !composeLiveMove(surface->getCanvas(), w, h, M, surface.get())) return false;
  ghostMove_.settleFrame_ = surface->makeImageSnapshot();
  ghostMove_.settleCamera_ = M;
  ghostMove_.settleLater_ = ghostMove_.settleFrame_ != nullptr;
  return ghostMove_.settleLater_;
}

VXMTileCache::DrawBase VXMSkiaView::settleDrawBase(const gfx::PictureRef& pic, bool scenePresent) const {
  auto settings = std::make_shared<const BaseLayerSettings>(baseLayerSettings(true));
  return [settings, pic, scenePresent, hook = ghostMove_.settleTileHook](gfx::Canvas* c, const gfx::Rect& area) {
    if (hook) hook();
    drawBaseLayersWith(*settings, c, c->getTotalMatrix(), area, scenePresent,
                       [&](const gfx::Rect& a) { pic->playbackCovered(c, a); });
  };
}

std::function<void()> VXMSkiaView::settleDone() const {
  return [life = std::weak_ptr<VXMViewLife>(life_)] {
    platform::MainQueue::shared().post([life] {
      if (auto l = life.lock(); l && l->view) l->view->settleFinished();
    });
  };
}

void VXMSkiaView::settleFinished() {
  if (!tiles_.pendingWork()) return;
  tiles_.installFinished();
  if (tiles_.pendingWork() || ghostMove_.translationPending_) return;  // superseded work still running
  dropSettleFrame();
  setNeedsRender();
}

namespace {

// The moving layers reach this share of the view's longer side beyond each
// edge: a drag that ends farther takes the tiles' road.
constexpr double kGhostLayersMargin = 0.125;

// Pixels of the whole tiles over a device rectangle.
double ghostLayersTilePixels(const gfx::Rect& r) {
  const double T = VXMTileCache::kTileSize;
  if (r.isEmpty()) return 0;
  return (std::ceil(r.right / T) - std::floor(r.left / T)) * (std::ceil(r.bottom / T) - std::floor(r.top / T)) * T * T;
}

}  // namespace

bool VXMSkiaView::ghostLayersRunning() const { return ghostMove_.ghostLayers_ && ghostMove_.ghostLayers_->running(); }

bool VXMSkiaView::ghostLayersReady() const { return ghostMove_.ghostLayers_ && ghostMove_.ghostLayers_->finished(); }

double VXMSkiaView::ghostLayersDone() const {
  if (!ghostMove_.ghostLayers_ || ghostMove_.ghostLayers_->tilesTotal() == 0) return 0;
  return double(ghostMove_.ghostLayers_->tilesDone()) / double(ghostMove_.ghostLayers_->tilesTotal());
}

void VXMSkiaView::dropGhostLayers() {
  // The work ends on its own after the tiles it is drawing: no wait here.
  if (ghostMove_.ghostLayers_) ghostMove_.ghostLayers_->cancel();
  ghostMove_.ghostLayersKeyed_ = false;
  ghostMove_.ghostLayersEarly_ = false;
  ghostMove_.ghostLayersSel_.clear();
  ghostMove_.ghostLayersStates_.clear();
}

bool VXMSkiaView::ghostLayersOffsetNow(double* dx, double* dy) const {
  *dx = *dy = 0;
  if (ghostMove_.ghostLayersChanges_ == sceneChangeCount()) return true;
  const uint64_t now = scene_ ? scene_->content_state() : 0;
  if (now == 0) return false;
  for (const GhostLayersState& s : ghostMove_.ghostLayersStates_)
    if (s.state == now) {
      *dx = s.dx, *dy = s.dy;
      return true;
    }
  return false;
}

bool VXMSkiaView::ghostLayersKeyHolds(int w, int h, const gfx::Matrix& M) const {
  double dx = 0, dy = 0;
  return ghostMove_.ghostLayersKeyed_ && ghostMove_.ghostLayersSel_ == selection_ &&
         ghostMove_.ghostLayersCamera_ == M && ghostMove_.ghostLayersW_ == w && ghostMove_.ghostLayersH_ == h &&
         ghostLayersOffsetNow(&dx, &dy);
}

namespace {

// How long the view stays still before the layers are drawn ahead of a drag.
constexpr int kGhostAheadMs = 150;
// Layers with at least one tile in this many drawn are finished at the release.
constexpr std::size_t kGhostLayersWorthFinishing = 8;

}  // namespace

bool VXMSkiaView::ghostLayersAheadStill(bool layered) const {
  // Under the selection tool, with nothing else under way: the next press
  // may drag the selection.
  return ghostMove_.ghostLayersAhead && ghostMove_.settleFromGhost && scene_ && renderer_ && !selection_.empty() &&
         activeTool == "select" && !dragMoved && !marquee && !resizing && !rotating && !gestureGhost && !pathEdit &&
         !textEdit && !layered && !display_.pixelPreview_ && !display_.wireframe_;
}

void VXMSkiaView::startGhostLayersEarly() {
  ghostMove_.ghostEarlyPosted_ = false;
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  const gfx::Matrix M = cameraMatrix();
  // Still the state of the frame that posted it, nothing under way.
  if (!ghostLayersAheadStill(previewLayersActive()) || pendingMove || ghostMove_.ghostAheadSel_ != selection_ ||
      ghostMove_.ghostAheadChanges_ != sceneChangeCount() || !(ghostMove_.ghostAheadCamera_ == M) ||
      ghostMove_.ghostAheadW_ != w || ghostMove_.ghostAheadH_ != h || ghostLayersKeyHolds(w, h, M))
    return;
  VXMPerfScope scope("ghost layers early");
  prepareGhostLayers(w, h, M, true, true);
  ghostMove_.ghostLayersEarly_ = ghostLayersKeyHolds(w, h, M) && ghostMove_.ghostLayers_ &&
                                 (ghostMove_.ghostLayers_->running() || ghostMove_.ghostLayers_->finished());
  if (!ghostMove_.ghostLayersEarly_) dropGhostLayers();
}

bool VXMSkiaView::prepareGhostLayersAhead(int w, int h, const gfx::Matrix& M, bool layered, double t) {
  const bool still = ghostLayersAheadStill(layered);
  auto startWait = [this] {
    if (!ghostMove_.ghostAheadTimer_) {
      // A child of the view: it stops with the view and never outlives it.
      ghostMove_.ghostAheadTimer_ = new QTimer(this);
      ghostMove_.ghostAheadTimer_->setSingleShot(true);
      connect(ghostMove_.ghostAheadTimer_, &QTimer::timeout, this, [this] {
        ghostMove_.ghostAheadArmed_ = true;
        setNeedsRender();
      });
    }
    ghostMove_.ghostAheadTimer_->start(kGhostAheadMs);
  };
  if (!still || camera_.inZoomGesture(t)) {
    // The selection is new again at the next still frame.
    if (ghostMove_.ghostFrameSel_ != selection_) ghostMove_.ghostFrameSel_.clear();
    ghostMove_.ghostAheadArmed_ = false;
    // The end of a zoom gesture (the fit of a document just opened) draws
    // no frame of its own: the wait starts again, and its frame finds the
    // view still.
    if (still) startWait();
    return false;
  }
  // Layers started early keep the wait for the ghost's outlines; layers
  // hurried for a nudge's offset cover no other, and are drawn again once
  // the view is still.
  const bool held = ghostLayersKeyHolds(w, h, M);
  const bool partial = held && ghostMove_.ghostLayers_ && ghostMove_.ghostLayers_->hurried();
  if (held && !ghostMove_.ghostLayersEarly_ && !partial) return true;
  // A press waits for its drag's first frame (which starts them).
  if (pendingMove) return held;
  // Once the selection, the scene and the camera stayed as they are for a
  // moment (a pan, a zoom or an edit start the wait again; frames that
  // change none of them, a hover's, do not).
  const uint64_t changes = sceneChangeCount();
  const bool same = ghostMove_.ghostAheadTimer_ && ghostMove_.ghostAheadSel_ == selection_ &&
                    ghostMove_.ghostAheadChanges_ == changes && ghostMove_.ghostAheadCamera_ == M &&
                    ghostMove_.ghostAheadW_ == w && ghostMove_.ghostAheadH_ == h;
  if (!same) ghostMove_.ghostAheadArmed_ = false;
  // A selection other than the last still frame's: its layers start once
  // this frame is presented, where every picture is cut from the document
  // picture (a few milliseconds), so that an arrow key pressed soon after
  // finds them begun. The ghost's outlines wait for the view to be still.
  const bool newSelection = ghostMove_.ghostFrameSel_ != selection_;
  if (newSelection) ghostMove_.ghostFrameSel_ = selection_;
  if (newSelection && !held && !ghostMove_.ghostEarlyPosted_) {
    ghostMove_.ghostEarlyPosted_ = true;
    platform::MainQueue::shared().post([life = std::weak_ptr<VXMViewLife>(life_)] {
      if (auto l = life.lock(); l && l->view) l->view->startGhostLayersEarly();
    });
  }
  if (!ghostMove_.ghostAheadArmed_) {
    if (same && ghostMove_.ghostAheadTimer_->isActive()) return held;
    ghostMove_.ghostAheadSel_ = selection_;
    ghostMove_.ghostAheadChanges_ = changes;
    ghostMove_.ghostAheadCamera_ = M;
    ghostMove_.ghostAheadW_ = w, ghostMove_.ghostAheadH_ = h;
    startWait();
    return held;
  }
  ghostMove_.ghostAheadArmed_ = false;
  ghostMove_.ghostLayersEarly_ = false;
  prepareGhostMoveAhead(w, h, M);
  prepareGhostLayers(w, h, M, true);
  return true;
}

void VXMSkiaView::prepareGhostLayers(int w, int h, const gfx::Matrix& M, bool ahead, bool cutAll) {
  // Huge shapes take seconds of the processors to draw into layers, and their
  // commit stands on the tiles as they are instead (keepGhostFrameForCommit).
  if (!ghostMove_.settleFromGhost || !scene_ || !renderer_ || selection_.empty() || w < 1 || h < 1 || hugeSelected())
    return dropGhostLayers();
  // Layers hurried for a nudge's offset cover no other: they are drawn again.
  if (ghostLayersKeyHolds(w, h, M) && !(ghostMove_.ghostLayers_ && ghostMove_.ghostLayers_->hurried())) return;
  dropGhostLayers();
  ghostMove_.ghostLayersKeyed_ = true;
  ghostMove_.ghostLayersSel_ = selection_;
  ghostMove_.ghostLayersChanges_ = sceneChangeCount();
  if (const uint64_t state = scene_->content_state()) ghostMove_.ghostLayersStates_.push_back({state, 0, 0});
  ghostMove_.ghostLayersCamera_ = M;
  ghostMove_.ghostLayersW_ = w, ghostMove_.ghostLayersH_ = h;
  // The commit moves what was selected at the press (drawn ahead, the
  // press takes the selection as it is: the key holds it).
  if (!ahead && selection_.size() != origTransforms.size()) return;
  for (size_t i = 0; !ahead && i < selection_.size(); ++i)
    if (selection_[i] != origTransforms[i].first) return;
  // Only where the commit will draw most tiles again: the ink over a
  // quarter of the view (smaller commits are patched in before the frame).
  const svgscene::Rect ink = selectionWorldInkBBox();
  if (ink.empty()) return;
  const gfx::Rect device = M.mapRect(gfx::Rect::LTRB(ink.xmin, ink.ymin, ink.xmax, ink.ymax));
  if (!(device.width() * device.height() > 0.25 * double(w) * double(h))) return;
  // Bands whose layers would pass the budget if they covered what they may
  // (each moving one its ink within the margin, the one between or above
  // it the view) are collapsed into one: the moving content then stacks
  // over what lies between them until the tiles are in.
  // The budget of the upper layers' kept tiles: one moving layer over all
  // it may reach and one other over the view.
  const double margin = std::ceil(kGhostLayersMargin * std::max(w, h));
  const gfx::Rect grown = gfx::Rect::LTRB(-margin, -margin, w + margin, h + margin);
  const double viewPixels = ghostLayersTilePixels(gfx::Rect::WH(w, h));
  const double budget = ghostLayersTilePixels(grown) + viewPixels;
  gfx::Rect reach = device;
  if (!reach.intersect(grown)) return;
  const size_t mostBands = size_t(budget / (ghostLayersTilePixels(reach) + viewPixels));
  std::vector<gfx::PictureRef> sel, rest;
  svgscene::Rect held;
  size_t cut = 0;
  // What the moving layers may show: their reach, rounded out to their tiles.
  svgscene::Rect selectedNeed;
  gfx::Matrix inverse;
  if (M.invert(&inverse)) {
    const double T = VXMTileCache::kTileSize;
    const gfx::Rect world = inverse.mapRect(grown.outset(T, T));
    selectedNeed = {world.left, world.top, world.right, world.bottom};
  }
  if (!recordMovePictures(&sel, &rest, &held, &cut, false, mostBands, selectedNeed.empty() ? nullptr : &selectedNeed,
                          cutAll))
    return;
  // In paint order, as the live frame lays them.
  std::vector<VXMMoveLayers::Layer> layers;
  for (size_t i = 0; i < sel.size(); ++i) {
    if (i > 0 && i < rest.size()) layers.push_back({rest[i], false});
    layers.push_back({sel[i], true});
  }
  if (rest.size() > sel.size()) layers.push_back({rest.back(), false});
  auto settings = std::make_shared<const BaseLayerSettings>(baseLayerSettings(true));
  const gfx::PictureRef lowest = rest.empty() ? nullptr : rest.front();
  VXMTileCache::DrawBase under = [settings, lowest](gfx::Canvas* c, const gfx::Rect& area) {
    drawBaseLayersWith(*settings, c, c->getTotalMatrix(), area, true, [&](const gfx::Rect& a) {
      if (lowest) lowest->playbackCovered(c, a);
    });
  };
  VXMMoveLayers::Options o;
  o.width = w, o.height = h;
  o.camera = M;
  o.margin = int(margin);
  o.budgetPixels = budget;
  o.threads = ghostMove_.ghostLayerThreads > 0 ? ghostMove_.ghostLayerThreads : tileDrawThreads();
  o.idle = ghostMove_.ghostLayersIdle;
  o.tileHook = ghostMove_.ghostLayerTileHook;
  if (!ghostMove_.ghostLayers_) ghostMove_.ghostLayers_ = std::make_unique<VXMMoveLayers>();
  ghostMove_.ghostLayers_->start(o, std::move(under), std::move(layers));
}

bool VXMSkiaView::keepGhostFrameForCommit() {
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  const gfx::Matrix M = cameraMatrix();
  // Layers that show the scene after translations of the selection shown
  // from them hold the moving content that much further on.
  double ox = 0, oy = 0;
  const bool keyed = ghostLayersKeyHolds(w, h, M) && ghostLayersOffsetNow(&ox, &oy) &&
                     !(moveDuplicating && (ox != 0 || oy != 0));
  ghostMove_.ghostCommitDx_ = M.a * (ghostDelta.x + ox) + M.c * (ghostDelta.y + oy);
  ghostMove_.ghostCommitDy_ = M.b * (ghostDelta.x + ox) + M.d * (ghostDelta.y + oy);
  // Not done by the release (a short drag, few processors): what is left
  // of them is drawn now, at the frames' priority and for this offset only,
  // while the model takes the commit; the frame is laid once it is in
  // (finishGhostFrameForCommit). The tiles' road draws about as much before
  // the frame (every tile the selection touches, and it touches most: over
  // a quarter of the view), and its frame is the settled one: layers barely
  // begun (under an eighth of their tiles) are not worth finishing, nor are
  // those past their reach or their budget. The tiles are then drawn before
  // the next frame instead.
  // Layers of huge shapes are finished only when they are done already.
  const bool huge = hugeSelected();
  const bool begun =
      ghostMove_.ghostLayers_ && (ghostMove_.ghostLayers_->finished() ||
                                  (!huge && ghostMove_.ghostLayers_->tilesDone() * kGhostLayersWorthFinishing >=
                                                ghostMove_.ghostLayers_->tilesTotal()));
  ghostMove_.ghostCommitPending_ =
      begun && keyed && ghostMove_.settleFromGhost && scene_ && renderer_ && !display_.pixelPreview_ &&
      !display_.wireframe_ && ghostMove_.ghostLayers_->hasten(ghostMove_.ghostCommitDx_, ghostMove_.ghostCommitDy_);
  // The frame is laid on threads of its own as soon as the tiles are in,
  // while the model takes the commit (finishGhostFrameForCommit takes it).
  if (ghostMove_.ghostCommitPending_)
    ghostMove_.ghostLayers_->composeAhead(ghostMove_.ghostCommitDx_, ghostMove_.ghostCommitDy_, moveDuplicating,
                                          tileDrawThreads());
  else
    dropGhostLayers();
  ghostMove_.settleLater_ = ghostMove_.ghostCommitPending_;
  // A selection of huge shapes (a path of a million segments) takes seconds
  // of the processors to draw in tiles or layers: with no layers ready, the
  // tiles as they are stand as the frame (the content where it was, the
  // outlines where it goes) while the commit's tiles are drawn off the main
  // thread.
  if (!ghostMove_.ghostCommitPending_ && huge && scene_ && renderer_ && !display_.pixelPreview_ &&
      !display_.wireframe_ && w > 0 && h > 0) {
    auto surface = gfx::Surface::MakeRaster(w, h);
    if (surface &&
        tiles_.compose(surface->getCanvas(), w, h, M, false, [](gfx::Canvas*, const gfx::Rect&) {}, 1, surface.get())) {
      ghostMove_.settleLaid_.reset();
      ghostMove_.settleFrame_ = surface->makeImageSnapshot();
      ghostMove_.settleCamera_ = M;
      ghostMove_.settleLater_ = ghostMove_.settleFrame_ != nullptr;
    }
  }
  // The commit's tiles are drawn again only once the layers are in: they
  // would take processors from them.
  tiles_.holdLater(ghostMove_.ghostCommitPending_);
  return ghostMove_.ghostCommitPending_;
}

void VXMSkiaView::finishGhostFrameForCommit() {
  if (!ghostMove_.ghostCommitPending_) return;
  ghostMove_.ghostCommitPending_ = false;
  ghostMove_.settleLater_ = false;
  VXMPerfScope scope("ghost layers laid");
  // The commit took the road that draws its tiles off the main thread
  // (else they are in already, and nothing needs to stand for them).
  if (tiles_.pendingWork() && ghostMove_.ghostLayers_->finish()) {
    ghostMove_.settleLaid_.reset();
    ghostMove_.settleFrame_ = ghostMove_.ghostLayers_->composeImage(
        ghostMove_.ghostCommitDx_, ghostMove_.ghostCommitDy_, moveDuplicating, tileDrawThreads());
    ghostMove_.settleCamera_ = cameraMatrix();
  }
  dropGhostLayers();
  tiles_.holdLater(false);
}

namespace {

// The scene states a move's layers stand for, at most.
constexpr std::size_t kGhostLayersStates = 64;

}  // namespace

bool VXMSkiaView::showTranslationFromLayers() {
  if (!ghostMove_.settleFromGhost || !scene_ || !renderer_ || !ghostMove_.ghostLayers_ || display_.pixelPreview_ ||
      display_.wireframe_ || layeredPreviews_.previewLayers_ || previewTx_ || pendingMove || resizing || rotating ||
      gestureGhost || pathEdit || textEdit || xformTool)
    return false;
  VXMSkiaMasterProviding* model = activeModel();
  const VXMSceneTranslation* t = model ? model->masterLastTranslation() : nullptr;
  const uint64_t now = scene_->content_state();
  // The edit is that translation, from the state the caches show.
  if (!t || now == 0 || t->after != now || t->before != shown_.state || !cachesAsShown()) return false;
  // A redo back to the kept generation shows it as it was, exactly.
  if (keptPic_.state == now && tiles_.keptToken() == now && keptPic_.fullDraws == renderer_->fullDraws) return false;
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  const gfx::Matrix M = cameraMatrix();
  if (!ghostMove_.ghostLayersKeyed_ || ghostMove_.ghostLayersSel_ != selection_ ||
      !(ghostMove_.ghostLayersCamera_ == M) || ghostMove_.ghostLayersW_ != w || ghostMove_.ghostLayersH_ != h)
    return false;
  std::vector<uint64_t> moving = ghostMove_.ghostLayersSel_;
  std::sort(moving.begin(), moving.end());
  if (moving != t->moved) return false;
  // Where the layers show the state before.
  const GhostLayersState* from = nullptr;
  for (const GhostLayersState& s : ghostMove_.ghostLayersStates_)
    if (s.state == t->before) from = &s;
  if (!from) return false;
  const double ox = from->dx + t->dx, oy = from->dy + t->dy;
  const double kx = M.a * ox + M.c * oy, ky = M.b * ox + M.d * oy;
  if (!ghostMove_.ghostLayers_->reaches(kx, ky)) return false;
  VXMPerfScope scope("translation from layers");
  // Tiles still drawn for an edit before show the state before.
  tiles_.cancelPending();
  // Layers still drawn (a key pressed soon after the selection was made):
  // what is left of them for this offset is drawn now, at the frames'
  // priority and on this thread too. The tiles' road would first record
  // every moved element, then draw as much.
  if (!ghostMove_.ghostLayers_->covers(kx, ky) &&
      !(ghostMove_.ghostLayers_->running() && ghostMove_.ghostLayers_->hasten(kx, ky) &&
        ghostMove_.ghostLayers_->finish() && ghostMove_.ghostLayers_->covers(kx, ky)))
    return false;
  // Laid from the layers each frame while it stands: their tiles are held,
  // not laid into an image first.
  std::shared_ptr<const VXMLaidLayers> laid = ghostMove_.ghostLayers_->laidAt(kx, ky, false);
  if (!laid) return false;
  ghostMove_.settleFrame_.reset();
  ghostMove_.settleLaid_ = std::move(laid);
  ghostMove_.settleCamera_ = M;
  ghostMove_.settleFromTranslation_ = true;
  if (ghostMove_.ghostLayersStates_.size() < kGhostLayersStates) ghostMove_.ghostLayersStates_.push_back({now, ox, oy});
  // The chrome measured for the state before (or already moved from one),
  // moved on by this offset.
  TranslationChrome& C = ghostMove_.translationChrome_;
  if (selChrome_.selEdgeValid_ && selChrome_.selEdgeEpoch_ == shown_.picEpoch &&
      selChrome_.selEdgeChanges_ == shown_.sceneChanges && selChrome_.selEdgeSel_ == selection_) {
    C = TranslationChrome{};
    C.valid = true;
    C.edgeGen = selChrome_.selEdgeGen_;
    C.cage = selChrome_.cageInkValid_ && selChrome_.cageInkEpoch_ == shown_.picEpoch &&
             selChrome_.cageInkChanges_ == shown_.sceneChanges && selChrome_.cageInkSel_ == selection_;
    C.cageBox = selChrome_.cageInkBox_;
  } else if (!(C.valid && selChrome_.selEdgeGen_ == C.edgeGen)) {
    C = TranslationChrome{};
  }
  C.dx += t->dx, C.dy += t->dy;
  ghostMove_.translationPending_ = true;
  ghostMove_.translationPosted_ = false;
  ghostMove_.translationAfter_ = now;
  ghostMove_.hugeCommitHeld_ = false;
  ++ghostMove_.translationsFromLayers_;
  return true;
}

bool VXMSkiaView::holdHugeMoveRecording() {
  // The frame that stands is the tiles as they were (a huge selection draws
  // no move layers).
  if (!ghostMove_.settleLater_ || !ghostMove_.settleFrame_ || ghostMove_.settleLaid_ || ghostMove_.translationPending_ ||
      !hugeSelected() || !scene_ || !renderer_ || layeredPreviews_.previewLayers_ || previewTx_)
    return false;
  ghostMove_.settleLater_ = false;
  ghostMove_.settleFromTranslation_ = false;
  ghostMove_.translationChrome_ = TranslationChrome{};
  ghostMove_.translationPending_ = true;
  ghostMove_.translationPosted_ = false;
  ghostMove_.translationAfter_ = scene_->content_state();
  ghostMove_.hugeCommitHeld_ = true;
  return true;
}

void VXMSkiaView::finishTranslationEdit(bool later) {
  ghostMove_.translationPosted_ = false;
  if (!ghostMove_.translationPending_) return;
  // Another edit's notice still waits: it takes this one along.
  if (later && (!scene_ || sceneChangeCount() != frame_.mutatedChanges_ ||
                scene_->content_state() != ghostMove_.translationAfter_))
    return;
  ghostMove_.translationPending_ = false;
  VXMPerfScope scope("translation patched in");
  if (!keepOrSwapGeneration(false)) patchEdits(false, later);
  if (!tiles_.pendingWork()) dropSettleFrame();
  noteCachesShown();
  setNeedsRender();
}
