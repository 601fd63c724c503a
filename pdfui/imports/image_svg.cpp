/*
 * Turns the bytes of a picture file into SVG image elements with page rectangles, measured in
 * points, and those into a PDF. vxmImageSVGOfFile takes one of three routes: a page for each image
 * of a TIFF with several, the visible layers of a layered file on one page, or a single picture.
 * vxmImageSVGDocument wraps the elements in an svg root, and VXMSkiaExport makes the PDF from it;
 * a file that is already SVG goes there directly. Failure at a required step comes back as an
 * empty optional.
 */
#include "pdfui/imports/image_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "app/controller/placed_image_data.h"
#include "export/layered/psd.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "platform/tolvendi/text.h"
#include "platform/tolvendi/utf8.h"

namespace {

std::string imageSVGFixed(double v, int digits) {
  // to_chars ignores the locale, so the decimal sign is a point. A number too long for the buffer,
  // such as 1e100, gives "0".
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, digits);
  return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0");
}

std::string imageSVGDataURL(const char* type, const uint8_t* bytes, size_t size) {
  return std::string("data:") + type + ";base64," +
         tolvendi::to_base64(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

// href goes in unescaped, so it must hold no quotation mark, ampersand or "<"; a base64 data URL
// holds none.
std::string imageSVGLine(double x, double y, double w, double h, const std::string& href) {
  return " <image x=\"" + vxmImageSVGNumber(x) + "\" y=\"" + vxmImageSVGNumber(y) + "\" width=\"" +
         vxmImageSVGNumber(w) + "\" height=\"" + vxmImageSVGNumber(h) + "\" xlink:href=\"" + href + "\"/>\n";
}

// A file's resolution, 72 per inch where it states none. PNG states it per
// metre, which cannot hold most whole numbers per inch (144 per inch is
// 5669.29 per metre, stored as 5669): within 0.05 of a whole number it is read
// as that number.
double imageSVGResolution(double ppi) {
  // Written as a negated test so that NaN is caught along with zero and negative values.
  if (!(ppi > 0) || !std::isfinite(ppi)) return 72;
  const double whole = std::round(ppi);
  return std::fabs(ppi - whole) < 0.05 ? whole : ppi;
}

// Decoded pixels encoded as PNG; none when either step fails.
std::optional<std::string> imageSVGPNGOfCodec(gfx::Codec& codec) {
  const int w = codec.width(), h = codec.height();
  std::vector<uint32_t> pixels;
  try {
    // The factors are widened before multiplying, so the product does not overflow int. A picture
    // too large for memory gives none instead of an exception.
    pixels.assign(size_t(w) * size_t(h), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // Only Error refuses the picture; after any other result, pixels the decoder left unwritten are
  // still 0.
  if (codec.decode(pixels.data(), size_t(w) * 4) == gfx::DecodeResult::Error) return std::nullopt;
  std::vector<uint8_t> png;
  if (!gfx::encodePNG(gfx::PixmapView{pixels.data(), w, h, size_t(w) * 4}, &png)) return std::nullopt;
  return imageSVGDataURL("image/png", png.data(), png.size());
}

// A layer's straight RGBA as PNG.
std::optional<std::string> imageSVGPNGOfLayer(const VXMLayerPicture& picture) {
  const int w = picture.width, h = picture.height;
  // The loop below reads four bytes for each pixel, so a shorter buffer is refused first.
  if (w <= 0 || h <= 0 || picture.rgba.size() < size_t(w) * size_t(h) * 4) return std::nullopt;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t* p = &picture.rgba[i * 4];
    const uint32_t a = p[3];
    // Multiplies a channel by alpha and divides by 255 with rounding, in integers: 200 at alpha
    // 128 gives 25728, then (25728 + 100) >> 8 = 100.
    auto mul = [a](uint32_t c) {
      const uint32_t t = c * a + 128;
      return (t + (t >> 8)) >> 8;
    };
    pixels[i] = a << 24 | mul(p[0]) << 16 | mul(p[1]) << 8 | mul(p[2]);
  }
  std::vector<uint8_t> png;
  if (!gfx::encodePNG(gfx::PixmapView{pixels.data(), w, h, size_t(w) * 4}, &png)) return std::nullopt;
  return imageSVGDataURL("image/png", png.data(), png.size());
}

}  // namespace

double VXMImageSVG::bottom() const {
  double b = 0;
  for (const VXMPageRect& r : pages) b = std::max(b, r.y + r.h);
  return b;
}

std::string vxmImageSVGNumber(double v) {
  // Whole numbers are written without decimals: 612 gives "612", 595.5 gives "595.5000". The bound
  // keeps the cast within int64_t.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9) return std::to_string(int64_t(v));
  return imageSVGFixed(v, 4);
}

std::string vxmImageSVGOpacity(double v) { return imageSVGFixed(std::clamp(v, 0.0, 1.0), 3); }

// ext is compared as it stands, so it has to come in lower case and without a dot. top is where
// the first page begins.
std::optional<VXMImageSVG> vxmImageSVGOfFile(const std::string& bytes, const std::string& ext, double top) {
  const gfx::DataRef data = gfx::Data::MakeWithCopy(bytes.data(), bytes.size());
  std::unique_ptr<gfx::Codec> first = gfx::Codec::MakeFromData(data);
  const bool tiff = ext == "tif" || ext == "tiff";
  const bool layeredKind = ext == "psd" || ext == "psb" || tiff;
  VXMImageSVG out;

  // A TIFF of several pages: a page each.
  if (tiff && first && gfx::Codec::TiffPageCount(data) > 1) {
    const int count = gfx::Codec::TiffPageCount(data);
    double y = top;
    for (int i = 0; i < count; ++i) {
      std::unique_ptr<gfx::Codec> page = gfx::Codec::MakeTiffPage(data, i);
      if (!page) return std::nullopt;
      const std::optional<std::string> href = imageSVGPNGOfCodec(*page);
      // One page that fails refuses the whole file, so a document never comes out with pages
      // missing.
      if (!href) return std::nullopt;
      // Pixels become points by each axis's own resolution: 2550 pixels at 300 per inch are 612
      // points.
      const double w = page->width() * 72.0 / imageSVGResolution(page->xPixelsPerInch());
      const double h = page->height() * 72.0 / imageSVGResolution(page->yPixelsPerInch());
      if (!(w > 0) || !(h > 0)) return std::nullopt;
      out.elements += imageSVGLine(0, y, w, h, *href);
      out.pages.push_back(VXMPageRect{0, y, w, h});
      // Pages are stacked with a gap of 16 points: after a page of height 792 at 0, the next
      // begins at 808.
      y += h + 16;
    }
    return out;
  }

  // A layered file: its visible layers on one page of the document's size.
  if (layeredKind) {
    const std::vector<uint8_t> raw(bytes.begin(), bytes.end());
    // A file without a layered reading, such as an ordinary TIFF of one page, falls through to the
    // single picture below.
    if (std::optional<VXMLayeredImage> layered = VXMLayeredImageParser::parseLayeredImage(raw, ext)) {
      // The layered parser may succeed where no codec was made, so the resolution then falls back
      // to 72.
      const double rx = first ? imageSVGResolution(first->xPixelsPerInch()) : 72;
      const double ry = first ? imageSVGResolution(first->yPixelsPerInch()) : 72;
      const double pw = layered->width * 72.0 / rx, ph = layered->height * 72.0 / ry;
      if (!(pw > 0) || !(ph > 0)) return std::nullopt;
      // Elements are written in the order of the layers, and SVG paints later ones over earlier
      // ones.
      for (const VXMImportedLayer& layer : layered->layers) {
        if (!layer.visible || !layer.image || layer.width <= 0 || layer.height <= 0) continue;
        const std::optional<std::string> href = imageSVGPNGOfLayer(*layer.image);
        // Unlike a TIFF page, a layer that cannot be encoded is left out and the others stay.
        if (!href) continue;
        const std::string line = imageSVGLine(layer.x * 72.0 / rx, top + layer.y * 72.0 / ry,
                                              layer.width * 72.0 / rx, layer.height * 72.0 / ry, *href);
        if (layer.opacity < 0.999)
          out.elements += " <g opacity=\"" + vxmImageSVGOpacity(layer.opacity) + "\">\n" + line + " </g>\n";
        else
          out.elements += line;
      }
      // With no layer drawn the file gives none; it does not go on to the single picture.
      if (out.elements.empty()) return std::nullopt;
      out.pages.push_back(VXMPageRect{0, top, pw, ph});
      return out;
    }
  }

  // Any other picture: its first image at its size.
  if (!first || first->width() <= 0 || first->height() <= 0) return std::nullopt;
  const double w = first->width() * 72.0 / imageSVGResolution(first->xPixelsPerInch());
  const double h = first->height() * 72.0 / imageSVGResolution(first->yPixelsPerInch());
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  std::optional<std::string> href;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  // These three formats are embedded byte for byte, without another round of encoding; the type
  // follows ext.
  if (ext == "png") href = imageSVGDataURL("image/png", b, bytes.size());
  else if (ext == "gif") href = imageSVGDataURL("image/gif", b, bytes.size());
  else if (ext == "jpg" || ext == "jpeg") href = imageSVGDataURL("image/jpeg", b, bytes.size());
  else {
    href = vxmThumbnailDataURI(data, std::max(first->width(), first->height()));
    // A second try with a smaller picture. The element keeps the size w by h, so this one is
    // scaled up to fill it.
    if (!href) href = vxmThumbnailDataURI(data, 256);
  }
  if (!href) return std::nullopt;
  out.elements = imageSVGLine(0, top, w, h, *href);
  out.pages.push_back(VXMPageRect{0, top, w, h});
  return out;
}

std::string vxmImageSVGDocument(const VXMImageSVG& images) {
  double W = 0, H = 0;
  for (const VXMPageRect& r : images.pages) {
    W = std::max(W, r.x + r.w);
    H = std::max(H, r.y + r.h);
  }
  // Without pages the svg still gets a size above zero.
  if (images.pages.empty()) W = H = 1;
  // The xlink namespace has to be declared because the image elements use xlink:href.
  return "<svg width=\"" + vxmImageSVGNumber(W) + "\" height=\"" + vxmImageSVGNumber(H) +
         "\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n" + images.elements +
         "</svg>\n";
}

std::optional<std::string> vxmPDFDataForImageSVG(const VXMImageSVG& images) {
  const VXMSkiaExport::Bytes pdf = VXMSkiaExport::pdfDataForSVG(vxmImageSVGDocument(images), images.pages);
  // A missing result and an empty one both count as failure.
  if (!pdf || pdf->empty()) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(pdf->data()), pdf->size());
}

std::optional<std::string> vxmPDFDataForImportedFile(const std::string& bytes, const std::string& ext) {
  if (ext == "svg") {
    // SVG text skips the picture route, so emptiness and broken UTF-8 are refused here.
    if (bytes.empty() || !tolvendi::utf8::valid(bytes)) return std::nullopt;
    const VXMSkiaExport::Bytes pdf = VXMSkiaExport::pdfDataForSVG(bytes, false);
    if (!pdf || pdf->empty()) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(pdf->data()), pdf->size());
  }
  const std::optional<VXMImageSVG> images = vxmImageSVGOfFile(bytes, ext, 0);
  if (!images) return std::nullopt;
  return vxmPDFDataForImageSVG(*images);
}
