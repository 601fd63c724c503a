// VXMPanelDecoder: the selection panel record read from the description in
// pieces (scene/paint/panel_parts.h), taking anew only the listed elements
// whose piece changed since the last read; a listed element handed over as
// a record is read only when first asked for. The record is always the one
// SVGSelectedPanel::fromJSONText gives for the whole text; unchanged
// elements are taken from the last record, and when nothing changed the
// last record itself is answered.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engines/panel/selected_panel.h"
#include "scene/paint/panel_parts.h"

class VXMPanelDecoder {
 public:
  // None when the whole text does not parse or is not an object.
  std::shared_ptr<const SVGSelectedPanel> decode(const svgscene::PanelDescriptionParts& parts);
  // The same answer; the records handed over are taken from the pieces
  // rather than shared with them, so what parts is left holding is
  // unspecified.
  std::shared_ptr<const SVGSelectedPanel> decode(svgscene::PanelDescriptionParts&& parts);
  // Forgets the last read.
  void reset();
  // Listed elements the last decode took anew (the others were kept from
  // the last record): read from their text, or records handed over to be
  // read when first asked for (SVGElementList).
  size_t last_decoded() const { return last_decoded_; }
  // Of those, the records that came from a base the last record held
  // (panel_parts.h), looked at in the fields that changed only.
  size_t last_patched() const { return last_patched_; }

 private:
  std::shared_ptr<const SVGSelectedPanel> decodeWhole(const svgscene::PanelDescriptionParts& parts);
  // decode's answer; with taken (parts itself), records are moved out of
  // the pieces into the slots, and put back before the whole text is read.
  std::shared_ptr<const SVGSelectedPanel> decodeParts(const svgscene::PanelDescriptionParts& parts,
                                                      svgscene::PanelDescriptionParts* taken);

  std::string head_;                 // the text of the last read (its list empty)
  size_t list_at_ = std::string::npos;
  std::shared_ptr<const SVGSelectedPanel> head_panel_;  // head_ decoded (no listed elements)
  // The last record and what its listed elements were read from, in order:
  // each piece's serial, and the text of those without one (unnamed_
  // empty when every piece had one). Empty unless the record was built
  // from pieces. No piece is held, so that the writer
  // can reuse them.
  std::shared_ptr<const SVGSelectedPanel> panel_;
  std::vector<uint64_t> serials_;
  std::vector<std::string> unnamed_;
  size_t last_decoded_ = 0;
  size_t last_patched_ = 0;
};
