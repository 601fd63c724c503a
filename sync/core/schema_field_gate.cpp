#include "sync/core/schema_field_gate.h"

#include <algorithm>
#include <map>
#include <regex>

namespace vsync {

namespace {

const std::regex* gateRefusalPattern() {
  static const std::regex* pattern = []() -> const std::regex* {
    try {
      return new std::regex(
          R"((?:[Cc]annot create or modify field|[Uu]nknown field|[Cc]annot use an empty list to initialize a new field\s*\(field)\s+['"]?([A-Za-z0-9_]+)['"]?(?:\s+in\s+record(?:\s+type)?\s+['"]?([A-Za-z0-9_]+)['"]?)?)");
    } catch (const std::regex_error&) {
      return nullptr;
    }
  }();
  return pattern;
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
  const std::regex* pattern = gateRefusalPattern();
  if (!pattern) return found;
  for (std::sregex_iterator it(text.begin(), text.end(), *pattern), end; it != end; ++it) {
    const auto& m = *it;
    if (!m[1].matched) continue;
    std::optional<std::string> type;
    if (m[2].matched && m[2].length() > 0) type = m[2].str();
    Field f(type, m[1].str());
    if (std::find(found.begin(), found.end(), f) == found.end()) found.push_back(std::move(f));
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
           "CloudKit Dashboard, record " + type + ", \u00ABDeploy Schema Changes\u00BB: " + joined);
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
