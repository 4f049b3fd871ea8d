// Small controls of the editors: ExtendedEdit, an edit box with a "..." button that opens a file dialog
// suited to the kind of file its member names (TypeHint "shaderscript", "texture", "animfile", "model"),
// starting in that folder below the resource root (the current directory never changes); PaletteSample, one
// registered class as a badge in the class's colour with a caption; ResourceBrowser, a window filled from the
// "res_browser" script; ColorPicker, a window a script fills.
//
// ExtendedEdit's Text and its field's text follow each other: a chosen file sets both to the full path, and
// when the field loses the focus its path is kept (relative to the resource root when it lies below it).
#pragma once
#include <string>

#include "widgets/Buttons.h"
#include "widgets/EditBox.h"
#include "widgets/Window.h"

class ExtendedEdit : public Widget {
 public:
  ExtendedEdit();
  ~ExtendedEdit() override;
  const char* GetClassName() const override { return "ExtendedEdit"; }
  bool Layout() override;
  void BrowseForFile();
  void CopyToPathEdit();
  void TakeFileName();
  // The folder the dialog starts in for the type hint: the resource root, plus "Shaders", "Textures" or
  // "Models".
  std::string BrowseFolder() const;

  Button BrowseButton;
  EditBox PathEdit;
  std::string TypeHint;
};

class PaletteSample : public Widget {
 public:
  PaletteSample();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "PaletteSample"; }
  void Render() override;
  // The badge's colour: the class's colour (white for an unknown class) at alpha 0xAA.
  uint32_t BadgeColor() const;

  std::string SampleClass;
};

class ResourceBrowser : public Window {
 public:
  ResourceBrowser();
  const char* GetClassName() const override { return "ResourceBrowser"; }
};

class ColorPicker : public Window {
 public:
  const char* GetClassName() const override { return "ColorPicker"; }
};
