/*
 * Turns files and pictures into chat attachments that stay within the byte limit, each with a note
 * on what was changed. Picture extensions are sent as they are or re-encoded; other files go as a
 * zip, with a rasterized preview where one can be drawn. Both routes share one chain: decode by
 * content, draw at a scale, then encode as PNG or, failing that, as JPEG. Nothing is thrown for a
 * refusal: the result holds either the attachments or a phrase giving the reason.
 */
#include "services/feedback/chat/attachment_preparation.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>

#include "app/shell/document_reading.h"
#include "export/layered/psd.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "gfx/image.h"
#include "pdf/raster/page_image.h"
#include "platform/core/zip.h"
#include "services/compare/ticket.h"
#include "services/feedback/chat/feedback_temp.h"

namespace {

std::string prepLower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 127 have where char is signed.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Both the extension test and the MIME lookup read this table, so an extension that is accepted
// has a type to send. The transparent comparator lets a string_view be looked up without a copy.
const std::map<std::string, std::string, std::less<>>& prepSendableTypes() {
  static const std::map<std::string, std::string, std::less<>> types = {
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
      {"gif", "image/gif"}, {"webp", "image/webp"}, {"svg", "image/svg+xml"}};
  return types;
}

// Premultiplied ARGB words as a picture.
QImage prepFromGfx(const gfx::ImageRef& image) {
  gfx::PixmapView view;
  if (!image || !image->peekPixels(&view) || view.isEmpty()) return {};
  QImage out(view.width, view.height, QImage::Format_ARGB32_Premultiplied);
  // Copied row by row, because the two sides may pad their rows differently.
  for (int y = 0; y < view.height; ++y)
    std::copy_n(view.row(y), view.width, reinterpret_cast<uint32_t*>(out.scanLine(y)));
  return out;
}

std::optional<std::string> prepReadFile(const std::filesystem::path& file) {
  // Opened at the end so that tellg gives the size. An empty file yields an empty string, not
  // nullopt, which is why callers test for both.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return std::nullopt;
  return bytes;
}

std::string prepEncode(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format, quality)) return {};
  return bytes.toStdString();
}

// Only the last extension goes: "a.tar.gz" gives "a.tar".
std::string prepBaseName(const std::filesystem::path& file) { return file.filename().stem().string(); }

bool prepUsable(const QImage& image) { return !image.isNull() && image.width() > 0 && image.height() > 0; }

}  // namespace

std::string feedbackByteCount(uint64_t bytes) { return vxmFileStyleByteCount(bytes); }

// "Photo.JPG" gives "jpg"; a name without an extension gives an empty string.
std::string feedbackLowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return prepLower(ext);
}

bool isSendableImageExtension(std::string_view ext) { return prepSendableTypes().count(ext) != 0; }

// Formats that are accepted but must be re-encoded before sending. Like the sendable test, it
// expects lower case without the dot.
bool isConvertibleImageExtension(std::string_view ext) {
  static const char* const kinds[] = {"tiff", "tif", "heic", "heif", "bmp", "ico", "jp2", "jpe", "pict"};
  return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return ext == k; });
}

std::string extensionForMIME(std::string_view mime) {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"image/png", "png"},
      {"image/jpeg", "jpg"},
      {"image/jpg", "jpg"},
      {"image/gif", "gif"},
      {"image/webp", "webp"},
      {"image/svg+xml", "svg"},
      {"image/tiff", "tiff"},
      {"image/heic", "heic"},
      {"image/heif", "heic"},
      {"image/bmp", "bmp"},
      {"application/pdf", "pdf"},
      {"application/postscript", "eps"},
      {"application/illustrator", "ai"},
      {"application/vnd.adobe.illustrator", "ai"}};
  // The whole type must match apart from case; one with parameters after it finds nothing and
  // gives an empty string.
  const auto it = table.find(prepLower(mime));
  return it == table.end() ? std::string() : it->second;
}

