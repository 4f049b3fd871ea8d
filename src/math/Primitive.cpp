// Primitive: storage management, counting rules, accessors and maintenance.
#include "math/Primitive.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine_base/kLog.h"
#include "platform/win/Assert.h"

BaseMesh g_FrameRateCursorMesh;
BaseMesh g_LensFlareMesh;

namespace {

// Zeroed, as the vertices are (AllocVertices).
uint16_t* NewIndices(int n) { return n > 0 ? new (std::nothrow) uint16_t[size_t(n)]() : nullptr; }

}  // namespace

Primitive::Primitive() = default;

// Default construction comes first because copy() releases the arrays it finds, and the pointers
// must be null by then.
Primitive::Primitive(const Primitive& other) : Primitive() { copy(other); }

Primitive& Primitive::operator=(const Primitive& other) {
  copy(other);
  return *this;
}

Primitive::~Primitive() { releaseArrays(); }

// Both pointers are cleared after the release, so a second call, or an allocation that fails
// afterwards, leaves null instead of a dangling address. Counts and capacities are left for the
// caller to set.
void Primitive::releaseArrays() {
  AlignedFree(vertexData);
  vertexData = nullptr;
  delete[] indices;
  indices = nullptr;
}

void Primitive::create(int maxVert, int maxInd, VertexFormat format, PrimitiveType type, bool external) {
  // The counts are cleared before the reuse test below, so a mesh that keeps its arrays still
  // comes back empty, though the old data stays in memory.
  indNum = 0;
  vertNum = 0;
  numPri = 0;
  if (maxVert == maxVertNum && maxInd == maxIndNum && static_cast<uint8_t>(format) == vertexFormat &&
      static_cast<uint8_t>(type) == priType)
    return;
  // The cast wraps to 16 bits: a request for 70000 is recorded as 4464 while 70000 vertices are
  // allocated, and -1 is recorded as 65535 with that many allocated.
  maxVertNum = static_cast<uint16_t>(maxVert);
  maxIndNum = maxInd;
  priType = static_cast<uint8_t>(type);
  if (!external) {
    releaseArrays();
    indices = NewIndices(maxInd);
    // The array always holds at least the recorded 16-bit capacity, so a request outside 0..65535 can
    // never leave a capacity larger than the memory behind it.
    vertexData = static_cast<uint8_t*>(AllocVertices(format, std::max(maxVert, int(maxVertNum))));
  }
  vertexFormat = static_cast<uint8_t>(format);
}

void Primitive::copy(const Primitive& source) {
  // Without this test a self-copy would free the very arrays it is about to read.
  if (&source == this) return;
  releaseArrays();
  priType = source.priType;
  vertexFormat = source.vertexFormat;
  flags = source.flags;
  ibPos = source.ibPos;
  vbPos = source.vbPos;
  indNum = source.indNum;
  vertNum = source.vertNum;
  numPri = source.numPri;
  shader = source.shader;
  for (int s = 0; s < 3; ++s) texID[s] = source.texID[s];
  // Capacities come from the source's counts in use, so its spare room is not carried over and a
  // later append has to grow the arrays.
  maxIndNum = source.indNum;
  maxVertNum = source.vertNum;

  indices = NewIndices(maxIndNum);
  if (indices) {
    // A quad list may count more indices than its array holds: the rest read as 0.
    const int have = source.availableIndices();
    if (have > 0) std::memcpy(indices, source.indices, size_t(have) * 2);
    if (have < maxIndNum) std::memset(indices + have, 0, size_t(maxIndNum - have) * 2);
  }
  vertexData = static_cast<uint8_t*>(AllocVertices(getVertexFormat(), maxVertNum));
  const size_t bytes = size_t(vertNum) * size_t(getVertexStride());
  if (vertexData && source.vertexData && bytes) std::memcpy(vertexData, source.vertexData, bytes);
}

