/*
 * Builds layered and multi-image TIFF bytes, appends the drawing's SVG to them, and reads layers
 * or SVG back. The layered writer puts everything at computed offsets: header, out-of-line tag
 * values, flattened pixels, layer block, then the directory that points back at them. The reader
 * goes from the directory to tag 37724 and on to its Layr section, and also accepts little-endian
 * files and blocks without the heading. The SVG trailer is not listed in the directory; it is
 * found by searching for its markers.
 */
#include "export/layered/tiff_layers.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gfx/codec.h"
#include "platform/tolvendi/code_point.h"
#include "scene/core/base64.h"

namespace {

// Written by layeredTIFFData and matched by readTIFFLayerData, which counts on its 35 characters.
// The zero byte that follows it in the file is not part of this constant.
constexpr std::string_view kBlockHeader = "Adobe Photoshop Document Data Block";

uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

}  // namespace

std::optional<std::vector<uint8_t>> layeredTIFFData(int width, int height,
                                                    const std::vector<VXMPSDLayerBitmap>& layers, double dpi) {
  if (width < 1 || height < 1 || width > kMaxPsdSide || height > kMaxPsdSide || layers.empty()) return std::nullopt;
  const size_t pixels = size_t(width) * size_t(height);
  for (const VXMPSDLayerBitmap& l : layers)
    if (l.rgba.size() < pixels * 4) return std::nullopt;

  // The composite of the visible layers, straight alpha.
  std::vector<double> acc(pixels * 4, 0.0);
  // Layers are blended in list order, so the first is the bottom one. The sums hold colour already
  // multiplied by alpha: white at half opacity over opaque black gives colour 0.5 + 0.5 × 0 and
  // alpha 0.5 + 0.5 × 1 = 1.
  for (const VXMPSDLayerBitmap& l : layers) {
    if (!l.visible) continue;
    // An opacity that is not finite counts as fully opaque, so it cannot spread through the sums.
    const double o = std::isfinite(l.opacity) ? std::clamp(l.opacity, 0.0, 1.0) : 1.0;
    for (size_t i = 0; i < pixels; ++i) {
      const double c = o * l.rgba[i * 4 + 3] / 255.0;
      if (!(c > 0)) continue;
      double* a = &acc[i * 4];
      for (int k = 0; k < 3; ++k) a[k] = (1 - c) * a[k] + c * l.rgba[i * 4 + size_t(k)] / 255.0;
      a[3] = c + (1 - c) * a[3];
    }
  }
  std::vector<uint8_t> composite(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    const double* a = &acc[i * 4];
    // Dividing by the summed alpha brings back straight colour: a lone 200 at half opacity is held
    // as about 0.392 with alpha 0.5, and comes out as 200 again. Fully transparent pixels become
    // zero, which also avoids dividing by zero.
    for (int k = 0; k < 3; ++k) composite[i * 4 + size_t(k)] = a[3] > 0 ? to_byte(a[k] / a[3] * 255) : 0;
    composite[i * 4 + 3] = to_byte(a[3] * 255);
  }

  VXMByteWriter block;
  block.writeCode(kBlockHeader);
  block.writeUInt8(0);
  block.writeCode("8BIM");
  block.writeCode("Layr");
  const std::vector<uint8_t> info = psdLayerInfo(width, height, layers);
  // The length covers the layer data only. The zero bytes added below to reach a multiple of 4 are
  // counted in B, not here.
  block.writeUInt32(static_cast<int64_t>(info.size()));
  block.append(info);
  while (block.bytes.size() % 4) block.writeUInt8(0);

  const uint64_t P = pixels * 4, B = block.bytes.size();
  // TIFF offsets are 32 bits wide, so the whole file has to fit: 32 bytes before the pixels, the
  // pixels, the block, and a directory of 2 + 14 × 12 + 4 = 174 bytes.
  if (32 + P + B + 2 + 14 * 12 + 4 > UINT32_MAX) return std::nullopt;
  const double r = std::isfinite(dpi) ? std::clamp(std::round(dpi), 0.0, double(UINT32_MAX)) : 72;
  VXMByteWriter w;
  w.writeCode("MM");
  w.writeUInt16(42);
  w.writeUInt32(static_cast<int64_t>(32 + P + B));
  // These values are too long for a directory entry, so they sit at fixed places: four 16-bit
  // sample depths at offset 8, then the two resolutions at 16 and 24, each a fraction over 1. The
  // pixels therefore start at 32. Tags 258, 282, 283 and 273 repeat these offsets and must change
  // with them.
  for (int i = 0; i < 4; ++i) w.writeUInt16(8);
  for (int i = 0; i < 2; ++i) {
    w.writeUInt32(static_cast<int64_t>(r));
    w.writeUInt32(1);
  }
  w.append(composite);
  w.append(block.bytes);
  w.writeUInt16(14);
  // An entry's last four bytes hold either the value or an offset to it. In this byte order a
  // single 16-bit value fills the first two, so zeros must follow it. Tag 258 has four such values
  // and so takes the offset branch.
  auto entry = [&](int tag, int type, int64_t count, int64_t value) {
    w.writeUInt16(tag);
    w.writeUInt16(type);
    w.writeUInt32(count);
    if (type == 3 && count == 1) {
      w.writeUInt16(value);
      w.writeUInt16(0);
    } else {
      w.writeUInt32(value);
    }
  };
  // TIFF wants entries in ascending tag order. Their number must match the 14 written above and
  // used in the size check.
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 4, 8);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, 1, 32);
  entry(277, 3, 1, 4);
  entry(278, 4, 1, height);
  entry(279, 4, 1, static_cast<int64_t>(P));
  entry(282, 5, 1, 16);
  entry(283, 5, 1, 24);
  entry(296, 3, 1, 2);
  // Marks the fourth sample as unassociated alpha, which holds because the composite was divided
  // by its alpha.
  entry(338, 3, 1, 2);
  entry(37724, 7, static_cast<int64_t>(B), static_cast<int64_t>(32 + P));
  w.writeUInt32(0);
  return std::move(w.bytes);
}

