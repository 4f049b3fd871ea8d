/*
 * Turns the members an object exposes into rows of labels and editors. Inspect fills Members and
 * calls BuildInspectorRows, which creates each editor by class name, ties it to its member by name
 * and stacks the rows. Rows point into Members, so they must be cleared before Members is. Heights
 * and offsets are fixed at build time, while Render sets the widths that RowAt relies on for
 * clicks. A row's Selected flag and its editor's focus are changed together by the mouse and key
 * handlers.
 */
#include "widgets/ObjectInspector.h"

#include <algorithm>
#include <strings.h>

#include "engine/MemberBinding.h"
#include "engine/kClassRegistry.h"
#include "math/rsDraw.h"
#include "widgets/Buttons.h"
#include "widgets/ExtendedEdit.h"
#include "widgets/ListWidget.h"
#include "widgets/WidgetDraw.h"

namespace {

// Compares only the prefix's length, so "enum_Blend" matches "enum_"; a shorter text fails at its
// terminator.
bool StartsWithNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

bool Writable(const ClassMember* m) { return m && !m->readOnly && !m->locked; }

}  // namespace

ObjectInspector::ObjectInspector() {
  Width = float(2 * MinColWidth);
  Height = 100;
  Name = "ObjectInspector";
  AddDestroyedListener(this, &ObjectInspector::OnDestroyed);
}

ObjectInspector::~ObjectInspector() {
  // Taken off first, so that deleting the editors below cannot call back into an inspector that is
  // being torn down.
  RemoveDestroyedListener(this);
  ClearRows();
  ClearChildren();
}

// A static function, since the listener gets its inspector as a plain pointer. Going through
// Inspect(nullptr) drops rows, bindings and members together.
void ObjectInspector::OnDestroyed(void* self, IReflected* object) {
  auto* inspector = static_cast<ObjectInspector*>(self);
  if (object && object == inspector->Inspected) inspector->Inspect(nullptr);
}

void ObjectInspector::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetWidgetClass("ObjectInspector", this);
  map->AddIntField("DefItemHeight", &DefItemHeight);
  map->AddULongField("BgColor", &RowBgColor, "color");
  map->AddULongField("FgColor", &FgColor, "color");
  map->AddULongField("SelBgColor", &SelBgColor, "color");
  map->AddULongField("SelFgColor", &SelFgColor, "color");
  map->AddULongField("DisabledFgColor", &DisabledFgColor, "color");
  map->AddULongField("BgAltColor", &BgAltColor, "color");
  map->AddULongField("LinesColor1", &LinesColor1, "color");
  map->AddULongField("LinesColor2", &LinesColor2, "color");
  map->AddULongField("SectionFgColor", &SectionFgColor, "color");
  map->AddULongField("SectionBgColor", &SectionBgColor, "color");
  map->AddIntField("MaxColWidth", &MaxColWidth);
  map->AddBoolField("ShowParentMembers", &ShowParentMembers);
}

// The early return compares pointers only, so members that the same object would expose
// differently later are not picked up. Null leaves Members empty, which builds no rows and a
// Height of 0.
void ObjectInspector::Inspect(IReflected* object) {
  if (object == Inspected) return;
  // The rows refer to the old members: they go before the members do.
  ClearRows();
  ClearChildren();
  Members.Clear();
  if (object) object->Expose(&Members);
  // Must be set before the build, which binds the editors to Inspected.
  Inspected = object;
  BuildInspectorRows();
}

// Names are compared without regard to case. Exact "enum" gives EnumEditor, while a longer name
// such as "enum_Blend" reaches the prefix test and gives ComboWidget. Unknown, empty and null
// types fall back to a plain EditBox, and the results are literals that the caller must not free.
const char* ObjectInspector::EditorClassForType(const char* t) {
  if (!t || !*t) return "EditBox";
  if (t[0] == '#') return "ExtendedEdit";
  if (!strcasecmp(t, "bool")) return "BoolPropEditor";
  if (!strcasecmp(t, "cstring")) return "EditBox";
  if (!strcasecmp(t, "int")) return "IntEditBox";
  if (!strcasecmp(t, "float") || !strcasecmp(t, "double")) return "FloatEditBox";
  if (!strcasecmp(t, "method")) return "MethodButton";
  if (!strcasecmp(t, "color")) return "ColorBox";
  if (!strcasecmp(t, "enum") || !strcasecmp(t, "direction")) return "EnumEditor";
  if (!strcasecmp(t, "floatAnimCurve")) return "FloatCurveEditor";
  if (!strcasecmp(t, "quatAnimCurve")) return "QuatCurveEditor";
  if (!strcasecmp(t, "colorAnimCurve")) return "ColorCurveEditor";
  if (!strcasecmp(t, "ColorRamp")) return "ColorRampEdit";
  if (!strcasecmp(t, "AlphaRamp")) return "AlphaRampEdit";
  if (StartsWithNoCase(t, "enum_")) return "ComboWidget";
  return "EditBox";
}

