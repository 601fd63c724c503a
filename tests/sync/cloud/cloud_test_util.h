// Waiting forms of the cloud client's operations, for tests on the private
// cluster (tests/support/cloud_cluster.h).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/cloud_client.h"
#include "platform/core/run_program.h"
#include "tests/support/cloud_cluster.h"

namespace cloudtest {

// psql as an account, as a hostile one would use it: its password in a
// password file (never in its arguments or environment), one script a session.
struct Psql {
  // Only a pointer: the cluster must outlive this value, since run() asks it for the socket folder
  // each time.
  test::CloudCluster* cluster = nullptr;
  std::string role;
  std::filesystem::path passfile;

  // Runs one script in one session; ok when psql ended without an error.
  platform::RunResult run(const std::string& sql, std::chrono::seconds limit = std::chrono::seconds(60)) const {
    platform::RunOptions o;
    // -X skips any psqlrc, and -q -A -t leave bare values in the output. With ON_ERROR_STOP=1 a
    // failed statement gives a nonzero exit. A script of several statements goes over as one
    // request, so they share one transaction unless the script has its own BEGIN and COMMIT.
    o.argv = {"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", cluster->socketFolder(), "-p", "5432",
              "-U", role, "-d", "postgres", "-c", sql};
    o.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "PGPASSFILE=" + passfile.string()};
    o.time_limit = limit;
    return platform::run_program(o);
  }
};

inline Psql psql(test::CloudCluster& cluster, const std::filesystem::path& folder, const std::string& role,
                 const std::string& password) {
  // One file per role and folder. A second call for the same role overwrites it, so an earlier
  // Psql of that role then logs in with the newer password.
  const auto file = folder / (role + ".pgpass");
  // libpq ignores a password file that its group or others can read, hence 0600.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The fields are host, port, database, user and password. For a socket connection libpq matches
  // the host field against the socket folder, and the star fits any database.
  const std::string line = cluster.socketFolder() + ":5432:*:" + role + ":" + password + "\n";
  if (fd >= 0) {
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
  }
  return Psql{&cluster, role, file};
}

// Needs no server: --version prints and exits, so this tells only whether the program runs here.
inline bool hasPsql() {
  platform::RunOptions o;
  o.argv = {"psql", "--version"};
  return platform::run_program(o).ok();
}

// The password is kept beside the client so that a test can open further clients or a psql session
// for the same role.
struct Account {
  std::string role, password;
  std::unique_ptr<cloud::CloudClient> client;
};

// An account with its client. A test that may run again in the same program
// (--gtest_repeat) names it through CloudCluster::freshRole.
inline Account account(test::CloudCluster& cluster, const std::string& role, long long quota = 1LL << 32) {
  Account a;
  a.role = role;
  // The account comes first because addAccount hands back the password the client needs. The
  // default quota is 1 << 32, or 4294967296 bytes.
  a.password = cluster.addAccount(role, quota);
  a.client = std::make_unique<cloud::CloudClient>(cluster.settingsFor(role), a.password);
  return a;
}

// Blocks until the completion callback has run, with no time limit. The callback must therefore
// come on another thread or before modifyRecordZones returns, or get() waits forever. The lambda
// may capture the local promise by reference because this frame stays alive until then.
inline std::optional<cloud::CloudError> saveZone(cloud::CloudClient& c, const std::string& zone) {
  std::promise<std::optional<cloud::CloudError>> p;
  c.modifyRecordZones({cloud::ZoneID{zone}}, {},
                      [&](std::vector<cloud::ZoneID>, std::vector<cloud::ZoneID>, std::optional<cloud::CloudError> e) {
                        // A partial failure wraps the errors of single items. One zone was asked
                        // for, so the first entry is that zone's own error, which is what tests
                        // compare.
                        if (e && !e->partialErrorsByItemID.empty()) e = e->partialErrorsByItemID[0].second;
                        p.set_value(e);
                      });
  return p.get_future().get();
}

// The counterpart of saveZone, with the zone in the second list. An empty result means the zone
// was deleted.
inline std::optional<cloud::CloudError> deleteZone(cloud::CloudClient& c, const std::string& zone) {
  std::promise<std::optional<cloud::CloudError>> p;
  c.modifyRecordZones({}, {cloud::ZoneID{zone}},
                      [&](std::vector<cloud::ZoneID>, std::vector<cloud::ZoneID>, std::optional<cloud::CloudError> e) {
                        if (e && !e->partialErrorsByItemID.empty()) e = e->partialErrorsByItemID[0].second;
                        p.set_value(e);
                      });
  return p.get_future().get();
}

// Keeps the record's own error apart from the one that ended the whole operation, so a test can
// tell a refused record from a failed call.
struct SaveOutcome {
  std::optional<cloud::Record> saved;
  std::optional<cloud::CloudError> itemError;
  std::optional<cloud::CloudError> done;
};

