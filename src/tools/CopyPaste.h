// CopyPaste: copies the painted surface under the pen into a square clip and pastes it elsewhere, inside
// the program and through the image clipboard.
//
// A copy (Ctrl+C) samples the current layer of every face of the pen region into ClipSize x ClipSize
// `ClipTexel`s laid out in the pen's tangent plane (columns along the pen's X axis, rows along its Y axis,
// row 0 on top) and puts a 32-bit picture of it on the clipboard: the colour (specular in the alpha byte),
// or, with the colour channel off, the relief or the specular value as grey. Ctrl+Shift+C also makes an
// image pen of the patch ("zData<n>.mclp" in the pens folder on view; an existing file is never
// overwritten). A paste (Ctrl+V, mirrored with Shift, once more for each mirror copy of the symmetry) lays
// the clip over the pen region oriented by the pen's frame, weighted by the pen shape (unless Num Lock is
// on), and writes colour, specular and relief into the current layer as the pen's channel switches say;
// each face is backed up for undo first. A 24-bit clipboard image of the clip's side edits the copied
// clip's exported channel, or (after a paste from the clipboard) becomes a new clip; one of another size
// goes to the rectangle transform tool.
//
// Units: clip depths are model units; positions and the pen radius world units (model x ViewScale).
//
// Stored-data file "Clip" ("clip" files, little-endian):
//   u32 0x434C4950 ('CLIP': bytes 50 49 4C 43); f32 CopyPenRadius; f32 ClipDepthScale; u32 N;
//   N x N x (u32 colour, f32 weight, f32 depth in world units).
// A file is read whole and checked (tag, N against the bytes there, finite values) before the clip changes.
//
// User-interface thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "math/Vector3D.h"
#include "model/RasterOp.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/ToolMembers.h"

// One texel of the clip (12 bytes, as in the stored-data file).
struct ClipTexel {
  uint32_t Color = 0;  // blue, green, red, specular (bytes 0..3)
  float Weight = 0;    // coverage 0..1: paint weight x (1 - freeze)
  float Depth = 0;     // relief along the surface's displacement direction, model units
};
static_assert(sizeof(ClipTexel) == 12, "a clip texel is 12 bytes in the clip file");

constexpr uint32_t kClipFileTag = 0x434C4950;  // 'CLIP'
// The largest clip side a file may hold: a clipboard image can give any side, but N x N x 12 bytes must
// stay a sane allocation.
constexpr int32_t kMaxClipSide = 8192;

// ---- module state ----
extern int32_t ClipSize;        // side of the clip in texels (512 until the first copy)
extern int32_t ClipImageKind;   // what the clipboard picture carries: 0 relief grey, 1 colour, 3 specular grey
extern float ClipDepthScale;    // relief of grey 255 in a picture of kind 0 (grey 128 is zero)
extern bool ClipFromClipboard;  // the clip was last built from a clipboard image
extern bool CopyMakesPen;       // Shift was held at the last Ctrl+C
extern bool PasteMirrored;      // Shift was held at the last Ctrl+V
extern Vector3D ClipOrigin;     // the cursor point (world units) at the last copy
extern Vector3D ClipAxisX, ClipAxisY, ClipNormal;  // the pen frame at the last copy
extern float ClipPenRadius;     // PenCurRadius at the last copy; 0: nothing was ever copied

// Installed by the rectangle transform tool: it takes the clipboard image (the tool is current by then).
// Null while there is no such tool: Ctrl+V with an image of another size than the clip then does nothing.
// A seam the copy-and-paste tests replace; InstallPaintingServices fills it.
extern bool (*RectTransformPasteFromClipboard)();

// The rasteriser that renders the pen region's faces into a clip.
class RenderImg : public RasterOp {
 public:
  uint32_t* Colors = nullptr;    // Width x Height packed colours (the clipboard picture)
  ClipTexel* Texels = nullptr;   // the clip being built
  int32_t Width = 0, Height = 0;
  int32_t GridWidth = 0, GridHeight = 0;  // the grid of the face being rasterised
  int32_t Face = 0;
  int32_t Triangle = 0;          // 0: corners 0, 1, 3; 1: corners 2, 3, 1

