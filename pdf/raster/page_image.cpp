/*
 * Draws PDF pages into pixel buffers through a table of function pointers taken from a shared
 * library. Each drawing call checks the byte count, fetches the table, opens the document for its
 * own duration, reads a page box, derives pixel sides and a resolution for each axis, then
 * renders. VXMPopplerPages follows the same path but keeps the document open between calls. The
 * table cache and the module file name are the shared state, both under one mutex; rendering
 * itself runs outside that lock.
 */
#include "pdf/raster/page_image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pdf/raster/poppler_module.h"
#include "platform/core/shared_library.h"

namespace {

// poppler is drawn through a module of the program (poppler_module.cpp),
// opened the first time a page is asked for; its entry points are taken by name.
#define VXM_POPPLER_MODULE_FUNCTIONS(X) \
  X(vxm_poppler_quiet)                  \
  X(vxm_poppler_open)                   \
  X(vxm_poppler_close)                  \
  X(vxm_poppler_page_count)             \
  X(vxm_poppler_page_box)               \
  X(vxm_poppler_render)

// Each member takes its type from the declaration of the function with the same name, so a changed
// signature reaches the pointer and its callers at compile time. A table is handed out only when
// every pointer in it is set, so callers test the table and not its members.
struct PopplerModule {
#define VXM_POPPLER_MODULE_MEMBER(name) decltype(::name)* name = nullptr;
  VXM_POPPLER_MODULE_FUNCTIONS(VXM_POPPLER_MODULE_MEMBER)
#undef VXM_POPPLER_MODULE_MEMBER
};

// Guards the override below and the map inside popplerModule.
std::mutex popplerModuleMutex;
std::string popplerModuleOverride;  // tests: empty, the program's own module

// The module's entry points, filled once for each file name; null with
// "the PDF page renderer is not available: " and the loader's message.
const PopplerModule* popplerModule(std::string* error) {
  std::lock_guard<std::mutex> lock(popplerModuleMutex);
  // Failures are kept as well: a name that could not be opened is not tried again and gives the
  // same message on later calls. The table sits behind a unique_ptr and no entry is removed, so
  // returned pointers stay valid after the lock is released.
  static std::map<std::string, std::pair<std::unique_ptr<PopplerModule>, std::string>> filled;  // never emptied
  auto it = filled.find(popplerModuleOverride);
  if (it == filled.end()) {
    auto module = std::make_unique<PopplerModule>();
    std::string why;
    const platform::SharedLibrary* library = platform::SharedLibrary::open(
        popplerModuleOverride.empty() ? std::string("libvxm_poppler.so") : popplerModuleOverride, &why);
    // Once ok is false the && skips the remaining lookups, so the message kept is that of the
    // first failure.
    bool ok = library != nullptr;
#define VXM_POPPLER_MODULE_TAKE(name) \
  ok = ok && (module->name = library->function<decltype(::name)>(#name, &why)) != nullptr;
    VXM_POPPLER_MODULE_FUNCTIONS(VXM_POPPLER_MODULE_TAKE)
#undef VXM_POPPLER_MODULE_TAKE
    if (!ok) module.reset();
    it = filled.emplace(popplerModuleOverride, std::make_pair(std::move(module), "the PDF page renderer is not available: " + why))
             .first;
  }
  if (!it->second.first && error) *error = it->second.second;
  return it->second.first.get();
}

// A document opened through the module, closed when it goes.
struct PopplerModuleDoc {
  // When module is null doc is null too, so testing doc is enough before calling the members
  // below.
  const PopplerModule* module = nullptr;
  VXMPopplerModuleDoc* doc = nullptr;
  PopplerModuleDoc() = default;
  // The length is passed as an int, so callers first refuse sizes above INT32_MAX. The bytes must
  // outlive this object.
  PopplerModuleDoc(const PopplerModule* m, const std::string& bytes)
      : module(m), doc(m ? m->vxm_poppler_open(bytes.data(), int(bytes.size())) : nullptr) {}
  ~PopplerModuleDoc() {
    if (doc) module->vxm_poppler_close(doc);
  }
  // A copy would close the same document twice.
  PopplerModuleDoc(const PopplerModuleDoc&) = delete;
  PopplerModuleDoc& operator=(const PopplerModuleDoc&) = delete;
  int pages() const { return module->vxm_poppler_page_count(doc); }
  bool box(int page, int which, double* w, double* h, int* quarters) const {
    return module->vxm_poppler_page_box(doc, page, which, w, h, quarters) != 0;
  }
  // The page drawn into w x h premultiplied pixels; false unless poppler made exactly w x h.
  bool render(int page, double xres, double yres, int w, int h, int turns, uint32_t paper,
              std::vector<uint32_t>& px) const {
    // The buffer must hold w * h pixels before the call, since the module writes through a bare
    // pointer; w and h must be positive.
    px.assign(size_t(w) * size_t(h), paper);
    int dw = 0, dh = 0;
    return module->vxm_poppler_render(doc, page, xres, yres, w, h, turns, paper, px.data(), &dw, &dh) != 0 &&
           dw == w && dh == h;
  }
};

}  // namespace

bool vxmPdfPageRendererAvailable(std::string* error) { return popplerModule(error) != nullptr; }

void vxmQuietPdfPageRenderer() {
  if (const PopplerModule* module = popplerModule(nullptr)) module->vxm_poppler_quiet();
}

// Only later lookups see the new name; a document already open keeps the table it was opened with.
void vxmSetPdfPageRendererModuleForTests(std::string fileName) {
  std::lock_guard<std::mutex> lock(popplerModuleMutex);
  popplerModuleOverride = std::move(fileName);
}

bool vxmPdfPageMediaBox(const std::string& bytes, int pageIndex, double* width, double* height) {
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return false;
  const PopplerModuleDoc doc(popplerModule(nullptr), bytes);
  int quarters = 0;
  return doc.doc && doc.box(pageIndex, VXM_POPPLER_MEDIA_BOX, width, height, &quarters);
}

gfx::ImageRef vxmDrawPdfPage(const std::string& bytes, int pageIndex, double scale, VXMPdfPageOutside outside) {
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return nullptr;
  const PopplerModuleDoc doc(popplerModule(nullptr), bytes);
  if (!doc.doc || doc.pages() < 1) return nullptr;
  if (pageIndex < 0 || pageIndex >= doc.pages()) {
    if (outside == VXMPdfPageOutside::Nothing) return nullptr;
    pageIndex = 0;
  }
  double boxWidth = 0, boxHeight = 0;
  int quarters = 0;
  if (!doc.box(pageIndex, VXM_POPPLER_MEDIA_BOX, &boxWidth, &boxHeight, &quarters)) return nullptr;
  // Written as a negated comparison so that NaN is refused too.
  if (!(boxWidth > 0) || !(boxHeight > 0)) return nullptr;
  double s = scale > 0 && std::isfinite(scale) ? scale : 1;
  s = std::clamp(s, 0.25, 8.0);
  double w = std::round(boxWidth * s), h = std::round(boxHeight * s);
  // Example: a 595 x 842 box at scale 8 gives 4760 x 6736; k is 4096 / 6736, about 0.608, and the
  // result is 2894 x 4096.
  if (w > kVXMMaxPdfPageSide || h > kVXMMaxPdfPageSide) {
    const double k = kVXMMaxPdfPageSide / std::max(w, h);
    w = std::round(w * k), h = std::round(h * k);
  }
  // Shrinking can round a thin page away: 10000 x 1 at scale 1 becomes 4096 x 0.
  if (!(w >= 1) || !(h >= 1)) return nullptr;
  std::vector<uint32_t> px;
  // Rounding changes the two sides by different ratios, so each axis gets the resolution that
  // fills its whole pixels.
  if (!doc.render(pageIndex, 72.0 * w / boxWidth, 72.0 * h / boxHeight, int(w), int(h), 0, 0xFFFFFFFF, px))
    return nullptr;
  return gfx::Image::MakeRaster(int(w), int(h), std::move(px));
}

VXMPdfCropBoxImage vxmDrawPdfCropBox(const std::string& bytes, int pageIndex, double longestSide, double maxScale) {
  // The status starts as Unreadable, which the early returns rely on; from the size check on, it
  // is set ahead of the step that may fail.
  VXMPdfCropBoxImage out;
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return out;
  const PopplerModule* module = popplerModule(&out.error);
  if (!module) {
    out.status = VXMPdfCropBoxStatus::Unavailable;
    return out;
  }
  const PopplerModuleDoc doc(module, bytes);
  if (!doc.doc || pageIndex < 0 || pageIndex >= doc.pages()) return out;
  int quarter = 0;  // the page's own turn, in quarters
  if (!doc.box(pageIndex, VXM_POPPLER_CROP_BOX, &out.boxWidth, &out.boxHeight, &quarter)) return out;
  if (!(out.boxWidth >= 1) || !(out.boxHeight >= 1) || !std::isfinite(out.boxWidth) || !std::isfinite(out.boxHeight)) {
    out.status = VXMPdfCropBoxStatus::NoPageSize;
    return out;
  }
  out.status = VXMPdfCropBoxStatus::NotDrawn;
  // Example: a 200 x 50 box with longestSide 1000 and maxScale 4 takes min(5, 4) = 4 and is drawn
  // at 800 x 200.
  const double scale = std::min(longestSide / std::max(out.boxWidth, out.boxHeight), maxScale);
  if (!(scale > 0) || !std::isfinite(scale)) return out;
  const double fw = std::max(std::floor(out.boxWidth * scale), 1.0), fh = std::max(std::floor(out.boxHeight * scale), 1.0);
  // Checked while still floating point, because converting a double too large for int is
  // undefined.
  if (fw > kVXMMaxPdfPageSide * 4.0 || fh > kVXMMaxPdfPageSide * 4.0) return out;
  const int w = int(fw), h = int(fh);
  // poppler turns the page by its /Rotate; turning it back draws the box as stored.
  const int turns = (4 - quarter) % 4;
  // poppler's raster is opaque: the page drawn on white and on black gives
  // each pixel's coverage (the difference) and its premultiplied colour (on black).
  std::vector<uint32_t> white, black;
  for (auto [paper, img] : {std::pair{0xFFFFFFFFu, &white}, std::pair{0xFF000000u, &black}})
    if (!doc.render(pageIndex, 72.0 * w / out.boxWidth, 72.0 * h / out.boxHeight, w, h, turns, paper, *img)) return out;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const uint32_t* on_white = white.data() + size_t(y) * size_t(w);
    const uint32_t* on_black = black.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      const uint32_t a = on_white[x], b = on_black[x];
      // Coverage from the channel that differs most (rounding can split them by one).
      int uncovered = 0;
      // Example: red at alpha 128 reads (255, 127, 127) on white and (128, 0, 0) on black; the
      // largest difference is 127, so alpha is 128 and the pixel 0x80800000.
      for (int shift : {16, 8, 0}) uncovered = std::max(uncovered, int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
      const uint32_t alpha = uint32_t(255 - std::clamp(uncovered, 0, 255));
      uint32_t pixel = alpha << 24;
      // Premultiplied pixels need every channel at or below alpha; the min keeps that when
      // rounding differs between the two drawings.
      for (int shift : {16, 8, 0}) pixel |= std::min((b >> shift) & 0xFF, alpha) << shift;
      px[size_t(y) * size_t(w) + size_t(x)] = pixel;
    }
  }
  out.image = gfx::Image::MakeRaster(w, h, std::move(px));
  out.status = out.image ? VXMPdfCropBoxStatus::Drawn : VXMPdfCropBoxStatus::NotDrawn;
  return out;
}

// The order of the members matters: bytes is built before doc opens it and destroyed after doc is
// closed.
struct VXMPopplerPages::Impl {
  std::string bytes;  // poppler reads the bytes in place
  PopplerModuleDoc doc;
  explicit Impl(std::string b) : bytes(std::move(b)), doc(popplerModule(nullptr), bytes) {}
};

std::unique_ptr<VXMPopplerPages> VXMPopplerPages::open(std::string bytes) {
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return nullptr;
  // Built directly on the heap, so the string never moves afterwards; moving a short string would
  // change the address of its characters.
  auto impl = std::make_unique<Impl>(std::move(bytes));
  if (!impl->doc.doc || impl->doc.pages() < 1) return nullptr;
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<VXMPopplerPages> pages(new VXMPopplerPages());
  pages->impl_ = std::move(impl);
  return pages;
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
VXMPopplerPages::~VXMPopplerPages() = default;

int VXMPopplerPages::pageCount() const { return impl_->doc.pages(); }

bool VXMPopplerPages::displayBox(int pageIndex, double* width, double* height) const {
  double w = 0, h = 0;
  int quarters = 0;
  if (!impl_->doc.box(pageIndex, VXM_POPPLER_CROP_BOX, &w, &h, &quarters)) return false;
  // An odd number of quarter turns swaps the sides: 612 x 792 turned once is shown as 792 x 612.
  const bool turned = quarters % 2 == 1;
  *width = turned ? h : w;
  *height = turned ? w : h;
  return true;
}

bool VXMPopplerPages::drawDisplayBox(int pageIndex, int width, int height, uint8_t* rgba) const {
  if (width < 1 || height < 1) return false;
  // Filled before the steps that can fail, so those failures leave white; rgba must have room for
  // width * height * 4 bytes.
  std::fill(rgba, rgba + size_t(width) * size_t(height) * 4, uint8_t(255));
  double w = 0, h = 0;
  if (!displayBox(pageIndex, &w, &h) || !(w > 0) || !(h > 0)) return false;
  // poppler turns the page by its /Rotate itself and draws its crop box.
  std::vector<uint32_t> px(size_t(width) * size_t(height), 0xFFFFFFFFu);
  int drawnWidth = 0, drawnHeight = 0;
  // Called directly and not through render(), which refuses a raster of another size; here the
  // part both sizes share is copied and the rest stays white.
  if (!impl_->doc.module->vxm_poppler_render(impl_->doc.doc, pageIndex, 72.0 * width / w, 72.0 * height / h, width,
                                             height, 0, 0xFFFFFFFF, px.data(), &drawnWidth, &drawnHeight))
    return false;
  const int rows = std::min(drawnHeight, height), cols = std::min(drawnWidth, width);
  for (int y = 0; y < rows; ++y) {
    // Rows are spaced by the requested width, even when fewer columns were drawn.
    const uint32_t* row = px.data() + size_t(y) * size_t(width);
    uint8_t* out = rgba + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < cols; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      // Premultiplied; the paper is opaque, so this only guards against a
      // translucent pixel, which is set on white.
      auto channel = [a](uint32_t c) { return uint8_t(std::min<uint32_t>(255, c + 255 - a)); };
      // Shifts take the channels from the pixel's value, so the R, G, B, A order holds whatever
      // the machine's byte order.
      out[x * 4 + 0] = channel((p >> 16) & 0xFF);
      out[x * 4 + 1] = channel((p >> 8) & 0xFF);
      out[x * 4 + 2] = channel(p & 0xFF);
      out[x * 4 + 3] = 255;
    }
  }
  return true;
}