std::optional<std::vector<uint8_t>> multiImageTIFFData(const std::vector<VXMLayerPicture>& images, double dpi) {
  if (images.empty()) return std::nullopt;
  gfx::TiffEncodeOptions options;
  options.xResolution = options.yResolution = dpi;
  options.alwaysAlpha = true;
  std::vector<uint8_t> out;
  std::unique_ptr<gfx::TiffWriter> writer = gfx::TiffWriter::Make(&out, options);
  if (!writer) return std::nullopt;
  bool ok = true;
  for (const VXMLayerPicture& p : images) {
    // The tests run left to right, so the size check comes before any row is read from the
    // picture, and the first failure skips the remaining calls for that page.
    ok = p.width > 0 && p.height > 0 && p.rgba.size() >= size_t(p.width) * size_t(p.height) * 4 &&
         writer->beginPage(p.width, p.height, true) &&
         writer->writeRGBARows(p.rgba.data(), size_t(p.width) * 4, p.height) && writer->endPage();
    if (!ok) break;
  }
  // finish() stands first so that it runs even after a failed page; the bytes are then dropped.
  if (!writer->finish() || !ok) return std::nullopt;
  return out;
}

std::vector<uint8_t> embedSourceSVG(std::string_view svg, std::vector<uint8_t> tiff) {
  if (svg.empty()) return tiff;
  std::string trailer = "\n";
  trailer += kSourceBegin;
  trailer += "\n" + svgscene::base64_encode(svg) + "\n";
  trailer += kSourceEnd;
  trailer += "\n";
  // Appending after the last byte leaves all offsets inside the TIFF valid.
  tiff.insert(tiff.end(), trailer.begin(), trailer.end());
  return tiff;
}

