// The source trailer of TIFF documents over any bytes: an answer is UTF-8
// text, and that text appended to any TIFF data comes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/layered/tiff_layers.h"
#include "fuzz/check.h"

namespace {

bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (n < 0 || i + size_t(n) >= s.size() + (n == 0)) return false;
    for (int k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
    i += size_t(n) + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  auto svg = embeddedSourceSVG(bytes);
  if (svg) {
    FUZZ_CHECK(!svg->empty());
    FUZZ_CHECK(valid_utf8(*svg));
    FUZZ_CHECK(embeddedSourceSVG(embedSourceSVG(*svg, {'M', 'M', 0, 42})) == svg);
  }
  // Any text kept in a file comes back, whatever the bytes before it.
  const std::string text(bytes.begin(), bytes.end());
  if (!text.empty() && valid_utf8(text) && text.find("VEXMIRA-TIFF-SOURCE-SVG-") == std::string::npos) {
    const std::vector<uint8_t> file = embedSourceSVG(text, {'I', 'I', 42, 0});
    FUZZ_CHECK(embeddedSourceSVG(file) == text);
  }
  return 0;
}
