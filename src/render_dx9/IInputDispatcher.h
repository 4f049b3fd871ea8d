// IInputDispatcher: the fourteen input operations through which the render window's mouse and key
// messages reach the engine widget GUI. The render system declares it; the widget GUI implements it.
// Each answers true when it consumed the event (it is then offered no further). Every operation does
// nothing and answers false unless a dispatcher overrides it.
//
// Coordinates are client pixels (negative left of or above the client area); `state` is the message's
// button and modifier flags (MK_*); `delta` the signed wheel delta (120 a notch); `key` a virtual-key
// code, `ch` a character code and `flags` the message's key data (repeat count, scan code, transition).
#pragma once

class IInputDispatcher {
 public:
  virtual bool mouse_wheel(int delta);
  virtual bool mouse_move(int x, int y, int state);
  virtual bool mouse_lb_down(int x, int y);
  virtual bool mouse_mb_down(int x, int y);
  virtual bool mouse_rb_down(int x, int y);
  virtual bool mouse_lb_up(int x, int y);
  virtual bool mouse_mb_up(int x, int y);
  virtual bool mouse_rb_up(int x, int y);
  virtual bool mouse_lb_dbl(int x, int y);
  virtual bool mouse_rb_dbl(int x, int y);
  virtual bool mouse_mb_dbl(int x, int y);
  virtual bool key_down(int key, int flags);
  // A typed character ("char" is a keyword, hence the trailing underscore).
  virtual bool char_(int ch, int flags);
  virtual bool key_up(int key, int flags);

 protected:
  ~IInputDispatcher() = default;
};

// The input root: the dispatcher the render window's messages go to; null while there is none (the
// messages then take only the window's default handling).
extern IInputDispatcher* InputRoot;

// Draws the engine widget tree from the main frame; the render system calls it from EndFrame while
// EngineGuiEnabled is set. The widget GUI, which sits above the render system, installs its drawing with
// SetMainFrameRenderer (null removes it); without one nothing is drawn.
void RenderMainFrame();
void SetMainFrameRenderer(void (*render)());
