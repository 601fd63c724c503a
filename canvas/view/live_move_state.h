// The live move's state on the canvas (skia_view_live_previews.cpp): the
// pending hold that makes a move or a resize live, and the pictures of a move
// of the selection (the selected content per paint band and the unselected
// content around the bands) with the tile cache their frames are composed
// over. The rasterised layers themselves are the view's (the commit of a live
// move lays them too). Main thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "canvas/core/tile_cache.h"
#include "gfx/shader.h"
#include "scene/geometry/geom.h"

class QTimer;

struct VXMLiveMoveState {
  // The hold timer (a child of the view) and what it makes live when it
  // fires: 1 the move, 2 the resize, 0 nothing.
  QTimer* holdTimer = nullptr;
  int holdKind = 0;

  // The move's pictures, recorded once per drag: per band the selected
  // content, and the unselected content below each band's end and above the
  // last. restHeld: the world the cut pictures hold (empty: all of it).
  std::vector<gfx::PictureRef> selPics, restPics;
  svgscene::Rect restHeld;
  bool recorded = false;
  // How many of the last drag's unselected pictures were cut from the
  // document picture, and how many selected pictures of the ghost's layers
  // were (tests).
  size_t restCut = 0, selectedCut = 0;
  // The layers were rasterised for a duplicating move.
  bool layersDuplicate = false;
  // The paper and lowest unselected band of a live move's frames.
  VXMTileCache tiles;

  // The drag's pictures and tiles go (the counts stay).
  void clearPictures() {
    selPics.clear();
    restPics.clear();
    restHeld = {};
    recorded = false;
    tiles.dropAll();
  }
};
