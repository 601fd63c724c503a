// The document picture: the bound scene recorded once over the visible area
// plus a margin, replayed every frame until an edit, a request outside its
// rectangle or a change of the zoom-dependent parts makes it wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/shader.h"
#include "scene/geometry/geom.h"

namespace svgscene {
class SceneRenderer;
}

// Zoom bucket of z: the exponent of the power of two at or below z, within -15 … 16.
int32_t vxmZoomBucket(double z);

class VXMDocPicture {
 public:
  gfx::PictureRef picture;
  uint64_t epoch = 0;            // raised at every recording
  svgscene::Rect rect;           // recorded world rect; empty: the whole document
  double recordedNeedW = 0;
  bool recordTight = false;      // record exactly the next request, without a margin
  double nsUnit = 1;
  bool hasNS = false;
  bool hasPlaced = false;
  int32_t placedBucket = 0;
  bool placedStale = false;
  int64_t unsupportedCount = 0;
  std::string lastDetail;        // detail of the last "RECORD doc picture" event

  // Edits since the recording, each as the world rectangle it changed (a
  // device-pixel clip of the scale it was made at) and a culled recording of
  // what is there now: replayed over the picture, in order, under that clip.
  struct Patch {
    gfx::Rect clip;
    gfx::PictureRef picture;
  };
  std::vector<Patch> patches;
  // The whole document as it is now, when a recording says it: the picture
  // itself, or after edits spliced into it the spliced picture (their
  // patches replay it); null once a patch holds only a culled recording.
  gfx::PictureRef current;
  double patchScale = 0;  // the camera scale the patches' clips were made for
  static constexpr size_t kMaxPatches = 64;

  void drop() {
    picture.reset();
    current.reset();
    patches.clear();
  }

  // Makes sure the picture exists and covers request (empty: the whole
  // document). unit is the non-scaling stroke unit; now and gestureUntil tell
  // whether a zoom gesture is running; threads, how many threads the
  // recording may take (SceneRenderer::record). Answers whether it recorded.
  bool ensureCovering(svgscene::SceneRenderer* renderer, const svgscene::Rect& request, double unit, double now,
                      double gestureUntil, int threads = 1);
};

// The document recording with the elements of edits (a recording of the
// recorded elements alone, each marked) in place of their calls: null when
// one of them is not marked once in both.
gfx::PictureRef vxmSpliceEdits(const gfx::PictureRef& document, const gfx::PictureRef& edits,
                               const std::vector<uint64_t>& recorded);
// The same with the elements recorded in several pictures: recorded[i]'s
// calls are in pictures[pictureOf[i]].
gfx::PictureRef vxmSpliceEdits(const gfx::PictureRef& document, const std::vector<gfx::PictureRef>& pictures,
                               const std::vector<uint32_t>& pictureOf, const std::vector<uint64_t>& recorded);
