// The SVG the converter page gives for a PDF page made fit to open as a
// drawing: its embedded @font-face fonts registered for this process with the
// font manager (gfx::FontManager::registerDataFace) and its font-family
// attributes renamed to their PostScript names, then its root element given
// the page size, a matching view box, the colour mode and the namespaces the
// drawing model needs. The font rule runs on PCRE2 (QRegularExpression), so a
// megabyte of base64 does not exhaust the stack. Main thread.
#pragma once

#include <set>
#include <string>
#include <utility>

namespace VXMPDFVectorImporter {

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
