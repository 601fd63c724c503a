// The selection's description handed over in pieces, so that a reader can
// decode only the listed elements that changed since its last read. Plain
// data (no scene types): the model interface carries it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace svgscene {

// What one listed element's description text ({"tag":..,"attributes":{..}})
// says, as plain values, so that a reader in the same process takes them
// without writing and parsing the text.
struct PanelElementRecord {
  std::string tag;
  // The listed attributes the element has, in the description's order,
  // under their keys ("text_anchor" for text-anchor; keys are static text).
  std::vector<std::pair<std::string_view, std::string>> attributes;
  // The box of its own geometry ("boundingBox": x, y, width, height), each
  // number as the text writes it; has_box is false when the box is empty.
  bool has_box = false;
  std::array<std::string, 4> box;

  bool operator==(const PanelElementRecord&) const = default;
};

// Appends the record's description text.
void append_panel_element(std::string& out, const PanelElementRecord& record);

// The keys a record's attributes are listed under, in the order they are
// listed. A set of a record's fields is a mask: bit i for the attribute
// under kPanelRecordKeys[i], kPanelRecordBox for the box.
inline constexpr std::array<std::string_view, 18> kPanelRecordKeys = {
    "id",           "fill", "stroke", "transform", "style", "text_anchor", "font-family", "font-weight", "font-size",
    "stroke-width", "rx",   "ry",     "cx",        "cy",    "x1",          "y1",          "x2",          "y2"};
inline constexpr uint32_t kPanelRecordBox = uint32_t(1) << kPanelRecordKeys.size();
inline constexpr uint32_t kPanelRecordFields = (kPanelRecordBox << 1) - 1;

// One listed element's description: its text, or (from a writer in the
// same process) its record, which stands for the text append_panel_element
// writes. serial names the description: the writer's cache hands out the
// same serial again only while its element is unchanged, and no two
// descriptions anywhere share a serial; 0 names nothing (an element the
// cache does not keep), so only its text or record tells.
// A record may also say how it came from an earlier one: base is that
// record's serial and changed a mask of the fields in which they may
// differ (every field in which they do differ, perhaps more), so a reader
// that holds what it read from base need read only those fields again;
// base 0 says nothing.
struct PanelDescriptionPiece {
  uint64_t serial = 0;
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const PanelElementRecord> record;
  uint64_t base = 0;
  uint32_t changed = 0;

  // The description text.
  std::string joined() const {
    if (text) return *text;
    std::string out;
    if (record) append_panel_element(out, *record);
    return out;
  }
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
    for (const PanelDescriptionPiece& e : elements) bytes += e.text ? e.text->size() : 64;
    std::string out;
    out.reserve(bytes);
    out.append(text, 0, list_at);
    for (size_t i = 0; i < elements.size(); ++i) {
      if (i) out += ',';
      const PanelDescriptionPiece& e = elements[i];
      if (e.text) out += *e.text;
      else if (e.record) append_panel_element(out, *e.record);
    }
    out.append(text, list_at, std::string::npos);
    return out;
  }
};

}  // namespace svgscene