void ObjectInspector::ClearRows() {
  PropertyBinder* binder = GetPropertyBinder();
  for (InspectorRow& row : Rows) {
    if (!row.Editor) continue;
    // Unbound before deletion, or the binder would be left with bindings to a widget that no
    // longer exists.
    binder->Unbind(row.Editor);
    delete row.Editor;
    row.Editor = nullptr;
  }
  Rows.clear();
}

void ObjectInspector::BuildInspectorRows() {
  ClearRows();
  ClearChildren();
  SClassRegistry* registry = GetClassRegistry();
  PropertyBinder* binder = GetPropertyBinder();
  for (int32_t k = 0; k < Members.GetNMembers(); ++k) {
    ClassMember* m = Members.GetMember(k);
    Rows.emplace_back();
    // This reference holds only until the next emplace_back, which may move the rows, so nothing
    // may keep it past this pass of the loop.
    InspectorRow& row = Rows.back();
    row.Label = m->name;
    row.Index = k;
    row.Member = m;
    row.TextColor = m->readOnly ? DisabledFgColor : FgColor;
    row.BgColor = k % 2 == 0 ? BgAltColor : RowBgColor;
    const char* editorClass = EditorClassForType(m->typeName.c_str());
    SClassCreator create = registry->CreatorByName(editorClass);
    IReflected* made = create ? create() : nullptr;
    Widget* editor = made ? dynamic_cast<Widget*>(made) : nullptr;
    // An unknown class, or one that is not a widget, leaves a row with its label only; whatever
    // was made is deleted here. Every later use of Editor must therefore allow for null.
    if (!editor) {
      delete made;
      continue;
    }
    editor->SetName(m->name.c_str());
    editor->SetFlag(WF_ENABLED, !m->readOnly);
    // All editor classes are bound through the same "text" property, so a new editor class must
    // expose one to show and change its member.
    binder->BindByName(Inspected, m->name.c_str(), editor, "text");
    binder->BindByName(editor, "text", Inspected, m->name.c_str());
    // A file member: the editor's dialog suits the kind of file the type names (without its "#").
    if (auto* fileEdit = dynamic_cast<ExtendedEdit*>(editor)) fileEdit->TypeHint = m->typeName.substr(1);
    if (!strcasecmp(editorClass, "ComboWidget")) {
      // The names come from the enumeration's table: the inspected member is never written to list them.
      if (auto* combo = dynamic_cast<ComboWidget*>(editor)) {
        char name[256];
        // The first index without a name ends the list, so the names are added in index order from
        // 0.
        for (int32_t j = 0; m->GetEnumName(j, name, sizeof name); ++j) combo->AddItem(name);
      }
    }
    if (!strcasecmp(m->typeName.c_str(), "method")) {
      if (auto* button = dynamic_cast<Button*>(editor)) {
        button->SetText(m->name.c_str());
        // The slot runs on whatever is inspected when it fires; a grid rebuilt for another object deletes
        // this button first.
        button->Pressed.Connect([this, m] {
          // m belongs to Members and stays valid as long as the button does, because Inspect
          // clears the rows before the members.
          if (Inspected) m->SetValue(Inspected, nullptr);
        });
      }
    }
    editor->SetFlag(WF_DRAGGABLE, false);
    row.Editor = editor;
    LinkChild(editor);
  }
  // A second pass is needed because the label column depends on the widest label, known only once
  // all rows exist.
  const float L = LabelColumnWidth(), E = EditorColumnWidth();
  float y = 0;
  // Heights 11, 20 and 11 give offsets 0, 11 and 31 and a total Height of 42. The editor's height
  // is read back after SetExt because it may have kept its own.
  for (InspectorRow& row : Rows) {
    row.Rect = Rct(0, y, L, float(DefItemHeight));
    if (row.Editor) {
      Rct e(L + 2, y, E, float(DefItemHeight));
      row.Editor->SetExt(e.x, e.y, e.w, e.h);
      row.Rect.h = row.Editor->Height;
    }
    y += row.Rect.h;
  }
  Height = y;
}

float ObjectInspector::MaxLabelTextWidth() const {
  float w = 0;
  for (const InspectorRow& row : Rows) w = std::max(w, float(WidgetTextWidth(row.Label.c_str())));
  return w;
}

