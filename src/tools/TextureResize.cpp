/*
 * Runs two whole-model operations behind dialogs: resampling to a new sample count and texture
 * size, and shifting the painted content by whole faces across a square grid. The shift first
 * checks that each grid cell holds exactly one face, then gives each face the samples, upper layer
 * records, base normals and freeze values of another, turned where the texture axes differ.
 * Positions, normals and vertices are rebuilt only after all faces have been exchanged. An
 * interactive shift first writes its two offsets as an undo record, and restoring that record runs
 * the shift again with both negated.
 */
#include "tools/TextureResize.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "app_options/OptionsShell.h"
#include "engine_base/kLog.h"
#include "model/LayerDisplacements.h"
#include "model/ModelDescriptions.h"
#include "model/PolyMesh.h"
#include "tool_framework/UndoRecords.h"

float uv_shift::u_shift = 0.5f;
float uv_shift::v_shift = 0.5f;
bool uv_shift::inv_shift = false;

namespace {

constexpr int32_t kSizeEntries = 4;  // "512" .. "4096"

Enumerator* TextureSizes() {
  Enumerator* sizes = EnumeratorTable::Get("TEXTURE_SIZE_ENUM");
  // Filled only while empty, so repeated calls add no duplicates. Entry i stands for 512 << i
  // texels, which SizeIndex and ResizeModel rely on.
  if (sizes->GetAmount() == 0) {
    sizes->Add("512", 0);
    sizes->Add("1024", 1);
    sizes->Add("2048", 2);
    sizes->Add("4096", 3);
  }
  return sizes;
}

// The smallest i in 0 .. 8 with 512 << i equal to the size; 8 when none is.
int32_t SizeIndex(int32_t size) {
  for (int32_t i = 0; i < 8; ++i)
    if ((512 << i) == size) return i;
  return 8;
}

void Message(const char* text, const char* caption) {
  GetOptionsShell().ShowModalDialog(text, caption, {"Ok"}, 0, nullptr);
}

// A texture-coordinate difference counts only when its square exceeds 1e-10.
int32_t UvSign(float d) {
  // The limit corresponds to a difference of about 0.00001, so rounding noise between equal
  // coordinates gives 0 instead of a false direction.
  if (d * d <= 1e-10f) return 0;
  return d > 0 ? 1 : -1;
}

// A remapped grid index: negative values count from the far side (w + value + 1).
int32_t Wrap(int32_t value, int32_t w) { return value < 0 ? w + value + 1 : value; }

// The signs of a face's texture axes: A and B tell how u changes from entry 0 toward entries 1 and
// 3, C and D how v does. An unturned face has 1, 0, 0, 1.
struct Orientation {
  int32_t A = 0, B = 0, C = 0, D = 0;
  bool operator==(const Orientation& o) const { return A == o.A && B == o.B && C == o.C && D == o.D; }
};

// The source index (0-based) of grid cell (c, r) (1-based) of destination orientation `d` when the content
// comes from a face of orientation `s`; the cell itself when the signs lead outside the grid.
int32_t SourceIndex(int32_t c, int32_t r, int32_t w, const Orientation& d, const Orientation& s) {
  // The first pair takes the cell into texture directions by the destination's signs, the second
  // pair back into the source's grid by the transposed signs. With w = 4, d = 1, 0, 0, 1 and s =
  // -1, 0, 0, 1, cell (1, 2) gives X = 1, Y = 2, then c2 = -1, wrapped to 4, and r2 = 2, so index
  // 7.
  const int32_t X = Wrap(c * d.A + r * d.B, w);
  const int32_t Y = Wrap(c * d.C + r * d.D, w);
  const int32_t c2 = Wrap(X * s.A + Y * s.C, w);
  const int32_t r2 = Wrap(X * s.B + Y * s.D, w);
  if (c2 < 1 || c2 > w || r2 < 1 || r2 > w) return c + (r - 1) * w - 1;
  return c2 + (r2 - 1) * w - 1;
}

// Needs w x w elements at data; null is skipped. The result is built in scratch because writing in
// place would overwrite elements still to be read. The caller keeps scratch between calls to reuse
// its storage.
template <class T>
void Reorient(T* data, std::vector<T>& scratch, int32_t w, const Orientation& d, const Orientation& s) {
  if (!data) return;
  scratch.resize(size_t(w) * size_t(w));
  for (int32_t r = 1; r <= w; ++r)
    for (int32_t c = 1; c <= w; ++c) scratch[size_t(c + (r - 1) * w - 1)] = data[SourceIndex(c, r, w, d, s)];
  std::memcpy(static_cast<void*>(data), scratch.data(), sizeof(T) * scratch.size());
}

// The grid map of a square grid model: cell -> face, each cell filled exactly once. Empty when the faces'
// mean texture coordinates leave a cell empty, hit one twice or fall outside the unit square (shifting such
// a model would hand one face's texels to two faces).
std::vector<int32_t> BuildGridMap(PolyMesh& m, int32_t N, std::vector<Orientation>& signs) {
  const int32_t F = m.FaceRecords.GetAmount();
  std::vector<int32_t> map(size_t(N) * size_t(N), -1);
  signs.assign(size_t(F), Orientation());
  for (int32_t f = 0; f < F; ++f) {
    const CornerRecord* e[5];
    for (int32_t k = 0; k < 5; ++k) {
      const int32_t c = m.FaceEntry(f, k);
      if (c < 0 || c >= m.Corners.GetAmount()) return {};
      e[k] = &m.Corners[c];
    }
    // The mean lies inside the face, clear of the cell borders where its corners sit. With N = 4,
    // a face from u 0.25 to 0.5 has mean 0.375, and floor(1.5) puts it in column 1.
    const float u = (e[1]->U + e[2]->U + e[3]->U + e[4]->U) * 0.25f;
    const float v = (e[1]->V + e[2]->V + e[3]->V + e[4]->V) * 0.25f;
    const float fx = std::floor(float(N) * u), fy = std::floor(float(N) * v);
    // The negated form also turns away NaN, before the conversion to an index.
    if (!(fx >= 0 && fx < float(N) && fy >= 0 && fy < float(N))) return {};
    const size_t cell = size_t(fy) * size_t(N) + size_t(fx);
    if (map[cell] >= 0) return {};
    map[cell] = f;
    signs[size_t(f)] = {UvSign(e[1]->U - e[0]->U), UvSign(e[3]->U - e[0]->U), UvSign(e[1]->V - e[0]->V),
                        UvSign(e[3]->V - e[0]->V)};
  }
  for (int32_t f : map)
    if (f < 0) return {};
  return map;
}

Vector3D SumOfNormals(PolyMesh& m) {
  Vector3D J(0, 0, 0);
  for (int32_t i = 0; i < m.Normals.GetAmount(); ++i) J += m.Normals[i];
  return J;
}

// Sample positions from the layer records, as the composition computes them.
void ComposePositions(PolyMesh& m, int32_t f) {
  FaceRecord& r = m.FaceRecords[f];
  if (!r.Samples) return;
  const int32_t n = r.GridW * r.GridH;
  // The records' layers, found once for all samples.
  std::vector<const OneLayerInfo*> layers(size_t(r.Layers.GetAmount()));
  for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) layers[size_t(k)] = m.LayerOfId(r.Layers[k].LayerID);
  for (int32_t i = 0; i < n; ++i) {
    Vector3D D(0, 0, 0);
    for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) {
      const FaceLayerRef& ref = r.Layers[k];
      const OneLayerInfo* L = layers[size_t(k)];
      // A record whose layer is unknown or hidden, or which has no texels, adds nothing to the
      // position.
      if (!L || !L->Visible || !ref.Texels) continue;
      const LayerTexel& T = ref.Texels[i];
      D += DisplacementAt(r, ref, i) * L->DepthTransparency;
      // Emboss raises the sample along its base normal: power 0.5, weight 1 and view scale 2 give
      // 0.5 * 1 * 2 / 2 = 0.5.
      D += BaseNormalAt(r, i) * (L->EmbossPower * T.Weight * 2.0f / m.ViewScale);
    }
    SetComposedPos(r, i, D);
  }
}

