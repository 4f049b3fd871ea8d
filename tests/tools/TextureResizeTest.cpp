// The texture resize and the cyclic shift of a grid model's content, with the shift's undo record, on small
// painted sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app_options/OptionsShell.h"
#include "model/LayerDisplacements.h"
#include "model/SurfaceFixtures.h"
#include "tools/TextureResize.h"
#include "tools/UndoFixtures.h"

using namespace undo_test;

namespace {

// Records every dialog ("text|caption") and answers `answer`; `edit` may change the panel first.
class ScriptedShell : public OptionsShell {
 public:
  int ShowModalDialog(const char* text, const char* caption, const std::vector<std::string>&, int,
                      BaseClass* object) override {
    dialogs.push_back(std::string(text) + "|" + caption);
    // The dialog's panel lists the members of a reflected object only: any other shows an empty dialog.
    if (object) EXPECT_TRUE(object->IsReflected()) << caption;
    if (edit) edit(object);
    return answer;
  }
  std::vector<std::string> dialogs;
  int answer = 1;
  std::function<void(BaseClass*)> edit;
};

// The content of one face that a shift must carry: its layer records' texel bytes and its samples' pointer.
struct FaceContent {
  std::vector<int32_t> layerIds;
  std::string texels;  // bytes of every record after the first
  std::string base;    // bytes of the first record, which stays with its face
  const SurfaceSample* samples = nullptr;
  bool operator==(const FaceContent& o) const {
    return layerIds == o.layerIds && texels == o.texels && base == o.base && samples == o.samples;
  }
};

class TextureResizeTest : public UndoStoreFixture {
 protected:
  void SetUp() override {
    InstallTextureResize();  // the offset's undo maker, as the application installs it
    UndoStoreFixture::SetUp();
    previousShell = &GetOptionsShell();
    SetOptionsShell(&shell);
    uv_shift::u_shift = uv_shift::v_shift = 0.5f;
    uv_shift::inv_shift = false;
  }
  void TearDown() override {
    m.ClearBackups();
    m.Clear(true);
    SetOptionsShell(nullptr);
    UndoStoreFixture::TearDown();
  }

