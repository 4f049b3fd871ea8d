// Worker threads and the processor count with the Win32 meanings the engine relies on.
//
// CreateThread starts `start(argument)` at once on a new thread with the asked stack size (in bytes, at
// least the system's minimum); the result is a handle that WaitForThread joins and frees. A thread must be
// joined exactly once. GetProcessorCount answers the number of processors the process may run on; tests
// set a count of their own with SetProcessorCountForTests (0 goes back to the system's). GetThreadCpuSeconds
// answers the processor time the calling thread has used so far (the user and kernel times of GetThreadTimes),
// for measuring how evenly work spreads over workers.
#pragma once
#include <cstdint>

#include "platform/win/Types.h"

namespace platform {

struct ThreadRecord;
using ThreadHandle = ThreadRecord*;
using ThreadStart = DWORD (*)(void* argument);

// Null when no thread could be started.
ThreadHandle CreateThread(uint32_t stackSize, ThreadStart start, void* argument);
// Waits for the thread to end, frees the handle and answers the start routine's result (0 for a null handle).
DWORD WaitForThread(ThreadHandle thread);

int32_t GetProcessorCount();
void SetProcessorCountForTests(int32_t count);

double GetThreadCpuSeconds();

}  // namespace platform
