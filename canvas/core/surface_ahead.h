// A raster surface made ahead on a worker: the first frame of a window needs
// a surface of the view's size, whose fresh memory costs thousands of page
// faults when it is first written (about 8 MB at 1920 x 1080). Made while the
// main thread still builds and binds the document, the faults are paid off
// it. take() hands the surface over when the size matches, waiting for a
// worker that is making it; when the worker has not started yet, the caller
// makes it itself (nothing ever waits on a queued task). The surface is the
// same either way: MakeRaster's, every pixel transparent black.
#pragma once

#include <functional>
#include <memory>

#include "gfx/surface.h"

class VXMSurfaceAhead {
 public:
  // The worker to run a make on; the global queue of user-initiated work
  // unless a test gives another (which may run it at once, later or never).
  using Post = std::function<void(std::function<void()>)>;
  explicit VXMSurfaceAhead(Post post = {});
  ~VXMSurfaceAhead();
  VXMSurfaceAhead(const VXMSurfaceAhead&) = delete;
  VXMSurfaceAhead& operator=(const VXMSurfaceAhead&) = delete;

  // Starts making a surface of the size (dropping one of another size); a
  // repeat of the size pending changes nothing. Sizes below 1 are ignored.
  void start(int width, int height);
  // The surface made ahead when it has the size (waiting while a worker makes
  // it), else null; nothing is pending afterwards.
  std::unique_ptr<gfx::Surface> take(int width, int height);
  // Drops what is pending (a worker making it frees it when done).
  void drop();
  bool pending() const { return bool(job_); }

  struct Job;

 private:
  Post post_;
  std::shared_ptr<Job> job_;
};
