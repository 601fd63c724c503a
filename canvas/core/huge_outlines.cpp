/*
 * Draws outlines as rows of round dots on a worker thread and hands the finished picture to the
 * main thread. A request becomes the newest serial and fills a one-place slot; the worker takes
 * it, flattens each path, lays dots into a coverage buffer per colour, blends the colours into
 * premultiplied pixels and publishes the cropped result. Laying it on a canvas compares the shapes
 * drawn with the shapes asked for last, so an older picture can stand in when only a translation
 * differs. The mutex guards the slot, the newest serial and the published picture, while the last
 * request is kept without a lock and belongs to the main thread.
 */
#include "canvas/core/huge_outlines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "canvas/core/tile_cache.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"

namespace {

// Samples along a line, in device pixels.
constexpr double kSampleStep = 0.5;
// Segments between looks at whether the drawing was superseded.
constexpr size_t kCheckEvery = size_t(1) << 15;

// Coverage (0-255) of a pixel by the dots of a line width w wide, looked up
// by the squared distance of its centre to a sample.
class DotCoverage {
 public:
  // The table is indexed by squared distance, so dot needs no square root per pixel. For w = 1,
  // half_ is 0.5 and reach_ is 1; a pixel centre 0.5 away has d2 = 0.25, index 255, and coverage
  // 128.
  explicit DotCoverage(double w) : half_(std::max(w, 0.5) / 2), reach_(half_ + 0.5) {
    limit_ = reach_ * reach_;
    scale_ = double(kSize - 1) / limit_;
    for (size_t i = 0; i < kSize; ++i) {
      const double d = std::sqrt(double(i) / scale_);
      table_[i] = uint8_t(std::lround(255 * std::clamp(half_ + 0.5 - d, 0.0, 1.0)));
    }
  }
  double reach() const { return reach_; }
  // Lays a dot centred at (x, y) into cov (width x height), the most any
  // dot gives each pixel; grows box (x0, y0, x1, y1 inclusive) by what it touched.
  void dot(double x, double y, uint8_t* cov, int width, int height, int box[4]) const {
    const int x0 = std::max(0, int(std::floor(x - reach_))), x1 = std::min(width - 1, int(std::floor(x + reach_)));
    const int y0 = std::max(0, int(std::floor(y - reach_))), y1 = std::min(height - 1, int(std::floor(y + reach_)));
    if (x0 > x1 || y0 > y1) return;
    for (int py = y0; py <= y1; ++py) {
      const double ey = py + 0.5 - y, ey2 = ey * ey;
      if (ey2 >= limit_) continue;
      uint8_t* row = cov + size_t(py) * size_t(width);
      for (int px = x0; px <= x1; ++px) {
        const double ex = px + 0.5 - x, d2 = ex * ex + ey2;
        // Besides skipping pixels out of reach, this keeps the index below within the table: d2
        // under limit_ scales to at most kSize - 1.
        if (d2 >= limit_) continue;
        const uint8_t c = table_[size_t(d2 * scale_)];
        if (c > row[px]) row[px] = c;
      }
    }
    // The box takes in the dot's whole clamped square, corners it left at zero included, so
    // readers of the box must still test each pixel's coverage.
    box[0] = std::min(box[0], x0), box[1] = std::min(box[1], y0);
    box[2] = std::max(box[2], x1), box[3] = std::max(box[3], y1);
  }

