/*
 * Keeps the entries of the last write in a vector, which the next write replaces whole; reads hand
 * out copies.
 */
#include "platform/core/pasteboard.h"

void VXMMemoryPasteboard::clearAndWrite(const std::vector<std::pair<std::string, std::string>>& entries) {
  entries_ = entries;
}

std::optional<std::string> VXMMemoryPasteboard::stringForType(std::string_view type) const {
  // Of two entries with the same type, the first wins.
  for (const auto& [t, text] : entries_)
    if (t == type) return text;
  return std::nullopt;
}

std::vector<std::string> VXMMemoryPasteboard::types() const {
  std::vector<std::string> out;
  for (const auto& entry : entries_) out.push_back(entry.first);
  return out;
}
