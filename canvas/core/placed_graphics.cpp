#include "canvas/core/placed_graphics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <vector>

#include "gfx/data.h"
#include "gfx/image.h"
#include "platform/core/perf_trace.h"

namespace {

std::string percentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

HostPlacedGraphics& HostPlacedGraphics::shared() {
  static HostPlacedGraphics* instance = new HostPlacedGraphics();
  return *instance;
}

bool HostPlacedGraphics::readRegularFile(const std::string& path, std::string* out) {
  // Non-blocking, so that opening a FIFO cannot wait for a writer; the kind is
  // checked on the opened descriptor, so it cannot change after the check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxPlacedFileBytes;
  if (ok) {
    out->resize(size_t(st.st_size));
    size_t got = 0;
    while (got < out->size()) {
      const ssize_t n = ::read(fd, out->data() + got, out->size() - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    out->resize(got);
    ok = got > 0;
  }
  ::close(fd);
  return ok;
}

gfx::ImageRef HostPlacedGraphics::renderPdfPage(const std::string& bytes, int pageNumber, double scale) {
  if (bytes.size() > size_t(INT32_MAX)) return nullptr;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(bytes.data(), int(bytes.size())));
  if (!doc || doc->is_locked() || doc->pages() < 1) return nullptr;
  if (pageNumber < 1 || pageNumber > doc->pages()) pageNumber = 1;
  std::unique_ptr<poppler::page> page(doc->create_page(pageNumber - 1));
  if (!page) return nullptr;
  const poppler::rectf box = page->page_rect(poppler::media_box);
  double s = scale > 0 && std::isfinite(scale) ? scale : 1;
  s = std::clamp(s, 0.25, 8.0);
  double w = std::round(box.width() * s), h = std::round(box.height() * s);
  if (w > kMaxPdfSide || h > kMaxPdfSide) {
    const double k = kMaxPdfSide / std::max(w, h);
    w = std::round(w * k), h = std::round(h * k);
  }
  if (!(w >= 1) || !(h >= 1)) return nullptr;
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  renderer.set_paper_color(0xFFFFFFFF);
  renderer.set_image_format(poppler::image::format_argb32);
  const poppler::image img =
      renderer.render_page(page.get(), 72.0 * w / box.width(), 72.0 * h / box.height(), 0, 0, int(w), int(h));
  if (!img.is_valid() || img.width() != int(w) || img.height() != int(h)) return nullptr;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.const_data() + size_t(y) * size_t(img.bytes_per_row()));
    std::copy(row, row + img.width(), px.begin() + long(y) * img.width());
  }
  return gfx::Image::MakeRaster(int(w), int(h), std::move(px));
}

gfx::ImageRef HostPlacedGraphics::provide(const std::string& reference, double scale) {
  if (reference.empty()) return nullptr;
  if (scaleFactor > 0 && std::isfinite(scaleFactor)) scale *= scaleFactor;
  // PDF objects and pages of open documents come from the PDF projection,
  // which registers no bakers yet: they draw nothing.
  if (reference.rfind("pdfobj://", 0) == 0 || reference.rfind("pdfpage://", 0) == 0) return nullptr;
  std::string ref = reference;
  int page = 1;
  const size_t mark = ref.rfind("#page=");
  if (mark != std::string::npos) {
    page = std::max(1, std::atoi(ref.c_str() + mark + 6));
    ref.resize(mark);
  }
  std::string path;
  if (ref.rfind("file://", 0) == 0) {
    path = ref.substr(7);
    if (path.rfind("localhost/", 0) == 0) path = path.substr(9);
    if (path.empty() || path[0] != '/') return nullptr;
    path = percentDecode(path);
  } else if (!ref.empty() && ref[0] == '/') {
    path = ref;
  } else {
    return nullptr;
  }
  std::string bytes;
  if (!readRegularFile(path, &bytes)) return nullptr;
  if (bytes.size() >= 5 && bytes.compare(0, 4, "%PDF") == 0) return renderPdfPage(bytes, page, scale);
  gfx::ImageRef img = gfx::Image::MakeFromEncoded(gfx::Data::MakeFromVector({bytes.begin(), bytes.end()}));
  gfx::PixmapView pm;
  if (!img || !img->peekPixels(&pm)) return nullptr;
  return img;
}
