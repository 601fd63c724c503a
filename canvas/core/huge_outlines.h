// Outlines of huge shapes (svgscene::is_huge_geometry: a path of a million
// segments) for the selection chrome and the move ghost, drawn off the main
// thread. Flattening such a path and stroking it through the raster
// library's stroker takes seconds; here a thread of the outlines' own reads a
// copy of the element, flattens it at the screen's resolution, leaves out
// what lies off the view, and lays the line by samples half a device pixel
// apart along it (each a small round dot at the coverage its distance gives,
// the most any sample gives a pixel: crossings blend once), so its cost is
// the outline's length on screen, not its count of segments. The frame that
// asks is drawn at once without it; the outline follows in a later frame.
//
// Its pixels are this rasteriser's on every road (they differ from the
// raster library's stroke of the same outline by up to a level of coverage
// along the line); while a newer outline is drawn, the last one is laid moved
// by whole device pixels when the shapes only moved (a pan, a drag, a move
// committed), and not at all otherwise.
//
// Plain C++ (no Qt); the object lives on the main thread, its work runs on
// one thread it owns.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/image.h"
#include "scene/core/node.h"
#include "scene/geometry/geom.h"

// One huge shape to outline.
struct VXMHugeShape {
  uint64_t nid = 0;
  uint32_t colour = 0;     // unpremultiplied ARGB
  svgscene::Mat3 toDevice; // the element's own units to device pixels
  std::shared_ptr<const svgscene::Node> element;  // a copy, read on the drawing thread
  uint64_t fingerprint = 0;                       // svgscene::text_fingerprint of its geometry text
};

class VXMHugeOutlines {
 public:
  // Called on the drawing thread when an outline asked for is ready to lay
  // (the owner hops to the main thread and draws a frame).
  using Ready = std::function<void()>;
  explicit VXMHugeOutlines(Ready ready = {});
  ~VXMHugeOutlines();  // stops the thread; a drawing under way is dropped
  VXMHugeOutlines(const VXMHugeOutlines&) = delete;
  VXMHugeOutlines& operator=(const VXMHugeOutlines&) = delete;

  // Asks for the outlines of the shapes over a view of width x height device
  // pixels, strokeWidth device pixels wide (a drawing asked for before and
  // not yet done is dropped). Asking again for what was asked last (the same
  // shapes by nid, colour, matrix and fingerprint, the same view and width)
  // starts nothing. No shapes: nothing is wanted, nothing is laid.
  void request(std::vector<VXMHugeShape> shapes, int width, int height, double strokeWidth);
  // Whether request would start nothing for these (their elements aside).
  bool asked(const std::vector<VXMHugeShape>& shapes, int width, int height, double strokeWidth) const;
  // Lays the last outline drawn over canvas (device pixels, no matrix set)
  // moved by (dx, dy) device pixels, when it shows the shapes asked for last
  // (the same nids, colours and fingerprints, in the same order) and each of
  // their matrices now differs from the one it was drawn with by one and the
  // same translation (rounded to whole pixels, with (dx, dy)). False when
  // nothing was laid.
  bool lay(gfx::Canvas* canvas, double dx = 0, double dy = 0) const;
  // Whether the outline asked for last is drawn (or none is asked for).
  bool current() const;
  // Waits until the outline asked for last is drawn (tests, benchmarks).
  void waitCurrent() const;
  // The shapes asked for last (with the copies of their elements).
  const std::vector<VXMHugeShape>& requested() const { return asked_.shapes; }
  // The copy of el (whose geometry text has that fingerprint) to ask for it
  // with: the one a shape asked for last holds for the same element, when
  // its tag and geometry text are the same (fingerprint and length), else a
  // new one. The thread reads nothing else of a copy, so a shape that moved
  // by its transform, or took another colour, is not copied again: copying
  // a path of a million segments takes longer than a frame.
  std::shared_ptr<const svgscene::Node> copyFor(const svgscene::Node& el, uint64_t fingerprint) const;

  // How far the outline drawn for `drawn` lies from where `asked` wants it
  // (device pixels), when it can stand for it: the same nids, colours and
  // fingerprints in the same order, each matrix moved by one and the same
  // translation. False when it cannot.
  static bool offsetBetween(const std::vector<VXMHugeShape>& drawn, const std::vector<VXMHugeShape>& asked, double* dx,
                            double* dy);
  // The coverage of a stroke strokeWidth wide along polylines (device
  // pixels) over a view of width x height, as the thread draws it: one byte
  // a pixel, row by row. Points that are not finite are skipped. For tests.
  static std::vector<uint8_t> coverage(const std::vector<std::vector<svgscene::Point>>& lines, int width, int height,
                                       double strokeWidth);

 private:
  struct Request {
    uint64_t serial = 0;
    std::vector<VXMHugeShape> shapes;
    int width = 0, height = 0;
    double strokeWidth = 1;
  };
  struct Drawn {
    uint64_t serial = 0;
    std::vector<VXMHugeShape> shapes;  // as drawn (elements dropped)
    gfx::ImageRef image;
    int left = 0, top = 0;
  };
  static bool sameAsked(const Request& a, const Request& b);
  void run();
  // False when a newer request came meanwhile (the drawing is dropped).
  bool draw(const Request& r, Drawn& out);

  Ready ready_;
  Request asked_;  // main thread
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_, done_;
  bool stop_ = false;
  bool hasWork_ = false;
  Request work_;                       // under mutex_
  uint64_t latest_ = 0;                // serial of the newest request, under mutex_
  std::shared_ptr<const Drawn> drawn_; // under mutex_
  std::thread thread_;
};
