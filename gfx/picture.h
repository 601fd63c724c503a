// Pictures: immutable recordings of canvas calls that replay onto any canvas.
#pragma once

#include <memory>
#include <vector>

#include "gfx/canvas.h"

namespace gfx {

class Picture {
 public:
  struct Op;  // one recorded call (defined in picture.cpp)

  ~Picture();
  // The bounds given when recording began: a promise that nothing draws outside.
  const Rect& cullRect() const { return cull_; }
  // Replays every call onto canvas, under the canvas's current matrix and clip.
  // The canvas's save count is the same afterwards.
  void playback(Canvas* canvas) const;
  // Replays only the draw calls that may touch area (in picture space), with
  // every save, matrix and clip call: what lands inside area is the same as a
  // full playback, what lands outside may be missing.
  void playback(Canvas* canvas, const Rect& area) const;
  int approximateOpCount() const;
  size_t approximateBytesUsed() const;

 private:
  friend class PictureRecorder;
  Picture(Rect cull, std::vector<Op> ops);
  void play(Canvas* canvas, const Rect* area) const;
  Rect cull_;
  std::vector<Op> ops_;
};

class PictureRecorder {
 public:
  PictureRecorder();
  ~PictureRecorder();
  // Starts a recording; the returned canvas is owned by the recorder and valid
  // until finishRecordingAsPicture(). Its device space is the picture's space.
  Canvas* beginRecording(const Rect& cullRect);
  Canvas* getRecordingCanvas();
  // Ends the recording (unbalanced saves are closed) and returns the picture;
  // null when no recording was begun.
  PictureRef finishRecordingAsPicture();

 private:
  class RecordingCanvas;
  std::unique_ptr<RecordingCanvas> canvas_;
};

}  // namespace gfx
