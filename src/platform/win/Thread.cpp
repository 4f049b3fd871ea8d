/*
 * Runs each worker on a pthread by way of one heap record that carries the start routine and its
 * argument in and the result back out. The record is also the caller's handle, so it lives from
 * CreateThread until WaitForThread has joined the thread and read the result. The processor count
 * is the test override when one is set, otherwise what the system answers.
 */
#include "platform/win/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <new>

namespace platform {

struct ThreadRecord {
  pthread_t thread;
  ThreadStart start;
  void* argument;
  DWORD result;
};

namespace {

std::atomic<int32_t> g_processorOverride{0};

void* Trampoline(void* p) {
  auto* record = static_cast<ThreadRecord*>(p);
  // A pthread routine returns a pointer, so the DWORD goes into the record; the join makes this
  // write visible to WaitForThread.
  record->result = record->start(record->argument);
  return nullptr;
}

}  // namespace

ThreadHandle CreateThread(uint32_t stackSize, ThreadStart start, void* argument) {
  if (!start) return nullptr;
  auto* record = new (std::nothrow) ThreadRecord{};
  if (!record) return nullptr;
  record->start = start;
  record->argument = argument;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    delete record;
    return nullptr;
  }
  size_t size = stackSize;
  // pthread_attr_setstacksize refuses less than PTHREAD_STACK_MIN, so a request of 0 gets that
  // minimum.
  if (size < size_t(PTHREAD_STACK_MIN)) size = size_t(PTHREAD_STACK_MIN);
  pthread_attr_setstacksize(&attr, size);
  const int failed = pthread_create(&record->thread, &attr, Trampoline, record);
  pthread_attr_destroy(&attr);
  if (failed) {
    delete record;
    return nullptr;
  }
  return record;
}

DWORD WaitForThread(ThreadHandle thread) {
  if (!thread) return 0;
  pthread_join(thread->thread, nullptr);
  const DWORD result = thread->result;
  delete thread;
  return result;
}

int32_t GetProcessorCount() {
  if (int32_t n = g_processorOverride.load(); n > 0) return n;
  // The processors this process may run on (a launcher may have narrowed them), else those online.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
    if (const int count = CPU_COUNT(&allowed); count > 0) return count;
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 && n < INT32_MAX ? int32_t(n) : 1;
}

// A negative count is stored as 0, which GetProcessorCount takes as no override.
void SetProcessorCountForTests(int32_t count) { g_processorOverride.store(count > 0 ? count : 0); }

double GetThreadCpuSeconds() {
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace platform
