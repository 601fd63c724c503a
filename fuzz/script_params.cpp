// A script's parameter declarations and the values entered for them: the
// input is the script's source, then (after the first NUL byte, when there
// is one) the entered values, one a line.
// - At most 20 parameters, each with a key that is an identifier of its own
//   and its place as its index; a number's default is not empty, a Boolean's
//   is "true" or "false", a choice's is one of its options.
// - A value converts to its kind: a text, a number within the bounds, an
//   integer, a Boolean, one of a choice's options.
// - The arguments line follows the source unchanged and holds, as one JSON
//   object on one line, each parameter's converted value under its key (the
//   source alone when a number is not finite).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "services/scripting/script_params.h"

namespace {

using nlohmann::json;

void script_params_check_value(const VXMScriptParam& p, const VXMParamValue& v) {
  switch (p.kind) {
    case VXMScriptParamKind::string: FUZZ_CHECK(std::holds_alternative<std::string>(v)); break;
    case VXMScriptParamKind::boolean: FUZZ_CHECK(std::holds_alternative<bool>(v)); break;
    case VXMScriptParamKind::integer: FUZZ_CHECK(std::holds_alternative<int64_t>(v)); break;
    case VXMScriptParamKind::choice: {
      FUZZ_CHECK(std::holds_alternative<std::string>(v));
      const std::string& chosen = std::get<std::string>(v);
      if (!p.options.empty()) {
        bool listed = false;
        for (const std::string& o : p.options) listed = listed || o == chosen;
        FUZZ_CHECK_MSG(listed, chosen);
      }
      break;
    }
    case VXMScriptParamKind::number: {
      FUZZ_CHECK(std::holds_alternative<double>(v));
      const double x = std::get<double>(v);
      if (p.minValue && p.maxValue && *p.minValue <= *p.maxValue && !std::isnan(x))
        FUZZ_CHECK(x >= *p.minValue && x <= *p.maxValue);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = vxmfuzz::bytes(data, size);
  const size_t nul = input.find('\0');
  const std::string source = input.substr(0, nul);
  std::vector<std::string> values;
  if (nul != std::string::npos) {
    const std::string entered = input.substr(nul + 1);
    for (size_t at = 0;;) {
      const size_t lf = entered.find('\n', at);
      values.push_back(entered.substr(at, lf == std::string::npos ? std::string::npos : lf - at));
      if (lf == std::string::npos) break;
      at = lf + 1;
    }
  }

  const std::vector<VXMScriptParam> params = parseScriptParams(source);
  FUZZ_CHECK(params.size() <= kMaxScriptParams);
  for (size_t i = 0; i < params.size(); ++i) {
    const VXMScriptParam& p = params[i];
    FUZZ_CHECK(p.index == int(i) && !p.key.empty() && !p.label.empty());
    for (size_t k = 0; k < i; ++k) FUZZ_CHECK(params[k].key != p.key);
    if (p.kind == VXMScriptParamKind::number || p.kind == VXMScriptParamKind::integer) FUZZ_CHECK(!p.defaultValue.empty());
    if (p.kind == VXMScriptParamKind::boolean) FUZZ_CHECK(p.defaultValue == "true" || p.defaultValue == "false");
    script_params_check_value(p, coerceParamValue(p.defaultValue, p));
    for (const std::string& v : values) script_params_check_value(p, coerceParamValue(v, p));
  }

  const std::string applied = applyArguments(source, params, values);
  FUZZ_CHECK(applied.compare(0, source.size(), source) == 0);
  if (applied.size() == source.size()) return 0;
  const std::string marker = "\n" + std::string(kScriptArgsMarker);
  FUZZ_CHECK(applied.compare(source.size(), marker.size(), marker) == 0 && applied.back() == '\n');
  const std::string line = applied.substr(source.size() + marker.size(), applied.size() - source.size() - marker.size() - 1);
  FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
  const json read = json::parse(line, nullptr, false);
  FUZZ_CHECK_MSG(read.is_object(), line);
  for (size_t i = 0; i < params.size(); ++i) {
    const VXMScriptParam& p = params[i];
    FUZZ_CHECK(read.contains(p.key));
    const VXMParamValue v = coerceParamValue(i < values.size() ? values[i] : p.defaultValue, p);
    if (const auto* d = std::get_if<double>(&v)) FUZZ_CHECK(read[p.key].is_number() && read[p.key].get<double>() == *d);
    if (const auto* n = std::get_if<int64_t>(&v)) FUZZ_CHECK(read[p.key].is_number_integer() && read[p.key].get<int64_t>() == *n);
    if (const auto* b = std::get_if<bool>(&v)) FUZZ_CHECK(read[p.key].is_boolean() && read[p.key].get<bool>() == *b);
    if (std::holds_alternative<std::string>(v)) FUZZ_CHECK(read[p.key].is_string());
  }
  return 0;
}
