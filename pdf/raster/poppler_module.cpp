/*
 * Wraps poppler behind plain C calls: a handle is opened from bytes in memory, asked for its page
 * count, page boxes and pixels, then closed. Both page calls look their page up afresh through one
 * range-checked helper and drop it on return, so the handle carries just the document between
 * calls. A refused open gives null, and a page call that cannot deliver gives 0.
 */
#include "pdf/raster/poppler_module.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cstring>
#include <memory>

// Owns the document, so deleting the handle frees it. vxm_poppler_open makes a handle only around
// a loaded, unlocked document, which is why the other functions test the handle and not doc.
struct VXMPopplerModuleDoc {
  std::unique_ptr<poppler::document> doc;
};

namespace {

int popplerModuleQuarters(const poppler::page& page) {
  switch (page.orientation()) {
    case poppler::page::landscape: return 1;
    case poppler::page::upside_down: return 2;
    case poppler::page::seascape: return 3;
    default: return 0;
  }
}

std::unique_ptr<poppler::page> popplerModulePage(const VXMPopplerModuleDoc* doc, int pageIndex) {
  // The handle is tested before doc->doc is read, and the index before poppler is asked for a
  // page. With 3 pages, indices 0 to 2 pass.
  if (!doc || pageIndex < 0 || pageIndex >= doc->doc->pages()) return nullptr;
  return std::unique_ptr<poppler::page>(doc->doc->create_page(pageIndex));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void vxm_poppler_quiet() {
  poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
}

__attribute__((visibility("default"))) VXMPopplerModuleDoc* vxm_poppler_open(const char* bytes, int size) {
  if (!bytes || size <= 0) return nullptr;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(bytes, size));
  if (!doc || doc->is_locked()) return nullptr;
  return new VXMPopplerModuleDoc{std::move(doc)};
}

__attribute__((visibility("default"))) void vxm_poppler_close(VXMPopplerModuleDoc* doc) { delete doc; }

__attribute__((visibility("default"))) int vxm_poppler_page_count(const VXMPopplerModuleDoc* doc) {
  return doc ? doc->doc->pages() : 0;
}

__attribute__((visibility("default"))) int vxm_poppler_page_box(const VXMPopplerModuleDoc* doc, int pageIndex, int box,
                                                                double* width, double* height, int* quarters) {
  const std::unique_ptr<poppler::page> page = popplerModulePage(doc, pageIndex);
  if (!page) return 0;
  const poppler::rectf r = page->page_rect(box == VXM_POPPLER_CROP_BOX ? poppler::crop_box : poppler::media_box);
  *width = r.width();
  *height = r.height();
  *quarters = popplerModuleQuarters(*page);
  return 1;
}

__attribute__((visibility("default"))) int vxm_poppler_render(const VXMPopplerModuleDoc* doc, int pageIndex,
                                                              double xres, double yres, int width, int height,
                                                              int turns, uint32_t paper, uint32_t* argb,
                                                              int* drawnWidth, int* drawnHeight) {
  *drawnWidth = *drawnHeight = 0;
  const std::unique_ptr<poppler::page> page = popplerModulePage(doc, pageIndex);
  if (!page || width < 1 || height < 1) return 0;
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  renderer.set_paper_color(paper);
  renderer.set_image_format(poppler::image::format_argb32);
  // turns may be negative or above 3: -1 gives (-1 + 4) % 4 = 3 and 5 gives 1, so the cast gets a
  // value in 0..3.
  const poppler::image img =
      renderer.render_page(page.get(), xres, yres, 0, 0, width, height, poppler::rotation_enum(((turns % 4) + 4) % 4));
  if (!img.is_valid()) return 0;
  // Rows are copied one by one since poppler's row length in bytes may differ from width pixels.
  // The smaller of both sizes bounds the copy.
  const int rows = std::min(img.height(), height), cols = std::min(img.width(), width);
  for (int y = 0; y < rows; ++y)
    std::memcpy(argb + size_t(y) * size_t(width), img.const_data() + size_t(y) * size_t(img.bytes_per_row()),
                size_t(cols) * sizeof(uint32_t));
  *drawnWidth = img.width();
  *drawnHeight = img.height();
  return 1;
}

}  // extern "C"
