#include "scene/render/image_source.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "gfx/data.h"
#include "gfx/surface.h"
#include "scene/core/base64.h"
#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/render/context.h"
#include "scene/render/renderer.h"

namespace svgscene {

namespace {

std::vector<uint8_t> decode_base64(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(std::min(text.size() / 4 * 3 + 3, kMaxImageSourceBytes));
  base64_decode_forgiving(text, true, out, kMaxImageSourceBytes);
  return out;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// "scheme:" with a scheme of letters, digits, "+", "-" or "." (two or more
// characters, so that a drive letter is not taken for one).
bool has_url_scheme(std::string_view s) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' ||
                                                                              c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}


bool looks_like_svg(const uint8_t* b, size_t n) {
  std::string_view head(reinterpret_cast<const char*>(b), std::min<size_t>(n, 4096));
  return head.find("<svg") != std::string_view::npos;
}

thread_local int g_documentDepth = 0;
// Documents still to be read as images under the outermost one: documents
// that each use many others multiply without it.
thread_local int g_documentBudget = 0;

// An SVG document's drawing at its own size, recorded.
gfx::ImageRef svg_document_image(std::string_view text, const std::string& baseDir) {
  if (g_documentDepth >= kMaxImageDocumentDepth) return nullptr;
  if (g_documentDepth == 0) g_documentBudget = kMaxImageDocuments;
  if (g_documentBudget <= 0) return nullptr;
  --g_documentBudget;
  ++g_documentDepth;
  struct Leave {
    ~Leave() { --g_documentDepth; }
  } leave;
  PrepareResult prepared = prepare_svg(text);
  Scene scene(parse_svg(prepared.text));
  const Node* root = findSvgRoot(scene.root());
  if (!root) return nullptr;
  double vb[4];
  bool hasVb = read_viewbox(*root, vb);
  auto size = [&](const char* name, double fromVb) {
    const std::string& t = root->attr(name);
    double v = root->attr_num(name, 0);
    if (v > 0 && t.find('%') == std::string::npos) return v;
    return hasVb ? fromVb : 100.0;
  };
  double w = size("width", hasVb ? vb[2] : 100), h = size("height", hasVb ? vb[3] : 100);
  int iw = std::max(1, static_cast<int>(std::lround(std::min(w, 65535.0))));
  int ih = std::max(1, static_cast<int>(std::lround(std::min(h, 65535.0))));
  gfx::PictureRecorder rec;
  gfx::Canvas* c = rec.beginRecording(gfx::Rect::WH(iw, ih));
  c->clipRect(gfx::Rect::WH(iw, ih));
  if (hasVb)
    c->concat(to_skmatrix(viewbox_fit(vb[0], vb[1], vb[2], vb[3], iw, ih,
                                      parse_preserve_aspect_ratio(root->attr("preserveAspectRatio")))));
  SceneRenderer renderer(&scene);
  renderer.baseDir = baseDir;
  renderer.culling = false;
  // The recording is shown at any scale later: pictures inside it are always
  // interpolated.
  renderer.quality = 2;
  renderer.draw(c, Rect{});
  gfx::PictureRef pic = rec.finishRecordingAsPicture();
  if (!pic) return nullptr;
  return SvgImage::Make(std::move(pic), iw, ih);
}

gfx::ImageRef image_from_bytes(gfx::DataRef data, const std::string& documentDir) {
  if (!data || data->empty()) return nullptr;
  const uint8_t* b = data->bytes();
  size_t n = data->size();
  if (n >= 2 && b[0] == 0x1F && b[1] == 0x8B) {
    std::vector<uint8_t> plain = inflate_gzip(b, n);
    if (plain.empty() || !looks_like_svg(plain.data(), plain.size())) return nullptr;
    return svg_document_image(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()), documentDir);
  }
  if (gfx::ImageRef img = gfx::Image::MakeFromEncoded(data)) return img;
  if (looks_like_svg(b, n)) return svg_document_image(std::string_view(reinterpret_cast<const char*>(b), n), documentDir);
  return nullptr;
}

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::vector<uint8_t> inflate_gzip(const uint8_t* data, size_t size, size_t maxBytes) {
  std::vector<uint8_t> out;
  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) return out;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
  uint8_t buf[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    if (out.size() > maxBytes) {
      rc = Z_MEM_ERROR;
      break;
    }
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) out.clear();
  return out;
}

SvgImage::SvgImage(gfx::PictureRef picture, int width, int height)
    : gfx::Image(width, height), picture_(std::move(picture)) {}

gfx::ImageRef SvgImage::Make(gfx::PictureRef picture, int width, int height) {
  if (!picture || width <= 0 || height <= 0) return nullptr;
  return gfx::ImageRef(new SvgImage(std::move(picture), width, height));
}

bool SvgImage::peekPixels(gfx::PixmapView* out) const {
  if (!raster_) {
    auto surface = gfx::Surface::MakeRaster(width(), height());
    if (!surface) return false;
    surface->getCanvas()->drawPicture(picture_);
    raster_ = surface->makeImageSnapshot();
    if (!raster_) return false;
  }
  return raster_->peekPixels(out);
}

gfx::ImageRef decode_image_source(std::string_view hrefIn, const std::string& baseDir) {
  std::string href = trim(hrefIn);
  if (href.empty()) return nullptr;
  if (starts_with_ci(href, "data:")) {
    size_t comma = href.find(',');
    if (comma == std::string::npos) return nullptr;
    std::string media = lower_ascii(std::string_view(href).substr(5, comma - 5));
    const bool base64 = media.find("base64") != std::string::npos;
    // A payload larger than any image read is not decoded at all.
    if (href.size() - comma > (base64 ? kMaxImageSourceBytes / 3 * 4 + 65536 : kMaxImageSourceBytes * 3)) return nullptr;
    std::vector<uint8_t> bytes;
    if (base64) {
      bytes = decode_base64(std::string_view(href).substr(comma + 1));
    } else {
      // The bytes as written, with %xx escapes ("data:image/svg+xml,%3Csvg ...").
      const std::string text = percent_decode(std::string_view(href).substr(comma + 1));
      if (text.size() > kMaxImageSourceBytes) return nullptr;
      bytes.assign(text.begin(), text.end());
    }
    if (bytes.empty()) return nullptr;
    return image_from_bytes(gfx::Data::MakeFromVector(std::move(bytes)), baseDir);
  }
  std::string path;
  if (starts_with_ci(href, "file://")) {
    path = percent_decode(std::string_view(href).substr(7));
    if (starts_with_ci(path, "localhost/")) path.erase(0, 9);
  } else if (has_url_scheme(href)) {
    return nullptr;  // remote and other URLs are not fetched
  } else {
    path = href;
  }
  if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
  if (path[0] != '/') {
    // Relative to the document's folder, and only when there is one.
    if (baseDir.empty()) return nullptr;
    path = baseDir + "/" + path;
  }
  gfx::DataRef data = gfx::Data::MakeFromFileName(path, kMaxImageSourceBytes);
  return image_from_bytes(std::move(data), folder_of(path));
}

}  // namespace svgscene
