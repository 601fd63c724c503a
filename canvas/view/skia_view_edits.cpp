// Edits under the cached document picture and tiles. A bounded edit is
// patched in: what it changed (where the touched elements drew, and where
// they draw now) is recorded again, culled to that place, and replayed over
// the picture under a device-pixel clip; the cached tiles it touches are
// redrawn inside that clip only. So the frame after a one-shape edit costs a
// culled recording and a few small redraws, whatever the drawing's size.
// Edits of unknown reach drop the picture and the tiles they may touch.
#include <algorithm>
#include <set>
#include <vector>

#include "canvas/core/chrome.h"
#include "canvas/core/huge_outlines.h"
#include "canvas/view/skia_view.h"
#include "gfx/picture.h"
#include "platform/core/perf_trace.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

void VXMSkiaView::dropTilesOfEdits(bool pageChanged) {
  if (!renderer_) return;
  svgscene::SceneRenderer& r = *renderer_;
  const bool unknown = r.dirtyUnknown, limited = r.dirtyAreaLimited;
  const svgscene::Rect area = r.dirtyArea;
  const svgscene::Rect dirty = r.take_dirty();
  if (unknown || pageChanged) {
    tiles_.dropShown();
    return;
  }
  if (!dirty.empty()) tiles_.dropWorldRect(gfx::Rect::LTRB(dirty.xmin, dirty.ymin, dirty.xmax, dirty.ymax));
  // Outside the area the renderer drew last, it cannot know what the edit changed.
  if (limited)
    tiles_.dropOutsideWorldRect(area.empty() ? gfx::Rect() : gfx::Rect::LTRB(area.xmin, area.ymin, area.xmax, area.ymax));
}

namespace {
// Past this share of the view, an edit's region is drawn afresh instead of mended.
constexpr double kMaxPatchShare = 0.25;
}  // namespace


// While edits wait (the renderer holds them), what was noted stays: the
// caches still show it until they change, and cachesAsShown sees that.
void VXMSkiaView::noteCachesShown() {
  if (!scene_ || !renderer_) {
    shown_ = ShownCaches();
    return;
  }
  const svgscene::SceneRenderer& r = *renderer_;
  if (layeredPreviews_.previewLayers_ || previewTx_ || !r.pendingDirty.empty() || r.dirtyUnknown ||
      !r.dirtyRect.empty() || r.dirtyAreaLimited || !r.recolorNids.empty())
    return;
  // Every edit the renderer was told of is in the picture and the tiles.
  shown_.state = scene_->content_state();
  shown_.tileChanges = tiles_.changeCount();
  shown_.picEpoch = docPic_.epoch;
  shown_.picture = docPic_.picture.get();
  shown_.patches = docPic_.patches.size();
  shown_.fullDraws = r.fullDraws;
  shown_.sceneChanges = sceneChangeCount();
  shown_.structure = scene_->structure_revision();
}

VXMSkiaView::KeptMeasures VXMSkiaView::takeShownMeasures() {
  if (!scene_ || shown_.state == 0 || scene_->structure_revision() != shown_.structure) return {};
  KeptMeasures k = selChrome_.takeMeasures(shown_.picEpoch, shown_.sceneChanges);
  k.scene = scene_;
  k.state = shown_.state;
  k.structure = shown_.structure;
  return k;
}

void VXMSkiaView::giveBackMeasures(KeptMeasures&& k) {
  if (!scene_ || k.scene != scene_ || k.state == 0 || k.state != scene_->content_state() ||
      k.structure != scene_->structure_revision())
    return;
  selChrome_.giveBack(std::move(k), docPic_.epoch, sceneChangeCount());
}

void VXMSkiaView::restampShownMeasures() {
  if (!scene_ || scene_->structure_revision() != shown_.structure) return;
  const uint64_t changes = sceneChangeCount();
  selChrome_.restamp(shown_.picEpoch, docPic_.epoch, shown_.sceneChanges, changes);
  shown_.sceneChanges = changes;
}

bool VXMSkiaView::cachesAsShown() const {
  return shown_.state != 0 && renderer_ && shown_.tileChanges == tiles_.changeCount() &&
         shown_.picEpoch == docPic_.epoch && shown_.picture == docPic_.picture.get() &&
         shown_.patches == docPic_.patches.size() && shown_.fullDraws == renderer_->fullDraws;
}

