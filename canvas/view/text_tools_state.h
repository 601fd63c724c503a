// What the text tools keep between events (skia_view_text_tools.cpp,
// skia_view_text_threads.cpp, skia_view_text_pencil.cpp,
// skia_view_text_frames.cpp): the text tool's press and drag, the drag that
// loads a thread, what the selected area texts' ports were found for, the text
// pencil's measure of its phrase and a text frame waiting to be selected. The
// open text session's own state is text_session_state.h. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/geometry.h"

struct VXMTextToolsState {
  // The text tool's drag: it moved past a click, the frame it makes (an area
  // text, the renderer's own, an IDML text frame), and its corners (world).
  bool moved = false, area = false, areaSkia = false, idml = false;
  gfx::Point start{0, 0}, cur{0, 0};
  // The drag that loads a thread into a new box: it moved, and its corners.
  bool threadLoadMoved = false;
  gfx::Point threadLoadStart{0, 0}, threadLoadCur{0, 0};
  // The selection, picture epoch and scene change count the area texts'
  // ports were found for (the view keeps the ports: its frames read them).
  std::vector<uint64_t> portsSel;
  uint64_t portsEpoch = 0, portsChanges = 0;
  bool portsValid = false;
  // The text pencil's measure of its phrase: the key it was taken for, the
  // advance of each grapheme and the byte offsets of their boundaries.
  std::string pencilKey;
  std::vector<double> pencilAdvances;
  std::vector<size_t> pencilBoundaries;
  // The "Self" of an IDML text frame made by the controller, selected once
  // the scene holds it.
  std::string pendingIdmlTextFrameSelf;
};