 private:
  static constexpr size_t kSize = 1024;
  double half_, reach_, limit_ = 1, scale_ = 1;
  std::array<uint8_t, kSize> table_{};
};

// Lays the samples of polylines into cov; false when cancelled() said so.
template <typename Cancelled>
bool lay_lines(const std::vector<std::vector<svgscene::Point>>& lines, const DotCoverage& dots, uint8_t* cov,
               int width, int height, int box[4], Cancelled&& cancelled) {
  // One pixel more than a dot reaches, so a segment dropped as off the view could not have touched
  // an edge pixel.
  const double r = dots.reach() + 1;
  size_t count = 0;
  for (const std::vector<svgscene::Point>& line : lines) {
    // How far along the line the next sample lies from the current point.
    double carry = 0;
    bool have = false;
    svgscene::Point a{};
    for (const svgscene::Point& b : line) {
      // Points are counted across all the lines. The look is rare because the worker's cancelled()
      // takes the mutex.
      if (++count % kCheckEvery == 0 && cancelled()) return false;
      if (!std::isfinite(b.x) || !std::isfinite(b.y)) {
        // A point that is not finite breaks the line: the next finite one starts a new piece, and
        // no dots bridge the gap.
        have = false;
        continue;
      }
      if (!have) {
        have = true;
        a = b;
        carry = 0;
        continue;
      }
      // Off the view: nothing laid, and the line starts afresh past it.
      if (std::max(a.x, b.x) < -r || std::min(a.x, b.x) > width + r || std::max(a.y, b.y) < -r ||
          std::min(a.y, b.y) > height + r) {
        a = b;
        carry = 0;
        continue;
      }
      const double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
      // Carrying the remainder over keeps samples evenly spaced across short segments. With
      // segments 0.3 long, the first lays at 0 and carries 0.2, the second lays at 0.2 and carries
      // 0.4, and the third lays nothing and carries 0.1.
      double t = carry;
      for (; t <= len; t += kSampleStep) {
        const double f = len > 0 ? t / len : 0;
        dots.dot(a.x + dx * f, a.y + dy * f, cov, width, height, box);
      }
      carry = t - len;
      a = b;
    }
    // The last sample may stop short of the end, so the end point gets its own dot; a line of a
    // single point gets its only dot here.
    if (have) dots.dot(a.x, a.y, cov, width, height, box);
  }
  return true;
}

bool same_matrix(const svgscene::Mat3& a, const svgscene::Mat3& b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}

}  // namespace

VXMHugeOutlines::VXMHugeOutlines(Ready ready) : ready_(std::move(ready)) {}

// Raising stop_ and latest_ under the mutex makes a drawing under way give up at its next look.
// The join also waits for a ready_ call in progress, so that call must not block on the thread
// destroying this object.
VXMHugeOutlines::~VXMHugeOutlines() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    ++latest_;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Serial and element are left out on purpose: a different copy of the same geometry counts as the
// same request. The order of the shapes matters.
bool VXMHugeOutlines::sameAsked(const Request& a, const Request& b) {
  if (a.width != b.width || a.height != b.height || a.strokeWidth != b.strokeWidth ||
      a.shapes.size() != b.shapes.size())
    return false;
  for (size_t i = 0; i < a.shapes.size(); ++i) {
    const VXMHugeShape &x = a.shapes[i], &y = b.shapes[i];
    if (x.nid != y.nid || x.colour != y.colour || x.fingerprint != y.fingerprint || !same_matrix(x.toDevice, y.toDevice))
      return false;
  }
  return true;
}

bool VXMHugeOutlines::asked(const std::vector<VXMHugeShape>& shapes, int width, int height,
                            double strokeWidth) const {
  Request r;
  r.shapes = shapes;
  // Sizes are clamped just as request stores them; otherwise a negative size would never match.
  r.width = std::max(width, 0);
  r.height = std::max(height, 0);
  r.strokeWidth = strokeWidth;
  return sameAsked(r, asked_);
}

void VXMHugeOutlines::request(std::vector<VXMHugeShape> shapes, int width, int height, double strokeWidth) {
  Request r;
  r.shapes = std::move(shapes);
  r.width = std::max(width, 0);
  r.height = std::max(height, 0);
  r.strokeWidth = strokeWidth;
  if (sameAsked(r, asked_)) return;
  r.serial = asked_.serial + 1;
  // A copy stays here for later comparisons, because r itself is moved into the worker's slot
  // below.
  asked_ = r;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // From here a drawing with an older serial counts as superseded, even when this request leaves
    // the worker nothing to do.
    latest_ = r.serial;
    if (r.shapes.empty() || r.width == 0 || r.height == 0) {
      hasWork_ = false;
      done_.notify_all();
      return;
    }
    // There is one slot and no queue: a request the worker has not taken yet is overwritten.
    work_ = std::move(r);
    hasWork_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_all();
}