// The renderer's records only grow between full draws, so while there was
// none since a generation was shown they still hold where its elements
// drew: showing it again and forgetting the edits back to it keeps the dirty
// region of later edits whole.
bool VXMSkiaView::keepOrSwapGeneration(bool pageChanged) {
  if (!scene_ || !cachesAsShown()) return false;
  svgscene::SceneRenderer& r = *renderer_;
  const uint64_t now = scene_->content_state();
  if (now == shown_.state && !pageChanged) {
    // Edits that came back to what is shown (an undo and its redo at once,
    // or the undo of a translation shown from the move's layers).
    r.forget_edits();
    restampShownMeasures();
    return true;
  }
  if (now != 0 && !pageChanged && keptPic_.state == now && tiles_.keptToken() == now &&
      keptPic_.fullDraws == r.fullDraws) {
    VXMDocPicture back = std::move(keptPic_.picture);
    keptPic_ = {shown_.state, std::move(docPic_), r.fullDraws};
    docPic_ = std::move(back);
    // What is cached against the picture's epoch is measured again.
    docPic_.epoch = std::max(docPic_.epoch, keptPic_.picture.epoch) + 1;
    tiles_.swapGeneration(now, shown_.state);
    r.forget_edits();
    outline_.outlinePic_.reset();
    ghostMove_.noteGenerationShownAgain();
    // The selection's measures of that state come back with it.
    giveBackMeasures(selChrome_.swapKeptMeasures(takeShownMeasures()));
    return true;
  }
  keptPic_ = {shown_.state, docPic_, r.fullDraws};
  tiles_.keepGeneration(shown_.state);
  selChrome_.swapKeptMeasures(takeShownMeasures());
  return false;
}

void VXMSkiaView::documentEdited(bool pageChanged) {
  layeredPreviews_.patchTaken();
  // A huge move's commit held for after its frame: the notice of that same
  // edit adds nothing to it.
  if (ghostMove_.translationPending_ && ghostMove_.hugeCommitHeld_ && !pageChanged && scene_ &&
      scene_->content_state() == ghostMove_.translationAfter_)
    return;
  if (!pageChanged && holdHugeMoveRecording()) return;
  // The kept live frame's commit: its tiles are drawn off the main thread.
  const bool later = ghostMove_.takeSettleLater();
  // A translation shown from the move's layers and not patched in yet: the
  // renderer holds it with this edit, which takes it along (or comes back
  // to what the caches show); its frame goes.
  if (ghostMove_.takeTranslationPending()) {
    tiles_.cancelPending();
    dropSettleFrame();
  }
  if (layeredPreviews_.previewLayers_) {
    // The layers draw the open preview; its region waits for the preview's end.
    if (previewTx_ && !pageChanged) return;
    clearPreviewLayers();
  }
  if (!pageChanged && !later && showTranslationFromLayers()) return;
  if (!keepOrSwapGeneration(pageChanged)) patchEdits(pageChanged, later);
  if (!tiles_.pendingWork()) dropSettleFrame();
  noteCachesShown();
}