bool HasEmptyNeighbour(const FaceRecord& r) { return r.NbrV0 < 0 || r.NbrV1 < 0 || r.NbrU0 < 0 || r.NbrU1 < 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Dialog classes

void TempResize::RegisterMembers() {
  if (!BeginRegistration()) return;
  // Fetched first so that the size list has its entries when the two index members are bound to
  // it.
  Enumerator* sizes = TextureSizes();
  RegisterSliderMember(this, &MESH_RESOLUTION, "MESH_RESOLUTION", 0.3f, 20.0f, 4.0f);
  RegisterValueMember<_index>(this, &TEXTURE_SIZE_X, "TEXTURE_SIZE_X", sizes);
  RegisterValueMember<_index>(this, &TEXTURE_SIZE_Y, "TEXTURE_SIZE_Y", sizes);
}

void uv_shift::RegisterMembers() {
  if (!BeginRegistration()) return;
  // Set anew before each registration, since all three members are class statics. Their values
  // outlive the panel object, and ShiftUV reads them after the dialog closes.
  PendingFlags().Static = 1;
  RegisterSliderMember(this, &u_shift, "u_shift", 0.0f, 1.0f, 0.5f);
  PendingFlags().Static = 1;
  RegisterSliderMember(this, &v_shift, "v_shift", 0.0f, 1.0f, 0.5f);
  PendingFlags().Static = 1;
  RegisterValueMember<_bool>(this, &inv_shift, "inv_shift");
}

// ---------------------------------------------------------------------------------------------------------
// The tool

ResizeTool ResizeTool::Instance;

ResizeTool::ResizeTool() {
  RegisterTool(&Instance, "ResizeTool");
  Active = false;
}

ToolIcon ResizeTool::GetIcon() {
  ToolIcon icon;
  icon.Index = 60;
  return icon;
}

// The zeros passed to ShiftUV have no effect, because an interactive shift takes its offsets from
// the dialog.
void ResizeTool::RunCommand(int index) {
  if (index == 0)
    Activate();
  else
    ShiftUV(0, 0, true);
}

const char* ResizeTool::GetCommandNameKey(int index) { return index == 0 ? GetNameKey() : "WRAP_TOOL"; }

const char* ResizeTool::GetCommandHintKey(int index) { return index == 0 ? GetHintKey() : "WRAP_TOOL_HINT"; }

// Only command 1 has a hot key; alt is left as the caller set it.
bool ResizeTool::GetCommandHotKey(int index, int& key, bool& shift, bool& ctrl, bool& /*alt*/) {
  if (index != 1) return false;
  key = 70;
  shift = true;
  ctrl = true;
  return true;
}

void ResizeTool::Resize() { ResizeModel(GetPolyMesh()); }

bool ResizeModel(PolyMesh& model) {
  if (model.FaceRecords.GetAmount() == 0) return false;
  TextureSizes();
  TempResize values;
  // The dialog opens with the model's present values; MESH_RESOLUTION counts millions of samples.
  values.TEXTURE_SIZE_X = SizeIndex(model.RenderTexW);
  values.TEXTURE_SIZE_Y = SizeIndex(model.RenderTexH);
  values.MESH_RESOLUTION = float(model.TotalSamples) / 1000000.0f;
  if (GetOptionsShell().ShowModalDialog("RESIZE_HINT", "RESIZE_CAPTION", {"Ok", "Cancel"}, 1, &values) != 1)
    return false;
  // Only the listed sizes are accepted: index 8 (the model's size is none of them) would otherwise ask for
  // a texture of 512 << 8 texels a side.
  const bool sizesListed = values.TEXTURE_SIZE_X >= 0 && values.TEXTURE_SIZE_X < kSizeEntries &&
                           values.TEXTURE_SIZE_Y >= 0 && values.TEXTURE_SIZE_Y < kSizeEntries;
  // Computed in double so that the range can be tested before the conversion to int32_t, which is
  // undefined for values that do not fit. A resolution of 2.5 gives 2500000.
  const double samples = std::trunc(double(values.MESH_RESOLUTION) * 1000000.0);
  if (!sizesListed || !std::isfinite(samples) || samples < 1 || samples > double(INT32_MAX)) {
    Logger::Warning("Texture resize refused: size indices %d x %d, resolution %g", values.TEXTURE_SIZE_X,
                    values.TEXTURE_SIZE_Y, double(values.MESH_RESOLUTION));
    Message("RESIZE_BAD_SIZE", "RESIZE_CAPTION");
    return false;
  }
  model.Resize(int32_t(samples), 512 << values.TEXTURE_SIZE_X, 512 << values.TEXTURE_SIZE_Y);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// The shift

bool IsSquareGridModel(PolyMesh& model, int32_t* nOut) {
  const int32_t F = model.FaceRecords.GetAmount();
  // The start values differ, so a model without faces fails the lo != hi test below.
  int32_t lo = 16960, hi = 0;
  for (int32_t f = 0; f < F; ++f) {
    const FaceRecord& r = model.FaceRecords[f];
    if (model.CountFaceEntries(f) != 5 || r.GridW != r.GridH || !r.Samples) return false;
    if (r.GridW < lo) lo = r.GridW;
    if (r.GridW > hi) hi = r.GridW;
  }
  if (lo != hi || lo <= 0) return false;
  // Squaring the truncated root tests for a perfect square: 16 faces give N = 4, while 15 give 3
  // and are refused as 9 != 15.
  const int32_t N = int32_t(std::sqrt(double(F)));
  if (N * N != F) return false;
  if (nOut) *nOut = N;
  return true;
}

bool ShiftUV(float du, float dv, bool interactive) { return ShiftUV(GetPolyMesh(), du, dv, interactive); }

bool ShiftUV(PolyMesh& m, float du, float dv, bool interactive) {
  int32_t N = 0;
  std::vector<Orientation> signs;
  std::vector<int32_t> map;
  if (IsSquareGridModel(m, &N)) map = BuildGridMap(m, N, signs);
  // Checked before the dialog, so the user is not asked for offsets that cannot be applied. An
  // empty map stands for both a model that is no square grid and a failed grid map.
  if (map.empty()) {
    Message("NO_SQUARE", "NO_SQUARE_CAP");
    return false;
  }
  if (interactive) {
    uv_shift panel;
    if (GetOptionsShell().ShowModalDialog("SHIFT_UV_MSG", "SHIFT_UV_HDR", {"Ok", "Cancel"}, 0, &panel) == 2)
      return false;
    du = uv_shift::u_shift;
    dv = uv_shift::v_shift;
    if (uv_shift::inv_shift) {
      du = -du;
      dv = -dv;
    }
  }
  if (!std::isfinite(du) || !std::isfinite(dv)) return false;
  // Whole faces; any multiple of N is the same shift, so the offsets are taken modulo N.
  const int32_t su = int32_t(std::fmod(std::trunc(double(N) * du), double(N)));
  // Truncation toward zero makes a negated offset the exact inverse: with N = 4, 0.6 gives 2 and
  // -0.6 gives -2, where floor would give -3. Undo depends on this.
  const int32_t sv = int32_t(std::fmod(std::trunc(double(N) * dv), double(N)));
  // Written after the last refusal and before the first change, with the signs of inv_shift
  // already applied.
  if (interactive) WriteOffsetUndo(du, dv);

  const int32_t F = m.FaceRecords.GetAmount();
  const int32_t w = m.FaceRecords[0].GridW;
  // The records that move (every record after a face's first) and each face's samples, saved before any
  // face is rewritten.
  std::vector<std::vector<FaceLayerRef>> moving(static_cast<size_t>(F));
  std::vector<SurfaceSample*> samples(static_cast<size_t>(F));
  std::vector<uint32_t> baseSlots(static_cast<size_t>(F));  // the faces' own base normals move with the samples
  // And so do their freeze values: copied first, for a face's values are replaced before another reads them.
  std::vector<std::vector<float>> freezes(m.FreezeValues.Empty() ? 0 : static_cast<size_t>(F));
  for (int32_t f = 0; f < F; ++f) {
    FaceRecord& r = m.FaceRecords[f];
    // Each face keeps its bottom record while its samples and other records move to another face.
    if (r.Samples) KeepDisplacements(r);
    // Starts at 1 because record 0 stays with its face.
    for (int32_t k = 1; k < r.Layers.GetAmount(); ++k) moving[size_t(f)].push_back(r.Layers[k]);
    samples[size_t(f)] = r.Samples;
    baseSlots[size_t(f)] = r.BaseNormalSlot();
    if (const float* v = freezes.empty() || !r.Samples ? nullptr : m.FreezeValues.Of(f))
      freezes[size_t(f)].assign(v, v + size_t(r.GridW) * size_t(r.GridH));
  }
  // The normalised sum of the model's normals later becomes the base normal of every sample. If
  // the normals cancel out, haveJ is false and the moved base normals stay in use.
  Vector3D J = SumOfNormals(m);
  const bool haveJ = J.norm() > 0;
  if (haveJ) J.normalize();

  std::vector<char> renormalise(static_cast<size_t>(F), 0);
  std::vector<LayerTexel> texelScratch;
  std::vector<SurfaceSample> sampleScratch;
  std::vector<Vector3D> baseScratch;
  std::vector<float> freezeScratch;
  for (int32_t y = 0; y < N; ++y)
    for (int32_t x = 0; x < N; ++x) {
      const int32_t D = map[size_t(y) * size_t(N) + size_t(x)];
      // The destination cell reads from su columns and sv rows further on. Adding N keeps the
      // operand non-negative for negative shifts: with N = 4, x = 0 and su = -3 the source is
      // column 1.
      const int32_t S = map[size_t((y + sv + N) % N) * size_t(N) + size_t((x + su + N) % N)];
      FaceRecord& d = m.FaceRecords[D];
      const int32_t kept = d.Layers.GetAmount() > 0 ? 1 : 0;
      // Cuts the list back to the bottom record; the others were saved in moving. As the shift is
      // a permutation, each source's records and samples go to exactly one face.
      d.Layers.NValues = kept;
      for (const FaceLayerRef& ref : moving[size_t(S)]) d.Layers.Add(ref);
      d.Samples = samples[size_t(S)];
      d.SetBaseNormalSlot(baseSlots[size_t(S)]);
      float* freeze = nullptr;
      if (!freezes.empty() && !freezes[size_t(S)].empty()) {
        // A fresh array for each destination, as the saved copy belongs to the local vectors. Put
        // receives null when the source face has no freeze values.
        freeze = new float[freezes[size_t(S)].size()];
        std::memcpy(freeze, freezes[size_t(S)].data(), sizeof(float) * freezes[size_t(S)].size());
      }
      if (!freezes.empty()) m.FreezeValues.Put(D, freeze);
      // The mark follows the samples: it is the destination face whose normals are recomputed when
      // the source had an open side.
      if (HasEmptyNeighbour(m.FaceRecords[S])) renormalise[size_t(D)] = 1;
      const Orientation& od = signs[size_t(D)];
      const Orientation& os = signs[size_t(S)];
      if (!(od == os)) {
        // Begins at kept because the bottom record did not move and already lies in the
        // destination's own orientation.
        for (int32_t k = kept; k < d.Layers.GetAmount(); ++k) Reorient(d.Layers[k].Texels, texelScratch, w, od, os);
        Reorient(d.Samples, sampleScratch, w, od, os);
        if (freeze) Reorient(freeze, freezeScratch, w, od, os);
        if (d.BaseNormalSlot()) Reorient(BaseNormalsOfSlot(d.BaseNormalSlot()), baseScratch, w, od, os);
      }
      if (haveJ) {
        Vector3D* base = SplitBaseNormals(d);
        for (int32_t i = 0; i < w * w; ++i) base[i] = J;
      }
    }

  // Waits until all faces hold their new records and base normals. The normals follow in a
  // separate loop, so they are computed from finished positions on every face.
  for (int32_t f = 0; f < F; ++f) ComposePositions(m, f);
  for (int32_t f = 0; f < F; ++f)
    if (renormalise[size_t(f)]) m.UpdateFaceNormals(f, false);
  for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v) {
    m.InvalidateElementCells(uint32_t(v));
    m.Vertices[v].ScratchFlag = 0;
  }
  // Grid coordinates of face entries 1 to 4, in that order.
  static const float kCornerUV[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int32_t f = 0; f < F; ++f)
    for (int32_t k = 1; k <= 4; ++k) {
      const int32_t c = m.FaceEntry(f, k);
      const int32_t v = m.Corners[c].PosIndex;
      // ScratchFlag marks vertices already placed, so a vertex shared by several faces takes its
      // position from the first one that reaches it. The flags are zeroed before and after this
      // use.
      if (v < 0 || v >= m.Vertices.GetAmount() || m.Vertices[v].ScratchFlag) continue;
      m.Vertices[v].Pos = m.GetGridPoint(f, kCornerUV[k - 1][0], kCornerUV[k - 1][1]);
      m.Vertices[v].ScratchFlag = 1;
    }
  for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v) m.Vertices[v].ScratchFlag = 0;
  m.MarkAllFacesDirty();
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Undo

bool WriteOffsetUndo(float du, float dv) {
  MemoryBinStream s;
  s.WriteDWORD(kUndoTagOffset);
  uint32_t bits;
  // The floats are stored as bit patterns, so Restore gets exactly the same offsets and arrives at
  // the same whole-face shift.
  std::memcpy(&bits, &du, 4);
  s.WriteDWORD(bits);
  std::memcpy(&bits, &dv, 4);
  s.WriteDWORD(bits);
  return PushUndo(s);
}

uint32_t Offset_Undo::GetTag() { return kUndoTagOffset; }

void Offset_Undo::Restore(BinStream& in) {
  uint8_t body[8];
  // The body is the two offsets alone, without the tag written ahead of them. A short or
  // non-finite record is logged and leaves the model untouched.
  if (in.Read(body, 8) != 8) {
    Logger::Warning("Undo record 'OFST': body shorter than 8 bytes; nothing restored");
    return;
  }
  float du, dv;
  std::memcpy(&du, body, 4);
  std::memcpy(&dv, body + 4, 4);
  if (!std::isfinite(du) || !std::isfinite(dv)) {
    Logger::Warning("Undo record 'OFST': shift is not a finite number; nothing restored");
    return;
  }
  // Passing false for interactive skips the offset dialog and keeps the undo itself from writing
  // another record.
  ShiftUV(GetPolyMesh(), -du, -dv, false);
}

void InstallTextureResize() {
  NewOffsetUndoMaker = []() -> BasicUndoMaker* { return new Offset_Undo; };
}
