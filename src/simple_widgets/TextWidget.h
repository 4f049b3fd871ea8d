// Labels and frames. A TextWidget draws one line (or a wrapped block) of rich text with a one-pixel
// shadow, optionally a check box in front (CheckTarget) and its hot key at the right edge. A FrameWidget
// is a TextWidget on a skinned frame; it swallows the left presses that land on it.
#pragma once
#include <string>
#include <vector>

#include "simple_widgets/SimpleWidgets.h"

class TextWidget : public BaseWidget {
  CLASS_ENGINE_CLASS(TextWidget)

  _str Text;
  float BoxHeight;   // height the text is centred in; 0 = Rect.h
  int32_t Align;     // 0 left with a 4-pixel indent, else centred
  int32_t Font;
  int32_t WrapWidth;  // 10000 or more: one line cut with an ellipsis to the width
  uint32_t TextColor;
  uint32_t ShadowColor;
  bool Pressed;
  bool* CheckTarget;

  TextWidget();
  void InitFields();
  void Reset(void* data) override;
  void RegisterMembers() override;

  int GetTextHeight();
  // The text's width in its font, with the check box's room when it has one.
  int GetTextWidth();
  // The pixels of the widget's width that neither its text nor its check box may use (indent, frame): a
  // widget GetTextWidth() + TextMargins() wide shows its one-line text whole.
  int TextMargins() const;
  bool Draw();
  bool OnLeftDown();
  bool OnLeftUp();
};

class FrameWidget : public TextWidget {
  CLASS_ENGINE_CLASS(FrameWidget)

  int32_t FrameTexture;  // a texture id, or the skins -1 plain, -2 titled, -3 the gradient frame
  bool PushedLook;
  Rct uv;
  int32_t BackTexture;
  float BackScaleX, BackScaleY;
  uint32_t HoverColor;

  FrameWidget();
  void InitFields();
  void Reset(void* data) override;
  void RegisterMembers() override;

  bool Draw();
  // A drag handle that moves `target`.
  void MakeDragHandle(BaseWidget* target);
  // Items and pin buttons of popup frames.
  static FrameWidget* AddMenuItem(FrameWidget* popup, const char* text, const char* hintKey);
  static void* AddPinButton(FrameWidget* frame, int rightOffset, int topOffset);
  bool DrawPinButton(CallbackArg frame, CallbackArg right, CallbackArg top);
};

// Cuts the zero-terminated text in place at its end so that it fits `maximum` pixels: as many characters as
// fit together with the ellipsis byte 0x85, then that byte. Widths are those of the current font
// (`GetUnicodeCharWidth` a character, the ellipsis as `GetTextWidth` measures it); the text is left whole
// when it fits, when `maximum` is negative or when it holds fewer than 3 bytes. Answers whether it cut, and
// the whole text's width in `wholeWidth` when asked. It logs nothing: texts redrawn every frame use it.
bool CutTextToWidth(char* text, int maximum, int* wholeWidth = nullptr);
// Copies at most size - 5 bytes of source into buffer (size bytes) and cuts the copy as CutTextToWidth does.
// Returns buffer. A cut text is a label the layout gave too little room: the first cut of each text is
// logged ("Text cut to fit: ..." with the widths), which is how a run is checked for labels a user cannot
// read whole.
char* FitTextToWidth(const char* source, char* buffer, int size, int maximum);
// The texts FitTextToWidth has cut in this process, each once, in the order of their first cut.
const std::vector<std::string>& TextsCutToFit();
