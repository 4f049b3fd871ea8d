// The packer: flat islands (`OneCluster`) placed without overlap into one square of the texture.
//
// In:  islands of triangles in their own (u, v) coordinates, any scale.
// Out: every island vertex's placed u, v in cells of the packing grid (`ClusterSet::GridW` x `GridH`; the
//      callers divide by the largest placed coordinate to get texture coordinates).
//
// An island is rasterised into a grid of cells at the tried scale (grid point = W x size factor x (u - min u)
// x scale): its own cells are the cells its triangles truly cover (every cell holding a piece of a
// triangle, none merely touched along a line), grown by the margin on every side, and its cells
// shuffled so a blocked place is found after few tests. `ClusterSet::Pack` orders the islands by their cell
// count at a rough half-scale estimate, largest first, and `PackGrid::SearchScale` searches the scale at
// which all of them fit: each attempt places the islands one after another, each at the free cell nearest
// to the grid's corner (0, 0) in one of the eight orientations of `PackOrientations`; `RefineScale` then
// closes the bracket between the largest scale that fitted and the least that failed to a few per cent.
// Last, `GrowExhaustive` packs the islands again with the exhaustive placement (`PlaceExhaustive`: every
// place and orientation is weighed, the island's box centre nearest the corner wins) at larger scales while
// they still fit: the nearest-corner placement is quick to find a scale, the exhaustive one fills the
// slivers it leaves, and islands it cannot place are tried again earlier in the order. A single island and
// sets too large for the exhaustive placement keep the refined packing. On a grid finer than
// `kSearchGridCells` the search and its refinement run on a grid of that size (a scale is a share of the
// grid's side, so it carries over) and only the exhaustive packing uses the whole grid, when the islands
// are small (`kFineGridIslandCells`): the nearest-corner attempts cost a quarter there, and the finer
// cells take in less around each island's outline. An attempt writes "Temp\clusters.log": the island
// count, then per island its cell and triangle counts.
//
// The margin. Two grown islands never share a cell, so the own cells of two islands lie at least 2 x margin
// cells apart, and their triangles as far. The margin is `kIslandMargin` cells of a 512-cell grid and
// scales with the grid (`IslandMarginCells`: 2 cells of a 1024-cell grid), so the gap is the same width of
// the texture at every grid size, while a finer grid follows the islands' outlines closer. A 512-grid cell
// is about T / 512 texels of a T x T texture (the placed layout is stretched to the unit square), and mip
// level k keeps two islands apart, bilinear footprint and one texel of edge padding each, while the gap is
// at least 2^(k + 1) texels. One 512-grid cell a side gives 2 such cells: 8 texels of a 2048 texture
// (levels 0 .. 2 apart), 4 of a 1024 one (levels 0 .. 1), where two cells a side gave one level more and
// cost about a fifth of the texture for islands of a few hundred cells.
//
// The place search keeps the grid's occupancy as bit rows and bit columns beside `Value`: occupied cells
// are skipped a word at a time, a place is tested a row of 64 cells at a time, and when the island holds a
// square of cells around its centre (which every orientation turns onto itself) only the places where that
// square is free are tested at all. The place found is the one the cell-by-cell rule finds.
//
// The exhaustive placement tests a whole row of places at once: each grid row keeps bit rows of its free
// runs of 1, 2, 4, ... cells, so a run of L island cells is tested at every x by two shifted words of the
// largest such level not above L, over only the words that still hold a place. Each grid row also keeps
// where its first free run of each level starts, which bounds a row's least place from the island's
// longest runs: rows whose least place could not win, and boxes over rows with nothing taken, are settled
// without the test. Rows are searched upwards only while a place in them could still win, and
// orientations that give the same cells as an earlier one (symmetric islands) are skipped.
//
// Islands without vertices or without cells are left out of the packing. The search stops after
// `kMaxPackAttempts` attempts: islands that fit at no scale (more islands than the grid can hold) end with a
// reported failure instead of an endless search; the unwraps then lay the islands out in rows
// (`ClusterSet::LayOutInRows`) rather than leave them overlapping.
//
// `rand` here is the engine's generator (math/Random.h): island colours and cell shuffles, user-interface
// thread only, as is the one global `PackGrid` (the exhaustive stage's attempts tried ahead on worker
// threads draw none: see `kGrowAttempts`).
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ClassEngine/DynArray.h"
#include "math/Vector3D.h"
#include "uv_tool/Rasterizator.h"

