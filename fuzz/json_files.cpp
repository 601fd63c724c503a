// JSON files the application reads and writes (settings, records): text that
// parses is encoded again, compact and indented, with "/" escaped, and both
// encodings parse back to the same value; the dictionary view of a file takes
// exactly the texts whose top level is an object, with the same members.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "platform/tolvendi/jsonable.h"

namespace jd = tolvendi::json_detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = vxmfuzz::bytes(data, size);
  nlohmann::ordered_json value;
  try {
    value = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::exception&) {  // a syntax error or a number overflow
    bool refused = false;
    try {
      jd::dictionary_of(text);
    } catch (const nlohmann::json::exception&) {
      refused = true;
    }
    FUZZ_CHECK_MSG(refused, "the dictionary view reads text that does not parse");
    return 0;
  }

  // Parsed values hold valid UTF-8 and finite numbers only (the parser
  // refuses a number that overflows): encoding succeeds and reads back.
  const std::string compact = jd::encode_compact(value);
  const std::string pretty = jd::encode_pretty(value);
  FUZZ_CHECK(nlohmann::ordered_json::parse(compact) == value);
  FUZZ_CHECK(nlohmann::ordered_json::parse(pretty) == value);
  FUZZ_CHECK_MSG(compact.find('\n') == std::string::npos, compact);

  bool is_dictionary = true;
  tolvendi::TLJsonDictionary dict;
  try {
    dict = jd::dictionary_of(text);
  } catch (const tolvendi::tjsonable_error& e) {
    FUZZ_CHECK(e.value() == tolvendi::tjsonable_error::json_serialize);
    is_dictionary = false;
  }
  FUZZ_CHECK(is_dictionary == value.is_object());
  if (is_dictionary) {
    // Keys repeated in the text keep their last value in both views.
    FUZZ_CHECK(dict.size() == value.size());
    for (const auto& [key, member] : value.items()) {
      auto it = dict.find(key);
      FUZZ_CHECK_MSG(it != dict.end(), key);
      FUZZ_CHECK(it->second == nlohmann::json(member));
    }
  }
  return 0;
}