  void PutTexel(int x, int y, float z, float w1, float w2) override { Render(x, y, z, w1, w2); }
  void Render(int x, int y, float z, float w1, float w2);
};

class CopyPaste : public BasicTool {
  TOOL_CLASS(CopyPaste)

  bool Active = false;
  ClipTexel* Clip = nullptr;  // ClipSize x ClipSize, owned; null without a clip
  float CopyPenRadius = 0;    // PenRadius at the copy (or as loaded); 0 before either

  static CopyPaste Instance;

  CopyPaste();
  ~CopyPaste() override;
  CopyPaste(const CopyPaste&) = delete;
  CopyPaste& operator=(const CopyPaste&) = delete;

  void RegisterMembers() override;
  bool IsReflected() override { return true; }

  // ---- BasicTool ----
  float GetOrder() override { return 6.0f; }
  bool OnHotKey(int key) override;
  bool IsActive() override { return Active; }
  void Activate() override { Active = true; }
  void Deactivate() override { Active = false; }
  void OnFrame() override {}
  const char* GetHintKey() override { return "COPYPASTE_TOOL_HINT"; }
  const char* GetWorkHintKey() override { return "COPYPASTE_TOOL_WORK_HINT"; }
  const char* GetNameKey() override { return "COPYPASTE_TOOL"; }
  ToolIcon GetIcon() override;
  void BuildParamsPanel(BaseWidget* panel) override;
  int GetCommandCount() override { return 3; }
  void RunCommand(int index) override;
  const char* GetCommandNameKey(int index) override;
  const char* GetCommandHintKey(int index) override;
  bool GetCommandHotKey(int index, int& key, bool& shift, bool& ctrl, bool& alt) override;
  bool SupportsAreaMode() override { return false; }
  void GetDataNames(_str& name, _str& extension) override;
  void SaveData(const char* path) override;
  bool LoadData(const char* path) override;

  // The bodies of Ctrl+C and Ctrl+V.
  void Copy();
  void Paste();
  // Replaces the clip (ownership passes here; null drops it).
  void SetClip(ClipTexel* clip);
};

// Renders the current pen region into a new clip (delete[]); `size` enters as the smallest side allowed and
// returns the side used. Null when the region has no extent.
ClipTexel* RenderRegionToClip(int32_t& size);
// The side of a copy over regions of `samples` grid samples: minSide doubled while below (int)(2 sqrt(samples)),
// which is held to 512.
int32_t ClipSideForSamples(int64_t samples, int32_t minSide);
// Writes a clip into the current layer over the pen region.
void PasteClipIntoRegion(int32_t size, const ClipTexel* clip, bool newClip, float depthFactor);

// Puts width x height 0xAARRGGBB pixels (top row first) on the clipboard as a 32-bit DIB.
void CopyImageToClipboard(const uint32_t* pixels, int32_t width, int32_t height);
// A new array (delete[]) of width x height pixels 0xFFRRGGBB, rows bottom first, from a 24-bit uncompressed
// clipboard image; null otherwise, with width and height set to 0 when the clipboard could be read (left
// as they were when it could not).
uint32_t* ReadClipboardImage(int32_t& width, int32_t& height);
// Whether Ctrl+V belongs to the rectangle transform tool: the clipboard holds an uncompressed or bit-field
// image whose side differs from ClipSize, or one of ClipSize x ClipSize while that tool is current.
bool ClipboardWantsRectTransform();

// The colour picker's clipboard reader (the same 24-bit pictures); called by InstallPaintingServices.
void InstallCopyPaste();

// ---- the clip file ----
struct ClipFileData {
  float CopyPenRadius = 0;
  float DepthScale = 1;
  int32_t Size = 0;
  std::vector<ClipTexel> Texels;  // depths in world units, as stored
};
void WriteClipFile(BinStream& out, const ClipFileData& data);
// False, with the reason in `error`, when the tag is wrong, N is not in 1..kMaxClipSide, the bytes do not
// hold N x N texels, or a value is not finite; `data` is then untouched.
bool ReadClipFile(const uint8_t* bytes, size_t size, ClipFileData& data, std::string* error);
