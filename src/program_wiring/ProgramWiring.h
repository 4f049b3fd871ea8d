// The composition root: the one place where the program is wired.
//
// The libraries form layers (README); a lower one that needs a higher one declares a small typed interface
// or hook, and the program fills it here, at start-up, library by library from the bottom layer up. No
// static initialiser installs a service (the world's font manager, which the engine's text output needs in
// every test too, is the one that installs itself). Every slot the program must fill is named in one registry
// (`ProgramServiceSlots`); after wiring, each slot left empty is logged, and `morvane --check-wiring` runs the
// same wiring without opening a window, prints the empty slots and exits non-zero when there is one.
//
// A new library is wired by one call in WireProgram at its layer (its own Install... function, as the
// painting and main-window libraries have), and its slots are added to the registry at the same layer.
// Class libraries of the engine (scene, model cache, editor shell, sprites, and later the effects) are
// installed by InstallProgramLibraries (app_shell/AppMain.h), which WireProgram calls first.
//
// User-interface thread only.
#pragma once
#include <string>
#include <vector>

// Installs every service of the program in layer order; `main` calls it before the main loop. Calling it
// again changes nothing.
void WireProgram();

// One named slot: a hook, an entry of a hook table or an installed interface that the program fills.
struct ServiceSlot {
  const char* Name;
  bool (*Filled)();
};
// Every slot of the program, in layer order.
const std::vector<ServiceSlot>& ProgramServiceSlots();
// The names of the slots that are empty now, in registry order.
std::vector<std::string> EmptyServiceSlots();
// Logs each empty slot as a warning; answers how many there are.
int LogEmptyServiceSlots();

// The command-line argument that checks the wiring instead of starting the program.
constexpr const char* kCheckWiringArgument = "--check-wiring";
// Wires the program without opening a window, prints "empty service slot: <name>" for each empty slot to
// the standard output and a closing count; answers the exit code: 0 when none is empty, 1 otherwise.
int CheckWiring();
