// The Debug palette's model: the shared debug log's lines as rows (error
// lines marked), the error filter, the counts, and when the list follows the
// newest line. Plain C++, main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/core/reporting.h"

namespace vxm::palettes {

// An error line: it begins with "ERR", or holds "JSERR", "INIT fail" or
// "  ERROR " (what the log writes for the tag "ERROR").
bool isDebugErrorLine(std::string_view line);

class VXMDebugPaletteModel {
 public:
  using Lines = std::function<const std::deque<VXMDebugLogLine>&()>;
  explicit VXMDebugPaletteModel(Lines lines);

  bool errorsOnly() const { return errors_only_; }
  void setErrorsOnly(bool on) { errors_only_ = on; }

  // The positions (0 the oldest) of the rows shown: the error lines while the
  // filter is on, every line otherwise.
  std::vector<size_t> visibleRows() const;
  // Error lines of the whole log, whatever the filter.
  size_t errorCount() const;
  size_t total() const;

  // The filter button: its symbol, its tooltip.
  std::string filterSymbol() const;
  std::string filterTooltip() const;

  // After a change of the log: whether the list should scroll to its last
  // row. The newest line changed (a new line, also once the log is full and
  // drops its oldest) and a row is shown; never for the first look.
  bool takeFollow();

 private:
  struct Newest {
    size_t count = 0;
    std::string text;
    std::chrono::system_clock::time_point time;
    bool operator==(const Newest&) const = default;
  };
  Newest newest() const;

  Lines lines_;
  bool errors_only_ = false;
  std::optional<Newest> seen_;
};

}  // namespace vxm::palettes
