/*
 * Draws a line of text into a grey texture and paints it along a curve as the weight of the curve
 * tool's stroke. OnFrame compares font and text with those last rendered and refreshes the shared
 * TextTexture, which DrawCurve hands to the curve's preview. On Enter the texture is copied into
 * Image, ApplyCopiedText adjusts the shared modulators around the curve tool's own Enter handling,
 * and ProfileAt samples the copy, so Image has to be filled before the stroke and is freed after
 * it. Saving and loading wrap the curve's lists together with font and text; a load only sets
 * these, and the next OnFrame redraws the texture.
 */
#include "tools/masks/TextTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "render_dx9/d3dtexture.h"
#include "tool_framework/RegionApplication.h"

TextTextureState TextTexture;

// Has to stay defined above Instance: the tool's constructor writes TextFont, and statics of one
// source file are initialised in the order of their definitions.
LOGFONTA TextTool::TextFont;
_str TextTool::TypeTextThere;

namespace {

Delimiter g_Row1, g_Row2, g_Line, g_Row3;

LOGFONTA DefaultFont() {
  // A negative height asks GDI for the character height; a positive one would mean the cell
  // height, which includes the internal leading.
  LOGFONTA font;
  font.lfHeight = -32;
  std::strncpy(font.lfFaceName, "Times New Roman", sizeof(font.lfFaceName) - 1);
  return font;
}

void CurveCommand(TextTool* tool, void (CurveTool::*function)()) { (tool->*function)(); }

}  // namespace

TextTool TextTool::Instance;

// The text setting's first value; made after the tool (one static initialiser each, as the tool list needs).
static const bool g_TextDefault = [] {
  TextTool::TypeTextThere = "Some text";
  return true;
}();

// A substring match, so both "LOGFONTA" and "tagLOGFONTA" pass; a null name is refused and the
// size is not looked at.
bool _WinFont::CheckType(const char* typeName, int) { return typeName && std::strstr(typeName, "LOGFONT"); }

int TextTextureSide(int v) {
  // Doubling from 1 gives 1 for 0, 64 for 33 and 64 for 64; the cap at 2^30 keeps the shift from
  // overflowing int.
  int side = 1;
  while (side < v && side < (1 << 30)) side <<= 1;
  return side;
}

float TextRadiusFactor(int cx, int cy, float lengthInRadii) {
  if (cx <= 0) return 0;
  // The text's height in radii is cy * length / cx, and a stroke is two radii wide, hence the
  // half. A 200 x 40 text on a curve 20 radii long gives 40 * 20 / 200 / 2 = 2: the stroke becomes
  // 4 old radii wide, and 20 : 4 is the text's 5 : 1.
  return (float(cy) * lengthInRadii / float(cx)) / 2;
}

bool RenderTextGrey(const LOGFONTA& record, const std::string& text, std::vector<uint8_t>& grey, int& cx, int& cy) {
  using namespace platform;
  grey.clear();
  cx = cy = 0;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  LOGFONTA font = record;
  // Plain anti-aliasing gives equal red, green and blue; ClearType would give them different
  // values, and one byte could not stand for the pixel.
  font.lfQuality = ANTIALIASED_QUALITY;
  HFONT hfont = CreateFontIndirectA(&font);
  HGDIOBJ oldFont = hfont ? SelectObject(dc, hfont) : nullptr;
  SetTextColor(dc, 0xFFFFFF);
  SetBkColor(dc, 0x000000);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SIZE size;
  const int count = int(std::min<size_t>(text.size(), size_t(kMaxTextExtent)));
  bool drawn = false;
  if (hfont && GetTextExtentPoint32A(dc, text.data(), count, &size) && size.cx > 0 && size.cy > 0) {
    BITMAPINFO info;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.cx;
    // The negative height makes the bitmap top-down, so row 0 is the top of the text. At 32 bits a
    // pixel the rows have no padding, which lets the copy below run through the pixels with a
    // single index.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
      SetMapMode(dc, MM_TEXT);
      HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
      ExtTextOutA(dc, 0, 0, ETO_OPAQUE, nullptr, text.data(), UINT(count), nullptr);
      cx = size.cx;
      cy = size.cy;
      grey.resize(size_t(cx) * size_t(cy));
      const auto* pixels = static_cast<const uint32_t*>(bits);
      for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(pixels[i] & 0xFF);
      drawn = true;
      // GDI does not delete an object that is still selected into a device context, so the old
      // bitmap, and further down the old font, go back first.
      if (oldBitmap) SelectObject(dc, oldBitmap);
    }
    if (bitmap) DeleteObject(bitmap);
  }
  if (oldFont) SelectObject(dc, oldFont);
  if (hfont) DeleteObject(hfont);
  DeleteDC(dc);
  return drawn;
}

