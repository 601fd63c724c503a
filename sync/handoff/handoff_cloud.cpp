/*
 * Publishes this device's Handoff activity, reads the other devices' rows and moves stream chunks,
 * all as SQL statements over libpq. The calls go through run(), which holds the mutex, connects
 * the session when needed and hands it to a body that returns an error text or nothing. The stream
 * sink and source reach the same connection through a function that calls run(). The listener
 * thread has a Session of its own and reaches the calls' connection through nothing but the shared
 * linkLost_ flag.
 */
#include "sync/handoff/handoff_cloud.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "platform/cloud/answer_timeout.h"
#include "platform/cloud/libpq_library.h"
#include "platform/tolvendi/logger.h"

namespace vsync {
namespace {

// Owns a PGresult and clears it at the end of its scope. Null stands for a statement that brought
// no result: it counts as failed and has zero rows.
struct HandoffResult {
  PGresult* r = nullptr;
  explicit HandoffResult(PGresult* res) : r(res) {}
  ~HandoffResult() {
    if (r) ::platform::libpq().PQclear(r);
  }
  bool ok() const {
    const auto s = r ? ::platform::libpq().PQresultStatus(r) : PGRES_FATAL_ERROR;
    // COMMAND_OK is the answer to statements without rows, such as LISTEN; a SELECT answers
    // TUPLES_OK even when it finds no row, so callers that need a row also check rows().
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  int rows() const { return r ? ::platform::libpq().PQntuples(r) : 0; }
  // The row must be below rows(). An SQL null reads as an empty string, since libpq gives it
  // length 0.
  std::string text(int row, int col) const { return std::string(::platform::libpq().PQgetvalue(r, row, col), ::platform::libpq().PQgetlength(r, row, col)); }
  // Why a statement has no result: it was given up on, or the connection broke.
  std::string failure;
  // The stored failure is used when there is no result at all; otherwise the server's message is,
  // without the line break libpq ends it with.
  std::string error() const {
    if (!r && !failure.empty()) return failure;
    std::string m = r ? ::platform::libpq().PQresultErrorMessage(r) : "no result";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    return m;
  }
};

// Takes 4 random bits for each of 32 hex digits, 128 bits in all, so a device can pick an id
// without asking the database whether it is free.
std::string handoffStreamId() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 32; ++i) out.push_back(kHex[rd() & 15]);
  return out;
}

}  // namespace

