// The local database of the document synchroniser: one SQLite file (WAL) per
// app key with a row per synced document and a key-value table for values that
// must survive restarts, among them the sync engine's state (the store is the
// engine's SyncStateStore). Every operation is a synchronous dispatch onto the
// store's serial queue: it runs while it holds the queue, one statement at a
// time; calling one from the queue (or from inside another) would wait for
// itself, so it stops the program with a message naming the call.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/cloud/cloud_types.h"
#include "sync/core/sync_contracts.h"
#include "sync/core/uuid.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {
class SerialQueue;
}

namespace vsync {

class QuendrixDocumentStore : public SyncStateStore {
 public:
  enum class BytesState : std::int64_t { local = 0, cloudOnly = 1 };
  static std::optional<BytesState> bytesStateFromRaw(std::int64_t raw);

  struct Pending {
    static constexpr std::int64_t metadata = 1;
    static constexpr std::int64_t bytes = 2;
    static constexpr std::int64_t thumbnail = 4;
    static constexpr std::int64_t rename = 8;
    static constexpr std::int64_t all = 7;
  };

  class StoreError : public std::runtime_error {
   public:
    enum class Kind { open, sql };
    StoreError(Kind kind, const std::string& message);
    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

   private:
    Kind kind_;
    std::string message_;
  };

  struct DocumentRow {
    UUID docID;
    std::string relativePath;
    std::optional<std::string> bookmark;
    std::string name;
    std::string contentType;
    std::string contentHash;
    std::string syncedHash;
    std::string remoteHash;
    std::optional<std::string> changeTag;
    std::optional<std::string> systemFields;
    std::optional<std::string> bytesSystemFields;
    std::int64_t pendingMask = 0;
    BytesState bytesState = BytesState::local;
    cloud::Date modifiedAt;
    std::int64_t byteSize = 0;
    std::string fingerprint;
    std::optional<cloud::Date> fileModifiedAt;
    bool enrolled = true;
    std::optional<cloud::Date> remoteModifiedAt;
    std::string remoteDeviceID;
    std::string remoteDeviceName;
    std::optional<std::string> referencedPath;
    std::optional<std::string> companionOf;
    std::string originDeviceID;
    std::string remotePlatform;
    std::optional<std::string> cloudPath;

    bool isReferenced() const { return referencedPath.has_value(); }
    bool operator==(const DocumentRow&) const = default;
  };

  // Opens (creating when missing) the file at url, its folder first, and
  // brings its schema up to date. Throws StoreError, or FileOpError when the
  // folder cannot be made.
  QuendrixDocumentStore(const std::filesystem::path& url, const std::string& label);
  ~QuendrixDocumentStore() override;
  QuendrixDocumentStore(const QuendrixDocumentStore&) = delete;
  QuendrixDocumentStore& operator=(const QuendrixDocumentStore&) = delete;

  std::optional<std::string> metaData(const std::string& key);
  void setMetaData(const std::optional<std::string>& bytes, const std::string& key);
  std::optional<std::string> metaString(const std::string& key);
  void setMetaString(const std::optional<std::string>& text, const std::string& key);

  // Writes the row. Its change tag and its two records' system fields are
  // the engine's, which writes them from its own threads (setSystemFields,
  // setChangeTag, recordWasSaved, recordFetched, forgetRecord): they are
  // taken from a row that is new here only, and an existing row keeps its
  // own, so a row read before a save was recorded never writes the older
  // ones back. clearSystemFields forgets them on purpose.
  void upsert(const DocumentRow& row);
  // The row no longer names any record on the server (its tag and both
  // records' system fields go).
  void clearSystemFields(const UUID& docID);
  std::optional<DocumentRow> row(const UUID& docID);
  std::optional<DocumentRow> row(const std::string& relativePath);
  std::optional<DocumentRow> rowReferencedPath(const std::string& referencedPath);
  std::vector<DocumentRow> rows(const std::string& fingerprint);
  std::vector<DocumentRow> allRows();
  // The path and document of each row in one folder of the synced folder
  // ("" the top), rows of files referenced elsewhere left out, in the order
  // row(relativePath) prefers them: what a numbering of names compares with.
  struct PathHolder {
    std::string relativePath;
    UUID docID;
  };
  std::vector<PathHolder> pathsInFolder(const std::string& folder);
  std::vector<DocumentRow> pendingRows();
  std::int64_t enrolledCount();
  void addPending(std::int64_t mask, const UUID& docID);
  void clearPending(std::int64_t mask, const UUID& docID);
  void deleteRow(const UUID& docID);
  void setSystemFields(const std::optional<std::string>& bytes, const std::optional<std::string>& changeTag,
                       bool contentRecord, const UUID& docID);
  void setChangeTag(const std::optional<std::string>& tag, const UUID& docID);
  std::optional<std::string> systemFields(bool contentRecord, const UUID& docID);

  // How many calls the store has answered since it opened: the measure of
  // what a piece of work asked of it.
  std::uint64_t callsAnswered() const { return calls_.load(std::memory_order_relaxed); }

  // The serial queue every operation runs on (callers may post their own
  // work there, but must not call the store from it).
  platform::SerialQueue& queue() { return *queue_; }

  // The engine's state store: failures are absorbed.
  std::optional<std::string> loadState(const std::string& key) override;
  void saveState(const std::optional<std::string>& bytes, const std::string& key) override;
  void setChangeTag(const std::optional<std::string>& tag, const cloud::RecordID& id) override;
  std::optional<cloud::Record> lastKnownRecord(const cloud::RecordID& id) override;
  void recordWasSaved(const cloud::Record& record) override;
  // A record a fetch of the synchroniser's own read (a download's): its
  // system fields go in as recordWasSaved puts them, unless the row holds a
  // later copy of that record by its change tag, which stays. Such a fetch
  // may hand its record on after a save or a delivery of the engine's that
  // read the server after it: a row's tag never moves backwards, or the
  // next save would be built on a stale base and refused.
  void recordFetched(const cloud::Record& record);
  void forgetRecord(const cloud::RecordID& id) override;

 private:
  // Runs body synchronously on the queue; what names the call for the
  // wrong-queue stop.
  void onQueue(const char* what, const std::function<void()>& body);
  void configure();
  std::vector<DocumentRow> readRows(const std::string& sql, const std::vector<std::string>& textParams);

  sqlite3* db_ = nullptr;
  std::unique_ptr<platform::SerialQueue> queue_;
  std::atomic<std::thread::id> queueThread_{};
  std::mutex exclusive_;
  std::atomic<std::thread::id> holder_{};
  std::atomic<std::uint64_t> calls_{0};
};

}  // namespace vsync