// Goes by the bytes and never sees the file name, so a wrong extension does no harm. PDF is tested
// first, then PostScript, PSD and the codecs; a null image means nothing could be drawn.
QImage decodeFeedbackPicture(std::string_view bytes) {
  if (bytes.empty()) return {};
  const VXMByteProbes probes = vxmProbeBytes(bytes);
  if (probes.pdfPrefix || probes.pdfMarker)
    return prepFromGfx(vxmDrawPdfPage(std::string(bytes), 0, 1.0, VXMPdfPageOutside::Nothing));
  // The size test must come first so short input is not indexed past its end. Without the casts a
  // signed char would never equal values above 127.
  const bool dosEps = bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xC5 &&
                      static_cast<unsigned char>(bytes[1]) == 0xD0 && static_cast<unsigned char>(bytes[2]) == 0xD3 &&
                      static_cast<unsigned char>(bytes[3]) == 0xC6;
  if (probes.postScriptPrefix || dosEps) {
    const auto pdf = vxmConvertPostScriptToPDF(bytes);
    return pdf ? prepFromGfx(vxmDrawPdfPage(*pdf, 0, 1.0, VXMPdfPageOutside::Nothing)) : QImage();
  }
  if (probes.layeredKind == "psd") {
    const auto picture = psdCompositePicture(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if (!picture || picture->width <= 0 || picture->height <= 0) return {};
    QImage out(picture->width, picture->height, QImage::Format_RGBA8888);
    // The source rows are packed at 4 bytes a pixel, while scanLine finds the target row. Widening
    // y to size_t first keeps the offset from overflowing int in large pictures.
    for (int y = 0; y < picture->height; ++y)
      std::copy_n(picture->rgba.data() + size_t(y) * picture->width * 4, picture->width * 4, out.scanLine(y));
    return out;
  }
  auto codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
  if (!codec) return {};
  QImage out(codec->width(), codec->height(), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return {};
  // Only Error discards the picture; with any other result the pixels written so far are used.
  if (codec->decode(reinterpret_cast<uint32_t*>(out.bits()), out.bytesPerLine()) == gfx::DecodeResult::Error) return {};
  const double ppi = codec->xPixelsPerInch();
  // Gives the picture a size in points: at 144 pixels per inch the ratio is 2, so 2000 pixels
  // count as 1000 points, and that is the width drawn at scale 1.
  if (ppi > 0 && std::isfinite(ppi)) out.setDevicePixelRatio(ppi / 72.0);
  return out;
}

// Sizes are points times scale, rounded, and at least 1 pixel: 300 x 200 points at 0.35 become 105
// x 70.
QImage rasterizeFeedbackPicture(const QImage& picture, double scale) {
  if (picture.isNull()) return {};
  const QSizeF points = picture.deviceIndependentSize();
  const double w = points.width() * scale, h = points.height() * scale;
  // lround has no defined result for infinity or NaN, so such sizes stop here.
  if (!std::isfinite(w) || !std::isfinite(h)) return {};
  const int pw = std::max(1, static_cast<int>(std::lround(w)));
  const int ph = std::max(1, static_cast<int>(std::lround(h)));
  QImage out(pw, ph, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return {};
  out.fill(Qt::transparent);
  QPainter painter(&out);
  if (!painter.isActive()) return {};
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QImage source = picture;
  // The ratio is reset on a copy, so the caller's picture keeps its size in points while all its
  // pixels are stretched over the target.
  source.setDevicePixelRatio(1.0);
  painter.drawImage(QRectF(0, 0, pw, ph), source);
  painter.end();
  return out;
}

namespace {

// The view borrows the image's memory, so the image must be 32-bit premultiplied ARGB and outlive
// the call. Empty means the encoder failed.
std::string prepPNG(const QImage& premultiplied) {
  gfx::PixmapView view;
  view.pixels = reinterpret_cast<const uint32_t*>(premultiplied.constBits());
  view.width = premultiplied.width();
  view.height = premultiplied.height();
  view.rowBytes = static_cast<size_t>(premultiplied.bytesPerLine());
  std::vector<uint8_t> out;
  if (!gfx::encodePNG(view, &out)) return {};
  return std::string(out.begin(), out.end());
}

// Whether the picture's PNG may fit: one band of 16 rows in every 8 is
// encoded alone and its size scaled to the whole picture. A picture whose
// estimate passes the limit by a tenth skips the full PNG, the slowest step
// of fitting a large photo; anything closer is encoded in full.
bool prepPNGMightFit(const QImage& premultiplied) {
  constexpr int band = 16, every = 8;
  // Below 256 rows there would be fewer than two bands to sample, and a full encode is cheap
  // anyway.
  if (premultiplied.height() < band * every * 2) return true;
  const int bands = premultiplied.height() / (band * every);
  QImage sample(premultiplied.width(), bands * band, QImage::Format_ARGB32_Premultiplied);
  // Band b starts at row b * 128, which spreads the sample down the picture. A height of 1000
  // gives 7 bands, so 112 rows stand for all 1000.
  for (int b = 0; b < bands; ++b)
    for (int r = 0; r < band; ++r)
      std::copy_n(premultiplied.constScanLine(b * band * every + r), premultiplied.bytesPerLine(),
                  sample.scanLine(b * band + r));
  // If the sample fails to encode, the estimate is 0 and the answer true, which leaves the
  // decision to the full encode.
  const double estimate = static_cast<double>(prepPNG(sample).size()) * premultiplied.height() / sample.height();
  return estimate <= 1.1 * static_cast<double>(maxAttachmentBytes);
}

}  // namespace

// Prefers a lossless PNG at full size, then tries JPEG at falling scales and takes the first that
// fits. The note stays empty for a PNG; nullopt means that no scale fitted or the picture could
// not be drawn.
std::optional<VXMEncodedPicture> encodeForSending(const QImage& picture) {
  const QImage full = rasterizeFeedbackPicture(picture, 1.0);
  if (full.isNull()) return std::nullopt;
  if (prepPNGMightFit(full)) {
    std::string png = prepPNG(full);
    // The estimate only decides whether this attempt is worth making; the real size decides
    // whether the PNG is used.
    if (!png.empty() && png.size() <= maxAttachmentBytes) return VXMEncodedPicture{std::move(png), "image/png", {}};
  }
  const std::string limit = feedbackByteCount(maxAttachmentBytes);
  for (const double scale : {1.0, 0.75, 0.5, 0.35, 0.25, 0.15}) {
    // Each step draws from the source picture again, so the blur of one scaling is not carried
    // into the next.
    const QImage bitmap = scale == 1.0 ? full : rasterizeFeedbackPicture(picture, scale);
    if (bitmap.isNull()) continue;
    // JPEG has no alpha: transparent parts go white, as any viewer shows them.
    QImage flat(bitmap.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // The unnamed painter ends with this statement, so flat is finished before it is encoded.
    QPainter(&flat).drawImage(0, 0, bitmap);
    std::string jpeg = prepEncode(flat, "JPEG", 80);
    // A failed encode is treated like one that is too large: the next smaller scale gets its turn.
    if (jpeg.empty() || jpeg.size() > maxAttachmentBytes) continue;
    // Rounding guards the percentage against a product just under a whole number, which a plain
    // cast would print one too low.
    std::string note = scale == 1.0 ? "recompressed to JPEG to fit " + limit
                                    : "scaled to " + std::to_string(static_cast<int>(std::lround(scale * 100))) +
                                          "% JPEG to fit " + limit;
    return VXMEncodedPicture{std::move(jpeg), "image/jpeg", std::move(note)};
  }
  return std::nullopt;
}

namespace {

VXMChatAttachment prepRecord(std::string name, const VXMEncodedPicture& encoded, const QImage& preview,
                             std::optional<std::string> note) {
  VXMChatAttachment record;
  record.id = feedbackUUID();
  record.name = std::move(name);
  record.mime = encoded.mime;
  record.data = encoded.data;
  record.preview = preview;
  record.note = std::move(note);
  return record;
}

// Anything but JPEG counts as PNG, which holds because encodeForSending returns only these two
// types.
const char* prepKindWord(const std::string& mime) { return mime == "image/jpeg" ? "JPEG" : "PNG"; }
const char* prepDotExtension(const std::string& mime) { return mime == "image/jpeg" ? ".jpg" : ".png"; }

}  // namespace

// Returns the attachment or the reason for refusing it. Sendable types keep their bytes when they
// fit; everything else has to survive decoding and re-encoding.
std::variant<VXMChatAttachment, std::string> prepareImageFile(const std::filesystem::path& file) {
  const auto bytes = prepReadFile(file);
  if (!bytes || bytes->empty()) return std::string("could not be read");
  const std::string ext = feedbackLowerExtension(file);
  const std::string limit = feedbackByteCount(maxAttachmentBytes);
  const auto sendable = prepSendableTypes().find(ext);
  if (sendable != prepSendableTypes().end()) {
    if (bytes->size() <= maxAttachmentBytes) {
      VXMChatAttachment record;
      record.id = feedbackUUID();
      record.name = file.filename().string();
      record.mime = sendable->second;
      record.data = *bytes;
      // A preview that can't be decoded comes out null but does not stop the file, whose bytes are
      // sent unchanged.
      if (sendable->second != "image/svg+xml") record.preview = decodeFeedbackPicture(*bytes);
      else record.preview = QImage::fromData(QByteArray::fromStdString(*bytes), "SVG");
      return record;
    }
    // An SVG is never rasterized to make it fit; only the pixel formats go on to re-encoding.
    if (sendable->second == "image/svg+xml")
      return "SVG is " + feedbackByteCount(bytes->size()) + ", over the " + limit + " per-file limit";
    const QImage picture = decodeFeedbackPicture(*bytes);
    const auto encoded = prepUsable(picture) ? encodeForSending(picture) : std::nullopt;
    if (!encoded)
      return "is " + feedbackByteCount(bytes->size()) + ", over the " + limit + " limit, and could not be recompressed";
    // The extension follows the new encoding, so an oversized "photo.webp" may go out as
    // "photo.jpg". The general note covers a PNG that fitted, since that has none of its own.
    return prepRecord(prepBaseName(file) + prepDotExtension(encoded->mime), *encoded, picture,
                      encoded->note ? *encoded->note : "recompressed to fit " + limit);
  }
  const QImage picture = decodeFeedbackPicture(*bytes);
  const auto encoded = prepUsable(picture) ? encodeForSending(picture) : std::nullopt;
  if (!encoded)
    return "\u201c." + ext +
           "\u201d is not an image format we can send \u2014 attach a PNG, JPEG or SVG (or paste a screenshot)";
  // Both steps are told: a HEIC that had to shrink reads "converted from .heic to JPEG, scaled to
  // 50% JPEG to fit" and the limit.
  std::string note = "converted from ." + ext + " to " + prepKindWord(encoded->mime);
  if (encoded->note) note += ", " + *encoded->note;
  return prepRecord(prepBaseName(file) + prepDotExtension(encoded->mime), *encoded, picture, std::move(note));
}

// The limit applies to the finished archive, so a file above it still passes if it compresses well
// enough. A refusal names both sizes.
std::variant<VXMChatAttachment, std::string> zipOriginal(const std::string& fileName, const std::string& bytes,
                                                         const QImage& preview) {
  const auto archive = makeSingleFileZip(fileName, bytes);
  if (!archive) return std::string("could not be zipped");
  const std::string limit = feedbackByteCount(maxAttachmentBytes);
  if (archive->size() > maxAttachmentBytes)
    return "zipped it is " + feedbackByteCount(archive->size()) + " (from " + feedbackByteCount(bytes.size()) +
           "), over the " + limit + " per-attachment limit \u2014 zip it yourself and send it another way";
  VXMChatAttachment record;
  record.id = feedbackUUID();
  record.name = fileName + ".zip";
  record.mime = "image/png";  // the backend takes only picture types
  record.data = *archive;
  record.preview = preview;
  // The type above says PNG, so this flag is what tells the record from a real picture.
  record.isArchive = true;
  record.note = "original sent zipped as \u201c" + fileName + ".zip\u201d (" + feedbackByteCount(archive->size()) + ")";
  return record;
}

// Refuses only when nothing can be sent. Files outside the picture extensions give a preview and a
// zip, the zip alone, or the preview alone when the zip is refused.
VXMPrepared prepareFile(const std::filesystem::path& file) {
  const std::string ext = feedbackLowerExtension(file);
  if (isSendableImageExtension(ext) || isConvertibleImageExtension(ext)) {
    auto one = prepareImageFile(file);
    if (auto* text = std::get_if<std::string>(&one)) return *text;
    return std::vector<VXMChatAttachment>{std::get<VXMChatAttachment>(std::move(one))};
  }
  const auto bytes = prepReadFile(file);
  if (!bytes || bytes->empty()) return std::string("could not be read");
  std::optional<VXMChatAttachment> preview;
  // Decoding ignores the extension, so a PDF or PSD gets a preview here; other content gives a
  // null image and goes on without one.
  const QImage picture = decodeFeedbackPicture(*bytes);
  if (prepUsable(picture)) {
    if (const auto encoded = encodeForSending(picture))
      preview = prepRecord(prepBaseName(file) + prepDotExtension(encoded->mime), *encoded, picture,
                           std::string("preview rasterized to ") + prepKindWord(encoded->mime));
  }
  // The archive shows the picture only if it could also be encoded, so this call must come before
  // the preview is moved away.
  auto archive = zipOriginal(file.filename().string(), *bytes, preview ? picture : QImage());
  std::vector<VXMChatAttachment> records;
  if (auto* record = std::get_if<VXMChatAttachment>(&archive)) {
    if (preview) records.push_back(std::move(*preview));
    records.push_back(std::move(*record));
    return records;
  }
  const std::string& refusal = std::get<std::string>(archive);
  if (!preview) return refusal;
  // prepRecord was given a note above, so it is set here. The result reads, for example, "preview
  // rasterized to PNG; original NOT sent — could not be zipped".
  preview->note = *preview->note + "; original NOT sent \u2014 " + refusal;
  records.push_back(std::move(*preview));
  return records;
}