// One connection and its state, without a lock of its own: the calls use theirs under mu_, the
// listener uses its own on its thread.
struct VXMHandoffCloud::Session {
  PGconn* conn = nullptr;
  int answerTimeoutSeconds = 0;
  // Why the last statement was given up on (no answer in time), or empty.
  std::string stalled;
  ~Session() { close(); }
  void close() {
    if (conn) ::platform::libpq().PQfinish(conn);
    conn = nullptr;
  }
  std::optional<std::string> connect(const cloud::ClientSettings& s, const std::string& password) {
    // PQstatus tells the last known state and asks the server nothing, so a link that died
    // unnoticed still passes here and shows up at the next statement. That is why run() has a
    // second attempt.
    if (conn && ::platform::libpq().PQstatus(conn) == CONNECTION_OK) return std::nullopt;
    close();
    std::string missing;
    // Asked before the connection is made, so that a machine without libpq gets an error text from
    // this call.
    if (!::platform::libpq_opened(&missing)) return missing;
    const std::string timeout = std::to_string(s.connectTimeoutSeconds);
    const std::string ssl = cloud::effectiveSslMode(s.host, s.sslmode);
    const char* keys[] = {"host", "port", "dbname", "user", "password", "sslmode", "connect_timeout",
                          "client_encoding", "application_name", nullptr};
    const char* values[] = {s.host.c_str(), s.port.c_str(), s.database.c_str(), s.account.c_str(), password.c_str(),
                            ssl.c_str(), timeout.c_str(), "UTF8", "vxm-handoff", nullptr};
    // The closing 0 makes libpq take dbname literally instead of expanding it as a connection
    // string.
    conn = ::platform::libpq().PQconnectdbParams(keys, values, 0);
    answerTimeoutSeconds = s.answerTimeoutSeconds;
    if (conn && ::platform::libpq().PQstatus(conn) == CONNECTION_OK) return std::nullopt;
    // The message belongs to the connection, so it is copied before close() frees it. A null
    // connection means libpq could not allocate one.
    std::string m = conn ? ::platform::libpq().PQerrorMessage(conn) : "out of memory";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    close();
    return m;
  }
  // Parameters travel apart from the SQL text, so their quotes need no escaping. An entry of
  // binary set to true sends that parameter as raw bytes; when the vector is shorter than params,
  // the rest go as text.
  HandoffResult exec(const char* sql, const std::vector<std::string>& params = {},
                     const std::vector<bool>& binary = {}) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (std::size_t i = 0; i < params.size(); ++i) {
      // These pointers lead into params, which must stay unchanged until the statement has ended.
      values.push_back(params[i].data());
      lengths.push_back(int(params[i].size()));
      formats.push_back(i < binary.size() && binary[i] ? 1 : 0);
    }
    // Sent and read as the cloud client does: a server that stops answering
    // ends the statement after the answer time-out, its connection closed.
    HandoffResult result(cloud::execWithAnswerTimeout(conn, sql, int(params.size()), values.data(), lengths.data(),
                                                      formats.data(), 0, answerTimeoutSeconds, &stalled));
    if (!stalled.empty()) {
      result.failure = stalled;
      // close() sets conn to null, which makes the next connect() build a new connection.
      close();
    } else if (!result.r) {
      std::string m = conn ? ::platform::libpq().PQerrorMessage(conn) : "no connection";
      while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
      result.failure = m.empty() ? "the connection broke" : m;
    }
    return result;
  }
};

// Holds the listener thread and its stop flag. The destructor sets the flag and then joins, so the
// thread's pointer to this object stays valid until the thread has ended.
struct VXMHandoffCloud::Listener {
  std::atomic<bool> stop{false};
  std::thread thread;
  ~Listener() {
    stop.store(true);
    if (thread.joinable()) thread.join();
  }
};

// Nothing is connected here; the first call that goes through run() does it.
VXMHandoffCloud::VXMHandoffCloud(cloud::ClientSettings settings, std::string password, std::string device,
                                 std::string deviceName)
    : settings_(std::move(settings)),
      password_(std::move(password)),
      device_(std::move(device)),
      deviceName_(std::move(deviceName)),
      session_(std::make_unique<Session>()) {}

// Ends the listener thread first, while everything its onChange may use still exists.
VXMHandoffCloud::~VXMHandoffCloud() { listener_.reset(); }

// Returns nothing on success. The body can run twice, so it must fill its results after its
// statement has succeeded, or a repeat would add them again. It must not call run() itself,
// because mu_ is not recursive.
std::optional<std::string> VXMHandoffCloud::run(const std::function<std::optional<std::string>(Session&)>& body) {
  std::lock_guard lock(mu_);
  // exchange() reads and clears the flag in one step, so one lost link closes this connection
  // once, and a loss reported later counts for the next call.
  if (linkLost_->exchange(false)) session_->close();
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A failed connect ends the call at once; the second attempt is for connections that broke
    // during the body.
    if (auto error = session_->connect(settings_, password_)) return error;
    auto error = body(*session_);
    // A connection that died since its last use is made again once; one
    // given up on for not answering is not tried again here (that would
    // double the wait), the next call connects afresh.
    if (error && session_->stalled.empty() && ::platform::libpq().PQstatus(session_->conn) != CONNECTION_OK &&
        attempt == 0) {
      session_->close();
      continue;
    }
    return error;
  }
  return std::string("no connection");
}

std::optional<std::string> VXMHandoffCloud::publish(const VXMHandoffActivity& activity) {
  return run([&](Session& s) -> std::optional<std::string> {
    auto r = s.exec("SELECT cloud.handoff_publish($1, $2, $3, $4, $5::jsonb, $6::boolean)",
        {device_, deviceName_, activity.type, activity.title, VXMHandoffRules::encodeUserInfo(activity.userInfo),
         activity.supportsContinuationStreams ? "true" : "false"});
    if (!r.ok()) return r.error();
    return std::nullopt;
  });
}

