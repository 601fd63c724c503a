/*
 * Turns encoded picture bytes into premultiplied RGBA pixels, judges from their hues whether the
 * picture uses one ink, and repaints it from its alpha alone. The test and the repainting both
 * start at decodeSignatureRGBA, and repainted pixels go back to PNG through encodeSignatureRGBA.
 * recolourSignaturePNG does not ask whether repainting is allowed, so a caller first passes the
 * result of signatureIsMonochrome to inkRecolourRefusal.
 */
#include "pdfui/signatures/signature_inks.h"

#include <algorithm>
#include <cmath>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "pdfui/common/raw_names.h"

namespace {

constexpr int64_t kInkMaxPixels = 40'000'000;

std::string inkBytesText(const std::vector<uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The inks' stored names and their names for the user.
using SigInk = VXMSignatureInk;
constexpr vxm::pdfui::VXMNamedValue<SigInk> kInkRaws[] = {
    {SigInk::original, "original"}, {SigInk::black, "black"}, {SigInk::blue, "blue"}, {SigInk::darkRed, "darkRed"}};
constexpr vxm::pdfui::VXMNamedValue<SigInk> kInkLabels[] = {
    {SigInk::original, "Original"}, {SigInk::black, "Black"}, {SigInk::blue, "Blue"}, {SigInk::darkRed, "Dark Red"}};

}  // namespace

std::optional<VXMSignatureInk> signatureInkFromRaw(std::string_view raw) {
  return vxm::pdfui::valueOfName(kInkRaws, raw);
}

std::string signatureInkRaw(VXMSignatureInk ink) { return vxm::pdfui::nameOfValue(kInkRaws, ink, "original"); }

std::string signatureInkLabel(VXMSignatureInk ink) { return vxm::pdfui::nameOfValue(kInkLabels, ink, "Original"); }

std::optional<VXMInkColor> signatureInkColor(VXMSignatureInk ink) {
  switch (ink) {
    case VXMSignatureInk::original: return std::nullopt;
    case VXMSignatureInk::black: return VXMInkColor{0.08, 0.08, 0.10};
    case VXMSignatureInk::blue: return VXMInkColor{0.09, 0.20, 0.55};
    case VXMSignatureInk::darkRed: return VXMInkColor{0.48, 0.07, 0.10};
  }
  return std::nullopt;
}

std::optional<VXMSignatureRGBA> decodeSignatureRGBA(const std::string& data) {
  if (data.empty()) return std::nullopt;
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(data.data(), data.size()));
  if (!codec) return std::nullopt;
  const int w = codec->width(), h = codec->height();
  // The product is taken in 64 bits because 50,000 by 50,000 is 2,500,000,000, more than an int
  // holds. The test comes before the pixel buffer is allocated.
  if (w <= 0 || h <= 0 || int64_t(w) * h > kInkMaxPixels) return std::nullopt;
  std::vector<uint32_t> argb(size_t(w) * size_t(h), 0);
  // After any result other than Error, pixels the codec did not fill keep their initial zero,
  // which is fully transparent.
  if (codec->decode(argb.data(), size_t(w) * 4) == gfx::DecodeResult::Error) return std::nullopt;
  VXMSignatureRGBA out;
  out.width = w;
  out.height = h;
  out.bytes.resize(argb.size() * 4);
  uint8_t* p = out.bytes.data();
  // Alpha sits in the top byte, then red, green and blue: 0x80402010 becomes the bytes 40 20 10
  // 80.
  for (uint32_t px : argb) {
    *p++ = uint8_t(px >> 16);
    *p++ = uint8_t(px >> 8);
    *p++ = uint8_t(px);
    *p++ = uint8_t(px >> 24);
  }
  return out;
}

