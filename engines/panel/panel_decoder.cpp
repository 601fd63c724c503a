#include "engines/panel/panel_decoder.h"

#include <unordered_map>

void VXMPanelDecoder::reset() {
  head_.clear();
  list_at_ = std::string::npos;
  head_panel_.reset();
  panel_.reset();
  pieces_.clear();
  last_decoded_ = 0;
}

std::shared_ptr<const SVGSelectedPanel> VXMPanelDecoder::decodeWhole(const svgscene::PanelDescriptionParts& parts) {
  reset();
  panel_ = SVGSelectedPanel::fromJSONText(parts.joined());
  last_decoded_ = parts.elements.size();
  if (panel_ && parts.list_at == std::string::npos) {
    head_ = parts.text;
    head_panel_ = panel_;
  }
  return panel_;
}

std::shared_ptr<const SVGSelectedPanel> VXMPanelDecoder::decode(const svgscene::PanelDescriptionParts& parts) {
  const size_t count = parts.elements.size();
  if (parts.list_at == std::string::npos) {
    if (panel_ && list_at_ == std::string::npos && pieces_.empty() && head_ == parts.text) {
      last_decoded_ = 0;
      return panel_;
    }
    return decodeWhole(parts);
  }
  const bool same_head = head_panel_ && list_at_ == parts.list_at && head_ == parts.text;
  const bool aligned = panel_ && !pieces_.empty() && pieces_.size() == panel_->svgMultiElements.size();
  if (same_head && aligned && pieces_.size() == count) {
    bool same = true;
    for (size_t i = 0; i < count && same; ++i) same = pieces_[i] == parts.elements[i];
    if (same) {
      last_decoded_ = 0;
      return panel_;
    }
  }
  std::shared_ptr<const SVGSelectedPanel> head = same_head ? head_panel_ : SVGSelectedPanel::fromJSONText(parts.text);
  // The head always holds the list, as an empty array; anything else is
  // read as the whole text would be.
  if (!head || parts.list_at == 0 || parts.list_at > parts.text.size() || parts.text[parts.list_at - 1] != '[' ||
      count == 0)
    return decodeWhole(parts);

  auto record = std::make_shared<SVGSelectedPanel>(*head);
  std::vector<SVGElement>& out = record->svgMultiElements;
  out.reserve(count);
  // The last record's elements by their piece, for a selection in another order.
  std::unordered_map<const std::string*, size_t> earlier;
  bool earlier_built = false;
  size_t decoded = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::shared_ptr<const std::string>& piece = parts.elements[i];
    if (!piece) return decodeWhole(parts);
    const SVGElement* kept = nullptr;
    if (aligned) {
      if (i < pieces_.size() && (pieces_[i] == piece || *pieces_[i] == *piece)) {
        kept = &panel_->svgMultiElements[i];
      } else {
        if (!earlier_built) {
          earlier.reserve(pieces_.size());
          for (size_t k = 0; k < pieces_.size(); ++k) earlier.emplace(pieces_[k].get(), k);
          earlier_built = true;
        }
        if (auto it = earlier.find(piece.get()); it != earlier.end()) kept = &panel_->svgMultiElements[it->second];
      }
    }
    if (kept) {
      out.push_back(*kept);
      continue;
    }
    std::optional<SVGElement> element = SVGElement::fromJSONText(*piece);
    // A piece that is not an object empties the whole list (or, not being
    // JSON, fails the whole text): the whole text decides.
    if (!element) return decodeWhole(parts);
    out.push_back(std::move(*element));
    ++decoded;
  }
  if (!same_head) {
    head_ = parts.text;
    list_at_ = parts.list_at;
    head_panel_ = std::move(head);
  }
  pieces_ = parts.elements;
  panel_ = std::move(record);
  last_decoded_ = decoded;
  return panel_;
}
