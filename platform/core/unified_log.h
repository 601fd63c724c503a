// The process log: every line goes to stderr and into a bounded in-process
// store of (time, type, message) that support exports read back. The store
// lives as long as the process; nothing of it is kept after quitting.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/local_time.h"

namespace platform {

// The kinds of entry, least to most severe ("default" is the plain kind).
enum class LogType : std::uint8_t { debug, info, standard, error, fault };

struct LogEntry {
  TimePoint time;
  LogType type;
  std::string message;
};

class UnifiedLog {
 public:
  // Limits of the store: the oldest entries go first when either is reached.
  static constexpr std::size_t kMaxEntries = 50'000;
  static constexpr std::size_t kMaxBytes = 16u << 20;
  // A longer message is kept cut at this many bytes (stderr gets it whole).
  static constexpr std::size_t kMaxStoredMessage = 64u << 10;

  // The one log of the process, created on first use and never destroyed.
  static UnifiedLog& shared();

  // Every type is enabled until switched off.
  bool is_enabled(LogType type) const noexcept {
    return enabled_[static_cast<std::size_t>(type)].load(std::memory_order_relaxed);
  }
  void set_enabled(LogType type, bool on) noexcept;

  // Writes message as one line to stderr and stores it with the current time.
  // Safe from any thread; never fails towards the caller.
  void write(LogType type, std::string_view message) noexcept;

  // The stored entries, oldest first, from since on (all without it), that
  // keep passes (all without it).
  std::vector<LogEntry> entries(std::optional<TimePoint> since = std::nullopt,
                                const std::function<bool(const LogEntry&)>& keep = {}) const;

 private:
  UnifiedLog();
  struct Store;
  std::array<std::atomic<bool>, 5> enabled_;
  Store* store_;
};

}  // namespace platform
