/*
 * Makes a small picture of a PDF's first page, an SVG drawing or an image, and converts pictures
 * to and from PNG. make() reads the file, judges its kind from the first 4096 bytes and the
 * extension, and hands all the bytes to one of three drawing functions. Each works out a pixel
 * size within maxSide and draws on a raster surface, except that an image already small enough is
 * returned as it is. When make() fails it returns null and puts the reason in *error if the caller
 * gave one.
 */
#include "app/recents/file_thumbnail.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "export/engine/svg_export.h"
#include "gfx/canvas.h"
#include "gfx/codec.h"
#include "gfx/color.h"
#include "gfx/data.h"
#include "gfx/geometry.h"
#include "gfx/picture.h"
#include "gfx/shader.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/render/render.h"
#include "platform/core/files.h"
#include "scene/render/renderer.h"

namespace vsync {
namespace {

// Larger files are not read for a picture (a page-1 picture of a bigger PDF
// is not worth reading that much on every save).
constexpr std::uint64_t kFileThumbnailMaxBytes = std::uint64_t(1) << 30;

enum class FileThumbnailKind { pdf, svg, raster, unknown };

std::string fileThumbnailLowerExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  // tolower is undefined for negative char values, hence the cast.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

FileThumbnailKind fileThumbnailKind(const std::filesystem::path& file, std::string_view head) {
  // The mark may stand anywhere in the first 1024 bytes, not just at the start. Content is tested
  // before the extension, so a PDF named .svg is still drawn as a PDF.
  if (head.substr(0, 1024).find("%PDF") != std::string_view::npos) return FileThumbnailKind::pdf;
  const std::string ext = fileThumbnailLowerExtension(file);
  // SVG is text without a fixed signature, so the name decides.
  if (ext == ".svg") return FileThumbnailKind::svg;
  if (gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(head.data(), head.size()))) return FileThumbnailKind::raster;
  return FileThumbnailKind::unknown;
}

// Scale that fits w × h into maxSide pixels, the result at least one pixel.
void fileThumbnailFit(double w, double h, int maxSide, double* scale, int* pw, int* ph) {
  *scale = double(maxSide) / std::max(w, h);
  *pw = std::clamp(int(std::lround(w * *scale)), 1, maxSide);
  *ph = std::clamp(int(std::lround(h * *scale)), 1, maxSide);
}

gfx::ImageRef fileThumbnailPdf(std::string bytes, int maxSide, std::string* error) {
  pdfm::Doc doc;
  const pdfm::OpenResult opened = pdfm::Doc::open_deferred(doc, std::move(bytes), "");
  if (!opened.ok) {
    if (error) *error = "the PDF cannot be opened (" + opened.message + ")";
    return nullptr;
  }
  double w = 0, h = 0;
  // Written as !(w > 0) so that a NaN is refused as well as zero and negative sizes.
  if (!pdfi::page_display_size(doc, 0, &w, &h) || !(w > 0) || !(h > 0)) {
    if (error) *error = "the PDF has no first page";
    return nullptr;
  }
  double scale = 1;
  int pw = 0, ph = 0;
  fileThumbnailFit(w, h, maxSide, &scale, &pw, &ph);
  pdfi::RenderOptions options;
  options.scale = float(scale);
  options.draw_annotations = true;
  options.image_level_scale = scale;
  options.glyph_masks = true;
  gfx::PictureRef picture = pdfi::render_page_image(doc, 0, options);
  auto surface = gfx::Surface::MakeRaster(pw, ph);
  if (!picture || !surface) {
    if (error) *error = "the page cannot be drawn";
    return nullptr;
  }
  // A page need not paint its own background; white stands in for the paper where it does not.
  surface->getCanvas()->clear(gfx::kColorWhite);
  surface->getCanvas()->drawPicture(picture);
  return surface->makeImageSnapshot();
}

gfx::ImageRef fileThumbnailSvg(const std::string& text, const std::filesystem::path& file, int maxSide,
                               std::string* error) {
  svg_export::Prepared prepared;
  std::string why;
  if (!svg_export::prepare(text, prepared, &why) || !(prepared.pageWidth > 0) || !(prepared.pageHeight > 0)) {
    // The brackets are left out when why is empty, as it can be if only the page size is unusable.
    if (error) *error = "the drawing cannot be read" + (why.empty() ? std::string() : " (" + why + ")");
    return nullptr;
  }
  double scale = 1;
  int pw = 0, ph = 0;
  fileThumbnailFit(prepared.pageWidth, prepared.pageHeight, maxSide, &scale, &pw, &ph);
  auto surface = gfx::Surface::MakeRaster(pw, ph);
  if (!surface) {
    if (error) *error = "the drawing cannot be drawn";
    return nullptr;
  }
  surface->getCanvas()->clear(gfx::kColorWhite);
  svgscene::SceneRenderer renderer(prepared.document.get());
  // The text does not tell where it came from, so the renderer is given the file's folder.
  renderer.baseDir = file.parent_path().string();
  svg_export::draw_prepared(renderer, surface->getCanvas(), prepared, scale);
  return surface->makeImageSnapshot();
}

gfx::ImageRef fileThumbnailRaster(const std::string& bytes, int maxSide, std::string* error) {
  gfx::ImageRef source = gfx::Image::MakeFromEncoded(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
  gfx::PixmapView pixels;
  // pixels serves only as a test here: an image whose pixels cannot be reached counts as not
  // decoded.
  if (!source || !source->peekPixels(&pixels) || source->width() < 1 || source->height() < 1) {
    if (error) *error = "the image cannot be decoded";
    return nullptr;
  }
  const double w = source->width(), h = source->height();
  // Capped at 1, unlike fileThumbnailFit, so small images are not enlarged: within 256 pixels, 64
  // × 48 is returned unchanged, while 4000 × 3000 gets the scale 0.064 and becomes 256 × 192.
  double scale = std::min(1.0, double(maxSide) / std::max(w, h));
  const int pw = std::clamp(int(std::lround(w * scale)), 1, maxSide);
  const int ph = std::clamp(int(std::lround(h * scale)), 1, maxSide);
  if (pw == source->width() && ph == source->height()) return source;
  auto surface = gfx::Surface::MakeRaster(pw, ph);
  if (!surface) {
    if (error) *error = "the image cannot be drawn";
    return nullptr;
  }
  // Cleared to transparent, not white, so the image's own transparency is kept.
  surface->getCanvas()->clear(0);
  // The mipmaps average pixels when the image shrinks a lot, where linear filtering alone would
  // skip many of them.
  surface->getCanvas()->drawImageRect(source, gfx::Rect::LTRB(0, 0, pw, ph),
                                      gfx::SamplingOptions(gfx::FilterMode::Linear, gfx::MipmapMode::Linear));
  return surface->makeImageSnapshot();
}

}  // namespace

gfx::ImageRef VXMFileThumbnail::make(const std::filesystem::path& file, int maxSide, std::string* error) {
  // std::clamp requires an upper bound no smaller than the lower one, so a maxSide below 1 has to
  // stop here.
  if (maxSide < 1) {
    if (error) *error = "no size asked";
    return nullptr;
  }
  std::error_code ec;
  std::optional<std::string> bytes = platform::read_regular_file(file, kFileThumbnailMaxBytes, ec);
  if (!bytes) {
    if (error) *error = "the file cannot be read (" + ec.message() + ")";
    return nullptr;
  }
  // The view of the bytes is used only to find the kind, before the PDF case moves them away.
  switch (fileThumbnailKind(file, std::string_view(*bytes).substr(0, 4096))) {
    case FileThumbnailKind::pdf:
      return fileThumbnailPdf(std::move(*bytes), maxSide, error);
    case FileThumbnailKind::svg:
      return fileThumbnailSvg(*bytes, file, maxSide, error);
    case FileThumbnailKind::raster:
      return fileThumbnailRaster(*bytes, maxSide, error);
    case FileThumbnailKind::unknown:
      break;
  }
  if (error) *error = "not a PDF, SVG drawing or image";
  return nullptr;
}

std::optional<std::string> VXMFileThumbnail::encodePNG(const gfx::ImageRef& image) {
  gfx::PixmapView pixels;
  if (!image || !image->peekPixels(&pixels)) return std::nullopt;
  std::vector<std::uint8_t> png;
  // Empty output counts as a failure, so a returned string holds at least one byte.
  if (!gfx::encodePNG(pixels, &png) || png.empty()) return std::nullopt;
  return std::string(png.begin(), png.end());
}

gfx::ImageRef VXMFileThumbnail::decodePNG(const std::filesystem::path& file) {
  gfx::DataRef data = gfx::Data::MakeFromFileName(file.string(), std::size_t(64) << 20);
  if (!data || data->size() == 0) return nullptr;
  gfx::ImageRef image = gfx::Image::MakeFromEncoded(data);
  gfx::PixmapView pixels;
  // A file that cannot be read, is empty or holds no usable image gives null alike; the caller is
  // not told which.
  if (!image || !image->peekPixels(&pixels)) return nullptr;
  return image;
}

}  // namespace vsync
