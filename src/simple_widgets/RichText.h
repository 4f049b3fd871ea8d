// Rich text: texts with inline tags in braces (colours "{C FF00FF00}" ... "{C}", named colours "{CR}",
// fonts "{F12}", alignment "{AC}", extra line spacing "{dy10}", floating frames "{lframe ...}", links
// "{R colour name}"), wrapped at a width with its own break rules, wrapped lines justified, lines centred
// on request. Characters are measured and drawn through the text output and the Unicode glyph pages.
#pragma once
#include <cstdint>

// Lays out (and with draw set, draws) the text at (x, y); returns the height used and stores the widest
// line into *width. The limit is not used. A null text or font 0 gives 0.
int DrawRichText(int x, int y, const char* text, int font, uint32_t color, int* width, int limit, int align,
                 bool draw);
// Measures the text so that its bottom is y; with draw set draws it there. Returns y - height.
int DrawRichTextUp(int x, int y, const char* text, int width, int font, uint32_t color, int align, bool draw);
int RichTextCharWidth(const char* p, int* bytes);
void DrawRichTextChar(int x, int y, const char* p, uint32_t color);
