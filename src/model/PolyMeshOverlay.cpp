// Polygon overlay: the imported polygons (`PolyCorners`) drawn as one textured mesh with the model's two
// render targets, in their current or imported shape, and with `ShowPolyEdges` their sides as lines. A
// side is drawn by the polygon that walks it in increasing corner order, so a side two consistently
// oriented polygons share is drawn once.
#include <algorithm>
#include <cstring>

#include "math/IRenderSystem.h"
#include "math/Primitive.h"
#include "math/rsDraw.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"

namespace {
struct OverlayVertex {
  Vector3D pos;
  Vector3D normal;
  float u, v;
};
}  // namespace

void PolyMesh::CollectOverlayEdges(DynArray<int32_t, 15>& pairs) {
  // Read as the lists are held: an opened model's stay flat.
  const int32_t polygons = PolyCorners.KeyEnd();
  for (int32_t p = 0; p < polygons; ++p) {
    int32_t prev = -1;
    ForEachOfKey(PolyCorners, UniKey1(uint32_t(p)), [&](auto& el) {
      if (prev >= 0 && prev < el.value) {
        pairs.Add(prev);
        pairs.Add(el.value);
      }
      prev = el.value;
      return true;
    });
  }
}

void PolyMesh::DrawOverlay(bool currentShape) {
  if (HashIsEmpty(CellFaces)) return;
  int32_t vertexCount = 0, polygons = 0;
  PolyCorners.ForEachEntry([&](uint32_t polygon, int32_t corner) {
    vertexCount = std::max(vertexCount, corner + 1);
    polygons = std::max(polygons, int32_t(polygon) + 1);
  });
  int64_t triangles = 256;
  for (int32_t p = 0; p < polygons; ++p) triangles += std::max(0, int32_t(PolyCorners.Count(UniKey1(uint32_t(p)))) - 3);
  const int64_t indexBudget = std::min<int64_t>(triangles * 3, 65535 * 3);
  if (vertexCount > 65535 || !IRS) return;  // 16-bit indices: drawn through the render cells instead
  BaseMesh mesh;
  mesh.create(vertexCount, int(indexBudget), VertexFormat::VertexN, PrimitiveType::TriangleList);
  auto* verts = static_cast<OverlayVertex*>(mesh.getVertexData());
  for (int32_t j = 0; j < vertexCount && j < Corners.GetAmount(); ++j) {
    const CornerRecord& c = Corners[j];
    Vector3D p = currentShape || c.PosIndex >= OrigPositions.GetAmount() ? Vertices[c.PosIndex].Pos
                                                                         : OrigPositions[c.PosIndex] - Origin;
    verts[j] = OverlayVertex{p * ViewScale, Normals[c.NIndex], c.U, 1.0f - c.V};
  }
  uint16_t* idx = mesh.getIndices();
  int64_t n = 0;
  for (int32_t p = 0; p < polygons; ++p) {
    int32_t centre = -1, prev = -1;
    ForEachOfKey(PolyCorners, UniKey1(uint32_t(p)), [&](auto& el) {
      const int32_t c = el.value;
      if (centre < 0) {
        centre = c;
      } else if (c != centre && prev != centre && n + 3 <= indexBudget) {
        idx[n++] = uint16_t(centre);
        idx[n++] = uint16_t(prev);
        idx[n++] = uint16_t(c);
      }
      prev = c;
      return true;
    });
  }
  mesh.setNVert(vertexCount);
  mesh.setNInd(int(n));
  mesh.setNPri(int(n / 3));
  // The targets are bound as well as recorded: the multipass draw binds no texture, and the textures some
  // other drawing left on the stages (the sky's, in the program) showed instead. Stage 2 holds the chess
  // the shaders show where no layer covers the surface.
  mesh.setTexture(ColorsRT, 0);
  mesh.setTexture(NormalsRT, 1);
  IRS->BindTexture(ColorsRT, 0, 0);
  IRS->BindTexture(NormalsRT, 1, 0);
  BindModelChessTexture();
  mesh.setShader(SelectMeshShader());
  DrawPrimBM_Multipass(mesh);
  if (GetModelView().ShowPolyEdges) {
    rsRestoreShader();
    rsEnableZ(true);
    DynArray<int32_t, 15> pairs;
    CollectOverlayEdges(pairs);
    for (int32_t i = 0; i + 1 < pairs.GetAmount(); i += 2) {
      const Vector3D a = Vertices[Corners[pairs.Values[i]].PosIndex].Pos * ViewScale;
      const Vector3D b = Vertices[Corners[pairs.Values[i + 1]].PosIndex].Pos * ViewScale;
      rsLine(a, b, 0x60FFFF00, 0x60FFFF00);
    }
    rsFlush(true);
  }
}
