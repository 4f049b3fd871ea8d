// Remembered user-interface state kept in the options: the window state of every named simple-widget
// frame (WindowPos), the open or collapsed state of slider groups (SliderState) and the last folder of each
// kind of file dialog (FolderState). All three are keyed by a text compared exactly (letter case counts);
// the first entry with an equal key is the one used. Entries are appended, never removed.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ValueTypes.h"

class BaseWidget;

class WindowPos : public BaseClass {
  CLASS_ENGINE_CLASS(WindowPos)
  _str WndName;
  bool EnableTopmost = false;  // pinned
  bool EnablePopup = false;    // open as a popup
  int32_t x = 0, y = 0;
  int32_t tpX = 0, tpY = 0;    // popup position
  bool EnableSize = false;     // resizable: only then are Width and Height restored
  int32_t Width = 0, Height = 0;

  bool IsReflected() override { return true; }
  void Reset(void* data) override;
  void RegisterMembers() override;
};

class SliderState : public BaseClass {
  CLASS_ENGINE_CLASS(SliderState)
  _str ID;
  bool State = true;  // true: the slider row shows; false: collapsed to its header

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

class FolderState : public BaseClass {
  CLASS_ENGINE_CLASS(FolderState)
  _str ID;
  _str Folder;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

// Records the window state of the widget and of all its sub-widgets (named ones only) in AppOptions::WPos.
void StoreWindowPos(BaseWidget* widget);
// The first entry named `name`; null for a null name or none.
WindowPos* FindWindowPos(const char* name);
// The entry of `key`, created when missing (collapsed for "FOCAL_SHIFT" and "SMOOTH_DEG", else open).
SliderState* FindSliderState(const char* key);
// The entry of `key`, created with `defaultFolder` when missing; null for a null key.
FolderState* FindFolderState(const char* key, const char* defaultFolder);
// Stores `folder` as the folder of `key`.
void SetRememberedFolder(const char* key, const char* folder);
// The buffer's text is the default of a new key; afterwards it holds the key's folder, cut to the buffer's
// size (`size` bytes with the terminating zero).
void GetRememberedFolder(const char* key, char* buffer, int size);
