// ScrollBox: a raised panel (it does not scroll). ListWidget: a panel of text items, one Label child per
// item, highlighting the item under the mouse and reporting the item clicked (ItemPicked). FileBrowser: a
// list registered under its own name, with no members. ComboWidget: a drop-down chooser made of a
// selection label, a drop button and a list that opens below it; the inspector's editor of enumerations.
#pragma once
#include <memory>

#include "widgets/Buttons.h"

class ScrollBox : public Widget {
 public:
  const char* GetClassName() const override { return "ScrollBox"; }
  void Render() override;
};

class ListWidget : public ScrollBox {
 public:
  // Deletes the item labels it created.
  ~ListWidget() override;
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ListWidget"; }
  void Render() override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonDown(int x, int y) override;
  // Appends an item under the last one, as tall as it (13 pixels for the first); with AutoHeight the
  // list grows to end 2 pixels below it.
  void AddItem(const char* text);
  // The first child whose rectangle holds (x, y) (own coordinates, edges included); -1 when none.
  int32_t ItemAt(int x, int y) const;

  bool AutoHeight = false;
  uint32_t SelTextColor = 0xFFFFFFFF;
  uint32_t SelBgColor = 0xFF0000FF;
  int32_t Selected = -1;
  Signal ItemPicked;

 private:
  std::vector<std::unique_ptr<Label>> items_;
};

class FileBrowser : public ListWidget {
 public:
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "FileBrowser"; }
};

class ComboWidget : public Widget {
 public:
  ComboWidget();
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ComboWidget"; }
  // Lays out the parts every frame; draws nothing itself.
  void Render() override;
  bool OnLButtonDown(int x, int y) override;
  void AddItem(const char* text);
  void ToggleDrop();
  void CloseDrop();
  void OnItemPicked();

  Button Thumb;
  ListWidget DropList;
  Label Selection;
  bool DropActive = false;
  float ThumbWidth = 13.0f;
};
