// The process log: every line goes into a bounded in-process store of (time,
// type, message) that support exports read back, to stderr when its type is
// at least the terminal's threshold (every type until a program sets one: vxm
// shows only warnings and errors there unless asked), and to the sink a
// program installs (vxm's log file). The store lives as long as the process;
// nothing of it is kept after quitting but what the sink kept.
//
// Writing to stderr costs a system call, more than the whole line may cost,
// so lines reach stderr in batches from a thread of the log's own, a few
// milliseconds late; fault lines go out at once, after everything before
// them, and whatever is waiting is written when the process exits normally.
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
  // Text waiting for stderr beyond this is dropped (and counted) until the
  // stream takes it again.
  static constexpr std::size_t kMaxPendingBytes = 1u << 20;

  // The one log of the process, created on first use and never destroyed.
  static UnifiedLog& shared();

  // Every type is enabled until switched off.
  bool is_enabled(LogType type) const noexcept {
    return enabled_[static_cast<std::size_t>(type)].load(std::memory_order_relaxed);
  }
  void set_enabled(LogType type, bool on) noexcept;

  // Stores message with the current time and queues it as one line for
  // stderr. Safe from any thread; never fails towards the caller.
  void write(LogType type, std::string_view message) noexcept;

  // Lines of a type below least are kept and passed to the sink, never shown
  // on stderr (debug: every line is shown, the default).
  void set_terminal_threshold(LogType least) noexcept;
  LogType terminal_threshold() const noexcept {
    return static_cast<LogType>(terminal_.load(std::memory_order_relaxed));
  }

  // Every line from now on, and first every line stored so far, goes to sink
  // as well (once; a later call replaces it). sink runs on the writing thread,
  // outside the log's locks, and must return at once without writing to this
  // log.
  using Sink = void (*)(LogType type, std::string_view message);
  void set_sink(Sink sink);

  // Writes every line waiting for stderr now (crash handlers call it).
  void flush() noexcept;

  // The stored entries, oldest first, from since on (all without it), that
  // keep passes (all without it).
  std::vector<LogEntry> entries(std::optional<TimePoint> since = std::nullopt,
                                const std::function<bool(const LogEntry&)>& keep = {}) const;

 private:
  UnifiedLog();
  struct Store;
  std::array<std::atomic<bool>, 5> enabled_;
  std::atomic<std::uint8_t> terminal_{0};
  Store* store_;
};

}  // namespace platform
