/*
 * Turns the save text into the bytes of a TIFF, a PDF-based Illustrator file or a PSD. The save
 * functions refuse empty text and draw from a copy with the guides layer cut out; the TIFF and
 * Illustrator ones then append the uncut text as the file's own source. The TIFF saves try a
 * layered file first and fall back to a flat or multi-page one when that yields no bytes. Failure
 * travels as a SaveBytes with a refusal and no bytes, so bytes is the field to test.
 */
#include "export/commands/document_saves.h"

#include <limits>
#include <memory>

#include "export/commands/guides.h"
#include "export/engine/skia_export.h"
#include "export/layered/psd.h"
#include "export/layered/tiff_layers.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "scene/core/base64.h"

namespace vxm_export {

namespace {

SaveBytes document_saves_refused(std::string message) {
  SaveBytes out;
  out.refusal = std::move(message);
  return out;
}

constexpr const char* kDocumentSavesEmpty = "There is no artwork to export.";

}  // namespace

// Searches from the end because a PDF that was updated in place can hold several of these
// keywords, and the last one is in force. A tail of "startxref", newline, "1234" gives 1234.
std::optional<int64_t> findStartxref(std::string_view pdf) {
  constexpr std::string_view key = "startxref";
  const size_t at = pdf.rfind(key);
  if (at == std::string_view::npos) return std::nullopt;
  size_t i = at + key.size();
  while (i < pdf.size() && (pdf[i] == ' ' || pdf[i] == '\t' || pdf[i] == '\n' || pdf[i] == '\f' || pdf[i] == '\r'))
    ++i;
  if (i == pdf.size() || pdf[i] < '0' || pdf[i] > '9') return std::nullopt;
  int64_t value = 0;
  for (; i < pdf.size() && pdf[i] >= '0' && pdf[i] <= '9'; ++i) {
    const int digit = pdf[i] - '0';
    // Tests before multiplying, since signed overflow is undefined. The largest value ends in 807:
    // after 922337203685477580 a digit 7 still passes, while a digit 8 lowers the bound to
    // 922337203685477579 and the number is refused.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::vector<uint8_t> embedSourceSVGInPDF(std::string_view svg, std::vector<uint8_t> pdf) {
  const std::optional<int64_t> offset =
      findStartxref(std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()));
  if (!offset) return pdf;
  // Readers look for startxref near the end of the file, and the block pushes the existing one
  // away from it, so it is written again. The offset stays right because bytes are only added
  // after the PDF, which moves nothing it points to.
  const std::string block = "\n%VEXMIRA-SOURCE-SVG-BEGIN\n" + svgscene::base64_encode(svg) +
                            "\n%VEXMIRA-SOURCE-SVG-END\nstartxref\n" + std::to_string(*offset) + "\n%%EOF\n";
  pdf.insert(pdf.end(), block.begin(), block.end());
  return pdf;
}

SaveBytes tiffSaveData(std::string_view saveText, double dpi) {
  if (saveText.empty()) return document_saves_refused("The document could not be rasterized, so the TIFF on disk is unchanged.");
  const std::string svg = strip_guides_layer(saveText);
  SaveBytes out;
  // form is set only once bytes exist. No layers, an empty list and a failed assembly all leave
  // bytes unset and lead to the flat rendering below.
  if (std::optional<LayerBitmaps> layers = layerBitmaps(svg, int(LayerExportMode::perObject), dpi);
      layers && !layers->bitmaps.empty())
    if ((out.bytes = layeredTIFFData(layers->width, layers->height, layers->bitmaps, dpi)))
      out.form = "Photoshop-layered per-object, tag 37724";
  if (!out.bytes) {
    out.bytes = VXMSkiaExport::tiffDataForSVG(svg, dpi);
    out.form = "flat";
  }
  if (!out.bytes) return document_saves_refused("Native TIFF rendering failed.");
  // Embeds saveText, not svg: the picture has no guides, but the drawing that is reopened from the
  // file must still have them.
  out.bytes = embedSourceSVG(saveText, std::move(*out.bytes));
  return out;
}

SaveBytes layeredTiffSaveData(std::string_view saveText, LayerExportMode mode, double dpi,
                              const LayerRasteriser& rasterise) {
  if (saveText.empty()) return document_saves_refused(kDocumentSavesEmpty);
  const std::string svg = strip_guides_layer(saveText);
  SaveBytes out;
  // Flatten skips this attempt and also matches neither mode below, so its pieces stay empty and
  // the whole artwork becomes a single page.
  if (mode != LayerExportMode::flatten)
    if (std::optional<LayerBitmaps> layers = layerBitmaps(svg, int(mode), dpi, rasterise); layers && !layers->bitmaps.empty())
      if ((out.bytes = layeredTIFFData(layers->width, layers->height, layers->bitmaps, dpi)))
        out.form = "Photoshop-layered TIFF (tag 37724, mode " + std::to_string(int(mode)) + ")";
  if (!out.bytes) {
    std::vector<std::string> pieces;
    if (mode == LayerExportMode::perObject) pieces = objectSVGs(svg).value_or(std::vector<std::string>());
    if (mode == LayerExportMode::perLayer) pieces = visibleLayerSVGs(svg).value_or(std::vector<std::string>());
    // Replaces out as a whole, so on failure it already carries the refusal that the next line
    // returns.
    out = multiPageTiffData(svg, pieces, dpi, rasterise);
    if (!out.bytes) return out;
    // Inserts before the closing parenthesis, so "layered TIFF (3 pages)" becomes "layered TIFF (3
    // pages, mode N)". This relies on multiPageTiffData ending its form with that parenthesis.
    out.form.insert(out.form.size() - 1, ", mode " + std::to_string(int(mode)));
  }
  out.bytes = embedSourceSVG(saveText, std::move(*out.bytes));
  return out;
}

std::optional<std::vector<std::string>> objectSVGs(std::string_view svg) {
  auto pieces = VXMLayerSVGSplitter::objectPieces(svg);
  if (!pieces || pieces->empty()) return std::nullopt;
  std::vector<std::string> out;
  for (auto& p : *pieces) out.push_back(std::move(p.renderSVG));
  return out;
}

// Hidden layers are dropped here, and a drawing whose layers are all hidden answers none rather
// than an empty list, so callers can go straight to their fallback.
std::optional<std::vector<std::string>> visibleLayerSVGs(std::string_view svg) {
  auto pieces = VXMLayerSVGSplitter::layerPieces(svg);
  if (!pieces) return std::nullopt;
  std::vector<std::string> out;
  for (auto& p : *pieces)
    if (p.visible) out.push_back(std::move(p.renderSVG));
  if (out.empty()) return std::nullopt;
  return out;
}

std::vector<std::string> exportLayeredPieces(std::string_view svg, LayerExportMode mode) {
  if (mode == LayerExportMode::perObject) {
    if (auto objects = objectSVGs(svg)) return *objects;
    if (auto layers = visibleLayerSVGs(svg)) return *layers;
    return {};
  }
  if (mode == LayerExportMode::perLayer) {
    auto layers = visibleLayerSVGs(svg);
    // A single layer would make a one-page file, so the objects are tried before settling for it:
    // one visible layer with five objects gives five pieces, one layer with one object gives the
    // layer.
    if (layers && layers->size() > 1) return *layers;
    if (auto objects = objectSVGs(svg); objects && objects->size() > 1) return *objects;
    if (layers) return *layers;
  }
  return {};
}

SaveBytes multiPageTiffData(std::string_view svg, const std::vector<std::string>& pieces, double dpi,
                            const LayerRasteriser& rasterise) {
  std::vector<VXMLayerPicture> pages;
  auto add = [&](std::string_view piece) {
    std::optional<VXMLayerPicture> picture;
    if (rasterise) {
      picture = rasterise(std::string(piece), dpi);
    } else {
      const VXMSkiaExport::Bytes png = VXMSkiaExport::pngDataForSVG(piece, dpi);
      if (png) picture = pictureFromPNG(*png);
    }
    if (picture) pages.push_back(std::move(*picture));
    // Moving the picture out leaves the optional engaged, so has_value still tells whether this
    // piece was drawn.
    return picture.has_value();
  };
  // With no pieces the loop below does nothing, and the whole text is the only page.
  if (pieces.empty() && !add(svg)) return document_saves_refused("Native TIFF rendering failed.");
  for (const std::string& piece : pieces)
    if (!add(piece)) return document_saves_refused("Native TIFF rendering failed.");
  SaveBytes out;
  out.bytes = multiImageTIFFData(pages, dpi);
  if (!out.bytes) return document_saves_refused("Could not assemble the layered TIFF.");
  out.form = "layered TIFF (" + std::to_string(pages.size()) + " pages)";
  return out;
}

std::optional<VXMLayerPicture> pictureFromPNG(const std::vector<uint8_t>& png) {
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(png.data(), png.size()));
  if (!codec || codec->width() <= 0 || codec->height() <= 0) return std::nullopt;
  // Both sides are widened before multiplying, so a large picture does not overflow int.
  std::vector<uint32_t> px(size_t(codec->width()) * size_t(codec->height()));
  // Only Error is refused; a picture decoded with any other result is kept.
  if (codec->decode(px.data(), size_t(codec->width()) * 4, gfx::AlphaType::Unpremultiplied) == gfx::DecodeResult::Error)
    return std::nullopt;
  VXMLayerPicture picture;
  picture.width = codec->width();
  picture.height = codec->height();
  picture.rgba.resize(px.size() * 4);
  // Each pixel is one 0xAARRGGBB number, taken apart by shifts so that the machine's byte order
  // does not matter: 0x80FF4000 becomes the bytes FF, 40, 00, 80.
  for (size_t i = 0; i < px.size(); ++i) {
    picture.rgba[i * 4] = uint8_t(px[i] >> 16);
    picture.rgba[i * 4 + 1] = uint8_t(px[i] >> 8);
    picture.rgba[i * 4 + 2] = uint8_t(px[i]);
    picture.rgba[i * 4 + 3] = uint8_t(px[i] >> 24);
  }
  return picture;
}

