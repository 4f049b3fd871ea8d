// A font manager for the text tests: fonts are made on request (one handle per key, face and size kept),
// every glyph is `CharWidth` wide and `CharHeight` high, and every call is recorded. Install it with
// ScopedFontManager, which puts the previous ActiveFontManager back.
#pragma once
#include <string>
#include <vector>

#include "math/IFontManager.h"

class RecordingFontManager : public IFontManager {
 public:
  struct Font {
    std::string face;
    int size = 0, charSet = 0;
    bool bold = false, italic = false;
  };
  struct Text {
    std::string call;  // "DrawString", "DrawString3D", "DrawChar", "GetTextWidth"
    int font = -1;
    std::string text;
    Vector3D pos;
    uint32_t color = 0;
    int spacing = 0;
  };

  std::vector<Font> Fonts;          // index = handle
  std::vector<std::string> Grids;   // CreateGridFont requests
  std::vector<Text> Texts;
  std::vector<int> Flushes;
  int CharWidth = 6, CharHeight = 11;

  void NotifyControls(int, int, int, int) override {}
  int FindFont(const char*) override { return -1; }
  void Reserved() override {}
  int CreateSystemFont(const char* face, int size, int charSet, bool bold, bool italic) override {
    Fonts.push_back({face, size, charSet, bold, italic});
    return int(Fonts.size()) - 1;
  }
  int CreateGridFont(const char* textureName, int, int) override {
    Grids.push_back(textureName);
    return 100 + int(Grids.size()) - 1;
  }
  int GetTextWidth(int font, const char* text, int spacing) override {
    Texts.push_back({"GetTextWidth", font, text, Vector3D(), 0, spacing});
    return int(std::string(text).size()) * (CharWidth + spacing);
  }
  int GetCharWidth(int, char) override { return CharWidth; }
  int GetCharHeight(int, char c) override { return c == 'p' ? CharHeight : 0; }
  bool DrawString(int font, const char* text, const Vector3D& pos, uint32_t color, int spacing) override {
    Texts.push_back({"DrawString", font, text, pos, color, spacing});
    return true;
  }
  bool DrawString3D(int font, const char* text, const Vector3D& pos, uint32_t color, int spacing) override {
    Texts.push_back({"DrawString3D", font, text, pos, color, spacing});
    return true;
  }
  bool DrawQuad(int, const Vector3D&, const Rct&, float, float, uint32_t) override { return true; }
  bool DrawRect(int, const Vector3D&, const Rct&, uint32_t) override { return true; }
  bool DrawChar(int font, const Vector3D& pos, char c, uint32_t color) override {
    Texts.push_back({"DrawChar", font, std::string(1, c), pos, color, 0});
    return true;
  }
  void Flush(int font) override { Flushes.push_back(font); }
};

class ScopedFontManager {
 public:
  explicit ScopedFontManager(IFontManager* manager) : previous_(ActiveFontManager) { ActiveFontManager = manager; }
  ~ScopedFontManager() { ActiveFontManager = previous_; }
  ScopedFontManager(const ScopedFontManager&) = delete;
  ScopedFontManager& operator=(const ScopedFontManager&) = delete;

 private:
  IFontManager* previous_;
};

// The one recording manager of a test process: the text output keeps the handles it was given per size for
// the whole process, so every test that draws text through it uses this same manager.
inline RecordingFontManager& SharedTextFonts() {
  static RecordingFontManager manager;
  return manager;
}
