// Pictures: immutable recordings of canvas calls that replay onto any canvas.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "gfx/canvas.h"

namespace gfx {

class Picture {
 public:
  struct Op;  // one recorded call (defined in picture.cpp)
  struct CoverShape;  // what a fill paints opaque, in its own space (picture.cpp)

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
  // As playback(canvas, area), without the draws that opaque fills drawn
  // after them hide. A fill hides what lies below it where it paints with
  // an opaque colour at full alpha (a solid colour, or a linear, radial or
  // focal gradient of opaque stops that is no decal), normal blend, no
  // filter, under no layer of the picture nor a clip that does not hold
  // area (a recording's cull does), and its shape (a rectangle, an oval, a
  // rounded rectangle or one convex contour) holds the pixels grown by a
  // device pixel. Passed over are the draws below the topmost fill that
  // covers all of area, and the draws whose every block of 16 device
  // pixels of area (coarser for a large area) they may touch some such fill
  // drawn later paints whole (no backdrop, nor a nested picture, in the
  // replay); a draw made is told of its blocks such fills paint over
  // (Canvas::setLooseBlocks) unless what it leaves there could spread (a
  // filter). Every pixel the canvas draws in area is then what the full
  // replay leaves there, so where the canvas's clip keeps to area the
  // pixels are those of playback(canvas, area).
  void playbackCovered(Canvas* canvas, const Rect& area) const;
  // Replays taken up part way, at a call of the recording (a spliced
  // picture's: of the one it splices into), such as a mark's begin.
  // Whether a replay can be taken up at call at: no layer of the picture is
  // open there.
  bool resumableAt(uint32_t at) const;
  // Tells apart what the calls before at replay: equal for two pictures that
  // replay the same calls there (the same recording and splices before at).
  uint64_t callsBefore(uint32_t at) const;
  // The first call of the recording at which this picture and other replay
  // different calls (the first splice either holds that the other does not),
  // the number of calls when none; 0 when they splice into different
  // recordings.
  uint32_t firstDifference(const Picture& other) const;
  // As playbackCovered, and calls reached() once the replay comes to call at
  // (resumableAt): the canvas then holds what a full replay leaves there,
  // since the draws before at are passed over only where fills before it
  // paint them over. False when reached was not called (a layer is open at
  // at, or a fill after it covers the whole area); the pixels are those of
  // playbackCovered either way.
  bool playbackCoveredTelling(Canvas* canvas, const Rect& area, uint32_t at,
                              const std::function<void()>& reached) const;
  // As playbackCovered onto a canvas that already holds what a replay of
  // area leaves before call at (what playbackCoveredTelling of a picture of
  // the same callsBefore(at) told of): the draws before at are not made.
  // False, drawing nothing, when at is not resumableAt.
  bool playbackCoveredFrom(Canvas* canvas, const Rect& area, uint32_t at) const;
  // The index of the topmost fill's call that covers all of area (in the
  // recording a spliced picture splices into), 0 when none does; device is
  // the canvas's matrix the picture would be replayed under.
  size_t coveringCall(const Rect& area, const Matrix& device = Matrix()) const;
  // Whether playbackCovered passes over the draws that later fills hide
  // block by block (on by default); tests and benchmarks switch it off.
  static void setHidingBlocks(bool on);
  int approximateOpCount() const;
  size_t approximateBytesUsed() const;

  // Where the calls of an element marked while recording (Canvas::markElement)
  // begin and end, in the calls of the recording; order tells apart elements
  // that drew nothing at the same place (their document order). False when it
  // was not marked, or marked more than once (drawn again elsewhere). A
  // spliced picture answers for the recording it splices into.
  struct Mark {
    uint32_t begin = 0, end = 0, order = 0;
  };
  bool markedRange(uint64_t key, Mark* out) const;
  static constexpr uint32_t kAmbiguous = UINT32_MAX;  // of a mark's begin: marked twice

  // The calls at the mark at of a picture's recording give way to the calls
  // of one element (marked as from) of another recording, made in the same
  // state. The calls at from must hold as many saves as restores.
  struct Splice {
    Mark at;
    PictureRef source;
    Mark from;
    Rect reach;  // what the source's calls may touch (set by spliced)
  };
  // pic with the calls of each splice in place of its mark's. A spliced
  // picture spliced again stays one level deep: marks refer to the first
  // recording, and a splice replaces the earlier ones inside its mark. Null
  // when a mark lies inside or across an earlier splice's, or when there
  // would be more than kMaxSplices.
  static PictureRef spliced(const PictureRef& pic, std::vector<Splice> splices);
  // Whether this picture is a recording with splices laid over it.
  bool isSpliced() const { return base_ != nullptr; }
  static constexpr size_t kMaxSplices = 4096;

  // pic without the calls of the marked elements keys (each whole range,
  // what it holds included): what a recording that left those elements out
  // would replay, when their holders draw the same either way. No call is
  // copied. Keys never marked drew nothing and are passed over. Null when a
  // key was marked twice, or lies inside or across a splice of pic (its
  // calls there are not known), or is marked only by a splice's source.
  static PictureRef omitting(const PictureRef& pic, const std::vector<uint64_t>& keys);

