// Script parameters: declarations in a script's comment lines
// ("// @param key | label | kind | default | extra"), the conversion of the
// entered values and the arguments line the runner reads into VXM_PARAMS.
// Plain functions without state; nothing throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class VXMScriptParamKind { string, number, integer, boolean, choice };

struct VXMScriptParam {
  int index = 0;
  std::string label;
  std::string defaultValue;
  std::string key;
  VXMScriptParamKind kind = VXMScriptParamKind::string;
  std::optional<double> minValue;
  std::optional<double> maxValue;
  std::vector<std::string> options;
  bool operator==(const VXMScriptParam&) const = default;
};

// A converted value: text, 64-bit float, signed 64-bit integer or boolean.
using VXMParamValue = std::variant<std::string, double, int64_t, bool>;

inline constexpr size_t kMaxScriptParams = 20;
inline constexpr std::string_view kScriptArgsMarker = "//__VXM_JSX_ARGS__:";

std::vector<VXMScriptParam> parseScriptParams(std::string_view text);
VXMScriptParamKind paramKind(std::string_view word);
std::optional<bool> parseBoolText(std::string_view text);
// The whole text as a C-locale decimal number (no white space around it, no
// hexadecimal); none otherwise.
std::optional<double> readParamNumber(std::string_view text);
// An integer whose number is not finite or does not fit 64 bits takes the
// parameter's bound on that side, else the default's number, else 0.
VXMParamValue coerceParamValue(std::string_view value, const VXMScriptParam& param);
// The source, then a line feed, the marker, the values as compact JSON on one
// line and a line feed; the source unchanged when there is nothing to send or
// a number is not finite.
std::string applyArguments(std::string_view source, const std::vector<VXMScriptParam>& params,
                           const std::vector<std::string>& values);
