// The render window's message loop, written once for the main loop and for every modal wait (dialogs and
// boxes drawn with the simple widgets inside the render window).
//
// Each turn takes one message and offers it to the simple widgets (HandleWidgetMessage); what no widget
// consumed is translated and dispatched to the window, and through it to the windows behind (the engine
// widget tree, the editor shell). With no message waiting (or a left-button press or release, or a second
// wheel message, held back for a frame, TakeMessageBeforeFrame), a frame begins and `Frame` draws it (it ends the
// frame itself); while no frame can begin (a lost device) the loop sleeps 100 ms a turn. After each frame
// of the main loop (not modal), EndWidgetFrame notes whether the frame drew the widgets: mouse and key input
// goes past widgets that are not on screen.
//
// A modal loop keeps the keyboard to its dialog: the dialog's widgets are offered every key; a key press
// they leave (and its character) goes nowhere else, so that no shell, menu or hot key behind the dialog
// acts on it. Escape pressed in the dialog (not held down from before) and Alt+F4 cancel the dialog
// through `Cancel`, and do nothing more. Key releases still reach the window, so that nothing behind
// keeps a key held that the user has let go. Menus and popups of the simple widgets left open behind the
// dialog (a menu whose item opened it) are closed when the loop starts. WM_QUIT taken by a modal loop is
// posted again: the quit belongs to the main loop.
//
// User-interface thread only.
#pragma once
#include <functional>

#include "platform/win/Messages.h"

struct MessageLoopSteps {
  // Asked before each turn: true ends the loop. Empty: only WM_QUIT ends it.
  std::function<bool()> Finished;
  // Draws one frame; called once a frame has begun, it ends the frame (IRenderSystem::EndFrame).
  std::function<void()> Frame;
  // Set for a modal loop: what Escape does in the dialog (typically press its cancel button).
  std::function<void()> Cancel;
  bool Modal = false;
};

struct MessageLoopEnd {
  bool Quit = false;  // WM_QUIT ended the loop (a modal loop has posted it again)
  int ExitCode = 0;   // its code
};

MessageLoopEnd RunMessageLoop(const MessageLoopSteps& steps);

// The loop's next message, taken from the queue into `msg`; false when a frame comes first: nothing is
// queued, or the next message presses or releases the left button after pointer input was taken since the
// last BeginFrameInput, or it is a wheel message after one taken since then. A stroke reads the pen once per
// frame, so however slow the frames, the frame before a press sees the pen where the button went down, and
// the frame before a release paints the pen's path up to where it came up. The wheel's action is applied
// once per frame from the last wheel message's delta, so each notch gets a frame of its own: none is lost
// while frames are slow.
bool TakeMessageBeforeFrame(MSG* msg);
// A frame attempt starts: the pointer input taken so far belongs to it.
void BeginFrameInput();

// Hides every open drop list and popup of the active widgets that is not pinned (the top-level widgets
// themselves stay as they are); answers whether any was open.
bool CloseOpenMenus();
