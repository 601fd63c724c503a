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
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VXMDebugLogLine {
  std::chrono::system_clock::time_point time;
  std::string tag;
  std::string message;
};

// The debug log keeps at most this many lines (the oldest go first).
inline constexpr std::size_t kVXMDebugLogCapacity = 2000;

// Appends a line to the shared debug log and writes "[tag] message" to the
// levelled logger at debug level. A line equal to the previous one (tag and
// message) within 1 s is dropped.
void vxmDebugLog(std::string_view tag, std::string_view message);
// The debug log's lines, oldest first.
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
