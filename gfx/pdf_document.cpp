/*
 * Streams a cairo PDF surface either to the caller's sink or into a memory buffer. The surface is
 * created lazily by the first beginPage and shared by later pages, each of which gets a fresh
 * canvas on the same cairo context. Ending a page emits it, and close finishes the surface, which
 * pushes the remaining bytes through the write callback before success is judged.
 */
#include "gfx/pdf_document.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>

#include "gfx/cairo_canvas.h"

namespace gfx {

namespace {
// Resolution at which content the PDF cannot express (sweep gradients, colour
// filters, exotic blend modes) is rasterised, in pixels per point.
constexpr double kRasterScale = 300.0 / 72.0;
constexpr double kMaxPageSize = 14400;  // PDF's largest page side in points
}  // namespace

struct PdfDocument::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::unique_ptr<CairoCanvas> canvas;
  // The canvas goes first because its teardown still draws through cr, which in turn draws on
  // surface.
  ~Impl() {
    canvas.reset();
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

std::unique_ptr<PdfDocument> PdfDocument::Make(Sink sink, const PdfMetadata& metadata) {
  std::unique_ptr<PdfDocument> d(new PdfDocument());
  d->sink_ = std::move(sink);
  d->meta_ = metadata;
  return d;
}

PdfDocument::~PdfDocument() {
  // This can still call the sink, so whatever the sink refers to must outlive the document; the
  // result of close is lost here.
  if (!closed_ && impl_) close();
}

int PdfDocument::writeThunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* self = static_cast<PdfDocument*>(closure);
  if (self->sink_) {
    if (!self->sink_(data, length)) {
      self->writeFailed_ = true;
      return CAIRO_STATUS_WRITE_ERROR;
    }
  } else {
    self->buffer_.insert(self->buffer_.end(), data, data + length);
  }
  return CAIRO_STATUS_SUCCESS;
}

Canvas* PdfDocument::beginPage(double width, double height) {
  if (closed_ || !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return nullptr;
  // A 20000 x 500 request becomes a 14400 x 500 page, and the canvas bounds below use the same
  // clamped size.
  width = std::min(width, kMaxPageSize);
  height = std::min(height, kMaxPageSize);
  if (impl_ && impl_->canvas) endPage();
  if (!impl_) {
    impl_ = std::make_unique<Impl>();
    impl_->surface = cairo_pdf_surface_create_for_stream(
        [](void* c, const unsigned char* data, unsigned int len) {
          return static_cast<cairo_status_t>(writeThunk(c, data, len));
        },
        this, width, height);
    if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS) {
      // Dropping the failed surface lets a later beginPage try again from scratch.
      impl_.reset();
      return nullptr;
    }
    // 72 * (300 / 72) gives 300 dpi, so cairo's own fallback images match the scale handed to
    // CairoCanvas.
    cairo_surface_set_fallback_resolution(impl_->surface, 72 * kRasterScale, 72 * kRasterScale);
    auto set = [&](cairo_pdf_metadata_t key, const std::string& v) {
      if (!v.empty()) cairo_pdf_surface_set_metadata(impl_->surface, key, v.c_str());
    };
    set(CAIRO_PDF_METADATA_TITLE, meta_.title);
    set(CAIRO_PDF_METADATA_AUTHOR, meta_.author);
    set(CAIRO_PDF_METADATA_SUBJECT, meta_.subject);
    set(CAIRO_PDF_METADATA_KEYWORDS, meta_.keywords);
    set(CAIRO_PDF_METADATA_CREATOR, meta_.creator);
    // Cairo stamps the current time unless told otherwise; an empty value omits it.
    cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_CREATE_DATE, meta_.creationDate.c_str());
    set(CAIRO_PDF_METADATA_MOD_DATE, meta_.modificationDate);
    impl_->cr = cairo_create(impl_->surface);
  } else {
    // The size applies to the page about to be drawn, so the previous one must already have been
    // shown by endPage.
    cairo_pdf_surface_set_size(impl_->surface, width, height);
  }
  impl_->canvas = std::make_unique<CairoCanvas>(impl_->cr, Rect::WH(width, height), true, kRasterScale);
  ++pages_;
  return impl_->canvas.get();
}

void PdfDocument::endPage() {
  if (!impl_ || !impl_->canvas) return;
  impl_->canvas.reset();  // closes open saves and layers
  cairo_show_page(impl_->cr);
}

bool PdfDocument::close() {
  if (closed_) return false;
  closed_ = true;
  if (!impl_) return false;
  endPage();
  cairo_surface_finish(impl_->surface);
  // Read only after the finish, which may itself write and fail, and before the reset destroys the
  // surface.
  bool ok = cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS && !writeFailed_;
  impl_.reset();
  return ok && pages_ > 0;
}

}  // namespace gfx
