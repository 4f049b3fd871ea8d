// Clocks and waits with the Win32 meanings the engine relies on.
#pragma once
#include <cstdint>

#include "platform/win/Types.h"

namespace platform {

// Test clock: an offset in milliseconds added to GetTickCount and QueryPerformanceCounter alike, so that
// tests move time forward without sleeping. 0 outside tests.
void AdvanceTestClock(DWORD milliseconds);
// Stops the real time in GetTickCount and QueryPerformanceCounter where it is now: until ResetTestClock, only
// AdvanceTestClock moves them, so a test that measures the time between two calls gets exactly what it
// advanced whatever the machine's load. Sleep still waits for real time.
void FreezeTestClock();
// Back to the running clock, with no offset.
void ResetTestClock();

// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
DWORD GetTickCount();
// High-resolution counter and its ticks per second.
bool QueryPerformanceCounter(int64_t* count);
bool QueryPerformanceFrequency(int64_t* frequency);
void Sleep(DWORD milliseconds);

struct LocalTime {
  int year, month, day, hour, minute, second, weekday;
};
LocalTime GetLocalTime();

}  // namespace platform