void VXMSkiaView::patchEdits(bool pageChanged, bool later) {
  // Tiles still drawn for a commit are superseded by any other edit that
  // changes something (one that comes back to what is shown does not),
  // before anything is recorded.
  if (!later) tiles_.cancelPending();
  outline_.outlinePic_.reset();
  if (!renderer_) {
    docPic_.drop();
    tiles_.dropAll();
    return;
  }
  svgscene::SceneRenderer& r = *renderer_;
  // What was kept of the tiles' drawings part way serves only the next edit
  // of the same kind: any other road forgets it.
  struct ForgetUnders {
    VXMTileCache& tiles;
    bool keep = false;
    ~ForgetUnders() {
      if (!keep) tiles.dropUnders();
    }
  } unders{tiles_};
  const gfx::PictureRef before = docPic_.current;
  const gfx::Matrix M = cameraMatrix();
  const bool patchable = !pageChanged && !r.dirtyUnknown && docPic_.picture && !display_.wireframe_ &&
                         !display_.pixelPreview_ && M.isScaleTranslate() && M.a > 0 &&
                         docPic_.patches.size() < VXMDocPicture::kMaxPatches &&
                         (docPic_.patches.empty() || docPic_.patchScale == M.a);
  // The edited elements recorded alone and spliced into the recording of the
  // whole document, when it still says what the document is: no walk of the
  // other elements. Else a culled recording of everything in the region.
  svgscene::Rect landing;
  svgscene::SceneRenderer::EditRecording edit;
  gfx::PictureRef spliced;
  if (patchable && docPic_.current) {
    VXMPerfScope scope("RECORD edited");
    r.strokeUnit = nonScalingStrokeUnit();
    // Many edited elements (a moved selection) are recorded on the tile
    // threads' count of threads.
    if (r.record_edited_apart(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7), docPic_.rect, &edit, gfx::Picture::kMaxSplices,
                              tileDrawThreads()))
      spliced = vxmSpliceEdits(docPic_.current, edit.pictures, edit.pictureOf, edit.recorded);
    if (spliced) landing = edit.landing;
  }
  if (!patchable || (!spliced && !r.pending_bounds(&landing))) {
    docPic_.drop();
    dropTilesOfEdits(pageChanged);
    return;
  }
  const bool limited = r.dirtyAreaLimited;
  const svgscene::Rect area = r.dirtyArea;
  // Spliced edits of many elements: their own boxes, old and new, rather
  // than the one rectangle around them all.
  std::vector<gfx::Rect> boxes;
  if (spliced && !r.dirtyBoxesFull && r.dirtyBoxes.size() + edit.landings.size() <= r.kMaxDirtyBoxes) {
    boxes.reserve(r.dirtyBoxes.size() + edit.landings.size());
    for (const svgscene::Rect& b : r.dirtyBoxes) boxes.push_back(gfx::Rect::LTRB(b.xmin, b.ymin, b.xmax, b.ymax));
    for (const svgscene::Rect& b : edit.landings) boxes.push_back(gfx::Rect::LTRB(b.xmin, b.ymin, b.xmax, b.ymax));
  }
  svgscene::Rect dirty = r.take_dirty();
  dirty.add_rect(landing);
  // Draws the base layer of a mended tile with pic as the document.
  const bool scenePresent = scene_ != nullptr;
  auto baseOf = [&](const gfx::PictureRef& pic) -> VXMTileCache::DrawBase {
    return [this, scenePresent, pic](gfx::Canvas* c, const gfx::Rect& a) {
      drawBaseLayers(c, c->getTotalMatrix(), a, scenePresent, [&](const gfx::Rect& pa) { pic->playbackCovered(c, pa); });
    };
  };
  if (!dirty.empty()) {
    const gfx::Rect world = gfx::Rect::LTRB(dirty.xmin, dirty.ymin, dirty.xmax, dirty.ymax);
    // Two device pixels of slack for anti-aliasing; the recording reaches two further.
    constexpr double kSlack = 2;
    const gfx::Rect clip = tiles_.mendClipWorldRect(world, kSlack);
    if (clip.isEmpty()) {
      // No tiles yet: nothing to mend, the next recording draws it all.
      docPic_.drop();
      tiles_.dropShown();
      return;
    }
    // A large region is drawn afresh, on the tile threads.
    const gfx::Rect device = M.mapRect(clip);
    if (device.width() * device.height() > kMaxPatchShare * camera_.drawableW * camera_.drawableH) {
      if (spliced) {
        // The spliced recording is the document now: it is not recorded again.
        r.keep_edited(edit);
        docPic_.picture = docPic_.current = spliced;
        docPic_.patches.clear();
        ++docPic_.epoch;
      } else {
        docPic_.drop();
      }
      const auto dropOutside = [&] {
        if (limited)
          tiles_.dropOutsideWorldRect(area.empty() ? gfx::Rect()
                                                   : gfx::Rect::LTRB(area.xmin, area.ymin, area.xmax, area.ymax));
      };
      if (spliced && !boxes.empty() && later) {
        // Off the main thread, while the commit's live frame stands: the
        // tiles the boxes touch, afresh.
        dropOutside();
        // Tiles of huge shapes are not waited for when the work is cancelled.
        tiles_.redrawWorldRectsLater(boxes, kSlack, settleDrawBase(spliced, scenePresent), tileDrawThreads(),
                                     settleDone(), hugeSelected());
        return;
      }
      // The first call the edit changed: the tiles drawn afresh keep their
      // pixels as the calls before it leave them, and the next edit that
      // leaves those calls as they are (another step of the same slider on
      // a group spread over the page) takes each tile up from there.
      const uint32_t at = spliced && before ? spliced->firstDifference(*before) : 0;
      if (spliced && !boxes.empty() && at > 0 && spliced->resumableAt(at)) {
        constexpr double kDropShare = 0.6;
        VXMPerfScope scope("mend tiles");
        unders.keep = true;
        tiles_.mendWorldRectsUnder(boxes, kSlack, baseOf(spliced), underBaseOf(spliced, at, scenePresent),
                                   tileDrawThreads(), kDropShare);
      } else if (spliced && !boxes.empty()) {
        // Only the elements' boxes are drawn again, in the tiles they leave
        // mostly as they were; the tiles they mostly cover are drawn afresh.
        constexpr double kDropShare = 0.6;
        VXMPerfScope scope("mend tiles");
        tiles_.mendWorldRects(boxes, kSlack, baseOf(spliced), tileDrawThreads(), kDropShare);
      } else {
        tiles_.dropWorldRect(clip);
      }
      dropOutside();
      return;
    }
    gfx::PictureRef patch = spliced;
    if (spliced) {
      r.keep_edited(edit);
      docPic_.current = spliced;
    } else {
      const gfx::Rect cull = clip.outset(kSlack / M.a, kSlack / M.a);
      gfx::PictureRecorder rec;
      r.strokeUnit = nonScalingStrokeUnit();
      VXMPerfScope scope("RECORD patch");
      r.draw_patch(rec.beginRecording(gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7)),
                   svgscene::Rect{cull.left, cull.top, cull.right, cull.bottom});
      patch = rec.finishRecordingAsPicture();
      docPic_.current.reset();  // the patch holds only the region
    }
    // Earlier patches inside the new one's clip are wholly drawn over by it.
    std::vector<VXMDocPicture::Patch>& patches = docPic_.patches;
    patches.erase(std::remove_if(patches.begin(), patches.end(),
                                 [&](const VXMDocPicture::Patch& p) { return clip.contains(p.clip); }),
                  patches.end());
    patches.push_back({clip, patch});
    docPic_.patchScale = M.a;
    ++docPic_.epoch;  // what is cached against the picture (boxes, outlines) is stale
    // Inside the clip the new patch covers everything: a mended tile draws only it.
    VXMPerfScope scope("mend tiles");
    tiles_.mendWorldRect(world, kSlack, baseOf(patches.back().picture), tileDrawThreads());
  }
  if (limited)
    tiles_.dropOutsideWorldRect(area.empty() ? gfx::Rect() : gfx::Rect::LTRB(area.xmin, area.ymin, area.xmax, area.ymax));
}

