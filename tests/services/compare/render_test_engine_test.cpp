// The rendering test engine against poppler and against references that
// differ on purpose: opening errors and the scale, pages drawn alike (also
// cropped and turned pages), a page that differs, images on request, the
// page count both can draw, and the jobs that open the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "services/compare/raster.h"
#include "services/compare/render_test.h"
#include "tests/services/compare/compare_fixtures.h"

namespace {

// poppler, but a dark block over one page, and as many pages as asked.
class RenderTestOddReference : public VXMRenderReference {
 public:
  // Takes ownership of the wrapped reference. An oddPage of -1 matches no page, and a negative
  // page count means that the wrapped reference's own count is used; zero is a real count, needed
  // to imitate a document without pages.
  RenderTestOddReference(std::unique_ptr<VXMRenderReference> inner, int64_t oddPage, int64_t pages = -1)
      : inner_(std::move(inner)), odd_(oddPage), pages_(pages) {}
  int64_t pageCount() const override { return pages_ >= 0 ? pages_ : inner_->pageCount(); }
  bool pageBox(int64_t page, double* w, double* h) const override { return inner_->pageBox(page, w, h); }
  bool draw(int64_t page, int32_t w, int32_t h, uint8_t* rgba) override {
    // The real page is drawn first, because the block has to lie on top of it. A failed draw is
    // passed on with nothing painted.
    if (!inner_->draw(page, w, h, rgba)) return false;
    if (page == odd_)
      for (size_t i = 0; i < size_t(w) * size_t(h) / 2 * 4; i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 20;
    return true;
  }

 private:
  std::unique_ptr<VXMRenderReference> inner_;
  int64_t odd_, pages_;
};

VXMRenderReferenceOpener renderTestOddOpener(int64_t oddPage, int64_t pages = -1) {
  // The two numbers are captured by value, so the opener stays usable after this function has
  // returned. Bytes that poppler refuses give null here as well, as with the plain opener.
  return [=](const std::string& bytes) -> std::unique_ptr<VXMRenderReference> {
    auto inner = vxmOpenPopplerReference(bytes);
    if (!inner) return nullptr;
    return std::make_unique<RenderTestOddReference>(std::move(inner), oddPage, pages);
  };
}

// Pages without text (glyph weight is the one thing the renderers may
// differ in): the page's rectangle and the red image.
std::string renderTestVectorPages() {
  cmpfix::Page plain = cmpfix::thirdPage(200, 300);
  // The text goes before the copies are made, so that the cropped and the turned page have none
  // either.
  plain.lines.clear();
  cmpfix::Page cropped = plain;
  // This box leaves 512 x 692 pt of the 612 x 792 pt page, with 50 pt cut from each side.
  cropped.extra = "/CropBox [50 50 562 742]";
  cmpfix::Page turned = plain;
  turned.extra = "/Rotate 90";
  return cmpfix::pdf({plain, cropped, turned});
}

}  // namespace

TEST(RenderTestRunner, OpeningErrorsAndScale) {
  VXMEngineError e;
  EXPECT_FALSE(VXMRenderTestRunner::open("", 2, &e));
  EXPECT_EQ(e.domain, "VXMRenderTestErrorDomain");
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.description, "There are no PDF bytes to compare.");
  // These bytes are not empty, so they pass the first check and fail while the document is read.
  // That error comes through unchanged, with its own domain.
  EXPECT_FALSE(VXMRenderTestRunner::open("%PDF-1.4 nothing", 2, &e));
  EXPECT_EQ(e.domain, "VXMPdfModelErrorDomain");  // the model's own error
  const std::string doc = renderTestVectorPages();
  // An opener that returns null plays the part of poppler refusing bytes that our own side has
  // already accepted.
  EXPECT_FALSE(VXMRenderTestRunner::open(doc, 2, &e, [](const std::string&) { return nullptr; }));
  EXPECT_EQ(e.code, 3);
  EXPECT_EQ(e.description, "poppler refused these bytes, so there is nothing to compare against.");
  // Here the reference opens but reports zero pages, so the number of pages both can draw is zero.
  EXPECT_FALSE(VXMRenderTestRunner::open(doc, 2, &e, renderTestOddOpener(-1, 0)));
  EXPECT_EQ(e.code, 4);
  EXPECT_EQ(e.description, "This document has no page both renderers can draw.");
  // Zero, negative and not-a-number scales become the default of 2, while usable ones are held
  // between 0.25 and 8. NaN needs care because it compares false with both limits and would slip
  // through a plain clamp.
  for (auto [asked, taken] : std::vector<std::pair<double, double>>{
           {0, 2}, {-1, 2}, {std::nan(""), 2}, {0.1, 0.25}, {20, 8}}) {
    auto runner = VXMRenderTestRunner::open(doc, asked, &e);
    ASSERT_TRUE(runner);
    EXPECT_EQ(runner->scale(), taken);
  }
}

