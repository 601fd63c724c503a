// The selection's description handed over in pieces, so that a reader can
// decode only the listed elements that changed since its last read. Plain
// data (no scene types): the model interface carries it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace svgscene {

// text is the whole description with the several-element list written
// empty ("svgMultiElements":[]); list_at is the offset in text just past
// that list's "[", or npos when the description has no list (one element
// or none), in which case elements is empty. elements are the listed
// elements' descriptions in order. A piece is immutable and shared with the
// writer's cache, which hands out the same piece again while its element is
// unchanged: the same pointer always means the same text.
struct PanelDescriptionParts {
  std::string text;
  size_t list_at = std::string::npos;
  std::vector<std::shared_ptr<const std::string>> elements;

  // The whole description (the pieces joined with "," into the list).
  std::string joined() const {
    if (list_at == std::string::npos) return text;
    size_t bytes = text.size() + elements.size();
    for (const auto& e : elements) bytes += e->size();
    std::string out;
    out.reserve(bytes);
    out.append(text, 0, list_at);
    for (size_t i = 0; i < elements.size(); ++i) {
      if (i) out += ',';
      out += *elements[i];
    }
    out.append(text, list_at, std::string::npos);
    return out;
  }
};

}  // namespace svgscene