class PolyMesh;

struct ClusterVertex {
  int32_t First = 0;
  int32_t SourceVertex = 0;
  int32_t SourceTexCoord = 0;  // the corner's second index (import repack)
  Vector3D Pos;
  Vector3D Second;
  float U = 0, V = 0;                  // island coordinates
  float GridX = 0, GridY = 0;          // grid point minus 0.5, set by the grid build
  float ImportedU = 0, ImportedV = 0;  // the imported coordinate (import repack)
  float PlacedU = 0, PlacedV = 0;      // in packing-grid cells, set by the placement
};

struct ClusterTriangle {
  int32_t V[3] = {0, 0, 0};       // island vertex indices
  int32_t Nbr[3] = {-1, -1, -1};  // neighbour triangles
  int32_t Cluster = -1;           // index of the island in its set
  int32_t SourcePolygon = 0;
};

struct ClusterCell {
  int32_t X = 0, Y = 0;              // cell of the island's grid
  int32_t PlacedX = 0, PlacedY = 0;  // cell of the packing grid
  int32_t Value = 0;                 // non-zero: occupied
  uint8_t Edge = 0;
};

class OneCluster : public TextureRasterisator {
 public:
  // The rasteriser's cells land in the island grid.
  void PutCell(int32_t x, int32_t y, int32_t attr) override;
  void PlotCell(int32_t x, int32_t y);

  int32_t AddVertex(const ClusterVertex& v) { return Vertices.Add(v); }
  int32_t AddTriangle(const ClusterTriangle& t) { return Triangles.Add(t); }
  // Rasterises the island into its cell grid at grid size W x H and scale (sx, sy), and makes its cells.
  void BuildGrid(int32_t W, int32_t H, float sx, float sy);
  void BuildCells();
  void FreeGrid();

  float Scale[2] = {0, 0};
  DynArray<ClusterVertex, 15> Vertices;
  DynArray<ClusterTriangle, 15> Triangles;
  float SizeFactor[2] = {1, 1};
  float MinU = 0, MinV = 0;
  int32_t Anchor[2] = {0, 0};
  int32_t Orientation[4] = {1, 0, 0, 1};
  DynArray<ClusterCell, 15> Cells;
  int32_t Centre[2] = {0, 0};
  std::vector<int32_t> GridValue;  // Width x Height, row-major; empty until the first build
  std::vector<uint8_t> GridEdge;
  std::vector<uint8_t> Grown;  // the cell build's scratch: own cells grown along the rows
  int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;  // inclusive cell range of the grid
  int32_t Width = 0, Height = 0;           // -1 when above 1024 (or the packing grid, when larger)
  int32_t Margin = 1;                      // cells grown around the island's own cells, set by the grid build
  uint32_t Colour = 0;
  // When set, the grid build draws no random numbers: it adds here the number it would have drawn (three
  // for the colour, one per cell but the first for the shuffle), gives the cells one fixed colour and leaves
  // them in build order. Where an island is placed depends on the set of its cells alone, so a packing of such
  // islands places them as one of the drawing islands does.
  int64_t* CountDraws = nullptr;
};

class ClusterSet {
 public:
  ClusterSet() = default;
  ~ClusterSet();
  ClusterSet(const ClusterSet&) = delete;
  ClusterSet& operator=(const ClusterSet&) = delete;

  // Packs the clusters into the grid; false (logged) when no scale was found at which all of them fit.
  bool Pack();
  // The layout of last resort when Pack fails: every island in a slot of its own in a square of equal
  // slots, all islands at one scale (the widest island fills 80% of a slot), so nothing overlaps and the
  // texel density stays even; the texture is used less fully than a packing would.
  void LayOutInRows();
  // The import's "REMAIN_CLUSTERS" (ClusterRepack.cpp): the model's own texture islands, packed anew into
  // one atlas, and the model's corners rebuilt on the packed coordinates. Nothing when `flag` is false.
  // False when the islands fit at no scale (too many of them for the grid): the model is left as it was.
  bool BuildAndPack(PolyMesh& model, bool flag);
  void Clear();

