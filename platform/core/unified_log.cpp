#include "platform/core/unified_log.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>

namespace platform {

struct UnifiedLog::Store {
  mutable std::mutex mu;
  std::deque<LogEntry> entries;
  std::size_t bytes = 0;
};

UnifiedLog::UnifiedLog() : store_(new Store) {
  for (auto& e : enabled_) e.store(true, std::memory_order_relaxed);
}

UnifiedLog& UnifiedLog::shared() {
  static UnifiedLog* log = new UnifiedLog;  // never destroyed: lines may come while the process ends
  return *log;
}

void UnifiedLog::set_enabled(LogType type, bool on) noexcept {
  enabled_[static_cast<std::size_t>(type)].store(on, std::memory_order_relaxed);
}

void UnifiedLog::write(LogType type, std::string_view message) noexcept {
  // One writev per line, so lines from several threads never interleave.
  iovec parts[2] = {{const_cast<char*>(message.data()), message.size()}, {const_cast<char*>("\n"), 1}};
  while (::writev(STDERR_FILENO, parts, 2) < 0 && errno == EINTR) {
  }
  try {
    LogEntry entry{Clock::now(), type, std::string(message.substr(0, kMaxStoredMessage))};
    const std::size_t size = entry.message.size() + sizeof(LogEntry);
    std::lock_guard lock(store_->mu);
    store_->entries.push_back(std::move(entry));
    store_->bytes += size;
    while (store_->entries.size() > kMaxEntries || store_->bytes > kMaxBytes) {
      store_->bytes -= store_->entries.front().message.size() + sizeof(LogEntry);
      store_->entries.pop_front();
    }
  } catch (...) {
    // Out of memory: the line reached stderr and is not stored.
  }
}

std::vector<LogEntry> UnifiedLog::entries(std::optional<TimePoint> since,
                                          const std::function<bool(const LogEntry&)>& keep) const {
  std::vector<LogEntry> out;
  {
    // Arrival order need not follow the clock across threads: every entry is
    // looked at.
    std::lock_guard lock(store_->mu);
    for (const LogEntry& e : store_->entries)
      if (!since || e.time >= *since) out.push_back(e);
  }
  // The filter runs outside the lock, so it may log.
  if (keep) std::erase_if(out, [&](const LogEntry& e) { return !keep(e); });
  return out;
}

}  // namespace platform