void Primitive::Swap(Primitive& other) {
  std::swap(numPri, other.numPri);
  std::swap(vertexData, other.vertexData);
  std::swap(vertNum, other.vertNum);
  std::swap(maxVertNum, other.maxVertNum);
  std::swap(indices, other.indices);
  std::swap(indNum, other.indNum);
  std::swap(maxIndNum, other.maxIndNum);
  std::swap(flags, other.flags);
  std::swap(vbPos, other.vbPos);
  std::swap(ibPos, other.ibPos);
  std::swap(texID, other.texID);
  std::swap(shader, other.shader);
  std::swap(vertexFormat, other.vertexFormat);
  std::swap(priType, other.priType);
}

Primitive& Primitive::operator+=(const Primitive& other) {
  // Vertices are moved as raw bytes with a single stride, so both meshes must share a format.
  if (!MV_ASSERT(other.vertexFormat == vertexFormat)) return *this;
  // Counts first: `other` may be this mesh.
  const int oldVert = vertNum, otherVert = other.vertNum;
  const int oldInd = indNum, otherInd = other.indNum;
  const int otherPri = other.numPri;
  const int sumVert = oldVert + otherVert;
  const int sumInd = oldInd + otherInd;
  // Indices are 16-bit and the vertex count is kept in 16 bits: a larger sum cannot be represented.
  if (sumVert > 0xFFFF) {
    Logger::Error("Couldn't append mesh: %d vertices exceed the capacity of a mesh", sumVert);
    return *this;
  }
  const int stride = getVertexStride();

  // Growth happens before any count changes. If an allocation fails here or for the vertices
  // below, the mesh returns with its old counts and data, at most with a larger index array.
  if (maxIndNum < sumInd) {
    uint16_t* grown = NewIndices(sumInd);
    if (!grown) return *this;
    const int keep = availableIndices();
    if (keep > 0) std::memcpy(grown, indices, size_t(keep) * 2);
    // A quad list may count indices it never stored; they become zeros so that the appended ones
    // start exactly at oldInd.
    if (keep < oldInd) std::memset(grown + keep, 0, size_t(oldInd - keep) * 2);
    delete[] indices;
    indices = grown;
    maxIndNum = sumInd;
  }
  if (maxVertNum < sumVert) {
    uint8_t* grown = static_cast<uint8_t*>(AllocVertices(getVertexFormat(), sumVert));
    if (!grown) return *this;
    if (vertexData && oldVert) std::memcpy(grown, vertexData, size_t(oldVert) * stride);
    AlignedFree(vertexData);
    vertexData = grown;
    maxVertNum = static_cast<uint16_t>(sumVert);
  }

  if (indices && otherInd > 0) {
    // This is read after the growth on purpose: when `other` is this mesh, its pointer and
    // capacity have just been replaced, while its index count is still the old one.
    const int have = std::min(other.availableIndices(), otherInd);
    const int room = std::max(0, std::min(otherInd, maxIndNum - oldInd));
    // Appended indices must follow their vertices: with 4 old vertices, index 2 of the other mesh
    // becomes 6. Entries the other mesh counts but does not store refer to its first vertex, at
    // oldVert.
    for (int k = 0; k < room; ++k)
      indices[oldInd + k] = k < have ? static_cast<uint16_t>(other.indices[k] + oldVert) : uint16_t(oldVert);
  }
  if (vertexData && other.vertexData && otherVert)
    std::memmove(vertexData + size_t(oldVert) * stride, other.vertexData, size_t(otherVert) * stride);

  // The counts are written last because the copies above depend on the old ones, also through
  // `other` when a mesh is appended to itself.
  vertNum = static_cast<uint16_t>(sumVert);
  indNum = sumInd;
  numPri = static_cast<uint16_t>(numPri + otherPri);
  devHandle = nullptr;
  vbPos = -1;
  ibPos = -1;
  return *this;
}

// The count is set even when source is null, in which case nothing is copied and the array keeps
// its contents. The byte size follows the current vertex format, so the format has to be set
// first.
void Primitive::setVertices(const void* source, int n) {
  if (n < 0 || maxVertNum < n) {
    Logger::Error("Couldn't set vertices: vb size %d, needed %d", int(maxVertNum), n);
    return;
  }
  vertNum = static_cast<uint16_t>(n);
  const size_t bytes = size_t(n) * size_t(getVertexStride());
  if (bytes && vertexData && source) std::memcpy(vertexData, source, bytes);
}

