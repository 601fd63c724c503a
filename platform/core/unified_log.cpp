#include "platform/core/unified_log.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

void write_stderr(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed or broken stream: the lines are in the store
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

struct UnifiedLog::Store {
  mutable std::mutex mu;
  std::deque<LogEntry> entries;
  std::size_t bytes = 0;
  // Lines waiting for stderr, and how many did not fit.
  std::string pending;
  std::size_t dropped = 0;
  bool pump_sleeping = false;
  UnifiedLog::Sink sink = nullptr;  // set and read under mu
  std::condition_variable wake;
  std::mutex out_mu;  // one writer to stderr at a time, in order

  void pump() {
    for (;;) {
      {
        std::unique_lock lock(mu);
        pump_sleeping = true;
        wake.wait(lock, [&] { return !pending.empty(); });
        pump_sleeping = false;
      }
      // Let a burst gather into one write.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      flush();
    }
  }

  void flush() {
    std::lock_guard out(out_mu);
    std::string text;
    std::size_t lost = 0;
    {
      std::lock_guard lock(mu);
      text.swap(pending);
      std::swap(lost, dropped);
    }
    if (lost) text += "(" + std::to_string(lost) + " log lines were not shown here)\n";
    write_stderr(text);
  }
};

UnifiedLog::UnifiedLog() : store_(new Store) {
  for (auto& e : enabled_) e.store(true, std::memory_order_relaxed);
  std::thread([s = store_] { s->pump(); }).detach();
  std::atexit([] { UnifiedLog::shared().flush(); });
}

UnifiedLog& UnifiedLog::shared() {
  static UnifiedLog* log = new UnifiedLog;  // never destroyed: lines may come while the process ends
  return *log;
}

void UnifiedLog::set_enabled(LogType type, bool on) noexcept {
  enabled_[static_cast<std::size_t>(type)].store(on, std::memory_order_relaxed);
}

void UnifiedLog::set_terminal_threshold(LogType least) noexcept {
  terminal_.store(static_cast<std::uint8_t>(least), std::memory_order_relaxed);
}

void UnifiedLog::set_sink(Sink sink) {
  std::vector<LogEntry> earlier;
  {
    std::lock_guard lock(store_->mu);
    earlier.assign(store_->entries.begin(), store_->entries.end());
    store_->sink = sink;
  }
  if (sink)
    for (const LogEntry& e : earlier) sink(e.type, e.message);
}

void UnifiedLog::write(LogType type, std::string_view message) noexcept {
  try {
    LogEntry entry{Clock::now(), type, std::string(message.substr(0, kMaxStoredMessage))};
    const std::size_t size = entry.message.size() + sizeof(LogEntry);
    const bool shown = static_cast<std::uint8_t>(type) >= terminal_.load(std::memory_order_relaxed);
    bool wake = false;
    Sink sink = nullptr;
    {
      std::lock_guard lock(store_->mu);
      store_->entries.push_back(std::move(entry));
      store_->bytes += size;
      while (store_->entries.size() > kMaxEntries || store_->bytes > kMaxBytes) {
        store_->bytes -= store_->entries.front().message.size() + sizeof(LogEntry);
        store_->entries.pop_front();
      }
      sink = store_->sink;
      if (shown) {
        if (store_->pending.size() + message.size() < kMaxPendingBytes) {
          wake = store_->pending.empty() && store_->pump_sleeping;
          store_->pending.append(message).append(1, '\n');
        } else {
          ++store_->dropped;
        }
      }
    }
    if (sink) sink(type, message);
    if (wake) store_->wake.notify_one();
    if (type == LogType::fault) flush();
  } catch (...) {
    // Out of memory: the line is lost, the caller goes on.
  }
}

void UnifiedLog::flush() noexcept {
  try {
    store_->flush();
  } catch (...) {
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
