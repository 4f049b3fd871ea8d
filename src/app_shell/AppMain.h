// The program's start-up and its one main loop.
//
// WinMain brings the engine up in a fixed order: the crash handler, the splash, the working directory (the
// resource root), the render system with its window and device, the shader and memory checks, the pen
// tablet, the scene graph with its default scene, the editor nodes, the effect manager's flag, the
// transparent texture on stage 3, the default light and the fog. It then runs the main loop until the quit
// message and returns the quit message's wParam, with the crash handler's previous handlers put back.
//
// The main loop handles exactly one message or attempts one frame per pass, so every queued message is
// handled before the next frame is drawn: a message is offered to the simple widgets first and otherwise
// translated and dispatched to its window; with nothing queued a frame is drawn when the render system can
// begin one (draw-call budget 100000, the scene graph, the frame's end with the engine widget GUI, the
// simple widgets' frame, the splash closer, the mouse-drag navigation), else the loop sleeps 100 ms.
// One exception: a press or release of the left button waits for a frame when pointer input was taken
// since the last frame attempt (TakeMessageBeforeFrame). A stroke reads the pen once per frame, so however
// slow the frames, the frame before a press sees the pen where the button went down, and the frame before
// a release paints the pen's path up to where it came up.
//
// The pen tablet, which lies above this module, comes through StartupServices (null: no tablet).
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win/Window.h"
#include "simple_widgets/MessageLoop.h"

namespace platform {
struct SplashScreen;
}

struct StartupHooks {
  // The pen tablet on the render window.
  void (*InitTablet)(HWND renderWindow) = nullptr;
};
extern StartupHooks StartupServices;

// The stack pointer as WinMain was entered (the crash handler dumps the stack up to it).
extern uintptr_t StackTopAtStart;
// The splash; null once it has been closed (or when none could be shown).
extern platform::SplashScreen* SplashWindow;
// The splash picture, relative to the starting directory.
constexpr const char* kSplashPicture = "Textures\\splash.png";

// The engine's class libraries the program is made of (scene, model cache, widget library with the editor
// shell, sprites); each call also links its library in. The program's wiring (program_wiring/ProgramWiring.h) calls it
// first; it reads no file, so the working directory does not matter yet.
void InstallProgramLibraries();

// Runs the program after the wiring (program_wiring/ProgramWiring.h): the start-up below, then the main loop.
int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand);

// The main loop alone: runs until the quit message and returns its wParam.
int RunMainLoop();

// Called once per drawn frame: the first call starts the timer; the first call more than 1000 ms after it
// closes the splash.
void CloseSplashAfterDelay();
// Forgets the splash timer (tests).
void ResetSplashTimer();

// The shader check's box ("SHADERS_VER_ERROR", Retry and Cancel, stop icon); false when Cancel was picked.
bool ConfirmShaderSupport();
// The text of the little-memory warning for sizes in MB: empty when physical >= 700 and virtual >= 1700.
std::string LowMemoryText(uint32_t physicalMB, uint32_t virtualMB);
// Shows the little-memory warning for sizes in bytes, when there is one to show. Information only.
void WarnOnLowMemory(uint64_t totalPhysical, uint64_t totalVirtual);

// Renders the scene graph's root. Not used by the loop, which renders the root itself.
void RenderRoot();
// Sort order of triangles (three 16-bit indices each) by their smallest index: min(a) - min(b).
int CompareTrianglesByMinIndex(const void* a, const void* b);
uint16_t MinOf3Indices(const uint16_t* indices);
// The smaller of two; on equality the second.
uint16_t MinIndex(uint16_t a, uint16_t b);

// Milliseconds from the process's start to the end of the first drawn frame; 0 before it.
uint32_t StartToFirstFrameMs();
