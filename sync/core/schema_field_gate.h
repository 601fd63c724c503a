// Keeps sync going when the server's schema refuses record fields: reads the
// refused fields out of a failed save's error text, closes them (with the
// fields of a configured group), writes one line of advice per record type,
// and leaves closed fields out of each record of a strippable type before it
// is sent. State lives in memory only; safe from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloud/cloud_types.h"
#include "sync/core/sync_contracts.h"

namespace vsync {

class SchemaFieldGate {
 public:
  struct Field {
    std::optional<std::string> recordType;  // absent: every record type
    std::string name;
    Field() = default;
    // An empty record type gives a field with no record type.
    Field(std::optional<std::string> type, std::string fieldName);
    // "recordType.name", or the name alone.
    std::string description() const;
    bool operator==(const Field&) const = default;
    auto operator<=>(const Field&) const = default;
  };

  struct FieldGroup {
    std::string recordType;  // empty: no particular record type
    std::vector<std::string> names;
  };

  struct Configuration {
    std::set<std::string> strippableRecordTypes;
    std::vector<FieldGroup> fieldGroups;
  };

  SchemaFieldGate(Configuration configuration, std::function<void(const std::string&)> log);

  // The error's description, the server's message and those of its per-item
  // errors, joined by single spaces.
  static std::string errorText(const cloud::CloudError& error);
  // The refused fields a text names, in order of first appearance, with the
  // configured groups they trigger.
  std::vector<Field> refusedFields(const std::string& text) const;
  std::vector<Field> refusedFields(const cloud::CloudError& error) const;
  // Closes the fields; answers those that were open, in input order, and
  // writes the advice lines for them.
  std::vector<Field> close(const std::vector<Field>& fields);
  // Fills a record through the source, leaving closed fields out of a
  // strippable record; answers the names left out, ascending.
  std::vector<std::string> populate(cloud::Record& record, SyncRecordSource& source,
                                    SyncRecordPopulation& population);
  std::vector<std::string> populate(cloud::Record& record, const std::function<void(cloud::Record&)>& fill);

  std::set<std::string> closedNames(const std::string& recordType) const;
  std::set<Field> closedFields() const;
  bool isAllOpen() const;
  void reopenAll();

  const Configuration& configuration() const { return configuration_; }

 private:
  std::vector<std::string> fillThrough(cloud::Record& record,
                                       const std::function<void(cloud::Record&)>& callFill);

  const Configuration configuration_;
  const std::function<void(const std::string&)> log_;
  mutable std::mutex lock_;
  std::set<Field> closed_;
};

}  // namespace vsync
