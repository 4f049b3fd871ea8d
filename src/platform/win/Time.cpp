/*
 * Derives the millisecond tick count and the nanosecond counter from one steady clock reading plus
 * one shared test offset, so both move together. Freezing replaces the reading and leaves the
 * offset alone; Sleep and GetLocalTime use neither.
 */
#include "platform/win/Time.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace platform {

namespace {
std::atomic<int64_t> g_testClockMs{0};
// The steady clock's reading in nanoseconds where a test froze it; -1 while it runs.
std::atomic<int64_t> g_frozenNs{-1};

int64_t SteadyNanoseconds() {
  const int64_t frozen = g_frozenNs.load();
  if (frozen >= 0) return frozen;
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void AdvanceTestClock(DWORD milliseconds) { g_testClockMs += milliseconds; }
void FreezeTestClock() {
  // Unfreezes first: SteadyNanoseconds would otherwise hand back the old frozen value on a second
  // call.
  g_frozenNs = -1;
  g_frozenNs = SteadyNanoseconds();
}
void ResetTestClock() {
  g_testClockMs = 0;
  g_frozenNs = -1;
}

// The sum has 64 bits and the cast keeps the low 32, so 4294967301 ms reads as 5.
DWORD GetTickCount() { return static_cast<DWORD>(SteadyNanoseconds() / 1000000 + g_testClockMs.load()); }

bool QueryPerformanceCounter(int64_t* count) {
  *count = SteadyNanoseconds() + g_testClockMs.load() * 1000000;
  return true;
}

bool QueryPerformanceFrequency(int64_t* frequency) {
  *frequency = 1000000000;
  return true;
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

LocalTime GetLocalTime() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday};
}

}  // namespace platform
