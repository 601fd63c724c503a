// A read-only local copy of the document lists several apps keep in one
// cloud container: it follows each app key's metadata zone with an engine of
// its own, keeps one entry per document and one thumbnail file, and saves each
// app's list as "catalog-<appKey>.json" in its folder. It is the engine's
// source (nothing to send), downstream and state store (state blobs as
// "<key>.ckstate" files). Saves and onChange run on its serial queue.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sync/core/sync_contracts.h"
#include "sync/core/sync_engine.h"
#include "sync/documents/catalog_entry.h"

namespace platform {
class SerialQueue;
}

namespace vsync {

class QuendrixDocumentCatalog : public SyncRecordSource,
                                public SyncDownstreamApplying,
                                public SyncStateStore,
                                public std::enable_shared_from_this<QuendrixDocumentCatalog> {
 public:
  // Throws std::filesystem::filesystem_error when the "thumbs" folder cannot
  // be made. The cloud is the configured one (the container); the engine does
  // not start.
  static std::shared_ptr<QuendrixDocumentCatalog> make(std::set<std::string> appKeys, std::filesystem::path directory,
                                                       std::string containerIdentifier,
                                                       SyncEntitlementCheck entitlementCheck,
                                                       std::function<void(const std::string&)> log,
                                                       SyncCloud cloud = {});
  ~QuendrixDocumentCatalog() override;

  const std::set<std::string>& appKeys() const { return appKeys_; }
  const std::filesystem::path& directory() const { return directory_; }
  QuendrixSyncEngine& engine() { return *engine_; }
  // Set before start; runs on the catalogue's queue.
  std::function<void(const std::string&)> onChange;

  static std::vector<cloud::ZoneID> zoneIDs(const std::set<std::string>& appKeys);

  SyncActivity start();
  void stop();
  double periodicFetchInterval() const;
  void setPeriodicFetchInterval(double seconds);
  void fetchNow();

  std::vector<QuendrixCatalogEntry> entries(const std::string& appKey) const;
  std::vector<std::string> appKeysWithEntries() const;
  // Blocks until every save queued so far has run (tests, shutdown).
  void waitForSaves();

  // The engine's collaborators.
  std::optional<std::string> recordType(const cloud::RecordID& id) override;
  SyncRecordPopulation populate(cloud::Record& record) override;
  void applyFetchedRecords(const std::vector<cloud::Record>& records, cloud::DatabaseScope scope) override;
  void applyFetchedDeletions(const std::vector<cloud::RecordID>& ids, cloud::DatabaseScope scope) override;
  void zoneDeleted(const cloud::ZoneID& zone, cloud::ZoneDeletionReason reason, cloud::DatabaseScope scope) override;
  SyncConflictResolution resolveConflict(const SyncSaveConflict& conflict, cloud::DatabaseScope scope) override;
  void fetchFinished(cloud::DatabaseScope scope) override;
  std::optional<std::string> loadState(const std::string& key) override;
  void saveState(const std::optional<std::string>& bytes, const std::string& key) override;
  void setChangeTag(const std::optional<std::string>& tag, const cloud::RecordID& id) override;
  std::optional<cloud::Record> lastKnownRecord(const cloud::RecordID& id) override;
  void forgetRecord(const cloud::RecordID& id) override;

 private:
  QuendrixDocumentCatalog(std::set<std::string> appKeys, std::filesystem::path directory,
                          std::function<void(const std::string&)> log);
  std::map<UUID, QuendrixCatalogEntry> loadEntries(const std::string& appKey) const;
  // The followed app key of a zone name, or none.
  std::optional<std::string> followedAppKey(const std::string& zoneName) const;
  std::filesystem::path thumbnailPath(const std::string& appKey, const UUID& id) const;
  void scheduleSave(const std::set<std::string>& appKeys);
  void resetAfterSignOut();

  const std::set<std::string> appKeys_;
  const std::filesystem::path directory_;
  const std::function<void(const std::string&)> log_;
  std::shared_ptr<QuendrixSyncEngine> engine_;
  std::unique_ptr<platform::SerialQueue> queue_;
  mutable std::mutex lock_;
  std::map<std::string, std::map<UUID, QuendrixCatalogEntry>> entriesByApp_;
};

}  // namespace vsync
