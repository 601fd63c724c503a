#include "scene/render/image_source.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "gfx/data.h"
#include "gfx/surface.h"
#include "scene/core/base64.h"
#include "scene/core/local_href.h"
#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/xml_check.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/lengths.h"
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

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}


}  // namespace

std::optional<DataUrl> read_data_url(std::string_view href) {
  if (!starts_with_ci(href, "data:")) return std::nullopt;
  href.remove_prefix(5);
  // What follows "#" is the URL's fragment, not its data.
  href = href.substr(0, href.find('#'));
  size_t comma = href.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  DataUrl url;
  bool base64 = false;
  std::string_view meta = href.substr(0, comma);
  for (size_t start = 0, i = 0;; start = i + 1) {
    i = std::min(meta.find(';', start), meta.size());
    std::string token = lower_ascii(trim(meta.substr(start, i - start)));
    if (start == 0) url.mediaType = token;
    else if (token == "base64") base64 = true;
    if (i >= meta.size()) break;
  }
  // No media type (or only parameters) is plain text.
  if (url.mediaType.empty() || url.mediaType.find('/') == std::string::npos) url.mediaType = "text/plain";
  // A body larger than any image read is not decoded at all (three
  // characters a byte at the most when escaped).
  if (href.size() - comma > (base64 ? kMaxImageSourceBytes / 3 * 4 + 65536 : kMaxImageSourceBytes * 3))
    return std::nullopt;
  std::string body = percent_decode(href.substr(comma + 1));
  if (base64) {
    url.bytes = decode_base64(body);
  } else {
    if (body.size() > kMaxImageSourceBytes) return std::nullopt;
    url.bytes.assign(body.begin(), body.end());
  }
  return url;
}

namespace {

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
  // A document that is not well-formed XML is a broken picture, as in every
  // reader of SVG images (the damaged files the editor opens are its own
  // documents, not pictures inside them).
  if (first_xml_error(text)) return nullptr;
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
  // Its own size: width and height in any absolute or font unit; one of them
  // missing (or a percentage, which has nothing to be of) follows the other
  // in the viewBox's proportions, both missing are the viewBox's size.
  // A side of 0 draws nothing, as on its own.
  bool empty = false;
  auto given = [&](const char* name, LengthAxis axis) {
    const std::string& t = root->attr(name);
    double v = 0;
    if (length_relativity(t) & kLengthOfViewport || !read_length(t, axis, LengthBasis{}, v)) return 0.0;
    if (v == 0) empty = true;
    return v > 0 ? v : 0.0;
  };
  double w = given("width", LengthAxis::X), h = given("height", LengthAxis::Y);
  if (empty) return nullptr;
  if (hasVb && vb[2] > 0 && vb[3] > 0) {
    if (w > 0 && !(h > 0)) {
      h = w * vb[3] / vb[2];
    } else if (h > 0 && !(w > 0)) {
      w = h * vb[2] / vb[3];
    } else if (!(w > 0)) {
      w = vb[2];
      h = vb[3];
    }
  }
  if (!(w > 0)) w = 100;
  if (!(h > 0)) h = 100;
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
  // The picture is kept and drawn again for every image that shows it.
  renderer.repeatedContent = true;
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
    std::optional<DataUrl> url = read_data_url(href);
    if (!url || url->bytes.empty()) return nullptr;
    // A document held in a data URL has no folder: it reads no file by a
    // relative name.
    if (url->mediaType == "image/svg+xml" && !(url->bytes.size() >= 2 && url->bytes[0] == 0x1F && url->bytes[1] == 0x8B))
      return svg_document_image(
          std::string_view(reinterpret_cast<const char*>(url->bytes.data()), url->bytes.size()), std::string());
    return image_from_bytes(gfx::Data::MakeFromVector(std::move(url->bytes)), std::string());
  }
  // A URL's path ends at its query or fragment, and is percent-decoded.
  auto url_path = [](std::string_view u) { return percent_decode(u.substr(0, u.find_first_of("?#"))); };
  std::string path, urlForm;
  if (std::optional<std::string> file = file_url_path(href)) {
    path = std::move(*file);
  } else if (has_url_scheme(href)) {
    return nullptr;  // remote and other URLs are not fetched
  } else {
    // A name as it stands, else read as the relative URL it also is
    // ("my%20picture.png", "p.svg#icon").
    path = href;
    if (href.find_first_of("%?#") != std::string::npos) urlForm = url_path(href);
  }
  auto read = [&](std::string p) -> gfx::ImageRef {
    if (p.empty() || p.find('\0') != std::string::npos) return nullptr;
    if (p[0] != '/') {
      // Relative to the document's folder, and only when there is one.
      if (baseDir.empty()) return nullptr;
      p = baseDir + "/" + p;
    }
    gfx::DataRef data = gfx::Data::MakeFromFileName(p, kMaxImageSourceBytes);
    if (!data) return nullptr;
    return image_from_bytes(std::move(data), folder_of(p));
  };
  gfx::ImageRef image = read(path);
  if (!image && !urlForm.empty() && urlForm != path) image = read(urlForm);
  return image;
}

}  // namespace svgscene
