// Per-paragraph overrides of area text: the record, and the
// "data-vxm-para" attribute that stores one per paragraph (Base64 of a
// compact JSON array, null for a paragraph without overrides).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

struct AreaParaOverride {
  std::optional<std::string> align;
  std::optional<double> indentLeft, indentRight, indentFirst, spaceBefore, spaceAfter;
  std::optional<int32_t> hyphenate;  // 1 on, 0 off
  std::optional<double> leading;
  std::optional<bool> leadingAuto;  // only ever set to true
};

bool para_override_empty(const AreaParaOverride& o);

// The overrides of a stored value; empty for an empty or malformed value.
// Trailing empty overrides are dropped.
std::vector<AreaParaOverride> parse_para_overrides(std::string_view value);
// The stored value; "" when no override is set (callers then remove the
// attribute).
std::string serialize_para_overrides(const std::vector<AreaParaOverride>& overrides);
// Clears every "align"; true with the new value (possibly "") in out when one
// was removed.
bool strip_para_align_overrides(std::string_view value, std::string& out);

// Applies one paragraph attribute by its short key ("align", "il", "ir",
// "ifi", "sb", "sa", "hy", "lead"); an empty value removes it. Other keys are
// ignored.
void apply_para_key(AreaParaOverride& o, std::string_view key, std::string_view value);

}  // namespace svgscene
