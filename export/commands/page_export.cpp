/*
 * Reads the resolution and page range of an export, names its image files and encodes pages as
 * JPEG or TIFF. The PNG functions decode into premultiplied pixels and pass a view of them to the
 * pixel functions, so both kinds of input share the same encoding steps. That view only borrows
 * the pixels, so the decoded page has to stay alive until the encoder returns. Unusable input and
 * failed encodes answer an empty optional.
 */
#include "export/commands/page_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "gfx/image.h"
#include "platform/tolvendi/page_list.h"

namespace vxm_export {

namespace {

// Horizontal white space as the range reader trims it: space, tab and the
// Unicode space separators written in UTF-8 (no-break, en/em and the others).
size_t page_export_blank_length(std::string_view s, size_t at) {
  // The cast matters where char is signed: 0xC2 would otherwise be negative and match none of the
  // lead bytes below.
  const auto c = static_cast<unsigned char>(s[at]);
  if (c == ' ' || c == '\t') return 1;
  if (c == 0xC2 && at + 1 < s.size() && static_cast<unsigned char>(s[at + 1]) == 0xA0) return 2;
  // substr shortens itself at the end of the text, so a sequence that is cut off compares unequal
  // instead of reading past the end.
  if (c == 0xE1 && s.substr(at, 3) == "\xE1\x9A\x80") return 3;
  if (c == 0xE2 && at + 2 < s.size()) {
    const auto b1 = static_cast<unsigned char>(s[at + 1]), b2 = static_cast<unsigned char>(s[at + 2]);
    // These are U+2000 to U+200A and U+202F; the next line adds U+205F.
    if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xAF)) return 3;
    if (b1 == 0x81 && b2 == 0x9F) return 3;
  }
  if (c == 0xE3 && s.substr(at, 3) == "\xE3\x80\x80") return 3;
  return 0;
}

std::string_view page_export_trimmed(std::string_view s) {
  for (size_t n; !s.empty() && (n = page_export_blank_length(s, 0)) > 0;) s.remove_prefix(n);
  // From the end: try each blank's length against the tail.
  for (bool cut = true; cut && !s.empty();) {
    cut = false;
    // The length found must equal the tail's, so a stray continuation byte is not cut. For a final
    // no-break space (C2 A0), n = 1 sees A0 and finds no blank, then n = 2 sees C2 and removes
    // both bytes.
    for (size_t n = 1; n <= 3 && n <= s.size(); ++n)
      if (page_export_blank_length(s, s.size() - n) == n) {
        s.remove_suffix(n);
        cut = true;
        break;
      }
  }
  return s;
}

std::optional<int64_t> page_export_integer(std::string_view part) {
  part = page_export_trimmed(part);
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a plus. The digits are then
  // read as a non-negative number, so negating it cannot overflow.
  if (!part.empty() && (part[0] == '+' || part[0] == '-')) {
    negative = part[0] == '-';
    part.remove_prefix(1);
  }
  if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // A number too large for 64 bits ends here as none.
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return negative ? -value : value;
}

// The PNG decoded (premultiplied ARGB); empty on failure.
struct PageExportPixels {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  gfx::PixmapView view() const { return {pixels.data(), width, height, size_t(width) * 4}; }
};

std::optional<PageExportPixels> page_export_decode(std::string_view png) {
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(png.data(), png.size()));
  if (!codec || codec->width() <= 0 || codec->height() <= 0) return std::nullopt;
  PageExportPixels out;
  out.width = codec->width();
  out.height = codec->height();
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  if (codec->decode(out.pixels.data(), size_t(out.width) * 4) == gfx::DecodeResult::Error) return std::nullopt;
  return out;
}

}  // namespace

// An index out of range picks the nearest choice, so -1 gives the first; without choices the
// answer is 150.
int resolutionAt(std::span<const int> choices, int index) {
  if (choices.empty()) return 150;
  return choices[size_t(std::clamp<int>(index, 0, int(choices.size()) - 1))];
}

