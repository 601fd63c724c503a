/*
 * Runs one libpq statement without blocking, and on top of that a loop that listens for
 * notifications and probes a silent link with the same call. Both drive the connection by hand:
 * flush, consume input, then wait in poll, with silence measured on the steady clock so a change
 * of the wall clock cannot stretch or cut a limit. The connection must have no other user while
 * either function runs.
 */
#include "platform/cloud/answer_timeout.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/cloud/libpq_library.h"

namespace cloud {

PGresult* execWithAnswerTimeout(PGconn* conn, const char* sql, int paramCount, const char* const* values,
                                const int* lengths, const int* formats, int resultFormat, int answerTimeoutSeconds,
                                std::string* stalled) {
  if (stalled) stalled->clear();
  const auto& pq = ::platform::libpq();
  if (answerTimeoutSeconds <= 0 || !conn)
    return pq.PQexecParams(conn, sql, paramCount, nullptr, values, lengths, formats, resultFormat);
  // In non-blocking mode PQflush reports unsent bytes instead of waiting for the socket, so a
  // large parameter cannot hold the thread here.
  if (pq.PQsetnonblocking(conn, 1) != 0 ||
      !pq.PQsendQueryParams(conn, sql, paramCount, nullptr, values, lengths, formats, resultFormat))
    return nullptr;
  const auto quiet = std::chrono::seconds(answerTimeoutSeconds);
  const auto start = std::chrono::steady_clock::now();
  auto heard = start;
  PGresult* last = nullptr;
  for (;;) {
    const int flushed = pq.PQflush(conn);
    if (flushed < 0) break;
    const bool busy = flushed > 0;
    // Read what came even while sending, so that a server that answers
    // early (an error) is never left blocked on a full socket.
    if (!pq.PQconsumeInput(conn)) break;
    if (!busy) {
      // PQgetResult would block while a result is still incomplete, so it is called only when
      // PQisBusy says no. Its null marks the end of the statement, and only on that path is the
      // connection put back into blocking mode for reuse.
      while (!pq.PQisBusy(conn)) {
        PGresult* next = pq.PQgetResult(conn);
        if (!next) {
          pq.PQsetnonblocking(conn, 0);
          return last;
        }
        // The last result of the statement is its answer (an error ends it).
        if (last) pq.PQclear(last);
        last = next;
      }
    }
    const auto now = std::chrono::steady_clock::now();
    // With answerTimeoutSeconds 10 the call ends after 10 s of silence, or after 40 s in all even
    // if something keeps arriving.
    if (now - heard >= quiet || now - start >= 4 * quiet) {
      if (last) pq.PQclear(last);
      if (stalled) *stalled = "the server did not answer for " + std::to_string(answerTimeoutSeconds) + " s";
      return nullptr;
    }
    const auto left = std::min(quiet - (now - heard), 4 * quiet - (now - start));
    pollfd p{pq.PQsocket(conn), static_cast<short>(POLLIN | (busy ? POLLOUT : 0)), 0};
    // A remainder under a millisecond would round down to 0 and make poll spin, hence the floor of
    // 1. The wait is also cut to 1000 ms a turn.
    const int waitMs = static_cast<int>(
        std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    const int n = ::poll(&p, 1, std::min(waitMs, 1000));
    if (n < 0 && errno != EINTR) break;
    // Readiness to write counts too while bytes are unsent, so a slow upload that still moves does
    // not look like silence.
    if (n > 0) heard = std::chrono::steady_clock::now();
  }
  // The connection broke: its error, as a blocking call would have given.
  if (last) pq.PQclear(last);
  return nullptr;
}

namespace {

std::string answerTimeoutConnectionError(PGconn* conn) {
  std::string m = conn ? ::platform::libpq().PQerrorMessage(conn) : "no connection";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m.empty() ? "the connection broke" : m;
}

void answerTimeoutTakeNotes(PGconn* conn, const std::function<void(const std::vector<std::string>&)>& onNotes) {
  const auto& pq = ::platform::libpq();
  std::vector<std::string> payloads;
  // PQnotifies hands over ownership of each note, so its payload is copied before the note is
  // freed. The callback runs after the queue is drained, once for the whole lot, and not at all
  // when there was nothing.
  while (PGnotify* note = pq.PQnotifies(conn)) {
    payloads.emplace_back(note->extra ? note->extra : "");
    pq.PQfreemem(note);
  }
  if (!payloads.empty() && onNotes) onNotes(payloads);
}

}  // namespace

bool hearNotifications(PGconn* conn, int probeSeconds, int answerTimeoutSeconds, const std::atomic<bool>& stop,
                       const std::function<void(const std::vector<std::string>& payloads)>& onNotes,
                       std::string* lost) {
  const auto& pq = ::platform::libpq();
  const auto say = [lost](std::string why) {
    if (lost) *lost = std::move(why);
    return false;
  };
  if (!conn) return say("no connection");
  auto heard = std::chrono::steady_clock::now();
  while (!stop.load()) {
    if (pq.PQstatus(conn) != CONNECTION_OK) return say(answerTimeoutConnectionError(conn));
    // The 100 ms wait bounds how long a set stop flag goes unseen while the link is quiet.
    pollfd p{pq.PQsocket(conn), POLLIN, 0};
    const int n = ::poll(&p, 1, 100);
    if (n < 0 && errno != EINTR) return say(answerTimeoutConnectionError(conn));
    if (n > 0) {
      if (!pq.PQconsumeInput(conn)) return say(answerTimeoutConnectionError(conn));
      heard = std::chrono::steady_clock::now();
      answerTimeoutTakeNotes(conn, onNotes);
      continue;
    }
    if (probeSeconds <= 0 || std::chrono::steady_clock::now() - heard < std::chrono::seconds(probeSeconds)) continue;
    std::string stalled;
    PGresult* r = execWithAnswerTimeout(conn, "SELECT 1", 0, nullptr, nullptr, nullptr, 0, answerTimeoutSeconds,
                                        &stalled);
    // The probe returns a row, so PGRES_TUPLES_OK is the one status that counts as an answer; a
    // null result covers both a time-out and a broken link, which stalled tells apart below.
    const bool answered = r && pq.PQresultStatus(r) == PGRES_TUPLES_OK;
    if (r) pq.PQclear(r);
    // Notifications that came in with the answer wait in the connection.
    answerTimeoutTakeNotes(conn, onNotes);
    if (!answered) return say(stalled.empty() ? answerTimeoutConnectionError(conn) : stalled);
    heard = std::chrono::steady_clock::now();
  }
  return true;
}

}  // namespace cloud
