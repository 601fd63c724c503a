#include "canvas/core/placed_graphics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pdf/raster/page_image.h"
#include "gfx/data.h"
#include "gfx/image.h"
#include "pdf/project/links.h"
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

void HostPlacedGraphics::setPdfPageBaker(PageBaker baker) {
  std::lock_guard lock(bakerMu_);
  pageBaker_ = std::move(baker);
}

gfx::ImageRef HostPlacedGraphics::provide(const std::string& reference, double scale) {
  // The renderer's cache key ends in a unit separator and the zoom level; the
  // link is what comes before it.
  const std::string link = reference.substr(0, reference.find('\x1F'));
  if (link.empty()) return nullptr;
  if (scaleFactor > 0 && std::isfinite(scaleFactor)) scale *= scaleFactor;
  // Objects and pages of open PDF documents come from their models' sources;
  // page links no model registered go to the page baker while one is set.
  if (pdfp::is_object_url(link)) return pdfp::resolve_object_url(link, scale);
  if (pdfp::is_page_url(link)) {
    if (gfx::ImageRef page = pdfp::resolve_page_url(link, scale)) return page;
    PageBaker baker;
    {
      std::lock_guard lock(bakerMu_);
      baker = pageBaker_;
    }
    return baker ? baker(reference, scale) : nullptr;
  }
  std::string ref = link;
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
  if (bytes.size() >= 5 && bytes.compare(0, 4, "%PDF") == 0) return vxmDrawPdfPage(bytes, page - 1, scale, VXMPdfPageOutside::FirstPage);
  gfx::ImageRef img = gfx::Image::MakeFromEncoded(gfx::Data::MakeFromVector({bytes.begin(), bytes.end()}));
  gfx::PixmapView pm;
  if (!img || !img->peekPixels(&pm)) return nullptr;
  return img;
}
