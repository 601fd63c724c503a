/*
 * Reads image files and bytes into data URIs, sizes and re-encoded rasters, and works out where a
 * raster lands on a page. Sizes come from a codec before any pixels are produced, so unreadable
 * input ends early with an empty result. Thumbnails and trace images share one scaling helper that
 * fills a caller's buffer of 32-bit pixels, which is then encoded as PNG or JPEG. The PDF placing
 * path instead keeps the original bytes where it can and decodes through the codec only when it
 * must. The remaining functions are plain arithmetic and number formatting for the log.
 */
#include "app/controller/placed_image_data.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/codec.h"
#include "gfx/surface.h"
#include "platform/tolvendi/text.h"

namespace {

// Files larger than this are not placed (a data URI of it would not be usable).
constexpr size_t kMaxImageFileBytes = size_t(512) << 20;

std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // signed char gives for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

std::string dataURI(const std::string& mime, const std::vector<uint8_t>& bytes) {
  return "data:" + mime + ";base64," +
         tolvendi::to_base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The decoded image at the given size: its own pixels when the size is its
// own, else drawn scaled into a surface. *opaque tells whether every source
// pixel is opaque.
bool scaledPixels(const gfx::DataRef& data, int width, int height, std::vector<uint32_t>* out, bool* opaque) {
  gfx::ImageRef image = gfx::Image::MakeFromEncoded(data);
  if (!image || width <= 0 || height <= 0) return false;
  gfx::PixmapView source;
  if (!image->peekPixels(&source)) return false;
  // Opacity is judged on the source, before scaling, from the top byte of each pixel. The outer
  // loop tests *opaque as well, because the break leaves only the inner one.
  if (opaque) {
    *opaque = true;
    for (int y = 0; y < source.height && *opaque; ++y)
      for (int x = 0; x < source.width; ++x)
        if ((source.row(y)[x] >> 24) != 0xFF) {
          *opaque = false;
          break;
        }
  }
  // Zeroed pixels are fully transparent, so the drawing below starts from an empty ground.
  out->assign(size_t(width) * size_t(height), 0);
  if (width == source.width && height == source.height) {
    // Copied row by row because the source's rows may be padded, while the output is packed at
    // exactly width pixels per row.
    for (int y = 0; y < height; ++y) std::copy_n(source.row(y), width, out->data() + size_t(y) * width);
    return true;
  }
  // The surface draws straight into out's storage, so the vector must not be resized while the
  // surface is in use.
  std::unique_ptr<gfx::Surface> surface =
      gfx::Surface::MakeRasterDirect(width, height, out->data(), size_t(width) * 4);
  if (!surface) return false;
  gfx::Canvas* canvas = surface->getCanvas();
  canvas->save();
  canvas->drawImageRect(image, gfx::Rect::XYWH(0, 0, width, height),
                        gfx::SamplingOptions(gfx::FilterMode::Linear, gfx::MipmapMode::Linear));
  canvas->restore();
  (void)surface->pixels();  // complete up to the last draw
  return true;
}

}  // namespace

std::optional<std::pair<int, int>> vxmImagePixelSize(const gfx::DataRef& data) {
  if (!data || data->size() == 0) return std::nullopt;
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(data);
  if (!codec || codec->width() <= 0 || codec->height() <= 0) return std::nullopt;
  return std::make_pair(codec->width(), codec->height());
}

std::optional<std::string> vxmThumbnailDataURI(const gfx::DataRef& data, int maxPixelSize) {
  std::optional<std::pair<int, int>> size = vxmImagePixelSize(data);
  if (!size || maxPixelSize <= 0) return std::nullopt;
  auto [w, h] = *size;
  const int longer = std::max(w, h);
  // Images are only shrunk, never enlarged. With a limit of 256, 4000 x 1000 gives k = 0.064 and
  // 256 x 64. The floor of 1 keeps very thin images alive: 5000 x 2 would otherwise round to a
  // height of 0, which scaledPixels refuses.
  if (longer > maxPixelSize) {
    const double k = double(maxPixelSize) / longer;
    w = std::max(1, int(std::lround(w * k)));
    h = std::max(1, int(std::lround(h * k)));
  }
  std::vector<uint32_t> buffer;
  bool opaque = true;
  if (!scaledPixels(data, w, h, &buffer, &opaque)) return std::nullopt;
  const gfx::PixmapView pixels{buffer.data(), w, h, size_t(w) * 4};
  std::vector<uint8_t> bytes;
  // JPEG has no alpha channel, so one pixel that is not opaque is enough to choose PNG.
  if (!opaque) {
    if (!gfx::encodePNG(pixels, &bytes)) return std::nullopt;
    return dataURI("image/png", bytes);
  }
  gfx::JpegEncodeOptions options;
  options.quality = 90;
  if (!gfx::encodeJPEG(pixels, &bytes, options)) return std::nullopt;
  return dataURI("image/jpeg", bytes);
}

std::optional<VXMPlacedImageData> vxmPlacedImageData(const std::string& path) {
  gfx::DataRef data = gfx::Data::MakeFromFileName(path, kMaxImageFileBytes);
  if (!data) return std::nullopt;
  const std::optional<std::pair<int, int>> size = vxmImagePixelSize(data);
  if (!size) return std::nullopt;
  // The extension alone chooses the MIME type below. The codec has only shown that the bytes are a
  // readable image, not that they match that extension.
  const std::string ext = lowerExtension(path);
  std::string href;
  const std::vector<uint8_t> bytes(data->bytes(), data->bytes() + data->size());
  if (ext == "png") {
    href = dataURI("image/png", bytes);
  } else if (ext == "gif") {
    href = dataURI("image/gif", bytes);
  } else if (ext == "jpg" || ext == "jpeg") {
    href = dataURI("image/jpeg", bytes);
  } else {
    // Passing the longer side as the limit makes the scale 1, so the image keeps its full size.
    // The second attempt, at 256, covers a failure to draw or encode at that size.
    std::optional<std::string> uri = vxmThumbnailDataURI(data, std::max(size->first, size->second));
    if (!uri) uri = vxmThumbnailDataURI(data, 256);
    if (!uri) return std::nullopt;
    href = *uri;
  }
  VXMPlacedImageData placed;
  placed.href = href;
  // The size comes from the original pixels even when the 256-pixel fallback is embedded: 1000
  // pixels across is always 320 points.
  placed.width = size->first * 0.32;
  placed.height = size->second * 0.32;
  placed.origHref = href;
  return placed;
}

std::pair<int, int> vxmTraceImageSize(double width, double height) {
  const double longer = std::max(width, height);
  // 8192 x 3000 gives k = 0.5 and 4096 x 1500. A very thin image can reach 0 on its short side,
  // since fractions are cut off; the caller has to check for that.
  if (longer > 4096) {
    const double k = 4096.0 / longer;
    width = std::floor(width * k);
    height = std::floor(height * k);
  }
  return {int(width), int(height)};
}

std::optional<VXMTraceImage> vxmTraceImageData(const std::string& path) {
  gfx::DataRef data = gfx::Data::MakeFromFileName(path, kMaxImageFileBytes);
  if (!data || data->size() == 0) return std::nullopt;
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(data);
  if (!codec || codec->width() <= 0 || codec->height() <= 0) return std::nullopt;
  // The size in points: the stored resolution, when there is one, says how big a pixel is.
  const double xPpi = codec->xPixelsPerInch() > 0 ? codec->xPixelsPerInch() : 72;
  const double yPpi = codec->yPixelsPerInch() > 0 ? codec->yPixelsPerInch() : 72;
  // Each axis uses its own resolution, so pixels that are not square come out in proportion. 3000
  // pixels at 300 per inch become 720 points.
  const auto [w, h] = vxmTraceImageSize(codec->width() * 72.0 / xPpi, codec->height() * 72.0 / yPpi);
  if (w <= 0 || h <= 0) return std::nullopt;
  std::vector<uint32_t> buffer;
  // No opacity is asked for, because the result is PNG whether or not the image has alpha.
  if (!scaledPixels(data, w, h, &buffer, nullptr)) return std::nullopt;
  std::vector<uint8_t> bytes;
  if (!gfx::encodePNG(gfx::PixmapView{buffer.data(), w, h, size_t(w) * 4}, &bytes)) return std::nullopt;
  return VXMTraceImage{dataURI("image/png", bytes), w, h};
}

std::optional<VXMPlaceableRaster> vxmPreparePlaceableRaster(const std::string& bytes, const std::string& extension) {
  if (bytes.empty()) return std::nullopt;
  const gfx::DataRef data = gfx::Data::MakeWithCopy(bytes.data(), bytes.size());
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(data);
  if (!codec || codec->width() <= 0 || codec->height() <= 0) return std::nullopt;
  VXMPlaceableRaster raster;
  raster.pixelWidth = codec->width();
  raster.pixelHeight = codec->height();
  raster.dpiX = codec->xPixelsPerInch() > 0 ? codec->xPixelsPerInch() : 72;
  raster.dpiY = codec->yPixelsPerInch() > 0 ? codec->yPixelsPerInch() : 72;
  const bool jpeg = extension == "jpg" || extension == "jpeg";
  const bool png = extension == "png";
  // Orientation 1 is upright; 2 to 8 are the mirrored and rotated EXIF cases. Any other value
  // counts as upright, so the bytes are kept.
  const bool turned = codec->orientation() >= 2 && codec->orientation() <= 8;
  if ((jpeg || png) && !turned) {
    raster.data = bytes;
    raster.kind = jpeg ? "jpg" : "png";
    return raster;
  }
  // Drawn upright (the decoder applies the orientation) and encoded again.
  const int w = codec->width(), h = codec->height();
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0);
  // Only an outright Error stops here; any other decode result is encoded with the pixels it
  // delivered.
  if (codec->decode(pixels.data(), size_t(w) * 4) == gfx::DecodeResult::Error) return std::nullopt;
  const gfx::PixmapView view{pixels.data(), w, h, size_t(w) * 4};
  std::vector<uint8_t> out;
  // A JPEG gets this far only when turned. Turned PNG files and all other formats take the PNG
  // branch, which keeps their alpha.
  if (jpeg && turned) {
    gfx::JpegEncodeOptions options;
    options.quality = 92;
    if (!gfx::encodeJPEG(view, &out, options)) return std::nullopt;
    raster.kind = "jpg";
  } else {
    if (!gfx::encodePNG(view, &out)) return std::nullopt;
    raster.kind = "png";
  }
  raster.data.assign(reinterpret_cast<const char*>(out.data()), out.size());
  return raster;
}

