// The remote error reporter's sending side: error reports of the engines,
// the shell and the web editor page leave as one JSON POST each, at once,
// while "Send diagnostic logs automatically" is on and a backend address is
// set; a report that fails is lost. The keys, the once-a-minute rule and the
// twelve-a-minute limit are the engines' reporter's (engines/core/reporting.h);
// this side installs the sender and adds the previous launch's crash, the
// web page's errors and the health check (GET "/health" every 600 s).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

struct VXMErrorReport;

// Installs the sender into the engines' reporter, and reportScriptError as
// its script-error sender (main thread). Once is enough; again starts its
// rate limit afresh. Reports made off the main
// thread obey the switch as last read there and leave through the main queue.
void installRemoteErrorReporter();
// Whether an error report may leave now: the switch is on and the backend
// address is set and safe.
bool remoteErrorReportsEnabled();

// The JSON of an error report: type "error", the application's facts,
// "message" (the report's text), "ts", "context" (host, channel, version,
// appName, repo, engine) and "stack" when one was given.
nlohmann::json errorReportJSON(const VXMErrorReport& report, const std::string& host);
// POSTs the report (Content-Type and X-Api-Key only, 75 s) off the calling
// thread; the answer is ignored. Nothing without a usable address.
void postErrorReport(const nlohmann::json& report);

// The previous launch's crash text: "native crash: " + its first non-empty
// line (trimmed of blanks), the whole text as stack, source "native-crash".
void reportPreviousCrash(const std::string& text);
// A web editor page's error text (main thread): never one holding "JSERR";
// its own rate limit (the text is the key); channel "native-log".
void reportScriptError(const std::string& text, const std::string& host);

// The health check: with a usable address at this moment, GET "/health" at
// once and then every 600 s on the main queue; a second start does nothing.
void startHealthPing();
bool healthPingScheduled();
