/*
 * Shows the chosen picture on a button and lays out a popup grid of all pictures to pick from.
 * Init builds the child widgets and binds the callbacks, so nothing is drawn or opened before it
 * has run; AddItem then only extends the lists. Draw does the rest every frame: it refreshes the
 * button's picture, rebuilds the grid when its number of live children no longer fits the list,
 * and places popup and cells. Hovering opens the popup, and a click on a cell stores the choice
 * through Choose.
 */
#include "simple_widgets/PictMenu.h"

#include <algorithm>

#include "math/IRenderSystem.h"
#include "platform/win/Time.h"
#include "simple_widgets/LocalText.h"

int IntSqrt(int n) {
  // Finds the first square above n and steps back one: for 10 that is 4 * 4 = 16, so 3. Zero and
  // negative n give 0.
  for (int i = 1; i < 100; ++i)
    if (i * i > n) return i - 1;
  return 100;
}

PictMenu::PictMenu() {
  Pictures.clear();
  HintKeys.clear();
  InitFields();
}

void PictMenu::RegisterMembers() {
  if (!BeginRegistration()) return;
  LinkParentClass(this, GetPrototype<BaseWidget>());
}

void PictMenu::Init(float x, float y, float w, float h, int texture, int columns, int rows, int32_t* selection,
                    int direction) {
  Rect = Rct(x, y, w, h);
  Texture = texture;
  Columns = columns;
  Rows = rows;
  SelectionVar = selection;
  Direction = direction;
  Selected = 0;
  Border = 2;
  auto* back = new FrameWidget;
  back->Color = 0;
  back->Rect = Rct(0, 0, w, h);
  AddSubWidget(back);
  Popup = new FrameWidget;
  Popup->Rect = Rct(0, 0, w, h);
  Popup->Color = Color;
  CurrentPicture = new DrawTexRect(texture, 0, columns, rows);
  CurrentPicture->Rect = Rct(float(Border), float(Border), w - 2 * float(Border), h - 2 * float(Border));
  AddSubWidget(Popup);
  AddSubWidget(CurrentPicture);
  Popup->BackTexture = -3;
  ForcedPicture = -1;
  CellSize = 0;
  // The name moves from the menu to its popup, where it gives the grid its title and its saved
  // position. It must therefore be set before Init, as must Color, which the popup copies above.
  Popup->Name = Name.c_str();
  Name.Clear();
  Popup->Visible = false;
  // The menu is both target and argument, so the grid stays open while the cursor is over the
  // button or the popup.
  Popup->AddCallback(kWidgetDraw, Callback<BaseWidget>(this, &BaseWidget::PopupAutoClose, this));
  AddCallback(kWidgetDraw, Callback(this, &PictMenu::Draw));
  Popup->AddCallback(514, Callback<BaseWidget>(Popup, &BaseWidget::CloseCurrentPopup));
  AddCallback(kWidgetHovered, Callback(this, &PictMenu::OnHoverTick, Popup));
}

void PictMenu::InitWithBaseIcons(float x, float y, float w, float h, int32_t* selection, int direction) {
  const int texture = IRS ? IRS->GetTextureID("icons\\baseicons.dds") : -1;
  // Init is skipped here, so Popup stays null and the menu has no callbacks.
  if (texture < 0) return;
  Init(x, y, w, h, texture, IRS->GetTextureWidth(texture) / 64, IRS->GetTextureHeight(texture) / 64, selection,
       direction);
}

void PictMenu::AddItem(int picture, const char* hintKey) {
  // Both lists grow together, because Draw reads them with the same index. The changed count makes
  // the next Draw rebuild the grid.
  Pictures.push_back(picture);
  HintKeys.emplace_back(hintKey ? hintKey : "");
}

bool PictMenu::OnHoverTick(CallbackArg popup) {
  // A held left button keeps the grid shut, so a drag across the button does not open it.
  if (platform::GetKeyState(VK_LBUTTON) < 0 || LeftButtonDown || !Enabled) return false;
  if (platform::GetTickCount() - OutTime > PopupOpenDelay) reinterpret_cast<BaseWidget*>(popup)->Visible = true;
  return false;
}

bool PictMenu::Choose(CallbackArg index) {
  // The index is a position in Pictures, not a cell of the texture. The button's picture follows
  // Selected, not the caller's variable.
  Selected = int32_t(index);
  if (SelectionVar) *SelectionVar = Selected;
  return false;
}