VXMMonochrome signatureIsMonochrome(const std::string& data) {
  const std::optional<VXMSignatureRGBA> pixels = decodeSignatureRGBA(data);
  if (!pixels || pixels->bytes.empty()) return VXMMonochrome::unreadable;
  int64_t visible = 0, chromatic = 0;
  double sumCos = 0, sumSin = 0;
  const uint8_t* p = pixels->bytes.data();
  const uint8_t* end = p + pixels->bytes.size();
  for (; p < end; p += 4) {
    const int a = p[3];
    // Skipping faint pixels, up to about a quarter of full coverage, also keeps a zero alpha out
    // of the divisions below.
    if (a < 65) continue;
    ++visible;
    // Undoes the premultiplication: 64 at alpha 128 gives 127. The cap covers a colour byte larger
    // than its alpha.
    const int r = std::min(p[0] * 255 / a, 255);
    const int g = std::min(p[1] * 255 / a, 255);
    const int b = std::min(p[2] * 255 / a, 255);
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    const int chroma = hi - lo;
    // A spread under 46 of 255 counts as grey or a faint tint: the pixel is visible but has no say
    // on hue.
    if (chroma < 46) continue;
    double hue;
    // Hue in sixths of a turn: red 0, green 2, blue 4. It can fall to -1, which needs no wrapping
    // because only its cosine and sine are used.
    if (r == hi)
      hue = double(g - b) / chroma;
    else if (g == hi)
      hue = double(b - r) / chroma + 2;
    else
      hue = double(r - g) / chroma + 4;
    const double angle = hue * M_PI / 3;
    sumCos += std::cos(angle);
    sumSin += std::sin(angle);
    ++chromatic;
  }
  if (visible == 0) return VXMMonochrome::unreadable;
  // This also returns when chromatic is 0, so the division below has a divisor above zero.
  if (double(chromatic) / double(visible) < 0.03) return VXMMonochrome::yes;
  // The mean of the unit vectors is 1 long when all hues agree. Equal shares of two hues 40
  // degrees apart give about 0.94 and pass; 60 degrees apart give about 0.87 and fail.
  return std::hypot(sumCos, sumSin) / double(chromatic) >= 0.9 ? VXMMonochrome::yes : VXMMonochrome::no;
}

std::optional<std::string> inkRecolourRefusal(VXMMonochrome monochrome, bool isVectorPDF) {
  // A vector PDF is settled first, whatever the monochrome answer says.
  if (isVectorPDF)
    return std::string(
        "This signature is a vector PDF. Its colours live in the file's own drawing operators, and repainting them "
        "here would be a guess \u2014 import or draw a raster signature to change its ink.");
  switch (monochrome) {
    case VXMMonochrome::unreadable:
      return std::string(
          "This signature's pixels could not be read, so whether recolouring it would be honest is not known.");
    case VXMMonochrome::yes: return std::nullopt;
    case VXMMonochrome::no:
      return std::string(
          "This signature is not a single colour. Repainting it in one ink would throw away what makes it more than "
          "one \u2014 a letterhead, a stamp, a second pen. Draw or type a signature to choose its ink.");
  }
  return std::nullopt;
}

bool signatureFileIsPDF(std::string_view fileName) {
  if (fileName.size() < 4) return false;
  std::string tail(fileName.substr(fileName.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return tail == ".pdf";
}

std::optional<std::string> encodeSignatureRGBA(const VXMSignatureRGBA& pixels) {
  // The byte count must match the size exactly, or the loop below would read past the end of the
  // bytes.
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.bytes.size() != size_t(pixels.width) * size_t(pixels.height) * 4)
    return std::nullopt;
  std::vector<uint32_t> argb(size_t(pixels.width) * size_t(pixels.height));
  const uint8_t* p = pixels.bytes.data();
  for (uint32_t& px : argb) {
    px = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
    p += 4;
  }
  gfx::PixmapView view{argb.data(), pixels.width, pixels.height, size_t(pixels.width) * 4};
  // Unfiltered rows: several times faster, and a pen stroke on transparent
  // compresses as well without the filters.
  gfx::PngEncodeOptions options;
  options.filterRows = false;
  std::vector<uint8_t> png;
  if (!gfx::encodePNG(view, &png, options) || png.empty()) return std::nullopt;
  return inkBytesText(png);
}

std::optional<std::string> recolourSignaturePNG(const std::string& data, const VXMInkColor& color) {
  std::optional<VXMSignatureRGBA> pixels = decodeSignatureRGBA(data);
  if (!pixels || pixels->bytes.empty()) return std::nullopt;
  // Premultiplies the ink by the pixel's alpha and truncates: 0.55 at alpha 128 is 70.4, stored as
  // 70.
  const auto channel = [](double c, int a) {
    return uint8_t(std::trunc(std::clamp(c * 255.0 * a / 255.0, 0.0, 255.0)));
  };
  bool anyVisible = false;
  uint8_t* p = pixels->bytes.data();
  uint8_t* end = p + pixels->bytes.size();
  for (; p < end; p += 4) {
    const int a = p[3];
    if (a == 0) {
      p[0] = p[1] = p[2] = 0;
      continue;
    }
    anyVisible = true;
    p[0] = channel(color.r, a);
    p[1] = channel(color.g, a);
    p[2] = channel(color.b, a);
  }
  // Any alpha above 0 counts here, unlike the threshold of 65 in signatureIsMonochrome.
  if (!anyVisible) return std::nullopt;
  return encodeSignatureRGBA(*pixels);
}