TEST(RenderTestRunner, PagesDrawnAlikeMeasureLow) {
  auto runner = VXMRenderTestRunner::open(renderTestVectorPages(), 1, nullptr);
  ASSERT_TRUE(runner);
  ASSERT_EQ(runner->pageCount(), 3);
  // Plain, cropped 50 pt all round, turned by 90°: each side draws the same box.
  const std::vector<std::pair<int64_t, int64_t>> sizes = {{612, 792}, {512, 692}, {792, 612}};
  for (int64_t i = 0; i < 3; ++i) {
    const VXMRenderTestPage page = runner->comparePageAtIndex(i, false);
    // The message dereferences the reason only when the assertion fails, which is exactly when
    // there is one.
    ASSERT_FALSE(page.failureReason) << i << ": " << *page.failureReason;
    EXPECT_EQ(page.pixelWidth, sizes[size_t(i)].first) << i;
    EXPECT_EQ(page.pixelHeight, sizes[size_t(i)].second) << i;
    // Below 3 the result window gives a row its lowest colour code, see the cells in
    // window_texts_test.cpp.
    EXPECT_LT(page.mad, 3) << "page " << i;
    EXPECT_FALSE(page.oursPNG || page.referencePNG || page.diffPNG);
  }
  // Both sides put the red picture where the shown box has it.
  const std::vector<std::pair<int, int>> red = {{250, 440}, {200, 390}, {350, 250}};
  for (int64_t i = 0; i < 3; ++i) {
    const VXMRenderTestPage page = runner->comparePageAtIndex(i, true);
    ASSERT_TRUE(page.oursPNG && page.referencePNG);
    for (const std::string* png : {&*page.oursPNG, &*page.referencePNG}) {
      const Raster r = decode_raster(*png);
      const uint8_t* px = r.pixels.data() + (size_t(red[size_t(i)].second) * size_t(r.width) + size_t(red[size_t(i)].first)) * 4;
      // The limits are loose on purpose: the two renderers need not agree on the exact red, only
      // on where it is.
      EXPECT_GT(px[0], 200) << "page " << i;
      EXPECT_LT(px[1], 60) << "page " << i;
    }
  }
  const VXMRenderTestPage past = runner->comparePageAtIndex(3, false);
  EXPECT_EQ(past.failureReason, "No such page.");
  // A refused page still carries the index that was asked for, so that the caller can assign the
  // failure to its row.
  EXPECT_EQ(past.pageIndex, 3);
  EXPECT_EQ(runner->comparePageAtIndex(-1, true).failureReason, "No such page.");
}

TEST(RenderTestRunner, AReferenceThatDiffersFlagsItsPage) {
  auto runner = VXMRenderTestRunner::open(renderTestVectorPages(), 0.5, nullptr, renderTestOddOpener(1));
  ASSERT_TRUE(runner);
  // Page 0 is the control: the wrapper leaves it alone, so the large values on page 1 can only
  // come from the block.
  EXPECT_LT(runner->comparePageAtIndex(0, false).mad, 3);
  const VXMRenderTestPage odd = runner->comparePageAtIndex(1, true);
  ASSERT_FALSE(odd.failureReason);
  // Over white the block changes each channel by 235 on half of the pixels, which would give a MAD
  // near 117 and a FRAC32 of 0.5. The limits leave room for page content under the block; 12 is
  // also the value from which flaggedRows takes a page.
  EXPECT_GE(odd.mad, 12);
  EXPECT_GT(odd.frac32, 0.4);
  ASSERT_TRUE(odd.oursPNG && odd.referencePNG && odd.diffPNG);
  for (const std::string* png : {&*odd.oursPNG, &*odd.referencePNG, &*odd.diffPNG}) {
    const Raster r = decode_raster(*png);
    // Page 1 is the cropped one, so 512 x 692 at scale 0.5 gives 256 x 346 for all three pictures.
    EXPECT_EQ(r.width, 256);
    EXPECT_EQ(r.height, 346);
  }
  EXPECT_EQ(decode_raster(*odd.referencePNG).pixels[0], 20);
  // This is the green byte of the top left pixel. The tripled difference there is far above 255
  // and is clamped to 0.
  EXPECT_EQ(decode_raster(*odd.diffPNG).pixels[1], 0);  // the block shows pure red
}

TEST(RenderTestRunner, PagesBothCanDraw) {
  // The document has three pages and the reference admits to two, so the smaller number counts and
  // index 2 is refused although our side could draw it.
  auto runner = VXMRenderTestRunner::open(renderTestVectorPages(), 0.25, nullptr, renderTestOddOpener(-1, 2));
  ASSERT_TRUE(runner);
  EXPECT_EQ(runner->pageCount(), 2);
  EXPECT_FALSE(runner->comparePageAtIndex(1, false).failureReason);
  EXPECT_EQ(runner->comparePageAtIndex(2, false).failureReason, "No such page.");
}

TEST(RenderTestRunner, JobsOpenOnceAndRetryAFailedOpening) {
  // The counter is atomic because the opener may run on another thread than the test. The plain
  // flag and the list of results are touched here only after waitIdle has returned, when no run is
  // in progress.
  std::atomic<int> opened{0};
  bool fail = true;
  auto job = VXMRenderTestJob::make("test.render", [&](VXMEngineError* error) -> std::unique_ptr<VXMRenderTestRunner> {
    ++opened;
    if (fail) {
      *error = {kVXMRenderTestErrorDomain, 1, "There are no PDF bytes to compare."};
      return nullptr;
    }
    return VXMRenderTestRunner::open(renderTestVectorPages(), 0.25, error);
  });
  std::vector<std::string> seen;
  // The callback gets either an engine or null together with the description of the error that the
  // opener filled in.
  job->run([&](VXMRenderTestRunner* r, const std::string& err) { seen.push_back(r ? "engine" : err); });
  job->waitIdle();
  fail = false;
  // The failure was not kept, so the first of these runs opens again. The second run uses the
  // engine from the first, hence two openings for three runs.
  for (int i = 0; i < 2; ++i)
    job->run([&](VXMRenderTestRunner* r, const std::string& err) { seen.push_back(r ? "engine" : err); });
  job->waitIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"There are no PDF bytes to compare.", "engine", "engine"}));
  EXPECT_EQ(opened, 2);
  EXPECT_FALSE(job->isCancelled());
  job->cancel();
  EXPECT_TRUE(job->isCancelled());
  EXPECT_EQ(job->label(), "test.render");
}
