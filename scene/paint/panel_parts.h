// The selection's description handed over in pieces, so that a reader can
// decode only the listed elements that changed since its last read. Plain
// data (no scene types): the model interface carries it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace svgscene {

// One listed element's description. serial names the text: the writer's
// cache hands out the same serial again only while its element is
// unchanged, and no two texts anywhere share a serial; 0 names nothing (an
// element the cache does not keep), so only its text tells.
struct PanelDescriptionPiece {
  uint64_t serial = 0;
  std::shared_ptr<const std::string> text;
};

// text is the whole description with the several-element list written
// empty ("svgMultiElements":[]); list_at is the offset in text just past
// that list's "[", or npos when the description has no list (one element
// or none), in which case elements is empty. elements are the listed
// elements' descriptions in order. A reader should let go of the pieces
// before the next description is written: the writer then reuses them.
struct PanelDescriptionParts {
  std::string text;
  size_t list_at = std::string::npos;
  std::vector<PanelDescriptionPiece> elements;

  // The whole description (the pieces joined with "," into the list).
  std::string joined() const {
    if (list_at == std::string::npos) return text;
    size_t bytes = text.size() + elements.size();
    for (const PanelDescriptionPiece& e : elements) bytes += e.text->size();
    std::string out;
    out.reserve(bytes);
    out.append(text, 0, list_at);
    for (size_t i = 0; i < elements.size(); ++i) {
      if (i) out += ',';
      out += *elements[i].text;
    }
    out.append(text, list_at, std::string::npos);
    return out;
  }
};

}  // namespace svgscene
