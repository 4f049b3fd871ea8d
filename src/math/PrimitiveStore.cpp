// Primitive: the stored form inside the node records of geometry and skin nodes, and drawing a BaseMesh
// through the render system's shared dynamic buffers.
//
// Stored form, little-endian with no gaps:
//   0  u32 vertex count      4  i32 index count      8  u32 primitive count
//   12 u8  flag byte         13 u32 VertexFormat     17 u32 PrimitiveType
//   21 vertex count x stride bytes (the vertices in use as they lie in memory; only when the count is not 0)
//   then index count x 2 bytes (the 16-bit indices in use; only when the count is above 0)
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/Primitive.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kHeaderBytes = 21;
// The stream reader gives every mesh room for two more vertices than it holds; with 16-bit capacities a
// record can therefore hold at most 65533.
constexpr uint32_t kMaxStoredVertices = 0xFFFF - 2;
// Indices are read in slices so that a count no data backs up never allocates more than what arrived.
constexpr uint32_t kIndexSlice = 1u << 15;

void PutU32(unsigned char* at, uint32_t v) {
  for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>(v >> (8 * k));
}

uint32_t GetU32(const unsigned char* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

OutStream& operator<<(OutStream& out, const Primitive& mesh) {
  unsigned char header[kHeaderBytes];
  PutU32(header + 0, mesh.vertNum);
  PutU32(header + 4, static_cast<uint32_t>(mesh.indNum));
  PutU32(header + 8, mesh.numPri);
  header[12] = mesh.flags;
  PutU32(header + 13, mesh.vertexFormat);
  PutU32(header + 17, mesh.priType);
  out.Write(header, kHeaderBytes);

  const uint32_t vbytes = uint32_t(mesh.vertNum) * uint32_t(mesh.getVertexStride());
  if (mesh.vertNum != 0 && vbytes && mesh.vertexData) out.Write(mesh.vertexData, vbytes);
  if (mesh.indNum > 0) {
    // A quad list may count more indices than its array holds; those are stored as 0 so that the record
    // stays as long as its header says.
    std::vector<uint16_t> idx(size_t(mesh.indNum), 0);
    const int have = mesh.availableIndices();
    if (have > 0) std::memcpy(idx.data(), mesh.indices, size_t(have) * 2);
    std::vector<unsigned char> bytes(idx.size() * 2);
    for (size_t k = 0; k < idx.size(); ++k) {
      bytes[2 * k] = static_cast<unsigned char>(idx[k]);
      bytes[2 * k + 1] = static_cast<unsigned char>(idx[k] >> 8);
    }
    out.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  return out;
}

InStream& operator>>(InStream& in, Primitive& mesh) {
  auto reject = [&](const char* why) -> InStream& {
    Logger::Error("Couldn't read mesh: %s", why);
    mesh.vertNum = 0;
    mesh.indNum = 0;
    mesh.numPri = 0;
    return in;
  };

  unsigned char header[kHeaderBytes];
  if (in.Read(header, kHeaderBytes) != uint32_t(kHeaderBytes)) return reject("the record is cut short");
  const uint32_t vcount = GetU32(header + 0);
  const int32_t icount = static_cast<int32_t>(GetU32(header + 4));
  const uint32_t pcount = GetU32(header + 8);
  const uint8_t flags = header[12];
  const uint32_t format = GetU32(header + 13);
  const uint32_t type = GetU32(header + 17);

  // A header the mesh cannot hold is refused before anything is allocated.
  if (vcount > kMaxStoredVertices) return reject("too many vertices");
  if (icount < 0) return reject("negative index count");
  if (pcount > 0xFFFF) return reject("too many primitives");
  if (format >= uint32_t(kNumVertexFormats)) return reject("unknown vertex format");
  if (type > uint32_t(PrimitiveType::TriangleFan)) return reject("unknown primitive type");
  const VertexFormat vf = static_cast<VertexFormat>(format);
  const uint32_t stride = static_cast<uint32_t>(GetVertexStride(vf));
  if (vcount > 0 && stride == 0) return reject("vertices without a layout");

  std::vector<unsigned char> vbytes(size_t(vcount) * stride);
  if (!vbytes.empty() && in.Read(vbytes.data(), uint32_t(vbytes.size())) != vbytes.size())
    return reject("the record is cut short");

  std::vector<uint16_t> idx;
  if (icount > 0) {
    idx.reserve(std::min<uint32_t>(uint32_t(icount), kIndexSlice));
    std::vector<unsigned char> slice;
    uint32_t left = uint32_t(icount);
    while (left > 0) {
      const uint32_t n = std::min(left, kIndexSlice);
      slice.resize(size_t(n) * 2);
      if (in.Read(slice.data(), n * 2) != n * 2) return reject("the record is cut short");
      for (uint32_t k = 0; k < n; ++k) idx.push_back(uint16_t(slice[2 * k] | slice[2 * k + 1] << 8));
      left -= n;
    }
  }
  // Every index must name a vertex the mesh has room for.
  for (uint16_t i : idx)
    if (i >= vcount + 2) return reject("an index beyond the vertices");

  mesh.create(int(vcount) + 2, icount, vf, static_cast<PrimitiveType>(type), false);
  if (!mesh.vertexData || (icount > 0 && !mesh.indices)) return reject("out of memory");
  if (!vbytes.empty()) std::memcpy(mesh.vertexData, vbytes.data(), vbytes.size());
  if (!idx.empty()) std::memcpy(mesh.indices, idx.data(), idx.size() * 2);
  mesh.vertNum = static_cast<uint16_t>(vcount);
  mesh.indNum = icount;
  mesh.numPri = static_cast<uint16_t>(pcount);
  mesh.flags = flags;
  return in;
}

// ---- Drawing ----

namespace {

// The shared dynamic buffers as found by one drawing function, and the render system they belong to.
struct SharedBuffers {
  IRenderSystem* owner = nullptr;
  int vb = -1;
  int ib = -1;

  // Looks the buffers up once per render system (again only while one of them is still missing).
  void Find() {
    if (owner == IRS && vb >= 0 && ib >= 0) return;
    owner = IRS;
    vb = IRS->FindVB("SharedDynamic");
    ib = IRS->FindIB("SharedDynamic");
  }
};

SharedBuffers g_DrawBuffers;
SharedBuffers g_MultipassBuffers;

// Copies into a locked device buffer without reading the destination: 4-byte words up to a 16-byte
// boundary, 128-byte blocks with non-temporal 16-byte stores, the rest in 4-byte words, then a store fence.
void StreamCopy(void* dst, const void* src, size_t bytes) {
  unsigned char* d = static_cast<unsigned char*>(dst);
  const unsigned char* s = static_cast<const unsigned char*>(src);
#if defined(__SSE2__)
  while (bytes >= 4 && (reinterpret_cast<uintptr_t>(d) & 15) != 0) {
    std::memcpy(d, s, 4);
    d += 4;
    s += 4;
    bytes -= 4;
  }
  if ((reinterpret_cast<uintptr_t>(d) & 15) == 0) {
    const bool alignedSource = (reinterpret_cast<uintptr_t>(s) & 15) == 0;
    while (bytes >= 128) {
      _mm_prefetch(reinterpret_cast<const char*>(s + 128), _MM_HINT_NTA);
      for (int k = 0; k < 8; ++k) {
        const __m128i* from = reinterpret_cast<const __m128i*>(s + 16 * k);
        const __m128i v = alignedSource ? _mm_load_si128(from) : _mm_loadu_si128(from);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16 * k), v);
      }
      d += 128;
      s += 128;
      bytes -= 128;
    }
  }
  while (bytes >= 4) {
    std::memcpy(d, s, 4);
    d += 4;
    s += 4;
    bytes -= 4;
  }
  if (bytes) std::memcpy(d, s, bytes);
  _mm_sfence();
#else
  std::memcpy(d, s, bytes);
#endif
}

// Fills the shared buffers with the mesh. False when the render system has no room; then nothing is drawn.
bool FillSharedBuffers(const SharedBuffers& buffers, BaseMesh& mesh, int& firstVertex, int& firstIndex) {
  IRS->SetVB(buffers.vb, static_cast<int>(mesh.getVertexFormat()), 0, 1);
  IRS->SetIB(buffers.ib);
  firstIndex = 0;
  const int nInd = mesh.getNInd();
  if (nInd > 0) {
    int stamp = 0;
    void* to = IRS->AppendIB(buffers.ib, nInd, &firstIndex, &stamp);
    if (!to) return false;
    // A quad list may count more indices than its array holds: those go out as 0.
    const int have = mesh.isIndexed() ? std::max(0, std::min(nInd, mesh.getMaxInd())) : 0;
    if (have > 0) std::memcpy(to, mesh.getIndices(), size_t(have) * 2);
    if (have < nInd) std::memset(static_cast<uint16_t*>(to) + have, 0, size_t(nInd - have) * 2);
    IRS->UnlockIB(buffers.ib);
  }
  int stamp = 0;
  void* to = IRS->AppendVB(buffers.vb, mesh.getNVert(), &firstVertex, &stamp);
  if (!to) return false;
  const size_t bytes = size_t(mesh.getNVert()) * size_t(mesh.getVertexStride());
  if (bytes && mesh.getVertexData()) StreamCopy(to, mesh.getVertexData(), bytes);
  IRS->UnlockVB(buffers.vb);
  return true;
}

int DrawType(const BaseMesh& mesh) {
  return mesh.isQuadList() ? kDrawTypeQuadList : static_cast<int>(mesh.getPriType());
}

}  // namespace

