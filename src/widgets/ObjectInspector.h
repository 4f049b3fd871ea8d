// ObjectInspector: a property grid for one reflected object. One row per exposed member: the member's name
// in a label column and an editor widget chosen by the member's type name, bound both ways to the member
// through the property binder, so the grid shows the member's value every frame and writes edits back.
// Inspect is cheap for the object already shown (callers call it every frame); another object rebuilds the
// grid. An inspected object that is destroyed is let go at once (the grid empties).
//
// Layout: the label column is the widest label + 2, within MinColWidth..MaxColWidth; the editor column
// DefItemHeight + the same bounds applied to MinColWidth + 2; rows are DefItemHeight tall unless an editor
// keeps a taller height (LockHeight). Up and Down move the selection, wrapping.
#pragma once
#include <vector>

#include "widgets/Window.h"

class ClassMember;

struct InspectorRow {
  Rct Rect;
  std::string Label;
  int32_t Index = -1;
  uint32_t TextColor = 0xFF000000;
  uint32_t BgColor = 0xFFD6D3CE;
  bool Selected = false;
  ClassMember* Member = nullptr;
  // Owned by the inspector and linked as its child; null when no editor class exists for the type.
  Widget* Editor = nullptr;
};

class ObjectInspector : public Window {
 public:
  ObjectInspector();
  // Deletes the editors.
  ~ObjectInspector() override;
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "ObjectInspector"; }
  void Render() override;
  bool OnLButtonDown(int x, int y) override;
  bool OnKeyDown(int key, int flags) override;

  void Inspect(IReflected* object);
  IReflected* GetInspected() const { return Inspected; }
  static const char* EditorClassForType(const char* typeName);
  void BuildInspectorRows();
  void ClearRows();
  float LabelColumnWidth() const;
  float EditorColumnWidth() const;
  float MaxLabelTextWidth() const;
  InspectorRow* RowAt(float x, float y);
  int32_t SelectedRow() const;
  void SelectRow(int32_t index);
  void ClearSelection();

  PropertyMap Members;
  std::vector<InspectorRow> Rows;
  IReflected* Inspected = nullptr;
  int32_t DefItemHeight = 11;
  int32_t MaxColWidth = 300;
  int32_t MinColWidth = 200;
  uint32_t SelBgColor = 0xFF6464FF;
  uint32_t SelFgColor = 0xFFFFFFFF;
  // The row background of the second, fourth ... rows (the widget's own BgColor is Widget::BgColor).
  uint32_t RowBgColor = 0xCCD6D3CE;
  uint32_t FgColor = 0xFF000000;
  uint32_t DisabledFgColor = 0xFFCCCCCF;
  uint32_t BgAltColor = 0xCC9999A9;
  uint32_t LinesColor1 = 0xFF303030;
  uint32_t LinesColor2 = 0xFFFFFFFF;
  uint32_t SectionFgColor = 0xFFFFFF88;
  uint32_t SectionBgColor = 0x66969ED6;
  bool ShowParentMembers = true;

 private:
  static void OnDestroyed(void* self, IReflected* object);
};
