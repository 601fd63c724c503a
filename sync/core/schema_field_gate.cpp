#include "sync/core/schema_field_gate.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace vsync {

namespace {

// The refusals the server words name a field (and its record type) this way:
//   "Cannot create or modify field 'thumb' in record type 'QDDocument'",
//   "Unknown field 'thumb' in record 'QDDocument'",
//   "Cannot use an empty list to initialize a new field (field 'tags' ...".
// A scanner of our own reads them in one pass over the text (each position
// is tried against the three openings, each of bounded length), so a text of
// any length from the server costs time in proportion to it and no stack.
// (First letters in either case; blanks as isspace in the C locale.)
bool gateBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool gateNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The text at `at` is word, its first letter in either case.
bool gateWordAt(std::string_view text, std::size_t at, std::string_view word, bool eitherCase) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  if (eitherCase) {
    const char c = text[at], w = word[0];
    if (c != w && c != static_cast<char>(w ^ 0x20)) return false;
    return text.compare(at + 1, word.size() - 1, word.substr(1)) == 0;
  }
  return text.compare(at, word.size(), word) == 0;
}

// Blanks from at: where they end, or npos when there are none.
std::size_t gateBlanks(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && gateBlank(text[end])) ++end;
  return end > at ? end : std::string_view::npos;
}

// A name (after an optional quote, and its optional closing quote) from at:
// where it ends and the name, or npos.
std::size_t gateQuotedName(std::string_view text, std::size_t at, std::string_view& name) {
  if (at < text.size() && (text[at] == '\'' || text[at] == '"')) ++at;
  std::size_t end = at;
  while (end < text.size() && gateNameChar(text[end])) ++end;
  if (end == at) return std::string_view::npos;
  name = text.substr(at, end - at);
  if (end < text.size() && (text[end] == '\'' || text[end] == '"')) ++end;
  return end;
}

// The end of an opening that starts at `at` (before the blanks that follow
// it), or npos.
std::size_t gateOpening(std::string_view text, std::size_t at) {
  static constexpr std::string_view kCreate = "cannot create or modify field";
  static constexpr std::string_view kUnknown = "unknown field";
  static constexpr std::string_view kEmpty = "cannot use an empty list to initialize a new field";
  if (gateWordAt(text, at, kCreate, true)) return at + kCreate.size();
  if (gateWordAt(text, at, kUnknown, true)) return at + kUnknown.size();
  if (gateWordAt(text, at, kEmpty, true)) {
    std::size_t i = at + kEmpty.size();
    while (i < text.size() && gateBlank(text[i])) ++i;
    if (gateWordAt(text, i, "(field", false)) return i + 6;
  }
  return std::string_view::npos;
}

// " in record [type] 'Type'" from at: where it ends and the type, or npos.
std::size_t gateRecordType(std::string_view text, std::size_t at, std::string_view& type) {
  std::size_t i = gateBlanks(text, at);
  if (i == std::string_view::npos || !gateWordAt(text, i, "in", false)) return std::string_view::npos;
  i = gateBlanks(text, i + 2);
  if (i == std::string_view::npos || !gateWordAt(text, i, "record", false)) return std::string_view::npos;
  i += 6;
  // "record type 'T'" first, else the word after "record" is the type itself.
  if (const std::size_t t = gateBlanks(text, i); t != std::string_view::npos && gateWordAt(text, t, "type", false))
    if (const std::size_t n = gateBlanks(text, t + 4); n != std::string_view::npos)
      if (const std::size_t end = gateQuotedName(text, n, type); end != std::string_view::npos) return end;
  const std::size_t n = gateBlanks(text, i);
  if (n == std::string_view::npos) return std::string_view::npos;
  return gateQuotedName(text, n, type);
}

void gateAppendText(std::string& out, const std::string& piece) {
  if (!out.empty()) out.push_back(' ');
  out += piece;
}

}  // namespace

SchemaFieldGate::Field::Field(std::optional<std::string> type, std::string fieldName) : name(std::move(fieldName)) {
  if (type && !type->empty()) recordType = std::move(type);
}

std::string SchemaFieldGate::Field::description() const { return recordType ? *recordType + "." + name : name; }

SchemaFieldGate::SchemaFieldGate(Configuration configuration, std::function<void(const std::string&)> log)
    : configuration_(std::move(configuration)), log_(std::move(log)) {}

std::string SchemaFieldGate::errorText(const cloud::CloudError& error) {
  std::string out;
  gateAppendText(out, error.localizedDescription);
  gateAppendText(out, error.userInfo);
  for (const auto& [item, itemError] : error.partialErrorsByItemID) {
    gateAppendText(out, itemError.localizedDescription);
    gateAppendText(out, itemError.userInfo);
  }
  return out;
}

