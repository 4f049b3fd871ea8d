// Progress of the unwrapper's clustering pipelines.
//
// The conformal core sits below the painted model's progress box, so it reports through a hook: the
// program's wiring installs the UV tool's display (caption, done, total) at start-up; until then the
// reports go nowhere.
#pragma once
#include <cstdint>

using UnwrapProgressDisplay = void (*)(const char* caption, int32_t done, int32_t total);

void SetUnwrapProgressDisplay(UnwrapProgressDisplay display);
UnwrapProgressDisplay GetUnwrapProgressDisplay();

// Formats "#LSCM clustering and unwrapping (%d clusters)" with the cluster count and passes it with
// done / total to the installed display.
void ShowUnwrapProgress(int32_t done, int32_t total, int32_t clusters);