SaveBytes illustratorSaveData(std::string_view saveText, bool cmyk) {
  if (saveText.empty()) return document_saves_refused(kDocumentSavesEmpty);
  VXMSkiaExport::Bytes pdf = VXMSkiaExport::pdfDataForSVG(strip_guides_layer(saveText), cmyk);
  if (!pdf) return document_saves_refused("Could not render the artwork to a PDF-based Illustrator file.");
  SaveBytes out;
  out.bytes = embedSourceSVGInPDF(saveText, std::move(*pdf));
  out.form = "Illustrator (.ai, PDF-based)";
  return out;
}

SaveBytes psdSaveData(std::string_view saveText, LayerExportMode mode) {
  if (saveText.empty()) return document_saves_refused(kDocumentSavesEmpty);
  const std::optional<LayerBitmaps> layers = layerBitmaps(strip_guides_layer(saveText), int(mode), 72);
  // A missing result means the drawing failed, while an empty list means it worked but found
  // nothing to put in a layer; the two get different messages.
  if (!layers) return document_saves_refused("Native rendering failed while exporting the composite.");
  if (layers->bitmaps.empty()) return document_saves_refused("There is no artwork to export to PSD.");
  SaveBytes out;
  out.bytes = psdFileData(layers->width, layers->height, layers->bitmaps, layers->composite);
  if (!out.bytes) return document_saves_refused("Could not assemble the PSD file.");
  out.form = "PSD, mode " + std::to_string(int(mode));
  return out;
}

}  // namespace vxm_export