std::optional<std::string> VXMHandoffCloud::resign() {
  return run([&](Session& s) -> std::optional<std::string> {
    auto r = s.exec("SELECT cloud.handoff_resign($1)", {device_});
    if (!r.ok()) return r.error();
    return std::nullopt;
  });
}

// A failure gives an empty list and writes *error; on success *error is left as it was.
std::vector<VXMHandoffCloud::Offer> VXMHandoffCloud::offers(std::string* error) {
  std::vector<Offer> out;
  auto failed = run([&](Session& s) -> std::optional<std::string> {
    // The time comes as seconds since 1970, which strtod can read. Ordering by device as well
    // keeps rows with equal times in a stable order.
    auto r = s.exec(
        "SELECT device, device_name, activity_type, title, user_info::text, streams, "
        "extract(epoch FROM updated_at)::float8 FROM cloud.handoff_activities WHERE device <> $1 "
        "ORDER BY updated_at DESC, device",
        {device_});
    if (!r.ok()) return r.error();
    for (int i = 0; i < r.rows(); ++i) {
      auto info = VXMHandoffRules::decodeUserInfo(r.text(i, 4));
      if (!info) continue;  // a row no device of ours wrote
      Offer o;
      o.device = r.text(i, 0);
      o.deviceName = r.text(i, 1);
      o.activity.type = r.text(i, 2);
      o.activity.title = r.text(i, 3);
      o.activity.userInfo = std::move(*info);
      // PostgreSQL writes a boolean as "t" or "f" in text form.
      o.activity.supportsContinuationStreams = r.text(i, 5) == "t";
      o.updatedAt = std::strtod(r.text(i, 6).c_str(), nullptr);
      // A row whose names or sizes lie is no offer: nothing of it is shown or opened.
      if (auto why = VXMHandoffRules::refusal(o.activity, o.deviceName)) {
        tolvendi::ALog.generic_log("handoff: an activity of another computer is refused \u2014 it carries " + *why,
                                   tolvendi::tlog_level::warning);
        continue;
      }
      out.push_back(std::move(o));
    }
    return std::nullopt;
  });
  if (failed && error) *error = *failed;
  return out;
}

// Reads the whole list and picks from it, so a device whose row was left out gives none without an
// error text.
std::optional<VXMHandoffCloud::Offer> VXMHandoffCloud::offerOf(const std::string& device, std::string* error) {
  for (Offer& o : offers(error))
    if (o.device == device) return std::move(o);
  return std::nullopt;
}

std::optional<std::string> VXMHandoffCloud::requestStream(const std::string& publisher, std::string* error) {
  // Made outside the body, so that a repeated attempt asks with the same id.
  const std::string id = handoffStreamId();
  auto failed = run([&](Session& s) -> std::optional<std::string> {
    auto r = s.exec("SELECT cloud.handoff_request($1, $2, $3)",
                    {id, publisher, device_});
    if (!r.ok()) return r.error();
    return std::nullopt;
  });
  if (failed) {
    if (error) *error = *failed;
    return std::nullopt;
  }
  return id;
}

std::vector<std::string> VXMHandoffCloud::takeRequests(std::string* error) {
  std::vector<std::string> out;
  auto failed = run([&](Session& s) -> std::optional<std::string> {
    auto r = s.exec("SELECT cloud.handoff_take_requests($1)", {device_});
    if (!r.ok()) return r.error();
    // Reached when the claiming statement succeeded, so the list holds ids claimed for this
    // device; the caller has to serve them.
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
    return std::nullopt;
  });
  if (failed && error) *error = *failed;
  return out;
}