std::vector<SchemaFieldGate::Field> SchemaFieldGate::refusedFields(const std::string& text) const {
  std::vector<Field> found;
  const std::string_view t = text;
  for (std::size_t at = 0; at < t.size();) {
    const std::size_t opened = gateOpening(t, at);
    const std::size_t named = opened == std::string_view::npos ? opened : gateBlanks(t, opened);
    std::string_view name, type;
    std::size_t end = named == std::string_view::npos ? named : gateQuotedName(t, named, name);
    if (end == std::string_view::npos) {
      ++at;
      continue;
    }
    if (const std::size_t typed = gateRecordType(t, end, type); typed != std::string_view::npos) end = typed;
    else type = {};
    Field f(type.empty() ? std::nullopt : std::optional<std::string>(std::string(type)), std::string(name));
    if (std::find(found.begin(), found.end(), f) == found.end()) found.push_back(std::move(f));
    at = end;
  }
  std::vector<Field> result = found;
  for (const auto& group : configuration_.fieldGroups) {
    const bool triggered = std::any_of(found.begin(), found.end(), [&](const Field& f) {
      return std::find(group.names.begin(), group.names.end(), f.name) != group.names.end() &&
             (!f.recordType || *f.recordType == group.recordType);
    });
    if (!triggered) continue;
    for (const auto& name : group.names) {
      Field f(group.recordType.empty() ? std::nullopt : std::optional<std::string>(group.recordType), name);
      if (std::find(result.begin(), result.end(), f) == result.end()) result.push_back(std::move(f));
    }
  }
  return result;
}

std::vector<SchemaFieldGate::Field> SchemaFieldGate::refusedFields(const cloud::CloudError& error) const {
  return refusedFields(errorText(error));
}

std::vector<SchemaFieldGate::Field> SchemaFieldGate::close(const std::vector<Field>& fields) {
  if (fields.empty()) return {};
  std::vector<Field> fresh;
  {
    std::lock_guard guard(lock_);
    for (const auto& f : fields)
      if (!closed_.count(f) && std::find(fresh.begin(), fresh.end(), f) == fresh.end()) fresh.push_back(f);
    closed_.insert(fresh.begin(), fresh.end());
  }
  if (fresh.empty()) return {};
  std::map<std::string, std::vector<std::string>> byType;  // ordered by code point
  for (const auto& f : fresh) byType[f.recordType.value_or("?")].push_back(f.name);
  for (auto& [type, names] : byType) {
    std::sort(names.begin(), names.end());
    std::string phrase;
    if (names.size() == 1) {
      phrase = "field \u00AB" + names[0] + "\u00BB";
    } else {
      phrase = "fields ";
      for (std::size_t i = 0; i < names.size(); ++i) phrase += (i ? ", \u00AB" : "\u00AB") + names[i] + "\u00BB";
    }
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) joined += (i ? ", " : "") + names[i];
    if (log_)
      log_("the Production schema does not have " + phrase + " of record " + type + " yet \u2014 " +
           "removing it from the record and sending again (the rest of the sync goes on). " +
           "Deploy them on the server (cloud.deployed_fields), record " + type + ": " + joined);
  }
  return fresh;
}

std::vector<std::string> SchemaFieldGate::fillThrough(cloud::Record& record,
                                                      const std::function<void(cloud::Record&)>& callFill) {
  const std::string type = record.recordType();
  const std::set<std::string> closedNow = closedNames(type);
  if (closedNow.empty() || !configuration_.strippableRecordTypes.count(type)) {
    callFill(record);
    return {};
  }
  cloud::Record fresh(type, record.recordID());
  callFill(fresh);
  std::set<std::string> keys;
  for (const auto& k : fresh.changedKeys()) keys.insert(k);
  for (const auto& k : fresh.allKeys()) keys.insert(k);
  std::vector<std::string> leftOut;
  for (const auto& key : keys) {
    if (closedNow.count(key)) {
      leftOut.push_back(key);
    } else if (const cloud::Value* v = fresh.get(key)) {
      record.set(key, *v);
    } else {
      record.remove(key);
    }
  }
  return leftOut;
}

std::vector<std::string> SchemaFieldGate::populate(cloud::Record& record, SyncRecordSource& source,
                                                   SyncRecordPopulation& population) {
  return fillThrough(record, [&](cloud::Record& r) { population = source.populate(r); });
}

std::vector<std::string> SchemaFieldGate::populate(cloud::Record& record,
                                                   const std::function<void(cloud::Record&)>& fill) {
  return fillThrough(record, [&](cloud::Record& r) {
    if (fill) fill(r);
  });
}

std::set<std::string> SchemaFieldGate::closedNames(const std::string& recordType) const {
  std::lock_guard guard(lock_);
  std::set<std::string> names;
  for (const auto& f : closed_)
    if (!f.recordType || *f.recordType == recordType) names.insert(f.name);
  return names;
}

std::set<SchemaFieldGate::Field> SchemaFieldGate::closedFields() const {
  std::lock_guard guard(lock_);
  return closed_;
}

bool SchemaFieldGate::isAllOpen() const {
  std::lock_guard guard(lock_);
  return closed_.empty();
}

void SchemaFieldGate::reopenAll() {
  std::lock_guard guard(lock_);
  closed_.clear();
}

}  // namespace vsync
