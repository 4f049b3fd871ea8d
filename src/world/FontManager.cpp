#include "world/FontManager.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "render_dx9/d3dtexture.h"
#include "math/ICamera.h"
#include "math/Primitive.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"
#include "platform/font/SystemFont.h"
#include "platform/win/ReplacementFile.h"
#include "platform/win/File.h"

namespace {

FontManager g_fontManager;

constexpr int kRasterWidth = 256;
constexpr int kRasterHeight = 128;
constexpr int kMostRasterHeight = 1024;
constexpr int kFirstRasterChar = 32;
constexpr int kTableLines = 256 - kFirstRasterChar;
// A glyph table holds 224 short lines; anything past this is not read.
constexpr DWORD kMaxTableBytes = 1u << 20;
constexpr int kPathSize = 260;

// The shared text batch: 4096 quads of pre-transformed vertices.
constexpr int kBatchQuads = BitmapFont::kMaxQuads;

struct TextVertex {  // VertexTnL
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(TextVertex) == 32);

bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = std::tolower(static_cast<unsigned char>(*a)), cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

void LowerCase(char* text) {
  for (; *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

// The face may only name a file in the fonts folder: a name that could reach another folder (or is cut by
// the path buffer) gets no cache files.
bool CachePaths(const char* face, int size, char (&table)[kPathSize], char (&texture)[kPathSize]) {
  if (!face || !*face || std::strcmp(face, ".") == 0 || std::strcmp(face, "..") == 0) return false;
  if (std::strpbrk(face, "\\/:")) return false;
  const int a = std::snprintf(table, sizeof table, "Textures\\fonts\\%s%d.txt", face, size);
  const int b = std::snprintf(texture, sizeof texture, "Textures\\fonts\\%s%d.dds", face, size);
  return a > 0 && a < kPathSize && b > 0 && b < kPathSize;
}

// The whole file (up to kMaxTableBytes); false when it cannot be opened.
bool ReadTextFile(const char* path, std::string& out) {
  HANDLE h = platform::OpenFileForRead(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD size = platform::GetFileSize(h);
  if (size == 0xFFFFFFFFu) size = 0;
  if (size > kMaxTableBytes) size = kMaxTableBytes;
  out.assign(size, '\0');
  DWORD read = 0;
  if (size && !platform::ReadFile(h, out.data(), size, &read)) read = 0;
  out.resize(read);
  platform::CloseHandle(h);
  return true;
}

// Writes the text beside the target and moves it over the target, so a cut write never replaces a file.
bool WriteTextFileSafely(const char* path, const std::string& text) {
  return platform::ReplaceFileContents(path, text.data(), text.size());
}

// Parses whitespace-separated numbers one at a time.
class NumberReader {
 public:
  explicit NumberReader(const char* text) : p_(text) {}
  bool Int(int32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(p_, &end, 10);
    if (end == p_) return false;
    out = static_cast<int32_t>(v);
    p_ = end;
    return true;
  }
  bool Float(float& out) {
    char* end = nullptr;
    const float v = std::strtof(p_, &end);
    if (end == p_) return false;
    out = v;
    p_ = end;
    return true;
  }

 private:
  const char* p_;
};

bool UsableGlyph(const FontGlyph& g) {
  const float texels[] = {g.x, g.y, g.w, g.h};
  for (float v : texels)
    if (!std::isfinite(v) || std::fabs(v) > float(BitmapFont::kMaxGlyphTexels)) return false;
  const float coordinates[] = {g.u, g.v, g.du, g.dv};
  for (float v : coordinates)
    if (!std::isfinite(v)) return false;
  return true;
}

void AppendGlyphLine(std::string& table, const FontGlyph& g) {
  char line[512];
  const int n = std::snprintf(line, sizeof line, "%d %f %f %f %f %f %f %f %f\n", g.code, g.x, g.y, g.w, g.h, g.u,
                              g.v, g.du, g.dv);
  if (n > 0) table.append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
}

}  // namespace

// Installed during static initialisation, after g_fontManager (same file, earlier definition) is built: the
// engine core's text output finds it through ActiveFontManager in every program and test that links this
// library, wired or not (the program's wiring lists the slot and registers the class).
const bool g_fontManagerInstalled = (ActiveFontManager = &g_fontManager, true);

int ReadGlyphTable(const char* text, FontGlyph (&glyphs)[BitmapFont::kGlyphs]) {
  if (!text) return 0;
  NumberReader in(text);
  int read = 0;
  for (int i = kFirstRasterChar; i < BitmapFont::kGlyphs; ++i, ++read) {
    FontGlyph g;
    if (!in.Int(g.code) || !in.Float(g.x) || !in.Float(g.y) || !in.Float(g.w) || !in.Float(g.h) ||
        !in.Float(g.u) || !in.Float(g.v) || !in.Float(g.du) || !in.Float(g.dv))
      break;
    // Measuring turns cells into whole pixels: a number that is not finite, or a cell beyond any texture,
    // is damage like a missing number.
    if (!UsableGlyph(g)) break;
    glyphs[i] = g;
  }
  return read;
}

// ---- BitmapFont ----

void BitmapFont::ResetPacker(int width, int height) {
  packer = FontPacker();
  packer.freeWidth = float(width);
  packer.remainingHeight = float(height);
}

int BitmapFont::AllocGlyph(int code, float w, float h) {
  if (w == 0 || h == 0 || glyphCount == kGlyphs) return -1;
  FontPacker& p = packer;
  float x, y;
  if (w + 8 < p.shelfRemaining && h <= p.shelfHeight) {
    x = p.cursorX;
    y = p.shelfTop;
    p.shelfRemaining -= w;
    p.cursorX += w;
  } else {
    if (h > p.remainingHeight || w > p.freeWidth) return -1;
    x = 0;
    y = p.nextShelfTop;
    p.shelfTop = p.nextShelfTop;
    p.shelfHeight = h;
    p.cursorX = w;
    p.shelfRemaining = p.freeWidth - w;
    p.nextShelfTop += h;
    p.remainingHeight -= h;
  }
  const int index = glyphCount++;
  FontGlyph& g = glyphs[index];
  g.code = code & 0xFF;
  g.x = x;
  g.y = y;
  g.w = w;
  g.h = h;
  const float tw = textureWidth > 0 ? float(textureWidth) : 1.0f;
  const float th = textureHeight > 0 ? float(textureHeight) : 1.0f;
  g.u = x / tw;
  g.v = y / th;
  g.du = w / tw;
  g.dv = h / th;
  return index;
}

bool BitmapFont::AddQuad(const FontQuad& q) {
  if (quadCount >= kMaxQuads) return false;
  quads[quadCount++] = q;
  return true;
}

// ---- FontManager ----

FontManager::FontManager() = default;

FontManager::~FontManager() {
  for (BitmapFont*& font : fonts_) {
    delete font;
    font = nullptr;
  }
  fontCount_ = 0;
}

BitmapFont* FontManager::GetFont(int font) const {
  return font >= 0 && font < fontCount_ ? fonts_[font] : nullptr;
}

void FontManager::NotifyControls(int, int, int, int) {
  // The scene's HUD controls take these numbers through a notification that every control class ignores;
  // there is nothing to pass them to.
}

int FontManager::FindFont(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < fontCount_; ++i)
    if (EqualNoCase(fonts_[i]->name, name)) return i;
  return -1;
}

int FontManager::AddFont(const char* key) {
  if (fontCount_ >= kMaxFonts) {
    Logger::Error("Maximal number of fonts reached.");
    return -1;
  }
  auto* font = new BitmapFont;
  std::snprintf(font->name, sizeof font->name, "%s", key);
  LowerCase(font->name);
  fonts_[fontCount_] = font;
  return fontCount_++;
}

int FontManager::CreateSystemFont(const char* face, int size, int charSet, bool bold, bool italic) {
  char key[BitmapFont::kNameSize];
  std::snprintf(key, sizeof key, "%s%d%s%s%s", face ? face : "", size,
                charSet == platform::RUSSIAN_CHARSET ? "ru" : "", bold ? "b" : "", italic ? "i" : "");
  LowerCase(key);
  const int found = FindFont(key);
  if (found != -1) return found;
  const int handle = AddFont(key);
  if (handle == -1) return -1;
  BitmapFont& font = *fonts_[handle];

  char tablePath[kPathSize], texturePath[kPathSize];
  const bool cached = CachePaths(face, size, tablePath, texturePath);
  if (cached) {
    platform::CreateDirectory("Textures");
    platform::CreateDirectory("Textures\\fonts");
    if (LoadGlyphTable(font, tablePath, texturePath)) return handle;
  }
  return Rasterise(handle, face, size, charSet, bold, italic, cached ? tablePath : nullptr,
                   cached ? texturePath : nullptr);
}

bool FontManager::LoadGlyphTable(BitmapFont& font, const char* tablePath, const char* texturePath) {
  std::string text;
  if (!ReadTextFile(tablePath, text)) return false;
  if (IRS) {
    font.textureId = IRS->GetTextureID(texturePath);
    font.textureWidth = IRS->GetTextureWidth(font.textureId);
    font.textureHeight = IRS->GetTextureHeight(font.textureId);
    // A table whose texture is gone would give invisible text for good: the font is made again instead.
    if (font.textureWidth <= 0 || font.textureHeight <= 0) {
      font.textureId = -1;
      font.textureWidth = font.textureHeight = 0;
      return false;
    }
  }
  font.ResetPacker(font.textureWidth, font.textureHeight);
  // A short or damaged table leaves the rest of the glyphs empty.
  ReadGlyphTable(text.c_str(), font.glyphs);
  font.glyphCount = kTableLines;
  return true;
}

int FontManager::Rasterise(int handle, const char* face, int size, int charSet, bool bold, bool italic,
                           const char* tablePath, const char* texturePath) {
  BitmapFont& font = *fonts_[handle];
  const int cellHeight = platform::MulDiv(size, platform::kScreenPixelsPerInchY, 72);
  std::unique_ptr<platform::SystemFont> system = platform::SystemFont::Create(face, cellHeight, bold, italic, charSet);
  if (!system) {
    Logger::Warning("Couldn't create font %s.", font.name);
    return -1;
  }

  // The glyphs placed on a page of 256 x 128, made twice as tall while they do not all fit it: a face wider
  // than the usual one fills the page at the larger sizes (14 points), and a font that left glyphs out drew
  // no text. Past the tallest page the font is refused, its slot keeping the glyphs placed.
  int pageHeight = kRasterHeight;
  for (;; pageHeight *= 2) {
    font.glyphCount = 0;
    font.textureWidth = kRasterWidth;
    font.textureHeight = pageHeight;
    font.ResetPacker(kRasterWidth, pageHeight);
    bool fits = true;
    for (int code = kFirstRasterChar; code < BitmapFont::kGlyphs && fits; ++code) {
      int w = 0, h = 0;
      system->GetCharExtent(static_cast<uint8_t>(code), &w, &h);
      fits = font.AllocGlyph(code, float(w), float(h)) != -1;
    }
    if (fits) break;
    if (pageHeight >= kMostRasterHeight) {
      Logger::Error("Could not allocate all font chars.");
      return -1;
    }
  }
  font.textureId = IRS ? IRS->CreateTexture(font.name, kRasterWidth, pageHeight, CF_ARGB4444, 1, TEXKIND_MANAGED,
                                            false, 0, false)
                       : -1;
  if (font.textureId == -1) Logger::Error("Could not create texture for font %s", font.name);

  std::vector<uint8_t> canvas(size_t(kRasterWidth) * size_t(pageHeight), 0);
  font.firstChar = kFirstRasterChar;
  std::string table;
  for (int code = kFirstRasterChar; code < BitmapFont::kGlyphs; ++code) {
    const FontGlyph& g = font.glyphs[code - kFirstRasterChar];
    system->DrawChar(static_cast<uint8_t>(code), int(g.x), int(g.y), canvas.data(), kRasterWidth, pageHeight,
                     kRasterWidth);
    AppendGlyphLine(table, g);
  }

  // White texels with the 4-bit coverage in alpha; untouched texels fully transparent.
  int pitch = 0;
  if (auto* bits = font.textureId != -1 ? static_cast<uint8_t*>(IRS->LockTexture(font.textureId, &pitch, 0)) : nullptr) {
    for (int y = 0; y < pageHeight; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(bits + size_t(y) * size_t(pitch));
      for (int x = 0; x < kRasterWidth; ++x) {
        const int n = canvas[size_t(y) * kRasterWidth + x] >> 4;
        row[x] = n > 0 ? uint16_t((n << 12) | 0x0FFF) : uint16_t(0);
      }
    }
    IRS->UnlockTexture(font.textureId, 0);
  }

  // The table is written only beside a saved texture: a table never stands without its texels.
  if (tablePath && texturePath && font.textureId != -1 && IRS->SaveTexture(font.textureId, texturePath))
    WriteTextFileSafely(tablePath, table);
  return handle;
}

int FontManager::CreateGridFont(const char* textureName, int cellWidth, int cellHeight) {
  char key[BitmapFont::kNameSize];
  std::snprintf(key, sizeof key, "%s%d_%d", textureName ? textureName : "", cellWidth, cellHeight);
  LowerCase(key);
  const int found = FindFont(key);
  if (found != -1) return found;
  const int handle = AddFont(key);
  if (handle == -1) return -1;
  BitmapFont& font = *fonts_[handle];
  font.textureId = IRS ? IRS->GetTextureID(textureName) : -1;
  if (font.textureId == -1) return -1;
  font.textureWidth = IRS->GetTextureWidth(font.textureId);
  font.textureHeight = IRS->GetTextureHeight(font.textureId);
  // A texture whose image could not be read has no size and no cells.
  if (font.textureWidth <= 0 || font.textureHeight <= 0) return -1;
  if (cellWidth <= 0 || cellHeight <= 0) return handle;
  const float tw = float(font.textureWidth), th = float(font.textureHeight);
  int x = 0, y = 0;
  for (int i = 0; i < BitmapFont::kGlyphs && y < font.textureHeight; ++i) {
    FontGlyph& g = font.glyphs[i];
    g.code = i;
    g.x = float(x);
    g.y = float(y);
    g.w = float(cellWidth);
    g.h = float(cellHeight);
    g.u = g.x / tw;
    g.v = g.y / th;
    g.du = g.w / tw;
    g.dv = g.h / th;
    font.glyphCount = i + 1;
    x += cellWidth;
    if (x >= font.textureWidth) {
      x = 0;
      y += cellHeight;
    }
  }
  return handle;
}

// ---- Measuring ----

int FontManager::GetTextWidth(int font, const char* text, int spacing) {
  BitmapFont* f = GetFont(font);
  if (!f || !text) return 0;
  int width = 0;
  for (const char* p = text; *p; ++p) width += spacing + int(f->GlyphOf(*p).w);
  return width;
}

int FontManager::GetCharWidth(int font, char c) {
  BitmapFont* f = GetFont(font);
  return f ? int(f->GlyphOf(c).w) : 0;
}

int FontManager::GetCharHeight(int font, char c) {
  BitmapFont* f = GetFont(font);
  return f ? int(f->GlyphOf(c).h) : 0;
}

// ---- Queueing ----

bool FontManager::DrawChar(int font, const Vector3D& pos, char c, uint32_t color) {
  BitmapFont* f = GetFont(font);
  if (!f) return false;
  const FontGlyph& g = f->GlyphOf(c);
  Rct uv;
  uv.Set(g.u, g.v, g.du, g.dv);  // as stored: Set keeps a flipped (negative) texture size
  return DrawQuad(font, pos, uv, g.w, g.h, color);
}

bool FontManager::DrawString(int font, const char* text, const Vector3D& pos, uint32_t color, int spacing) {
  BitmapFont* f = GetFont(font);
  if (!f) return false;
  if (!text) return true;
  Vector3D pen = pos;
  for (const char* p = text; *p; ++p) {
    DrawChar(font, pen, *p, color);
    pen.x += float(int(f->GlyphOf(*p).w) + spacing);
  }
  return true;
}

bool FontManager::DrawString3D(int font, const char* text, const Vector3D& worldPos, uint32_t color, int spacing) {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return false;
  Vector4D p(worldPos.x, worldPos.y, worldPos.z, 1.0f);
  camera->Transform(ICamera::World, ICamera::Screen, p);
  return DrawString(font, text, Vector3D(p.x, p.y, p.z), color, spacing);
}

bool FontManager::DrawQuad(int font, const Vector3D& pos, const Rct& uv, float width, float height, uint32_t color) {
  BitmapFont* f = GetFont(font);
  if (!f) return false;
  FontQuad q;
  q.u = uv.x;
  q.v = uv.y;
  q.du = uv.w;
  q.dv = uv.h;
  q.color = color;
  q.x = pos.x;
  q.y = pos.y;
  q.z = pos.z;
  q.w = width;
  q.h = height;
  f->AddQuad(q);
  return true;
}

bool FontManager::DrawRect(int font, const Vector3D& pos, const Rct& uv, uint32_t color) {
  BitmapFont* f = GetFont(font);
  if (!f) return false;
  return DrawQuad(font, pos, uv, float(f->textureWidth) * uv.w, float(f->textureHeight) * uv.h, color);
}

// ---- Drawing ----

void FontManager::Flush(int font) {
  if (BitmapFont* f = GetFont(font)) {
    FlushFont(*f);
    return;
  }
  for (int i = 0; i < fontCount_; ++i) FlushFont(*fonts_[i]);
}

void FontManager::FlushFont(BitmapFont& font) {
  if (font.quadCount == 0) return;
  // All fonts share one mesh of 4096 quads whose index pattern is written once.
  static BaseMesh batch;
  static int textShader = -1;
  static IRenderSystem* shaderOf = nullptr;  // looked up once per render system
  if (batch.getMaxVert() == 0) {
    batch.create(4 * kBatchQuads, 6 * kBatchQuads, VertexFormat::VertexTnL, PrimitiveType::TriangleList, false);
    uint16_t* idx = batch.getIndices();
    for (int q = 0; q < kBatchQuads; ++q) {
      const uint16_t a = uint16_t(4 * q);
      const uint16_t quad[6] = {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 2), uint16_t(a + 1),
                                uint16_t(a + 3)};
      std::memcpy(idx + 6 * q, quad, sizeof quad);
    }
  }
  if (IRS && shaderOf != IRS) {
    shaderOf = IRS;
    textShader = IRS->GetShaderID("text");
  }

  const int n = font.quadCount;
  auto* v = static_cast<TextVertex*>(batch.getVertexData());
  for (int i = 0; i < n; ++i) {
    const FontQuad& q = font.quads[i];
    // Half a pixel up and left: the quad's texels land exactly on screen pixels.
    const float x = q.x - 0.5f, y = q.y - 0.5f;
    const TextVertex corners[4] = {{x, y, q.z, 1.0f, q.color, 0, q.u, q.v},
                                   {x + q.w, y, q.z, 1.0f, q.color, 0, q.u + q.du, q.v},
                                   {x, y + q.h, q.z, 1.0f, q.color, 0, q.u, q.v + q.dv},
                                   {x + q.w, y + q.h, q.z, 1.0f, q.color, 0, q.u + q.du, q.v + q.dv}};
    std::memcpy(v + 4 * i, corners, sizeof corners);
  }
  batch.setNPri(2 * n);
  batch.setNInd(6 * n);
  batch.setNVert(4 * n);
  batch.setTexture(font.textureId, 0);
  batch.setShader(textShader);
  if (IRS) DrawBM(batch);
  font.quadCount = 0;
}

bool RegisterFontManagerClass() { return RegisterSClass<FontManager>("FontManager"); }
