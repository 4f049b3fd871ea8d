/*
 * Measures elapsed seconds from a tick counter, keeping the time gathered before a pause in base
 * and counting the current run from start.
 */
#include "engine_base/kTimer.h"

#include <cmath>

#include "platform/win/Time.h"

namespace {

Timer::CounterFn g_counter = nullptr;
Timer::CounterFn g_frequency = nullptr;

int64_t Frequency() {
  int64_t f = 0;
  if (g_frequency ? !g_frequency(&f) : !platform::QueryPerformanceFrequency(&f)) f = 0;
  // A counter without a rate would divide by zero: count it in ticks of one second.
  return f > 0 ? f : 1;
}

}  // namespace

int64_t Timer::Now() {
  int64_t c = 0;
  if (g_counter ? !g_counter(&c) : !platform::QueryPerformanceCounter(&c)) c = 0;
  return c;
}

// Existing timers keep the frequency they read at construction, so the source must be set before
// they are created.
void Timer::SetCounterSource(CounterFn counter, CounterFn frequency) {
  g_counter = counter;
  g_frequency = frequency;
}

Timer::Timer() {
  frequency = Frequency();
  Reset(0.0f);
}

void Timer::Reset(float p) {
  period = p;
  base = 0.0;
  start = Now();
  paused = false;
}

double Timer::Seconds(bool raw) const {
  if (paused) return base;
  int64_t ticks = Now() - start;
  double elapsed = double(ticks) / double(frequency) + base;
  // With period 2, an elapsed 5.5 reads as 1.5, or 5.5 when raw.
  if (period == 0.0 || raw) return elapsed;
  float wrapped = std::fmod(float(elapsed), float(period));
  return double(wrapped);
}

// At frequency 1000, 1500 ticks add 1.5 to base.
void Timer::Pause() {
  base += double(Now() - start) / double(frequency);
  paused = true;
}

void Timer::Resume() {
  start = Now();
  paused = false;
}
