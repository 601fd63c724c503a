// Layered PSD files over any bytes: an answer has a canvas within the
// format's limit and at least one layer; names are unique and never empty;
// every picture holds exactly its width × height pixels; the layer info read
// in either byte order stays inside the input; the drawing made of the layers
// is well formed enough to end with its svg end tag.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "export/layered/psd.h"
#include "fuzz/check.h"

namespace {

void check_layers(const std::vector<VXMImportedLayer>& layers) {
  std::set<std::string> names;
  for (const VXMImportedLayer& l : layers) {
    FUZZ_CHECK(!l.name.empty());
    FUZZ_CHECK_MSG(names.insert(l.name).second, "two layers share a name");
    FUZZ_CHECK(l.width >= 0 && l.height >= 0);
    FUZZ_CHECK(l.opacity >= 0 && l.opacity <= 1);
    if (l.image) {
      FUZZ_CHECK(l.image->width == l.width && l.image->height == l.height);
      FUZZ_CHECK(l.image->rgba.size() == size_t(l.width) * size_t(l.height) * 4);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  if (auto image = VXMLayeredImageParser::parseLayeredImage(bytes, "psd")) {
    FUZZ_CHECK(!image->layers.empty());
    FUZZ_CHECK(image->width >= 1 && image->height >= 1);
    FUZZ_CHECK(image->width <= kMaxPsdSide && image->height <= kMaxPsdSide);
    check_layers(image->layers);
    const std::string svg = VXMLayeredImageParser::layeredSVG(image->width, image->height, image->layers);
    FUZZ_CHECK(svg.ends_with("</svg>\n"));
  }
  for (bool bigEndian : {true, false}) {
    VXMByteCursor cursor(std::span<const uint8_t>(data, size), bigEndian);
    if (auto layers = VXMLayeredImageParser::readLayerInfo(cursor, int64_t(size))) {
      FUZZ_CHECK(!layers->empty());
      check_layers(*layers);
    }
    FUZZ_CHECK(cursor.position >= 0 && cursor.position <= int64_t(size));
  }
  return 0;
}
