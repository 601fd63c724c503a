/*
 * Opens one PDF buffer twice, as the system's own model and through a reference opener, and
 * compares the two drawings page by page. Opening settles the scale, the page rectangles and the
 * usable page count. A comparison then derives one pixel size from the page rectangle, has both
 * sides draw at that size and passes the two rasters to the pixel difference; the first step that
 * yields nothing ends it with a reason. The shared opener is guarded by a mutex, while a runner
 * holds no lock of its own.
 */
#include "services/compare/render_test.h"

#include <algorithm>
#include <mutex>

#include "models/pdf/pdf_model.h"
#include "pdf/raster/page_image.h"
#include "services/compare/raster.h"

namespace {

VXMEngineError renderTestError(long code, const char* message) { return {kVXMRenderTestErrorDomain, code, message}; }

class PopplerReference final : public VXMRenderReference {
 public:
  // The pages must not be null, since the methods below use them unchecked;
  // vxmOpenPopplerReference tests that before it builds one.
  explicit PopplerReference(std::unique_ptr<VXMPopplerPages> pages) : pages_(std::move(pages)) {}
  int64_t pageCount() const override { return pages_->pageCount(); }
  bool pageBox(int64_t pageIndex, double* width, double* height) const override {
    // The index is checked at 64 bits before it is narrowed to int, so a large value cannot wrap
    // round to a valid page.
    return pageIndex >= 0 && pageIndex < pageCount() && pages_->displayBox(int(pageIndex), width, height);
  }
  bool draw(int64_t pageIndex, int32_t width, int32_t height, uint8_t* rgba) override {
    return pageIndex >= 0 && pageIndex < pageCount() && pages_->drawDisplayBox(int(pageIndex), width, height, rgba);
  }

 private:
  std::unique_ptr<VXMPopplerPages> pages_;
};

// The mutex and the slot are function statics, built on first use, so code that runs during static
// initialisation finds them ready.
std::mutex& openerMutex() {
  static std::mutex mutex;
  return mutex;
}
VXMRenderReferenceOpener& openerSlot() {
  static VXMRenderReferenceOpener opener = vxmOpenPopplerReference;
  return opener;
}

}  // namespace

std::unique_ptr<VXMRenderReference> vxmOpenPopplerReference(const std::string& bytes) {
  std::unique_ptr<VXMPopplerPages> pages = VXMPopplerPages::open(bytes);
  if (!pages) return nullptr;
  return std::make_unique<PopplerReference>(std::move(pages));
}

VXMRenderReferenceOpener vxmRenderReferenceOpener() {
  // The caller gets a copy made under the lock and runs it after the lock is gone, so a later
  // replacement does not touch it.
  std::lock_guard<std::mutex> hold(openerMutex());
  return openerSlot();
}

void vxmSetRenderReferenceOpener(VXMRenderReferenceOpener opener) {
  std::lock_guard<std::mutex> hold(openerMutex());
  // An empty function brings poppler back, so the slot always holds something callable.
  openerSlot() = opener ? std::move(opener) : VXMRenderReferenceOpener(vxmOpenPopplerReference);
}

std::unique_ptr<VXMRenderTestRunner> VXMRenderTestRunner::open(const std::string& data, double scale,
                                                               VXMEngineError* error,
                                                               const VXMRenderReferenceOpener& reference) {
  if (data.empty()) {
    if (error) *error = renderTestError(1, "There are no PDF bytes to compare.");
    return nullptr;
  }
  std::unique_ptr<VXMRenderTestRunner> runner(new VXMRenderTestRunner());
  // NaN fails the test and becomes 2 as well; 0.1 becomes 0.25 and 20 becomes 8.
  runner->scale_ = std::clamp(scale > 0 ? scale : 2.0, 0.25, 8.0);
  VXMPdfModelError failure;
  runner->model_ = VXMPdfModel::initWithData(data, &failure);
  if (!runner->model_) {
    if (error)
      *error = failure.code != 0 || !failure.description.empty()
                   ? VXMEngineError{failure.domain, failure.code, failure.description}
                   : renderTestError(2, "vxm could not open these bytes.");
    return nullptr;
  }
  // Each page is drawn once: parsed content is kept for the last six pages only.
  runner->model_->setParsedPagesBudget(0);
  const VXMRenderReferenceOpener opener = reference ? reference : vxmRenderReferenceOpener();
  runner->reference_ = opener ? opener(data) : nullptr;
  if (!runner->reference_) {
    if (error) *error = renderTestError(3, "poppler refused these bytes, so there is nothing to compare against.");
    return nullptr;
  }
  // The page rectangles are copied once, in page order. Without a list chrome_ stays empty and the
  // page count below becomes 0, which gives error 4.
  if (const auto chrome = runner->model_->pageChromeList())
    for (const VXMPdfPageChromeEntry& e : *chrome) runner->chrome_.push_back({e.x, e.y, e.w, e.h});
  // The smaller count keeps an index below pageCount_ valid on both sides: 12 rectangles against
  // 10 reference pages leave 10.
  runner->pageCount_ = std::min<int64_t>(int64_t(runner->chrome_.size()), runner->reference_->pageCount());
  if (runner->pageCount_ <= 0) {
    if (error) *error = renderTestError(4, "This document has no page both renderers can draw.");
    return nullptr;
  }
  return runner;
}

