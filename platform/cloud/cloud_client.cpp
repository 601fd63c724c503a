/*
 * Keeps an account's records, zones and asset files in a PostgreSQL database and follows their
 * changes. A call to the client posts a body to its serial queue, which runs statements over one
 * lazily opened session and reports through callbacks on that queue. Record fields travel as
 * tagged JSON and asset bytes as numbered chunks, while server states become error codes that
 * decide whether a call goes on with its next item or ends. Changes are read by position in a log,
 * whose positions are the tokens callers hand back. The push listener has a thread and a session
 * of its own, apart from the queue.
 */
#include "platform/cloud/cloud_client.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/cloud/answer_timeout.h"
#include "platform/cloud/libpq_library.h"
#include "platform/cloud/sha256.h"
#include "platform/core/heap.h"
#include "platform/core/serial_queue.h"

namespace cloud {

namespace {

// OpenSSL frees its state in an exit handler of its own, while the cloud's
// background threads (push listeners, queued operations) can still be in a
// connection's handshake: the state is left for the process's end instead.
const bool cloud_client_crypto_kept_at_exit = [] {
  // The option has to be given at libcrypto's first initialisation to count, so it is set during
  // static initialisation rather than when the first connection opens.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  return true;
}();

// The size of one asset chunk, 1 MiB. A file of 2.5 MiB goes up as chunks 0 and 1 of 1 MiB and
// chunk 2 of 0.5 MiB. The reading side takes whatever length a chunk has, so it does not depend on
// this value.
constexpr std::size_t kCloudChunkBytes = 1 << 20;

bool cloudIsLocalHost(const std::string& host) {
  return host.empty() || host.front() == '/' || host == "localhost" || host == "127.0.0.1" || host == "::1";
}

// Owns one PGresult and clears it once, which is why copying is deleted. A null result, as a
// broken or stalled connection gives, reads as a fatal error with no rows, so callers can test
// ok() and rows() without a null check. isNull() and text() need a row and column that exist.
struct CloudResult {
  PGresult* r = nullptr;
  explicit CloudResult(PGresult* res) : r(res) {}
  ~CloudResult() {
    if (r) ::platform::libpq().PQclear(r);
  }
  CloudResult(const CloudResult&) = delete;
  CloudResult& operator=(const CloudResult&) = delete;
  bool ok() const {
    const auto s = r ? ::platform::libpq().PQresultStatus(r) : PGRES_FATAL_ERROR;
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  int rows() const { return r ? ::platform::libpq().PQntuples(r) : 0; }
  bool isNull(int row, int col) const { return ::platform::libpq().PQgetisnull(r, row, col) != 0; }
  // The length comes from libpq and not from a terminating zero, so a value with zero bytes inside
  // keeps its full size.
  std::string text(int row, int col) const {
    return std::string(::platform::libpq().PQgetvalue(r, row, col), static_cast<std::size_t>(::platform::libpq().PQgetlength(r, row, col)));
  }
};

// A parameter: absent is SQL NULL; binary parameters go as bytes (bytea).
struct CloudParam {
  // An absent value and an empty string differ here: the first is sent as NULL, the second as a
  // text of length 0.
  std::optional<std::string> value;
  bool binary = false;
};

// Wall-clock seconds since 1970, as sent to the server with a save and compared with its clock. It
// can jump when the system time is set, so idle times and time-outs use the steady clock instead.
double cloudNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Two lower-case digits a byte: the bytes 10 and 255 give "0aff". The loop variable is unsigned
// because a negative char shifted right would index before the table.
std::string cloudHex(const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

// The reverse of cloudHex, taking upper case as well. An odd length or a character that is no hex
// digit gives none, while an empty text gives an empty string of bytes, which is a valid value.
std::optional<std::string> cloudUnhex(const std::string& text) {
  if (text.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// The token a fetch ends on: the account's newest position (kept in its
// accounts row, which also moves past a prune of the log), else the newest
// change's, else the token it began with.
constexpr const char* kCloudNewestPosition =
    "SELECT coalesce((SELECT last_position FROM cloud.accounts WHERE owner = current_user), "
    "(SELECT max(position) FROM cloud.changes WHERE owner = current_user), $1::bigint)";

// Records saved by one call at most, and the JSON one call carries at most
// (the server refuses a batch of more than 400 records or 16 MiB; one record
// holds at most 1 MiB of fields).
constexpr std::size_t kCloudSaveBatch = 400;
// modifyRecords closes a run of records before the one that would pass this sum. The sum comes
// from cloudBatchBytes, an estimate, so the limit sits at half of what the server accepts.
constexpr std::size_t kCloudSaveBatchBytes = 8u << 20;

// Names as a text[] literal, each element quoted.
std::string cloudTextArray(const std::vector<std::string>& names) {
  // Inside quotes only the quote and the backslash need escaping: the names a"b and c become
  // {"a\"b","c"}. Quoting every element keeps an empty name, a comma in a name or the word NULL
  // from being read as array syntax. No names gives {}.
  std::string out = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += i ? ",\"" : "\"";
    for (char c : names[i]) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out.push_back('}');
  return out;
}

// Writes a value as an object whose "t" names its type, which cloudDecodeValue reads back. Whole
// numbers go as text, since a reader that holds JSON numbers as doubles would turn
// 9007199254740993 into 9007199254740992. Bytes go as hex because a JSON string must be valid
// UTF-8. An asset carries only its size and hash here; its contents travel as chunks.
nlohmann::json cloudEncodeValue(const Value& v) {
  using nlohmann::json;
  return std::visit(
      [](const auto& x) -> json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::string>) return json{{"t", "s"}, {"v", x}};
        else if constexpr (std::is_same_v<T, std::int64_t>) return json{{"t", "i"}, {"v", std::to_string(x)}};
        else if constexpr (std::is_same_v<T, double>) return json{{"t", "d"}, {"v", x}};
        else if constexpr (std::is_same_v<T, Date>) return json{{"t", "date"}, {"v", x.since1970}};
        else if constexpr (std::is_same_v<T, Bytes>) return json{{"t", "b"}, {"v", cloudHex(x.data)}};
        else if constexpr (std::is_same_v<T, Asset>) return json{{"t", "asset"}, {"size", x.size}, {"sha256", x.sha256}};
        else return json{{"t", "list"}, {"v", x}};
      },
      v);
}

// A JSON number as a whole number of the range; none for anything else.
std::optional<std::int64_t> cloudWholeNumber(const nlohmann::json& j, std::int64_t least, std::int64_t most) {
  // The unsigned case comes first because nlohmann's is_number_integer is true for unsigned
  // numbers as well. Without the check against INT64_MAX, a stored 9223372036854775808 would turn
  // negative in the cast and be judged by the wrong value.
  if (j.is_number_unsigned()) {
    const std::uint64_t u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return wholeNumber(static_cast<std::int64_t>(u), least, most);
  }
  if (j.is_number_integer()) return wholeNumber(j.get<std::int64_t>(), least, most);
  if (j.is_number_float()) return wholeNumber(j.get<double>(), least, most);
  return std::nullopt;
}

// The dates a reader can show and a file can carry: from 0001-01-01 to the
// end of 9999.
bool cloudDateInRange(double since1970) {
  return std::isfinite(since1970) && since1970 >= Date::distantPast().since1970 && since1970 <= 253402300799.0;
}

// A stored value back; assets come back without a file (the caller fetches
// the chunks). Unreadable values are skipped: among them sizes that are no
// whole number of bytes up to kMaxDeclaredBytes and dates out of range.
std::optional<Value> cloudDecodeValue(const nlohmann::json& j) {
  // The key is looked for before it is indexed, since operator[] on a const JSON object requires
  // the key to exist. The reads further down use at(), which throws instead, and the catch turns a
  // missing or mistyped field into none.
  if (!j.is_object() || !j.contains("t") || !j["t"].is_string()) return std::nullopt;
  const std::string t = j["t"];
  try {
    if (t == "s") return Value(j.at("v").get<std::string>());
    // stoll throws on text that starts with no number or is beyond 64 bits, such as
    // "99999999999999999999", and the catch below makes that an unreadable value rather than a
    // failed read of the record.
    if (t == "i") return Value(static_cast<std::int64_t>(std::stoll(j.at("v").get<std::string>())));
    if (t == "d") return Value(j.at("v").get<double>());
    if (t == "date") {
      const double since1970 = j.at("v").get<double>();
      if (!cloudDateInRange(since1970)) return std::nullopt;
      return Value(Date{since1970});
    }
    if (t == "b") {
      auto b = cloudUnhex(j.at("v").get<std::string>());
      if (!b) return std::nullopt;
      return Value(Bytes{std::move(*b)});
    }
    if (t == "asset") {
      Asset a;
      // The declared size later serves as the limit on the bytes fetched and as part of the
      // progress total, so a negative or fractional one must not get through. fileURL is left
      // unset until recordFromRow has stored the chunks.
      const auto size = cloudWholeNumber(j.at("size"), 0, kMaxDeclaredBytes);
      if (!size) return std::nullopt;
      a.size = *size;
      a.sha256 = j.at("sha256").get<std::string>();
      return Value(std::move(a));
    }
    if (t == "list") return Value(j.at("v").get<StringList>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // A type tag that is not known here gives none, and recordFromRow then leaves that field out
  // while it keeps the rest of the record.
  return std::nullopt;
}

// Builds the error from the server's primary message and detail, or from the connection's own
// message when there is no result. It must run before the next statement on the connection, which
// replaces that message. Without an SQLSTATE the empty code goes on, and gives internalError
// unless the connection is down.
CloudError cloudErrorFrom(PGconn* conn, const PGresult* res) {
  const bool dropped = !conn || ::platform::libpq().PQstatus(conn) == CONNECTION_BAD;
  std::string message;
  if (res) {
    if (const char* m = ::platform::libpq().PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) message = m;
    if (const char* d = ::platform::libpq().PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL)) message += std::string(" ") + d;
  }
  if (message.empty() && conn) message = ::platform::libpq().PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  const char* state = res ? ::platform::libpq().PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  return errorOfServerState(state ? state : "", message, dropped);
}

}  // namespace

namespace {

// No connection slot of the account's (its CONNECTION LIMIT) or of the
// server's is free: its other sessions hold them.
CloudError noConnectionSlotError(const std::string& message) {
  // Sets no retry delay itself; its two callers, the refused connection and the state 53300, each
  // put 5 seconds on it.
  CloudError e = CloudError::make(ErrorCode::serverOutOfResources, message);
  e.localizedDescription = "The cloud server has no connection free for the account now (its other sessions hold "
                           "them all); this is tried again.";
  return e;
}

}  // namespace

// Judges in this order: a lost connection, the exact codes of the table, the classes 08 and 53,
// and internalError for the rest. So 08006 gives networkFailure, 53100 gives serverOutOfResources
// with a retry after 5 seconds, and 23505 gives internalError. An exact code must come before its
// class, or a special meaning in the table would be hidden.
CloudError errorOfServerState(const std::string& code, const std::string& message, bool connectionLost) {
  // A connection that died under the statement is a dropped connection,
  // whatever the server said as it went (a terminated backend says 57P01,
  // one idle in a transaction past its time-out 25P03).
  if (connectionLost) return CloudError::make(ErrorCode::networkFailure, message);
  static const std::map<std::string, ErrorCode> mapped = {
      {"QD014", ErrorCode::serverRecordChanged}, {"QD011", ErrorCode::unknownItem},
      {"QD026", ErrorCode::zoneNotFound},        {"QD028", ErrorCode::userDeletedZone},
      {"QD025", ErrorCode::quotaExceeded},       {"QD021", ErrorCode::changeTokenExpired},
      {"QD027", ErrorCode::limitExceeded},       {"QD015", ErrorCode::serverRejectedRequest},
      {"40001", ErrorCode::zoneBusy},            {"40P01", ErrorCode::zoneBusy},
      {"55P03", ErrorCode::zoneBusy},            {"42501", ErrorCode::permissionFailure},
      {"57P01", ErrorCode::serviceUnavailable},  {"57P02", ErrorCode::serviceUnavailable},
      {"57P03", ErrorCode::serviceUnavailable},
      // The database dropped under the session (its administrator's work):
      // nothing of the call was stored, and it is asked again.
      {"57P04", ErrorCode::serviceUnavailable},
      // The statement time-out, or pg_cancel_backend: the session goes on.
      {"57014", ErrorCode::serverEndedStatement},
      // Sessions the server ends (idle in a transaction, or idle, past their
      // time-outs): the connection goes with them.
      {"25P03", ErrorCode::networkFailure},      {"57P05", ErrorCode::networkFailure}};
  if (auto it = mapped.find(code); it != mapped.end()) {
    CloudError e = CloudError::make(it->second, message);
    // Locks and serialisation conflicts pass quickly as a rule, so the suggested wait is 1 second
    // against 5 for a server short of resources.
    if (it->second == ErrorCode::zoneBusy) e.retryAfterSeconds = 1.0;
    if (code == "55P03")
      e.localizedDescription = "Another session of the account holds its lock (a save still under way, or one "
                               "that stopped); this is tried again.";
    return e;
  }
  // Connection exceptions.
  if (code.size() == 5 && code.compare(0, 2, "08") == 0) return CloudError::make(ErrorCode::networkFailure, message);
  // Insufficient resources (a full disk, no memory, no connection slot).
  if (code.size() == 5 && code.compare(0, 2, "53") == 0) {
    CloudError e = code == "53300" ? noConnectionSlotError(message)
                                   : CloudError::make(ErrorCode::serverOutOfResources, message);
    e.retryAfterSeconds = 5.0;
    return e;
  }
  return CloudError::make(ErrorCode::internalError, message);
}

// For a host that is not local the asked mode is ignored, so a setting of "disable" or "require"
// has no effect there: libpq checks the certificate chain and the host name. Only a local host
// gets the mode from the settings.
std::string effectiveSslMode(const std::string& host, const std::string& asked) {
  return cloudIsLocalHost(host) ? asked : "verify-full";
}

// One connection, used on the client's thread only.
class CloudSession {
 public:
  // Copies its settings and opens nothing; the first connect() does. A later change to the
  // caller's settings does not reach an existing session.
  CloudSession(const ClientSettings& s, const std::string& password) : settings_(s), password_(password) {}
  ~CloudSession() { close(); }

  // Can be called again at any time, as the pointer is cleared after PQfinish. PGresult objects
  // already fetched stay valid, since libpq keeps them apart from the connection.
  void close() {
    if (conn_) ::platform::libpq().PQfinish(conn_);
    conn_ = nullptr;
  }

  // Opens the connection when there is none (or it died).
  std::optional<CloudError> connect() {
    // PQstatus gives the state libpq last noted and sends nothing, so a connection the server
    // dropped meanwhile still passes as OK here. begin() and connectLive() deal with that case,
    // each in its own way.
    if (conn_ && ::platform::libpq().PQstatus(conn_) == CONNECTION_OK) return std::nullopt;
    close();
    std::string missing;
    // libpq is opened while the program runs; when that fails, the text in missing becomes the
    // error's message and no function of the table is called to connect.
    if (!::platform::libpq_opened(&missing)) return CloudError::make(ErrorCode::internalError, missing);
    const std::string timeout = std::to_string(settings_.connectTimeoutSeconds);
    const std::string ssl = effectiveSslMode(settings_.host, settings_.sslmode);
    // The lock wait is the session's own setting, from its first statement.
    const std::string options =
        settings_.lockTimeoutSeconds > 0 ? "-c lock_timeout=" + std::to_string(settings_.lockTimeoutSeconds) + "s"
                                         : std::string();
    // The two arrays pair up by position and both end in a null pointer, so a key added to one
    // needs its value at the same place in the other. The strings behind the c_str() pointers are
    // locals or members that outlive the call. The last argument, 0, makes libpq take the database
    // name literally and not as a connection string.
    const char* keys[] = {"host",   "port",           "dbname",          "user", "password", "sslmode",
                          "connect_timeout", "client_encoding", "application_name", "options", nullptr};
    const char* values[] = {settings_.host.c_str(), settings_.port.c_str(), settings_.database.c_str(),
                            settings_.account.c_str(), password_.c_str(), ssl.c_str(), timeout.c_str(),
                            "UTF8", "vxm-sync", options.c_str(), nullptr};
    conn_ = ::platform::libpq().PQconnectdbParams(keys, values, 0);
    if (conn_ && ::platform::libpq().PQstatus(conn_) == CONNECTION_OK) {
      lastUse_ = std::chrono::steady_clock::now();
      // Adds one round trip to every connection opened. It runs after lastUse_ is set and goes
      // through exec(), so it is under the answer time-out like any other statement.
      noteServerClock();
      return std::nullopt;
    }
    std::string message = conn_ ? ::platform::libpq().PQerrorMessage(conn_) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    // The message was copied into a string above because PQfinish frees the buffer PQerrorMessage
    // points to.
    close();
    // A refused connection leaves no result to read an SQLSTATE from, so the kind of failure is
    // told by phrases in the message. A server that is starting or stopping gives
    // serviceUnavailable, a full one serverOutOfResources, a refused login or an unknown role or
    // database permissionFailure. What matches none of them, such as a host that cannot be
    // reached, is networkUnavailable.
    auto has = [&](const char* s) { return message.find(s) != std::string::npos; };
    if (has("starting up") || has("shutting down") || has("not yet accepting") || has("recovery mode"))
      return CloudError::make(ErrorCode::serviceUnavailable, message);
    if (has("too many connections") || has("connection slots are reserved")) {
      CloudError e = noConnectionSlotError(message);
      e.retryAfterSeconds = 5.0;
      return e;
    }
    if (has("password authentication failed") || has("permission denied") || has("no pg_hba.conf entry") ||
        has("does not exist"))
      return CloudError::make(ErrorCode::permissionFailure, message);
    return CloudError::make(ErrorCode::networkUnavailable, message);
  }

  PGconn* conn() const { return conn_; }

  // Runs a statement with parameters ($1, ...); binary result when asked.
  std::unique_ptr<CloudResult> exec(const char* sql, const std::vector<CloudParam>& params = {},
                                    bool binaryResult = false) {
    // These arrays hold pointers into params, which lives until the statement is done. A null
    // pointer stands for SQL NULL, and the lengths matter to libpq for binary parameters only, as
    // text ones are read up to their terminating zero.
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const auto& p : params) {
      values.push_back(p.value ? p.value->data() : nullptr);
      lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
      formats.push_back(p.binary ? 1 : 0);
    }
    lastUse_ = std::chrono::steady_clock::now();
    // A server (or a link) that stops answering ends the call after
    // answerTimeoutSeconds without a byte, with the connection closed.
    PGresult* r = execWithAnswerTimeout(conn_, sql, static_cast<int>(params.size()), values.data(), lengths.data(),
                                        formats.data(), binaryResult ? 1 : 0, settings_.answerTimeoutSeconds,
                                        &stalled_);
    // execWithAnswerTimeout empties stalled_ at its start, so a text in it belongs to this
    // statement. The connection is then in the middle of an exchange and cannot carry another one,
    // so it is closed and the next connect() opens a new one.
    if (!stalled_.empty()) close();
    return std::make_unique<CloudResult>(r);
  }

  // Connects, and before a statement that must not run twice checks that a
  // connection left idle for a while still answers (the server may have
  // dropped it): such a one is opened afresh.
  std::optional<CloudError> connectLive() {
    if (auto e = connect()) return e;
    // A connection used 1.5 s ago is taken as it is; one used 3 s ago must answer "SELECT 1"
    // first. A session that connect() has just opened passes at once, as its clock query set
    // lastUse_. If the test fails, the statement proper has not been sent yet, so reconnecting
    // cannot run it twice.
    if (std::chrono::steady_clock::now() - lastUse_ < std::chrono::seconds(2)) return std::nullopt;
    auto r = exec("SELECT 1");
    if (r->ok()) return std::nullopt;
    close();
    return connect();
  }

  CloudError errorOf(const CloudResult& r) const {
    // After a time-out the connection is already closed and has no message left, so the kept
    // reason is used. Call this before any further exec(), a rollback included, because that
    // clears the reason.
    if (!r.r && !stalled_.empty()) return CloudError::make(ErrorCode::networkFailure, stalled_);
    return cloudErrorFrom(conn_, r.r);
  }

  const ClientSettings& settings() const { return settings_; }

  // The server's clock less this computer's, as last measured; NaN before.
  double clockOffset() const { return clockOffset_.load(); }

 private:
  // Asks the server's time once per connection: the middle of the round
  // trip stands for the moment it answered, within half the round trip
  // either way; an offset no larger than that is none that can be told.
  void noteServerClock() {
    // Example: before is 100.00, after 100.40 and the server says 103.20. The middle is 100.20 and
    // the offset 3.00, more than half the trip plus 0.01 (0.21), so it is kept. Had the server
    // said 100.30, the offset of 0.10 would be stored as 0.
    const double before = cloudNow();
    auto r = exec("SELECT extract(epoch FROM clock_timestamp())::text");
    const double after = cloudNow();
    if (!r->ok() || r->rows() != 1) return;
    char* end = nullptr;
    const std::string text = r->text(0, 0);
    const double server = std::strtod(text.c_str(), &end);
    // A failed or unreadable answer leaves the offset of an earlier connection in place, or NaN if
    // there was none.
    if (end == text.c_str() || !std::isfinite(server)) return;
    const double offset = server - (before + after) / 2;
    clockOffset_.store(std::fabs(offset) <= (after - before) / 2 + 0.01 ? 0.0 : offset);
  }

  // Atomic because CloudClient::serverClockOffset() reads it on the caller's thread while the
  // queue may be measuring. The other members have no such protection and belong to the thread
  // that runs the statements.
  std::atomic<double> clockOffset_{std::nan("")};
  ClientSettings settings_;
  std::string password_;
  // Owned by the session. Null before the first connect() and after close(), and also after a
  // statement that got no answer in time.
  PGconn* conn_ = nullptr;
  // Why the last statement was given up on (no answer in time), or empty.
  std::string stalled_;
  std::chrono::steady_clock::time_point lastUse_{};
};

// What the client's methods share. The session is touched by bodies on the queue, one at a time,
// so it needs no lock; live is reached from callers' threads as well and is guarded by mu.
struct CloudClient::Impl {
  ClientSettings settings;
  DatabaseScope scope;
  CloudSession session;
  // One body runs to its end before the next starts. That keeps the transactions of two calls from
  // mixing on the single connection.
  platform::SerialQueue queue{"cloud.client"};
  std::mutex mu;
  // Weak references, so that an operation nobody holds and whose body has finished can go; post()
  // sweeps out the expired ones.
  std::vector<std::weak_ptr<Operation>> live;

