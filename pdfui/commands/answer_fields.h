// Reading the dictionaries the PDF document model and the signing facade
// answer: a value that is missing or of another type reads as the fallback.
// Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vxm::pdfui {

// The integer under the key (a number), else `absent`.
inline int64_t answerInteger(const nlohmann::json& answer, const char* key, int64_t absent = 0) {
  const auto it = answer.is_object() ? answer.find(key) : answer.end();
  return it != answer.end() && it->is_number() ? it->get<int64_t>() : absent;
}

// The text under the key, else none / "".
inline std::optional<std::string> answerOptionalText(const nlohmann::json& answer, const char* key) {
  const auto it = answer.is_object() ? answer.find(key) : answer.end();
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
inline std::string answerText(const nlohmann::json& answer, const char* key) {
  return answerOptionalText(answer, key).value_or(std::string());
}

// Whether the key holds the Boolean `value` (a missing or other value: no).
inline bool answerFlagIs(const nlohmann::json& answer, const char* key, bool value) {
  const auto it = answer.is_object() ? answer.find(key) : answer.end();
  return it != answer.end() && it->is_boolean() && it->get<bool>() == value;
}

// A success flag held as a Boolean or as a number (non-zero is true).
inline bool answerTrue(const nlohmann::json& answer, const char* key) {
  const auto it = answer.is_object() ? answer.find(key) : answer.end();
  if (it == answer.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  return it->is_number() && it->get<double>() != 0;
}

}  // namespace vxm::pdfui
