// The render window's message loop, written once for the main loop and for every modal wait (dialogs and
// boxes drawn with the simple widgets inside the render window).
//
// Each turn takes one message and offers it to the simple widgets (HandleWidgetMessage); what no widget
// consumed is translated and dispatched to the window, and through it to the windows behind (the engine
// widget tree, the editor shell). With no message waiting, a frame begins and `Frame` draws it (it ends the
// frame itself); while no frame can begin (a lost device) the loop sleeps 100 ms a turn.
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

// Hides every open drop list and popup of the active widgets that is not pinned (the top-level widgets
// themselves stay as they are).
void CloseOpenMenus();