std::optional<gfx::Rect> vxmPlacementRect(int64_t page, const std::vector<std::map<std::string, double>>& chrome,
                                          double width, double height, double dpiX, double dpiY) {
  if (page < 0 || page >= int64_t(chrome.size())) return std::nullopt;
  const std::map<std::string, double>& entry = chrome[size_t(page)];
  // A missing key and a NaN or infinite value are treated alike, so the arithmetic below sees
  // finite page numbers only.
  auto value = [&entry](const char* key) -> std::optional<double> {
    const auto it = entry.find(key);
    if (it == entry.end() || !std::isfinite(it->second)) return std::nullopt;
    return it->second;
  };
  const std::optional<double> x = value("x"), y = value("y"), pw = value("w"), ph = value("h");
  if (!x || !y || !pw || !ph || !(*pw > 0) || !(*ph > 0)) return std::nullopt;
  gfx::Rect area = gfx::Rect::XYWH(0, 0, *pw, *ph);
  const std::optional<double> mx = value("marginX"), my = value("marginY"), mw = value("marginW"),
                              mh = value("marginH");
  // The margin box replaces the page only when all four values are present and its sides are
  // positive. Its origin is in world coordinates, so the page's origin is subtracted to make it
  // page-local.
  if (mx && my && mw && mh && *mw > 0 && *mh > 0) area = gfx::Rect::XYWH(*mx - *x, *my - *y, *mw, *mh);
  if (!(dpiX > 0) || !(dpiY > 0)) return std::nullopt;
  const double naturalW = width * 72 / dpiX, naturalH = height * 72 / dpiY;
  // Checked again after the division, since extreme sizes or resolutions can overflow to infinity
  // or shrink to 0, and both sides are divisors next.
  if (!(naturalW > 0) || !(naturalH > 0) || !std::isfinite(naturalW) || !std::isfinite(naturalH)) return std::nullopt;
  // On a 612 x 792 page without margins, 2448 x 1584 pixels at 144 per inch are naturally 1224 x
  // 792 points. The width allows 0.5 and the height 1, so the result is 612 x 396, placed at left
  // 0 and top 198. The 1.0 prevents enlarging.
  const double scale = std::min({area.height() / naturalH, area.width() / naturalW, 1.0});
  const double w = naturalW * scale, h = naturalH * scale;
  return gfx::Rect::XYWH(area.left + (area.width() - w) / 2, area.top + (area.height() - h) / 2, w, h);
}

std::string vxmPlaceLogNumber(double v) {
  // The shortest text that reads back the same, never in the host's locale.
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v);
  std::string s = r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0");
  // "612" becomes "612.0", while "0.5" and "1e+30" stay as they are. The digit test keeps "inf"
  // and "nan" from gaining a fraction.
  if (s.find_first_of(".e") == std::string::npos && s.find_first_of("0123456789") != std::string::npos) s += ".0";
  return s;
}

std::string vxmPlaceLogRect(const gfx::Rect& r) {
  return "(" + vxmPlaceLogNumber(r.left) + ", " + vxmPlaceLogNumber(r.top) + ", " + vxmPlaceLogNumber(r.width()) +
         ", " + vxmPlaceLogNumber(r.height()) + ")";
}
