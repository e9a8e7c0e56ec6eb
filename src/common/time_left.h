// The time-left estimate of the progress displays: how long a job that has done `position` of `maximum` steps
// in `elapsed` seconds still needs, and its text "1h 02m 05".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv {

// Whole seconds of a span of milliseconds, rounded half to even.
std::int64_t ElapsedSeconds(std::int64_t milliseconds);

// Round(elapsed * maximum / position) - elapsed, rounded half to even; nullopt while nothing is done yet
// (position 0 or less), so that the estimate is not a division by zero. Never negative.
std::optional<std::int64_t> SecondsLeft(std::int64_t elapsedSeconds, std::int64_t maximum, std::int64_t position);

// Hours, "h ", minutes as two digits, "m ", seconds as two digits, no unit after the seconds: 3725 reads
// "1h 02m 05", 59 reads "0h 00m 59". A negative count reads as 0.
std::string FormatTimeLeft(std::int64_t seconds);

}  // namespace orv
