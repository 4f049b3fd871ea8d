// Panels (a rectangle with four corner colours), textured rectangles with up to four textures and a
// shader, and the two icon sheets "icons\baseicons.dds" (64-texel cells) and "icons\smallicons.dds"
// (32-texel cells).
#pragma once
#include "simple_widgets/SimpleWidgets.h"

class PanelWidget : public BaseWidget {
  CLASS_ENGINE_CLASS(PanelWidget)

  bool NoFlush;
  uint32_t CornerColors[4];

  PanelWidget();
  void InitFields();
  void Reset(void* data) override;
  void RegisterMembers() override {}
  bool Draw();
};

class DrawTexRect : public BaseWidget {
  CLASS_ENGINE_CLASS(DrawTexRect)

  Rct uv;
  int32_t Textures[4];
  int32_t Shader;
  uint32_t CornerColors[4];

  DrawTexRect();
  DrawTexRect(const char* textureName, int icon, int columns, int rows);
  DrawTexRect(int texture, int icon, int columns, int rows);
  void InitFields();
  void Reset(void* data) override;
  void RegisterMembers() override;

  // Texture 0: the base sheet; -1: the small sheet. Cells numbered row by row from the top-left.
  void SetIcon(int texture, int index, int columns, int rows);
  bool Draw();
};

void DrawBaseIconCell(const Rct& rect, int index, uint32_t color);
void DrawSmallIconCell(const Rct& rect, int index, uint32_t color);
