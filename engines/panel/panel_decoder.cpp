#include "engines/panel/panel_decoder.h"

#include <unordered_map>

void VXMPanelDecoder::reset() {
  head_.clear();
  list_at_ = std::string::npos;
  head_panel_.reset();
  panel_.reset();
  serials_.clear();
  unnamed_.clear();
  last_decoded_ = 0;
  last_patched_ = 0;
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
    if (panel_ && list_at_ == std::string::npos && serials_.empty() && head_ == parts.text) {
      last_decoded_ = 0;
      return panel_;
    }
    return decodeWhole(parts);
  }
  for (const svgscene::PanelDescriptionPiece& piece : parts.elements)
    if (!piece.text && !piece.record) return decodeWhole(parts);
  const bool same_head = head_panel_ && list_at_ == parts.list_at && head_ == parts.text;
  const bool aligned = panel_ && !serials_.empty() && serials_.size() == panel_->svgMultiElements.size();
  // Whether the piece is the one the last record's element i was read from.
  auto same_as = [&](size_t i, const svgscene::PanelDescriptionPiece& piece) {
    if (piece.serial != 0) return serials_[i] == piece.serial;
    return serials_[i] == 0 && unnamed_[i] == piece.joined();
  };
  if (same_head && aligned && serials_.size() == count) {
    bool same = true;
    for (size_t i = 0; i < count && same; ++i) same = same_as(i, parts.elements[i]);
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
  std::vector<uint64_t> serials(count, 0);
  std::vector<std::string> unnamed(count);
  // The last record's elements by their serial, for a selection of another
  // size (one of the same size is taken to be in the same order).
  std::unordered_map<uint64_t, size_t> earlier;
  if (aligned && serials_.size() != count) {
    earlier.reserve(serials_.size());
    for (size_t k = 0; k < serials_.size(); ++k)
      if (serials_[k] != 0) earlier.emplace(serials_[k], k);
  }
  size_t decoded = 0, patched = 0;
  VXMJsonDoc doc;
  for (size_t i = 0; i < count; ++i) {
    const svgscene::PanelDescriptionPiece& piece = parts.elements[i];
    serials[i] = piece.serial;
    if (piece.serial == 0) unnamed[i] = piece.joined();
    const SVGElement* kept = nullptr;
    if (aligned && i < serials_.size() && same_as(i, piece)) {
      kept = &panel_->svgMultiElements[i];
    } else if (piece.serial != 0 && !earlier.empty()) {
      if (auto it = earlier.find(piece.serial); it != earlier.end()) kept = &panel_->svgMultiElements[it->second];
    }
    if (kept) {
      out.push_back(*kept);
      continue;
    }
    // A record that says how it came from one the last record's element
    // was read from: only the fields that changed are read again.
    const SVGElement* base = nullptr;
    if (piece.record && piece.base != 0 && aligned) {
      if (i < serials_.size() && serials_[i] == piece.base) base = &panel_->svgMultiElements[i];
      else if (auto it = earlier.find(piece.base); it != earlier.end()) base = &panel_->svgMultiElements[it->second];
    }
    std::optional<SVGElement> element;
    if (piece.text) {
      element = SVGElement::fromJSONText(*piece.text, &doc);
    } else if (base) {
      element = SVGElement::fromRecordChanges(*base, *piece.record, piece.changed);
      ++patched;
    } else {
      element = SVGElement::fromRecord(*piece.record);
    }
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
  serials_ = std::move(serials);
  unnamed_ = std::move(unnamed);
  panel_ = std::move(record);
  last_decoded_ = decoded;
  last_patched_ = patched;
  return panel_;
}
