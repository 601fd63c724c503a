/*
 * Holds the entries as an ordered list and, on top of the port, turns one drawing into three typed
 * entries on copy and picks one text back on paste.
 */
#include "engines/core/pasteboard.h"

void VXMMemoryPasteboard::clearAndWrite(const std::vector<std::pair<std::string, std::string>>& entries) {
  entries_ = entries;
}

std::optional<std::string> VXMMemoryPasteboard::stringForType(std::string_view type) const {
  // When a type was written twice, the first entry wins, though types() lists both.
  for (const auto& [t, text] : entries_)
    if (t == type) return text;
  return std::nullopt;
}

std::vector<std::string> VXMMemoryPasteboard::types() const {
  std::vector<std::string> out;
  for (const auto& entry : entries_) out.push_back(entry.first);
  return out;
}

void writeSVGToPasteboard(VXMPasteboard& pasteboard, const std::string& svg,
                          const std::optional<std::string>& plainText) {
  // One call carries all three entries, since each write replaces the previous contents.
  pasteboard.clearAndWrite({{std::string(kVXMElementsPasteboardType), svg},
                            {std::string(kVXMSVGImagePasteboardType), svg},
                            {std::string(kVXMPlainStringPasteboardType), plainText ? *plainText : svg}});
}

std::optional<std::string> pasteboardSVGText(const VXMPasteboard& pasteboard) {
  if (std::optional<std::string> elements = pasteboard.stringForType(kVXMElementsPasteboardType);
      elements && !elements->empty())
    return elements;
  for (std::string_view type : {kVXMSVGImagePasteboardType, kVXMPlainStringPasteboardType}) {
    std::optional<std::string> text = pasteboard.stringForType(type);
    // The tag may stand anywhere, so text with an XML prolog before "<svg" passes, while "hello"
    // is passed over.
    if (text && text->find("<svg") != std::string::npos) return text;
  }
  return std::nullopt;
}