inline SaveOutcome save(cloud::CloudClient& c, const cloud::Record& r) {
  SaveOutcome out;
  std::promise<void> p;
  cloud::ModifyRecordsCallbacks cb;
  cb.perRecordSave = [&](const cloud::RecordID&, const cloud::Record* rec, const cloud::CloudError* e) {
    // Copied, so the outcome does not depend on how long the pointer stays valid after the
    // callback.
    if (rec) out.saved = *rec;
    if (e) out.itemError = *e;
  };
  cb.done = [&](std::optional<cloud::CloudError> e) {
    // Stored before set_value, which wakes the waiting thread: a later write would race with the
    // return of out.
    out.done = e;
    p.set_value();
  };
  c.modifyRecords({r}, {}, cb);
  p.get_future().get();
  return out;
}

// Returns the error reported for this one record, or nothing when its deletion was reported
// without one.
inline std::optional<cloud::CloudError> remove(cloud::CloudClient& c, const cloud::RecordID& id) {
  std::optional<cloud::CloudError> item;
  std::promise<void> p;
  cloud::ModifyRecordsCallbacks cb;
  cb.perRecordDelete = [&](const cloud::RecordID&, const cloud::CloudError* e) {
    if (e) item = *e;
  };
  cb.done = [&](std::optional<cloud::CloudError>) { p.set_value(); };
  c.modifyRecords({}, {id}, cb);
  p.get_future().get();
  return item;
}

struct FetchOutcome {
  std::optional<cloud::Record> record;
  std::optional<cloud::CloudError> itemError;
  std::optional<cloud::CloudError> done;
  // The reported values in the order they came, so a test can check how they grow.
  std::vector<double> progress;
};

// Without keys the optional is passed on empty, which is different from an empty list of keys.
inline FetchOutcome fetch(cloud::CloudClient& c, const cloud::RecordID& id,
                          std::optional<std::vector<std::string>> keys = std::nullopt) {
  FetchOutcome out;
  std::promise<void> p;
  cloud::FetchRecordsCallbacks cb;
  cb.perRecordProgress = [&](const cloud::RecordID&, double f) { out.progress.push_back(f); };
  cb.perRecordResult = [&](const cloud::RecordID&, const cloud::Record* r, const cloud::CloudError* e) {
    if (r) out.record = *r;
    if (e) out.itemError = *e;
  };
  cb.done = [&](std::optional<cloud::CloudError> e) {
    out.done = e;
    p.set_value();
  };
  c.fetchRecords({id}, std::move(keys), cb);
  p.get_future().get();
  return out;
}

struct DatabaseChanges {
  std::vector<std::string> changed;
  std::vector<std::pair<std::string, cloud::ZoneDeletionReason>> deleted;
  cloud::ChangeToken token;
  std::optional<cloud::CloudError> error;
};

// The returned token is meant to be passed as since in the next call, which continues from there.
inline DatabaseChanges databaseChanges(cloud::CloudClient& c, std::optional<cloud::ChangeToken> since) {
  DatabaseChanges out;
  std::promise<void> p;
  cloud::DatabaseChangesCallbacks cb;
  cb.recordZoneWithIDChanged = [&](const cloud::ZoneID& z) { out.changed.push_back(z.name); };
  cb.recordZoneWithIDWasDeleted = [&](const cloud::ZoneID& z, cloud::ZoneDeletionReason r) {
    out.deleted.emplace_back(z.name, r);
  };
  cb.done = [&](const cloud::ChangeToken& t, bool, std::optional<cloud::CloudError> e) {
    out.token = t;
    out.error = e;
    p.set_value();
  };
  c.fetchDatabaseChanges(std::move(since), cb);
  p.get_future().get();
  return out;
}

// One page of a zone's changes. While more is true, the caller calls zoneChanges again with this
// token.
struct ZonePage {
  std::vector<cloud::Record> changed;
  std::vector<std::string> deleted;
  std::optional<cloud::ChangeToken> token;
  bool more = false;
  std::optional<cloud::CloudError> zoneError;
  std::optional<cloud::CloudError> done;
};

inline ZonePage zoneChanges(cloud::CloudClient& c, const std::string& zone, std::optional<cloud::ChangeToken> since) {
  ZonePage out;
  std::promise<void> p;
  cloud::ZoneChangesCallbacks cb;
  cb.recordWasChanged = [&](const cloud::Record& r) { out.changed.push_back(r); };
  cb.recordWithIDWasDeleted = [&](const cloud::RecordID& id) { out.deleted.push_back(id.name); };
  cb.zoneFetchCompleted = [&](const cloud::ZoneID&, const std::optional<cloud::ChangeToken>& t, bool more,
                              const cloud::CloudError* e) {
    out.token = t;
    out.more = more;
    if (e) out.zoneError = *e;
  };
  cb.done = [&](std::optional<cloud::CloudError> e) {
    out.done = e;
    p.set_value();
  };
  // The zone is named twice: in the list of zones to read and as the key of its starting token.
  c.fetchRecordZoneChanges({cloud::ZoneID{zone}}, {{cloud::ZoneID{zone}, since}}, cb);
  p.get_future().get();
  return out;
}

// Has no fields and no change tag from a server; the caller sets what it wants to save.
inline cloud::Record record(const std::string& zone, const std::string& name, const std::string& type = "Note") {
  return cloud::Record(type, cloud::RecordID{name, cloud::ZoneID{zone}});
}

}  // namespace cloudtest
