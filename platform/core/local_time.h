// Wall-clock time as the rest of the system stamps it: system-clock moments
// written in the local time zone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// The moment `ms` milliseconds (or `secs` seconds) after 1970-01-01 UTC, when
// a time point holds it (its nanoseconds reach from about 1678 to 2262); none
// for a moment past that, as a stored or received date may name.
std::optional<TimePoint> time_point_from_millis(int64_t ms);
std::optional<TimePoint> time_point_from_seconds(int64_t secs);

// t in the local time zone through a strftime pattern (C locale digits), e.g.
// "%Y%m%d-%H%M%S" gives "20240131-235959". A pattern whose output exceeds 255
// bytes, or a moment the C library cannot break down, gives the empty text.
std::string format_local_time(TimePoint t, std::string_view pattern);

// "HH:mm:ss.SSS": hours 00 to 23, three-digit milliseconds, local time zone.
std::string format_clock_millis(TimePoint t);

}  // namespace platform
