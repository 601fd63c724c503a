// PSD files: the writer's one profile (version 1, RGB, 8 bits, every layer a
// full-canvas raster of four PackBits channels with a Unicode name, an RGB
// composite), and the readers of layer records and channel data that serve
// both PSD files and the Photoshop layer block of TIFF files.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/layered/byte_cursor.h"

// One layer as the writers take it: straight RGBA of the whole canvas.
struct VXMPSDLayerBitmap {
  std::string name;
  bool visible = true;
  double opacity = 1;
  std::vector<uint8_t> rgba;  // width × height × 4, rows top to bottom
};

// Big-endian byte writer.
struct VXMByteWriter {
  std::vector<uint8_t> bytes;
  void writeUInt8(int64_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void writeUInt16(int64_t v);
  void writeUInt32(int64_t v);
  void writeCode(std::string_view fourChars) { bytes.insert(bytes.end(), fourChars.begin(), fourChars.end()); }
  void append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
};

// The largest canvas side the PSD writer and the layered readers accept: the
// format's own limit, and rows then fit the 16-bit row byte counts.
inline constexpr int kMaxPsdSide = 30000;

// ---- Writing.
std::vector<uint8_t> packBitsRow(const uint8_t* plane, size_t offset, size_t length);
std::vector<uint8_t> rleChannelData(const uint8_t* plane, int width, int height);
std::vector<uint8_t> psdLayerExtraData(std::string_view name);
std::vector<uint8_t> psdLayerInfo(int width, int height, const std::vector<VXMPSDLayerBitmap>& layers);
std::vector<uint8_t> psdCompositeImageData(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int width,
                                           int height);
// The whole file; nothing for a size not in 1…kMaxPsdSide, no layers, a
// composite (RGB, 3 bytes a pixel) or a bitmap smaller than the canvas.
std::optional<std::vector<uint8_t>> psdFileData(int width, int height, const std::vector<VXMPSDLayerBitmap>& layers,
                                                const std::vector<uint8_t>& composite);

// ---- Reading.

// A layer's picture: straight RGBA, rows top to bottom.
struct VXMLayerPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// One layer of an opened layered file.
struct VXMImportedLayer {
  std::string name;                              // unique within the file
  std::shared_ptr<const VXMLayerPicture> image;  // none when it has no decodable picture
  int x = 0, y = 0;                              // left and top edge in canvas pixels
  int width = 0, height = 0;
  bool visible = true;
  double opacity = 1;
};

struct VXMLayeredImage {
  int width = 0, height = 0;
  std::vector<VXMImportedLayer> layers;  // bottom-most first, never empty
};

// The composite image (image data section) of a PSD or PSB file as straight
// sRGB RGBA: bitmap, grayscale, duotone (as gray), indexed, RGB, CMYK and Lab at
// the depths each mode allows, raw, PackBits or ZIP (prediction for 8 and 16
// bits), its embedded profile applied. The first extra channel is
// transparency only when the layer count is negative, as the format says;
// the white it is matted with is taken out. Nothing for anything else, a side
// over kMaxPsdSide, more planes than the decode budget, or truncated data.
std::shared_ptr<const VXMLayerPicture> psdCompositePicture(const std::vector<uint8_t>& data);

class VXMLayeredImageParser {
 public:
  struct PSDLayerRecord {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<std::pair<int16_t, uint32_t>> channels;
    double opacity = 1;
    bool visible = true;
    std::string pascalName;
    std::optional<std::string> unicodeName;
    std::optional<std::string> typePrefix;
    bool isSectionDivider = false;
  };

  // Decoded plane bytes one file may produce; layers past it have no picture.
  static constexpr uint64_t kDecodeBudget = uint64_t(1) << 30;

  static std::optional<VXMLayeredImage> parseLayeredImage(const std::vector<uint8_t>& data, std::string_view type);
  static std::string layeredSVG(int width, int height, const std::vector<VXMImportedLayer>& layers);
  static std::optional<VXMLayeredImage> readPSD(const std::vector<uint8_t>& data);
  static std::optional<VXMLayeredImage> readTIFFLayerData(const std::vector<uint8_t>& data);
  static std::optional<VXMLayeredImage> readTIFFPages(const std::vector<uint8_t>& data);
  static std::optional<VXMLayeredImage> flattenedLayer(const std::vector<uint8_t>& data,
                                                       std::optional<std::pair<int, int>> canvas = std::nullopt);
  static bool looksLikePSD(const std::vector<uint8_t>& data);
  static bool looksLikeTIFF(const std::vector<uint8_t>& data);

  // Bounds are offsets into the cursor's bytes (a read past them stops the structure).
  static std::optional<PSDLayerRecord> readLayerRecord(VXMByteCursor& cursor, int64_t bound);
  static void readAdditionalLayerInfo(VXMByteCursor& cursor, PSDLayerRecord& record, int64_t end);
  static std::optional<std::string> readUTF16String(VXMByteCursor& cursor, int64_t end);
  static std::optional<std::vector<uint8_t>> readRLEPlane(VXMByteCursor& cursor, int width, int rows, int64_t channelEnd);
  static std::vector<uint8_t> unpackBits(const uint8_t* packed, size_t size, size_t wanted);
  // The layers of a layer info (count, records, channel data), or nothing.
  static std::optional<std::vector<VXMImportedLayer>> readLayerInfo(VXMByteCursor& cursor, int64_t bound);
  static std::shared_ptr<const VXMLayerPicture> makeImage(std::vector<uint8_t> rgba, int width, int height);
  static std::string uniqueLayerName(std::string name, std::map<std::string, int>& table);
  static std::string escapeXML(std::string_view text);
};
