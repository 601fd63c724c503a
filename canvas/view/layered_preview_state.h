// The live previews drawn from layers on the canvas
// (skia_view_preview_layers.cpp, skia_view_live_previews.cpp): the preview's
// layers and how the last frame laid them, the live move's rasterised
// layers and the camera they were drawn for. The knobs without a trailing
// underscore switch a road off for the tests. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/image.h"
#include "gfx/path.h"
#include "gfx/shader.h"

struct VXMPreviewLayers;
struct VXMPreviewShiftLayer;

struct VXMLayeredPreviewState {
  struct LiveMoveLayer {
    gfx::ImageRef image;  // null: replay pic each frame (over the memory budget)
    gfx::PictureRef pic;
    // A live move's layer kept as the runs of its set pixels instead of the
    // image (mostly clear layers lay in a fraction of the time); null: none.
    std::shared_ptr<const VXMPreviewShiftLayer> runs;
    double left = 0, top = 0;  // device pixels of the image's corner
    bool moves = false;
  };

  // The threads a frame's recording of the document may take (0: the tile threads' count).
  int recordThreads = 0;
  // The live move's rasterised layers are kept as the runs of their set
  // pixels and laid into the frame's pixels (off: their images are drawn);
  // how many of the current layers are so kept.
  bool liveLayersInRuns = true;
  // At most this share of an image's bytes (past it the image is drawn).
  double liveLayersRunsShare = 0.25;
  // The layered preview's plans compare only the commands the drag's feeds
  // wrote (previewBandPlan; off: the whole path, for the tests).
  bool previewPlanByCommand = true;
  int64_t previewPlansByCommand_ = 0;  // plans made so, for tests
  std::vector<LiveMoveLayer> liveLayers_;
  gfx::Matrix liveLayersCamera_;
  // A live preview's change the renderer has taken in but the picture and
  // tiles have not: patched by the next frame, so a drag's events between
  // two frames cost one patch.
  bool previewPatchPending_ = false;
  void patchTaken() { previewPatchPending_ = false; }
  std::shared_ptr<VXMPreviewLayers> previewLayers_;
  // Tests: off draws a path moved whole as any other; fresh strokes it and
  // its outline afresh each frame onto the frame through a surface over the
  // kept layers' region moved by the offset (what the kept layers must show).
  bool previewShiftKept = true;
  bool previewShiftFresh = false;
  // The last layered frame: 0 drew the edited path, 1 laid it from its kept
  // layer, 2 drew that layer first.
  int previewShiftLaid_ = 0;
  // Tests: the edited path of a layered preview is drawn whole every frame.
  bool previewBandWhole = false;
  // Rows of the view the last layered frame drew the edited path into (all
  // of them when it was drawn whole), for tests.
  int previewBandRowsDrawn_ = 0;
};
