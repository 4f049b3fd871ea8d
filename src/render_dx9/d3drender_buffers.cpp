// The render system's vertex and index buffer tables and its vertex-format table.
//
// Buffers are named objects handed out by id (the index in their table); a deleted buffer leaves a null
// entry that the next creation reuses. The shared buffers every immediate drawer uses ("SharedDynamic" and
// the prebuilt quad index list "Quads") are made with the device; the large shared static pair
// ("SharedStatic", 24 MB that the device holds twice, its copy and the driver's) only by the first look-up
// of its name, as few drawers use it and a session may never.
//
// A vertex format is a registered declaration: equal declarations (same elements with the same types,
// components, streams and offsets, same stride) share one id and one device declaration object. The
// standard formats are registered first with every new device, so a VertexFormat value is its own id.
//
// Ids outside a table, deleted entries and vertex-format ids that name no entry are refused with the
// neutral answer; they never reach the tables' storage.
#include <cstring>

#include "engine_base/kLog.h"
#include "render_dx9/d3dIndexBuffer.h"
#include "render_dx9/d3dVertexBuffer.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dutil.h"

namespace {

bool SameDeclaration(const VertexDeclaration& a, const VertexDeclaration& b) {
  if (a.count != b.count || a.stride != b.stride) return false;
  for (uint32_t i = 0; i < a.count && i < uint32_t(VertexDeclaration::kMaxElements); ++i) {
    const VertexElement& x = a.elements[i];
    const VertexElement& y = b.elements[i];
    if (x.type != y.type || x.component != y.component || x.stream != y.stream || x.offset != y.offset) return false;
  }
  return true;
}

template <class T>
int FindByName(const std::vector<T*>& table, const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i] && NameEqualNoCase(table[i]->GetName(), name)) return int(i);
  return -1;
}

// Puts a new object into the last null entry, else at the end; answers its id.
template <class T>
int Enter(std::vector<T*>& table, T* object) {
  for (size_t i = table.size(); i-- > 0;) {
    if (!table[i]) {
      table[i] = object;
      return int(i);
    }
  }
  table.push_back(object);
  return int(table.size() - 1);
}

constexpr int kQuadIndices = 262140;  // 43690 quads of six 16-bit indices: the whole "Quads" buffer

constexpr const char* kSharedStaticName = "SharedStatic";
constexpr int kSharedStaticVertexBytes = 16777216;  // vertices whose stride the first SetVB gives
constexpr int kSharedStaticIndexBytes = 8388608;    // 16-bit indices

}  // namespace

IVertexBuffer* RenderSystemDX9::VertexBufferAt(int id) const {
  return id >= 0 && size_t(id) < vertexBuffers_.size() ? vertexBuffers_[size_t(id)] : nullptr;
}

IIndexBuffer* RenderSystemDX9::IndexBufferAt(int id) const {
  return id >= 0 && size_t(id) < indexBuffers_.size() ? indexBuffers_[size_t(id)] : nullptr;
}

const RenderSystemDX9::VertexFormatEntry* RenderSystemDX9::VertexFormatAt(int id) const {
  return id >= 0 && size_t(id) < vertexFormats_.size() ? &vertexFormats_[size_t(id)] : nullptr;
}

// ---- Vertex formats ----

int RenderSystemDX9::RegisterVertexFormat(const VertexDeclaration& declaration) {
  if (declaration.count > uint32_t(VertexDeclaration::kMaxElements)) return -1;
  for (const VertexFormatEntry& entry : vertexFormats_)
    if (SameDeclaration(entry.declaration, declaration)) return entry.id;

  VertexFormatEntry entry;
  entry.id = int32_t(vertexFormats_.size());
  entry.declaration = declaration;
  entry.fvf = FixedFunctionCode(declaration);
  if (device && !RenderShutdown) {
    D3DVERTEXELEMENT9 elements[VertexDeclaration::kMaxElements + 1];
    BuildDeviceDeclaration(declaration, elements);
    const HRESULT hr = device->CreateVertexDeclaration(elements, &entry.object);
    if (FAILED(hr)) {
      LogFailureHere(hr);
      entry.object = nullptr;
    }
  }
  vertexFormats_.push_back(entry);
  return entry.id;
}

void RenderSystemDX9::RegisterStandardVertexFormats() {
  for (int value = 0; value < kNumVertexFormats; ++value) {
    VertexDeclaration declaration;
    VertexDeclFor(declaration, VertexFormat(value));
    const int id = RegisterVertexFormat(declaration);
    if (id != value) Logger::Warning("Vertex format %d registered as %d.", value, id);
  }
}