  int32_t GridW = 0, GridH = 0;  // set by every caller: 512 x 512, or 1024 x 1024 for the unwraps
  DynArray<OneCluster*, 15> Clusters;  // owned
};

constexpr int32_t kMaxPackAttempts = 64;
// The margin in cells of a 512-cell packing grid. A finer grid grows islands by as many of its cells as
// make the same width (`IslandMarginCells`): the gap between islands is a width of the final texture.
constexpr int32_t kIslandMargin = 1;
constexpr int32_t IslandMarginCells(int32_t gridCells) { return kIslandMargin * std::max(1, gridCells / 512); }
// The closing of the scale bracket after the search: at most kRefineAttempts more packings, until the
// largest scale that failed is within kRefineClose of the largest that fitted; without a failure yet the
// next try is kRefineGrowth times the scale that fitted.
constexpr int32_t kRefineAttempts = 5;
constexpr float kRefineClose = 1.03f;
constexpr float kRefineGrowth = 1.2f;

// How `PackGrid::PackAtScale` places each island: at the free place nearest the grid's corner
// (`PackGrid::PlaceCluster`), or the best of all places (`PackGrid::PlaceExhaustive`).
enum class PackRule { NearestCorner, Exhaustive };

// The exhaustive packing after the search: at most kGrowAttempts packings, up from the scale found by
// kGrowStep at a time until one fails, then halving the bracket (to kGrowClose); the places of the largest
// scale that fitted are kept and taken again when a later attempt failed. Single islands and sets
// of more than kExhaustiveIslandLimit islands (tiles, scatters: each placement searches every row, so its
// cost grows with the islands times the grid) keep the nearest-corner packing. An exhaustive packing moves
// islands that found no place kRepairStep places earlier and places the order again, at most
// kRepairRounds times, and only while at most kRepairMostFailed islands found none (more mean the scale
// is too large, not the order unlucky).
//
// Which scale comes next depends only on whether the ones before fitted, so the attempts still to come form
// a tree of two ways per attempt, and on several cores its next levels are packed at once, each on its own
// grid with its own copies of the islands (`PackGrid::Quiet`, `OneCluster::CountDraws`); the outcomes
// then steer the one-by-one path through the tree. The path's islands are placed again at its last fitting
// scale from the places it found, drawing the random numbers the one-by-one attempts would have drawn, so
// the result, the log and the generator's state are those of the attempts made one after another.
constexpr int32_t kGrowAttempts = 5;
constexpr int32_t kGrowAttemptsFine = 3;  // on the finer grid (kFineGridIslandCells)
constexpr float kGrowStep = 1.04f;
constexpr float kGrowClose = 1.01f;
constexpr int32_t kExhaustiveIslandLimit = 1024;
constexpr int32_t kRepairRounds = 4;
constexpr int32_t kRepairMostFailed = 4;
constexpr int32_t kRepairStep = 16;
// The largest grid side the scale search places on; a finer packing grid is used by the exhaustive packing
// (`ClusterSet::Pack`, `PackGrid::GrowWidth`).
constexpr int32_t kSearchGridCells = 512;
// The exhaustive packing moves to the finer grid only when the islands take at most this many cells of the
// search's grid on average (64 x 64: below that an island's outline and margin cost a sixth of its cells
// or more); larger islands gain little there and cost four times the cells.
constexpr int32_t kFineGridIslandCells = 4096;

class PackGrid {
 public:
  PackGrid() = default;
  ~PackGrid() { Free(); }
  PackGrid(const PackGrid&) = delete;
  PackGrid& operator=(const PackGrid&) = delete;