bool PictMenu::Draw() {
  const int n = int(Pictures.size());
  if (CurrentPicture && n > 0) {
    // ForcedPicture is a cell of the texture and overrides the choice. Otherwise Selected is
    // clamped: 7 with five pictures shows the last one.
    const int cell = ForcedPicture != -1 ? ForcedPicture : Pictures[size_t(std::min(std::max(Selected, 0), n - 1))];
    CurrentPicture->SetIcon(Texture, cell, Columns, Rows);
    // A centred square as high as the button inside its border: a 40 by 24 button with border 2
    // gets a 20 pixel picture at x = 10.
    if (CellSize == 0)
      CurrentPicture->Rect = Rct((Rect.w - Rect.h) / 2 + float(Border), float(Border), Rect.h - 2 * float(Border),
                                 Rect.h - 2 * float(Border));
  }
  if (!Popup) return false;
  int rows = 1, columns = n;
  // Up to four pictures stay in one row. Ten give 3 rows and (10 + 2) / 3 = 4 columns, the last
  // row being partly empty.
  if (n > 4) {
    rows = IntSqrt(n);
    columns = (n + rows - 1) / rows;
  }
  const bool titled = Popup->Name.len > 0;
  // The title and the pin button come before the cells in a named popup.
  const int e = titled ? 2 : 0;
  // Cells that an earlier rebuild destroyed stay listed until the per-frame pass deletes them: only the
  // live sub-widgets count.
  std::vector<BaseWidget*> live;
  for (int32_t i = 0; i < Popup->SubWidgets.NValues; ++i)
    if (!Popup->SubWidgets.Values[i]->Destroyed) live.push_back(Popup->SubWidgets.Values[i]);
  if (int(live.size()) != n + e) {
    Popup->DestroySubWidgets();
    if (titled) {
      auto* title = new FrameWidget;
      title->Rect = Rct(0, -16, 100, 16);
      title->Font = 12;
      title->Text = GetLocalText(Popup->Name.c_str());
      title->Color = WidgetShell().HeadersColor;
      Popup->AddSubWidget(title);
      title->MakeDragHandle(Popup);
      title->AddCallback(kWidgetDraw, Callback<BaseWidget>(title, &BaseWidget::CopyWidthToCurrent, Popup));
      // This can also restore a saved position and pinned state, and a pinned grid is shown at
      // once.
      FrameWidget::AddPinButton(Popup, 0, -16);
    }
    for (int k = 0; k < n; ++k) {
      auto* cell = new DrawTexRect;
      cell->Color = 0xFFFFFFFF;
      cell->AddCallback(514, Callback(this, &PictMenu::Choose, k));
      cell->SetIcon(Texture, Pictures[size_t(k)], Columns, Rows);
      cell->SetHint(HintKeys[size_t(k)].c_str());
      Popup->AddSubWidget(cell);
    }
    live.clear();
    for (int32_t i = 0; i < Popup->SubWidgets.NValues; ++i)
      if (!Popup->SubWidgets.Values[i]->Destroyed) live.push_back(Popup->SubWidgets.Values[i]);
  }
  const float s = CellSize != 0 ? float(CellSize) : Rect.h - 2 * float(Border);
  const float b = float(Border);
  const float gridW = 2 * b + float(columns) * s, gridH = 2 * b + float(rows) * s;
  // A pinned grid stays where it was put; otherwise it is placed again beside the button every
  // frame.
  if (!Popup->Pinned) {
    switch (Direction) {
      case 0: Popup->Rect.x = -gridW, Popup->Rect.y = 0; break;
      case 1: Popup->Rect.x = Rect.w, Popup->Rect.y = 0; break;
      case 2: Popup->Rect.x = 0, Popup->Rect.y = -gridH; break;
      default: Popup->Rect.x = 0, Popup->Rect.y = Rect.h + 15; break;
    }
  }
  Popup->Rect.w = gridW;
  Popup->Rect.h = gridH;
  for (int k = 0; k < n && k + e < int(live.size()); ++k) {
    BaseWidget* cell = live[size_t(k + e)];
    const int column = columns > 0 ? k % columns : 0, row = columns > 0 ? k / columns : 0;
    float x = b + float(column) * s;
    // A grid opening to the left is mirrored, so that the first picture lies nearest the button:
    // with 3 columns of 20 and border 2 it starts at x = 42.
    if (Direction == 0) x = float(columns - 1) * s + b - float(column) * s;
    cell->Rect = Rct(x, float(row) * s + b, s, s);
  }
  return false;
}

void SetHotKeyThroughOwner(PictMenu* menu, int key, bool shift, bool ctrl, bool alt) {
  if (menu && menu->Popup) menu->Popup->SetHotKey(menu, key, shift, ctrl, alt);
}
