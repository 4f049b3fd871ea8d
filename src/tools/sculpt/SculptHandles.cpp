// Deformation handles of the sculpt engine: placing, picking, selecting (the soft partition of the
// weights), deleting, drawing, and the handles file.
//
// In:  the model positions (model units), Adjacency, the pen hit point and the pen radius (world units),
//      the mouse position and the current camera, the tool's hardness.
// Out: Handles, CurrentHandle, HandleSelection, Weights and the selection lists (no undo record: a handle
//      selection is not an edit), the handles file.
// Assumed: distance fields describe the mesh as it was when first needed; they are never refreshed.
//
// Handles file (little-endian): u32 tag 0x48414E44, u32 vertex count, u32 handle count n, then n entries
// of {u32 vertex, f32 radius in world units}. The reader checks the header against the model before it
// changes anything, and then reads no further than the bytes that are there (see LoadHandlesFrom).
#include <cmath>
#include <cstring>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "app_services/ShellFunctions.h"
#include "math/IRenderSystem.h"
#include "math/ICamera.h"
#include "math/rsDraw.h"
#include "model/PolyMesh.h"
#include "platform/win/KeyState.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenState.h"
#include "tools/sculpt/SculptEngine.h"
#include "tools/sculpt/SculptTool.h"
#include "ui/HudSphere.h"

