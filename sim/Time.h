#pragma once

#include "platform/Types.h"

namespace sim {

/// A moment or a span on the virtual clock, in nanoseconds. Nothing ever sleeps.
using Time = u64;

constexpr Time kMicrosecond = 1000;
constexpr Time kMillisecond = 1000 * kMicrosecond;
constexpr Time kNever = ~Time{0};

constexpr Time kAccessTime = 100;     ///< one access of the processor to the board
constexpr Time kSpinTime = 100;       ///< one round of an empty loop
constexpr Time kEngineCycleTime = 40; ///< one bus cycle of the page engine
constexpr Time kSectorLoadTime = 5 * kMicrosecond;

constexpr Time kResetTime = 5 * kMicrosecond;
constexpr Time kReadTime = 25 * kMicrosecond;
constexpr Time kProgramTime = 200 * kMicrosecond;
constexpr Time kEraseTime = 2 * kMillisecond;

} // namespace sim