void VXMHugeOutlines::run() {
  // Below the main thread: the frames it draws meanwhile come first.
  VXMTileCache::lowerThisThread();
  for (;;) {
    Request r;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || hasWork_; });
      if (stop_) return;
      r = std::move(work_);
      hasWork_ = false;
    }
    auto drawn = std::make_shared<Drawn>();
    if (!draw(r, *drawn)) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked again under the lock that publishes, since a newer request may have come after
      // draw last looked.
      if (stop_ || latest_ != r.serial) continue;
      drawn_ = std::move(drawn);
    }
    done_.notify_all();
    // Called with the mutex released, so the callback does not hold up a main thread that is
    // asking or laying.
    if (ready_) ready_();
  }
}

bool VXMHugeOutlines::draw(const Request& r, Drawn& out) {
  // Takes the mutex itself, so draw must run without holding it.
  auto cancelled = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_ || latest_ != r.serial;
  };
  const int w = r.width, h = r.height;
  const DotCoverage dots(r.strokeWidth);
  std::vector<uint32_t> pixels;
  // An inverted box means empty: the right edge stays below the left until something is laid.
  int area[4] = {w, h, -1, -1};
  std::vector<uint8_t> cov;
  // Shapes of one colour share a coverage, laid over the frame in the order
  // of their colours (as the outlines' paths are stroked).
  std::vector<size_t> order(r.shapes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return r.shapes[a].colour < r.shapes[b].colour; });
  for (size_t k = 0; k < order.size();) {
    const uint32_t colour = r.shapes[order[k]].colour;
    cov.assign(size_t(w) * size_t(h), 0);
    int box[4] = {w, h, -1, -1};
    for (; k < order.size() && r.shapes[order[k]].colour == colour; ++k) {
      const VXMHugeShape& s = r.shapes[order[k]];
      if (!s.element) continue;
      const svgscene::PathData path = svgscene::node_path(*s.element);
      if (cancelled()) return false;
      const svgscene::Mat3& m = s.toDevice;
      const double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
      // Half a device pixel in the element's own units: a matrix scaling by 4 has determinant 16,
      // so scale is 4 and tol 0.125. The floor avoids dividing by zero for a collapsed matrix.
      const double tol = 0.5 / std::max(scale, 1e-9);
      const auto lines = svgscene::flatten_path(path, tol, nullptr, &m);
      if (cancelled() || !lay_lines(lines, dots, cov.data(), w, h, box, cancelled)) return false;
    }
    if (box[2] < box[0]) continue;
    if (pixels.empty()) pixels.assign(size_t(w) * size_t(h), 0);
    const uint32_t ca = colour >> 24, cr = (colour >> 16) & 0xFF, cg = (colour >> 8) & 0xFF, cb = colour & 0xFF;
    auto times = [](uint32_t x, uint32_t y) { return (x * y + 127) / 255; };
    for (int y = box[1]; y <= box[3]; ++y)
      for (int x = box[0]; x <= box[2]; ++x) {
        const uint32_t c = cov[size_t(y) * size_t(w) + size_t(x)];
        if (!c) continue;
        // The colour is unpremultiplied and the pixels are premultiplied. Colour 0x80FF0000 at
        // full coverage gives a = 128 and red 128, so an empty pixel becomes 0x80800000.
        const uint32_t a = times(ca, c);
        uint32_t& p = pixels[size_t(y) * size_t(w) + size_t(x)];
        const uint32_t keep = 255 - a;
        const uint32_t pa = p >> 24, pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
        // Both products are rounded, so a sum could pass 255; the cap keeps it from spilling into
        // the neighbouring channel.
        p = (std::min(255u, a + times(pa, keep)) << 24) | (std::min(255u, times(cr, a) + times(pr, keep)) << 16) |
            (std::min(255u, times(cg, a) + times(pg, keep)) << 8) | std::min(255u, times(cb, a) + times(pb, keep));
      }
    area[0] = std::min(area[0], box[0]), area[1] = std::min(area[1], box[1]);
    area[2] = std::max(area[2], box[2]), area[3] = std::max(area[3], box[3]);
  }
  out.serial = r.serial;
  out.shapes = r.shapes;
  // Laying compares only ids, colours, fingerprints and matrices, so the published result need not
  // keep the large element copies alive.
  for (VXMHugeShape& s : out.shapes) s.element.reset();
  // With nothing on the view the image stays null and the drawing still succeeds, which lay treats
  // as done. An area of 10 to 29 by 20 to 24 is cut to 20 x 5.
  if (area[2] >= area[0]) {
    const int aw = area[2] - area[0] + 1, ah = area[3] - area[1] + 1;
    std::vector<uint32_t> cut(size_t(aw) * size_t(ah));
    for (int y = 0; y < ah; ++y)
      std::copy_n(pixels.begin() + ptrdiff_t(size_t(y + area[1]) * size_t(w) + size_t(area[0])), aw,
                  cut.begin() + ptrdiff_t(size_t(y) * size_t(aw)));
    out.image = gfx::Image::MakeRaster(aw, ah, std::move(cut));
    out.left = area[0];
    out.top = area[1];
  }
  return true;
}