std::optional<std::string> embeddedSourceSVG(const std::vector<uint8_t>& file) {
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  // The first begin marker counts, paired with the first end marker after it, so a file with two
  // trailers gives the earlier text.
  const size_t begin = text.find(kSourceBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const size_t from = begin + kSourceBegin.size();
  const size_t end = text.find(kSourceEnd, from);
  if (end == std::string_view::npos) return std::nullopt;
  // Characters outside the alphabet (line breaks, spaces, damaged bytes) are skipped.
  std::string decoded;
  svgscene::base64_decode_forgiving(text.substr(from, end - from), true, decoded);
  // Text that is not UTF-8 is refused.
  if (!tolvendi::well_formed_utf8(decoded)) return std::nullopt;
  if (decoded.empty()) return std::nullopt;
  return decoded;
}

// ---- Reading the layer block of any TIFF file.

std::optional<VXMLayeredImage> VXMLayeredImageParser::readTIFFLayerData(const std::vector<uint8_t>& data) {
  const uint8_t* b = data.data();
  const size_t size = data.size();
  if (size < 8) return std::nullopt;
  bool be;
  if (b[0] == 'M' && b[1] == 'M') be = true;
  else if (b[0] == 'I' && b[1] == 'I') be = false;
  else return std::nullopt;
  auto ifd = VXMByteCursor::uint32(4, data, !be);
  if (!ifd || *ifd < 1) return std::nullopt;
  auto entries = VXMByteCursor::uint16(*ifd, data, !be);
  if (!entries) return std::nullopt;
  int64_t tagWidth = 0, tagHeight = 0;
  uint64_t blockOffset = 0, blockCount = 0;
  bool haveBlock = false;
  auto typeSize = [](uint32_t type) -> uint64_t {
    switch (type) {
      case 0: return 0;
      case 1: case 2: case 6: case 7: return 1;
      case 3: case 8: return 2;
      case 4: case 9: case 11: return 4;
      case 5: case 10: case 12: return 8;
      default: return 1;
    }
  };
  for (uint32_t i = 0; i < *entries; ++i) {
    const size_t e = size_t(*ifd) + 2 + size_t(i) * 12;
    // A directory cut short ends the loop but keeps the tags found so far. Past this test all 12
    // bytes of the entry exist, so the reads below stay inside the file.
    if (e > size || size - e < 12) break;
    const uint32_t tag = *VXMByteCursor::uint16(e, data, !be);
    const uint32_t type = *VXMByteCursor::uint16(e + 2, data, !be);
    const uint32_t count = *VXMByteCursor::uint32(e + 4, data, !be);
    if (tag == 256 || tag == 257) {
      const uint32_t v = type == 3 ? *VXMByteCursor::uint16(e + 8, data, !be) : *VXMByteCursor::uint32(e + 8, data, !be);
      (tag == 256 ? tagWidth : tagHeight) = v;
    } else if (tag == 37724) {
      blockCount = count;
      // Data of at most 4 bytes lies in the entry itself, so its offset is e + 8; anything longer
      // is reached through the offset stored there.
      blockOffset = uint64_t(count) * typeSize(type) <= 4 ? e + 8 : *VXMByteCursor::uint32(e + 8, data, !be);
      haveBlock = true;
    }
  }
  // The offset is compared with the size first, so that size - blockOffset cannot wrap below zero.
  if (!haveBlock || blockCount < 1 || blockOffset > size || blockCount > size - blockOffset) return std::nullopt;
  size_t p = size_t(blockOffset);
  const size_t blockEnd = size_t(blockOffset + blockCount);
  // Asking for 36 bytes keeps b[p] inside the block once the 35 heading characters are passed.
  if (blockCount >= 36 && std::string_view(reinterpret_cast<const char*>(b + p), 35) == kBlockHeader) {
    p += 35;
    if (b[p] == 0) ++p;
  }
  // The span starts at the file's first byte and stops at the block's end, so cursor positions are
  // file offsets and count() is where the block ends.
  VXMByteCursor c(std::span<const uint8_t>(b, blockEnd), be, int64_t(p));
  while (c.position < c.count() && c.count() - c.position >= 12) {
    auto sig = c.readFourCC();
    if (!sig || (*sig != "8BIM" && *sig != "8B64")) return std::nullopt;
    auto key = c.readFourCC();
    auto length = c.readUInt32();
    if (!key || !length) return std::nullopt;
    // Either key ends the read with nothing, even if a Layr section would follow.
    if (*key == "Lr16" || *key == "Lr32") return std::nullopt;
    if (*key == "Layr") {
      const int64_t start = c.position;
      // A section that claims more than the block holds is cut at the block's end.
      const int64_t end = std::min(c.count(), start + int64_t(*length));
      VXMByteCursor layer(c.bytes.subspan(size_t(start), size_t(end - start)), be);
      auto layers = readLayerInfo(layer, end - start);
      if (!layers) return std::nullopt;
      VXMLayeredImage image;
      // A size missing from the tags is taken from the layers' furthest edges: a layer at x 10
      // with width 90 asks for a width of 100.
      int64_t w = tagWidth, h = tagHeight;
      if (w <= 0)
        for (const auto& l : *layers) w = std::max<int64_t>(w, int64_t(l.x) + l.width);
      if (h <= 0)
        for (const auto& l : *layers) h = std::max<int64_t>(h, int64_t(l.y) + l.height);
      if (w < 1 || h < 1 || w > kMaxPsdSide || h > kMaxPsdSide) return std::nullopt;
      image.width = int(w);
      image.height = int(h);
      image.layers = std::move(*layers);
      return image;
    }
    // Sections of odd length are followed by a padding byte: length 5 moves on by 6.
    c.skip(int64_t(*length) + (*length % 2));
  }
  return std::nullopt;
}
