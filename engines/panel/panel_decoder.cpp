#include "engines/panel/panel_decoder.h"

#include <optional>
#include <unordered_map>

#include "engines/panel/json_doc.h"

namespace {

// Whether the record's tag and its texts in fields are well-formed UTF-8,
// as its text must be to read.
bool record_texts_readable(const svgscene::PanelElementRecord& record, uint32_t fields) {
  if (!VXMJsonDoc::well_formed_utf8(record.tag)) return false;
  if (!(fields & ~svgscene::kPanelRecordBox)) return true;
  // A record lists its attributes in the order of the record keys, so the
  // keys are matched in one pass; a key out of that order, or one they do
  // not hold, is looked at always.
  size_t k = 0;
  for (const auto& [key, value] : record.attributes) {
    size_t at = k;
    while (at < svgscene::kPanelRecordKeys.size() && svgscene::kPanelRecordKeys[at] != key) ++at;
    uint32_t field = 0;
    if (at < svgscene::kPanelRecordKeys.size()) {
      field = uint32_t(1) << at;
      k = at + 1;
    }
    if ((field == 0 || (fields & field)) && !VXMJsonDoc::well_formed_utf8(value)) return false;
  }
  return true;
}

}  // namespace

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
  return decodeParts(parts, nullptr);
}

std::shared_ptr<const SVGSelectedPanel> VXMPanelDecoder::decode(svgscene::PanelDescriptionParts&& parts) {
  return decodeParts(parts, &parts);
}

std::shared_ptr<const SVGSelectedPanel> VXMPanelDecoder::decodeParts(const svgscene::PanelDescriptionParts& parts,
                                                                     svgscene::PanelDescriptionParts* taken) {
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
    return serials_[i] == 0 && i < unnamed_.size() && unnamed_[i] == piece.joined();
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
  SVGElementList& out = record->svgMultiElements;
  out.reserve(count);
  std::vector<uint64_t> serials(count, 0);
  std::vector<std::string> unnamed;  // made at the first piece without a serial
  // The last record's elements by their serial, for a selection of another
  // size (one of the same size is taken to be in the same order).
  std::unordered_map<uint64_t, size_t> earlier;
  if (aligned && serials_.size() != count) {
    earlier.reserve(serials_.size());
    for (size_t k = 0; k < serials_.size(); ++k)
      if (serials_[k] != 0) earlier.emplace(serials_[k], k);
  }
  auto earlier_slot = [&](uint64_t serial) -> const std::shared_ptr<const SVGElementList::Slot>* {
    if (serial == 0 || earlier.empty()) return nullptr;
    auto it = earlier.find(serial);
    return it == earlier.end() ? nullptr : &panel_->svgMultiElements.slot(it->second);
  };
  size_t made = 0, from_base = 0;
  VXMJsonDoc doc;
  // The whole text, read after the records taken so far are put back.
  auto whole = [&](size_t before) {
    if (taken)
      for (size_t k = 0; k < before; ++k) {
        svgscene::PanelDescriptionPiece& p = taken->elements[k];
        if (!p.text && !p.record) p.record = out.slot(k)->record();
      }
    return decodeWhole(parts);
  };
  for (size_t i = 0; i < count; ++i) {
    const svgscene::PanelDescriptionPiece& piece = parts.elements[i];
    serials[i] = piece.serial;
    if (piece.serial == 0) {
      if (unnamed.empty()) unnamed.resize(count);
      unnamed[i] = piece.joined();
    }
    const std::shared_ptr<const SVGElementList::Slot>* kept = nullptr;
    if (aligned && i < serials_.size() && same_as(i, piece)) kept = &panel_->svgMultiElements.slot(i);
    else kept = earlier_slot(piece.serial);
    if (kept) {
      out.push_slot(*kept);
      continue;
    }
    ++made;
    if (piece.text) {
      // A piece that is not an object empties the whole list (or, not
      // being JSON, fails the whole text): the whole text decides.
      std::optional<SVGElement> element = SVGElement::fromJSONText(*piece.text, &doc);
      if (!element) return whole(i);
      out.push_back(std::move(*element));
      continue;
    }
    // A record is read when its element is first asked for. Only what
    // would fail the whole text is looked at now: its texts as UTF-8, and
    // of a record that came from one already looked at, only the fields
    // that changed.
    bool known_base = false;
    if (piece.base != 0 && aligned) {
      known_base = (i < serials_.size() && serials_[i] == piece.base) || earlier_slot(piece.base);
    }
    if (!record_texts_readable(*piece.record, known_base ? piece.changed : svgscene::kPanelRecordFields))
      return whole(i);
    from_base += known_base;
    // Taken, the record's count is not raised here and lowered again when
    // the parts go (its writer's thread last wrote it). Not a conditional
    // expression: with piece const, its one type would be a const pointer,
    // copied from rather than moved.
    std::shared_ptr<const svgscene::PanelElementRecord> handed;
    if (taken) handed = std::move(taken->elements[i].record);
    else handed = piece.record;
    out.push_slot(std::make_shared<const SVGElementList::Slot>(std::move(handed)));
  }
  if (!same_head) {
    head_ = parts.text;
    list_at_ = parts.list_at;
    head_panel_ = std::move(head);
  }
  serials_ = std::move(serials);
  unnamed_ = std::move(unnamed);
  // The last record's slots the new one does not keep: many, and their
  // release is left to another thread.
  if (panel_) {
    const size_t before = panel_->svgMultiElements.size(), kept = count - made;
    if (before >= kept + SVGElementList::kReleaseApart) panel_->svgMultiElements.releaseApart();
  }
  panel_ = std::move(record);
  last_decoded_ = made;
  last_patched_ = from_base;
  return panel_;
}
