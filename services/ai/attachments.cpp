/*
 * Turns pictures, PDF pages and SVG drawings into JPEG attachments for an AI request. A file is
 * routed by its extension to the PDF, SVG or bitmap path; each path produces 32-bit pixels and
 * ends in aiMakeAttachment, which shrinks them to the side limit, flattens them on white and
 * encodes them as Base64. Input that can't be used comes back as an empty optional, with no reason
 * given. The functions keep no state between calls.
 */
#include "services/ai/attachments.h"

#include <QUuid>
#include <cmath>
#include <filesystem>
#include <vector>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "gfx/surface.h"
#include "export/engine/svg_export.h"
#include "pdf/raster/page_image.h"
#include "platform/tolvendi/text.h"
#include "scene/core/base64.h"

namespace {

// One output pixel's channels from the area average of its source box,
// flattened on white.
void attachmentsAverage(const std::uint32_t* pixels, std::size_t rowBytes, int x0, int x1, int y0, int y1,
                        std::uint32_t* out) {
  // The box must hold at least one pixel, since its area is the divisor below. The sums are 64-bit
  // so that a large box can't overflow them.
  std::uint64_t a = 0, r = 0, g = 0, b = 0;
  for (int y = y0; y < y1; ++y) {
    // rowBytes counts bytes, not pixels, so the row is found through a byte pointer; rows may be
    // padded.
    const auto* row = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(pixels) + rowBytes * y);
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t p = row[x];
      a += p >> 24;
      r += (p >> 16) & 0xff;
      g += (p >> 8) & 0xff;
      b += p & 0xff;
    }
  }
  const std::uint64_t n = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
  // For a box of one opaque black and one clear pixel, n is 2 and a is 255, so white is 255 and
  // each channel is (0 + 255 + 1) / 2 = 128. Colours must not exceed their alpha, or a channel
  // could pass 255 and spill into its neighbour.
  const std::uint64_t white = 255 * n - a;  // premultiplied: colour + (1 - alpha) * white
  const auto channel = [&](std::uint64_t sum) { return static_cast<std::uint32_t>((sum + white + n / 2) / n); };
  *out = 0xff000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

std::string attachmentsUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// The scale that brings the page the drawing is drawn on (its root's width
// and height, else its viewBox) within the attachment's side: read as the
// renderer reads it, so that no other text in the file can make it larger.
std::optional<double> aiSVGAttachmentScale(const std::string& text) {
  svg_export::Prepared page;
  // Without a page size the caller leaves the request's own resolution in place.
  if (!svg_export::prepare(text, page)) return std::nullopt;
  return std::min(1.0, double(kVXMAIAttachmentSide) / std::max(page.pageWidth, page.pageHeight));
}

}  // namespace

std::optional<std::pair<int, int>> aiAttachmentSize(int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  // The cap of 1.0 means small pictures are never enlarged.
  const double scale = std::min(double(kVXMAIAttachmentSide) / std::max(width, height), 1.0);
  // A picture one pixel high and four times the limit wide would scale to height 0.25 and round to
  // 0, hence the minimum of 1.
  const int w = std::max(1, static_cast<int>(std::round(width * scale)));
  const int h = std::max(1, static_cast<int>(std::round(height * scale)));
  return std::pair{w, h};
}

