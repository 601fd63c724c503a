// The layer splitter and the guides-layer cut over any SVG text: every piece
// is the root start tag, the shared definitions and one part of the text,
// ending with the svg end tag, named, with an opacity in 0…1; the cut text is
// the input with one stretch removed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "export/commands/guides.h"
#include "export/layered/layer_pieces.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string svg(reinterpret_cast<const char*>(data), size);
  if (auto layers = VXMLayerSVGSplitter::layerPieces(svg)) {
    FUZZ_CHECK(!layers->empty());
    for (const auto& p : *layers) {
      FUZZ_CHECK(!p.name.empty());
      FUZZ_CHECK(p.opacity >= 0 && p.opacity <= 1);
      FUZZ_CHECK(p.renderSVG.starts_with("<svg") && p.renderSVG.ends_with("\n</svg>"));
    }
  }
  if (auto objects = VXMLayerSVGSplitter::objectPieces(svg)) {
    for (const auto& p : *objects) {
      FUZZ_CHECK(!p.name.empty());
      FUZZ_CHECK(p.renderSVG.starts_with("<svg") && p.renderSVG.ends_with("\n</svg>"));
    }
  }
  const std::string cut = vxm_export::strip_guides_layer(svg);
  FUZZ_CHECK(cut.size() <= svg.size());
  size_t head = 0;
  while (head < cut.size() && cut[head] == svg[head]) ++head;
  FUZZ_CHECK_MSG(svg.compare(svg.size() - (cut.size() - head), cut.size() - head, cut, head) == 0,
                 "the cut removed more than one stretch");
  if (cut.size() < svg.size()) FUZZ_CHECK(svg.find("vxm_guides_layer") != std::string::npos);
  return 0;
}
