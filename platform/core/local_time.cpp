/*
 * Converts integer counts since the clock's epoch to time points, refusing those out of range, and
 * formats time points in local time, giving an empty string when the breakdown into calendar
 * fields fails.
 */
#include "platform/core/local_time.h"

#include <cstdio>
#include <ctime>

namespace platform {

namespace {

bool break_down(TimePoint t, std::tm& out) {
  const std::time_t secs = Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  return localtime_r(&secs, &out) != nullptr;
}

}  // namespace

std::optional<TimePoint> time_point_from_millis(int64_t ms) {
  // The casts truncate toward zero, so a count within both bounds converts back to the clock's
  // ticks without overflow.
  constexpr auto earliest = std::chrono::duration_cast<std::chrono::milliseconds>(TimePoint::duration::min()).count();
  constexpr auto latest = std::chrono::duration_cast<std::chrono::milliseconds>(TimePoint::duration::max()).count();
  if (ms < earliest || ms > latest) return std::nullopt;
  return TimePoint(std::chrono::milliseconds(ms));
}

std::optional<TimePoint> time_point_from_seconds(int64_t secs) {
  constexpr auto earliest = std::chrono::duration_cast<std::chrono::seconds>(TimePoint::duration::min()).count();
  constexpr auto latest = std::chrono::duration_cast<std::chrono::seconds>(TimePoint::duration::max()).count();
  if (secs < earliest || secs > latest) return std::nullopt;
  return TimePoint(std::chrono::seconds(secs));
}

std::string format_local_time(TimePoint t, std::string_view pattern) {
  std::tm tm{};
  if (!break_down(t, tm)) return {};
  const std::string fmt(pattern);
  char buf[256];
  // Text that does not fit in buf with its terminator makes n 0, so the answer is empty, not cut
  // short.
  const std::size_t n = std::strftime(buf, sizeof buf, fmt.c_str(), &tm);
  return std::string(buf, n);
}

std::string format_clock_millis(TimePoint t) {
  std::tm tm{};
  if (!break_down(t, tm)) return {};
  // Measured from the floored second, the remainder stays 0 to 999 even before the epoch: -1 ms
  // floors to -1 s and leaves 999.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      t - std::chrono::floor<std::chrono::seconds>(t))
                      .count();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

}  // namespace platform
