// The Photoshop layer block of TIFF files over any bytes: an answer has a
// canvas of at least one pixel within the format's limit and unique, sized
// layers; a block the file writer made from the answer reads back with the
// same names.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "export/layered/tiff_layers.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  auto image = VXMLayeredImageParser::readTIFFLayerData(bytes);
  if (!image) return 0;
  FUZZ_CHECK(!image->layers.empty());
  FUZZ_CHECK(image->width >= 1 && image->height >= 1);
  FUZZ_CHECK(image->width <= kMaxPsdSide && image->height <= kMaxPsdSide);
  std::set<std::string> names;
  for (const VXMImportedLayer& l : image->layers) {
    FUZZ_CHECK_MSG(names.insert(l.name).second, "two layers share a name");
    if (l.image) FUZZ_CHECK(l.image->rgba.size() == size_t(l.width) * size_t(l.height) * 4);
  }
  // Written again at a small canvas, the layers keep their names.
  if (image->layers.size() <= 16) {
    std::vector<VXMPSDLayerBitmap> bitmaps;
    for (const VXMImportedLayer& l : image->layers) bitmaps.push_back({l.name, l.visible, l.opacity, std::vector<uint8_t>(4, 128)});
    auto file = layeredTIFFData(1, 1, bitmaps, 72);
    FUZZ_CHECK(file.has_value());
    auto again = VXMLayeredImageParser::readTIFFLayerData(*file);
    FUZZ_CHECK(again && again->layers.size() == image->layers.size());
    for (size_t i = 0; i < image->layers.size(); ++i) FUZZ_CHECK(again->layers[i].name == image->layers[i].name);
  }
  return 0;
}