VXMRenderTestRunner::~VXMRenderTestRunner() = default;

Raster VXMRenderTestRunner::renderOurs(double x, double y, double w, double h, int32_t pxW, int32_t pxH) {
  // Projection has to come before drawing, because the scene drawn below is the one these pages
  // are projected into.
  model_->ensurePagesProjectedInWorldX(x, y, w, h);
  auto* scene = static_cast<svgscene::Scene*>(model_->masterSceneOpaquePtr());
  if (!scene) return {};
  vxm_ours::PdfProxyPlacedGraphics pictures;
  // Text is inked twice: the measure then weighs content and layout rather
  // than our rasteriser's thinner glyphs.
  return render_scene_raster(*scene, &pictures, pxW, pxH, doubleInk_, x, y, w, h);
}

Raster VXMRenderTestRunner::renderReference(int64_t pageIndex, int32_t pxW, int32_t pxH) {
  double w = 0, h = 0;
  // The box only decides whether the page can be drawn; the pixel size comes from the model's
  // rectangle. The negated tests also turn NaN away.
  if (!reference_->pageBox(pageIndex, &w, &h) || !(w > 0) || !(h > 0)) return {};
  Raster r = Raster::white(pxW, pxH);
  if (!r.valid() || !reference_->draw(pageIndex, pxW, pxH, r.pixels.data())) return {};
  return r;
}

VXMRenderTestPage VXMRenderTestRunner::comparePageAtIndex(int64_t pageIndex, bool includeImages) {
  VXMRenderTestPage page;
  page.pageIndex = pageIndex;
  auto failed = [&](const char* reason) {
    page.failureReason = reason;
    return page;
  };
  if (pageIndex < 0 || pageIndex >= pageCount_) return failed("No such page.");
  const Frame& f = chrome_[size_t(pageIndex)];
  if (!(f.w > 0) || !(f.h > 0)) return failed("The page has a degenerate size.");
  int32_t pxW = 0, pxH = 0;
  // A page of 595 x 842 points at scale 2 gives 1190 x 1684 pixels; at scale 8 the height would be
  // 6736, so both sides shrink until it is 6000.
  if (!vxm_page_pixel_size(f.w, f.h, scale_, &pxW, &pxH)) return failed("The page is too small to raster.");
  const Raster ours = renderOurs(f.x, f.y, f.w, f.h, pxW, pxH);
  if (!ours.valid()) return failed("vxm could not render this page.");
  const Raster reference = renderReference(pageIndex, pxW, pxH);
  if (!reference.valid()) return failed("poppler could not render this page.");
  const RasterDiff d = diff_rasters(ours, reference, includeImages);
  page.pixelWidth = pxW;
  page.pixelHeight = pxH;
  page.mad = d.mad;
  page.frac32 = d.frac32;
  if (includeImages) {
    // A failed encoding becomes an absent value, never an empty string, so callers need only test
    // for presence.
    auto png = [](const Raster& r) -> std::optional<std::string> {
      std::string bytes = encode_raster_png(r);
      if (bytes.empty()) return std::nullopt;
      return bytes;
    };
    page.oursPNG = png(ours);
    page.referencePNG = png(reference);
    page.diffPNG = png(d.diff);
  }
  return page;
}

std::shared_ptr<VXMRenderTestJob> vxmMakeRenderTestJob(std::string label, std::string data, double scale) {
  // The closure owns the bytes. No opener is passed on, so the runner takes the one registered
  // when the closure runs, not when the job is made.
  return VXMRenderTestJob::make(std::move(label), [data = std::move(data), scale](VXMEngineError* error) {
    return VXMRenderTestRunner::open(data, scale, error);
  });
}
