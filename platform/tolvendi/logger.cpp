/*
 * Filters, labels and forwards log lines to the process-wide unified log, and exports recent ones
 * to a text file. A line first passes the inline level check in generic_log, then write picks its
 * word and log type from one table and hands it on. configure changes the shared minimum level at
 * run time through atomics. The export logs its own marker lines, reads entries back from the same
 * log, and reports success or failure through generic_log again.
 */
#include "platform/tolvendi/logger.h"

#include <string>

#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/tolvendi/utf8.h"

namespace tolvendi {

namespace {

struct LevelForm {
  std::string_view word;  // put before the text, with one blank
  platform::LogType type;
};

// Indexed by the numeric value of tlog_level, so the rows must keep the enum's order: warning is 3
// and finds "WARN". The empty word at index 2 marks lines that go out unprefixed.
constexpr LevelForm kForms[] = {
    {"DEBUG", platform::LogType::debug},   {"INFO", platform::LogType::info},
    {"", platform::LogType::standard},     {"WARN", platform::LogType::error},
    {"ERR", platform::LogType::error},     {"CRIT", platform::LogType::fault},
    {"FAULT", platform::LogType::fault},
};

}  // namespace

std::optional<tlog_level> tlog_level_from_raw(long long raw) {
  // The bound is the highest enumerator, fault = 6; write relies on it when indexing kForms.
  if (raw < 0 || raw > 6) return std::nullopt;
  return static_cast<tlog_level>(raw);
}

std::optional<tapp_env> tapp_env_from_raw(std::string_view raw) {
  if (raw == "dev") return tapp_env::dev;
  if (raw == "prd") return tapp_env::prd;
  return std::nullopt;
}

std::string_view raw_value(tapp_env env) { return env == tapp_env::prd ? "prd" : "dev"; }

// The two relaxed stores are independent, so a concurrent reader may briefly see the new
// environment with the old level. For prd the level becomes base (2), which drops debug (0) and
// info (1).
void TLogger::configure(tapp_env env) noexcept {
  env_.store(static_cast<std::uint8_t>(env), std::memory_order_relaxed);
  const tlog_level level = env == tapp_env::prd ? tlog_level::base : tlog_level::debug;
  level_.store(static_cast<std::uint8_t>(level), std::memory_order_relaxed);
}

void TLogger::write(std::string_view text, tlog_level level) noexcept {
  const LevelForm& form = kForms[static_cast<std::size_t>(level)];
  platform::UnifiedLog& log = platform::UnifiedLog::shared();
  // Asked before the line is built, so a switched-off type costs no allocation.
  if (!log.is_enabled(form.type)) return;
  if (form.word.empty()) {
    log.write(form.type, text);
    return;
  }
  try {
    std::string line;
    line.reserve(form.word.size() + 1 + text.size());
    line.append(form.word).append(1, ' ').append(text);
    log.write(form.type, line);
  } catch (...) {
    // Out of memory: the line is lost, the caller goes on.
  }
}

std::vector<platform::LogEntry> TLogger::retrieve_log_entries(
    std::optional<platform::TimePoint> start, const std::function<bool(const platform::LogEntry&)>& keep) const {
  return platform::UnifiedLog::shared().entries(start, keep);
}

std::optional<std::string> TLogger::return_log_entries_fileUrl(platform::TimePoint moment) {
  generic_log("Testing Error", tlog_level::error);
  generic_log("Testing normal", tlog_level::info);
  generic_log("Testing debug", tlog_level::debug);

  const auto support = platform::app_folders().support_logs;
  if (!support) return std::nullopt;
  // The name resolves to one second: two moments within the same second share a folder, and the
  // later export replaces the earlier file.
  const std::filesystem::path folder = *support / platform::format_local_time(moment, "%m%d%Y-%H%M%S");
  const std::filesystem::path file = folder / "log.txt";

  std::string text;
  for (const platform::LogEntry& e : retrieve_log_entries(moment - std::chrono::hours(1)))
    text.append(e.message).append(" \n\n");

  std::error_code ec = platform::create_folders(folder);
  // Attempted only once the folder exists; ec then holds whichever step failed first.
  if (!ec) ec = platform::write_file_atomic(file, text);
  if (ec) {
    generic_log("Error! " + ec.message() + " (" + file.string() + ")", tlog_level::error);
    return std::nullopt;
  }
  // Keeping "/" leaves the path separators readable while a blank becomes %20. The returned value
  // is the plain path, not this URL.
  generic_log("Log created at: file://" + utf8::percent_encoded(file.string(), "/"), tlog_level::info);
  return file.string();
}

}  // namespace tolvendi