namespace {

// Writes a stream as rows numbered by the caller's sequence.
class HandoffCloudSink : public VXMHandoffStreamSink {
 public:
  HandoffCloudSink(VXMHandoffCloud& cloud, std::function<std::optional<std::string>(
                                               const std::function<std::optional<std::string>(VXMHandoffCloud::Session&)>&)>
                                               run,
                   std::string stream)
      : run_(std::move(run)), stream_(std::move(stream)) {
    (void)cloud;
  }
  bool append(std::int64_t sequence, std::string_view chunk) override {
    // run_ returns an error text or nothing, so the negation turns "no error" into true. The third
    // parameter is flagged binary: the chunk goes out as raw bytes, zero bytes included.
    return !run_([&](VXMHandoffCloud::Session& s) -> std::optional<std::string> {
      auto r = s.exec("SELECT cloud.handoff_append($1, $2::bigint, $3::bytea)",
                      {stream_, std::to_string(sequence), std::string(chunk)}, {false, false, true});
      if (!r.ok()) return r.error();
      return std::nullopt;
    });
  }
  // The end mark is an empty row numbered -1, which cannot meet a chunk because
  // VXMHandoffStream::write() counts from 0.
  bool finish() override { return append(-1, {}); }

 private:
  std::function<std::optional<std::string>(const std::function<std::optional<std::string>(VXMHandoffCloud::Session&)>&)>
      run_;
  std::string stream_;
};

// Reads a stream chunk by chunk. next_ is the number of the chunk wanted next and the sole reading
// position.
class HandoffCloudSource : public VXMHandoffStreamSource {
 public:
  using Run =
      std::function<std::optional<std::string>(const std::function<std::optional<std::string>(VXMHandoffCloud::Session&)>&)>;
  HandoffCloudSource(Run run, std::string stream) : run_(std::move(run)), stream_(std::move(stream)) {}
  ~HandoffCloudSource() override {
    // Asks the database to close the stream whether or not it was read to its end. A failure is
    // dropped, since a destructor has nobody to report it to.
    run_([&](VXMHandoffCloud::Session& s) -> std::optional<std::string> {
      s.exec("SELECT cloud.handoff_close($1)", {stream_});
      return std::nullopt;
    });
  }
  // Looks once and returns without waiting for a chunk to arrive; the caller paces the polls.
  Poll next() override {
    Poll poll;
    auto failed = run_([&](VXMHandoffCloud::Session& s) -> std::optional<std::string> {
      // Descending order puts the wanted chunk before the end mark: with next_ 3 and rows 3 and -1
      // present, row 3 comes back. The mark is returned when chunk 3 is not there.
      auto r = s.exec("SELECT seq, bytes FROM cloud.handoff_chunks WHERE stream = $1 AND (seq = $2::bigint OR seq = -1) "
                      "ORDER BY seq DESC LIMIT 1",
                      {stream_, std::to_string(next_)});
      if (!r.ok()) return r.error();
      if (r.rows() == 0) return std::nullopt;
      const long long seq = std::atoll(::platform::libpq().PQgetvalue(r.r, 0, 0));
      if (seq == -1) {
        // The end mark: the end once every chunk before it was read.
        auto more = s.exec("SELECT count(*) FROM cloud.handoff_chunks WHERE stream = $1 AND seq >= $2::bigint",
                           {stream_, std::to_string(next_)});
        if (!more.ok()) return more.error();
        // A chunk can land between the two statements. The count is then not 0, no end is
        // reported, and the next poll reads that chunk.
        if (more.text(0, 0) == "0") poll.kind = Poll::Kind::end;
        return std::nullopt;
      }
      std::size_t length = 0;
      // The column arrives in bytea's text form. libpq decodes it into memory of its own, which is
      // copied and then released with PQfreemem.
      unsigned char* bytes = ::platform::libpq().PQunescapeBytea(reinterpret_cast<const unsigned char*>(::platform::libpq().PQgetvalue(r.r, 0, 1)), &length);
      if (!bytes) return std::string("unreadable chunk");
      poll.kind = Poll::Kind::chunk;
      poll.bytes.assign(reinterpret_cast<const char*>(bytes), length);
      ::platform::libpq().PQfreemem(bytes);
      // Advanced once the bytes are copied, so a failed poll asks for the same chunk again.
      ++next_;
      return std::nullopt;
    });
    if (failed) {
      poll.kind = Poll::Kind::failed;
      poll.error = *failed;
    }
    return poll;
  }

