// Inside the dialog layer: a parsed dialog template and the state of a shown dialog's controls, shared by
// the answering logic (Dialog.cpp) and the window that draws them (DialogView.cpp).
#pragma once
#include <string>
#include <vector>

#include "platform/win/Dialog.h"

namespace platform::dialog_detail {

struct TemplateItem {
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  int id = 0;
  std::string className;  // "Button", "Edit", "Static" for the predefined atoms
  std::string text;       // UTF-8
};

struct Template {
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string title;                 // UTF-8
  bool hasFont = false;
  int pointSize = 0;
  std::string face;
  std::vector<TemplateItem> items;
};

// False for anything but a complete DLGTEMPLATE with its items inside the given bytes.
bool ParseTemplate(const void* data, size_t size, Template* out);

enum class ControlKind { PushButton, Edit, Static, StatusBar, Other };

struct Control {
  int id = 0;
  ControlKind kind = ControlKind::Other;
  std::string className;
  std::string text;
  DWORD style = 0;
  int x = 0, y = 0, w = 0, h = 0;  // client pixels
  bool enabled = true;
  bool visible = true;
  bool fixedPitch = false;
  bool hasColors = false;
  DialogOptions::Colors colors;
  int firstLine = 0;        // first visible line of a multiline edit
  bool scrollToEnd = false;  // show the last line at the next draw
  int imageWidth = 0, imageHeight = 0;
  std::vector<uint32_t> image;  // shown in place of a static's text when not empty
};

// Height of a status bar for a line height in pixels.
inline int StatusBarHeight(int lineHeight) { return lineHeight + 8; }

class Model : public DialogControls {
 public:
  // Controls from the template at base units (pixels per 4 horizontal and 8 vertical dialog units).
  void Build(const Template& t, const DialogOptions& options, int baseX, int baseY, int lineHeight);

  Control* Find(int id);
  const Control* Find(int id) const;
  // Moves status bars to the bottom edge after a resize.
  void Dock(int width, int height);
  ShownDialog Snapshot() const;

  bool GetRect(int id, RECT* rect) const override;
  void MoveControl(int id, int x, int y, int width, int height) override;
  std::string GetText(int id) const override;
  void SetText(int id, const std::string& text) override;
  void ScrollToEnd(int id) override;
  void Enable(int id, bool enabled) override;
  bool IsEnabled(int id) const override;
  void SetTitle(const std::string& title) override;
  void GetClientSize(int* width, int* height) const override;
  void SetImage(int id, int width, int height, const std::vector<uint32_t>& argb) override;
  void SetFocus(int id) override { focus = id; }

  std::string title;
  int clientWidth = 0;
  int clientHeight = 0;
  int lineHeight = 13;
  std::vector<Control> controls;
  bool dirty = true;        // something changed since the last draw
  bool titleDirty = true;   // the window's title must be set again
  int focus = 0;            // set by SetFocus; 0: the first control Tab reaches
};

// The texts of the edit controls, for a result.
std::map<int, std::string> EditTexts(const Model& model);

// The pixels per 4 horizontal and 8 vertical dialog units of the template's face as its window shows it;
// false when the face cannot be loaded.
bool WindowBaseUnits(const Template& t, int* baseX, int* baseY);

// Shows the dialog in a window of its own and runs it until a command ends it. id -1 when no window
// could be made (the caller then answers as without a window system).
DialogResult RunDialogWindow(Model& model, const Template& t, const DialogOptions& options);

}  // namespace platform::dialog_detail
