/*
 * Turns fetched cloud records and deletions into per-app maps of catalogue entries, mirrored on
 * disk as JSON lists and thumbnail images. The static make() comes first: it loads the saved
 * lists, drops engine state that belongs to another set of apps, and wires up the engine. Fetched
 * changes then pass the zone filter, update entriesByApp_ under lock_ and end in scheduleSave,
 * which rewrites the list of a changed app on the serial queue and calls onChange. The engine's
 * sending side is answered with nothing to send.
 */
#include "sync/documents/document_catalog.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/core/files.h"
#include "platform/core/serial_queue.h"
#include "sync/core/atomic_install.h"
#include "sync/documents/docs_schema.h"

namespace vsync {

namespace {

// A read error, a missing file included, becomes nullopt, so callers treat "absent" and
// "unreadable" alike.
std::optional<std::string> catalogRead(const std::filesystem::path& path) {
  std::error_code ec;
  auto bytes = platform::read_file(path, ec);
  if (ec) return std::nullopt;
  return bytes;
}

}  // namespace

QuendrixDocumentCatalog::QuendrixDocumentCatalog(std::set<std::string> appKeys, std::filesystem::path directory,
                                                 std::function<void(const std::string&)> log)
    : appKeys_(std::move(appKeys)),
      directory_(std::move(directory)),
      log_(std::move(log)),
      queue_(std::make_unique<platform::SerialQueue>("quendrixsync.catalog")) {}

QuendrixDocumentCatalog::~QuendrixDocumentCatalog() = default;

std::vector<cloud::ZoneID> QuendrixDocumentCatalog::zoneIDs(const std::set<std::string>& appKeys) {
  return QuendrixCatalogEntry::zoneIDs(appKeys);
}

std::shared_ptr<QuendrixDocumentCatalog> QuendrixDocumentCatalog::make(std::set<std::string> appKeys,
                                                                       std::filesystem::path directory,
                                                                       std::string containerIdentifier,
                                                                       SyncEntitlementCheck entitlementCheck,
                                                                       std::function<void(const std::string&)> log,
                                                                       SyncCloud cloud) {
  // The constructor is private, so std::make_shared could not reach it; hence the plain new.
  std::shared_ptr<QuendrixDocumentCatalog> c(
      new QuendrixDocumentCatalog(std::move(appKeys), std::move(directory), std::move(log)));
  // Makes directory_ as well, being its parent, so the writes below have a folder to go to.
  std::filesystem::create_directories(c->directory_ / "thumbs");
  std::set<std::string> stored;
  // A file that is missing or is not a JSON array of strings counts as an empty set, which differs
  // from a non-empty appKeys_ and so leads to the reset below.
  if (auto bytes = catalogRead(c->directory_ / "appKeys.json")) {
    try {
      for (const auto& k : nlohmann::json::parse(*bytes).get<std::vector<std::string>>()) stored.insert(k);
    } catch (const std::exception&) {
      stored.clear();
    }
  }
  // Saved engine state describes the former set of zones. With stored {a} and appKeys_ {a, b} the
  // sets differ, so the blob is removed before the engine exists and loadState("engineState") then
  // finds nothing to resume from.
  if (stored != c->appKeys_) {
    std::error_code ec;
    std::filesystem::remove(c->directory_ / "engineState.ckstate", ec);
    const nlohmann::json keys = QuendrixCatalogEntry::sortedAppKeys(c->appKeys_);
    (void)platform::write_file_atomic(c->directory_ / "appKeys.json", keys.dump());
  }
  // Gives each followed app a map, empty when it has no usable file. No lock is taken because no
  // other thread can have the object yet.
  for (const auto& key : c->appKeys_) c->entriesByApp_[key] = c->loadEntries(key);

  QuendrixSyncConfiguration config;
  config.containerIdentifier = std::move(containerIdentifier);
  const auto zones = zoneIDs(c->appKeys_);
  config.fetchScope = SyncFetchScope::onlyZones({zones.begin(), zones.end()});
  config.excludesZoneNamed = [](const std::string& name) { return QuendrixDocsSchema::isBytesZoneName(name); };
  config.usesSharedDatabase = false;
  // Together with ".ckstate" this key names the file removed above when the apps change; the two
  // spellings must stay in step.
  config.privateStateKey = "engineState";
  config.sharedStateKey = "sharedEngineState";
  config.automaticallySync = true;
  config.entitlementCheck = entitlementCheck;
  config.logPrefix = "\u2601\uFE0F QuendrixCatalog";
  config.log = c->log_;
  config.cloud = std::move(cloud);
  // The catalogue is passed three times, once for each engine role: source, downstream and state
  // store.
  c->engine_ = QuendrixSyncEngine::make(std::move(config), c, c, c);
  // The catalogue owns the engine and the engine owns this hook, so capturing a shared_ptr would
  // make a cycle that keeps both alive forever.
  std::weak_ptr<QuendrixDocumentCatalog> weak = c;
  c->engine_->hooks.onAccountSignedOut = [weak] {
    if (auto self = weak.lock()) self->resetAfterSignOut();
  };
  return c;
}

// A missing or malformed file gives an empty map instead of an error. If an id occurs twice in the
// file, the later entry wins.
std::map<UUID, QuendrixCatalogEntry> QuendrixDocumentCatalog::loadEntries(const std::string& appKey) const {
  std::map<UUID, QuendrixCatalogEntry> out;
  auto bytes = catalogRead(directory_ / ("catalog-" + appKey + ".json"));
  if (!bytes) return out;
  auto entries = QuendrixCatalogEntry::fromJSONArray(*bytes);
  if (!entries) return out;
  for (auto& e : *entries) out.insert_or_assign(e.id, std::move(e));
  return out;
}

SyncActivity QuendrixDocumentCatalog::start() {
  auto activity = engine_->start();
  // Asked after start(), since the answer depends on whether starting left a private engine to
  // fetch with.
  if (engine_->hasPrivateEngine()) engine_->requestFetch();
  return activity;
}

void QuendrixDocumentCatalog::stop() { engine_->stop(); }
double QuendrixDocumentCatalog::periodicFetchInterval() const { return engine_->periodicFetchInterval(); }
void QuendrixDocumentCatalog::setPeriodicFetchInterval(double s) { engine_->setPeriodicFetchInterval(s); }
void QuendrixDocumentCatalog::fetchNow() { engine_->fetchNow(); }

// Returns a snapshot: entries are copied under the lock and sorted after it is released. An
// unknown app key gives an empty list.
std::vector<QuendrixCatalogEntry> QuendrixDocumentCatalog::entries(const std::string& appKey) const {
  std::vector<QuendrixCatalogEntry> out;
  {
    std::lock_guard lock(lock_);
    auto it = entriesByApp_.find(appKey);
    if (it != entriesByApp_.end())
      for (const auto& [id, e] : it->second) out.push_back(e);
  }
  QuendrixCatalogEntry::sortByDate(out);
  return out;
}

std::vector<std::string> QuendrixDocumentCatalog::appKeysWithEntries() const {
  std::set<std::string> keys;
  {
    std::lock_guard lock(lock_);
    for (const auto& [key, map] : entriesByApp_)
      if (!map.empty()) keys.insert(key);
  }
  return QuendrixCatalogEntry::sortedAppKeys(keys);
}

void QuendrixDocumentCatalog::waitForSaves() { queue_->wait_idle(); }

// The gate for all fetched changes: a zone passes when it is a document zone, is not a bytes zone,
// and names a non-empty app key in appKeys_.
std::optional<std::string> QuendrixDocumentCatalog::followedAppKey(const std::string& zoneName) const {
  if (!QuendrixDocsSchema::isDocumentZoneName(zoneName) || QuendrixDocsSchema::isBytesZoneName(zoneName))
    return std::nullopt;
  auto key = QuendrixDocsSchema::appKey(zoneName);
  if (!key || key->empty() || !appKeys_.count(*key)) return std::nullopt;
  return key;
}

// The name is fixed by app and document, so a newer thumbnail replaces the older one and a
// deletion can find the file without an entry.
std::filesystem::path QuendrixDocumentCatalog::thumbnailPath(const std::string& appKey, const UUID& id) const {
  return directory_ / "thumbs" / (appKey + "-" + id.uuidString() + ".png");
}

std::optional<std::string> QuendrixDocumentCatalog::recordType(const cloud::RecordID&) { return std::nullopt; }
SyncRecordPopulation QuendrixDocumentCatalog::populate(cloud::Record&) { return SyncRecordPopulation::nothingToSend; }

void QuendrixDocumentCatalog::applyFetchedRecords(const std::vector<cloud::Record>& records,
                                                  cloud::DatabaseScope scope) {
  if (scope != cloud::DatabaseScope::privateScope) return;
  std::set<std::string> changed;
  for (const auto& r : records) {
    auto key = followedAppKey(r.recordID().zone.name);
    if (!key) continue;
    auto doc = QDDocumentRecord::fromRecord(r);
    if (!doc) continue;
    const auto thumb = thumbnailPath(*key, doc->id);
    std::optional<std::filesystem::path> thumbnail;
    bool installed = false;
    // A thumbnail that cannot be installed does not stop the record; the entry is still updated.
    if (doc->thumb && !doc->thumb->fileURL.empty()) {
      try {
        AtomicInstall::install(doc->thumb->fileURL, thumb);
        installed = true;
      } catch (const std::exception&) {
        installed = false;
      }
    }
    std::error_code ec;
    // Falls back to a file installed earlier, so a record that brings no thumbnail, or whose
    // install failed, keeps the previous picture.
    if (installed || std::filesystem::exists(thumb, ec)) thumbnail = thumb;
    auto entry = QuendrixCatalogEntry::fromRecord(*doc, *key, thumbnail);
    {
      std::lock_guard lock(lock_);
      // The [] matters after a sign-out, when the outer map has been emptied: it makes the app's
      // map anew.
      entriesByApp_[*key].insert_or_assign(entry.id, std::move(entry));
    }
    changed.insert(*key);
  }
  // Saving once after the loop means 50 records of one app cost one file write and one onChange.
  scheduleSave(changed);
}

void QuendrixDocumentCatalog::applyFetchedDeletions(const std::vector<cloud::RecordID>& ids,
                                                    cloud::DatabaseScope scope) {
  if (scope != cloud::DatabaseScope::privateScope) return;
  std::set<std::string> changed;
  for (const auto& id : ids) {
    auto key = followedAppKey(id.zone.name);
    if (!key) continue;
    auto doc = QuendrixDocsSchema::documentID(id.name);
    if (!doc) continue;
    {
      std::lock_guard lock(lock_);
      auto it = entriesByApp_.find(*key);
      if (it != entriesByApp_.end()) it->second.erase(*doc);
    }
    std::error_code ec;
    // Runs even if no entry was erased; a file that is not there is no error here.
    std::filesystem::remove(thumbnailPath(*key, *doc), ec);
    changed.insert(*key);
  }
  scheduleSave(changed);
}

void QuendrixDocumentCatalog::zoneDeleted(const cloud::ZoneID& zone, cloud::ZoneDeletionReason,
                                          cloud::DatabaseScope scope) {
  if (scope != cloud::DatabaseScope::privateScope) return;
  auto key = followedAppKey(zone.name);
  if (!key) return;
  // The ids are gathered before the map is cleared, because the thumbnail names are built from
  // them.
  std::vector<UUID> ids;
  {
    std::lock_guard lock(lock_);
    for (const auto& [id, e] : entriesByApp_[*key]) ids.push_back(id);
    entriesByApp_[*key].clear();
  }
  for (const auto& id : ids) {
    std::error_code ec;
    std::filesystem::remove(thumbnailPath(*key, id), ec);
  }
  scheduleSave({*key});
}

// There are no local edits to defend, so the local side of a conflict is dropped.
SyncConflictResolution QuendrixDocumentCatalog::resolveConflict(const SyncSaveConflict&, cloud::DatabaseScope) {
  return SyncConflictResolution::drop;
}
void QuendrixDocumentCatalog::fetchFinished(cloud::DatabaseScope) {}

std::optional<std::string> QuendrixDocumentCatalog::loadState(const std::string& key) {
  return catalogRead(directory_ / (key + ".ckstate"));
}

// No bytes means the state is forgotten: its file is removed, and the next loadState gives
// nullopt.
void QuendrixDocumentCatalog::saveState(const std::optional<std::string>& bytes, const std::string& key) {
  const auto path = directory_ / (key + ".ckstate");
  if (bytes) {
    (void)platform::write_file_atomic(path, *bytes);
  } else {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

void QuendrixDocumentCatalog::setChangeTag(const std::optional<std::string>&, const cloud::RecordID&) {}
std::optional<cloud::Record> QuendrixDocumentCatalog::lastKnownRecord(const cloud::RecordID&) { return std::nullopt; }
void QuendrixDocumentCatalog::forgetRecord(const cloud::RecordID&) {}

// The queued block holds a shared_ptr, so the catalogue outlives its pending saves. It reads the
// entries when it runs, not when queued, so a late block writes the newest list and not a stale
// one.
void QuendrixDocumentCatalog::scheduleSave(const std::set<std::string>& appKeys) {
  if (appKeys.empty()) return;
  auto self = shared_from_this();
  queue_->async([self, appKeys] {
    for (const auto& key : appKeys) {
      std::vector<QuendrixCatalogEntry> list;
      {
        // Released before the file write and the callback, so onChange can call entries() without
        // locking the same mutex twice.
        std::lock_guard lock(self->lock_);
        auto it = self->entriesByApp_.find(key);
        if (it != self->entriesByApp_.end())
          for (const auto& [id, e] : it->second) list.push_back(e);
      }
      (void)platform::write_file_atomic(self->directory_ / ("catalog-" + key + ".json"),
                                        QuendrixCatalogEntry::jsonArray(list));
      if (self->onChange) self->onChange(key);
    }
  });
}

// The keys are collected before clearing so that scheduleSave writes an empty list over each app's
// file and reports the change; otherwise the old entries would load again at the next make().
void QuendrixDocumentCatalog::resetAfterSignOut() {
  std::set<std::string> keys;
  {
    std::lock_guard lock(lock_);
    for (const auto& [key, map] : entriesByApp_) keys.insert(key);
    entriesByApp_.clear();
  }
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory_ / "thumbs", ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so that one file that cannot be removed does not end the loop, which
    // tests ec.
    std::error_code rm;
    std::filesystem::remove_all(it->path(), rm);
  }
  scheduleSave(keys);
}

}  // namespace vsync
