// Sprite draw queue and flush.
//
// Draw operations do not draw: each looks the frame instance up and appends records, one per run of parts
// that share a surface (texture = the part's own texture, or its surface's), with the manager's colour, the
// call's tint colour, a copy of the matrix and the vertex format (VertexTnL, or VertexTS for the TS forms).
// At most 5913 records are queued; a draw that would pass that flushes first, part run by part run, so a
// frame of any part count is drawn whole.
//
// Flush sorts the records by texture id and emits them through one batch mesh (16384 vertices, 98304
// indices) as few draw calls as the textures, the vertex formats and the batch room allow. Each vertex is
// transformed on the processor by the record's matrix (x * row0 + y * row1 + z * row2 + row3), moved by
// -0.5 in x and y so integer pixel positions land on texel centres under the device's pixel-centre rule, and
// written as 32 bytes: x, y, z, w (1 for VertexTnL), the diffuse colour, a specular word (0x00FFFFFF, or the
// tint colour for VertexTS) and u, v. Quads add the indices 0, 1, 2, 2, 1, 3 from the batch base.
#include <algorithm>
#include <cstring>

#include "math/Vector3D.h"
#include "world/FrameInstance.h"
#include "world/SpriteManager.h"
#include "world/SpriteSurfaces.h"

namespace {

constexpr int kFormatTnL = 1;
constexpr int kFormatTS = 15;

struct EmittedVertex {
  float x, y, z, w;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(EmittedVertex) == 32);

}  // namespace

int SpriteManager::PartTexture(const FramePart& part) const {
  if (part.texture != -1) return part.texture;
  SpriteSurfaces& ss = GetSpriteSurfaces();
  return part.surface >= 0 && part.surface < ss.SurfaceCount() ? ss.Surface(part.surface).texture : -1;
}

SpriteManager::Record* SpriteManager::NewRecord() {
  if (recordCount_ >= kMaxRecords) Flush(true);
  Record* r = &records_[size_t(recordCount_++)];
  order_.push_back(r);
  return r;
}

bool SpriteManager::Queue(FrameInstance* inst, const Matrix4D& m, uint32_t colour, int format, int onlyPart) {
  if (!inst) return false;
  if (recordCount_ + inst->partCount > kMaxRecords - 2) Flush(true);
  Record* current = nullptr;
  int previousSurface = -1;
  for (int i = 0; i < inst->partCount; ++i) {
    if (onlyPart >= 0 && i != onlyPart) continue;
    FramePart& part = inst->parts[i];
    if (!current || part.surface != previousSurface) {
      current = NewRecord();
      current->texture = PartTexture(part);
      current->firstPart = &part;
      current->partCount = 0;
      current->diffuse = colour_;
      current->tint = colour;
      current->matrix = m;
      current->format = format;
    }
    previousSurface = part.surface;
    ++current->partCount;
  }
  return true;
}

Matrix4D SpriteManager::PlacedMatrix(const Vector3D* p, bool mirror) const {
  const float s = scale_;
  Vector3D at = p ? *p : Vector3D();
  const float x = mirror ? -at.x : at.x;
  const float z = at.z > depthBias_ ? at.z - depthBias_ : at.z;
  return Matrix4D(s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, x, at.y, z, 1);
}

bool SpriteManager::DrawFrame(int pkg, int f, const Matrix4D* m, uint32_t colour) {
  FrameInstance* inst = GetFrameInstance(pkg, f, colour, level_);
  return inst && Queue(inst, m ? *m : Matrix4D::identity, colour, kFormatTnL, -1);
}

bool SpriteManager::DrawFrameTS(int pkg, int f, const Matrix4D* m, uint32_t colour) {
  FrameInstance* inst = GetFrameInstance(pkg, f, colour, level_);
  return inst && Queue(inst, m ? *m : Matrix4D::identity, colour, kFormatTS, -1);
}

bool SpriteManager::DrawFrameAt(int pkg, int f, const Vector3D* p, bool mirror, uint32_t colour) {
  Matrix4D m = PlacedMatrix(p, mirror);
  return DrawFrame(pkg, f, &m, colour);
}

bool SpriteManager::DrawFrameAtTS(int pkg, int f, const Vector3D* p, bool mirror, uint32_t colour) {
  Matrix4D m = PlacedMatrix(p, mirror);
  return DrawFrameTS(pkg, f, &m, colour);
}