// ---------------------------------------------------------------------------------------------------------
// The text file

void WriteTextFile(BinStream& out, const CurvePointLists& lists, const LOGFONTA& font, const std::string& text) {
  MemoryBinStream body;
  WriteCurveFile(body, lists);  // tag, n, the four lists: the tag is replaced below
  const uint8_t* b = body.GetData() + 4;
  out.WriteDWORD(kTextFileTag);
  out.Write(b, body.Size() - 4);
  out.Write(&font, sizeof(LOGFONTA));
  // Cut to the limit that ReadTextFile enforces, so that an overlong text is stored shortened and
  // not refused on loading.
  const uint32_t length = uint32_t(std::min<size_t>(text.size(), kMaxStoredTextBytes));
  out.WriteDWORD(length);
  out.Write(text.data(), length);
}

bool ReadTextFile(BinStream& in, int32_t size, CurvePointLists& lists, LOGFONTA& font, std::string& text,
                  std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (size < 8) return fail("text file too short for its header");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (in.Read(bytes.data(), size) != size) return fail("text file could not be read");
  uint32_t tag, n;
  std::memcpy(&tag, bytes.data(), 4);
  std::memcpy(&n, bytes.data() + 4, 4);
  if (tag != kTextFileTag) return fail("not a text file (tag)");
  // Checked before n is used for the size below, which keeps the product small and the offsets
  // within the buffer.
  if (n > uint32_t(kMaxCurvePoints)) return fail("text file point count out of range");
  // Tag and n take 8 bytes and each point 8 floats (position 3, normal 3, radius, depth). With n =
  // 2 the curve part is 72 bytes, the 60-byte font starts at 72, the text length at 132 and the
  // text at 136.
  const size_t curveBytes = 8 + size_t(n) * 32;
  if (size_t(size) < curveBytes + sizeof(LOGFONTA) + 4) return fail("text file shorter than its point count");
  // The curve part through the curve file's reader (its tag in place of ours).
  MemoryBinStream curve;
  curve.WriteDWORD(kCurveFileTag);
  curve.Write(bytes.data() + 4, curveBytes - 4);
  curve.SetReadPos(0);
  CurvePointLists read;
  if (!ReadCurveFile(curve, int32_t(curveBytes), read, error)) return false;
  LOGFONTA readFont;
  std::memcpy(&readFont, bytes.data() + curveBytes, sizeof(LOGFONTA));
  uint32_t length;
  std::memcpy(&length, bytes.data() + curveBytes + sizeof(LOGFONTA), 4);
  const size_t textStart = curveBytes + sizeof(LOGFONTA) + 4;
  // The subtraction cannot wrap, since the size was checked above to reach at least textStart.
  // Bytes after the text are tolerated.
  if (length > kMaxStoredTextBytes || length > size_t(size) - textStart) return fail("text length out of range");
  // The outputs are written only from here on, after the last check that can refuse the file.
  lists = std::move(read);
  font = readFont;
  // The record is raw file data, so the face name may come without a terminator.
  font.lfFaceName[sizeof(font.lfFaceName) - 1] = 0;
  text.assign(reinterpret_cast<const char*>(bytes.data() + textStart), length);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// The tool

TextTool::TextTool() {
  TextFont = DefaultFont();
  RegisterTool(&Instance, "CurveTool");
  Active = false;
}

TextTool::~TextTool() { Image.Free(); }

void TextTool::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterGlobalMember<_WinFont>(this, &TextFont, "TextFont");
  // TypeTextThere is a static and not part of the object at `this`, so the flag is set before the
  // registration that follows.
  PendingFlags().Static = 1;
  ::RegisterMember<_str>(this, &TypeTextThere, "TypeTextThere");
  RegisterGlobalMember<_bool>(this, &IgnoreBackFaces, "IgnoreBackFaces");
  RegisterGlobalSlider(this, &CurveDepthModulator, "CurveDepthModulator", 0.0f, 2.0f, 1.0f);
  RegisterGlobalSlider(this, &CurveRadiusModulator, "CurveRadiusModulator", 0.0f, 2.0f, 1.0f);
  RegisterGlobalSlider(this, &CurveOpacityModulator, "CurveOpacityModulator", 0.0f, 2.0f, 1.0f);
  RegisterDelimiterRow(this, &g_Row1, "2");
  RegisterToolCommand<TextTool>(this, [](TextTool* t) { CurveCommand(t, &CurveTool::SetCircle); }, "SetCircle");
  RegisterToolCommand<TextTool>(this, [](TextTool* t) { CurveCommand(t, &CurveTool::SetLine); }, "SetLine");
  RegisterDelimiterRow(this, &g_Row2, "2");
  RegisterToolCommand<TextTool>(this, [](TextTool* t) { CurveCommand(t, &CurveTool::Subdiv); }, "Subdiv");
  RegisterToolCommand<TextTool>(this, [](TextTool* t) { CurveCommand(t, &CurveTool::Equdist); }, "Equdist");
  RegisterDelimiterRow(this, &g_Line, "D");
  RegisterDelimiterRow(this, &g_Row3, "2");
  RegisterStoreRestoreMembers(this, "STORE_TEXT", "RESTORE_TEXT", "Text");
}