  // An n x n grid of faces (a sheet of n/2 x n/2 quads refined once), its base layer plain and a second
  // layer whose texels tell the face they were painted on.
  void BuildGrid(int nx, int ny) {
    model_test::BuildPaintedSheet(m, nx, ny, 64 * nx * ny);
    layer = m.NewLayer(true);
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      m.GetFaceLayerData(f, 0, true);
      FaceLayerRef* ref = m.GetFaceLayerData(f, layer, true);
      LayerTexel* t = ref->Texels;
      const int32_t n = m.FaceRecords[f].GridW * m.FaceRecords[f].GridH;
      for (int32_t i = 0; i < n; ++i) {
        t[i].Color = 0xFF000000u | uint32_t(f << 8) | uint32_t(i);
        t[i].Weight = 0.5f;
        SetDisplacementAt(m.FaceRecords[f], *ref, i, Vector3D(0, 0, 0.01f * float(f)));
      }
      m.ComposeFaceLayers(f);
    }
  }
  FaceContent Content(int32_t f) {
    FaceContent c;
    FaceRecord& r = m.FaceRecords[f];
    const size_t bytes = sizeof(LayerTexel) * size_t(r.GridW) * size_t(r.GridH);
    for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) {
      c.layerIds.push_back(r.Layers[k].LayerID);
      std::string& into = k == 0 ? c.base : c.texels;
      into.append(reinterpret_cast<const char*>(r.Layers[k].Texels), bytes);
    }
    c.samples = r.Samples;
    return c;
  }
  std::vector<FaceContent> All() {
    std::vector<FaceContent> all;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) all.push_back(Content(f));
    return all;
  }
  // The face whose texture cell is (x, y) on an N x N grid.
  int32_t FaceAt(int32_t N, int32_t x, int32_t y) {
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      float u = 0, v = 0;
      for (int32_t k = 1; k <= 4; ++k) {
        u += m.Corners[m.FaceEntry(f, k)].U / 4;
        v += m.Corners[m.FaceEntry(f, k)].V / 4;
      }
      if (int32_t(u * float(N)) == x && int32_t(v * float(N)) == y) return f;
    }
    return -1;
  }
  // The texel record of face f's moved layer at grid index i, as bytes.
  static std::string Texel(const FaceContent& c, size_t i) { return c.texels.substr(i * sizeof(LayerTexel), sizeof(LayerTexel)); }
  // The grid index at face f's corner whose position within its texture cell is (cx, cy) (0 or 1 each);
  // the grid runs from corner entry 0 along entry 1 (columns) and entry 3 (rows).
  int32_t CornerTexel(int32_t N, int32_t f, int32_t cx, int32_t cy) {
    const int32_t w = m.FaceRecords[f].GridW;
    const int32_t index[4] = {0, w - 1, w * w - 1, (w - 1) * w};
    float u = 0, v = 0;
    for (int32_t k = 1; k <= 4; ++k) {
      u += m.Corners[m.FaceEntry(f, k)].U / 4;
      v += m.Corners[m.FaceEntry(f, k)].V / 4;
    }
    const float x0 = std::floor(u * float(N)), y0 = std::floor(v * float(N));
    for (int32_t k = 0; k < 4; ++k) {
      const CornerRecord& c = m.Corners[m.FaceEntry(f, k)];
      if (int32_t(std::lround(c.U * float(N) - x0)) == cx && int32_t(std::lround(c.V * float(N) - y0)) == cy)
        return index[k];
    }
    return -1;
  }
  // After a shift by (su, sv) faces, cell (x, y) holds what cell (x + su, y + sv) held, turned to the
  // face's own grid directions, its first record excepted.
  void ExpectShifted(const std::vector<FaceContent>& before, int32_t N, int32_t su, int32_t sv) {
    for (int32_t y = 0; y < N; ++y)
      for (int32_t x = 0; x < N; ++x) {
        SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
        const int32_t d = FaceAt(N, x, y), s = FaceAt(N, ((x + su) % N + N) % N, ((y + sv) % N + N) % N);
        const FaceContent now = Content(d);
        EXPECT_EQ(now.samples, before[size_t(s)].samples);
        EXPECT_EQ(now.base, before[size_t(d)].base) << "the first record stays";
        ASSERT_EQ(now.texels.size(), before[size_t(s)].texels.size());
        // Every corner of the cell shows what the same corner of the source cell showed.
        for (int32_t cy = 0; cy < 2; ++cy)
          for (int32_t cx = 0; cx < 2; ++cx) {
            const int32_t id = CornerTexel(N, d, cx, cy), is = CornerTexel(N, s, cx, cy);
            ASSERT_GE(id, 0);
            ASSERT_GE(is, 0);
            EXPECT_EQ(Texel(now, size_t(id)), Texel(before[size_t(s)], size_t(is))) << "corner " << cx << cy;
          }
        // and nothing else came in: the same texels, in some order
        std::vector<std::string> a, b;
        for (size_t i = 0; i * sizeof(LayerTexel) < now.texels.size(); ++i) {
          a.push_back(Texel(now, i));
          b.push_back(Texel(before[size_t(s)], i));
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_TRUE(a == b);
      }
  }

  PolyMesh& m = GetPolyMesh();
  ScriptedShell shell;
  OptionsShell* previousShell = nullptr;
  int32_t layer = 0;
};

TEST_F(TextureResizeTest, SheetIsASquareGridOfEqualQuads) {
  BuildGrid(2, 2);
  int32_t N = 0;
  ASSERT_TRUE(IsSquareGridModel(m, &N));
  EXPECT_EQ(N, 4);
  for (int32_t y = 0; y < N; ++y)
    for (int32_t x = 0; x < N; ++x) EXPECT_GE(FaceAt(N, x, y), 0);
}

TEST_F(TextureResizeTest, HalfShiftTwiceRestoresTheLayoutBitForBit) {
  BuildGrid(2, 2);
  const auto before = All();
  ASSERT_TRUE(ShiftUV(m, 0.5f, 0.5f, false));
  ExpectShifted(before, 4, 2, 2);
  EXPECT_EQ(UndoCounter, 0) << "a shift without the dialog writes no record";
  ASSERT_TRUE(ShiftUV(m, 0.5f, 0.5f, false));
  EXPECT_TRUE(All() == before);
}

