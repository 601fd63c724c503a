// The engines' diagnostic reporters: the shared debug log, the remote error
// reporter and the dead-path reporter. Qt-free and safe from any thread.
//
// Remote reports go to the sender the feedback service installs; without one
// they are only the debug-log line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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

// One error report as the reporter hands it to the sender.
struct VXMErrorReport {
  std::string message;                  // the trimmed message
  std::optional<std::string> stack;     // its first 8000 characters, when one was given
  std::optional<std::string> location;  // where it was caught ("Type.method")
  std::optional<int64_t> line;
  std::string source;  // the channel ("native-save", "dead-path", ...)
  // The text that leaves: the message, " @" location and ":" line when
  // given, cut to its first 2000 characters.
  std::string text;

  bool operator==(const VXMErrorReport&) const = default;
};

// How many characters (code points) of a report's text and stack leave.
inline constexpr std::size_t kVXMErrorReportTextLimit = 2000;
inline constexpr std::size_t kVXMErrorReportStackLimit = 8000;
// The first, or the last, n characters (code points) of UTF-8 text.
std::string vxmFirstCharacters(std::string_view text, std::size_t n);
std::string vxmLastCharacters(std::string_view text, std::size_t n);

// The rate limit of error reports: a key leaves at most once a minute (a
// refused key's time is set too, so it waits a full minute again) and at
// most 12 reports leave in any 60 s; beyond 200 keys those 60 s or more old
// are forgotten. Not locked: its owner guards it.
class VXMReportRateLimit {
 public:
  bool shouldSend(const std::string& key, double now);

 private:
  std::map<std::string, double> last_sent_;
  std::deque<double> recent_;
};

// Reports an error caught somewhere: trims the message (nothing happens when
// nothing is left), writes the "ERROR" debug-log line "[" source "] "
// message, and, when the installed sender is enabled, hands the report to it
// unless the rate limit holds its key (message | location | line | source)
// back. Never fails; any thread.
void reportErrorRemotely(std::string_view message, const std::optional<std::string>& stack,
                         const std::optional<std::string>& location, std::optional<int64_t> line,
                         std::string_view source);
// Installs (or, with an empty function, removes) the sender, with the
// switch it obeys (none: always on); the rate limit starts afresh. The
// sender is called outside the reporter's lock, on the reporting thread.
void vxm_set_error_report_sender(std::function<void(const VXMErrorReport&)> sender,
                                 std::function<bool()> enabled = {});
// A web editor page's error text with the computer's name, handed to the
// installed script-error sender (the feedback service's, which keeps its own
// rate limit); nothing without one. Main thread.
void reportScriptErrorRemotely(const std::string& text, const std::string& host);
// Installs (or, with an empty function, removes) that sender.
void vxm_set_script_error_sender(std::function<void(const std::string& text, const std::string& host)> sender);
// Tests: the reporter's clock in seconds (none: steady time).
void vxm_set_error_report_clock(std::function<double()> clock);
// The reporter's clock now, in seconds.
double vxm_error_report_now();

// Reports, once per key and run, a code path that should not be reached:
// the key (trimmed; with a non-empty detail, key + " «" detail "»") is
// reported the first time only, and never for the two keys of the ignore
// list ("skia:js_update_preferences_a()", "skia:js_set_display_perf_a(_:)"):
// the warning "dead-path: " + key (+ " [tool:" + tool + "]") and the same
// text with " (gputest)" appended to reportErrorRemotely under the source
// "dead-path". An empty key reports nothing.
void reportDeadPath(std::string_view key, const std::optional<std::string>& detail = std::nullopt,
                    const std::optional<std::string>& tool = std::nullopt);
// Whether the (trimmed) key was reported in this run, with or without a detail.
bool vxm_dead_path_reported(std::string_view key);
