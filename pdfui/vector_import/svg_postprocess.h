// The SVG the converter page gives for a PDF page made fit to open as a
// drawing: its embedded @font-face fonts registered for this process with the
// font manager (gfx::FontManager::registerDataFace) and its font-family
// attributes renamed to their PostScript names, then its root element given
// the page size, a matching view box, the colour mode and the namespaces the
// drawing model needs. The rules and attributes are read by scans that look at
// each character a bounded number of times, so a megabyte of Base64 or of
// anything else costs its length. Main thread.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VXMPDFVectorImporter {

// One face of an @font-face rule:
//   @font-face { … font-family: "<family>" … src: url(data:<type>;base64,<Base64>) … }
// (white space allowed where CSS puts it; nothing between "{" and "src:"
// holds a "}"). The Base64 comes as written, white space inside it included.
struct EmbeddedFace {
  std::string family;
  std::string base64;
};
std::vector<EmbeddedFace> embeddedFontFaces(std::string_view text);

struct AdoptedFaces {
  int found = 0;
  int adopted = 0;
};

// Registers every embedded face (once a process: `registeredFaces` holds the
// PostScript names registered so far, and grows) and rewrites font-family="…"
// attributes of adopted faces to their PostScript names.
AdoptedFaces adoptEmbeddedFonts(std::string& svg, std::set<std::string>& registeredFaces);
// Registers the face of the data; true when the name then resolves to it.
bool registerEmbeddedFace(const std::string& data, const std::string& postScriptName);
// The root svg element with width, height, viewBox, data-vxm-color-mode and
// the missing namespace declarations; text without a root comes back as it was.
std::string normalizeRootElement(const std::string& svg, const std::string& colorMode, double width, double height);

}  // namespace VXMPDFVectorImporter