bool SpriteManager::DrawFrameMesh(int pkg, int f, int partIndex, int, BaseMesh* mesh, int firstTriangle,
                                  int triangleCount, int firstVertex, int vertexCount, uint32_t colour) {
  FrameInstance* inst = GetFrameInstance(pkg, f, colour, level_);
  if (!inst || partIndex < 0 || partIndex >= inst->partCount) return false;
  FramePart& part = inst->parts[partIndex];
  if (part.vertexCount == 4 && !part.indices) {
    // The mesh must hold what the ranges name, in 32-byte vertices whose indices stay inside the range.
    if (!mesh || mesh->getVertexStride() != 32 || !mesh->getIndices() || firstTriangle < 0 || triangleCount < 1 ||
        firstVertex < 0 || vertexCount < 1 || vertexCount > 0xFFFF || triangleCount > 0xFFFF / 3 ||
        int64_t(firstVertex) + vertexCount > mesh->getNVert() ||
        (int64_t(firstTriangle) + triangleCount) * 3 > mesh->getNInd())
      return false;
    const uint16_t* src = mesh->getIndices() + 3 * firstTriangle;
    for (int k = 0; k < 3 * triangleCount; ++k)
      if (src[k] < firstVertex || src[k] >= firstVertex + vertexCount) return false;
    SpriteSurfaces& ss = GetSpriteSurfaces();
    uint16_t* indices = static_cast<uint16_t*>(ss.AllocBytes(uint32_t(6 * triangleCount)));
    SpriteVertex* verts = static_cast<SpriteVertex*>(ss.AllocBytes(uint32_t(sizeof(SpriteVertex) * vertexCount)));
    if (!indices || !verts) return false;
    for (int k = 0; k < 3 * triangleCount; ++k) indices[k] = uint16_t(src[k] - firstVertex);
    const SpriteVertex a = part.vertices[0], d = part.vertices[3];
    for (int j = 0; j < vertexCount; ++j) {
      const uint8_t* v = static_cast<const uint8_t*>(mesh->getVertexData(firstVertex + j));
      float xyz[3], uv[2];
      uint32_t diffuse;
      std::memcpy(xyz, v, 12);
      std::memcpy(&diffuse, v + 16, 4);
      std::memcpy(uv, v + 24, 8);
      verts[j] = {xyz[0], xyz[1], xyz[2], a.u + (d.u - a.u) * uv[0], a.v + (d.v - a.v) * uv[1], diffuse};
    }
    part.vertices = verts;
    part.indices = indices;
    part.vertexCount = uint16_t(vertexCount);
    part.triangleCount = uint16_t(triangleCount);
  }
  const Matrix4D world = IRS ? IRS->GetWorldTM() : Matrix4D::identity;
  return Queue(inst, world, colour, kFormatTS, partIndex);
}

void SpriteManager::EmitBatch(int texture, int format, int vertices, int indices, bool last) {
  batch_.setVertexFormat(static_cast<VertexFormat>(format));
  batch_.setNVert(vertices);
  batch_.setNInd(indices);
  batch_.setNPri(indices / 3);
  if (!IRS) return;
  IRS->BindTexture(texture, 0, 0);
  IRS->BindTexture(texture, 1, 0);
  if (last) {
    batch_.setTexture(texture, 0);
    batch_.setTexture(texture, 1);
  }
  DrawPrimBM_Multipass(batch_);
}

void SpriteManager::Flush(bool resetWorld) {
  if (recordCount_ == 0) return;
  if (!batchMade_) {
    batch_.create(kBatchVertices, kBatchIndices, VertexFormat::VertexTnL, PrimitiveType::TriangleList);
    batchMade_ = true;
  }
  batch_.setShader(shader_);
  if (IRS) {
    IRS->CommitShaderParams(true);
    if (resetWorld) {
      const Matrix4D& w = IRS->GetWorldTM();
      if (w.m[0][0] != 1.0f || w.m[1][1] != 1.0f) IRS->ResetWorldTM();
    }
  }
  std::sort(order_.begin(), order_.end(), [](const Record* a, const Record* b) { return a->texture < b->texture; });
  if (IRS) {
    IRS->SetShader(shader_, 0);
    IRS->CommitShaderParams(true);
  }
  // The queue is emptied before anything is drawn: a draw never re-enters it.
  std::vector<Record*> order;
  order.swap(order_);
  order_.reserve(kMaxRecords);
  recordCount_ = 0;

  int texture = order.front()->texture, format = order.front()->format;
  int nv = 0, ni = 0;
  EmittedVertex* out = static_cast<EmittedVertex*>(batch_.getVertexData());
  uint16_t* idx = batch_.getIndices();
  for (const Record* r : order) {
    const float(*m)[4] = r->matrix.m;
    const uint32_t specular = r->format == kFormatTS ? (r->tint & 0x00FFFFFF) : 0x00FFFFFF;
    for (int k = 0; k < r->partCount; ++k) {
      const FramePart& part = r->firstPart[k];
      if (part.vertexCount == 0 || part.triangleCount == 0) continue;
      const int partIndices = part.indices ? 3 * part.triangleCount : 6;
      if (part.vertexCount > kBatchVertices - 1 || partIndices > kBatchIndices) continue;  // never fits a batch
      if (r->texture != texture || r->format != format || nv + part.vertexCount > kBatchVertices - 1 ||
          ni + partIndices > kBatchIndices) {
        if (nv) EmitBatch(texture, format, nv, ni, false);
        texture = r->texture;
        format = r->format;
        nv = ni = 0;
      }
      for (int j = 0; j < part.vertexCount; ++j) {
        const SpriteVertex& v = part.vertices[j];
        EmittedVertex& e = out[nv + j];
        e.x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + m[3][0] - 0.5f;
        e.y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + m[3][1] - 0.5f;
        e.z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + m[3][2];
        e.w = r->format == kFormatTS ? v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + m[3][3] : 1.0f;
        e.diffuse = r->diffuse;
        e.specular = specular;
        e.u = v.u;
        e.v = v.v;
      }
      if (part.indices) {
        for (int j = 0; j < partIndices; ++j) {
          int value = nv + part.indices[j];
          idx[ni + j] = uint16_t(value > 65535 ? 65535 : value);
        }
      } else {
        const uint16_t b = uint16_t(nv);
        const uint16_t quad[6] = {
            b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
        std::memcpy(idx + ni, quad, sizeof quad);
      }
      nv += part.vertexCount;
      ni += partIndices;
    }
  }
  if (nv) EmitBatch(texture, format, nv, ni, true);
}