const char* TextTool::GetWorkHintKey() {
  return Count() > 0 ? "TEXT_TOOL_HINT_WORKHINT" : "TEXT_TOOL_HINT_ADD_POINT";
}

ToolIcon TextTool::GetIcon() {
  ToolIcon icon;
  icon.Index = 5;
  return icon;
}

void TextTool::GetDataNames(_str& name, _str& extension) {
  name = "Text";
  extension = "text";
}

void TextTool::SaveData(const char* path) {
  FileWriteBinStream out(path);
  if (!out.IsOpened()) return;
  CurvePointLists lists;
  GetLists(lists);
  WriteTextFile(out, lists, TextFont, std::string(TypeTextThere.c_str()));
  if (!out.Close()) Logger::Warning("Text file %s could not be written", path ? path : "");
}

bool TextTool::LoadData(const char* path) {
  FileReadBinStream in(path);
  if (!in.IsOpened()) return false;
  CurvePointLists lists;
  LOGFONTA font;
  std::string text, error;
  if (!ReadTextFile(in, in.Size(), lists, font, text, &error)) {
    Logger::Warning("Text file %s refused: %s", path ? path : "", error.c_str());
    return false;
  }
  TextFont = font;
  // Assigned as a C string, so a zero byte in the stored text ends it there.
  TypeTextThere = text.c_str();
  SetLists(lists);
  return true;
}

void TextTool::RenderTextTexture() {
  std::vector<uint8_t> grey;
  int cx = 0, cy = 0;
  // The result is not needed: on failure cx and cy are 0, the texture becomes a single black
  // texel, and the zero size keeps ApplyCopiedText from painting.
  RenderTextGrey(TextFont, std::string(TypeTextThere.c_str()), grey, cx, cy);
  const int W = TextTextureSide(cx), H = TextTextureSide(cy);
  TextTexture.Width = cx;
  TextTexture.Height = cy;
  if (!IRS) return;
  if (TextTexture.Id < 0 || IRS->GetTextureWidth(TextTexture.Id) != W || IRS->GetTextureHeight(TextTexture.Id) != H) {
    if (TextTexture.Id >= 0) IRS->DeleteTexture(TextTexture.Id);
    // Managed: the texture is both locked here (and copied for the stroke) and drawn as the ribbon's preview;
    // a system-memory texture cannot be bound for drawing, and the ribbon showed no text.
    TextTexture.Id = IRS->CreateTexture("TempTextTexture", W, H, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false);
  }
  if (TextTexture.Id < 0) return;
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(IRS->LockTexture(TextTexture.Id, &pitch, 0));
  if (!bits) return;
  if (pitch >= W * 4) {
    // The texture is reused while its sides stay the same, so the previous text has to be wiped,
    // also in the padding right of and below the new one. Rows are addressed by the pitch, which
    // may exceed W * 4.
    for (int y = 0; y < H; ++y) std::memset(bits + size_t(y) * size_t(pitch), 0, size_t(W) * 4);
    for (int y = 0; y < cy; ++y)
      for (int x = 0; x < cx; ++x) {
        const uint8_t g = grey[size_t(y) * size_t(cx) + size_t(x)];
        // All four bytes get the grey value, so alpha carries the text's coverage too.
        std::memset(bits + size_t(y) * size_t(pitch) + size_t(x) * 4, g, 4);
      }
  }
  IRS->UnlockTexture(TextTexture.Id, 0);
}