TEST_F(TextureResizeTest, ShiftMovesWholeFacesAndWraps) {
  struct Case {
    int sheet;
    float du, dv;
    int su, sv;
  } cases[] = {
      {2, 0.25f, 0.0f, 1, 0},   // 4 x 4: one cell along u, the last column wraps to the first
      {2, 0.0f, 0.75f, 0, 3},   // three cells along v
      {2, 1.0f, 1.0f, 0, 0},    // a whole grid: nothing moves
      {4, -0.25f, 0.0f, -2, 0}, // 8 x 8, the other way: minus two cells
      {4, 0.3f, -0.5f, 2, -4},  // truncated to whole faces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sheet << " " << c.du << " " << c.dv);
    BuildGrid(c.sheet, c.sheet);
    const auto before = All();
    ASSERT_TRUE(ShiftUV(m, c.du, c.dv, false));
    ExpectShifted(before, 2 * c.sheet, c.su, c.sv);
    ASSERT_TRUE(ShiftUV(m, -c.du, -c.dv, false));
    EXPECT_TRUE(All() == before) << "the opposite shift restores";
    m.Clear(true);
  }
}

TEST_F(TextureResizeTest, FreezeValuesMoveWithTheirFaces) {
  BuildGrid(2, 2);
  // Every other face frozen, each sample to a value of its own.
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); f += 2)
    for (int32_t j = 0; j < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++j)
      SetSampleFreeze(m, f, j, float(f * 64 + j + 1) / 4096.0f);
  auto faces = [&] {
    std::vector<std::vector<float>> out;  // each face's values, sorted; the list sorted
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
      std::vector<float> v;
      if (m.FreezeValues.Of(f))
        for (int32_t j = 0; j < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++j) v.push_back(SampleFreeze(m, f, j));
      std::sort(v.begin(), v.end());
      out.push_back(v);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  auto all = [&] {
    std::vector<float> out;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
      for (int32_t j = 0; j < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++j) out.push_back(SampleFreeze(m, f, j));
    return out;
  };
  const auto beforeFaces = faces();
  const auto beforeAll = all();
  const int64_t held = m.FreezeValues.FacesHeld();
  ASSERT_TRUE(ShiftUV(m, 0.25f, 0.5f, false));
  EXPECT_TRUE(faces() == beforeFaces) << "each face's values arrive whole at one face";
  EXPECT_NE(all(), beforeAll);
  EXPECT_EQ(m.FreezeValues.FacesHeld(), held);
  ASSERT_TRUE(ShiftUV(m, -0.25f, -0.5f, false));
  EXPECT_EQ(all(), beforeAll) << "the opposite shift restores";
}

TEST_F(TextureResizeTest, InteractiveShiftWritesTheOffsetRecordAndUndoRestores) {
  BuildGrid(4, 4);
  ASSERT_TRUE(ShiftUV(m, 0, 0, false));  // the vertices on the grid points of the content as it is
  const auto before = All();
  std::vector<Vector3D> positions;
  for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v) positions.push_back(m.Vertices[v].Pos);
  uv_shift::u_shift = 0.25f;
  uv_shift::v_shift = 0.5f;
  uv_shift::inv_shift = true;
  ASSERT_TRUE(ShiftUV(m, 0, 0, true));
  ASSERT_EQ(shell.dialogs.size(), 1u);
  EXPECT_EQ(shell.dialogs[0], "SHIFT_UV_MSG|SHIFT_UV_HDR");
  ExpectShifted(before, 8, -2, -4);
  ASSERT_EQ(UndoCounter, 1);
  EXPECT_EQ(RecordBytes(0), std::string("TSFO") + F32(-0.25f) + F32(-0.5f));
  EXPECT_EQ(RecordBytes(0).substr(0, 4), std::string("\x54\x53\x46\x4F"));

  PopUndo();
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_TRUE(All() == before) << "undo puts every record and sample array back";
  for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v) {
    EXPECT_NEAR(m.Vertices[v].Pos.x, positions[size_t(v)].x, 1e-4f);
    EXPECT_NEAR(m.Vertices[v].Pos.y, positions[size_t(v)].y, 1e-4f);
    EXPECT_NEAR(m.Vertices[v].Pos.z, positions[size_t(v)].z, 1e-4f);
  }
}

TEST_F(TextureResizeTest, CancelledShiftChangesNothing) {
  BuildGrid(2, 2);
  const auto before = All();
  shell.answer = 2;
  EXPECT_FALSE(ShiftUV(m, 0, 0, true));
  EXPECT_EQ(UndoCounter, 0);
  EXPECT_TRUE(All() == before);
}

TEST_F(TextureResizeTest, DamagedOffsetRecordRestoresNothing) {
  BuildGrid(2, 2);
  const auto before = All();
  ASSERT_TRUE(PushBytes("TSFO" + std::string(4, '\0')));
  PopUndo();
  EXPECT_TRUE(All() == before);
  float nan;
  const uint32_t bits = 0x7FC00000u;
  std::memcpy(&nan, &bits, 4);
  ASSERT_TRUE(PushBytes("TSFO" + F32(nan) + F32(0.5f)));
  PopUndo();
  EXPECT_TRUE(All() == before);
}

