/*
 * Forwards the core log's change notices as a Qt signal.
 */
#include "app/log/debug_log.h"

VXMDebugLog& VXMDebugLog::shared() {
  static VXMDebugLog* log = new VXMDebugLog(VXMDebugLogCore::shared());  // lives for the run
  return *log;
}

VXMDebugLog::VXMDebugLog(VXMDebugLogCore& log) : log_(log) {
  token_ = log_.observe([this] { Q_EMIT linesChanged(); });
}

// The observer captures this, so it must not outlive the object.
VXMDebugLog::~VXMDebugLog() { log_.unobserve(token_); }
