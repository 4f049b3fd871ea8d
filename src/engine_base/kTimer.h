// Timer: elapsed wall-clock seconds from the high-resolution performance counter. It can be paused and
// resumed, and it can wrap its reading at a period, which makes it a looping animation clock.
//
// Reading: base + (counter - start) / frequency, or base alone while paused. With a period other than 0 the
// reading is wrapped (fmod) in single precision, so after long running times the wrapped value loses its
// fractional digits; a raw reading is never wrapped.
//
// The fields are public: the editors' play controls set the base and the start count in place.
#pragma once
#include <cstdint>

class Timer {
 public:
  // A source of counter values (ticks, ticks per second), shaped like the platform's query functions.
  using CounterFn = bool (*)(int64_t* value);

  // Running, no period; the counter frequency is read once here.
  Timer();

  // period := the argument (seconds, 0 for none), base := 0, start := now, running.
  void Reset(float period = 0.0f);
  double Seconds(bool raw = false) const;
  // base += time since the last start; paused. Pausing twice adds the running time twice.
  void Pause();
  // start := now; running (the base stays).
  void Resume();

  // Replaces the counter and frequency source of every timer (tests); null restores the platform's.
  static void SetCounterSource(CounterFn counter, CounterFn frequency);
  // The current counter value of the source.
  static int64_t Now();

  double base = 0.0;
  int64_t start = 0;
  int64_t frequency = 1;
  double period = 0.0;
  bool paused = false;
};
