// Paste special: artwork from other applications brought into a drawing.
// SVG text becomes elements through the engine's import; a PDF's first page is
// placed as one picture at its size in points (app/paste/page_raster.h); a
// PNG or TIFF image is placed at its pixel size as 8-bit sRGB PNG. The Paste
// action tries the program's own elements first and an SVG link last.
#include "app/paste/paste_special.h"

#include <QStringDecoder>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/paste/page_raster.h"
#include "app/pasteboard/qt_pasteboard.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/core/pasteboard.h"
#include "engines/native/skia_engine.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace {

// A cheap signature test: it looks at the first four of the eight signature bytes and wants at
// least one byte after them. A file that passes may still fail to decode.
bool countsAsPNG(const std::string& bytes) {
  return bytes.size() > 8 && static_cast<unsigned char>(bytes[0]) == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
         bytes[3] == 'G';
}

// An 8-bit PNG that declares no colour space other than sRGB: its IHDR says
// 8 bits and it has no embedded profile, chromaticities or gamma of its own.
bool isEightBitSRGBPNG(const std::string& bytes) {
  // 33 bytes are the 8 of the signature plus the whole IHDR chunk (4 length, 4 type, 13 data, 4
  // CRC), so the fixed offsets read next are in range.
  if (!countsAsPNG(bytes) || bytes.size() < 33) return false;
  // The bit depth sits at offset 24: 8 for the signature, 8 for the chunk's length and type, 4 for
  // the width and 4 for the height.
  if (bytes.compare(12, 4, "IHDR") != 0 || static_cast<unsigned char>(bytes[24]) != 8) return false;
  bool srgbChunk = false;
  // The walk stops at the first IDAT, because PNG puts its colour chunks before the pixel data.
  for (size_t p = 8; p + 8 <= bytes.size();) {
    const uint32_t length = (uint32_t(uint8_t(bytes[p])) << 24) | (uint32_t(uint8_t(bytes[p + 1])) << 16) |
                            (uint32_t(uint8_t(bytes[p + 2])) << 8) | uint32_t(uint8_t(bytes[p + 3]));
    const std::string type = bytes.substr(p + 4, 4);
    if (type == "IDAT" || type == "IEND") break;
    if (type == "sRGB") srgbChunk = true;
    // Order counts here: gAMA or cHRM after an sRGB chunk is accepted as its fallback, while the
    // same chunk before it makes the caller re-encode the image.
    if ((type == "iCCP" || type == "cHRM" || type == "gAMA") && !srgbChunk) return false;
    // The sum is taken in 64 bits, so a length near 2^32 can't wrap and pass. A chunk running past
    // the end rejects the file; otherwise p moves over the 12 bytes of framing and the data, so an
    // sRGB chunk of length 1 at 33 takes p to 46.
    if (uint64_t(p) + 12 + length > bytes.size()) return false;
    p += 12 + length;
  }
  return true;
}

// Valid UTF-8 comes back byte for byte. Anything else is read as Latin-1, where each byte is a
// character, so byte E9 becomes C3 A9 and a value is returned either way.
std::optional<std::string> decodedText(const std::string& data) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder does its work when the result is converted to a QString, so the unused variable is
  // needed: without it hasError would have nothing to report.
  [[maybe_unused]] const QString text = utf8.decode(QByteArrayView(data.data(), qsizetype(data.size())));
  if (!utf8.hasError()) return data;
  return QString::fromLatin1(data.data(), qsizetype(data.size())).toUtf8().toStdString();
}

std::string pngDataURI(const std::string& png) { return "data:image/png;base64," + tolvendi::to_base64(png); }

}  // namespace