// Takes page numbers from 1 and answers indexes from 0, in the order first mentioned and without
// repeats. The pieces 5-3, 1 and 4 of a ten-page document give 2, 3, 4, 0: the reversed range is
// read upwards and the second 4 is dropped.
std::optional<std::vector<int64_t>> parsePageRange(std::string_view text, int64_t pageCount) {
  const std::vector<std::string> pieces = tolvendi::splitPageList(text);
  if (pieces.empty()) return std::nullopt;
  std::vector<int64_t> pages;
  std::unordered_set<int64_t> seen;
  for (std::string_view piece : pieces) {
    std::vector<std::string_view> parts;
    size_t from = 0;
    // Runs one step past the last character to close the final part, so parts[0] always exists. A
    // piece such as "-5" or "3-" has an empty part, which is no integer and rejects the whole
    // text.
    for (size_t i = 0; i <= piece.size(); ++i)
      if (i == piece.size() || piece[i] == '-') {
        parts.push_back(piece.substr(from, i - from));
        from = i + 1;
      }
    if (parts.size() > 2) return std::nullopt;
    const std::optional<int64_t> a = page_export_integer(parts[0]);
    const std::optional<int64_t> b = parts.size() == 2 ? page_export_integer(parts[1]) : a;
    if (!a || !b) return std::nullopt;
    // Clamping before the loop bounds its work by the page count, however large the typed number.
    // With ten pages, 8-20 gives pages 8 to 10, and 12-20 adds nothing because lo exceeds hi.
    const int64_t lo = std::max<int64_t>(std::min(*a, *b), 1);
    const int64_t hi = std::min(std::max(*a, *b), pageCount);
    for (int64_t n = lo; n <= hi; ++n)
      if (seen.insert(n - 1).second) pages.push_back(n - 1);
  }
  if (pages.empty()) return std::nullopt;
  return pages;
}

std::string pageImageFileName(std::string_view base, int64_t pageNumber, std::string_view extension) {
  std::string name(base);
  name += "-p" + std::to_string(pageNumber) + ".";
  name += extension;
  return name;
}

std::optional<std::vector<uint8_t>> jpegDataFromPixels(const gfx::PixmapView& page, double dpi, double quality) {
  if (page.isEmpty() || page.rowBytes < size_t(page.width) * 4) return std::nullopt;
  gfx::JpegEncodeOptions options;
  // clamp would let a NaN through to lround, so a quality that is not finite becomes 0.85, which
  // is passed on as 85.
  options.quality = int(std::lround(std::clamp(std::isfinite(quality) ? quality : 0.85, 0.0, 1.0) * 100));
  options.pixelsPerInch = dpi;
  std::vector<uint8_t> out;
  bool opaque = true;
  for (int y = 0; y < page.height && opaque; ++y) {
    const uint32_t* row = page.row(y);
    for (int x = 0; x < page.width; ++x)
      if ((row[x] >> 24) != 0xFF) {
        opaque = false;
        break;
      }
  }
  if (opaque) {  // a page drawn on white: the encoder reads the pixels as they are
    if (!gfx::encodeJPEG(page, &out, options) || out.empty()) return std::nullopt;
    return out;
  }
  // Over white: premultiplied colour plus what the alpha leaves of white.
  std::vector<uint32_t> over(size_t(page.width) * size_t(page.height));
  for (int y = 0; y < page.height; ++y) {
    const uint32_t* row = page.row(y);
    uint32_t* to = over.data() + size_t(y) * size_t(page.width);
    for (int x = 0; x < page.width; ++x) {
      const uint32_t px = row[x];
      // The colour is already multiplied by its alpha, so white only adds 255 minus alpha:
      // 0x80800000 has 127 left over and becomes 0xFFFF7F7F. The caps matter when a channel
      // exceeds its alpha, as the sum could then spill into the neighbouring channel.
      const uint32_t rest = 255 - (px >> 24);
      const uint32_t r = std::min<uint32_t>(((px >> 16) & 0xFF) + rest, 255);
      const uint32_t g = std::min<uint32_t>(((px >> 8) & 0xFF) + rest, 255);
      const uint32_t b = std::min<uint32_t>((px & 0xFF) + rest, 255);
      to[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  if (!gfx::encodeJPEG({over.data(), page.width, page.height, size_t(page.width) * 4}, &out, options) || out.empty())
    return std::nullopt;
  return out;
}

std::optional<std::vector<uint8_t>> tiffDataFromPixels(const gfx::PixmapView& page, double dpi) {
  gfx::TiffEncodeOptions options;
  // A zero, negative or NaN dpi fails the comparison and is written as 72.
  options.xResolution = options.yResolution = dpi > 0 ? dpi : 72;
  options.compression = gfx::TiffCompression::LZW;
  std::vector<uint8_t> out;
  if (!gfx::encodeTIFF(page, &out, options) || out.empty()) return std::nullopt;
  return out;
}

std::optional<std::vector<uint8_t>> jpegDataFromPNG(std::string_view png, double dpi, double quality) {
  const std::optional<PageExportPixels> page = page_export_decode(png);
  if (!page) return std::nullopt;
  return jpegDataFromPixels(page->view(), dpi, quality);
}

std::optional<std::vector<uint8_t>> tiffDataFromPNG(std::string_view png, double dpi) {
  const std::optional<PageExportPixels> page = page_export_decode(png);
  if (!page) return std::nullopt;
  return tiffDataFromPixels(page->view(), dpi);
}

}  // namespace vxm_export
