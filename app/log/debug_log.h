// VXMDebugLog: the process's debug log as the user interface observes it, a
// Qt face over the engines' log (engines/core/reporting.h, VXMDebugLogCore):
// the lines, oldest first, at most 500, and a signal after every change. Any
// thread logs with vxmDebugLog; the lines change on the main thread only, so
// this object is main-thread only.
#pragma once

#include <QObject>

#include <deque>

#include "engines/core/reporting.h"

class VXMDebugLog : public QObject {
  Q_OBJECT

 public:
  // Over the process's log; made on first use.
  static VXMDebugLog& shared();
  // Over another log (tests give one with their own clock).
  explicit VXMDebugLog(VXMDebugLogCore& log);
  ~VXMDebugLog() override;

  const std::deque<VXMDebugLogLine>& lines() const { return log_.lines(); }
  // Empties the list (the log's memory of the previous call stays).
  void clear() { log_.clear(); }
  VXMDebugLogCore& core() const { return log_; }

 Q_SIGNALS:
  void linesChanged();

 private:
  VXMDebugLogCore& log_;
  int token_ = 0;
};
