// The rectangle transform tool's content exchanged with the outside: its stored-data files ("rect"), the
// clipboard's picture, PSD files the user picks and the external image editor ("Temp\rect.psd").
//
// Stored-data file, little-endian: u32 tag 0x52454354 (the bytes "TCER"), float storage scale, the source
// rectangle (x, y, width, height as floats), the four quad corners and the centre (x, y floats each), u32
// n, n outline points (x, y floats), then the texel storage in its stream form (PixStorage.h). Reading
// checks the whole file before it changes anything: a short file, a foreign tag, an outline count beyond
// the bytes, numbers that are not finite or a damaged storage leave the tool as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "export/EditorLink.h"
#include "math/Rct.h"
#include "math/Vector2D.h"

class PixStorage;

constexpr uint32_t kRectFileTag = 0x52454354u;
// The fixed part before the outline points.
constexpr size_t kRectFileHeaderBytes = 68;

// The tool's content as the file holds it; the storage bytes are read separately.
struct RectFileContent {
  float Scale = 1.0f;
  Rct Source;
  Vector2D Corners[4];
  Vector2D Centre;
  std::vector<Vector2D> Outline;
  size_t StorageOffset = 0;  // where the storage stream starts
};

// Writes the file of the tool's present content.
void WriteRectFile(BinStream& out);
// Checks the header and outline of a file's bytes; false (with a reason) for anything refused.
bool ParseRectFile(const uint8_t* data, size_t size, RectFileContent& out, std::string* error = nullptr);
// Reads a whole file's bytes into the tool (storage included); false and nothing changed when refused.
bool LoadRectFileBytes(const uint8_t* data, size_t size, std::string* error = nullptr);

// A picture of w x h 0xAARRGGBB words, bottom row first (as a DIB decodes), as the tool's content: the
// storage at scale 1 holds it with specular 255, weight 1 and height 0, the source rectangle and outline
// cover it, and the quad is placed at `at`.
void PlacePictureInTransform(const uint32_t* pixels, int32_t w, int32_t h, const Vector2D& at);

// A CF_DIB block (24-bit BI_RGB or 32-bit BI_RGB / BI_BITFIELDS, any header size, rows bottom-up or
// top-down) placed as above; false, with the storage and outline emptied, for a block that is refused.
bool PlaceDibInTransform(const uint8_t* dib, size_t size, const Vector2D& at);

// PSD exchange of the source rectangle (times the storage scale).
bool ExportRectPsd(const char* path);
void ImportRectPsd(const char* path);
// The ToPSD, FromPSD and EditPSD buttons.
void RectToPsdCommand();
void RectFromPsdCommand();
void RectEditPsdCommand();
// The name the editor link writes ("Temp\rect.psd").
extern const char* const kRectEditFile;
// The folder the PSD dialogs start in (kRememberedFolderSize characters).
extern char RectPsdFolder[512];

// The editor link of the tool: the edited file comes back through ImportRectPsd.
class TransformConnector : public BaseConnector {
 public:
  void OnFileChanged() override;
};
