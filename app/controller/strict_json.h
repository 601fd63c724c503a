// Strict reading of the JSON snapshots the PDF model writes: the members of
// one object, each required (missing or of another type fails the reader)
// or optional (missing or null reads as none; another type fails it). Once
// failed, the reader answers empty values and `ok()` stays false, so a
// record is read member after member and checked once at the end. Members
// the record does not ask for are ignored. Integers are whole numbers (a
// fraction is another type); Booleans are true and false only. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class VXMStrictJSON {
 public:
  // Fails at once unless the value is an object.
  explicit VXMStrictJSON(const nlohmann::json& object);
  bool ok() const { return ok_; }
  void fail() { ok_ = false; }

  bool boolean(const char* key) { return optionalBoolean(key, true).value_or(false); }
  std::optional<bool> optionalBoolean(const char* key, bool required = false);
  int64_t integer(const char* key) { return optionalInteger(key, true).value_or(0); }
  std::optional<int64_t> optionalInteger(const char* key, bool required = false);
  double number(const char* key) { return optionalNumber(key, true).value_or(0); }
  std::optional<double> optionalNumber(const char* key, bool required = false);
  std::string text(const char* key) { return optionalText(key, true).value_or(std::string()); }
  std::optional<std::string> optionalText(const char* key, bool required = false);

  // The member when it is present and not null (null counts as missing); a
  // required one that is missing fails the reader.
  const nlohmann::json* member(const char* key, bool required);

  // An array whose every element `read` decodes (it answers none to fail).
  template <class Read>
  auto optionalArray(const char* key, Read read, bool required = false)
      -> std::optional<std::vector<typename decltype(read(std::declval<const nlohmann::json&>()))::value_type>> {
    using Element = typename decltype(read(std::declval<const nlohmann::json&>()))::value_type;
    const nlohmann::json* value = member(key, required);
    if (!value) return std::nullopt;
    if (!value->is_array()) {
      fail();
      return std::nullopt;
    }
    std::vector<Element> out;
    out.reserve(value->size());
    for (const nlohmann::json& item : *value) {
      std::optional<Element> decoded = read(item);
      if (!decoded) {
        fail();
        return std::nullopt;
      }
      out.push_back(std::move(*decoded));
    }
    return out;
  }
  template <class Read>
  auto array(const char* key, Read read) {
    auto decoded = optionalArray(key, read, true);
    return decoded ? std::move(*decoded) : typename decltype(decoded)::value_type();
  }

 private:
  const nlohmann::json& object_;
  bool ok_ = true;
};

// Element readers for arrays of plain values.
std::optional<std::string> vxm_strict_text(const nlohmann::json& value);
std::optional<int64_t> vxm_strict_integer(const nlohmann::json& value);
// Any number, whole or not.
std::optional<double> vxm_strict_number(const nlohmann::json& value);
