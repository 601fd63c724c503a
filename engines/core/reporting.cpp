#include "engines/core/reporting.h"

#include <deque>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace {

using Clock = std::chrono::steady_clock;

struct DebugLog {
  std::mutex mu;
  std::deque<VXMDebugLogLine> lines;
  std::string lastTag, lastMessage;
  Clock::time_point lastTime{};
  bool any = false;
};

DebugLog& debug_log() {
  static DebugLog* log = new DebugLog();  // never destroyed: reporters may run during exit
  return *log;
}

using ReportKey = std::tuple<std::string, std::optional<std::string>, std::optional<int64_t>, std::string>;

struct Reporter {
  std::mutex mu;
  std::function<void(const VXMErrorReport&)> sender;
  // Reports handed to the sender, oldest first, with when they went.
  std::deque<std::pair<ReportKey, Clock::time_point>> sent;
  std::set<std::string> deadPaths;
};

Reporter& reporter() {
  static Reporter* r = new Reporter();
  return *r;
}

constexpr auto kDebugRepeatWindow = std::chrono::seconds(1);
constexpr auto kReportRepeatWindow = std::chrono::seconds(60);
constexpr std::size_t kRememberedReports = 200;

}  // namespace

void vxmDebugLog(std::string_view tag, std::string_view message) {
  DebugLog& log = debug_log();
  const Clock::time_point now = Clock::now();
  {
    std::lock_guard<std::mutex> lock(log.mu);
    if (log.any && log.lastTag == tag && log.lastMessage == message && now - log.lastTime < kDebugRepeatWindow) return;
    log.any = true;
    log.lastTag.assign(tag);
    log.lastMessage.assign(message);
    log.lastTime = now;
    log.lines.push_back({std::chrono::system_clock::now(), std::string(tag), std::string(message)});
    while (log.lines.size() > kVXMDebugLogCapacity) log.lines.pop_front();
  }
  if (tolvendi::ALog.logLevel() <= tolvendi::tlog_level::debug) {
    std::string line;
    line.reserve(tag.size() + message.size() + 3);
    line.append("[").append(tag).append("] ").append(message);
    tolvendi::ALog.generic_log(line, tolvendi::tlog_level::debug);
  }
}

std::vector<VXMDebugLogLine> vxm_debug_log_lines() {
  DebugLog& log = debug_log();
  std::lock_guard<std::mutex> lock(log.mu);
  return {log.lines.begin(), log.lines.end()};
}

namespace {

struct LogFileWriter {
  std::mutex mu;
  std::function<void(std::string_view, std::string_view)> write;
};

LogFileWriter& log_file_writer() {
  static LogFileWriter* w = new LogFileWriter();
  return *w;
}

}  // namespace

void vxmLogFileWrite(std::string_view tag, std::string_view message) {
  vxmDebugLog(tag, message);
  LogFileWriter& w = log_file_writer();
  std::function<void(std::string_view, std::string_view)> write;
  {
    std::lock_guard<std::mutex> lock(w.mu);
    write = w.write;
  }
  if (write) write(tag, message);
}

void vxm_set_log_file_writer(std::function<void(std::string_view tag, std::string_view message)> writer) {
  LogFileWriter& w = log_file_writer();
  std::lock_guard<std::mutex> lock(w.mu);
  w.write = std::move(writer);
}

void reportErrorRemotely(std::string_view message, const std::optional<std::string>& source,
                         std::optional<int64_t> line, std::string_view category) {
  std::string text;
  text.append("[").append(category).append("] ").append(message);
  vxmDebugLog("ERROR", text);

  Reporter& r = reporter();
  std::function<void(const VXMErrorReport&)> sender;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    if (!r.sender) return;
    const Clock::time_point now = Clock::now();
    ReportKey key{std::string(message), source, line, std::string(category)};
    for (const auto& [k, when] : r.sent)
      if (k == key && now - when < kReportRepeatWindow) return;
    r.sent.emplace_back(std::move(key), now);
    while (r.sent.size() > kRememberedReports) r.sent.pop_front();
    sender = r.sender;
  }
  sender(VXMErrorReport{std::string(message), source, line, std::string(category)});
}

void vxm_set_error_report_sender(std::function<void(const VXMErrorReport&)> sender) {
  Reporter& r = reporter();
  std::lock_guard<std::mutex> lock(r.mu);
  r.sender = std::move(sender);
  r.sent.clear();
}

void reportDeadPath(std::string_view key, const std::optional<std::string>& /*detail*/,
                    const std::optional<std::string>& tool) {
  const std::string trimmed = tolvendi::trim(key);
  if (trimmed.empty()) return;
  {
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.mu);
    if (!r.deadPaths.insert(trimmed).second) return;
  }
  std::string text = "dead-path: " + trimmed;
  if (tool) text.append(" [tool:").append(*tool).append("]");
  tolvendi::ALog.generic_log(text, tolvendi::tlog_level::warning);
  reportErrorRemotely(text + " (gputest)", std::nullopt, std::nullopt, "dead-path");
}

bool vxm_dead_path_reported(std::string_view key) {
  const std::string trimmed = tolvendi::trim(key);
  Reporter& r = reporter();
  std::lock_guard<std::mutex> lock(r.mu);
  return r.deadPaths.count(trimmed) != 0;
}