void Primitive::setIndices(const uint16_t* source, int n) {
  if (n < 0 || maxIndNum < n) {
    Logger::Error("Couldn't set indices: ib size %d, needed %d", int(maxIndNum), n);
    return;
  }
  // As with the vertices, a null source sets the counts and leaves the array's contents alone.
  indNum = n;
  if (n && indices && source) std::memcpy(indices, source, size_t(n) * 2);
  numPri = static_cast<uint16_t>(calcNumPri(getPriType(), n));
}

// The mesh later releases p with AlignedFree, so p must come from a matching allocation and must
// not be the array already held. The recorded capacity does not change, so p needs room for
// maxVertNum vertices.
void Primitive::replaceVertexPtr(void* p) {
  AlignedFree(vertexData);
  vertexData = static_cast<uint8_t*>(p);
}

// Lists divide and drop any remainder, while strips and fans spend their first indices on starting
// up: 12 indices make 4 triangles as a list, 10 as a strip or fan, and 11 segments as a line
// strip.
int Primitive::calcNumPri(PrimitiveType type, int n) {
  switch (type) {
    case PrimitiveType::PointList: return n;
    case PrimitiveType::LineList: return n >> 1;
    case PrimitiveType::LineStrip: return n - 1;
    case PrimitiveType::TriangleList: return n / 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return n - 2;
    default: return 0;
  }
}

// Reverses calcNumPri for whole primitives: 10 triangles need 30 indices as a list but 12 as a
// strip. A type without a rule gives 0 in both directions.
int Primitive::calcNumIdx(PrimitiveType type, int p) {
  switch (type) {
    case PrimitiveType::PointList: return p;
    case PrimitiveType::LineList: return 2 * p;
    case PrimitiveType::LineStrip: return p + 1;
    case PrimitiveType::TriangleList: return 3 * p;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return p + 2;
    default: return 0;
  }
}

void Primitive::setNVert(int n) {
  if (!MV_ASSERT(n <= maxVertNum)) return;
  vertNum = static_cast<uint16_t>(n);
}

void Primitive::setNInd(int n) {
  if (!MV_ASSERT(n <= maxIndNum || isQuadList())) return;
  indNum = n;
}

int Primitive::getTexture(int stage) const {
  if (!MV_ASSERT(stage >= 0 && stage < 3)) return -1;
  return texID[stage];
}

void Primitive::setTexture(int id, int stage) {
  if (!MV_ASSERT(stage >= 0 && stage < 3)) return;
  texID[stage] = id;
}

int Primitive::availableIndices() const {
  if (!indices) return 0;
  // A quad list counting 600 indices over an array of 60 yields 60, and a negative count yields 0,
  // so callers can use the result directly as a copy size or loop bound.
  return std::max(0, std::min(indNum, maxIndNum));
}

// Only the handle and the buffer positions are dropped; the vertex and index arrays, their counts
// and the flag byte stay as they are.
void Primitive::OnResetDevice() {
  devHandle = nullptr;
  vbPos = -1;
  ibPos = -1;
}

int Primitive::getSizeBytes() const {
  return static_cast<int>(sizeof(*this)) + 2 * maxIndNum + getVertexStride() * vertNum;
}

bool Primitive::CheckSanity() const {
  // The counts are tested before the loop so that it cannot read past the index array. A quad list
  // that counts more indices than it stores therefore also answers false.
  if (vertNum > maxVertNum || indNum > maxIndNum) return false;
  if (indNum > 0 && !indices) return false;
  for (int i = 0; i < indNum; ++i)
    if (indices[i] >= vertNum) return false;
  return true;
}

void Primitive::dump() const {
  Logger::Message("numPri %d, indNum %d, vertNum %d, texID %d", int(numPri), int(indNum), int(vertNum), texID[0]);
  // The loop uses the indices actually stored, not indNum, which may be larger for a quad list.
  const int n = availableIndices();
  for (int i = 0; i < n; ++i) Logger::Message("%d", int(indices[i]));
}