// ---- Vertex buffers ----

int RenderSystemDX9::FindVB(const char* name) {
  const int found = FindByName(vertexBuffers_, name);
  if (found >= 0 || !name || !device || !NameEqualNoCase(name, kSharedStaticName)) return found;
  return CreateVB(kSharedStaticName, kSharedStaticVertexBytes, -1, false);
}

int RenderSystemDX9::CreateVB(const char* name, int sizeBytes, int vertexFormat, bool dynamic) {
  if (RenderShutdown || !name) return -1;
  const int existing = FindByName(vertexBuffers_, name);
  if (existing >= 0) return existing;
  if (vertexFormat >= 0 && !VertexFormatAt(vertexFormat)) return -1;

  auto* buffer = new VertexBufferDX9(name);
  const VertexDeclaration* declaration =
      vertexFormat >= 0 ? &vertexFormats_[size_t(vertexFormat)].declaration : nullptr;
  if (!buffer->Create(sizeBytes, dynamic, declaration)) {
    if (dynamic)
      Logger::Error("Could not create dynamic vertex buffer. Name: %s, Size: %d", name, sizeBytes);
    else
      Logger::Error("Could not create static vertex buffer. Name: %s, Size: %d", name, sizeBytes);
    delete buffer;
    return -1;
  }
  return Enter<IVertexBuffer>(vertexBuffers_, buffer);
}

bool RenderSystemDX9::DeleteVB(int id) {
  if (RenderShutdown) return false;
  IVertexBuffer* buffer = VertexBufferAt(id);
  if (!buffer) return false;
  delete buffer;
  vertexBuffers_[size_t(id)] = nullptr;
  return false;
}

bool RenderSystemDX9::SetVB(int id, int vertexFormat, int stream, int frequency) {
  if (RenderShutdown) return false;
  IVertexBuffer* buffer = VertexBufferAt(id);
  if (!buffer) return false;
  if (vertexFormat < 0) vertexFormat = buffer->GetUserData();
  const VertexFormatEntry* entry = VertexFormatAt(vertexFormat);
  if (!entry || entry->declaration.stride == 0) return false;
  buffer->SetUserData(vertexFormat);
  buffer->SetStride(int(entry->declaration.stride));
  if (device) {
    if (entry->fvf != 0) {
      const HRESULT hr = device->SetFVF(entry->fvf);
      if (FAILED(hr)) LogFailure(1563, hr);
    } else {
      const HRESULT hr = device->SetVertexDeclaration(entry->object);
      if (FAILED(hr)) LogFailure(1565, hr);
    }
  }
  buffer->Bind(stream, frequency);
  return true;
}

void* RenderSystemDX9::LockVB(int id, int firstVertex, int count, int* stamp) {
  IVertexBuffer* buffer = VertexBufferAt(id);
  return buffer ? buffer->Lock(firstVertex, count, stamp, false) : nullptr;
}

void* RenderSystemDX9::AppendVB(int id, int count, int* first, int* stamp) {
  IVertexBuffer* buffer = VertexBufferAt(id);
  if (!buffer) return nullptr;
  // Queued draw calls may still read what the wrap is about to overwrite.
  if (!buffer->HasRoom(count)) FlushDrawCalls();
  return buffer->Append(count, first, stamp);
}

void RenderSystemDX9::UnlockVB(int id) {
  if (RenderShutdown) return;
  if (IVertexBuffer* buffer = VertexBufferAt(id)) buffer->Unlock();
}

bool RenderSystemDX9::IsVBStampValid(int id, int stamp) {
  IVertexBuffer* buffer = VertexBufferAt(id);
  return buffer ? buffer->IsStampValid(stamp) : true;
}

// ---- Index buffers ----

int RenderSystemDX9::FindIB(const char* name) {
  const int found = FindByName(indexBuffers_, name);
  if (found >= 0 || !name || !device || !NameEqualNoCase(name, kSharedStaticName)) return found;
  return CreateIB(kSharedStaticName, kSharedStaticIndexBytes, 0, false);
}

int RenderSystemDX9::CreateIB(const char* name, int sizeBytes, int indexFormat, bool dynamic) {
  if (RenderShutdown || !name) return -1;
  const int existing = FindByName(indexBuffers_, name);
  if (existing >= 0) return existing;

  auto* buffer = new IndexBufferDX9(name);
  if (!buffer->Create(sizeBytes, dynamic, indexFormat)) {
    if (dynamic)
      Logger::Error("Could not create dynamic index buffer. Name: %s, Size: %d", name, sizeBytes);
    else
      Logger::Error("Could not create static index buffer. Name: %s, Size: %d", name, sizeBytes);
    delete buffer;
    return -1;
  }
  return Enter<IIndexBuffer>(indexBuffers_, buffer);
}

