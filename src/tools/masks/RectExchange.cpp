// The rectangle transform tool's exchange (see RectExchange.h).
#include "tools/masks/RectExchange.h"

#include <cmath>
#include <cstring>

#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "model/PixStorage.h"
#include "app_services/ShellFunctions.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dib.h"
#include "tool_framework/AreaSelection.h"
#include "tools/masks/RectTransformTool.h"
#include "ui/FileDialogHelper.h"
#include "widgets/FileDialog.h"

// Carries the transform tool's content between its shared globals (storage, source rectangle,
// corners, centre, outline) and three outside forms: a binary file, a clipboard picture and a PSD.
// The binary reader parses into a RectFileContent and tries the storage on a scratch copy before
// it assigns a global. A pasted picture, or a PSD of another size, instead resets the storage
// scale to 1 and places a fresh quad. Every import that succeeds ends in FinishImport, which
// rebuilds the preview and hands control to the quad.
const char* const kRectEditFile = "Temp\\rect.psd";
char RectPsdFolder[512] = "UserData\\";

namespace {

void PutFloat(BinStream& out, float v) { out.Write(&v, 4); }

// Copying the bytes avoids reading a float through a pointer that may be misaligned.
float GetFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

uint32_t GetU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool Refuse(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Area mode 0 is what keeps the import alive: RectTransformTool::OnFrame collapses the quad and
// clears the storage while AreaMode is not 0.
void FinishImport() {
  BuildTransformPreview();
  AreaMode = 0;
}

}  // namespace

// The order written here is the format. ParseRectFile finds the 15 floats at offsets 4 to 60 and
// the outline count at 64, so a field added or moved must change there and in kRectFileHeaderBytes
// as well.
void WriteRectFile(BinStream& out) {
  out.WriteDWORD(kRectFileTag);
  PutFloat(out, TransformStorage.Projector.Scale);
  PutFloat(out, SourceRect.x);
  PutFloat(out, SourceRect.y);
  PutFloat(out, SourceRect.w);
  PutFloat(out, SourceRect.h);
  for (const Vector2D& c : QuadCorners) {
    PutFloat(out, c.x);
    PutFloat(out, c.y);
  }
  PutFloat(out, QuadCentre.x);
  PutFloat(out, QuadCentre.y);
  const int32_t n = TransformOutline.GetAmount();
  out.WriteDWORD(uint32_t(n));
  for (int32_t i = 0; i < n; ++i) {
    PutFloat(out, TransformOutline[i].x);
    PutFloat(out, TransformOutline[i].y);
  }
  TransformStorage.Save(out);
}

// The header fields of out are filled before the outline is checked, so out can be partly written
// when the answer is false.
bool ParseRectFile(const uint8_t* data, size_t size, RectFileContent& out, std::string* error) {
  if (!data || size < 4) return Refuse(error, "the file is shorter than its tag");
  // The tag is tested before the full header length, so a short file of another kind is reported
  // as foreign and not as truncated.
  if (GetU32(data) != kRectFileTag) return Refuse(error, "the file is not a rectangle transform file");
  if (size < kRectFileHeaderBytes) return Refuse(error, "the file is shorter than its header");
  // v[0] is the scale, v[1..4] the source rectangle, v[5..12] the corners as x, y pairs and
  // v[13..14] the centre.
  float v[15];
  for (int i = 0; i < 15; ++i) {
    v[i] = GetFloat(data + 4 + 4 * i);
    if (!std::isfinite(v[i])) return Refuse(error, "a number of the header is not finite");
  }
  if (!(v[0] > 0.0f)) return Refuse(error, "the storage scale is not positive");
  out.Scale = v[0];
  out.Source = Rct(v[1], v[2], v[3], v[4]);
  for (int k = 0; k < 4; ++k) out.Corners[k] = Vector2D(v[5 + 2 * k], v[6 + 2 * k]);
  out.Centre = Vector2D(v[13], v[14]);
  // Offset 64 is the 4 tag bytes plus 15 floats. In a file of 108 bytes 40 follow the header, so a
  // count above 5 is refused before memory is reserved for it.
  const uint64_t n = GetU32(data + 64);
  // The count is bounded by the bytes that follow it.
  if (n > (size - kRectFileHeaderBytes) / 8) return Refuse(error, "the outline count exceeds the file");
  out.Outline.clear();
  out.Outline.reserve(size_t(n));
  const uint8_t* p = data + kRectFileHeaderBytes;
  for (uint64_t i = 0; i < n; ++i, p += 8) {
    const Vector2D q(GetFloat(p), GetFloat(p + 4));
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return Refuse(error, "an outline point is not finite");
    out.Outline.push_back(q);
  }
  out.StorageOffset = kRectFileHeaderBytes + size_t(n) * 8;
  return true;
}

bool LoadRectFileBytes(const uint8_t* data, size_t size, std::string* error) {
  RectFileContent file;
  if (!ParseRectFile(data, size, file, error)) return false;
  // The stream takes its length as int32_t, so the remainder has to fit before the cast below.
  if (size - file.StorageOffset > size_t(INT32_MAX)) return Refuse(error, "the storage is too large");
  MemoryBinStream storage;
  if (size > file.StorageOffset) storage.Write(data + file.StorageOffset, int32_t(size - file.StorageOffset));
  // The storage is checked on a scratch copy first, so a damaged one leaves the tool's content as it was.
  {
    PixStorage scratch;
    scratch.Model = TransformStorage.Model;
    storage.SetReadPos(0);
    std::string why;
    if (!scratch.Load(storage, &why)) return Refuse(error, "the texel storage is damaged");
  }
  // The trial load moved the read position, so the same bytes must be rewound for the real one.
  storage.SetReadPos(0);
  TransformStorage.Load(storage, nullptr);
  // Set after the load, so the header's scale is the one that stands.
  TransformStorage.Projector.Scale = file.Scale;
  SourceRect = file.Source;
  for (int k = 0; k < 4; ++k) QuadCorners[k] = file.Corners[k];
  QuadCentre = file.Centre;
  TransformOutline.Free();
  for (const Vector2D& q : file.Outline) TransformOutline.Add(q);
  FinishImport();
  return true;
}

// Failures are only logged; the caller gets no result.
void RectTransformTool::SaveData(const char* path) {
  FileWriteBinStream out(path);
  if (!out.IsOpened()) {
    Logger::Warning("The rectangle file %s could not be created", path ? path : "");
    return;
  }
  WriteRectFile(out);
  if (!out.Close()) Logger::Warning("The rectangle file %s could not be written", path ? path : "");
}

// A file that cannot be opened or fully read answers false without a log entry; refused content is
// logged with its reason. An empty file reaches ParseRectFile with size 0 and is refused there.
bool RectTransformTool::LoadData(const char* path) {
  FileReadBinStream in(path);
  if (!in.IsOpened()) return false;
  const int32_t size = in.Size();
  std::vector<uint8_t> data(size_t(size > 0 ? size : 0));
  if (size > 0 && in.Read(data.data(), size) != size) return false;
  std::string error;
  if (!LoadRectFileBytes(data.data(), data.size(), &error)) {
    Logger::Warning("Rectangle file %s refused: %s", path ? path : "", error.c_str());
    return false;
  }
  return true;
}

// The old outline and texels are dropped before the arguments are checked, so an empty picture
// leaves the storage empty while the source rectangle and quad keep their values.
void PlacePictureInTransform(const uint32_t* pixels, int32_t w, int32_t h, const Vector2D& at) {
  TransformOutline.Free();
  TransformStorage.Clear();
  TransformStorage.Projector.Scale = 1.0f;
  if (!pixels || w <= 0 || h <= 0) return;
  for (int32_t i = 0; i < h; ++i)
    for (int32_t j = 0; j < w; ++j) {
      // Row 0 of the picture is its top row: the last one of a bottom-first block.
      const uint32_t c = pixels[size_t(h - 1 - i) * size_t(w) + size_t(j)];
      StoredTexel* t = TransformStorage.TileAt(uint32_t(j), uint32_t(i));
      // The lowest byte goes to Color[0]: 0x00FF8040 gives 64, 128, 255. The top byte is ignored.
      t->Color[0] = float(c & 0xFF);
      t->Color[1] = float((c >> 8) & 0xFF);
      t->Color[2] = float((c >> 16) & 0xFF);
      t->Color[3] = 255.0f;
      t->Weight = 1.0f;
      t->Height = 0.0f;
    }
  // The picture is the whole content: its tiles are never read from the model.
  decltype(TransformStorage.Tiles)::Cursor cursor;
  TransformStorage.Tiles.FindAll(cursor);
  while (PixTile** t = TransformStorage.Tiles.Next(cursor)) (*t)->Filled = true;
  const float W = float(w), H = float(h);
  SourceRect = Rct(0.0f, 0.0f, W, H);
  // The first corner is added again at the end to close the outline, as ApplyToArea does for a
  // rectangle.
  TransformOutline.Add(Vector2D(0, 0));
  TransformOutline.Add(Vector2D(W, 0));
  TransformOutline.Add(Vector2D(W, H));
  TransformOutline.Add(Vector2D(0, H));
  TransformOutline.Add(Vector2D(0, 0));
  // Only the quad is limited to 512 pixels on its longer side; the source rectangle keeps the full
  // picture size.
  PlaceQuad(at, w, h);
  FinishImport();
}

bool PlaceDibInTransform(const uint8_t* dib, size_t size, const Vector2D& at) {
  TransformOutline.Free();
  TransformStorage.Clear();
  // The clipboard parser: the header's own size, BI_RGB or BI_BITFIELDS, 24 or 32 bits, rows in either
  // order, every row inside the block.
  platform::DibInfo info;
  std::vector<uint32_t> pixels;
  if (!platform::DecodeDib(dib, size, info, pixels)) return false;
  PlacePictureInTransform(pixels.data(), info.width, info.height, at);
  return true;
}

// The previous content is emptied even when the clipboard has no picture. The quad is centred on
// the cursor.
int RectTransformTool::PasteFromClipboard() {
  TransformOutline.Free();
  TransformStorage.Clear();
  std::vector<uint8_t> dib;
  const int result = platform::GetClipboardDib(dib);
  if (result <= 0) return 0;
  POINT cursor{};
  GetCursorClientPos(&cursor);
  if (!PlaceDibInTransform(dib.data(), dib.size(), Vector2D(float(cursor.x), float(cursor.y)))) {
    Logger::Warning("The clipboard picture is not a 24- or 32-bit bitmap that can be read");
    return 0;
  }
  return result;
}

// The source rectangle is multiplied into storage texels: at scale 2, a 50 x 70 rectangle at 100,
// 100 exports the area 200, 200, 100, 140.
bool ExportRectPsd(const char* path) {
  const float s = TransformStorage.Projector.Scale;
  return TransformStorage.ExportPsd(path, SourceRect.x * s, SourceRect.y * s, SourceRect.w * s, SourceRect.h * s);
}

// A picture that comes back in the exported size keeps the quad, source rectangle and outline, so
// an edit lands in the present placement. Other sizes are placed as new content.
void ImportRectPsd(const char* path) {
  const float s = TransformStorage.Projector.Scale;
  const Rct scaled(SourceRect.x * s, SourceRect.y * s, SourceRect.w * s, SourceRect.h * s);
  const Rct r = TransformStorage.ImportPsd(path, scaled.x, scaled.y, scaled.w, scaled.h);
  // Opposite corners coincide after Escape or during area selection, when all four are at the
  // origin; there is then no placement to keep.
  const bool extent = QuadCorners[0].x != QuadCorners[2].x || QuadCorners[0].y != QuadCorners[2].y;
  if (r.w == scaled.w && r.h == scaled.h && extent) {
    FinishImport();
    return;
  }
  TransformStorage.Projector.Scale = 1.0f;
  SourceRect = r;
  Vector2D c(r.x, r.y);
  // An offset of 0, 0 counts as no position, and the quad goes to the middle of the viewport.
  if (r.x == 0.0f && r.y == 0.0f) {
    const Rct view = IRS ? IRS->GetViewport() : Rct();
    c = Vector2D(view.x + view.w / 2, view.y + view.h / 2);
  }
  PlaceQuad(c, int32_t(r.w), int32_t(r.h));
  TransformOutline.Free();
  TransformOutline.Add(Vector2D(r.x, r.y));
  TransformOutline.Add(Vector2D(r.x + r.w, r.y));
  TransformOutline.Add(Vector2D(r.x + r.w, r.y + r.h));
  TransformOutline.Add(Vector2D(r.x, r.y + r.h));
  TransformOutline.Add(Vector2D(r.x, r.y));
  FinishImport();
}

namespace {
void PreparePsdDialog(FileDialog& dialog) {
  dialog.AddFilter("psd - files", "*.psd");
  dialog.SetDefaultExt("psd");
}
}  // namespace

void RectToPsdCommand() {
  SaveFileDialog dialog;
  PreparePsdDialog(dialog);
  // Both PSD commands pass the same folder buffer, so they share one folder.
  if (ShowFileDialogIn(&dialog, RectPsdFolder)) ExportRectPsd(dialog.FileName);
}

void RectFromPsdCommand() {
  OpenFileDialog dialog;
  PreparePsdDialog(dialog);
  if (ShowFileDialogIn(&dialog, RectPsdFolder)) ImportRectPsd(dialog.FileName);
}

// The export comes first so that the editor opens the present content; later changes to the file
// return through the connector.
void RectEditPsdCommand() {
  auto* connector = new TransformConnector;
  ExportRectPsd(kRectEditFile);
  OpenInPsdEditor(kTransformLinkId, connector, kRectEditFile);
}

void TransformConnector::OnFileChanged() { ImportRectPsd(fileName.c_str()); }
