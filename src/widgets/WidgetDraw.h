// Text helpers of the controls: texts are drawn verbatim (a '%' in a caption is a percent sign) in the
// default font of the text output.
#pragma once
#include <cstdint>
#include <string>

#include "math/TextOutput.h"

inline int WidgetTextWidth(const char* text) { return text && *text ? GetTextWidth("%s", text) : 0; }
inline int WidgetTextWidth(const std::string& text, size_t count) {
  return WidgetTextWidth(text.substr(0, count).c_str());
}
inline void WidgetDrawText(int x, int y, uint32_t color, const char* text) {
  if (text && *text) DrawTextExA(x, y, color, text, 0, 0);
}