bool RenderSystemDX9::DeleteIB(int id) {
  if (RenderShutdown) return false;
  IIndexBuffer* buffer = IndexBufferAt(id);
  if (!buffer) return false;
  delete buffer;
  indexBuffers_[size_t(id)] = nullptr;
  return false;
}

bool RenderSystemDX9::SetIB(int id) {
  IIndexBuffer* buffer = IndexBufferAt(id);
  return buffer ? buffer->Bind() : false;
}

void* RenderSystemDX9::LockIB(int id, int firstIndex, int count, int* stamp) {
  IIndexBuffer* buffer = IndexBufferAt(id);
  return buffer ? buffer->Lock(firstIndex, count, stamp, false) : nullptr;
}

void* RenderSystemDX9::AppendIB(int id, int count, int* first, int* stamp) {
  IIndexBuffer* buffer = IndexBufferAt(id);
  if (!buffer) return nullptr;
  if (!buffer->HasRoom(count)) FlushDrawCalls();
  return buffer->Append(count, first, stamp);
}

void RenderSystemDX9::UnlockIB(int id) {
  if (IIndexBuffer* buffer = IndexBufferAt(id)) buffer->Unlock();
}

bool RenderSystemDX9::IsIBStampValid(int id, int stamp) {
  IIndexBuffer* buffer = IndexBufferAt(id);
  return buffer ? buffer->IsStampValid(stamp) : true;
}

int RenderSystemDX9::DiscardStaticBuffers() {
  for (IVertexBuffer* buffer : vertexBuffers_)
    if (buffer && !buffer->IsDynamic()) buffer->Discard();
  for (IIndexBuffer* buffer : indexBuffers_)
    if (buffer && !buffer->IsDynamic() && !NameEqualNoCase(buffer->GetName(), "Quads")) buffer->Discard();
  return int(indexBuffers_.size());
}

// ---- Device objects ----

void RenderSystemDX9::FillQuadsIndexBuffer() {
  IIndexBuffer* quads = IndexBufferAt(FindIB("Quads"));
  if (!quads) return;
  int stamp = 0;
  auto* indices = static_cast<uint16_t*>(quads->Lock(0, kQuadIndices, &stamp, true));
  if (!indices) {
    Logger::Error("Could not lock quad index buffer.");
    return;
  }
  // Two triangles per quad, (0 1 2) and (2 1 3); vertex numbers wrap at 65536, so the pattern repeats every
  // 16384 quads.
  for (int q = 0; q < kQuadIndices / 6; ++q) {
    const uint32_t v = 4u * uint32_t(q);
    uint16_t* out = indices + 6 * q;
    out[0] = uint16_t(v);
    out[1] = uint16_t(v + 1);
    out[2] = uint16_t(v + 2);
    out[3] = uint16_t(v + 2);
    out[4] = uint16_t(v + 1);
    out[5] = uint16_t(v + 3);
  }
  quads->Unlock();
}

void RenderSystemDX9::RestoreBuffers() {
  for (IVertexBuffer* buffer : vertexBuffers_)
    if (buffer) buffer->Restore();
  for (IIndexBuffer* buffer : indexBuffers_)
    if (buffer) buffer->Restore();
}

void RenderSystemDX9::InvalidateBuffers() {
  for (IVertexBuffer* buffer : vertexBuffers_)
    if (buffer) buffer->Delete();
  for (IIndexBuffer* buffer : indexBuffers_)
    if (buffer) buffer->Delete();
}

void RenderSystemDX9::DeleteBuffers() {
  for (IVertexBuffer* buffer : vertexBuffers_)
    if (buffer) buffer->Invalidate();
  for (IIndexBuffer* buffer : indexBuffers_)
    if (buffer) buffer->Invalidate();
  for (VertexFormatEntry& entry : vertexFormats_) ReleaseD3D(entry.object);
  vertexFormats_.clear();
}

void RenderSystemDX9::DestroyBuffers() {
  for (IVertexBuffer*& buffer : vertexBuffers_) {
    delete buffer;
    buffer = nullptr;
  }
  vertexBuffers_.clear();
  for (IIndexBuffer*& buffer : indexBuffers_) {
    delete buffer;
    buffer = nullptr;
  }
  indexBuffers_.clear();
  for (VertexFormatEntry& entry : vertexFormats_) ReleaseD3D(entry.object);
  vertexFormats_.clear();
}