  // The settings are copied twice, into this struct and into the session, so s is not moved from.
  Impl(ClientSettings s, std::string password, DatabaseScope sc)
      : settings(s), scope(sc), session(s, password) {}

  // The operation is listed before its body is queued, so a cancelAll() that comes in between
  // finds it. The queued closure holds the operation until the body has run. A cancelled
  // operation's body still runs: the bodies look at isCancelled() themselves and answer their
  // callbacks with operationCancelled. The captured this stays valid because the client's
  // destructor waits for the queue.
  OperationHandle post(std::function<void(const Operation&)> body) {
    auto op = std::make_shared<Operation>();
    {
      std::lock_guard lock(mu);
      std::erase_if(live, [](const auto& w) { return w.expired(); });
      live.push_back(op);
    }
    queue.async([this, op, body = std::move(body)] { body(*op); });
    return op;
  }

  void cancelAll() {
    std::lock_guard lock(mu);
    // Interrupts no statement that is under way; a body notices at its next check, between items
    // or between asset chunks.
    for (auto& w : live)
      if (auto op = w.lock()) op->cancel();
  }

  // The server's record (fields, system fields), assets fetched to files
  // when withAssets; nullopt when absent. Runs inside the caller's
  // transaction.
  // bound, when given, answers the most bytes an asset under a key may hold
  // (none: what the asset declares itself; below zero: refused unfetched).
  using AssetBound = std::function<std::optional<std::int64_t>(const std::string& key)>;
  std::optional<Record> readRecord(const RecordID& id, const std::optional<std::vector<std::string>>& keys,
                                   bool withAssets, const Operation& op,
                                   const std::function<void(double)>& progress, CloudError& err, bool& failed,
                                   const AssetBound& bound = {});
  // The named records of one zone in one query, in the order of names
  // (nullopt where one is gone), their assets fetched to files.
  std::vector<std::optional<Record>> readRecords(const ZoneID& zone, const std::vector<std::string>& names,
                                                 const Operation& op, CloudError& err, bool& failed);
  // A record from a row whose columns from col are record_type, fields,
  // change_tag, created_at, modified_at.
  std::optional<Record> recordFromRow(const RecordID& id, const CloudResult& r, int row, int col,
                                      const std::optional<std::vector<std::string>>& keys, bool withAssets,
                                      const Operation& op, const std::function<void(double)>& progress,
                                      CloudError& err, bool& failed, const AssetBound& bound = {});
  // Answers none on success, with saved filled; on an error saved is left as it was.
  std::optional<CloudError> saveOne(const Record& rec, const Operation& op, std::optional<Record>& saved);
  // Saves records that carry no assets in one statement, each on its own;
  // answers a failure of the whole call (the connection, a server without
  // the batch function), else fills one outcome per record in order.
  struct SaveOutcome {
    // A row of the server's answer fills one of the two: saved with the new tag and dates, or
    // error when the server refused that record.
    std::optional<Record> saved;
    std::optional<CloudError> error;
  };
  std::optional<CloudError> saveBatch(const std::vector<const Record*>& recs, std::vector<SaveOutcome>& out);
  // The server answered that it has no batch save: one record at a time.
  bool noBatchSave = false;
  // The server's copy of a record whose save met a changed tag.
  void attachServerRecord(const RecordID& id, const Operation& op, CloudError& e);
  std::optional<CloudError> begin(bool repeatable);
  // Also ends the read-only snapshots of the fetches, where there is nothing to undo. After a
  // failed statement PostgreSQL refuses everything else in the transaction, so the session needs
  // this before its next use. On a dead connection it does nothing, as the server drops the
  // transaction itself.
  void rollback() {
    if (session.conn() && ::platform::libpq().PQstatus(session.conn()) == CONNECTION_OK) session.exec("ROLLBACK");
  }
};

std::optional<CloudError> CloudClient::Impl::begin(bool repeatable) {
  if (auto e = session.connect()) return e;
  // With repeatable, the statements that follow all see the database as it was at the first of
  // them. The saves and deletes use the plain form.
  auto r = session.exec(repeatable ? "BEGIN ISOLATION LEVEL REPEATABLE READ" : "BEGIN");
  if (!r->ok()) {
    CloudError e = session.errorOf(*r);
    // A connection that the server dropped while idle: open a fresh one once.
    if (e.code == ErrorCode::networkFailure) {
      // Repeating is harmless at this point, since BEGIN stores nothing. It is done once: if the
      // fresh connection fails too, its error goes to the caller instead of a loop.
      session.close();
      if (auto e2 = session.connect()) return e2;
      r = session.exec(repeatable ? "BEGIN ISOLATION LEVEL REPEATABLE READ" : "BEGIN");
      if (r->ok()) return std::nullopt;
      return session.errorOf(*r);
    }
    return e;
  }
  return std::nullopt;
}

std::optional<Record> CloudClient::Impl::readRecord(const RecordID& id,
                                                    const std::optional<std::vector<std::string>>& keys,
                                                    bool withAssets, const Operation& op,
                                                    const std::function<void(double)>& progress, CloudError& err,
                                                    bool& failed, const AssetBound& bound) {
  // failed tells the two empty answers apart: nullopt with failed false means that the record does
  // not exist, nullopt with failed true that err says why it could not be read.
  failed = false;
  auto r = session.exec(
      "SELECT record_type, fields::text, change_tag, created_at, modified_at FROM cloud.records "
      "WHERE zone_name = $1 AND record_name = $2",
      {{id.zone.name}, {id.name}});
  if (!r->ok()) {
    err = session.errorOf(*r);
    failed = true;
    return std::nullopt;
  }
  if (r->rows() == 0) return std::nullopt;
  return recordFromRow(id, *r, 0, 0, keys, withAssets, op, progress, err, failed, bound);
}

std::vector<std::optional<Record>> CloudClient::Impl::readRecords(const ZoneID& zone,
                                                                  const std::vector<std::string>& names,
                                                                  const Operation& op, CloudError& err,
                                                                  bool& failed) {
  failed = false;
  // Sized to names from the start, so a name without a row simply keeps its empty place and out[k]
  // belongs to names[k].
  std::vector<std::optional<Record>> out(names.size());
  if (names.empty()) return out;
  auto r = session.exec(
      "SELECT record_name, record_type, fields::text, change_tag, created_at, modified_at FROM cloud.records "
      "WHERE owner = current_user AND zone_name = $1 AND record_name = ANY($2::text[])",
      {{zone.name}, {cloudTextArray(names)}});
  if (!r->ok()) {
    err = session.errorOf(*r);
    failed = true;
    return out;
  }
  // The query promises no order of its rows, so they are found by name. For the names b, a and the
  // rows a, b, the map gives a row 0 and b row 1, and out[0] is read from row 1.
  std::unordered_map<std::string, int> rowOf;
  for (int i = 0; i < r->rows(); ++i) rowOf.emplace(r->text(i, 0), i);
  for (std::size_t k = 0; k < names.size(); ++k) {
    auto it = rowOf.find(names[k]);
    if (it == rowOf.end()) continue;
    // Column 0 is the name here, so the record's own columns start at 1; readRecord's query has no
    // name column and passes 0.
    out[k] = recordFromRow(RecordID{names[k], zone}, *r, it->second, 1, std::nullopt, true, op, {}, err, failed);
    if (failed) return out;
  }
  return out;
}

std::optional<Record> CloudClient::Impl::recordFromRow(const RecordID& id, const CloudResult& r, int row, int col,
                                                       const std::optional<std::vector<std::string>>& keys,
                                                       bool withAssets, const Operation& op,
                                                       const std::function<void(double)>& progress, CloudError& err,
                                                       bool& failed, const AssetBound& bound) {
  // Reads five columns from col on: type, fields, tag, created, modified. Both queries must list
  // them in this order. The two dates arrive as decimal text in seconds since 1970.
  Record rec(r.text(row, col), id);
  rec.recordChangeTag = r.text(row, col + 2);
  rec.creationDate = Date{std::stod(r.text(row, col + 3))};
  rec.modificationDate = Date{std::stod(r.text(row, col + 4))};
  // With exceptions switched off, text that is no JSON gives a discarded value. It is no object,
  // so the record comes back without fields instead of throwing on the queue.
  const auto fields = nlohmann::json::parse(r.text(row, col + 1), nullptr, false);
  std::set<std::string> wanted;
  // No keys at all means every field is wanted, whereas an empty list means none of them.
  if (keys) wanted.insert(keys->begin(), keys->end());
  std::vector<std::pair<std::string, Asset>> assets;
  if (fields.is_object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      if (keys && !wanted.count(it.key())) continue;
      auto v = cloudDecodeValue(it.value());
      if (!v) continue;
      // Assets are set aside first because the progress total needs the sizes of them all before
      // the first chunk is fetched.
      if (auto* a = std::get_if<Asset>(&*v)) assets.emplace_back(it.key(), *a);
      else rec.set(it.key(), std::move(*v));
    }
  }
  // Each size is at most 2^53 (as decoded); their sum is kept below the
  // int64 range whatever their number.
  std::int64_t total = 0, done = 0;
  // Stops at INT64_MAX instead of wrapping: the comparison subtracts from the maximum, so it
  // cannot overflow itself. An overflowed, negative total would switch the progress reports off.
  for (const auto& [k, a] : assets) total = a.size > INT64_MAX - total ? INT64_MAX : total + a.size;
  for (auto& [key, asset] : assets) {
    if (!withAssets) {
      // The caller gets the declared size and hash but no file, which is enough for
      // attachServerRecord to show what the server holds.
      rec.set(key, asset);
      continue;
    }
    // The most bytes taken: what the asset declares, or less when the
    // caller bounds it (the size another record of its declares).
    std::int64_t most = asset.size;
    std::optional<std::int64_t> bounded;
    if (bound) bounded = bound(key);
    if (bounded && *bounded < 0) {
      err = CloudError::make(ErrorCode::limitExceeded, "the asset " + key + " of " + id.name + " was refused unread");
      failed = true;
      return std::nullopt;
    }
    // Example: an asset declares 500 bytes. A bound of 800 is no tighter and is dropped, so 500
    // stays the limit; a bound of 200 becomes the limit. Whether bounded is still set later picks
    // the error: limitExceeded when the caller's bound was passed, assetBytesRefused when the
    // asset broke its own declaration.
    if (bounded && *bounded >= most) bounded.reset();
    if (bounded) most = *bounded;
    std::error_code ec;
    // Its error is not looked at here because the open() below fails as well if the folder is not
    // there.
    std::filesystem::create_directories(settings.assetFolder, ec);
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const auto file = settings.assetFolder / ("asset-" + std::to_string(rd()) + "-" +
                                              std::to_string(counter.fetch_add(1)) + ".bin");
    // O_EXCL makes the call fail if the name exists, so no file of another fetch is overwritten;
    // the random number and the process-wide counter make such a clash unlikely. Mode 0600 leaves
    // the file readable to its owner alone, and O_CLOEXEC keeps the descriptor out of started
    // programs.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      err = CloudError::make(ErrorCode::internalError, "cannot write the asset file " + file.string());
      failed = true;
      return std::nullopt;
    }
    Sha256 hash;
    bool ok = true;
    std::int64_t stored = 0;
    // One chunk a statement, so memory holds about one chunk however large the asset is. The first
    // number without a row ends the asset; chunks must therefore be numbered from 0 without a gap.
    // Cancelling is noticed between two chunks.
    for (int seq = 0;; ++seq) {
      if (op.isCancelled()) {
        err = CloudError::make(ErrorCode::operationCancelled);
        ok = false;
        break;
      }
      const std::string seqText = std::to_string(seq);
      // The last argument asks for a binary result: the bytes come raw, where the text form of a
      // bytea would be hex at twice the size.
      auto c = session.exec(
          "SELECT data FROM cloud.asset_chunks WHERE zone_name = $1 AND record_name = $2 AND field = $3 "
          "AND seq = $4",
          {{id.zone.name}, {id.name}, {key}, {seqText}}, true);
      if (!c->ok()) {
        err = session.errorOf(*c);
        ok = false;
        break;
      }
      if (c->rows() == 0) break;
      const char* data = ::platform::libpq().PQgetvalue(c->r, 0, 0);
      const int len = ::platform::libpq().PQgetlength(c->r, 0, 0);
      // Stopped at the first chunk that goes past the bound, before it is written.
      if (len > most - stored) {
        err = bounded ? CloudError::make(ErrorCode::limitExceeded, "the asset " + key + " of " + id.name +
                                                                       " holds more than the " +
                                                                       std::to_string(most) + " bytes it may")
                      : CloudError::make(ErrorCode::assetBytesRefused, "the asset " + key + " of " + id.name +
                                                                           " holds more bytes than it declares");
        ok = false;
        break;
      }
      // Fewer bytes written than asked, as on a full disk, counts as a failure too. The partial
      // file is removed below.
      if (::write(fd, data, static_cast<std::size_t>(len)) != len) {
        err = CloudError::make(ErrorCode::internalError, "cannot write the asset file " + file.string());
        ok = false;
        break;
      }
      hash.update(std::string_view(data, static_cast<std::size_t>(len)));
      // done runs over all the record's assets and stored over this one. With assets of 1 and 3
      // MiB the progress stands at 0.25 when the first is complete.
      done += len;
      stored += len;
      if (progress && total > 0) progress(static_cast<double>(done) / static_cast<double>(total));
    }
    ::close(fd);
    // The size limit catches too many bytes; the hash catches the rest, such as a missing last
    // chunk or altered contents. The file becomes the asset's fileURL only after this check.
    if (ok && hash.finishHex() != asset.sha256) {
      err = CloudError::make(ErrorCode::assetBytesRefused, "the asset " + key + " of " + id.name +
                                                               " does not match its hash");
      ok = false;
    }
    if (!ok) {
      std::filesystem::remove(file, ec);
      failed = true;
      return std::nullopt;
    }
    asset.fileURL = file;
    rec.set(key, asset);
  }
  // The saves send what changedKeys() lists, so a record that was only read must list nothing, or
  // saving it again would write every field back.
  rec.clearChangedKeys();
  return rec;
}

std::optional<CloudError> CloudClient::Impl::saveOne(const Record& rec, const Operation& op,
                                                     std::optional<Record>& saved) {
  if (scope == DatabaseScope::sharedScope) return CloudError::make(ErrorCode::zoneNotFound, "no shared zones");
  nlohmann::json fields = nlohmann::json::object();
  nlohmann::json removed = nlohmann::json::array();
  std::vector<std::pair<std::string, Asset>> assets;
  for (const auto& key : rec.changedKeys()) {
    // A changed key without a value is one the caller removed; it goes in the removed list and not
    // among the fields.
    const Value* v = rec.get(key);
    if (!v) {
      removed.push_back(key);
      continue;
    }
    if (const auto* a = std::get_if<Asset>(v)) {
      // Size and hash are taken from the file as it is now and replace what the asset said.
      // Readers check the chunks against these two, so the file must stay unchanged until its
      // chunks are sent: bytes altered in between would make later fetches refuse the asset.
      Asset filled = *a;
      std::error_code ec;
      const auto size = std::filesystem::file_size(a->fileURL, ec);
      if (ec) return CloudError::make(ErrorCode::internalError, "cannot read the asset " + a->fileURL.string());
      filled.size = static_cast<std::int64_t>(size);
      filled.sha256 = sha256HexOfFile(a->fileURL, ec);
      if (ec) return CloudError::make(ErrorCode::internalError, "cannot read the asset " + a->fileURL.string());
      fields[key] = cloudEncodeValue(filled);
      assets.emplace_back(key, filled);
    } else {
      fields[key] = cloudEncodeValue(*v);
    }
  }
  std::vector<std::string> removedKeys;
  for (const auto& k : removed) removedKeys.push_back(k.get<std::string>());
  const std::string removedArray = cloudTextArray(removedKeys);
  // The chunks of every changed key go with the save: a key that held an
  // asset before and holds a plain value now must not keep its bytes. A
  // record without assets is one statement (its own transaction, one round
  // trip); one with assets opens a transaction that also takes the chunks.
  const std::string changedArray = cloudTextArray(rec.changedKeys());
  // Outside a transaction the save commits on its own, and if the link broke under it nobody could
  // tell whether it was stored. connectLive() therefore tests an idle connection beforehand. In
  // the other case begin() reopens a dropped connection itself.
  const bool inOneStatement = assets.empty();
  if (auto e = inOneStatement ? session.connectLive() : begin(false)) return e;
  const std::string now = std::to_string(cloudNow());
  // The record's tag says which version the change was made from; it is NULL for a record that
  // never got one. A tag that no longer fits comes back as the state QD014, which
  // errorOfServerState turns into serverRecordChanged.
  auto r = session.exec("SELECT change_tag, created_at, modified_at FROM cloud.save_record($1, $2, $3, $4::jsonb, "
                        "$5::text[], $6, $7::double precision, $8::text[])",
                        {{rec.recordID().zone.name}, {rec.recordID().name}, {rec.recordType()}, {fields.dump()},
                         {removedArray}, {rec.recordChangeTag}, {now}, {changedArray}});
  if (!r->ok()) {
    // The error is taken before the rollback, which as another statement would wipe the reason.
    // The rollback comes before attachServerRecord because that opens a transaction of its own.
    CloudError e = session.errorOf(*r);
    if (!inOneStatement) rollback();
    if (e.code == ErrorCode::serverRecordChanged) attachServerRecord(rec.recordID(), op, e);
    return e;
  }
  // The new tag and dates go into a copy. The caller's saved is filled only once the data is
  // stored, after the COMMIT when there are assets, so a failed upload cannot hand out a tag the
  // server rolled back.
  Record out = rec;
  out.recordChangeTag = r->text(0, 0);
  out.creationDate = Date{std::stod(r->text(0, 1))};
  out.modificationDate = Date{std::stod(r->text(0, 2))};
  if (inOneStatement) {
    out.clearChangedKeys();
    saved = std::move(out);
    return std::nullopt;
  }
  // The new chunks are written in the same transaction: a drop anywhere
  // leaves the record as it was.
  std::string block(kCloudChunkBytes, '\0');
  for (const auto& [key, asset] : assets) {
    const int fd = ::open(asset.fileURL.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      rollback();
      return CloudError::make(ErrorCode::internalError, "cannot read the asset " + asset.fileURL.string());
    }
    for (int seq = 0;; ++seq) {
      if (op.isCancelled()) {
        ::close(fd);
        rollback();
        return CloudError::make(ErrorCode::operationCancelled);
      }
      // read() may deliver less than asked, so the loop fills the block before it is sent. A short
      // block then means the end of the file and nothing else.
      std::size_t got = 0;
      while (got < block.size()) {
        const ssize_t n = ::read(fd, block.data() + got, block.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      // An empty file still sends chunk 0 with no bytes and stops at the check for a short block.
      // A file of exactly 1 MiB sends chunk 0 in full, reads nothing for chunk 1 and ends here
      // without an extra empty chunk.
      if (got == 0 && seq > 0) break;
      const std::string seqText = std::to_string(seq);
      // Sent in binary form, so zero bytes inside the file survive and nothing has to be escaped.
      CloudParam data{std::string(block.data(), got), true};
      auto c = session.exec("SELECT cloud.put_asset_chunk($1, $2, $3, $4::integer, $5::bytea)",
                            {{rec.recordID().zone.name}, {rec.recordID().name}, {key}, {seqText}, data});
      if (!c->ok()) {
        CloudError e = session.errorOf(*c);
        ::close(fd);
        rollback();
        return e;
      }
      if (got < block.size()) break;
    }
    ::close(fd);
  }
  // Record and chunks become visible to other sessions together, at this statement. Its failure is
  // therefore reported as a failure of the whole save, even though every chunk was accepted.
  auto c = session.exec("COMMIT");
  if (!c->ok() || ::platform::libpq().PQstatus(session.conn()) != CONNECTION_OK) {
    CloudError e = session.errorOf(*c);
    rollback();
    return e;
  }
  out.clearChangedKeys();
  saved = std::move(out);
  // The chunks' buffers (and libpq's for them) were this thread's: given back
  // once a record with assets is stored, so a device returns to its idle size.
  ::platform::heap_release();
  return std::nullopt;
}

// Best effort: if the read fails or the record is gone, e keeps its code and just has no
// serverRecord. No transaction may be open when this is called. Assets come without their bytes,
// so a conflict costs no download.
void CloudClient::Impl::attachServerRecord(const RecordID& id, const Operation& op, CloudError& e) {
  if (begin(true)) return;
  CloudError ignored;
  bool failed = false;
  auto server = readRecord(id, std::nullopt, false, op, {}, ignored, failed);
  rollback();
  if (server) e.serverRecord = std::make_shared<Record>(std::move(*server));
}

// What a record adds to a batch's JSON: its names and its changed values as
// they are sent.
std::size_t cloudBatchBytes(const Record& rec) {
  // An estimate on the generous side. The 128 stands for the braces, keys and tag of the item, and
  // a changed key is counted three times although it appears twice. Zone z, name r1 and type Doc
  // make 134; a changed key title holding the text Hi adds 23 for the key and 18 for its encoded
  // value, 175 in all.
  std::size_t n = rec.recordID().zone.name.size() + rec.recordID().name.size() + rec.recordType().size() + 128;
  for (const auto& key : rec.changedKeys()) {
    // The value is encoded here and once more when the batch is built, so that the size counted is
    // the size sent.
    n += key.size() * 3 + 8;
    if (const Value* v = rec.get(key)) n += cloudEncodeValue(*v).dump().size();
  }
  return n;
}

// True when none of the record's changed keys holds an asset.
bool cloudSavesWithoutAssets(const Record& rec) {
  for (const auto& key : rec.changedKeys())
    if (const Value* v = rec.get(key); v && std::holds_alternative<Asset>(*v)) return false;
  return true;
}

std::optional<CloudError> CloudClient::Impl::saveBatch(const std::vector<const Record*>& recs,
                                                       std::vector<SaveOutcome>& out) {
  // Every record gets an empty outcome first, so out has the right length even when the call fails
  // before the server has answered.
  out.assign(recs.size(), {});
  // The batch is a single statement outside a transaction, so as in saveOne the connection is
  // tested before and not after.
  if (auto e = session.connectLive()) return e;
  nlohmann::json items = nlohmann::json::array();
  for (const Record* rec : recs) {
    nlohmann::json fields = nlohmann::json::object();
    nlohmann::json removed = nlohmann::json::array();
    const auto changed = rec->changedKeys();
    for (const auto& key : changed) {
      if (const Value* v = rec->get(key)) fields[key] = cloudEncodeValue(*v);
      else removed.push_back(key);
    }
    nlohmann::json item = {{"zone", rec->recordID().zone.name}, {"name", rec->recordID().name},
                           {"type", rec->recordType()},        {"fields", std::move(fields)},
                           {"removed", std::move(removed)},    {"changed", changed}};
    // A JSON null says that the record has no version it started from, as in the NULL tag of the
    // single save.
    item["base"] = rec->recordChangeTag ? nlohmann::json(*rec->recordChangeTag) : nlohmann::json(nullptr);
    items.push_back(std::move(item));
  }
  const std::string now = std::to_string(cloudNow());
  auto r = session.exec("SELECT item, change_tag, created_at, modified_at, error_state, error_message "
                        "FROM cloud.save_records($1::jsonb, $2::double precision)",
                        {{items.dump()}, {now}});
  if (!r->ok()) {
    const char* state = ::platform::libpq().PQresultErrorField(r->r, PG_DIAG_SQLSTATE);
    // 42883 is PostgreSQL's state for an undefined function. The flag stays set for the life of
    // the client, so the failed attempt is paid for once.
    if (state && std::string(state) == "42883") noBatchSave = true;
    return session.errorOf(*r);
  }
  if (static_cast<std::size_t>(r->rows()) != recs.size())
    return CloudError::make(ErrorCode::internalError, "the server answered a save of " +
                                                          std::to_string(recs.size()) + " records with " +
                                                          std::to_string(r->rows()) + " rows");
  for (int i = 0; i < r->rows(); ++i) {
    const std::string itemText = r->text(i, 0);
    char* end = nullptr;
    // Items are numbered from 1 and may come in any order: item 3 belongs to out[2]. The checks
    // refuse an empty text, trailing characters and a number outside the batch, any of which would
    // otherwise index past the vector.
    const long long item = std::strtoll(itemText.c_str(), &end, 10);
    if (end == itemText.c_str() || *end != '\0' || item < 1 || static_cast<unsigned long long>(item) > recs.size())
      return CloudError::make(ErrorCode::internalError, "the server answered an unknown item");
    const std::size_t at = static_cast<std::size_t>(item) - 1;
    // A refused record does not fail the call; the others of the batch keep their own results. The
    // connection evidently works, so the state is judged without the lost-connection flag.
    if (!r->isNull(i, 4)) {
      out[at].error = errorOfServerState(r->text(i, 4), r->text(i, 5));
      continue;
    }
    Record done = *recs[at];
    done.recordChangeTag = r->text(i, 1);
    done.creationDate = Date{std::stod(r->text(i, 2))};
    done.modificationDate = Date{std::stod(r->text(i, 3))};
    done.clearChangedKeys();
    out[at].saved = std::move(done);
  }
  return std::nullopt;
}

CloudClient::CloudClient(ClientSettings settings, std::string password, DatabaseScope scope)
    : impl_(std::make_shared<Impl>(std::move(settings), std::move(password), scope)) {}

CloudClient::~CloudClient() {
  // Cancelling first makes the queued bodies end at their first check, and the wait then lets them
  // finish. They hold a bare pointer to the Impl, so it must not go before the queue is idle.
  // Their callbacks can still run during this destructor.
  impl_->cancelAll();
  impl_->queue.wait_idle();
}

DatabaseScope CloudClient::scope() const { return impl_->scope; }
std::optional<double> CloudClient::serverClockOffset() const {
  // NaN means that no connection has measured the clock yet. A 0 is an answer: the clocks agree as
  // closely as the round trip can tell.
  const double offset = impl_->session.clockOffset();
  if (std::isnan(offset)) return std::nullopt;
  return offset;
}
const ClientSettings& CloudClient::settings() const { return impl_->settings; }
void CloudClient::waitIdle() { impl_->queue.wait_idle(); }

OperationHandle CloudClient::accountStatus(std::function<void(AccountStatus, std::optional<CloudError>)> done) {
  // The same query with the identity dropped, so the two calls cannot disagree about an account's
  // state.
  return accountIdentity(
      [done = std::move(done)](AccountStatus s, const std::string&, std::optional<CloudError> e) { done(s, e); });
}

OperationHandle CloudClient::accountIdentity(
    std::function<void(AccountStatus, std::string, std::optional<CloudError>)> done) {
  return impl_->post([impl = impl_.get(), done = std::move(done)](const Operation& op) {
    if (op.isCancelled())
      return done(AccountStatus::couldNotDetermine, {}, CloudError::make(ErrorCode::operationCancelled));
    if (auto e = impl->session.connect()) {
      // A refused login is no account, with the server's word for why.
      if (e->code == ErrorCode::permissionFailure) return done(AccountStatus::noAccount, {}, e);
      if (e->code == ErrorCode::serviceUnavailable) return done(AccountStatus::temporarilyUnavailable, {}, e);
      return done(AccountStatus::couldNotDetermine, {}, e);
    }
    // The identity joins the role's name and its object id, for example studio#16402. A role that
    // is dropped and created again under the same name gets another id, so callers can tell the
    // new account from the old.
    auto r = impl->session.exec(
        "SELECT current_user::text || '#' || r.oid::text FROM cloud.accounts a JOIN pg_roles r "
        "ON r.rolname = a.owner WHERE a.owner = current_user");
    if (!r->ok()) {
      CloudError e = impl->session.errorOf(*r);
      // Here the login worked but the role may not read the tables, which counts as no account and
      // carries no error; a refused login above passes its error along.
      if (e.code == ErrorCode::permissionFailure) return done(AccountStatus::noAccount, {}, std::nullopt);
      return done(AccountStatus::couldNotDetermine, {}, e);
    }
    if (r->rows() == 0) return done(AccountStatus::noAccount, {}, std::nullopt);
    done(AccountStatus::available, r->text(0, 0), std::nullopt);
  });
}

OperationHandle CloudClient::modifyRecordZones(
    std::vector<ZoneID> save, std::vector<ZoneID> remove,
    std::function<void(std::vector<ZoneID>, std::vector<ZoneID>, std::optional<CloudError>)> done) {
  return impl_->post([impl = impl_.get(), save = std::move(save), remove = std::move(remove),
                      done = std::move(done)](const Operation& op) {
    std::vector<ZoneID> saved, deleted;
    CloudError partial = CloudError::make(ErrorCode::partialFailure);
    // Handles one zone in its own transaction, so one that fails leaves the others done. Its
    // answer is an error only if the whole call should stop: a cancel, a lost connection or a
    // failed COMMIT. A refusal that concerns just this zone goes into partial and the answer is
    // none.
    auto step = [&](const ZoneID& z, const char* sql, std::vector<ZoneID>& into) -> std::optional<CloudError> {
      if (op.isCancelled()) return CloudError::make(ErrorCode::operationCancelled);
      if (impl->scope == DatabaseScope::sharedScope) {
        partial.partialErrorsByItemID.emplace_back(z.name, CloudError::make(ErrorCode::zoneNotFound));
        return std::nullopt;
      }
      if (auto e = impl->begin(false)) return e;
      auto r = impl->session.exec(sql, {{z.name}});
      if (r->ok()) {
        auto c = impl->session.exec("COMMIT");
        if (c->ok()) {
          into.push_back(z);
          return std::nullopt;
        }
        return impl->session.errorOf(*c);
      }
      CloudError e = impl->session.errorOf(*r);
      impl->rollback();
      if (e.code == ErrorCode::networkFailure || e.code == ErrorCode::networkUnavailable) return e;
      partial.partialErrorsByItemID.emplace_back(z.name, e);
      return std::nullopt;
    };
    // When a step stops the call, the zones finished so far are handed over with the error, since
    // their transactions are committed and stay so.
    for (const auto& z : save)
      if (auto e = step(z, "SELECT cloud.save_zone($1)", saved)) return done(saved, deleted, e);
    for (const auto& z : remove)
      if (auto e = step(z, "SELECT cloud.delete_zone($1)", deleted)) return done(saved, deleted, e);
    done(saved, deleted, partial.partialErrorsByItemID.empty() ? std::nullopt : std::optional(partial));
  });
}

OperationHandle CloudClient::modifyRecords(std::vector<Record> save, std::vector<RecordID> remove,
                                           ModifyRecordsCallbacks cb) {
  return impl_->post([impl = impl_.get(), save = std::move(save), remove = std::move(remove),
                      cb = std::move(cb)](const Operation& op) {
    CloudError partial = CloudError::make(ErrorCode::partialFailure);
    std::optional<CloudError> fatal;
    // Tells errors that would hit the following records as well from those of one record. A
    // conflict, a busy zone or a full quota is not among them, so the call goes on after these.
    auto isFatal = [](const CloudError& e) {
      // (A statement the server ended ends the call: the records after it
      // would each wait as long again.)
      return e.code == ErrorCode::networkFailure || e.code == ErrorCode::networkUnavailable ||
             e.code == ErrorCode::serviceUnavailable || e.code == ErrorCode::operationCancelled ||
             e.code == ErrorCode::serverEndedStatement;
    };
    // Runs of records without assets go in one call; a record with assets
    // goes alone, in its own transaction with its chunks.
    for (std::size_t i = 0; i < save.size();) {
      // After such an error nothing more is sent, yet each remaining record still gets its
      // callback, so a caller that counts answers ends up with the right number.
      if (fatal) {
        if (cb.perRecordSave) cb.perRecordSave(save[i].recordID(), nullptr, &*fatal);
        ++i;
        continue;
      }
      std::size_t end = i;
      if (!impl->noBatchSave && impl->scope != DatabaseScope::sharedScope) {
        std::size_t bytes = 0;
        // Grows a run until a record with an asset, 400 records or the byte limit stops it. With
        // records counted at 1 MiB each, eight fit and the ninth starts the next run. The test for
        // end > i lets the first record in whatever its size, so an oversized one still goes,
        // alone through saveOne.
        while (end < save.size() && end - i < kCloudSaveBatch && cloudSavesWithoutAssets(save[end])) {
          bytes += cloudBatchBytes(save[end]);
          if (end > i && bytes > kCloudSaveBatchBytes) break;
          ++end;
        }
      }
      if (end - i > 1 && op.isCancelled()) {
        // i is not moved, so the next turn of the loop reports this error for every record of the
        // run and for those after it.
        fatal = CloudError::make(ErrorCode::operationCancelled);
        continue;
      }
      if (end - i > 1) {
        std::vector<const Record*> run;
        for (std::size_t k = i; k < end; ++k) run.push_back(&save[k]);
        std::vector<Impl::SaveOutcome> outcomes;
        if (auto e = impl->saveBatch(run, outcomes)) {
          // saveBatch has just set the flag, so the next turn builds no run and the same records,
          // none of which was stored, go through saveOne.
          if (impl->noBatchSave) continue;  // the same records again, one at a time
          if (isFatal(*e)) {
            fatal = e;
            continue;
          }
          // The call as a whole was refused for a reason that need not hit the next run, so each
          // record of this one gets the same error and the loop moves on.
          for (std::size_t k = i; k < end; ++k) {
            partial.partialErrorsByItemID.emplace_back(save[k].recordID().name, *e);
            if (cb.perRecordSave) cb.perRecordSave(save[k].recordID(), nullptr, &*e);
          }
          i = end;
          continue;
        }
        for (std::size_t k = i; k < end; ++k) {
          auto& o = outcomes[k - i];
          if (o.error) {
            // Each conflict reads the server's copy in a transaction of its own, after the batch,
            // so it shows the record as it is now.
            if (o.error->code == ErrorCode::serverRecordChanged)
              impl->attachServerRecord(save[k].recordID(), op, *o.error);
            partial.partialErrorsByItemID.emplace_back(save[k].recordID().name, *o.error);
            if (cb.perRecordSave) cb.perRecordSave(save[k].recordID(), nullptr, &*o.error);
          } else if (cb.perRecordSave) {
            cb.perRecordSave(save[k].recordID(), &*o.saved, nullptr);
          }
        }
        i = end;
        continue;
      }
      // The index moves on before the save, so whatever the outcome this record is not taken again
      // and its callback runs once.
      const Record& rec = save[i++];
      std::optional<Record> saved;
      if (auto e = impl->saveOne(rec, op, saved)) {
        if (isFatal(*e)) fatal = e;
        else partial.partialErrorsByItemID.emplace_back(rec.recordID().name, *e);
        if (cb.perRecordSave) cb.perRecordSave(rec.recordID(), nullptr, &*e);
      } else if (cb.perRecordSave) {
        cb.perRecordSave(rec.recordID(), &*saved, nullptr);
      }
    }
    for (const auto& id : remove) {
      std::optional<CloudError> e;
      if (fatal) e = fatal;
      else if (op.isCancelled()) e = CloudError::make(ErrorCode::operationCancelled);
      else if (impl->scope == DatabaseScope::sharedScope) e = CloudError::make(ErrorCode::zoneNotFound);
      else if (!(e = impl->begin(false))) {
        auto r = impl->session.exec("SELECT cloud.delete_record($1, $2)", {{id.zone.name}, {id.name}});
        if (r->ok()) {
          auto c = impl->session.exec("COMMIT");
          if (!c->ok()) e = impl->session.errorOf(*c);
        } else {
          e = impl->session.errorOf(*r);
          impl->rollback();
        }
      }
      if (e) {
        // A cancel counts as fatal here too, so the remaining deletes are answered with it and
        // nothing more is sent.
        if (isFatal(*e)) fatal = e;
        else partial.partialErrorsByItemID.emplace_back(id.name, *e);
      }
      if (cb.perRecordDelete) cb.perRecordDelete(id, e ? &*e : nullptr);
    }
    if (cb.done) {
      // The fatal error takes the place of the partial one; failures of single records from before
      // it reach the caller through the per-record callbacks alone.
      if (fatal) cb.done(fatal);
      else cb.done(partial.partialErrorsByItemID.empty() ? std::nullopt : std::optional(partial));
    }
  });
}

OperationHandle CloudClient::fetchRecords(std::vector<RecordID> ids, std::optional<std::vector<std::string>> keys,
                                          FetchRecordsCallbacks cb) {
  return impl_->post([impl = impl_.get(), ids = std::move(ids), keys = std::move(keys),
                      cb = std::move(cb)](const Operation& op) {
    CloudError partial = CloudError::make(ErrorCode::partialFailure);
    // Every record of the call is read in one snapshot: two records of one
    // document (its description and its bytes) come as one save left them,
    // never one from before another device's save and one from after it.
    bool open = false;
    for (const auto& id : ids) {
      if (op.isCancelled()) {
        if (open) impl->rollback();
        if (cb.done) cb.done(CloudError::make(ErrorCode::operationCancelled));
        return;
      }
      // Opened at the first record, and again after a failure closed it. An empty list of ids
      // therefore never touches the server.
      if (!open) {
        if (auto e = impl->begin(true)) {
          if (cb.done) cb.done(e);
          return;
        }
        open = true;
      }
      CloudError err;
      bool failed = false;
      std::function<std::optional<std::int64_t>(const std::string&)> bound;
      // The closure refers to id and cb of this turn and is used only inside the readRecord call
      // below. Without a callback bound stays empty, and an asset's own declaration is the limit.
      if (cb.assetByteBound) bound = [&](const std::string& key) { return cb.assetByteBound(id, key); };
      auto rec = impl->readRecord(
          id, keys, true, op, [&](double p) { if (cb.perRecordProgress) cb.perRecordProgress(id, p); }, err,
          failed, bound);
      if (failed) {
        // A statement that failed ends the snapshot; the records after it
        // are read in a fresh one.
        impl->rollback();
        open = false;
        // These end the call: the records after this one are not reported one by one, only done
        // gets the error. Any other failure, a refused asset for instance, is noted for its record
        // and the loop goes on.
        if (err.code == ErrorCode::networkFailure || err.code == ErrorCode::operationCancelled ||
            err.code == ErrorCode::serverEndedStatement) {
          if (cb.perRecordResult) cb.perRecordResult(id, nullptr, &err);
          if (cb.done) cb.done(err);
          return;
        }
      } else if (!rec) {
        // A record that is not there is no failed statement, so the snapshot stays open and the
        // next record is still read from it.
        err = CloudError::make(ErrorCode::unknownItem, "Record " + id.name + " does not exist");
        failed = true;
      }
      if (failed) {
        partial.partialErrorsByItemID.emplace_back(id.name, err);
        if (cb.perRecordResult) cb.perRecordResult(id, nullptr, &err);
      } else {
        // A record without assets reports no progress while it is read, so this makes sure that
        // 1.0 comes before the result in each case.
        if (cb.perRecordProgress) cb.perRecordProgress(id, 1.0);
        if (cb.perRecordResult) cb.perRecordResult(id, &*rec, nullptr);
      }
    }
    if (open) impl->rollback();
    // What the fetched chunks took on this thread goes back to the system.
    ::platform::heap_release();
    if (cb.done) cb.done(partial.partialErrorsByItemID.empty() ? std::nullopt : std::optional(partial));
  });
}

OperationHandle CloudClient::fetchDatabaseChanges(std::optional<ChangeToken> since, DatabaseChangesCallbacks cb) {
  return impl_->post([impl = impl_.get(), since = std::move(since), cb = std::move(cb)](const Operation& op) {
    auto fail = [&](CloudError e) {
      // A failure hands back the token the caller came with, or 0, so storing it loses no changes.
      if (cb.done) cb.done(since.value_or(ChangeToken{"0"}), false, e);
    };
    if (op.isCancelled()) return fail(CloudError::make(ErrorCode::operationCancelled));
    if (impl->scope == DatabaseScope::sharedScope) {
      if (cb.done) cb.done(since.value_or(ChangeToken{"0"}), false, std::nullopt);
      return;
    }
    if (auto e = impl->begin(true)) return fail(*e);
    const std::string from = since ? since->opaque : std::string("0");
    if (since) {
      // The server refuses a position it can no longer answer from, which arrives as
      // changeTokenExpired. Reading the log without this check would silently miss what was
      // pruned.
      auto check = impl->session.exec("SELECT cloud.check_token($1::bigint)", {{from}});
      if (!check->ok()) {
        CloudError e = impl->session.errorOf(*check);
        impl->rollback();
        return fail(e);
      }
    }
    // Without a token every live zone is new to the caller; with one, the log
    // since it says what changed.
    auto r = since ? impl->session.exec("SELECT zone_name, kind, position FROM cloud.changes WHERE position > "
                                        "$1::bigint ORDER BY position",
                                        {{from}})
                   : impl->session.exec("SELECT zone_name, 'zone_save', 0 FROM cloud.zones WHERE state = 'live' "
                                        "ORDER BY zone_name");
    // Read in the same snapshot as the changes. A change committed between the two statements is
    // in neither, so it lies past the new token and the next fetch brings it; without the snapshot
    // the token could step over it.
    auto m = impl->session.exec(kCloudNewestPosition, {{from}});
    // Both statements are already sent when the first is judged. If the first failed, the second
    // failed only because the transaction was broken, so the first one's error is the one to
    // report.
    if (!r->ok() || !m->ok()) {
      CloudError e = impl->session.errorOf(!r->ok() ? *r : *m);
      impl->rollback();
      return fail(e);
    }
    std::vector<std::string> order;
    std::map<std::string, std::string> last;  // zone -> kind of its last zone-level change
    for (int i = 0; i < r->rows(); ++i) {
      const std::string zone = r->text(i, 0), kind = r->text(i, 1);
      // Each zone is reported once, in the order of its first change, with the kind of its last
      // one. Rows A save, B zone_save, A zone_delete report A as deleted and then B as changed.
      if (!last.count(zone)) order.push_back(zone);
      last[zone] = (kind == "save" || kind == "delete" || kind == "zone_save") ? "changed" : kind;
    }
    const ChangeToken next{m->text(0, 0)};
    // All rows have been copied by now, so the transaction ends before the callbacks and a slow
    // one does not hold it open.
    impl->rollback();
    for (const auto& zone : order) {
      const ZoneID id{zone, kCurrentUserDefaultName};
      const auto& kind = last[zone];
      if (kind == "changed") {
        if (cb.recordZoneWithIDChanged) cb.recordZoneWithIDChanged(id);
      } else if (cb.recordZoneWithIDWasDeleted) {
        // A kind that is neither a save, a delete, zone_delete nor zone_purge falls through to
        // encryptedDataReset.
        cb.recordZoneWithIDWasDeleted(id, kind == "zone_delete"  ? ZoneDeletionReason::deleted
                                          : kind == "zone_purge" ? ZoneDeletionReason::purged
                                                                 : ZoneDeletionReason::encryptedDataReset);
      }
    }
    if (cb.done) cb.done(next, false, std::nullopt);
  });
}

OperationHandle CloudClient::fetchRecordZoneChanges(std::vector<ZoneID> zones,
                                                    std::map<ZoneID, std::optional<ChangeToken>> tokens,
                                                    ZoneChangesCallbacks cb) {
  return impl_->post([impl = impl_.get(), zones = std::move(zones), tokens = std::move(tokens),
                      cb = std::move(cb)](const Operation& op) {
    CloudError partial = CloudError::make(ErrorCode::partialFailure);
    for (const auto& zone : zones) {
      if (op.isCancelled()) {
        if (cb.done) cb.done(CloudError::make(ErrorCode::operationCancelled));
        return;
      }
      std::optional<ChangeToken> token;
      // A zone missing from the map and one mapped to none are treated alike: its changes are read
      // from the start.
      if (auto it = tokens.find(zone); it != tokens.end()) token = it->second;
      auto zoneFailed = [&](const CloudError& e) {
        if (cb.zoneFetchCompleted) cb.zoneFetchCompleted(zone, token, false, &e);
      };
      if (impl->scope == DatabaseScope::sharedScope) {
        CloudError e = CloudError::make(ErrorCode::zoneNotFound);
        partial.partialErrorsByItemID.emplace_back(zone.name, e);
        zoneFailed(e);
        continue;
      }
      if (auto e = impl->begin(true)) {
        zoneFailed(*e);
        if (cb.done) cb.done(e);
        return;
      }
      // Takes the error and then ends the transaction, in that order. The zone checks below roll
      // back once more after it, which PostgreSQL answers with just a warning.
      auto fatal = [&](const CloudResult& r) {
        CloudError e = impl->session.errorOf(r);
        impl->rollback();
        return e;
      };
      const std::string from = token ? token->opaque : "0";
      auto z = impl->session.exec("SELECT state FROM cloud.zones WHERE zone_name = $1", {{zone.name}});
      // Without a token after a prune of the log: the zone's records as they
      // are now, in one page.
      auto check = token ? impl->session.exec("SELECT cloud.check_token($1::bigint)", {{from}})
                         : impl->session.exec("SELECT coalesce((SELECT pruned_before FROM cloud.change_floor), 0)");
      bool snapshot = false;
      std::optional<CloudError> zoneError;
      if (!z->ok()) zoneError = fatal(*z);
      else if (!check->ok()) zoneError = fatal(*check);
      else if (z->rows() == 0) zoneError = CloudError::make(ErrorCode::zoneNotFound, "Zone " + zone.name + " does not exist");
      else if (z->text(0, 0) == "purged") zoneError = CloudError::make(ErrorCode::userDeletedZone, "Zone " + zone.name + " was deleted by the user");
      if (zoneError) {
        impl->rollback();
        // Only a lost connection ends the call here. An expired token, a missing zone or a purged
        // one fails that zone, and the next zone starts in a new transaction.
        if (zoneError->code == ErrorCode::networkFailure) {
          zoneFailed(*zoneError);
          if (cb.done) cb.done(zoneError);
          return;
        }
        partial.partialErrorsByItemID.emplace_back(zone.name, *zoneError);
        zoneFailed(*zoneError);
        continue;
      }
      // With no token the log has to reach back to its beginning. A floor other than 0 says that
      // its oldest part is gone, so the records themselves are listed instead.
      if (!token && check->rows() > 0 && check->text(0, 0) != "0") snapshot = true;
      // One row more than a page is asked for, just to learn whether there is more. With a page
      // size of 200 the limit is 201: 201 rows mean that 200 are used and another page follows,
      // 200 or fewer that this is the last.
      const std::string limit = std::to_string(std::max(1, impl->settings.pageSize) + 1);
      auto r = snapshot ? impl->session.exec("SELECT 0, record_name FROM cloud.records WHERE zone_name = $1 "
                                             "ORDER BY record_name",
                                             {{zone.name}})
                        : impl->session.exec(
                              "SELECT position, record_name FROM cloud.changes WHERE zone_name = $1 AND position > "
                              "$2::bigint AND record_name IS NOT NULL ORDER BY position LIMIT $3::integer",
                              {{zone.name}, {from}, {limit}});
      auto m = impl->session.exec(kCloudNewestPosition, {{from}});
      if (!r->ok() || !m->ok()) {
        CloudError e = fatal(!r->ok() ? *r : *m);
        zoneFailed(e);
        if (cb.done) cb.done(e);
        return;
      }
      // The listing of a snapshot has no limit, so its page is as large as its rows and more comes
      // out false. The floor of 1 keeps an empty result from making a page of size 0.
      const int pageSize = snapshot ? std::max(1, r->rows()) : std::max(1, impl->settings.pageSize);
      const bool more = r->rows() > pageSize;
      const int rows = std::min(r->rows(), pageSize);
      std::vector<std::string> names;
      // A record changed three times within the page is read once, at the place of its first
      // change, as the log gives only its name and the contents come from the table.
      std::set<std::string> seen;
      for (int i = 0; i < rows; ++i)
        if (seen.insert(r->text(i, 1)).second) names.push_back(r->text(i, 1));
      // With more to come, the token is the position of the last row used, so the next page starts
      // right behind it; the extra row is read again then. On the last page it is the newest
      // position, which also passes over changes in other zones.
      const ChangeToken next{more ? r->text(rows - 1, 0) : m->text(0, 0)};
      CloudError err;
      bool failed = false;
      // Same snapshot as the log, so a name without a record means that it was deleted by that
      // point, and is reported so below.
      auto recs = impl->readRecords(zone, names, op, err, failed);
      if (failed) {
        impl->rollback();
        zoneFailed(err);
        if (cb.done) cb.done(err);
        return;
      }
      for (std::size_t k = 0; k < names.size(); ++k) {
        if (recs[k]) {
          if (cb.recordWasChanged) cb.recordWasChanged(*recs[k]);
        } else if (cb.recordWithIDWasDeleted) {
          cb.recordWithIDWasDeleted(RecordID{names[k], zone});
        }
      }
      impl->rollback();
      // Comes after the zone's records, so a caller can store the token once it has them. When
      // more is true it must call again with that token, since this call does not fetch the next
      // page.
      if (cb.zoneFetchCompleted) cb.zoneFetchCompleted(zone, next, more, nullptr);
    }
    if (cb.done) cb.done(partial.partialErrorsByItemID.empty() ? std::nullopt : std::optional(partial));
  });
}

// Held by both the listener object and its thread, so it outlives whichever ends first. The
// callbacks and settings are filled in before the thread starts and not changed afterwards, so
// reading them takes no lock.
struct PushListener::State {
  ClientSettings settings;
  std::string password;
  std::function<void()> onPush;
  std::function<void()> onListening;
  std::atomic<bool> stop{false};
  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu. It is set at the first successful LISTEN and not taken back when the connection
  // drops, so it tells that listening has begun, not that it is on at this moment.
  bool listening = false;
  std::thread thread;
};

PushListener::PushListener(ClientSettings settings, std::string password, std::function<void()> onPush,
                           std::function<void()> onListening)
    : state_(std::make_shared<State>()) {
  state_->settings = std::move(settings);
  state_->password = std::move(password);
  state_->onPush = std::move(onPush);
  state_->onListening = std::move(onListening);
  // The thread captures the shared state and not the listener, so the object may be destroyed from
  // inside a callback.
  state_->thread = std::thread([s = state_] {
    CloudSession session(s->settings, s->password);
    while (!s->stop.load()) {
      if (session.connect()) {
        // A pause of 10 times 50 ms between attempts to connect, cut into pieces so that the
        // destructor does not wait for the full half second. After a missing account row below it
        // is a second.
        for (int i = 0; i < 10 && !s->stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      auto ch = session.exec("SELECT channel FROM cloud.accounts WHERE owner = current_user");
      if (!ch->ok() || ch->rows() == 0) {
        session.close();
        for (int i = 0; i < 20 && !s->stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      // LISTEN takes an identifier and no parameters, so the channel name has to be quoted into
      // the statement text. The quoted copy belongs to libpq and is released with PQfreemem.
      char* quoted = ::platform::libpq().PQescapeIdentifier(session.conn(), ::platform::libpq().PQgetvalue(ch->r, 0, 0),
                                        static_cast<std::size_t>(::platform::libpq().PQgetlength(ch->r, 0, 0)));
      const std::string listen = std::string("LISTEN ") + (quoted ? quoted : "\"\"");
      if (quoted) ::platform::libpq().PQfreemem(quoted);
      auto l = session.exec(listen.c_str());
      if (!l->ok()) {
        session.close();
        continue;
      }
      {
        std::lock_guard lock(s->mu);
        s->listening = true;
      }
      s->cv.notify_all();
      // Called on the listener's thread after every successful LISTEN, reconnections included.
      // PostgreSQL does not keep notifications for a session that is away, so this is the moment
      // to fetch what may have changed in the meantime.
      if (s->onListening) s->onListening();
      // A link that stops passing bytes without closing is found by the
      // probe; the connection is then made again like a dropped one.
      (void)hearNotifications(
          session.conn(), s->settings.listenProbeSeconds, s->settings.answerTimeoutSeconds, s->stop,
          [&](const std::vector<std::string>& payloads) {
            // Handoff's rows notify the same channel; they are no change of sync.
            const bool woke = std::any_of(payloads.begin(), payloads.end(),
                                          [](const std::string& p) { return p != "handoff"; });
            // Several notifications brought by one read cause a single call. The payloads handoff
            // and x wake the caller once, and handoff alone not at all.
            if (woke && s->onPush) s->onPush();
          },
          nullptr);
      session.close();
    }
  });
}

PushListener::~PushListener() {
  // Set before the join, so that the pauses and the notification loop see it. The join still waits
  // for a callback or a connection attempt that is under way.
  state_->stop.store(true);
  if (!state_->thread.joinable()) return;
  if (state_->thread.get_id() == std::this_thread::get_id()) {
    // Destroyed from one of its own callbacks (its owner's last reference
    // was the one the callback held): the thread owns the state too and
    // ends on its own once the callback returns.
    state_->thread.detach();
    return;
  }
  state_->thread.join();
}

bool PushListener::waitListening(int timeoutMs) {
  std::unique_lock lock(state_->mu);
  // The predicate makes the call return at once if listening began earlier and ignores spurious
  // wake-ups. False means that the time ran out first.
  return state_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state_->listening; });
}

// The stored form for callers outside, made by the same code as the saves, so what they write
// decodes like a record's field.
nlohmann::json encodeStoredValue(const Value& value) { return cloudEncodeValue(value); }

std::optional<Value> decodeStoredValue(const nlohmann::json& stored) { return cloudDecodeValue(stored); }

}  // namespace cloud
