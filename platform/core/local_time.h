// Wall-clock time as the rest of the system stamps it: system-clock moments
// written in the local time zone.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace platform {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// t in the local time zone through a strftime pattern (C locale digits), e.g.
// "%Y%m%d-%H%M%S" gives "20240131-235959". A pattern whose output exceeds 255
// bytes, or a moment the C library cannot break down, gives the empty text.
std::string format_local_time(TimePoint t, std::string_view pattern);

// "HH:mm:ss.SSS": hours 00 to 23, three-digit milliseconds, local time zone.
std::string format_clock_millis(TimePoint t);

}  // namespace platform