void TextTool::OnFrame() {
  const std::string text(TypeTextThere.c_str());
  // Polling here means that neither the option panel nor LoadData has to announce a change. The
  // font is compared byte by byte, so a difference behind the face name's terminator merely costs
  // one more rendering.
  if (rendered_ && std::memcmp(&renderedFont_, &TextFont, sizeof(LOGFONTA)) == 0 && renderedText_ == text) return;
  RenderTextTexture();
  renderedFont_ = TextFont;
  renderedText_ = text;
  rendered_ = true;
}

void TextTool::DrawCurve() { CurveTool::DrawCurve(TextTexture.Id, TextTexture.Width, TextTexture.Height); }

float TextTool::LengthInRadii() {
  const int n = Count();
  if (n < 2) return 0;
  const int S = 30 * n;
  float L = 0;
  Vector3D previous;
  for (int s = 0; s < S; ++s) {
    // Dividing by S - 1 makes the samples hit both ends, t = 0 and t = 1; two points give 60
    // samples and 59 steps.
    const float t = float(s) / float(S - 1);
    const Vector3D P = PointAt(t);
    const float radius = ChannelsAt(t)[3];
    // Each step is measured in the radius at its end, so a curve 10 long with radius 0.5 counts
    // 20. Steps with a radius of zero or less add nothing, but `previous` still moves on.
    if (s > 0 && radius > 0) L += (P - previous).norm() / radius;
    previous = P;
  }
  return L;
}

bool TextTool::OnKey(int key) {
  // Only the low byte decides, so Enter is recognised whatever the higher bits hold; other keys
  // reach the curve tool unmasked.
  if ((key & 0xFF) != 13) return CurveTool::OnKey(key);
  if (TextTexture.Id >= 0) Image.CopyFromTexture(TextTexture.Id, false);
  return ApplyCopiedText();
}

bool TextTool::ApplyCopiedText() {
  const int cx = TextTexture.Width, cy = TextTexture.Height;
  // With fewer than two points or no rendered text nothing is painted, yet the copy is freed and
  // the key counts as taken.
  if (Image.Width > 0 && Image.Height > 0 && cx > 0 && cy > 0 && Count() >= 2) {
    const float L = LengthInRadii();
    // The modulators are user settings shared with the curve tool; without restoring them each
    // Enter would scale them again.
    const float depth = CurveDepthModulator, radius = CurveRadiusModulator;
    CurveDepthModulator *= 0.25f;
    CurveRadiusModulator *= TextRadiusFactor(cx, cy, L);
    // The texture's sides are powers of two, so the text fills only part of it: 200 pixels in a
    // width of 256 give Fu = 0.78125. ProfileAt needs both shares during the stroke.
    Fu = float(cx) / float(Image.Width);
    Fv = float(cy) / float(Image.Height);
    // The qualified call runs the base class's handler; a virtual call would come back to
    // TextTool::OnKey.
    CurveTool::OnKey(13);
    CurveDepthModulator = depth;
    CurveRadiusModulator = radius;
  }
  Image.Free();
  return true;
}

float TextTool::ProfileAt(StrokeTarget* target, float u, float v) {
  // Written as a negated test so that a NaN coordinate also gives weight 0.
  if (!(u > 0 && u < 1 && v > 0 && v < 1)) return 0;
  // v runs across the curve towards its side n x T, where the text's top lies (as on the preview's ribbon):
  // the text's rows count from there.
  const Vector4D sample = Image.SampleBilinear(u * Fu, (1 - v) * Fv);
  if (target) target->PenU = target->PenV = 0;
  // Scales the 0 to 255 grey to a weight of 0 to 1; any channel would do, as the texture holds the
  // same value in all four.
  return sample.x / 255.0f;
}