namespace {

constexpr uint32_t kHandlesTag = 0x48414E44;

bool Additive() { return platform::GetKeyState(VK_CONTROL) < 0 || platform::GetKeyState(VK_SHIFT) < 0; }

float ModelScale() {
  const float s = GetPolyMesh().ViewScale;
  return s != 0.0f ? s : 1.0f;
}

// The view ray through the mouse; false without a camera.
bool MouseRay(Line3D& ray) {
  ICamera* camera = GetCurrentCamera();
  if (!camera) return false;
  POINT p{};
  GetCursorClientPos(&p);
  ray = camera->GetPickRay(float(p.x), float(p.y));
  return true;
}

uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

void SculptEngine::PickHandle(const Vector3D& hitPoint) {
  const float s = ModelScale();
  Line3D ray;
  if (MouseRay(ray)) {
    for (int32_t i = 0; i < Handles.GetAmount(); ++i) {
      const SculptHandle& h = Handles.Values[i];
      const float r = h.Radius * s;
      if (ray.dist2ToPoint(h.Position * s) < r * r) {
        SelectHandle(i, Additive());
        SculptTool::Instance.BeginDrag(Handles.Values[i].Position * s);
        return;
      }
    }
  }
  if (CursorOnModel) AddHandle(hitPoint, PenRadius);
}

void SculptEngine::AddHandle(const Vector3D& point, float radius) {
  if (!MatchesModel()) return;
  PolyMesh& m = GetPolyMesh();
  const float s = ModelScale();
  SculptHandle h;
  h.Position = point * (1.0f / s);
  h.Radius = radius / s;
  float best = 1e20f;
  for (int32_t v = 0; v < m.Vertices.GetAmount(); ++v) {
    const float d = m.Vertices.Values[v].Pos.distance2(h.Position);
    if (d < best) {
      best = d;
      h.Vertex = v;
    }
  }
  Handles.Add(h);
  SelectHandle(Handles.GetAmount() - 1, Additive());
}

void SculptEngine::ComputeDistanceField(int32_t vertex, DynArray<float, 15>& D) {
  PolyMesh& m = GetPolyMesh();
  const int32_t V = m.Vertices.GetAmount();
  D.NValues = 0;
  D.AddRepeat(0.0f, V);
  if (vertex < 0 || vertex >= V) return;
  D.Values[vertex] = 1e-10f;
  std::vector<int32_t> front{vertex}, next;
  std::vector<uint8_t> queued(size_t(V), 0);
  while (!front.empty()) {
    next.clear();
    for (const int32_t p : front) {
      int32_t k;
      const int32_t* nbr = Neighbours(p, k);
      for (int32_t i = 0; i < k; ++i) {
        const int32_t q = nbr[i];
        const float d = D.Values[p] + m.Vertices.Values[q].Pos.distance(m.Vertices.Values[p].Pos);
        if (D.Values[q] == 0.0f || D.Values[q] > d) {
          D.Values[q] = d;
          if (!queued[size_t(q)]) {
            queued[size_t(q)] = 1;
            next.push_back(q);
          }
        }
      }
    }
    for (const int32_t q : next) queued[size_t(q)] = 0;
    front.swap(next);
  }
}

void SculptEngine::SelectHandle(int32_t handle, bool additive) {
  if (!MatchesModel() || handle < 0 || handle >= Handles.GetAmount()) return;
  bool listed = false;
  for (int32_t i = 0; i < HandleSelection.GetAmount(); ++i) listed = listed || HandleSelection.Values[i] == handle;
  if (!additive) HandleSelection.NValues = 0;
  if (!additive || !listed) HandleSelection.Add(handle);
  std::vector<float> kept;
  if (additive) kept.assign(Weights.Values, Weights.Values + Weights.GetAmount());

  const int32_t H = Handles.GetAmount();
  for (int32_t c = 0; c < H; ++c) {
    SculptHandle& h = Handles.Values[c];
    if (!h.DistanceField) {
      h.DistanceField = new DynArray<float, 15>;
      ComputeDistanceField(h.Vertex, *h.DistanceField);
    }
  }
  // The spread of the selected handle: the edge-path distance to the nearest other handle, in its radii.
  float e = 1e6f;
  const SculptHandle& mine = Handles.Values[handle];
  for (int32_t o = 0; o < H; ++o) {
    if (o == handle) continue;
    const float d = Handles.Values[o].DistanceField->Values[mine.Vertex];
    if (d < e) e = d;
  }
  const float spread = e / mine.Radius;
  CurrentHandle = handle;

  const int32_t V = Weights.GetAmount();
  const float hardness = SculptTool::Hardness;
  std::vector<float> next(static_cast<size_t>(V));
  for (int32_t x = 0; x < V; ++x) {
    const float qi = mine.DistanceField->Values[x] / mine.Radius;
    float u = 1e30f;
    for (int32_t o = 0; o < H; ++o) {
      if (o == handle) continue;
      const float q = Handles.Values[o].DistanceField->Values[x] / Handles.Values[o].Radius;
      if (q < u) u = q;
    }
    float t = spread > 0.0f ? (u - qi) * hardness / spread + 0.5f : 1.0f;
    if (!(t > 0.0f)) t = 0.0f;  // also a NaN from an infinite distance difference
    if (t > 1.0f) t = 1.0f;
    const float a = t * (2.0f - t);
    next[size_t(x)] = a * a;
  }
  WriteWeights(next, false);
  SmoothWeights(4, false);
  if (additive)
    for (int32_t x = 0; x < V && size_t(x) < kept.size(); ++x)
      if (kept[size_t(x)] > Weights.Values[x]) Weights.Values[x] = kept[size_t(x)];
  UpdateSelectionLists();
}

void SculptEngine::DeleteHandle(int32_t handle) {
  if (handle < 0 || handle >= Handles.GetAmount()) return;
  delete Handles.Values[handle].DistanceField;
  for (int32_t i = handle; i + 1 < Handles.GetAmount(); ++i) Handles.Values[i] = Handles.Values[i + 1];
  --Handles.NValues;
  CurrentHandle = -1;
  HandleSelection.NValues = 0;
}

void SculptEngine::DrawHandles(const Vector3D&) {
  PolyMesh& m = GetPolyMesh();
  const float s = ModelScale();
  static int shader = -2;
  rsEnableZ(true);
  if (IRS) {
    if (shader == -2) shader = IRS->GetShaderID("linesZ");
    if (shader >= 0) rsSetShader(shader);
    IRS->ResetWorldTM();
  }
  Line3D ray;
  const bool haveRay = MouseRay(ray);
  for (int32_t i = 0; i < Handles.GetAmount(); ++i) {
    SculptHandle& h = Handles.Values[i];
    if (h.Vertex >= 0 && h.Vertex < m.Vertices.GetAmount()) h.Position = m.Vertices.Values[h.Vertex].Pos;
    const Vector3D centre = h.Position * s;
    const float r = h.Radius * s;
    uint32_t colour = 0xFF00FF00;
    if (haveRay && ray.dist2ToPoint(centre) < r * r) colour = 0xFFFFFF00;
    for (int32_t k = 0; k < HandleSelection.GetAmount(); ++k)
      if (HandleSelection.Values[k] == i) colour = 0xFFFF0000;
    DrawHudSphere(centre, r, colour);
  }
  rsFlush(true);
  rsRestoreShader();
}

void SculptEngine::SaveHandles(const char* path) {
  const float s = ModelScale();
  std::vector<uint8_t> bytes;
  PutLE32(bytes, kHandlesTag);
  PutLE32(bytes, uint32_t(GetPolyMesh().Vertices.GetAmount()));
  PutLE32(bytes, uint32_t(Handles.GetAmount()));
  for (int32_t i = 0; i < Handles.GetAmount(); ++i) {
    PutLE32(bytes, uint32_t(Handles.Values[i].Vertex));
    const float r = Handles.Values[i].Radius * s;
    uint32_t bits;
    std::memcpy(&bits, &r, 4);
    PutLE32(bytes, bits);
  }
  FileWriteBinStream out(path);
  if (!out.IsOpened()) return;
  out.Write(bytes.data(), int32_t(bytes.size()));
  out.Close();
}

bool SculptEngine::LoadHandles(const char* path) {
  FileReadBinStream in(path);
  if (!in.IsOpened()) return false;
  const int32_t size = in.Size();
  if (size < 12) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (in.Read(bytes.data(), size) != size) return false;
  return LoadHandlesFrom(bytes.data(), size);
}

bool SculptEngine::LoadHandlesFrom(const uint8_t* data, int32_t size) {
  if (!data || size < 12 || GetLE32(data) != kHandlesTag) return false;
  PolyMesh& m = GetPolyMesh();
  const int32_t V = m.Vertices.GetAmount();
  if (!MatchesModel() || GetLE32(data + 4) != uint32_t(V)) return false;
  const uint32_t n = GetLE32(data + 8);
  const float s = ModelScale();
  // Entries past the end of the bytes are not there: stop at the last whole one.
  const uint32_t present = uint32_t((size - 12) / 8);
  const uint32_t count = n < present ? n : present;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + 12 + size_t(i) * 8;
    const uint32_t vertex = GetLE32(entry);
    const uint32_t bits = GetLE32(entry + 4);
    float radius;
    std::memcpy(&radius, &bits, 4);
    if (vertex >= uint32_t(V) || !std::isfinite(radius) || !(radius > 0.0f)) continue;
    bool taken = false;
    for (int32_t k = 0; k < Handles.GetAmount() && !taken; ++k) taken = Handles.Values[k].Vertex == int32_t(vertex);
    if (taken) continue;
    SculptHandle h;
    h.Vertex = int32_t(vertex);
    h.Position = m.Vertices.Values[vertex].Pos;
    h.Radius = radius / s;
    h.DistanceField = new DynArray<float, 15>;
    ComputeDistanceField(h.Vertex, *h.DistanceField);
    Handles.Add(h);
  }
  CurrentHandle = -1;
  HandleSelection.NValues = 0;
  return true;
}
