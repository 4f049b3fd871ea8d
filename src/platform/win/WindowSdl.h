// What the rest of the platform layer (the OpenGL device) needs of the window layer's desktop windows.
// Not for code outside src/platform.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win/Window.h"

struct SDL_Window;
union SDL_Event;

namespace platform::detail {

// Starts the video subsystem once for the life of the process; false without a usable display.
bool StartVideo();
// Pixel-format attributes every window and every OpenGL context of the layer is made with, so that any
// context can draw into any of our windows.
void SetGLAttributes();
// The desktop window behind a handle; null for an unknown handle.
SDL_Window* DesktopWindowOf(HWND window);
// Whether the window shows full screen (covering its display) or as an ordinary window.
void SetWindowFullscreen(HWND window, bool fullscreen);

struct DisplayModeInfo {
  int width = 0;
  int height = 0;
  int refreshRate = 0;  // Hz, 0 when unknown
  int bitsPerPixel = 0;
};
// The primary display's modes and its current (desktop) mode.
std::vector<DisplayModeInfo> DisplayModes();
bool DesktopMode(DisplayModeInfo* mode);

// The device cursor: an image of width x height 0xAARRGGBB pixels (rows top down) with its hot spot, and
// whether the device shows it. While shown it replaces the cursor chosen with SetCursor.
void SetDeviceCursorImage(const uint32_t* argb, int width, int height, int hotX, int hotY);
// Returns whether the device cursor was shown before.
bool ShowDeviceCursor(bool show);

}  // namespace platform::detail

namespace platform::detail {

// The handle of one of our windows from its desktop window id; null when none.
HWND WindowFromDesktopId(uint32_t id);
// On an X display: X errors no longer end the process, and window-system events are delivered, so that a
// window destroyed by another client can be noticed. Run once after the video subsystem started.
void InstallX11Handling();
// The desktop id of our window that an event reports destroyed by another client; 0 for any other event.
// From then on that window is gone (DesktopWindowGone).
uint32_t DestroyedDesktopWindow(const SDL_Event& event);
// Whether a desktop window was destroyed by another client: reported so by an event, or unknown to the X
// server when asked now (a round trip). Nothing may be drawn into or swapped onto a window that is gone.
bool DesktopWindowGone(SDL_Window* window);
// Our own destruction of a desktop window: its id may be given to a later window, which is not gone.
void ForgetDesktopWindow(SDL_Window* window);
// Drops every queued message of a window that is going away.
void DropMessagesFor(HWND window);
// What shows the window's last picture again without its application drawing: the device presenting to the
// window sets it (`owner`: that device). A modal dialog's loop keeps the application's own loop, which draws
// the window, waiting; it runs this when a window closing or moving uncovers part of the window, which would
// otherwise keep the closed window's pixels. Clearing leaves a repaint that another owner set since.
void SetWindowRepaint(HWND window, const void* owner, std::function<void()> repaint);
void ClearWindowRepaint(HWND window, const void* owner);
bool HasWindowRepaint(uint32_t desktopId);
// Runs the repaint of our window with that desktop id; false when it has none.
bool RepaintDesktopWindow(uint32_t desktopId);
// Sends WM_SIZE (and WM_MOVE) when the window's state or client size differs from what the procedure was
// last told; `sizeMove` wraps a plain resize in WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE, as a user's resize is.
void ReportWindowGeometry(HWND window, bool sizeMove);

}  // namespace platform::detail
