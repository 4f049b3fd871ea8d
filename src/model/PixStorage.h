// PixStorage: a screen-space picture of the painted surface as one camera sees it. For each storage texel
// (a view pixel times `Projector.Scale`) the nearest visible point of the model with its relief height,
// colour, specular value and weight in the current layer. The clone tool samples it; the rectangle
// transform tool reads, writes, stores and exchanges it with an external image editor.
//
// The picture is held in 32 x 32 tiles filled lazily: a tile is rasterised from the model only when read,
// each model cell's screen rectangle is computed once and each face is rasterised at most once until
// `Clear`. Texel (x, y) lies in tile (x >> 5, y >> 5) at (x & 31) + 32 (y & 31).
//
// Stream form (little-endian): u32 N (tiles with a block), float ViewScale when written, then N tiles of
// u32 column, u32 row and 1024 StoredTexel (7 floats each) row by row. Reading checks N and every tile key
// against the bytes and the texel range; a damaged stream leaves the storage empty.
//
// PSD exchange: three layers "Specular" (grey), "HeightMap" (grey: trunc((Height / HeightRange + 0.5) x
// 255)) and "Color" (red, green, blue and the weight as transparency), 8 bits each.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/DynArray.h"
#include "math/Matrix4D.h"
#include "math/Rct.h"
#include "math/Vector3D.h"
#include "math/Vector4D.h"
#include "model/RasterOp.h"
#include "ClassEngine/unihash.h"

class PolyMesh;

struct StoredTexel {
  float Height;    // layer displacement projected on the sample's base normal
  float Depth;     // projected, scaled depth; 1.0e6 = empty
  float Color[4];  // bytes 0..3 of the layer colour as 0..255: blue, green, red, specular
  float Weight;
  void Reset();
};
static_assert(sizeof(StoredTexel) == 28, "a stored texel is 28 bytes in streams");

constexpr float kEmptyTexelDepth = 1.0e6f;

// The projection a storage was captured with.
struct ScreenProjector {
  Matrix4D ViewProj;
  int32_t ViewW = 0, ViewH = 0;
  float Scale = 1.0f;  // storage texels per screen pixel

  // ViewProj = m, the viewport size from the render system's current viewport (0 x 0 without one).
  void Set(Matrix4D m, float scale);
  // The viewport size given (tests and tools that know it).
  void Set(const Matrix4D& m, float scale, int32_t viewW, int32_t viewH);
  // Screen position ((x'/w' + 1) ViewW / 2, (1 - y'/w') ViewH / 2) and the undivided depth z'.
  void Project(Vector3D& p) const;
  Vector3D ProjectPoint(const Vector3D& p) const;
};

struct PixTile {
  DynArray<int32_t, 15> FaceList;  // bit 31 set once this tile drew the face
  bool Filled;
  StoredTexel* Block;  // 1024 texels or null
  void Reset();
  void Free();
};

struct CellRect {
  Rct Rect;
  bool Visited = false;
  bool operator==(const CellRect& o) const { return Rect == o.Rect && Visited == o.Visited; }
};

class PixStorage : public RasterOp {
 public:
  PixStorage();
  ~PixStorage() override;
  PixStorage(const PixStorage&) = delete;
  PixStorage& operator=(const PixStorage&) = delete;

  // Destroys every tile and empties the tables; the projector stays.
  void Clear();
  // The texel, creating its tile and block (reset texels) when missing; never rasterises.
  StoredTexel* TileAt(uint32_t x, uint32_t y);
  // Fills the tile from the model when needed; the texel, or EmptyTexel (orEmpty) / null without a block.
  StoredTexel* FetchTexel(uint32_t x, uint32_t y, bool orEmpty);
  // Bilinear sample at screen position (x, y); every field, Depth included, is interpolated.
  void SampleBilinear(float x, float y, StoredTexel& out);
  // Fills the existing tiles that the screen rectangle covers (a rectangle reaching below 0 starts at 0).
  void FillRect(float x, float y, float w, float h);
  void FillTile(uint32_t tx, uint32_t ty);
  void DrawTileFaces(uint32_t tx, uint32_t ty);
  void DrawFace(PolyMesh& model, int32_t face);
  void PutTexel(int x, int y, float z, float w1, float w2) override;

  // Streams (see the top of this file). Load answers false (storage empty) for a damaged stream.
  void Save(BinStream& out);
  bool Load(BinStream& in, std::string* error = nullptr);
  // PSD exchange of the rectangle (x, y, w, h) in storage texels. Export answers whether the file was
  // written; Import answers the rectangle read (x, y, W, H), or the one given when the file is refused.
  bool ExportPsd(const char* file, float x, float y, float w, float h);
  Rct ImportPsd(const char* file, float x, float y, float w, float h);

  // The model read and whose ViewScale the streams use; null: the global model.
  PolyMesh* Model = nullptr;
  ScreenProjector Projector;
  float HeightRange = 2.0f;
  Vector4D VertColor[3];
  float VertWeight[3] = {0, 0, 0};
  float VertHeight[3] = {0, 0, 0};
  StoredTexel EmptyTexel;
  UniHash<UniKey2<>, PixTile*, 3517> Tiles;
  UniHash<UniKey3<>, CellRect, 3517> CellRects;
  UniHash<UniKey1, int32_t, 3517> DrawnFaces;

 private:
  PolyMesh& TheModel();
  PixTile* FindTile(uint32_t tx, uint32_t ty);
  // The tile the rasteriser wrote last (most texels of a triangle share it); reset by Clear.
  uint32_t LastTileX = 0, LastTileY = 0;
  PixTile* LastTile = nullptr;
  // Which cells may overlap which tile: built with the cells' rectangles at the first fill after Clear (or
  // when the model's cell table changed size), so that filling a tile looks only at its candidates, in the
  // order of the cell table. Cells whose rectangle spans too many tiles are candidates of every tile.
  // DrawnFaces as a flag per face index, for the once-per-face test (the table's chains grow long).
  std::vector<uint8_t> DrawnMask;
  struct CellIndex;
  std::unique_ptr<CellIndex> Index;
  void EnsureCellIndex(PolyMesh& m);
  void VisitCell(PolyMesh& m, const UniKey3<>& key, CellRect& rect);
};