 private:
  friend class PictureRecorder;
  Picture(Rect cull, std::vector<Op> ops);
  Picture(const Picture&) = delete;
  void play(Canvas* canvas, const Rect* area) const;
  // The draws of a replay of an area that later fills hide (picture.cpp).
  struct Hiding;
  // For a playbackCovered of area under the matrix initial: the cut (as
  // coveringCall(covered, initial)) and, true unless none can be (or it
  // cannot say), the draws after it that later fills hide block by block.
  // split (a call of the recording, or none): the draws before it are hidden
  // only by fills before it, or with fromSplit (a replay that makes none of
  // them) not looked at.
  bool hidingIn(const Rect& area, const Rect& covered, const Matrix& initial, size_t* cut, Hiding* out,
                size_t split = SIZE_MAX, bool fromSplit = false) const;
  // playbackCovered with, when telling, reached called at call at, or the
  // draws before at passed over (resume).
  bool playCovered(Canvas* c, const Rect& area, uint32_t at, const std::function<void()>* telling, bool resume) const;
  // Replays calls [from, to) of this recording; splicer, when set, is the
  // spliced picture whose splices and grown save pairs apply to them.
  // Calls before cut draw nothing (only the saves, matrices and clips in
  // force at cut are replayed), nor do the draws hiding passes over.
  void playCalls(Canvas* canvas, const Rect* area, int base, const Matrix& initial, size_t from, size_t to,
                 const Picture* splicer, size_t cut = 0, Hiding* hiding = nullptr,
                 const std::function<void()>* reached = nullptr, size_t at = 0) const;
  // The calls playCalls replays, in its order (those of splices in their
  // place), each with whether it lies before cut and the recording it is
  // a call of: f(op, beforeCut, recording).
  template <class F>
  // reached, when set, is called once where the walk comes to call at (or
  // to what follows the pairs it steps over there).
  void visitCalls(const Rect* area, size_t from, size_t to, const Picture* splicer, size_t cut, F& f,
                  const std::function<void()>* reached = nullptr, size_t at = 0) const;
  // coveringCall of this recording, with splicer's splices.
  size_t coverIn(const Rect& area, const Picture* splicer, const Matrix& device) const;
  // The save pairs of rec that hold one of splices (in call order), each with
  // what it encloses draws grown by their reach, in call order.
  static std::vector<std::pair<uint32_t, Rect>> grownPairs(const Picture& rec, const std::vector<Splice>& splices);
  // Of each call of this recording: the shape it paints opaque whatever the
  // canvas's matrix, found for all calls at the first replay that asks (a
  // large recording's in parts on threads of their own).
  struct Covers;
  const Covers& covers() const;
  Rect cull_;
  std::vector<Op> ops_;
  uint64_t serial_;  // of this picture among those made by the process
  // Of each call, its op's bounds and end, kept apart so that a replay of an
  // area steps over the calls that miss it without reading their ops.
  struct Reach {
    Rect bounds;
    uint32_t end;
  };
  std::vector<Reach> reach_;
  // resumableAt of a recording, walking its calls; the last answer is kept
  // (1 | answer << 1 | at << 2; 0: none yet).
  bool resumableWalk(uint32_t at) const;
  mutable std::atomic<uint64_t> resumable_{0};
  mutable std::once_flag coversOnce_;
  mutable std::unique_ptr<Covers> covers_;
  std::unordered_map<uint64_t, Mark> marks_;
  // Of a spliced picture: the recording, the splices in call order, and the
  // save pairs of the recording that hold a splice, with its reach added.
  PictureRef base_;
  std::vector<Splice> splices_;
  std::vector<std::pair<uint32_t, Rect>> grown_;
};

class PictureRecorder {
 public:
  PictureRecorder();
  ~PictureRecorder();
  // Starts a recording; the returned canvas is owned by the recorder and valid
  // until finishRecordingAsPicture(). Its device space is the picture's space.
  Canvas* beginRecording(const Rect& cullRect);
  // As beginRecording(cullRect), with room made at once for about
  // expectedCalls calls and expectedMarks element marks: a large recording
  // then never moves what it recorded to grow. A room of 4 MB or more is
  // faulted in on a thread of its own meanwhile.
  Canvas* beginRecording(const Rect& cullRect, size_t expectedCalls, size_t expectedMarks);
  Canvas* getRecordingCanvas();
  // The calls recorded so far.
  size_t recordedCalls() const;
  // Moves the calls [from, to) of other's recording, and the marks of the
  // elements among them, to the end of this one, as if they had been made
  // here in that order: a recording made in parts on several threads, each
  // part in the same canvas state, joined in order. The calls moved must
  // hold as many saves as restores; other keeps its other calls.
  void appendCalls(PictureRecorder& other, size_t from, size_t to);
  // Ends the recording (unbalanced saves are closed) and returns the picture;
  // null when no recording was begun.
  PictureRef finishRecordingAsPicture();

 private:
  class RecordingCanvas;
  std::unique_ptr<RecordingCanvas> canvas_;
};

}  // namespace gfx