TEST_F(TextureResizeTest, ModelsThatAreNoSquareGridAreRefused) {
  struct Case {
    const char* what;
    int nx, ny;
    std::function<void(PolyMesh&)> spoil;
  } cases[] = {
      {"4 x 2 faces", 2, 1, [](PolyMesh&) {}},
      {"grids of two sizes", 2, 2, [](PolyMesh& p) { p.FaceRecords[3].GridW = p.FaceRecords[3].GridH -= 1; }},
      {"a rectangular grid", 2, 2, [](PolyMesh& p) { p.FaceRecords[0].GridW -= 1; }},
      {"two faces in one cell", 2, 2,
       [](PolyMesh& p) {
         // face 1 takes face 0's texture coordinates, so both fall into one cell
         for (int32_t k = 0; k < 5; ++k) {
           CornerRecord& c = p.Corners[p.FaceEntry(1, k)];
           c.U = p.Corners[p.FaceEntry(0, k)].U;
           c.V = p.Corners[p.FaceEntry(0, k)].V;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildGrid(c.nx, c.ny);
    std::vector<int32_t> sizes;
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) sizes.push_back(m.FaceRecords[f].GridW);
    c.spoil(m);
    const auto before = All();
    shell.dialogs.clear();
    EXPECT_FALSE(ShiftUV(m, 0, 0, true));
    ASSERT_EQ(shell.dialogs.size(), 1u);
    EXPECT_EQ(shell.dialogs[0], "NO_SQUARE|NO_SQUARE_CAP");
    EXPECT_EQ(UndoCounter, 0) << "no record";
    EXPECT_TRUE(All() == before);
    for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f)
      m.FaceRecords[f].GridW = m.FaceRecords[f].GridH = sizes[size_t(f)];
    m.Clear(true);
  }
  EXPECT_FALSE(ShiftUV(m, 0.5f, 0.5f, false)) << "a model without faces";
}

// ---- resize ----

TEST_F(TextureResizeTest, ResizeDialogShowsTheModelsValuesAndOkResamples) {
  BuildGrid(2, 2);
  const int32_t total = m.TotalSamples;
  TempResize seen;
  shell.edit = [&](BaseClass* object) {
    auto* values = dynamic_cast<TempResize*>(object);
    ASSERT_NE(values, nullptr);
    seen.TEXTURE_SIZE_X = values->TEXTURE_SIZE_X;
    seen.TEXTURE_SIZE_Y = values->TEXTURE_SIZE_Y;
    seen.MESH_RESOLUTION = values->MESH_RESOLUTION;
    values->TEXTURE_SIZE_X = 2;
    values->TEXTURE_SIZE_Y = 0;
    values->MESH_RESOLUTION = float(total) * 4 / 1000000.0f;
  };
  // A layer painted one colour keeps it through the resampling.
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    LayerTexel* t = m.GetFaceLayerData(f, layer, false)->Texels;
    for (int32_t i = 0; i < m.FaceRecords[f].GridW * m.FaceRecords[f].GridH; ++i) t[i].Color = 0xFF102030u;
  }
  const int32_t gridBefore = m.FaceRecords[0].GridW;
  ASSERT_TRUE(ResizeModel(m));
  EXPECT_EQ(shell.dialogs.at(0), "RESIZE_HINT|RESIZE_CAPTION");
  EXPECT_EQ(seen.TEXTURE_SIZE_X, 1) << "1024";
  EXPECT_EQ(seen.TEXTURE_SIZE_Y, 1);
  EXPECT_FLOAT_EQ(seen.MESH_RESOLUTION, float(total) / 1000000.0f);
  EXPECT_EQ(m.RenderTexW, 2048);
  EXPECT_EQ(m.RenderTexH, 512);
  EXPECT_GT(m.FaceRecords[0].GridW, gridBefore) << "four times the samples";
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceLayerRef* ref = m.GetFaceLayerData(f, layer, false);
    ASSERT_NE(ref, nullptr);
    const int32_t n = m.FaceRecords[f].GridW * m.FaceRecords[f].GridH;
    EXPECT_EQ(ref->Texels[0].Color, 0xFF102030u);
    EXPECT_EQ(ref->Texels[n - 1].Color, 0xFF102030u);
  }
}

