/*
 * Chooses between two texts by a trimmed test; the chosen one is returned untrimmed, even a blank
 * fallback.
 */
#include "palettes/text/font_family_entries.h"

#include "platform/tolvendi/text.h"

namespace vxm::palettes {

std::string firstNonBlank(const std::string& text, const std::optional<std::string>& fallback) {
  if (!tolvendi::trim(text).empty()) return text;
  return fallback.value_or(std::string());
}

}  // namespace vxm::palettes
