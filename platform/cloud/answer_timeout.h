// One statement sent and its answer read without blocking, so that a server
// (or a link) that stops answering without closing ends the call instead of
// holding its thread: the cloud client and Handoff's connection both run
// their statements through it.
#pragma once

#include <libpq-fe.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace cloud {

// Runs sql with its parameters (as PQexecParams takes them) on conn and
// answers the statement's last result, owned by the caller. With
// answerTimeoutSeconds > 0 the call gives up after that long without a byte
// from the server (and after four times that in all): it then answers null
// with *stalled saying why, and the connection must be closed (its protocol
// state is unknown). A broken connection answers null with *stalled empty
// (the connection's error says what happened). answerTimeoutSeconds <= 0
// waits for ever.
PGresult* execWithAnswerTimeout(PGconn* conn, const char* sql, int paramCount, const char* const* values,
                                const int* lengths, const int* formats, int resultFormat, int answerTimeoutSeconds,
                                std::string* stalled);

// Hears a connection that LISTENs, handing the payloads of the
// notifications each read brought to onNotes (once a read, on the caller's
// thread), until stop is set or the connection is lost. A link can stop passing bytes without closing (a dropped route, a
// stalled proxy): when nothing came from the server for probeSeconds (> 0),
// the connection is asked "SELECT 1" under the answer time-out, so such a
// link is found within probeSeconds and that time-out instead of never.
// Answers true when stopped; false when the connection broke or stopped
// answering, *lost saying why (the caller closes it: its protocol state is
// unknown).
bool hearNotifications(PGconn* conn, int probeSeconds, int answerTimeoutSeconds, const std::atomic<bool>& stop,
                       const std::function<void(const std::vector<std::string>& payloads)>& onNotes,
                       std::string* lost);

}  // namespace cloud