std::optional<VXMAIAttachment> aiMakeAttachment(const std::uint32_t* pixels, int width, int height,
                                                std::size_t rowBytes, const std::string& name) {
  const std::optional<std::pair<int, int>> size = aiAttachmentSize(width, height);
  if (!size || !pixels) return std::nullopt;
  const auto [w, h] = *size;
  std::vector<std::uint32_t> scaled(std::size_t(w) * std::size_t(h));
  std::vector<int> xs(std::size_t(w) + 1);
  // Column edges, computed once for all rows. Neighbouring boxes share an edge, so no column is
  // skipped or counted twice: 5 columns into 2 gives edges 0, 2, 5. The product is 64-bit because
  // x * width can exceed an int.
  for (int x = 0; x <= w; ++x) xs[x] = static_cast<int>(std::int64_t(x) * width / w);
  for (int y = 0; y < h; ++y) {
    const int y0 = static_cast<int>(std::int64_t(y) * height / h);
    const int y1 = std::max(y0 + 1, static_cast<int>(std::int64_t(y + 1) * height / h));
    for (int x = 0; x < w; ++x)
      attachmentsAverage(pixels, rowBytes, xs[x], std::max(xs[x] + 1, xs[x + 1]), y0, y1, &scaled[std::size_t(y) * w + x]);
  }
  std::vector<std::uint8_t> jpeg;
  gfx::JpegEncodeOptions options;
  options.quality = 85;
  if (!gfx::encodeJPEG({scaled.data(), w, h, std::size_t(w) * 4}, &jpeg, options)) return std::nullopt;
  VXMAIAttachment out;
  // The id is new on each call, so attaching the same picture twice gives two ids. previewPNG
  // stays empty here.
  out.id = attachmentsUUID();
  out.mediaType = "image/jpeg";
  out.base64 = tolvendi::to_base64(std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
  out.name = name;
  return out;
}

std::optional<VXMAIAttachment> aiAttachmentFromBytes(std::string_view bytes, const std::string& name) {
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
  // Sizes must be positive before the casts to size_t below, where a negative one would become
  // huge.
  if (!codec || codec->width() <= 0 || codec->height() <= 0) return std::nullopt;
  // The header's size decides before any pixel memory is taken.
  if (std::int64_t(codec->width()) * codec->height() > kVXMAIAttachmentMaxPixels) return std::nullopt;
  std::vector<std::uint32_t> pixels(std::size_t(codec->width()) * std::size_t(codec->height()));
  const std::size_t rowBytes = std::size_t(codec->width()) * 4;
  // Only Error rejects the picture. The buffer starts at zero, so pixels a partial decode leaves
  // unwritten are transparent and turn white.
  if (codec->decode(pixels.data(), rowBytes) == gfx::DecodeResult::Error) return std::nullopt;
  return aiMakeAttachment(pixels.data(), codec->width(), codec->height(), rowBytes, name);
}

std::optional<VXMAIAttachment> aiAttachmentFromFile(const std::string& path) {
  std::error_code ec;
  // The error_code form reports a bad path as false instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  gfx::DataRef data = gfx::Data::MakeFromFileName(path);
  if (!data || data->size() == 0) return std::nullopt;
  const std::string bytes(reinterpret_cast<const char*>(data->bytes()), data->size());
  const std::filesystem::path file(path);
  const std::string name = file.filename().string();
  std::string extension = file.extension().string();
  // Makes ".PDF" match ".pdf"; the unsigned char cast is needed because tolower is undefined for
  // negative values.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".pdf" || extension == ".ai") return aiAttachmentFromPDF(bytes, name);
  if (extension == ".svg") return aiAttachmentFromSVG(bytes, file.parent_path().string(), name);
  // Any other extension lands here, where the codec is chosen from the bytes alone.
  return aiAttachmentFromBytes(bytes, name);
}

std::optional<VXMAIAttachment> aiAttachmentFromPDF(const std::string& bytes, const std::string& name) {
  // The first page at a size whose longer side is about the attachment's.
  const gfx::ImageRef page = vxmDrawPdfPage(bytes, 0, 2, VXMPdfPageOutside::FirstPage);
  gfx::PixmapView pixels;
  if (!page || !page->peekPixels(&pixels) || pixels.isEmpty()) return std::nullopt;
  return aiMakeAttachment(pixels.pixels, pixels.width, pixels.height, pixels.rowBytes, name);
}

std::optional<VXMAIAttachment> aiAttachmentFromSVG(const std::string& text, const std::string& baseDir,
                                                   const std::string& name) {
  // Drawn at the resolution that makes its declared size at most the attachment's.
  svg_export::RasterRequest request;
  // A page twice the side limit has scale 0.5 and is drawn at 36 dpi; one within the limit stays
  // at 72.
  if (const auto size = aiSVGAttachmentScale(text)) request.dpi = 72 * *size;
  const svg_export::RasterResult raster = svg_export::render_raster(text, baseDir, request);
  if (!raster.surface) return std::nullopt;
  const gfx::PixmapView pixels = raster.surface->peekPixels();
  if (pixels.isEmpty()) return std::nullopt;
  return aiMakeAttachment(pixels.pixels, pixels.width, pixels.height, pixels.rowBytes, name);
}

// Reads the size from the encoded picture without decoding its pixels. For an attachment built
// above, that is the reduced size, not the source's.
std::optional<std::pair<int, int>> aiAttachmentPixelSize(const VXMAIAttachment& attachment) {
  bool ok = false;
  const std::string decoded = svgscene::base64_decode(attachment.base64, ok);
  if (!ok) return std::nullopt;
  const std::string* bytes = &decoded;
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes->data(), bytes->size()));
  if (!codec) return std::nullopt;
  return std::pair{codec->width(), codec->height()};
}
