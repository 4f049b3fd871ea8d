/*
 * Draws flat panels and textured rectangles as widgets, and single icon cells straight into a
 * given rectangle. Both widget classes bind their Draw to kWidgetDraw in InitFields, which the
 * constructors and Reset share. SetIcon turns a cell number into the texture and uv that the
 * textured widget's Draw uses later. The icon code shares two sheets held by Sheet, which asks the
 * render system for a texture when it is first needed.
 */
#include "simple_widgets/PanelWidget.h"

#include "app_services/MainWindowUtils.h"
#include "math/IRenderSystem.h"
#include "math/rsDraw.h"

// ---------------------------------------------------------------------------------------------------------
// PanelWidget

PanelWidget::PanelWidget() { InitFields(); }

void PanelWidget::InitFields() {
  NoFlush = false;
  for (uint32_t& c : CornerColors) c = 0xFFFFFFFF;
  AddCallback(kWidgetDraw, Callback(this, &PanelWidget::Draw));
}

// The qualified call runs this class's InitFields even if a derived class has its own. An object
// of another class is left alone.
void PanelWidget::Reset(void* data) {
  if (auto* w = dynamic_cast<PanelWidget*>(AsObject(data))) w->PanelWidget::InitFields();
}

bool PanelWidget::Draw() {
  rsRect(Rct(AbsX, AbsY, Rect.w, Rect.h), 0, ModulateColors(Color, CornerColors[0]),
         ModulateColors(Color, CornerColors[1]), ModulateColors(Color, CornerColors[2]),
         ModulateColors(Color, CornerColors[3]));
  // With NoFlush set the rectangle stays in the batch until some later flush.
  if (!NoFlush) rsFlush(true);
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// DrawTexRect

namespace {

struct IconSheet {
  int texture = -1, columns = 1, rows = 1;
  bool loaded = false;
};

// Entry 0 is the base sheet, entry 1 the small one. Loading is tried once: a sheet that fails
// keeps its negative texture with one column and one row. Without a render system nothing is
// marked as loaded, so a later call tries again.
IconSheet& Sheet(bool base) {
  static IconSheet sheets[2];
  IconSheet& s = sheets[base ? 0 : 1];
  if (!s.loaded && IRS) {
    s.loaded = true;
    const int cell = base ? 64 : 32;
    s.texture = IRS->GetTextureID(base ? "icons\\baseicons.dds" : "icons\\smallicons.dds");
    if (s.texture >= 0) {
      // A base sheet 512 texels wide gives 512 / 64 = 8 columns.
      s.columns = IRS->GetTextureWidth(s.texture) / cell;
      s.rows = IRS->GetTextureHeight(s.texture) / cell;
    }
    if (s.columns < 1) s.columns = 1;
    if (s.rows < 1) s.rows = 1;
  }
  return s;
}

int HudSmoothShader() {
  // -2 means not asked yet. Callers get -1 until there is a render system; after that the first
  // answer is kept.
  static int shader = -2;
  if (shader == -2 && IRS) shader = IRS->GetShaderID("hud_smooth");
  return shader == -2 ? -1 : shader;
}

void DrawIconCell(bool base, const Rct& rect, int index, uint32_t color) {
  IconSheet& s = Sheet(base);
  if (!IRS) return;
  rsSetShader(HudSmoothShader());
  rsSetTexture(s.texture, 0);
  rsSetTexture(s.texture, 1);
  IRS->BindTexture(s.texture, 0, 0);
  IRS->BindTexture(s.texture, 1, 0);
  const int column = index % 4, row = index / 4;
  const Rct uv(float(column) / float(s.columns), float(row) / float(s.rows), 1.0f / float(s.columns),
               1.0f / float(s.rows));
  rsRect(rect, uv, 0, color);
  rsFlush(true);
  rsRestoreShader();
}

}  // namespace

DrawTexRect::DrawTexRect() { InitFields(); }

DrawTexRect::DrawTexRect(const char* textureName, int icon, int columns, int rows) {
  uv = Rct();
  InitFields();
  Color = 0xFFFFFFFF;
  // Without a render system the texture is -1, which SetIcon takes as the small sheet, so the
  // columns and rows given here are replaced by that sheet's.
  SetIcon(IRS ? IRS->GetTextureID(textureName) : -1, icon, columns, rows);
}

DrawTexRect::DrawTexRect(int texture, int icon, int columns, int rows) {
  uv = Rct();
  InitFields();
  Color = 0xFFFFFFFF;
  SetIcon(texture, icon, columns, rows);
}

void DrawTexRect::InitFields() {
  uv = Rct(0, 0, 1, 1);
  // Draw skips the widget for as long as texture 0 is -1.
  for (int32_t& t : Textures) t = -1;
  Shader = HudSmoothShader();
  for (uint32_t& c : CornerColors) c = 0xFFFFFFFF;
  AddCallback(kWidgetDraw, Callback(this, &DrawTexRect::Draw));
}

void DrawTexRect::Reset(void* data) {
  if (auto* w = dynamic_cast<DrawTexRect*>(AsObject(data))) w->DrawTexRect::InitFields();
}

void DrawTexRect::RegisterMembers() {
  if (!BeginRegistration()) return;
  LinkParentClass(this, GetPrototype<BaseWidget>());
  RegisterValueMember<_float>(this, &uv.x, "uv.x");
  RegisterValueMember<_float>(this, &uv.y, "uv.y");
  RegisterValueMember<_float>(this, &uv.w, "uv.w");
  RegisterValueMember<_float>(this, &uv.h, "uv.h");
  RegisterValueMember<_int>(this, &Textures[0], "Textures[0]");
  RegisterValueMember<_int>(this, &Textures[1], "Textures[1]");
  RegisterValueMember<_int>(this, &Textures[2], "Textures[2]");
  RegisterValueMember<_int>(this, &Textures[3], "Textures[3]");
  RegisterValueMember<_int>(this, &Shader, "Shader");
}

void DrawTexRect::SetIcon(int texture, int index, int columns, int rows) {
  if (texture == 0) {
    const IconSheet& s = Sheet(true);
    // The sheet's own grid replaces the caller's. If the texture is -1 here, the next test goes on
    // to the small sheet.
    texture = s.texture, columns = s.columns, rows = s.rows;
  }
  if (texture == -1) {
    const IconSheet& s = Sheet(false);
    texture = s.texture, columns = s.columns, rows = s.rows;
  }
  Textures[0] = texture;
  // The integer division below needs at least one column. With 4 columns and 2 rows, cell 5 is
  // column 1, row 1: uv starts at (0.25, 0.5) and measures 0.25 by 0.5.
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  uv = Rct(float(index % columns) / float(columns), float(index / columns) / float(rows), 1.0f / float(columns),
           1.0f / float(rows));
}

bool DrawTexRect::Draw() {
  if (Textures[0] == -1 || !IRS) return false;
  rsSetShader(Shader);
  rsSetTexture(Textures[0], 0);
  rsSetTexture(Textures[1], 1);
  IRS->BindTexture(Textures[2], 2, 0);
  IRS->BindTexture(Textures[3], 3, 0);
  rsRect(Rct(AbsX, AbsY, Rect.w, Rect.h), uv, 0, ModulateColors(Color, CornerColors[0]),
         ModulateColors(Color, CornerColors[1]), ModulateColors(Color, CornerColors[2]),
         ModulateColors(Color, CornerColors[3]));
  // Flushed before the shader is put back, so that the rectangle is drawn with Shader.
  rsFlush(true);
  rsRestoreShader();
  return false;
}

void DrawBaseIconCell(const Rct& rect, int index, uint32_t color) { DrawIconCell(true, rect, index, color); }
void DrawSmallIconCell(const Rct& rect, int index, uint32_t color) { DrawIconCell(false, rect, index, color); }