VXMTileCache::DrawBaseUnder VXMSkiaView::underBaseOf(const gfx::PictureRef& pic, uint32_t at, bool scenePresent) const {
  return [this, pic, at, scenePresent](gfx::Canvas* c, const gfx::Rect& a, VXMTileCache::UnderDraw& u) {
    drawBaseLayers(c, c->getTotalMatrix(), a, scenePresent, [&](const gfx::Rect& pa) {
      const VXMTileCache::Under* from = u.from;
      if (from && from->image && from->at <= at && pic->resumableAt(from->at) &&
          pic->callsBefore(from->at) == from->token) {
        // The pixels as the calls before from->at left them, then the rest.
        c->save();
        c->resetMatrix();
        gfx::Paint copy;
        copy.setBlendMode(gfx::BlendMode::Src);
        c->drawImage(from->image, 0, 0, {}, &copy);
        c->restore();
        if (pic->playbackCoveredFrom(c, pa, from->at)) {
          u.keep = *from;
          u.resumed = true;
          return;
        }
      }
      const uint64_t token = pic->callsBefore(at);
      pic->playbackCoveredTelling(c, pa, at, [&] { u.keep = {token, at, u.surface->makeImageSnapshot()}; });
    });
  };
}

void VXMSkiaView::previewEdited(const svgscene::Transaction& tx) {
  if (!renderer_) return dropDocument();
  // The page-layout text frames found for the picture before stay the
  // scene's frames through a preview of attribute edits alone (a drag's path
  // data): they follow the epoch it raises.
  const bool framesKept = selChrome_.textFramesEpoch_ == docPic_.epoch && vxm_changes_keep_text_frames(tx.changes());
  const svgscene::TouchedNids touched = tx.changes().touched();
  renderer_->on_change(tx.changes(), svgscene::kNoticeCommit, touched);
  if (previewInLayers(touched)) {
    ++docPic_.epoch;  // what is cached against the picture (selection outlines) is stale
  } else {
    documentEdited(false);
  }
  if (framesKept) selChrome_.noteTextFramesEpoch(docPic_.epoch);
}
