// ToolEventEngine: the callbacks through which mouse and key messages over the painting view reach the
// current tool. The painting application binds the eight mouse callbacks to its main-view widget and
// OnKeyDown to its key widget (as wpcallback<ToolEventEngine> records), and every frame sets Blocked to
// whether Alt is held: while blocked every callback answers false at once, so Alt-drags go to the camera
// navigation. Otherwise each callback asks for the current tool afresh for every call it makes and answers
// what the tool's input operation answered; with no current tool nothing is consumed.
//
// OnKeyDown takes its key from CurrentKey: F11 first saves a screenshot and is then handled like any key;
// the current tool's area key, its key-down and its hot key are tried, then the hot keys of the other tools
// in list order (the current tool is skipped); the first that consumes it ends the search. Of the area
// key's answers only one counts: an Escape that cancelled an area selection is consumed there.
//
// OnSysKeyDown is bound to the key widget's system key-down: F10 comes as one, not as a key-down, and it
// is handed to the current tool's key-down alone; every other system key (Alt and its combinations) is
// left to the window.
//
// User-interface thread only.
#pragma once
#include <cstdint>

class ToolEventEngine {
 public:
  bool OnLButtonDown();
  bool OnLButtonUp();
  bool OnRButtonDown();
  bool OnRButtonUp();
  bool OnMButtonDown();
  bool OnMButtonUp();
  bool OnMouseMove();
  bool OnLButtonDblClk();
  bool OnKeyDown();
  bool OnSysKeyDown();

  uint8_t Blocked = 0;
};

// The one engine of the process.
ToolEventEngine& TheToolEventEngine();
