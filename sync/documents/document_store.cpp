/*
 * Keeps one row per document and a small key/value table in an SQLite file, and serves the sync
 * engine's record bookkeeping from them. Statements run inside onQueue, which admits one caller at
 * a time and aborts on a nested call. There a StoreStatement prepares, binds and steps, and the
 * column helpers decode results by position. The order of kStoreColumns ties table creation,
 * SELECT, upsert and decoding together. Methods that take a record id translate its name to a
 * document and swallow StoreError, while the row methods let it reach the caller.
 */
#include "sync/documents/document_store.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <thread>
#include <utility>

#include "platform/core/serial_queue.h"
#include "platform/tolvendi/code_point.h"
#include "sync/core/atomic_install.h"
#include "sync/documents/docs_schema.h"
#include "sync/documents/sqlite_library.h"

namespace vsync {

namespace {

struct StoreColumn {
  const char* name;
  const char* declaration;
};

// The order is a contract: storeDecodeRow reads by index and upsert binds in this sequence, with
// docID first because upsert's update list starts at index 1. Append a new column at the end,
// raise the count, and extend both of those methods. An added column must be nullable or have a
// default, or SQLite refuses to add it as NOT NULL to an existing table.
constexpr StoreColumn kStoreColumns[] = {
    {"docID", "TEXT PRIMARY KEY NOT NULL"},   {"relativePath", "TEXT NOT NULL DEFAULT ''"},
    {"bookmark", "BLOB"},                     {"name", "TEXT NOT NULL DEFAULT ''"},
    {"contentType", "TEXT NOT NULL DEFAULT ''"}, {"contentHash", "TEXT NOT NULL DEFAULT ''"},
    {"syncedHash", "TEXT NOT NULL DEFAULT ''"}, {"remoteHash", "TEXT NOT NULL DEFAULT ''"},
    {"changeTag", "TEXT"},                    {"systemFields", "BLOB"},
    {"bytesSystemFields", "BLOB"},            {"pendingMask", "INTEGER NOT NULL DEFAULT 0"},
    {"bytesState", "INTEGER NOT NULL DEFAULT 0"}, {"modifiedAt", "REAL NOT NULL DEFAULT 0"},
    {"byteSize", "INTEGER NOT NULL DEFAULT 0"}, {"fingerprint", "TEXT NOT NULL DEFAULT ''"},
    {"fileModifiedAt", "REAL"},               {"enrolled", "INTEGER NOT NULL DEFAULT 1"},
    {"remoteModifiedAt", "REAL"},             {"remoteDeviceID", "TEXT NOT NULL DEFAULT ''"},
    {"remoteDeviceName", "TEXT NOT NULL DEFAULT ''"}, {"referencedPath", "TEXT"},
    {"companionOf", "TEXT"},                  {"originDeviceID", "TEXT NOT NULL DEFAULT ''"},
    {"remotePlatform", "TEXT NOT NULL DEFAULT ''"}, {"cloudPath", "TEXT"},
};
// Must equal the number of entries above; valid positions are 0 to 25.
constexpr int kStoreColumnCount = 26;
// The columns a file of an older schema may lack, added on open in this order.
constexpr int kStoreFirstAddedColumn = 21;

std::string storeCreateDocuments() {
  std::string s = "CREATE TABLE IF NOT EXISTS documents (\n";
  for (int i = 0; i < kStoreColumnCount; ++i) {
    std::string name = kStoreColumns[i].name;
    // The padding is also the separator between name and type, so a name must be shorter than 18
    // characters: "bytesSystemFields" has 17 and gets a single space.
    name.resize(std::max<std::size_t>(18, name.size()), ' ');
    s += "    " + name + kStoreColumns[i].declaration + (i + 1 < kStoreColumnCount ? "," : "") + "\n";
  }
  return s + ");";
}

std::string storeColumnList() {
  std::string s;
  for (int i = 0; i < kStoreColumnCount; ++i) {
    s += kStoreColumns[i].name;
    if (i + 1 < kStoreColumnCount) {
      const std::string n = kStoreColumns[i].name;
      // The line breaks only shape the SQL text; the column order is unaffected.
      s += (n == "remoteHash" || n == "byteSize" || n == "remoteDeviceName") ? ",\n" : ", ";
    }
  }
  return s;
}

// Built once on first use. Callers append their WHERE or ORDER BY to a copy.
const std::string& storeSelect() {
  static const std::string s = "SELECT " + storeColumnList() + " FROM documents";
  return s;
}

// SQLite's message describes the latest call on the connection, so it has to be fetched before
// another call is made.
std::string storeMessage(sqlite3* db) {
  const char* m = db ? sqlite().errmsg(db) : nullptr;
  return m && *m ? m : "unknown error";
}

// Runs SQL that needs no parameters and returns no rows to the caller. The error text is allocated
// by SQLite, so it is copied first and then released with SQLite's own free.
void storeExecute(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite().exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err ? err : storeMessage(db);
    sqlite().free(err);
    throw QuendrixDocumentStore::StoreError(QuendrixDocumentStore::StoreError::Kind::sql, message);
  }
}

// Owns one prepared statement and finalizes it when leaving scope, also when an exception passes
// through. The bind methods take no index: at_ moves on by one per call, starting at parameter 1,
// so the chain of calls must follow the order of the question marks.
class StoreStatement {
 public:
  StoreStatement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite().prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) {
      // The destructor does not run when a constructor throws, so the cleanup happens here, after
      // the message has been copied.
      const std::string message = storeMessage(db);
      if (st_) sqlite().finalize(st_);
      st_ = nullptr;
      throw QuendrixDocumentStore::StoreError(QuendrixDocumentStore::StoreError::Kind::sql, message);
    }
  }
  ~StoreStatement() {
    if (st_) sqlite().finalize(st_);
  }
  StoreStatement(const StoreStatement&) = delete;
  StoreStatement& operator=(const StoreStatement&) = delete;

  StoreStatement& text(const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as docID.uuidString() may
    // end before the statement is stepped.
    sqlite().bind_text(st_, ++at_, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  StoreStatement& text(const std::optional<std::string>& s) {
    if (s) return text(*s);
    // A null uses up a parameter position like any value, which keeps the following binds aligned.
    sqlite().bind_null(st_, ++at_);
    return *this;
  }
  // An empty string is stored as a zero-length blob, not as NULL, because data() is not a null
  // pointer. "Present but empty" therefore stays distinct from "absent".
  StoreStatement& blob(const std::optional<std::string>& b) {
    if (!b) sqlite().bind_null(st_, ++at_);
    else sqlite().bind_blob(st_, ++at_, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
    return *this;
  }
  StoreStatement& integer(std::int64_t v) {
    sqlite().bind_int64(st_, ++at_, v);
    return *this;
  }
  StoreStatement& date(const std::optional<cloud::Date>& d) {
    if (d) sqlite().bind_double(st_, ++at_, d->since1970);
    else sqlite().bind_null(st_, ++at_);
    return *this;
  }
  // One step of a writing statement; an error is thrown.
  void run() {
    const int rc = sqlite().step(st_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      throw QuendrixDocumentStore::StoreError(QuendrixDocumentStore::StoreError::Kind::sql, storeMessage(db_));
  }
  // True while a row is ready; its columns must be read before the next step, which invalidates
  // them.
  bool step() { return sqlite().step(st_) == SQLITE_ROW; }
  sqlite3_stmt* get() const { return st_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int at_ = 0;
};

// The text is requested before its length, so that the byte count refers to the UTF-8 form just
// produced. NULL reads as an empty string; use the optional variant where the difference matters.
std::string storeColumnText(sqlite3_stmt* st, int col) {
  const unsigned char* t = sqlite().column_text(st, col);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite().column_bytes(st, col)))
           : std::string();
}

std::optional<std::string> storeColumnOptionalText(sqlite3_stmt* st, int col) {
  if (sqlite().column_type(st, col) == SQLITE_NULL) return std::nullopt;
  return storeColumnText(st, col);
}

std::optional<std::string> storeColumnBlob(sqlite3_stmt* st, int col) {
  if (sqlite().column_type(st, col) == SQLITE_NULL) return std::nullopt;
  const void* b = sqlite().column_blob(st, col);
  const int n = sqlite().column_bytes(st, col);
  // SQLite returns a null pointer for a zero-length blob. As NULL was ruled out above, that case
  // gives an empty string and not nullopt.
  return b && n > 0 ? std::string(static_cast<const char*>(b), static_cast<std::size_t>(n)) : std::string();
}

std::optional<cloud::Date> storeColumnDate(sqlite3_stmt* st, int col) {
  if (sqlite().column_type(st, col) == SQLITE_NULL) return std::nullopt;
  return cloud::Date{sqlite().column_double(st, col)};
}

// Expects the columns in the order of storeSelect(). A row whose docID is not a UUID gives
// nullopt, and callers that collect rows skip it.
std::optional<QuendrixDocumentStore::DocumentRow> storeDecodeRow(sqlite3_stmt* st) {
  auto id = UUID::parse(storeColumnText(st, 0));
  if (!id) return std::nullopt;
  QuendrixDocumentStore::DocumentRow r;
  r.docID = *id;
  r.relativePath = storeColumnText(st, 1);
  r.bookmark = storeColumnBlob(st, 2);
  r.name = storeColumnText(st, 3);
  r.contentType = storeColumnText(st, 4);
  r.contentHash = storeColumnText(st, 5);
  r.syncedHash = storeColumnText(st, 6);
  r.remoteHash = storeColumnText(st, 7);
  r.changeTag = storeColumnOptionalText(st, 8);
  r.systemFields = storeColumnBlob(st, 9);
  r.bytesSystemFields = storeColumnBlob(st, 10);
  r.pendingMask = sqlite().column_int64(st, 11);
  // Any value but 0 reads as cloudOnly, so a stored 2 still decodes, whereas bytesStateFromRaw(2)
  // gives none.
  r.bytesState = sqlite().column_int64(st, 12) == 0 ? QuendrixDocumentStore::BytesState::local
                                                   : QuendrixDocumentStore::BytesState::cloudOnly;
  r.modifiedAt = cloud::Date{sqlite().column_double(st, 13)};
  r.byteSize = sqlite().column_int64(st, 14);
  r.fingerprint = storeColumnText(st, 15);
  r.fileModifiedAt = storeColumnDate(st, 16);
  r.enrolled = sqlite().column_int64(st, 17) != 0;
  r.remoteModifiedAt = storeColumnDate(st, 18);
  r.remoteDeviceID = storeColumnText(st, 19);
  r.remoteDeviceName = storeColumnText(st, 20);
  r.referencedPath = storeColumnOptionalText(st, 21);
  r.companionOf = storeColumnOptionalText(st, 22);
  r.originDeviceID = storeColumnText(st, 23);
  r.remotePlatform = storeColumnText(st, 24);
  r.cloudPath = storeColumnOptionalText(st, 25);
  return r;
}

// The document a record name belongs to: metadata ("doc-") or content
// ("bytes-"); the zone is not looked at.
struct StoreRecordName {
  UUID docID;
  bool content = false;
};

// Tries the metadata form first, then the content form; a name in neither form belongs to no
// document, and the callers ignore it.
std::optional<StoreRecordName> storeRecordName(const cloud::RecordID& id) {
  if (auto d = QuendrixDocsSchema::documentID(id.name)) return StoreRecordName{*d, false};
  if (auto d = QuendrixDocsSchema::documentIDFromBytesRecordName(id.name)) return StoreRecordName{*d, true};
  return std::nullopt;
}

}  // namespace

std::optional<QuendrixDocumentStore::BytesState> QuendrixDocumentStore::bytesStateFromRaw(std::int64_t raw) {
  if (raw == 0) return BytesState::local;
  if (raw == 1) return BytesState::cloudOnly;
  return std::nullopt;
}

// what() carries the prefixed text, while message_ keeps the bare one.
QuendrixDocumentStore::StoreError::StoreError(Kind kind, const std::string& message)
    : std::runtime_error(kind == Kind::open ? "QuendrixDocumentStore: open failed \u2014 " + message
                                            : "QuendrixDocumentStore: " + message),
      kind_(kind),
      message_(message) {}

// Opens in a fixed order: queue thread known, folder made, library present, database opened,
// schema configured. A failure at any of these steps throws, so a constructed store is ready for
// use.
QuendrixDocumentStore::QuendrixDocumentStore(const std::filesystem::path& url, const std::string& label)
    : queue_(std::make_unique<platform::SerialQueue>(label)) {
  // The queue runs on one thread for its life: work posted there must not
  // call the store.
  std::promise<std::thread::id> queueThread;
  queue_->async([&] { queueThread.set_value(std::this_thread::get_id()); });
  // Waits for the block above, which is why it can capture the local promise by reference.
  queueThread_.store(queueThread.get_future().get());
  std::error_code ec;
  // A bare file name has no parent, and there is then no folder to make.
  if (url.has_parent_path()) {
    std::filesystem::create_directories(url.parent_path(), ec);
    if (ec) throw FileOpError(ec, "cannot create the folder " + url.parent_path().string() + ": " + ec.message());
  }
  // A machine without SQLite meets it here, as a store that cannot open.
  if (std::string missing; !sqlite_opened(&missing)) throw StoreError(StoreError::Kind::open, missing);
  sqlite3* db = nullptr;
  const int rc = sqlite().open_v2(url.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK || !db) {
    // SQLite can hand back a handle even when opening fails. It carries the error message and
    // still has to be closed, in that order.
    const std::string message = db ? storeMessage(db) : "sqlite3_open_v2";
    if (db) sqlite().close_v2(db);
    throw StoreError(StoreError::Kind::open, message);
  }
  db_ = db;
  // Another connection to the same file (a sync that is being replaced, whose
  // last task still holds its store) is waited for a while instead of making
  // this opening fail with "database is locked".
  sqlite().busy_timeout(db_, 10000);
  // The destructor does not run for a constructor that throws, so the connection is closed here
  // before the exception goes on.
  try {
    configure();
  } catch (...) {
    queue_.reset();
    sqlite().close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

void QuendrixDocumentStore::configure() {
  onQueue("init(url:label:)", [this] {
    storeExecute(db_, "PRAGMA journal_mode=WAL;");
    storeExecute(db_, "PRAGMA synchronous=NORMAL;");
    // Leaves an existing table as it is, even one with fewer columns; the loop below adds what is
    // missing.
    storeExecute(db_, storeCreateDocuments());
    std::vector<std::string> names;
    {
      // Column 1 of table_info is the column name. The surrounding block finalizes this read
      // before any ALTER TABLE changes the same table.
      StoreStatement st(db_, "PRAGMA table_info(documents);");
      while (st.step()) names.push_back(storeColumnText(st.get(), 1));
    }
    // A table that ends at remoteDeviceName, position 20, gets the five columns 21 to 25; a
    // current one gets none, so opening again changes nothing.
    for (int i = kStoreFirstAddedColumn; i < kStoreColumnCount; ++i) {
      if (std::find(names.begin(), names.end(), kStoreColumns[i].name) == names.end())
        storeExecute(db_, std::string("ALTER TABLE documents ADD COLUMN ") + kStoreColumns[i].name + " " +
                              kStoreColumns[i].declaration + ";");
    }
    storeExecute(db_, "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY NOT NULL, value BLOB);");
    storeExecute(db_, "CREATE INDEX IF NOT EXISTS documents_path ON documents(relativePath);");
    storeExecute(db_, "CREATE INDEX IF NOT EXISTS documents_fingerprint ON documents(fingerprint);");
    storeExecute(db_, "CREATE INDEX IF NOT EXISTS documents_pending ON documents(pendingMask);");
    // This index must come after the loop above: in an older file referencedPath exists only once
    // it has been added.
    storeExecute(db_, "CREATE INDEX IF NOT EXISTS documents_referenced ON documents(referencedPath);");
  });
}

// The queue goes first, so that no posted work is left when the connection closes.
QuendrixDocumentStore::~QuendrixDocumentStore() {
  queue_.reset();
  if (db_) sqlite().close_v2(db_);
}

// Despite its name, this runs body on the calling thread, under exclusive_. A store method must
// not call another one from inside body; "what" names the offender in the abort message.
void QuendrixDocumentStore::onQueue(const char* what, const std::function<void()>& body) {
  const auto self = std::this_thread::get_id();
  // Reading holder_ before taking the lock is enough, since it can equal this thread's id only if
  // this thread set it. Without the check a nested call would wait on a lock its own thread holds.
  if (queueThread_.load() == self || holder_.load() == self) {
    std::fprintf(stderr,
                 "QuendrixDocumentStore: %s was called from the store's own queue, where it would wait for "
                 "itself forever\n",
                 what);
    std::abort();
  }
  // A synchronous dispatch: the statement runs on the calling thread while it
  // holds the queue, so no two statements of the store ever overlap.
  std::lock_guard exclusive(exclusive_);
  holder_.store(self);
  // Clears the holder also when body throws. Being declared after the lock guard, it is destroyed
  // first, so the reset happens while the lock is still held and cannot wipe out the next caller's
  // id.
  struct Release {
    std::atomic<std::thread::id>& holder;
    ~Release() { holder.store(std::thread::id()); }
  } release{holder_};
  calls_.fetch_add(1, std::memory_order_relaxed);
  body();
}

std::optional<std::string> QuendrixDocumentStore::metaData(const std::string& key) {
  std::optional<std::string> out;
  onQueue("metaData(forKey:)", [&] {
    StoreStatement st(db_, "SELECT value FROM meta WHERE key = ?;");
    st.text(key);
    // A row whose value is NULL gives an empty string; only a key without a row leaves nullopt.
    if (st.step()) out = storeColumnBlob(st.get(), 0).value_or(std::string());
  });
  return out;
}

// Nullopt deletes the key, whereas an empty string is stored as a value of its own.
void QuendrixDocumentStore::setMetaData(const std::optional<std::string>& bytes, const std::string& key) {
  onQueue("setMetaData(_:forKey:)", [&] {
    if (bytes) {
      StoreStatement st(db_, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?);");
      st.text(key).blob(bytes).run();
    } else {
      StoreStatement st(db_, "DELETE FROM meta WHERE key = ?;");
      st.text(key).run();
    }
  });
}

// A failed read, a missing key and malformed text all give nullopt; callers who must tell an error
// apart use metaData.
std::optional<std::string> QuendrixDocumentStore::metaString(const std::string& key) {
  std::optional<std::string> bytes;
  try {
    bytes = metaData(key);
  } catch (const StoreError&) {
    return std::nullopt;
  }
  if (!bytes) return std::nullopt;
  // Bytes that are not UTF-8 read as no text.
  if (!tolvendi::well_formed_utf8(*bytes)) return std::nullopt;
  return bytes;
}

// A failed write is dropped without notice; setMetaData is the variant that throws.
void QuendrixDocumentStore::setMetaString(const std::optional<std::string>& text, const std::string& key) {
  try {
    setMetaData(text, key);
  } catch (const StoreError&) {
  }
}

// Inserts a whole row or updates the one with the same docID. The SQL is built once from
// kStoreColumns, so its column list, its 26 question marks and its update list cannot drift apart.
void QuendrixDocumentStore::upsert(const DocumentRow& r) {
  onQueue("upsert(_:)", [&] {
    static const std::string sql = [] {
      std::string marks;
      for (int i = 0; i < kStoreColumnCount; ++i) marks += i ? ", ?" : "?";
      // On an existing row, every column but the engine's (see the header).
      std::string update;
      // Starts at 1 because docID, at 0, is the conflict key and does not change.
      for (int i = 1; i < kStoreColumnCount; ++i) {
        const std::string name = kStoreColumns[i].name;
        // Values the caller gives for these three columns count only for a new row. An existing
        // row keeps its own, so saving a row that was read earlier cannot roll back the record
        // state that setSystemFields or recordFetched wrote meanwhile.
        if (name == "changeTag" || name == "systemFields" || name == "bytesSystemFields") continue;
        update += (update.empty() ? "" : ", ") + name + " = excluded." + name;
      }
      return "INSERT INTO documents (" + storeColumnList() + ")\nVALUES (" + marks + ")\nON CONFLICT(docID) DO UPDATE SET " +
             update + ";";
    }();
    StoreStatement st(db_, sql);
    // One bind for each column, in the order of kStoreColumns. Swapping two of the same type would
    // raise no error and would store values in the wrong columns.
    st.text(r.docID.uuidString())
        .text(r.relativePath)
        .blob(r.bookmark)
        .text(r.name)
        .text(r.contentType)
        .text(r.contentHash)
        .text(r.syncedHash)
        .text(r.remoteHash)
        .text(r.changeTag)
        .blob(r.systemFields)
        .blob(r.bytesSystemFields)
        .integer(r.pendingMask)
        .integer(static_cast<std::int64_t>(r.bytesState))
        .date(r.modifiedAt)
        .integer(r.byteSize)
        .text(r.fingerprint)
        .date(r.fileModifiedAt)
        .integer(r.enrolled ? 1 : 0)
        .date(r.remoteModifiedAt)
        .text(r.remoteDeviceID)
        .text(r.remoteDeviceName)
        .text(r.referencedPath)
        .text(r.companionOf)
        .text(r.originDeviceID)
        .text(r.remotePlatform)
        .text(r.cloudPath)
        .run();
  });
}

// The SQL must begin with storeSelect(), because rows are decoded by position. Parameters are
// bound as text, in the order given.
std::vector<QuendrixDocumentStore::DocumentRow> QuendrixDocumentStore::readRows(
    const std::string& sql, const std::vector<std::string>& textParams) {
  std::vector<DocumentRow> out;
  onQueue("readRows(_:)", [&] {
    StoreStatement st(db_, sql);
    for (const auto& p : textParams) st.text(p);
    while (st.step())
      if (auto r = storeDecodeRow(st.get())) out.push_back(std::move(*r));
  });
  return out;
}

std::optional<QuendrixDocumentStore::DocumentRow> QuendrixDocumentStore::row(const UUID& docID) {
  std::optional<DocumentRow> out;
  onQueue("row(docID:)", [&] {
    StoreStatement st(db_, storeSelect() + " WHERE docID = ?;");
    st.text(docID.uuidString());
    if (st.step()) out = storeDecodeRow(st.get());
  });
  return out;
}

std::optional<QuendrixDocumentStore::DocumentRow> QuendrixDocumentStore::row(const std::string& relativePath) {
  std::optional<DocumentRow> out;
  onQueue("row(relativePath:)", [&] {
    // Several rows may hold the same path. Ascending bytesState puts local (0) before cloudOnly
    // (1), so a document with local bytes wins; rows that have a referencedPath are left out.
    StoreStatement st(db_, storeSelect() +
                               " WHERE relativePath = ? AND referencedPath IS NULL ORDER BY bytesState ASC LIMIT 1;");
    st.text(relativePath);
    if (st.step()) out = storeDecodeRow(st.get());
  });
  return out;
}

std::optional<QuendrixDocumentStore::DocumentRow> QuendrixDocumentStore::rowReferencedPath(
    const std::string& referencedPath) {
  std::optional<DocumentRow> out;
  onQueue("row(referencedPath:)", [&] {
    StoreStatement st(db_, storeSelect() + " WHERE referencedPath = ? LIMIT 1;");
    st.text(referencedPath);
    if (st.step()) out = storeDecodeRow(st.get());
  });
  return out;
}

// Returns a list because the fingerprint index is not unique: several documents can share one
// value.
std::vector<QuendrixDocumentStore::DocumentRow> QuendrixDocumentStore::rows(const std::string& fingerprint) {
  return readRows(storeSelect() + " WHERE fingerprint = ?;", {fingerprint});
}

std::vector<QuendrixDocumentStore::DocumentRow> QuendrixDocumentStore::allRows() {
  // NOCASE folds ASCII letters only, so names that differ in the case of other letters sort apart.
  return readRows(storeSelect() + " ORDER BY name COLLATE NOCASE;", {});
}

// Lists the direct children of a folder, with local documents ahead of cloud-only ones, so a path
// held twice shows its local holder first.
std::vector<QuendrixDocumentStore::PathHolder> QuendrixDocumentStore::pathsInFolder(const std::string& folder) {
  std::vector<PathHolder> out;
  onQueue("pathsInFolder(_:)", [&] {
    // A folder's paths run from "folder/" up to, not including, "folder0"
    // ('0' follows '/'), compared as bytes; the top holds every path.
    StoreStatement st(db_, folder.empty()
                               ? "SELECT docID, relativePath FROM documents WHERE referencedPath IS NULL "
                                 "ORDER BY bytesState ASC;"
                               : "SELECT docID, relativePath FROM documents WHERE referencedPath IS NULL AND "
                                 "relativePath >= ? AND relativePath < ? ORDER BY bytesState ASC;");
    if (!folder.empty()) st.text(folder + "/").text(folder + "0");
    while (st.step()) {
      const std::string path = storeColumnText(st.get(), 1);
      // The range also holds deeper paths. For folder "a", "a/b.txt" has the parent "a" and stays,
      // while "a/b/c.txt" has the parent "a/b" and is skipped. For the top folder the parent must
      // be empty.
      if (std::filesystem::path(path).parent_path() != std::filesystem::path(folder)) continue;
      if (auto id = UUID::parse(storeColumnText(st.get(), 0))) out.push_back({path, *id});
    }
  });
  return out;
}

// Pending bits alone are not enough: a row that is not enrolled keeps its mask but is not listed.
std::vector<QuendrixDocumentStore::DocumentRow> QuendrixDocumentStore::pendingRows() {
  return readRows(storeSelect() + " WHERE pendingMask != 0 AND enrolled = 1;", {});
}

std::int64_t QuendrixDocumentStore::enrolledCount() {
  std::int64_t n = 0;
  onQueue("enrolledCount()", [&] {
    StoreStatement st(db_, "SELECT COUNT(*) FROM documents WHERE enrolled = 1;");
    if (st.step()) n = sqlite().column_int64(st.get(), 0);
  });
  return n;
}

// Sets bits inside SQL, so nothing can change the mask between a read and a write: 1 with mask 4
// becomes 5. An id without a row updates nothing and raises no error.
void QuendrixDocumentStore::addPending(std::int64_t mask, const UUID& docID) {
  onQueue("addPending(_:docID:)", [&] {
    StoreStatement st(db_, "UPDATE documents SET pendingMask = pendingMask | ? WHERE docID = ?;");
    st.integer(mask).text(docID.uuidString()).run();
  });
}

// Clears just the bits in mask and leaves the others: 5 with mask 1 becomes 4. Bits set for other
// work in the meantime survive.
void QuendrixDocumentStore::clearPending(std::int64_t mask, const UUID& docID) {
  onQueue("clearPending(_:docID:)", [&] {
    StoreStatement st(db_, "UPDATE documents SET pendingMask = pendingMask & ~? WHERE docID = ?;");
    st.integer(mask).text(docID.uuidString()).run();
  });
}

void QuendrixDocumentStore::deleteRow(const UUID& docID) {
  onQueue("delete(docID:)", [&] {
    StoreStatement st(db_, "DELETE FROM documents WHERE docID = ?;");
    st.text(docID.uuidString()).run();
  });
}

// One document has two cloud records, and contentRecord picks whose fields are written. The
// content record has no tag column, so changeTag is ignored for it; its tag lives inside the
// archived blob. Nullopt clears a column.
void QuendrixDocumentStore::setSystemFields(const std::optional<std::string>& bytes,
                                            const std::optional<std::string>& changeTag, bool contentRecord,
                                            const UUID& docID) {
  onQueue("setSystemFields(_:changeTag:bytes:docID:)", [&] {
    if (contentRecord) {
      StoreStatement st(db_, "UPDATE documents SET bytesSystemFields = ? WHERE docID = ?;");
      st.blob(bytes).text(docID.uuidString()).run();
    } else {
      StoreStatement st(db_, "UPDATE documents SET systemFields = ?, changeTag = ? WHERE docID = ?;");
      st.blob(bytes).text(changeTag).text(docID.uuidString()).run();
    }
  });
}

// Clears the bookkeeping of both records at once; paths, hashes and pending bits stay.
void QuendrixDocumentStore::clearSystemFields(const UUID& docID) {
  onQueue("clearSystemFields(docID:)", [&] {
    StoreStatement st(db_,
                      "UPDATE documents SET changeTag = NULL, systemFields = NULL, bytesSystemFields = NULL "
                      "WHERE docID = ?;");
    st.text(docID.uuidString()).run();
  });
}

void QuendrixDocumentStore::setChangeTag(const std::optional<std::string>& tag, const UUID& docID) {
  onQueue("setChangeTag(_:docID:)", [&] {
    StoreStatement st(db_, "UPDATE documents SET changeTag = ? WHERE docID = ?;");
    st.text(tag).text(docID.uuidString()).run();
  });
}

// Nullopt stands both for a document without a row and for one with no stored fields.
std::optional<std::string> QuendrixDocumentStore::systemFields(bool contentRecord, const UUID& docID) {
  std::optional<std::string> out;
  onQueue("systemFields(bytes:docID:)", [&] {
    StoreStatement st(db_, std::string("SELECT ") + (contentRecord ? "bytesSystemFields" : "systemFields") +
                               " FROM documents WHERE docID = ?;");
    st.text(docID.uuidString());
    if (st.step()) out = storeColumnBlob(st.get(), 0);
  });
  return out;
}

// Engine state shares the meta table with metaData and metaString, so their keys must not collide.
// A read error is reported as no saved state.
std::optional<std::string> QuendrixDocumentStore::loadState(const std::string& key) {
  try {
    return metaData(key);
  } catch (const StoreError&) {
    return std::nullopt;
  }
}

void QuendrixDocumentStore::saveState(const std::optional<std::string>& bytes, const std::string& key) {
  try {
    setMetaData(bytes, key);
  } catch (const StoreError&) {
  }
}

void QuendrixDocumentStore::setChangeTag(const std::optional<std::string>& tag, const cloud::RecordID& id) {
  auto name = storeRecordName(id);
  // A content record's tag has no column of its own; writing it here would overwrite the tag of
  // the metadata record.
  if (!name || name->content) return;
  try {
    setChangeTag(tag, name->docID);
  } catch (const StoreError&) {
  }
}

// Rebuilds the record from its archived system fields. An unknown name, no stored fields and a
// database error all give nullopt.
std::optional<cloud::Record> QuendrixDocumentStore::lastKnownRecord(const cloud::RecordID& id) {
  auto name = storeRecordName(id);
  if (!name) return std::nullopt;
  try {
    auto bytes = systemFields(name->content, name->docID);
    if (!bytes) return std::nullopt;
    return SyncSystemFields::unarchive(*bytes);
  } catch (const StoreError&) {
    return std::nullopt;
  }
}

// Stores the fields of a record just saved without comparing tags, unlike recordFetched, which may
// turn down an older one.
void QuendrixDocumentStore::recordWasSaved(const cloud::Record& record) {
  auto name = storeRecordName(record.recordID());
  if (!name) return;
  const std::string archived = SyncSystemFields::archive(record);
  try {
    setSystemFields(archived, name->content ? std::nullopt : record.recordChangeTag, name->content, name->docID);
  } catch (const StoreError&) {
  }
}

void QuendrixDocumentStore::recordFetched(const cloud::Record& record) {
  auto name = storeRecordName(record.recordID());
  if (!name) return;
  const std::string archived = SyncSystemFields::archive(record);
  try {
    // Read and written in one turn of the store's queue: no other write of
    // the row comes between the comparison and this one.
    onQueue("recordFetched(_:)", [&] {
      std::optional<std::string> storedTag;
      {
        StoreStatement st(db_, std::string("SELECT ") + (name->content ? "bytesSystemFields" : "changeTag") +
                                   " FROM documents WHERE docID = ?;");
        st.text(name->docID.uuidString());
        // A document without a row is left alone: a fetch does not create rows here. The return
        // leaves only the lambda.
        if (!st.step()) return;
        if (!name->content) {
          storedTag = storeColumnOptionalText(st.get(), 0);
        } else if (const auto stored = storeColumnBlob(st.get(), 0)) {
          // The content record's tag has to be taken out of its archived fields. If they cannot be
          // unarchived, no tag is known and the fetched record is accepted.
          if (const auto known = SyncSystemFields::unarchive(*stored)) storedTag = known->recordChangeTag;
        }
      }
      // Drops a fetched record whose tag comes before the stored one, so a late fetch cannot undo
      // a newer save. An equal tag, or a missing tag on either side, lets the write go ahead.
      if (record.recordChangeTag && storedTag && cloud::changeTagPrecedes(*record.recordChangeTag, *storedTag))
        return;
      // Writes the statements out instead of calling setSystemFields, which would enter onQueue a
      // second time on this thread and abort.
      if (name->content) {
        StoreStatement st(db_, "UPDATE documents SET bytesSystemFields = ? WHERE docID = ?;");
        st.blob(archived).text(name->docID.uuidString()).run();
      } else {
        StoreStatement st(db_, "UPDATE documents SET systemFields = ?, changeTag = ? WHERE docID = ?;");
        st.blob(archived).text(record.recordChangeTag).text(name->docID.uuidString()).run();
      }
    });
  } catch (const StoreError&) {
  }
}

// Clears one record's fields and keeps the row: a metadata name empties systemFields and
// changeTag, a content name only bytesSystemFields.
void QuendrixDocumentStore::forgetRecord(const cloud::RecordID& id) {
  auto name = storeRecordName(id);
  if (!name) return;
  try {
    setSystemFields(std::nullopt, std::nullopt, name->content, name->docID);
  } catch (const StoreError&) {
  }
}

}  // namespace vsync