  void Allocate(int32_t width, int32_t height);
  void Free();
  bool Fits(const OneCluster& island, int32_t ax, int32_t ay, const int32_t* m) const;
  bool Place(OneCluster& island, int32_t ax, int32_t ay, const int32_t* m, const char* text);
  bool PlaceCluster(OneCluster& island);
  // Places the island at the best of all the places where it fits, in any of the eight orientations: the
  // one whose cell box has its centre nearest the corner (0, 0) by x + y, then the lowest such centre, then
  // the first orientation in table order. Unlike the shell search it weighs every place, so an island
  // turned to fit a bay beats one merely near the corner.
  bool PlaceExhaustive(OneCluster& island);
  // Places every island with cells by PlaceExhaustive; islands that find no place move earlier in the
  // order and the order is placed again (kRepairStep, kRepairRounds).
  bool PlaceAllExhaustive(DynArray<OneCluster*, 15>& islands);
  // Places every island at scale s; s comes back as the fill ratio (cells / grid cells).
  bool PackAtScale(DynArray<OneCluster*, 15>& islands, float& s);
  // Finds a scale at which all islands fit and leaves them placed there; false when none was found within
  // kMaxPackAttempts attempts.
  bool SearchScale(DynArray<OneCluster*, 15>& islands);
  // After the search: packs at scales between the largest that fitted (`good`, the islands' last packing)
  // and the least that failed, and leaves the islands at the largest that fitted.
  bool RefineScale(DynArray<OneCluster*, 15>& islands, float good, float failing);
  // After the refinement: packs the islands with the exhaustive placement from `good`, the scale they are
  // packed at, up while they still fit, and leaves them at the largest scale that fitted (or packed by the
  // nearest-corner placement at `good` again when none did).
  bool GrowExhaustive(DynArray<OneCluster*, 15>& islands, float good);

  PackRule Rule = PackRule::NearestCorner;  // the placement of PackAtScale
  int32_t GrowWidth = 0, GrowHeight = 0;     // the grid of the exhaustive packing (0: the search's own)
  // When set, PackAtScale puts island i at (*Replay)[i]: anchor x, y and orientation, found by an earlier
  // packing at the same scale.
  const std::vector<std::array<int32_t, 6>>* Replay = nullptr;

  // A packing tried on a worker thread ahead of need (`GrowExhaustive`): no log, no progress, and no
  // `Value` or `Owner` (the occupancy bits alone, which are all the exhaustive placement reads). Set before
  // `Allocate`.
  bool Quiet = false;

  std::vector<int32_t> Value;        // 0 = free
  std::vector<OneCluster*> Owner;
  // Value != 0 as bits, row by row (`OccupiedWords` 64-bit words a row) and column by column
  // (`OccupiedColWords` a column): the placement tests places and skips occupied cells a word at a time.
  std::vector<uint64_t> Occupied, OccupiedCols;
  int32_t OccupiedWords = 0, OccupiedColWords = 0;
  int32_t Width = 0, Height = 0;
  int32_t PlacedCells = 0;
  int32_t TotalCells = 0;
  int32_t Attempts = 0;  // attempts of the last scale search
  float PackedScale = 0;  // the scale of the last packing that placed every island

  // The exhaustive placement's view of the occupancy, rebuilt row by row for the rows placed into since
  // (`RowStale`): per row, `FreeRunLevels` bit rows of free runs (level j, bit x: cells x .. x + 2^j - 1
  // all free) and the longest free run.
  std::vector<uint64_t> FreeRuns;
  std::vector<int32_t> FirstFreeRun;  // per level and row: the first x of its free-run bits (Width: none)
  std::vector<int32_t> LongestRun;
  std::vector<uint8_t> RowStale;
  int32_t FreeRunLevels = 0;
};

// The one packing grid of the program.
PackGrid& GetPackGrid();

// Turns the island in its own plane (U, V about the origin) so that the smallest rectangle around it lies
// along the grid's axes. The packer turns islands by quarter turns only, so a long chart lying at a slant
// would take the cells of its whole slanted box; turned, it takes about its own area. The rectangle of least
// area has a side on an edge of the convex hull, so only the hull's edges are tried. A turn keeps lengths
// and angles: the chart's stretch is unchanged. Islands of fewer than three distinct points stay as they are.
void TurnToSmallestBox(OneCluster& island);

// Where each attempt writes its log.
constexpr const char* kClustersLog = "Temp\\clusters.log";