TEST_F(TextureResizeTest, ResizeRefusedOrCancelledChangesNothing) {
  struct Case {
    const char* what;
    int answer;
    int32_t texW;  // the model's width before the dialog
    int32_t x, y;  // indices set in the dialog (-1: left as shown)
    float resolution;  // millions (< 0: left as shown)
    const char* message;  // the refusal shown after the dialog, or null
  } cases[] = {
      {"cancel", 2, 1024, 3, 3, -1, nullptr},
      {"dialog closed", 0, 1024, 3, 3, -1, nullptr},
      {"size not listed, kept", 1, 1000, -1, -1, -1, "RESIZE_BAD_SIZE|RESIZE_CAPTION"},
      {"index past the list", 1, 1024, 4, 0, -1, "RESIZE_BAD_SIZE|RESIZE_CAPTION"},
      {"negative index", 1, 1024, -3, 0, -1, "RESIZE_BAD_SIZE|RESIZE_CAPTION"},
      {"no samples", 1, 1024, 1, 1, 0.0f, "RESIZE_BAD_SIZE|RESIZE_CAPTION"},
      {"too many samples", 1, 1024, 1, 1, 1e7f, "RESIZE_BAD_SIZE|RESIZE_CAPTION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildGrid(2, 2);
    m.RenderTexW = c.texW;
    const auto before = All();
    const int32_t total = m.TotalSamples, h = m.RenderTexH;
    int32_t shownX = -2;
    shell.dialogs.clear();
    shell.answer = c.answer;
    shell.edit = [&](BaseClass* object) {
      auto* v = dynamic_cast<TempResize*>(object);
      if (!v) {
        return;
      }
      shownX = v->TEXTURE_SIZE_X;
      if (c.x != -1) v->TEXTURE_SIZE_X = c.x;
      if (c.y != -1) v->TEXTURE_SIZE_Y = c.y;
      if (c.resolution >= 0) v->MESH_RESOLUTION = c.resolution;
    };
    EXPECT_FALSE(ResizeModel(m));
    EXPECT_EQ(shownX, c.texW == 1000 ? 8 : 1);
    ASSERT_EQ(shell.dialogs.size(), c.message ? 2u : 1u);
    if (c.message) {
      EXPECT_EQ(shell.dialogs[1], c.message);
    }
    EXPECT_EQ(m.RenderTexW, c.texW);
    EXPECT_EQ(m.RenderTexH, h);
    EXPECT_EQ(m.TotalSamples, total);
    EXPECT_TRUE(All() == before);
    shell.edit = nullptr;
    m.Clear(true);
  }
  shell.dialogs.clear();
  EXPECT_FALSE(ResizeModel(m)) << "a model without faces";
  EXPECT_TRUE(shell.dialogs.empty()) << "shows no dialog";
}

TEST_F(TextureResizeTest, ToolOffersTwoCommandsAndNoButton) {
  BasicTool* tool = FindToolByName("ResizeTool");
  ASSERT_NE(tool, nullptr);
  EXPECT_FALSE(tool->IsAvailable());
  EXPECT_FALSE(tool->IsActive());
  EXPECT_EQ(tool->GetOrder(), 100000.0f);
  EXPECT_EQ(tool->GetIcon().Index, 60);
  ASSERT_EQ(tool->GetCommandCount(), 2);
  EXPECT_STREQ(tool->GetCommandNameKey(0), "RESIZE_TOOL");
  EXPECT_STREQ(tool->GetCommandNameKey(1), "WRAP_TOOL");
  EXPECT_STREQ(tool->GetCommandHintKey(0), "RESIZE_TOOL_HINT");
  EXPECT_STREQ(tool->GetCommandHintKey(1), "WRAP_TOOL_HINT");
  int key = 0;
  bool shift = false, ctrl = false, alt = false;
  EXPECT_FALSE(tool->GetCommandHotKey(0, key, shift, ctrl, alt));
  ASSERT_TRUE(tool->GetCommandHotKey(1, key, shift, ctrl, alt));
  EXPECT_EQ(key, 70);
  EXPECT_TRUE(shift && ctrl && !alt);
  // The wrap command on the painted model: its dialog, then the shift and its record.
  BuildGrid(2, 2);
  const auto before = All();
  tool->RunCommand(1);
  ASSERT_EQ(UndoCounter, 1);
  ExpectShifted(before, 4, 2, 2);
  EXPECT_FALSE(tool->IsActive());
}

}  // namespace
