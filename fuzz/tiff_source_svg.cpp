// The source trailer of TIFF documents over any bytes: an answer is UTF-8
// text, and that text appended to any TIFF data comes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/layered/tiff_layers.h"
#include "fuzz/check.h"
#include "platform/tolvendi/code_point.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  auto svg = embeddedSourceSVG(bytes);
  if (svg) {
    FUZZ_CHECK(!svg->empty());
    FUZZ_CHECK(tolvendi::well_formed_utf8(*svg));
    FUZZ_CHECK(embeddedSourceSVG(embedSourceSVG(*svg, {'M', 'M', 0, 42})) == svg);
  }
  // Any text kept in a file comes back, whatever the bytes before it.
  const std::string text(bytes.begin(), bytes.end());
  if (!text.empty() && tolvendi::well_formed_utf8(text) && text.find("VEXMIRA-TIFF-SOURCE-SVG-") == std::string::npos) {
    const std::vector<uint8_t> file = embedSourceSVG(text, {'I', 'I', 42, 0});
    FUZZ_CHECK(embeddedSourceSVG(file) == text);
  }
  return 0;
}
