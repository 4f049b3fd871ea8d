#include "model_gizmos/RenderStub.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "comms/cVertexLayout.h"
#include "math/IRenderSystem.h"
#include "math/Primitive.h"
#include "math/Vector3D.h"
#include "math/rsDraw.h"

namespace Surface {

namespace {

// VertexTnL and VertexTS share this layout: position with 1/w or weight, two colours, one uv set.
struct MeshVertex {
  float x, y, z, w;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(MeshVertex) == 32);

// A screen point becomes a one-pixel square of two triangles: the 16-bit vertex count of a mesh then
// allows this many points per draw.
constexpr int kPointsPerDraw = 8192;

uint32_t EngineColour(uint32_t abgr) { return cColorFromAbgr(abgr).ToArgb(); }

// Kind-4 records of another layout than the coloured vertex (the render meshes' 60-byte vertex) are read
// for their position and packed colour at the offsets the layout gives; a layout without a three-float
// position gives nothing (false), one without a colour draws white. An empty layout means the coloured
// vertex itself.
bool GatherColourVertices(const comms::cVertexLayout& layout, const void* vertices, int count,
                          std::vector<comms::cColorVertex>& out) {
  const int stride = layout.Stride();
  int offset = 0, position = -1, colour = -1;
  for (const comms::cVertexElement& e : layout.Elements) {
    if (e.Kind == 1 && e.Format == 0 && e.Count == 3 && position < 0) position = offset;
    if (e.Kind == 7 && e.Format == 1 && colour < 0) colour = offset;
    offset += e.Format == 1 ? 4 : 4 * e.Count;
  }
  if (stride == 0 || (stride == int(sizeof(comms::cColorVertex)) && position == 0 && colour == 12)) {
    const auto* v = static_cast<const comms::cColorVertex*>(vertices);
    out.assign(v, v + count);
    return true;
  }
  if (position < 0) return false;
  out.resize(size_t(count));
  const auto* bytes = static_cast<const unsigned char*>(vertices);
  for (int i = 0; i < count; ++i) {
    const unsigned char* record = bytes + size_t(i) * size_t(stride);
    comms::cColorVertex& v = out[size_t(i)];
    std::memcpy(&v.x, record + position, 12);
    v.colour = 0xFFFFFFFFu;
    if (colour >= 0) std::memcpy(&v.colour, record + colour, 4);
  }
  return true;
}

}  // namespace

void BuildPointMesh(const comms::cScreenPoint* points, int count, BaseMesh& mesh) {
  mesh.create(count * 6, 0, VertexFormat::VertexTnL, PrimitiveType::TriangleList, false);
  auto* out = static_cast<MeshVertex*>(mesh.getVertexData());
  for (int i = 0; i < count; ++i) {
    const comms::cScreenPoint& p = points[i];
    const uint32_t c = EngineColour(p.colour);
    // The pixel whose centre is the point: corners half a pixel around it.
    const float x0 = p.x - 0.5f, x1 = p.x + 0.5f, y0 = p.y - 0.5f, y1 = p.y + 0.5f;
    const float xs[6] = {x0, x1, x0, x1, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
    for (int k = 0; k < 6; ++k) *out++ = {xs[k], ys[k], p.z, p.rhw, c, c, 0, 0};
  }
  mesh.setNVert(count * 6);
  mesh.setNInd(0);
  mesh.setNPri(count * 2);
  mesh.setTexture(-1, 0);
}

bool BuildTriangleMesh(const comms::cColorVertex* vertices, int vertexCount, const int32_t* indices, int indexCount,
                       BaseMesh& mesh) {
  indexCount -= indexCount % 3;
  if (vertexCount <= 0 || vertexCount > 0xFFFF || indexCount <= 0 || !indices) return false;
  for (int i = 0; i < indexCount; ++i)
    if (indices[i] < 0 || indices[i] >= vertexCount) return false;
  mesh.create(vertexCount, indexCount, VertexFormat::VertexTS, PrimitiveType::TriangleList, false);
  auto* out = static_cast<MeshVertex*>(mesh.getVertexData());
  for (int i = 0; i < vertexCount; ++i) {
    const comms::cColorVertex& v = vertices[i];
    const uint32_t c = EngineColour(v.colour);
    out[i] = {v.x, v.y, v.z, 1.0f, c, c, 0, 0};
  }
  // The comms triangles wind the other way round from the engine's.
  uint16_t* idx = mesh.getIndices();
  for (int i = 0; i < indexCount; i += 3) {
    idx[i] = static_cast<uint16_t>(indices[i]);
    idx[i + 1] = static_cast<uint16_t>(indices[i + 2]);
    idx[i + 2] = static_cast<uint16_t>(indices[i + 1]);
  }
  mesh.setNVert(vertexCount);
  mesh.setNInd(indexCount);
  mesh.setNPri(indexCount / 3);
  mesh.setTexture(-1, 0);
  return true;
}

comms::cColor cColorFromAbgr(uint32_t abgr) {
  constexpr float k = 0.003921569f;
  return {float(abgr & 0xFF) * k, float((abgr >> 8) & 0xFF) * k, float((abgr >> 16) & 0xFF) * k,
          float(abgr >> 24) * k};
}

int ManipulatorShader() {
  static const int id = IRS ? IRS->GetShaderID("Manipulators") : -1;
  return id;
}

int gRenderStub::LoadTexture(const char*, bool) { return -1; }

void gRenderStub::DrawPrimitive(int type, const comms::cVertexLayout& layout, const void* vertices, int vertexCount,
                                const int32_t* indices, int indexCount, int) {
  if (!IRS) return;
  const int shader = ManipulatorShader();
  if (!vertices || vertexCount <= 0) return;
  BaseMesh mesh;
  if (type == 1) {
    // One pixel per record, in draws small enough for the 16-bit vertex count.
    const auto* points = static_cast<const comms::cScreenPoint*>(vertices);
    for (int first = 0; first < vertexCount; first += kPointsPerDraw) {
      BuildPointMesh(points + first, std::min(kPointsPerDraw, vertexCount - first), mesh);
      mesh.setShader(shader);
      DrawBM(mesh);
    }
  } else if (type == 4) {
    std::vector<comms::cColorVertex> records;
    if (!GatherColourVertices(layout, vertices, vertexCount, records)) return;
    if (!BuildTriangleMesh(records.data(), vertexCount, indices, indexCount, mesh)) return;
    mesh.setShader(shader);
    DrawBM(mesh);
  }
}

void gRenderStub::DrawLine(const comms::cVec3& p0, const comms::cVec3& p1, const comms::cColor& colour, float) {
  rsLine(Vector3D(p0.x, p0.y, p0.z), Vector3D(p1.x, p1.y, p1.z), colour.ToArgb());
  rsFlush(true);
}

}  // namespace Surface
