// The engines' diagnostic reporters: the shared debug log, the remote error
// reporter and the dead-path reporter. Qt-free and safe from any thread.
//
// Nothing leaves the process: remote reports go to a sender that the
// feedback service installs (none is installed yet); until then they are only
// the debug-log line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VXMDebugLogLine {
  std::chrono::system_clock::time_point time;  // when it was logged
  std::string tag;
  std::string message;
  // The line as shown: the seconds since the log's first kept line ("%.2f"),
  // two spaces, the tag, then one space and the message when there is one.
  std::string text;
};

// The debug log keeps at most this many lines (the oldest go first).
inline constexpr std::size_t kVXMDebugLogCapacity = 500;

// The process's in-memory debug log: the most recent diagnostic lines, which
// the Debug palette shows. Any thread logs; the lines change on the main
// thread only (a line logged elsewhere is appended in a later turn of the main
// queue, in the order of the calls). A call that repeats the previous call's
// tag and message within 1 s of it is dropped, whether that call's line was
// kept or not; nothing is written anywhere else.
class VXMDebugLogCore {
 public:
  // Seconds on a clock with sub-second resolution (steady time by default).
  using Clock = std::function<double()>;

  explicit VXMDebugLogCore(Clock clock = {});
  VXMDebugLogCore(const VXMDebugLogCore&) = delete;
  VXMDebugLogCore& operator=(const VXMDebugLogCore&) = delete;

  // The one log of the process (never destroyed: reporters may run during exit).
  static VXMDebugLogCore& shared();

  // Any thread.
  void log(std::string_view tag, std::string_view message);

  // Main thread only: the lines, oldest first.
  const std::deque<VXMDebugLogLine>& lines() const { return lines_; }
  // Main thread only: adds a finished line (the oldest go beyond the capacity).
  void append(VXMDebugLogLine line);
  // Main thread only: empties the list; the memory of the previous call stays.
  void clear();

  // Main thread only: told after every change of the lines; the answer
  // removes the observer again.
  int observe(std::function<void()> observer);
  void unobserve(int token);

 private:
  void appendPending();
  void changed();

  Clock clock_;
  std::mutex mu_;  // the previous call's key and time, the first kept line's time
  std::string last_key_;
  std::optional<double> last_time_;
  std::optional<double> start_time_;
  std::mutex pending_mu_;  // lines logged off the main thread, not yet appended
  std::deque<VXMDebugLogLine> pending_;
  bool pending_posted_ = false;
  std::deque<VXMDebugLogLine> lines_;
  std::vector<std::pair<int, std::function<void()>>> observers_;
  int next_observer_ = 0;
};

// Logs a line in the shared debug log (VXMDebugLogCore::shared()).
void vxmDebugLog(std::string_view tag, std::string_view message);
// The debug log's lines, oldest first (main thread).
std::vector<VXMDebugLogLine> vxm_debug_log_lines();

// The application's log file: "[tag] message" goes to the installed writer
// (the application installs its log file's), and also to the debug log.
void vxmLogFileWrite(std::string_view tag, std::string_view message);
// Installs (or, with an empty function, removes) the log file's writer.
void vxm_set_log_file_writer(std::function<void(std::string_view tag, std::string_view message)> writer);

struct VXMErrorReport {
  std::string message;
  std::optional<std::string> source;
  std::optional<int64_t> line;
  std::string category;

  bool operator==(const VXMErrorReport&) const = default;
};

// Writes an "ERROR" debug-log line ("[" category "] " message) and hands the
// report to the installed sender, unless the same message, source, line and
// category went to it within the last 60 s (at most 200 such keys are
// remembered; the oldest is forgotten first). Never fails.
void reportErrorRemotely(std::string_view message, const std::optional<std::string>& source,
                         std::optional<int64_t> line, std::string_view category);
// Installs (or, with an empty function, removes) the sender. It is called
// outside the reporter's lock, on the reporting thread.
void vxm_set_error_report_sender(std::function<void(const VXMErrorReport&)> sender);

// Reports, once per key and run, a code path that should not be reached: the
// first time it writes the warning "dead-path: " + key (+ " [tool:" + tool +
// "]") and sends the same text with " (gputest)" appended to
// reportErrorRemotely under the category "dead-path". The key is trimmed; an
// empty key reports nothing.
void reportDeadPath(std::string_view key, const std::optional<std::string>& detail = std::nullopt,
                    const std::optional<std::string>& tool = std::nullopt);
// Whether the (trimmed) key was reported in this run.
bool vxm_dead_path_reported(std::string_view key);
