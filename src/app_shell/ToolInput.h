// ToolInput: the input operations of a painting tool that the shell's input callbacks call. The tool
// framework's tool base implements it; the shell, which lies below the tools, knows tools only through it.
// Every operation answers true when it consumed the input; the area operations keep the tool's area
// selection up to date and their answers are not used, except AreaKey's for Escape: true when the press
// cancelled a running area selection. The defaults consume nothing and do nothing.
#pragma once

class ToolInput {
 public:
  virtual ~ToolInput() = default;
  virtual bool OnLButtonDown() { return false; }
  virtual bool OnLButtonUp() { return false; }
  virtual bool OnRButtonDown() { return false; }
  virtual bool OnRButtonUp() { return false; }
  virtual bool OnMButtonDown() { return false; }
  virtual bool OnMButtonUp() { return false; }
  virtual bool OnMouseMove() { return false; }
  virtual bool OnLButtonDblClk() { return false; }
  virtual bool OnKeyDown(int /*key*/) { return false; }
  virtual bool OnHotKey(int /*key*/) { return false; }
  virtual bool AreaLButtonUp() { return false; }
  virtual bool AreaRButtonUp() { return false; }
  virtual bool AreaMouseMove() { return false; }
  virtual bool AreaLButtonDblClk() { return false; }
  virtual bool AreaKey(int /*key*/) { return false; }
};
