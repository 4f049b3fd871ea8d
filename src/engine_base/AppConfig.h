// Process-wide facts the engine's subsystems choose by: the application mode named by "config.txt" and
// whether the processor has SSE.
#pragma once

// 1 when the first whitespace-delimited word of "config.txt" in the data root (IRM->GetRootDir()) is
// "morvane", 2 for "TreesGenerator" (both compared with case), -1 otherwise or without the file. Read on
// the first call and kept; ResetAppModeForTests makes the next call read the file again.
int AppModeFromConfig();
void ResetAppModeForTests();

// The processor supports SSE (the skinning kernels and the sprite flush choose their loops by it).
bool CpuHasSSE();