 private:
  Run run_;
  std::string stream_;
  long long next_ = 0;
};

}  // namespace

// The sink, like the source below, keeps a pointer to this object through the lambda and must be
// destroyed before it.
std::unique_ptr<VXMHandoffStreamSink> VXMHandoffCloud::sink(const std::string& stream) {
  return std::make_unique<HandoffCloudSink>(*this, [this](const auto& body) { return run(body); }, stream);
}

std::unique_ptr<VXMHandoffStreamSource> VXMHandoffCloud::source(const std::string& stream) {
  return std::make_unique<HandoffCloudSource>([this](const auto& body) { return run(body); }, stream);
}

void VXMHandoffCloud::listen(std::function<void()> onChange) {
  // Joins the old thread before a new one starts, so two listeners do not call onChange at the
  // same time. For the same reason listen() must not be called from onChange, whose thread it
  // would join.
  listener_.reset();
  listener_ = std::make_unique<Listener>();
  Listener* l = listener_.get();
  // The thread works on copies of the settings and password and shares the flag, so it needs no
  // lock on mu_.
  l->thread = std::thread([l, settings = settings_, password = password_, linkLost = linkLost_,
                           onChange = std::move(onChange)] {
    Session session;
    // Waits before the next connection: 1 s doubling to 30 s while it
    // fails, from 1 s again once a LISTEN was in place.
    double wait = 0;
    // Successive failures wait 1, 2, 4, 8, 16, then 30 seconds. The wait is slept in 50 ms steps
    // so that a stop is noticed soon.
    const auto pause = [&] {
      wait = wait <= 0 ? kListenFirstWait : std::min(kListenLongestWait, wait * 2);
      const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
      while (!l->stop.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    while (!l->stop.load()) {
      // A value here is an error text, so the branch is the failure.
      if (session.connect(settings, password)) {
        pause();
        continue;
      }
      // An account without a row is handled like a failed connection: close, wait and ask again.
      auto ch = session.exec("SELECT channel FROM cloud.accounts WHERE owner = current_user");
      if (!ch.ok() || ch.rows() == 0) {
        session.close();
        pause();
        continue;
      }
      const std::string channel = ch.text(0, 0);
      // LISTEN takes no parameters, so the channel name has to be written into the statement as an
      // escaped identifier.
      char* quoted = ::platform::libpq().PQescapeIdentifier(session.conn, channel.c_str(), channel.size());
      const std::string sql = std::string("LISTEN ") + (quoted ? quoted : "\"\"");
      if (quoted) ::platform::libpq().PQfreemem(quoted);
      if (!session.exec(sql.c_str()).ok()) {
        session.close();
        pause();
        continue;
      }
      wait = 0;
      // Whatever changed while nobody listened (before the first LISTEN, or
      // while the link was down): the rows are read again.
      if (onChange) onChange();
      std::string lost;
      // Blocks until stop is set, which returns true, or until the link is lost, with the reason
      // in lost.
      const bool stopped = cloud::hearNotifications(
          session.conn, settings.listenProbeSeconds, settings.answerTimeoutSeconds, l->stop,
          [&](const std::vector<std::string>& payloads) {
            // A batch leads to one onChange at most, however many "handoff" payloads it holds;
            // other payloads are passed over.
            if (onChange && std::find(payloads.begin(), payloads.end(), "handoff") != payloads.end()) onChange();
          },
          &lost);
      session.close();
      if (stopped) break;
      // The calls' connection went over the same link: the next call makes
      // it afresh instead of waiting out its answer time-out first.
      linkLost->store(true);
      tolvendi::ALog.generic_log("handoff: the listener's connection was lost \u2014 " + lost + "; connecting again",
                                 tolvendi::tlog_level::warning);
      pause();
    }
  });
}

}  // namespace vsync
