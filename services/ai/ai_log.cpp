/*
 * Sends the assistant's log lines to ALog and to two replaceable callbacks, an observer for
 * levelled lines and a sink for log-file lines. Both callbacks sit in function-local statics
 * guarded by one mutex, and while one is empty its lines are simply not passed on.
 */
#include "services/ai/ai_log.h"

#include <mutex>
#include <string>
#include <utility>

namespace {

std::mutex& aiLogMutex() {
  static std::mutex m;
  return m;
}
VXMAILogSink& aiLogFileSink() {
  static VXMAILogSink sink;
  return sink;
}
VXMAILogSink& aiLogObserver() {
  static VXMAILogSink sink;
  return sink;
}

std::string_view aiLogLevelWord(tolvendi::tlog_level level) {
  switch (level) {
    case tolvendi::tlog_level::debug: return "debug";
    case tolvendi::tlog_level::info: return "info";
    case tolvendi::tlog_level::base: return "base";
    case tolvendi::tlog_level::warning: return "warning";
    case tolvendi::tlog_level::error: return "error";
    case tolvendi::tlog_level::critical: return "critical";
    case tolvendi::tlog_level::fault: return "fault";
  }
  return "base";
}

}  // namespace

void vxmAILog(tolvendi::tlog_level level, std::string_view text) {
  tolvendi::ALog.generic_log(text, level);
  // The callback is copied under the lock and called after its release, so it may itself install
  // another callback without deadlocking on the non-recursive mutex.
  VXMAILogSink observer;
  {
    std::lock_guard lock(aiLogMutex());
    observer = aiLogObserver();
  }
  if (observer) observer(aiLogLevelWord(level), text);
}

void vxmAILogFile(std::string_view category, std::string_view message) {
  VXMAILogSink sink;
  {
    std::lock_guard lock(aiLogMutex());
    sink = aiLogFileSink();
  }
  if (sink) sink(category, message);
}

void vxmSetAILogFileSink(VXMAILogSink sink) {
  std::lock_guard lock(aiLogMutex());
  aiLogFileSink() = std::move(sink);
}

void vxmSetAILogObserver(VXMAILogSink observer) {
  std::lock_guard lock(aiLogMutex());
  aiLogObserver() = std::move(observer);
}
