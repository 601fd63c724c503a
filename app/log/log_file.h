// VXMLogFile: the application's own plain-text log. Each launch writes
// "launch-<yyyyMMdd-HHmmss>.log" and "latest.log" in the logs folder, both
// opened with a banner; lines carry an "HH:mm:ss.SSS" stamp and a tag naming
// their area, and immediate repeats fold into one "(xN)" summary line. The
// newest 20 launch files are kept.
//
// write() returns at once on any thread; a private serial queue writes each
// line to both files and synchronises each to storage. A file that fails
// never keeps the line from the other. Lines queued before the log file is
// destroyed (at a normal exit for the shared one) are all written.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/local_time.h"

namespace vxm {

struct VXMLogFileOptions {
  // The logs folder; default: the application's logs folder, or a fresh
  // private temporary folder when there is no home.
  std::optional<std::string> folder;
  // The clock of stamps and file names; default: the system clock.
  std::function<platform::TimePoint()> clock;
  // The banner's version and build; default: the main bundle's ("?" when missing).
  std::optional<std::string> short_version, build;
  // Launch files kept.
  std::size_t keep = 20;
};

class VXMLogFile {
 public:
  explicit VXMLogFile(VXMLogFileOptions options);
  ~VXMLogFile();
  VXMLogFile(const VXMLogFile&) = delete;
  VXMLogFile& operator=(const VXMLogFile&) = delete;

  // The application's log file, made on first use with the default options.
  static VXMLogFile& shared();

  // Queues "[tag] message" stamped with the current time. Never fails towards
  // the caller. synchronise false leaves the files' synchronisation to the
  // next line that asks for it (the process log's lines that vxm keeps here,
  // which may come by the thousand).
  void write(std::string_view tag, std::string_view message, bool synchronise = true) noexcept;

  // The path of "latest.log" (fixed at creation; "" when there is no folder for it).
  const std::string& latest_path() const;
  // The path of this launch's file ("" when it could not be created).
  const std::string& launch_path() const;

  // Waits until every line queued so far is written.
  void flush();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vxm