void ForgetSharedMeshBuffers() {
  g_DrawBuffers = SharedBuffers();
  g_MultipassBuffers = SharedBuffers();
}

void DrawBM(BaseMesh& mesh) {
  if (!IRS) return;
  IRS->SetShader(mesh.getShader(), 0);
  IRS->BindTexture(mesh.getTexture(0), 0, 0);
  IRS->BindTexture(mesh.getTexture(1), 1, 0);
  IRS->CommitShaderParams(false);
  DrawPrimBM(mesh);
}

void DrawPrimBM(BaseMesh& mesh) {
  if (!IRS) return;
  const int type = DrawType(mesh);
  g_DrawBuffers.Find();
  int firstVertex = 0, firstIndex = 0;
  if (!FillSharedBuffers(g_DrawBuffers, mesh, firstVertex, firstIndex)) return;
  const int nInd = mesh.getNInd() > 0 ? mesh.getNInd() : 0;
  IRS->DrawPrimitive(firstVertex, mesh.getNVert(), nInd > 0 ? firstIndex : 0, nInd, type);
}

void DrawPrimBM_Multipass(BaseMesh& mesh) {
  if (!IRS) return;
  const int type = DrawType(mesh);
  g_MultipassBuffers.Find();
  int firstVertex = 0, firstIndex = 0;
  if (!FillSharedBuffers(g_MultipassBuffers, mesh, firstVertex, firstIndex)) return;
  const int nInd = mesh.getNInd() > 0 ? mesh.getNInd() : 0;
  const int shader = IRS->GetCurrentShader();
  const int passes = IRS->GetShaderNumPasses(shader);
  for (int p = 0; p < passes; ++p) {
    IRS->SetShader(shader, p);
    IRS->CommitShaderParams(false);
    IRS->DrawPrimitive(firstVertex, mesh.getNVert(), nInd > 0 ? firstIndex : 0, nInd, type);
  }
}
