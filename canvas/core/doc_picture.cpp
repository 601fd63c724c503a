/*
 * Keeps one recording of the scene and decides when it can no longer be replayed. ensureCovering
 * first drops a picture that no longer fits the stroke unit, the zoom bucket or the requested
 * area, then records a new one if none is left. What the recording contained is stored with it and
 * steers the next call's checks. vxmSpliceEdits builds a new picture from an old one by exchanging
 * the calls of marked elements.
 */
#include "canvas/core/doc_picture.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "gfx/picture.h"
#include "platform/core/perf_trace.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

int32_t vxmZoomBucket(double z) {
  // The negated test also catches NaN, which compares false with everything.
  if (!(z > 0) || !std::isfinite(z)) return 0;
  // Halving or doubling until z lies in [1, 2) counts the exponent: 5 goes to 2.5 and 1.25 for 2,
  // and 0.3 goes to 0.6 and 1.2 for -2.
  int32_t n = 0;
  while (z >= 2 && n < 16) z /= 2, ++n;
  while (z < 1 && n > -15) z *= 2, --n;
  return n;
}

bool VXMDocPicture::ensureCovering(svgscene::SceneRenderer* renderer, const svgscene::Rect& r, double unit,
                                   double now, double gestureUntil, int threads) {
  if (!renderer || !renderer->scene) return false;
  const double u = unit > 0 && std::isfinite(unit) ? unit : 1;
  const bool inGesture = now < gestureUntil;
  const int32_t bucket = vxmZoomBucket(1 / u);
  // Non-scaling strokes are recorded at one unit, so any change of unit spoils them, even during a
  // gesture.
  if (picture && hasNS && nsUnit != u) picture.reset();
  // Placed graphics depend only on the bucket. During a gesture the old picture is kept and marked
  // stale, which avoids recording at each bucket crossed.
  if (picture && hasPlaced && bucket != placedBucket) {
    if (inGesture)
      placedStale = true;
    else
      picture.reset();
  }
  // The stale mark outlives a return to the old bucket, so the first call after the gesture
  // records anew.
  if (picture && placedStale && !inGesture) picture.reset();
  // An empty rect means the whole document was recorded, which covers any request. An empty
  // request asks for the whole document, so a bounded picture never covers it.
  if (picture && !rect.empty()) {
    const bool inside = !r.empty() && r.xmin >= rect.xmin && r.ymin >= rect.ymin && r.xmax <= rect.xmax &&
                        r.ymax <= rect.ymax;
    if (!inside) picture.reset();
  }
  if (picture) return false;

  svgscene::Rect rec;
  if (recordTight && !r.empty()) {
    rec = r;
  } else if (!r.empty()) {
    const double w = r.width(), h = r.height();
    // A need more than 5% wider than the last one, as when zooming out, doubles the margin. A
    // width of 100 records 200; a following width of 120 exceeds 105 and records 360.
    const double g = !rect.empty() && w > 1.05 * recordedNeedW ? 1.0 : 0.5;
    rec = {r.xmin - g * w, r.ymin - g * h, r.xmax + g * w, r.ymax + g * h};
    recordedNeedW = w;
  }
  rect = rec;
  placedStale = false;
  // The patches belong to the picture being replaced; the new one is recorded from the scene as it
  // stands.
  patches.clear();

  const uint64_t start = vxm_perf_now();
  renderer->prime_image_textures(nullptr);
  // Room for the calls of every element the drawing was read with (a shape
  // makes three or four: its save, fill, stroke and restore) and for their
  // marks: recorded into vectors that double as they grow, the calls of
  // 10,000 shapes were moved to fresh memory a dozen times over.
  const size_t elements = size_t(std::max<int32_t>(std::as_const(*renderer->scene).document().elements, 0));
  gfx::PictureRecorder recorder;
  const gfx::Rect cull = gfx::Rect::LTRB(-1e7, -1e7, 1e7, 1e7);
  recorder.beginRecording(cull, 4 * elements, elements);
  renderer->strokeUnit = u;
  // Each element's calls are marked, so that edits can be spliced in.
  renderer->markElements = true;
  const svgscene::DrawResult res = renderer->record(recorder, cull, rec, threads);
  // Cleared again so that later uses of this renderer do not mark elements.
  renderer->markElements = false;
  picture = recorder.finishRecordingAsPicture();
  current = picture;

  char detail[160];
  std::snprintf(detail, sizeof detail, "%d shapes %d texts %d placed | rec %.0fx%.0f%s culled %ld", res.shapesDrawn,
                res.textsDrawn, res.placedGraphicsDrawn, rec.empty() ? 0.0 : rec.width(),
                rec.empty() ? 0.0 : rec.height(), recordTight && !r.empty() ? " TIGHT" : "", long(res.culled));
  lastDetail.assign(detail, std::min<size_t>(127, std::strlen(detail)));
  vxm_perf_end(start, "RECORD doc picture", lastDetail.c_str());

  nsUnit = u;
  // Scenes without such strokes or placed graphics skip the matching checks above and survive
  // zooming.
  hasNS = res.nonScalingStrokes > 0;
  hasPlaced = res.placedGraphicsDrawn > 0;
  placedBucket = bucket;
  ++epoch;
  unsupportedCount = res.unsupportedCount;
  return true;
}

gfx::PictureRef vxmSpliceEdits(const gfx::PictureRef& document, const gfx::PictureRef& edits,
                               const std::vector<uint64_t>& recorded) {
  if (!edits) return nullptr;
  // All indices are 0, pointing each element at the single picture.
  return vxmSpliceEdits(document, {edits}, std::vector<uint32_t>(recorded.size(), 0), recorded);
}

gfx::PictureRef vxmSpliceEdits(const gfx::PictureRef& document, const std::vector<gfx::PictureRef>& pictures,
                               const std::vector<uint32_t>& pictureOf, const std::vector<uint64_t>& recorded) {
  if (!document || pictureOf.size() != recorded.size()) return nullptr;
  std::vector<gfx::Picture::Splice> splices;
  splices.reserve(recorded.size());
  for (size_t i = 0; i < recorded.size(); ++i) {
    const gfx::PictureRef& edits = pictureOf[i] < pictures.size() ? pictures[pictureOf[i]] : nullptr;
    gfx::Picture::Splice s;
    // One element without a marked range in either picture fails the whole splice, so no
    // half-edited picture is returned.
    if (!edits || !document->markedRange(recorded[i], &s.at) || !edits->markedRange(recorded[i], &s.from))
      return nullptr;
    s.source = edits;
    splices.push_back(std::move(s));
  }
  return gfx::Picture::spliced(document, std::move(splices));
}