// Bytes that already fit are returned unchanged, other decodable images are re-encoded, and none
// is returned when the data neither converts nor starts like a PNG.
std::optional<std::string> VXMDocManager::normalizedPNGData(const std::string& bytes) {
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
  if (codec && codec->width() > 0 && codec->height() > 0) {
    if (isEightBitSRGBPNG(bytes)) return bytes;
    // Decoding converts any embedded profile to sRGB and any depth to 8 bits.
    std::vector<uint32_t> pixels(size_t(codec->width()) * size_t(codec->height()));
    const size_t rowBytes = size_t(codec->width()) * 4;
    // Any result but Error goes on to the encoder. Pixels the decoder left unwritten keep the zero
    // the vector gave them.
    if (codec->decode(pixels.data(), rowBytes) != gfx::DecodeResult::Error) {
      gfx::PixmapView view{pixels.data(), codec->width(), codec->height(), rowBytes};
      std::vector<uint8_t> png;
      if (gfx::encodePNG(view, &png) && !png.empty()) return std::string(png.begin(), png.end());
    }
  }
  // A PNG that could not be decoded or re-encoded is passed on as found; pasteArtwork opens it
  // again and places nothing if no codec takes it.
  if (countsAsPNG(bytes)) return bytes;
  return std::nullopt;
}

// Plain text is looked at first and returned whole, with whatever surrounds the "<svg". The data
// types follow in their listed order, and an empty or unrelated entry only moves the search on.
std::optional<std::string> VXMDocManager::pasteboardSVGSource(const VXMPasteboard& pasteboard) {
  if (std::optional<std::string> plain = pasteboard.stringForType(kVXMPlainStringPasteboardType))
    if (plain->find("<svg") != std::string::npos) return plain;
  for (const char* type : kVXMSVGDataPasteboardTypes) {
    const std::optional<std::string> data = pasteboard.stringForType(type);
    if (!data || data->empty()) continue;
    std::optional<std::string> text = decodedText(*data);
    if (text && text->find("<svg") != std::string::npos) return text;
  }
  return std::nullopt;
}

// The first kind found wins, so a clipboard offering both SVG and PNG gives the editable SVG.
std::optional<VXMPastedArtwork> VXMDocManager::readPasteboardArtwork(const VXMPasteboard& pasteboard) {
  if (std::optional<std::string> svg = pasteboardSVGSource(pasteboard))
    return VXMPastedArtwork{VXMPastedArtwork::Kind::svg, std::move(*svg)};
  for (const char* type : kVXMPDFPasteboardTypes) {
    std::optional<std::string> data = pasteboard.stringForType(type);
    // Any non-empty PDF entry ends the search, even with an image beside it; whether a page can be
    // drawn shows only in pasteArtwork.
    if (data && !data->empty()) return VXMPastedArtwork{VXMPastedArtwork::Kind::pdf, std::move(*data)};
  }
  for (const char* type : kVXMRasterPasteboardTypes) {
    const std::optional<std::string> data = pasteboard.stringForType(type);
    if (!data || data->empty()) continue;
    // An image that can't be normalised does not end the search: the next type may hold a readable
    // one.
    if (std::optional<std::string> png = normalizedPNGData(*data))
      return VXMPastedArtwork{VXMPastedArtwork::Kind::image, std::move(*png)};
  }
  return std::nullopt;
}

// Never null: the engine's own pasteboard if it has one, else a new view of the system clipboard.
std::shared_ptr<VXMPasteboard> VXMDocManager::pasteboardForReading() {
  if (std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia())
    if (engine->pasteboard) return engine->pasteboard;
  return std::make_shared<VXMQtPasteboard>();
}