bool VXMHugeOutlines::lay(gfx::Canvas* canvas, double dx, double dy) const {
  if (asked_.shapes.empty()) return false;
  std::shared_ptr<const Drawn> d;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the pointer is taken under the lock; the result is const once published, so drawing it
    // needs no lock.
    d = drawn_;
  }
  double tx = 0, ty = 0;
  if (!d || !offsetBetween(d->shapes, asked_.shapes, &tx, &ty)) return false;
  if (!d->image) return true;  // drawn, and nothing of it on the view
  // The sum is rounded once: 0.4 and 0.4 move the image by 1 pixel, where rounding each would give
  // 0.
  const double x = std::round(tx + dx), y = std::round(ty + dy);
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  canvas->drawImage(d->image, d->left + x, d->top + y);
  return true;
}

bool VXMHugeOutlines::offsetBetween(const std::vector<VXMHugeShape>& drawn, const std::vector<VXMHugeShape>& asked,
                                    double* dx, double* dy) {
  if (drawn.size() != asked.size() || drawn.empty()) return false;
  double tx = 0, ty = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const VXMHugeShape &was = drawn[i], &now = asked[i];
    if (was.nid != now.nid || was.colour != now.colour || was.fingerprint != now.fingerprint) return false;
    const svgscene::Mat3 &a = was.toDevice, &b = now.toDevice;
    // Scale and rotation must match exactly, as a moved picture cannot stand for a resized or
    // turned one.
    if (a.a != b.a || a.b != b.b || a.c != b.c || a.d != b.d) return false;
    const double ex = b.e - a.e, ey = b.f - a.f;
    if (!std::isfinite(ex) || !std::isfinite(ey)) return false;
    if (i == 0) {
      // The first shape sets the translation and the others must agree within 1e-6, which allows
      // for rounding in the matrices: 12 and 12.0000005 pass, 12 and 13 do not.
      tx = ex, ty = ey;
    } else if (std::fabs(ex - tx) > 1e-6 || std::fabs(ey - ty) > 1e-6) {
      return false;
    }
  }
  *dx = tx, *dy = ty;
  return true;
}

std::shared_ptr<const svgscene::Node> VXMHugeOutlines::copyFor(const svgscene::Node& el, uint64_t fingerprint) const {
  const std::string_view text = svgscene::geometry_text(el);
  // Searches the previous request, so copies are to be fetched before request replaces it.
  for (const VXMHugeShape& s : asked_.shapes)
    if (s.element && s.nid == el.nid && s.fingerprint == fingerprint && s.element->name == el.name &&
        svgscene::geometry_text(*s.element).size() == text.size())
      return s.element;
  return std::make_shared<const svgscene::Node>(el);
}

// Stricter than lay: after a pan the older outline may still be laid, moved, while this stays
// false until the new serial is drawn.
bool VXMHugeOutlines::current() const {
  if (asked_.shapes.empty()) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  return drawn_ && drawn_->serial == asked_.serial;
}

// The condition reads asked_, which the mutex does not guard, so this belongs on the main thread.
void VXMHugeOutlines::waitCurrent() const {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return stop_ || asked_.shapes.empty() || (drawn_ && drawn_->serial == asked_.serial) ||
                                latest_ != asked_.serial; });
}

std::vector<uint8_t> VXMHugeOutlines::coverage(const std::vector<std::vector<svgscene::Point>>& lines, int width,
                                               int height, double strokeWidth) {
  std::vector<uint8_t> cov(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), 0);
  if (cov.empty()) return cov;
  int box[4] = {width, height, -1, -1};
  // The callback never cancels, so the coverage is complete; the box is not used here.
  lay_lines(lines, DotCoverage(strokeWidth), cov.data(), width, height, box, [] { return false; });
  return cov;
}
