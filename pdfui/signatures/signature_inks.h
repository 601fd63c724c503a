// The ink of a signature picture: its own colours or one of three pen
// colours, the single-colour test that decides whether a picture may be
// repainted, the sentence that says why not, and the repainting itself
// (every pixel keeps its coverage). Plain C++ over the gfx codecs; no shared
// state, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class VXMSignatureInk { original, black, blue, darkRed };

// Every ink, in menu order.
inline constexpr std::array<VXMSignatureInk, 4> kVXMSignatureInks = {
    VXMSignatureInk::original, VXMSignatureInk::black, VXMSignatureInk::blue, VXMSignatureInk::darkRed};

// "original", "black", "blue", "darkRed"; none for any other text.
std::optional<VXMSignatureInk> signatureInkFromRaw(std::string_view raw);
std::string signatureInkRaw(VXMSignatureInk ink);
// "Original", "Black", "Blue", "Dark Red".
std::string signatureInkLabel(VXMSignatureInk ink);

// An sRGB colour with components from 0 to 1.
struct VXMInkColor {
  double r = 0, g = 0, b = 0;
  bool operator==(const VXMInkColor&) const = default;
};
// The pen colour of an ink; none for `original`.
std::optional<VXMInkColor> signatureInkColor(VXMSignatureInk ink);

// Decoded pixels: rows from the top, each pixel R, G, B, A bytes with the
// colour premultiplied by alpha.
struct VXMSignatureRGBA {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
};
// The first image of the data; none when it is no image, is empty or has
// more than 40,000,000 pixels.
std::optional<VXMSignatureRGBA> decodeSignatureRGBA(const std::string& data);

enum class VXMMonochrome { yes, no, unreadable };
// Whether the picture is drawn in one ink (black, grey or a faint tint, or
// chromatic pixels whose hues agree).
VXMMonochrome signatureIsMonochrome(const std::string& data);
// Why the ink of a picture may not be changed; none when it may.
std::optional<std::string> inkRecolourRefusal(VXMMonochrome monochrome, bool isVectorPDF);
// True when a file name ends in ".pdf" in any case.
bool signatureFileIsPDF(std::string_view fileName);
// The picture repainted in the colour, each pixel keeping its alpha; PNG
// bytes, or none when it cannot be read or has no visible pixel.
std::optional<std::string> recolourSignaturePNG(const std::string& data, const VXMInkColor& color);
// PNG bytes of premultiplied RGBA pixels; none when encoding fails.
std::optional<std::string> encodeSignatureRGBA(const VXMSignatureRGBA& pixels);
