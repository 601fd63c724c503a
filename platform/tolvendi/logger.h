// The levelled logger of the whole application: one TLogger, ALog, through
// which every layer writes its diagnostic lines.
//
//   ALog.generic_log("opened " + name, tlog_level::info);
//
// A line below the minimum level costs one comparison. A line that passes gets
// its level word and goes to the process log (platform/core/unified_log.h):
// the in-process store that the support export reads, and stderr. vxm shows
// only the warnings and errors on stderr (all with --verbose) and keeps every
// line in its launch's log file ("latest.log", tag "LOG") as well.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/unified_log.h"

namespace tolvendi {

enum class tlog_level : std::uint8_t { debug = 0, info = 1, base = 2, warning = 3, error = 4, critical = 5, fault = 6 };

// 0 to 6 give their level; any other number gives none.
std::optional<tlog_level> tlog_level_from_raw(long long raw);

enum class tapp_env : std::uint8_t { dev, prd };

// Exactly "dev" or "prd" (case-sensitive); anything else gives none.
std::optional<tapp_env> tapp_env_from_raw(std::string_view raw);
std::string_view raw_value(tapp_env env);

class TLogger {
 public:
  constexpr TLogger() = default;
  TLogger(const TLogger&) = delete;
  TLogger& operator=(const TLogger&) = delete;

  // dev writes every level; prd drops debug and info.
  void configure(tapp_env env) noexcept;
  tapp_env env() const noexcept { return static_cast<tapp_env>(env_.load(std::memory_order_relaxed)); }
  tlog_level logLevel() const noexcept { return static_cast<tlog_level>(level_.load(std::memory_order_relaxed)); }

  // Writes text at level: nothing when level is below logLevel() or the log
  // has the level's type switched off. Never fails; safe from any thread.
  void generic_log(std::string_view text, tlog_level level) noexcept {
    if (static_cast<std::uint8_t>(level) < level_.load(std::memory_order_relaxed)) return;
    write(text, level);
  }

  void log_verbose(std::string_view text) noexcept { generic_log(text, tlog_level::debug); }
  void xdebug(std::string_view text) noexcept { generic_log(text, tlog_level::debug); }
  void xinfo(std::string_view text) noexcept { generic_log(text, tlog_level::info); }
  // log_info writes at base, not at info: it passes in production.
  void log_info(std::string_view text) noexcept { generic_log(text, tlog_level::base); }
  void xbase(std::string_view text) noexcept { generic_log(text, tlog_level::base); }
  void log_warn(std::string_view text) noexcept { generic_log(text, tlog_level::warning); }
  void xwarning(std::string_view text) noexcept { generic_log(text, tlog_level::warning); }
  void log_error(std::string_view text) noexcept { generic_log(text, tlog_level::error); }
  void xerror(std::string_view text) noexcept { generic_log(text, tlog_level::error); }
  void xcritical(std::string_view text) noexcept { generic_log(text, tlog_level::critical); }
  void xfault(std::string_view text) noexcept { generic_log(text, tlog_level::fault); }

  // This process's entries, oldest first, from start on (all without it),
  // filtered by keep when given.
  std::vector<platform::LogEntry> retrieve_log_entries(
      std::optional<platform::TimePoint> start = std::nullopt,
      const std::function<bool(const platform::LogEntry&)>& keep = {}) const;

  // Writes this process's entries of the hour before moment to
  // <support logs>/<MMddyyyy-HHmmss of moment>/log.txt (each message followed
  // by " \n\n"), replacing the file whole, and answers its path. Answers
  // nothing when there is no support-logs folder (no line logged) or when the
  // folder or the file cannot be written ("Error! " and the reason logged at
  // error). Three marker lines go through the level filter first.
  std::optional<std::string> return_log_entries_fileUrl(platform::TimePoint moment);

 private:
  void write(std::string_view text, tlog_level level) noexcept;

  std::atomic<std::uint8_t> level_{0};
  std::atomic<std::uint8_t> env_{0};
};

// The one logger of the process; it writes every level until configured.
inline constinit TLogger ALog;

}  // namespace tolvendi