void VXMDocManager::pasteArtwork(const VXMPastedArtwork& artwork) {
  // Held weakly, so a queued paste does not keep a closed document alive.
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  auto onEngine = [weak](std::function<void(VXMEditorEngine&)> work) {
    platform::MainQueue::shared().post([weak, work = std::move(work)] {
      std::shared_ptr<VXMDocManager> self = weak.lock();
      if (!self) return;
      // The engine is looked up when the queued work runs, not when the paste was asked for. With
      // no engine by then, the work is dropped.
      if (std::shared_ptr<VXMEditorEngine> engine = self->activeEngine()) work(*engine);
    });
  };
  switch (artwork.kind) {
    case VXMPastedArtwork::Kind::svg:
      // The text is copied into the closure, since artwork is the caller's reference and may be
      // gone when the queue gets to it.
      onEngine([text = artwork.data](VXMEditorEngine& e) { e.js_import_svg_a(text, {}); });
      return;
    case VXMPastedArtwork::Kind::pdf: {
      // Drawing the page happens during this call; only the placing is queued. A failure is logged
      // and shows no alert.
      const std::optional<VXMPageRaster> page = vxmRasterizePDFPage(artwork.data, 1);
      if (!page) {
        tolvendi::ALog.generic_log("paste: PDF clipboard could not be rasterized (no page could be drawn from it)",
                                   tolvendi::tlog_level::warning);
        return;
      }
      // Truncation is for the log alone: a width of 595.28 is logged as 595 but placed as 595.28.
      tolvendi::ALog.generic_log("paste: PDF clipboard rasterized to sRGB " +
                                     std::to_string(int64_t(std::trunc(page->width))) + "x" +
                                     std::to_string(int64_t(std::trunc(page->height))) + "pt (no native PDF importer)",
                                 tolvendi::tlog_level::debug);
      VXMPlacedImage image;
      image.href = page->dataURI;
      image.width = page->width;
      image.height = page->height;
      onEngine([image](VXMEditorEngine& e) { e.js_place_image_a(image, {}); });
      return;
    }
    case VXMPastedArtwork::Kind::image: {
      // The codec is opened just to learn the size in pixels, which becomes the placed size one to
      // one: 640 by 480 pixels gives width 640 and height 480.
      std::unique_ptr<gfx::Codec> codec =
          gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(artwork.data.data(), artwork.data.size()));
      if (!codec) return;
      VXMPlacedImage image;
      image.href = pngDataURI(artwork.data);
      image.width = codec->width();
      image.height = codec->height();
      onEngine([image](VXMEditorEngine& e) { e.js_place_image_a(image, {}); });
      return;
    }
  }
}

// Unlike pasteIntoDrawing, this tries neither the program's own elements nor a link, and it tells
// the user when nothing was found.
void VXMDocManager::x_paste_illustrator() {
  const std::shared_ptr<VXMPasteboard> pasteboard = pasteboardForReading();
  if (std::optional<VXMPastedArtwork> artwork = readPasteboardArtwork(*pasteboard)) return pasteArtwork(*artwork);
  presentCommandAlert("No SVG, PDF or image artwork found on the clipboard.");
}

// Each step returns once it has found something, so the order is the priority. Nothing happens
// while a PDF is open or without a Skia engine, and a clipboard with nothing usable is passed over
// without an alert.
void VXMDocManager::pasteIntoDrawing() {
  if (current_pdf_engine || pdf_model) return;
  std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia();
  if (!engine) return;
  const std::shared_ptr<VXMPasteboard> pasteboard = pasteboardForReading();
  if (pasteboardSVGText(*pasteboard)) {
    // Stays empty when there is no canvas or it has no size yet; pasteSVG is then called without a
    // centre.
    std::optional<VXMPoint> centre;
    if (VXMSkiaView* canvas = main_skia_view.data()) {
      if (canvas->width() > 0 && canvas->height() > 0) {
        const gfx::Point p = canvas->contentPointFromViewPoint(VXMViewPoint{canvas->width() / 2.0, canvas->height() / 2.0});
        centre = VXMPoint{p.x, p.y};
      }
    }
    // The engine reads its own port, so it pastes what was tested here.
    if (!engine->pasteboard) engine->pasteboard = pasteboard;
    return engine->pasteSVG(centre, {});
  }
  if (std::optional<VXMPastedArtwork> artwork = readPasteboardArtwork(*pasteboard)) return pasteArtwork(*artwork);
  // A bare link contains no "<svg", so it falls through the tests above and ends up here.
  if (std::optional<std::string> link = svgLinkOnPasteboard(*pasteboard)) pasteSVGFromLink(*link);
}
