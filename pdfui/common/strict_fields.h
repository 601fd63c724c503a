// The PDF palettes' records read from the PDF model's JSON by one rule: each
// plain member is read by its own type, so a record's decoder lists only its
// keys and members. A plain type (bool, int64_t, double, std::string, a
// vector of int64_t, double or std::string) is a required member; its
// std::optional form is an optional one. Members that need more (a nested
// record, a default in place of a missing array) are read through `reader`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/controller/strict_json.h"

namespace vxm::pdfui {

class VXMStrictFields {
 public:
  explicit VXMStrictFields(VXMStrictJSON& reader) : reader(reader) {}

  VXMStrictFields& operator()(const char* key, bool& out) { return set(out, reader.boolean(key)); }
  VXMStrictFields& operator()(const char* key, int64_t& out) { return set(out, reader.integer(key)); }
  VXMStrictFields& operator()(const char* key, double& out) { return set(out, reader.number(key)); }
  VXMStrictFields& operator()(const char* key, std::string& out) { return set(out, reader.text(key)); }
  VXMStrictFields& operator()(const char* key, std::optional<bool>& out) {
    return set(out, reader.optionalBoolean(key));
  }
  VXMStrictFields& operator()(const char* key, std::optional<int64_t>& out) {
    return set(out, reader.optionalInteger(key));
  }
  VXMStrictFields& operator()(const char* key, std::optional<double>& out) {
    return set(out, reader.optionalNumber(key));
  }
  VXMStrictFields& operator()(const char* key, std::optional<std::string>& out) {
    return set(out, reader.optionalText(key));
  }
  VXMStrictFields& operator()(const char* key, std::vector<int64_t>& out) {
    return set(out, reader.array(key, vxm_strict_integer));
  }
  VXMStrictFields& operator()(const char* key, std::vector<double>& out) {
    return set(out, reader.array(key, vxm_strict_number));
  }
  VXMStrictFields& operator()(const char* key, std::vector<std::string>& out) {
    return set(out, reader.array(key, vxm_strict_text));
  }
  VXMStrictFields& operator()(const char* key, std::optional<std::vector<double>>& out) {
    return set(out, reader.optionalArray(key, vxm_strict_number));
  }
  VXMStrictFields& operator()(const char* key, std::optional<std::vector<std::string>>& out) {
    return set(out, reader.optionalArray(key, vxm_strict_text));
  }

  VXMStrictJSON& reader;

 private:
  template <class T, class V>
  VXMStrictFields& set(T& out, V&& value) {
    out = std::forward<V>(value);
    return *this;
  }
};

// The record `fill` reads from `item` (an object), or none when a member is
// missing or of the wrong kind.
template <class Record, class Fill>
std::optional<Record> readStrictRecord(const nlohmann::json& item, Fill fill) {
  VXMStrictJSON r(item);
  VXMStrictFields fields(r);
  Record record;
  fill(fields, record);
  if (!r.ok()) return std::nullopt;
  return record;
}

// A tree snapshot (VXMTreeSnapshot and what `Snapshot` adds to it) read
// strictly from the text `json`: "present", "truncated" and "count", what
// `more(fields, snapshot)` reads, the optional "notes" and the "roots", each
// read by `node`; none when it does not read.
struct VXMNoMoreFields {
  template <class Snapshot>
  void operator()(VXMStrictFields&, Snapshot&) const {}
};
template <class Snapshot, class Node, class More = VXMNoMoreFields>
std::optional<Snapshot> readTreeSnapshot(std::string_view json, std::optional<Node> (*node)(const nlohmann::json&),
                                         More more = {}) {
  return readStrictRecord<Snapshot>(nlohmann::json::parse(json, nullptr, false),
                                    [node, &more](VXMStrictFields& f, Snapshot& s) {
                                      f("present", s.present)("truncated", s.truncated)("count", s.count);
                                      more(f, s);
                                      s.notes = f.reader.optionalArray("notes", vxm_strict_text)
                                                    .value_or(std::vector<std::string>());
                                      s.roots = f.reader.array("roots", node);
                                    });
}

}  // namespace vxm::pdfui