float ObjectInspector::LabelColumnWidth() const {
  float w = MaxLabelTextWidth() + 2;
  // With the default bounds a widest label of 150 gives 152, raised to 200, and one of 350 gives
  // 352, cut to 300. The minimum is applied last, so it wins if the bounds cross.
  w = std::min(w, float(MaxColWidth));
  return std::max(w, float(MinColWidth));
}

// By default 202 passes both bounds and DefItemHeight adds 11, giving 213.
float ObjectInspector::EditorColumnWidth() const {
  float w = std::min(float(MinColWidth + 2), float(MaxColWidth));
  return float(DefItemHeight) + std::max(w, float(MinColWidth));
}

void ObjectInspector::Render() {
  if (Rows.empty()) return;
  Rct s = GetScreenRect();
  const float L = LabelColumnWidth(), E = EditorColumnWidth();
  Width = L + E + 4;
  for (InspectorRow& row : Rows) {
    // Widened from the label column to the whole row, so that RowAt also finds rows by points over
    // the editors. Before the first draw only the label part answers.
    row.Rect.w = L + E + 2;
    const uint32_t bg = row.Selected ? SelBgColor : row.BgColor;
    const uint32_t fg = row.Selected ? SelFgColor : row.TextColor;
    if (bg != BgColor) rsRect(Rct(row.Rect.x + s.x, row.Rect.y + s.y, row.Rect.w, row.Rect.h), 0.0f, bg);
    WidgetDrawText(int(row.Rect.x + s.x + 2), int(row.Rect.y + s.y), fg, row.Label.c_str());
  }
  // The two lines fill the 2-pixel gap that the layout leaves between the label column and the
  // editors.
  rsLine(s.x + L, s.y, s.x + L, s.y + s.h, 0.0f, LinesColor1);
  rsLine(s.x + L + 1, s.y, s.x + L + 1, s.y + s.h, 0.0f, LinesColor2);
  rsPanel(Rct(s.x - 2, s.y - 2, s.w + 2, s.h + 4), 0.0f, 0xFFCCCCCC, 0, 0xFF848284);
  rsFlush(true);
  FlushText();
}

// Both edges count as inside, so on a shared border the upper row wins, being first in the list.
InspectorRow* ObjectInspector::RowAt(float x, float y) {
  for (InspectorRow& row : Rows)
    if (x >= row.Rect.x && x <= row.Rect.x + row.Rect.w && y >= row.Rect.y && y <= row.Rect.y + row.Rect.h)
      return &row;
  return nullptr;
}

void ObjectInspector::ClearSelection() {
  for (InspectorRow& row : Rows) {
    if (!row.Selected) continue;
    if (row.Editor) row.Editor->SetFocus(false);
    row.Selected = false;
  }
}

int32_t ObjectInspector::SelectedRow() const {
  for (const InspectorRow& row : Rows)
    if (row.Selected) return row.Index;
  return -1;
}

// The old selection is dropped only after the index is found; an unknown index changes nothing.
void ObjectInspector::SelectRow(int32_t index) {
  for (InspectorRow& row : Rows) {
    if (row.Index != index) continue;
    ClearSelection();
    row.Selected = true;
    if (row.Editor) row.Editor->SetFocus(true);
    return;
  }
}

bool ObjectInspector::OnLButtonDown(int x, int y) {
  if (!HitTest(float(x), float(y))) return false;
  InspectorRow* row = RowAt(float(x), float(y));
  ClearSelection();
  // The limit is the widest label's text, not the column: with text 150 wide in a column of 200, a
  // click at 160 selects. Any click inside the grid clears the old selection first, even when it
  // selects nothing new.
  if (row && float(x) > MaxLabelTextWidth() && Writable(row->Member)) {
    row->Selected = true;
    if (row->Editor) row->Editor->SetFocus(true);
  }
  return false;
}

// Moves an existing selection but never starts one; both keys are consumed either way. With 5
// rows, down from 4 gives 0 and up from 0 gives (0 + 4) % 5 = 4; adding n keeps the remainder from
// going negative.
bool ObjectInspector::OnKeyDown(int key, int) {
  const int32_t n = int32_t(Rows.size());
  if (key == 40) {
    int32_t s = SelectedRow();
    if (s >= 0 && n > 0) SelectRow((s + 1) % n);
    return true;
  }
  if (key == 38) {
    int32_t s = SelectedRow();
    if (s >= 0 && n > 0) SelectRow((s + n - 1) % n);
    return true;
  }
  return false;
}
