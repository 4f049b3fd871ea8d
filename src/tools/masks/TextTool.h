// TextTool: a line of text painted along a curve. It is the curve tool with the text as the stroke's
// profile: the curve is edited as the curve tool edits it, the text (typed in the option panel, in the
// font chosen there) is rendered white on black into a grey texture, the curve's preview lays that texture
// along the curve, and Enter paints the curve's stroke weighted texel by texel by the rendered text, the
// stroke's width scaled so that the text keeps its aspect over the curve's length.
//
// Text file ("Text" / "text" stored tool data), little-endian 32-bit words:
//   u32 tag 0x54455854 ("TEXT" read most significant byte first); u32 n; n x 3 f32 positions; n x 3 f32
//   normals; n f32 radii; n f32 depths (the curve file's four lists); the 60-byte LOGFONTA record, raw;
//   u32 text length; the text's bytes, no terminator.
// A file is read whole and checked (tag, n and the text length against the bytes there, finite values)
// before anything changes; a refused file leaves curve, font and text as they were.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app_services/TexImage.h"
#include "platform/font/GdiText.h"
#include "tools/CurveTool.h"
#include "tool_framework/ToolMembers.h"

constexpr uint32_t kTextFileTag = 0x54455854;  // "TEXT"
// Bytes a stored text may hold: far beyond a line typed by hand.
constexpr uint32_t kMaxStoredTextBytes = 1u << 16;

// The reflected member type of a LOGFONT setting: the option panel shows it as a row opening the font
// dialog. It has no form of its own in XML or binary and copying copies nothing.
class _WinFont : public BaseClass {
  CLASS_ENGINE_CLASS(_WinFont)
  bool CheckType(const char* typeName, int size) override;
  bool Copy(void*, void*, BaseClass*, void*, void*, CopyContext*) override { return true; }
  void SaveBin(void*, void*, BinStream*, Enumerator*, Enumerator*) override {}
  bool LoadBin(void*, void*, BinStream*, Enumerator*) override { return true; }
  void Save(XmlNode*, void*, void*) override {}
  bool Load(XmlNode*, void*, LoadErrors*, void*) override { return true; }
};

// The rendered text: texture "TempTextTexture" (-1 when none) and the text's size in pixels.
struct TextTextureState {
  int Id = -1;
  int Width = 0;
  int Height = 0;
};
extern TextTextureState TextTexture;

// The text drawn white on black in the font (its quality forced to anti-aliased): cx by cy grey bytes,
// row by row (the blue byte of each DIB pixel). False, with cx = cy = 0, when nothing can be drawn (an
// empty text, no font).
bool RenderTextGrey(const LOGFONTA& font, const std::string& text, std::vector<uint8_t>& grey, int& cx, int& cy);
// The least power of two not below v (at least 1).
int TextTextureSide(int v);
// The stroke's radius factor for a text of cx by cy pixels along a curve `lengthInRadii` long.
float TextRadiusFactor(int cx, int cy, float lengthInRadii);

// Writes / reads the text file body (tag included). Reading takes the bytes from the stream's read position
// to its end; false with the reason in `error` when refused (outputs then untouched).
void WriteTextFile(BinStream& out, const CurvePointLists& lists, const LOGFONTA& font, const std::string& text);
bool ReadTextFile(BinStream& in, int32_t size, CurvePointLists& lists, LOGFONTA& font, std::string& text,
                  std::string* error);

class TextTool : public CurveTool {
  TOOL_CLASS(TextTool)

  TexImage Image;          // the text texture's copy while a stroke is applied
  float Fu = 0, Fv = 0;    // the text's share of the texture's width and height

  static LOGFONTA TextFont;
  static _str TypeTextThere;
  static TextTool Instance;

  TextTool();
  ~TextTool() override;

  void RegisterMembers() override;
  float GetOrder() override { return 7.5f; }
  const char* GetHintKey() override { return "TEXT_TOOL_HINT"; }
  const char* GetWorkHintKey() override;
  const char* GetNameKey() override { return "TEXT_TOOL"; }
  ToolIcon GetIcon() override;
  void GetDataNames(_str& name, _str& extension) override;
  void SaveData(const char* path) override;
  bool LoadData(const char* path) override;
  bool OnKey(int key) override;
  void OnFrame() override;
  void DrawCurve() override;
  float ProfileAt(StrokeTarget* target, float t, float q) override;

  // Renders the current text in the current font into TextTexture.
  void RenderTextTexture();
  // Enter with the text texture already copied into Image: scales the stroke, applies it, restores the
  // modulators and frees Image. True always (Enter is taken).
  bool ApplyCopiedText();
  // The curve's length in units of its own radius (30 n samples).
  float LengthInRadii();

 private:
  LOGFONTA renderedFont_{};
  std::string renderedText_;
  bool rendered_ = false;
};
