// Index buffers: device buffer life cycle and the ring of dynamic buffers with its stamps.
#include "engine/render_dx9/d3dIndexBuffer.h"

#include "engine/kLog.h"
#include "engine/render_dx9/d3drender.h"
#include "engine/render_dx9/d3dutil.h"

// Keeps a device index buffer in step with CPU-side facts (size, format, write position, stamps)
// that outlive it. Create records those facts before it asks for a device, so Restore can rebuild
// the buffer after Invalidate has released it. Append chooses a place behind position_ and writes
// through Lock, which hands out rising stamps; generation_ marks the first stamp whose indices
// still stand. Each successful Lock needs an Unlock.
IndexBufferDX9::IndexBufferDX9(const char* name) : name_(name ? name : "") {}

IndexBufferDX9::~IndexBufferDX9() { Invalidate(); }

void IndexBufferDX9::LogFailure(int line, HRESULT result) {
  Logger::ErrorAt("d3dIndexBuffer.cpp", line, D3DErrorName(result));
}

// The old buffer is released first, even when the format is then refused. 600 bytes hold 300
// indices in format 0 and 150 in format 1.
bool IndexBufferDX9::Create(int sizeBytes, bool dynamic, int format) {
  Invalidate();
  D3DFORMAT d3dFormat;
  if (format == 0) {
    indexSize_ = 2;
    d3dFormat = D3DFMT_INDEX16;
  } else if (format == 1) {
    indexSize_ = 4;
    d3dFormat = D3DFMT_INDEX32;
  } else {
    return false;
  }
  dynamic_ = dynamic;
  sizeBytes_ = sizeBytes;
  format_ = format;
  position_ = 0;
  locked_ = false;
  capacity_ = sizeBytes > 0 ? sizeBytes / indexSize_ : 0;
  IDirect3DDevice9* device = GetD3DDevice();
  if (!device || sizeBytes <= 0) return false;
  const DWORD usage = dynamic ? (D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY) : D3DUSAGE_WRITEONLY;
  const HRESULT hr = device->CreateIndexBuffer(UINT(sizeBytes), usage, d3dFormat, D3DPOOL_DEFAULT, &buffer_, nullptr);
  if (FAILED(hr)) {
    LogFailure(72, hr);
    buffer_ = nullptr;
    return false;
  }
  return true;
}

bool IndexBufferDX9::Bind() {
  IDirect3DDevice9* device = GetD3DDevice();
  if (!device) return false;
  const HRESULT hr = device->SetIndices(buffer_);
  if (FAILED(hr)) {
    LogFailure(92, hr);
    return false;
  }
  return true;
}

// The range counts indices, while the device takes bytes. Summing in 64 bits keeps a huge first
// plus count from wrapping past the check.
void* IndexBufferDX9::Lock(int first, int count, int* stamp, bool discard) {
  if (!buffer_ || first < 0 || count <= 0 || int64_t(first) + count > capacity_) return nullptr;
  DWORD flags = D3DLOCK_NOSYSLOCK;
  if (dynamic_) flags |= discard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
  void* data = nullptr;
  const HRESULT hr = buffer_->Lock(UINT(first) * UINT(indexSize_), UINT(count) * UINT(indexSize_), &data, flags);
  if (FAILED(hr) || !data) {
    // A refused lock writes nothing: the ring and the stamps stay as they were.
    if (FAILED(hr)) LogFailure(125, hr);
    return nullptr;
  }
  if (discard) generation_ = stampCounter_;
  position_ = first + count;
  if (stamp) *stamp = stampCounter_;
  ++stampCounter_;
  locked_ = true;
  return data;
}

void* IndexBufferDX9::Append(int count, int* first, int* stamp) {
  if (count <= 0 || count > capacity_) return nullptr;
  bool discard = false;
  int start = position_;
  // With capacity 100 and position 90, 20 more indices would end at 110, so they start at 0 and
  // position_ becomes 20.
  if (int64_t(position_) + count > capacity_) {
    start = 0;  // the ring wraps: its content is given up
    discard = true;
  }
  void* data = Lock(start, count, stamp, discard);
  if (data && first) *first = start;
  return data;
}

bool IndexBufferDX9::HasRoom(int count) { return count != 0 && int64_t(capacity_) >= int64_t(position_) + count; }

void IndexBufferDX9::Unlock() {
  if (!locked_) return;
  locked_ = false;
  if (!buffer_) return;
  const HRESULT hr = buffer_->Unlock();
  if (FAILED(hr)) LogFailure(166, hr);
}

// Buffers in the default pool must be released before a device reset; size and format stay for
// Restore.
void IndexBufferDX9::Invalidate() {
  ReleaseD3D(buffer_);
  locked_ = false;
}

void IndexBufferDX9::Restore() {
  if (!buffer_) Create(capacity_ * indexSize_, dynamic_, format_);
  generation_ = stampCounter_;
  ++stampCounter_;
  position_ = 0;
}

// Raising the counter first puts every stamp handed out so far below generation_.
void IndexBufferDX9::Discard() {
  ++stampCounter_;
  generation_ = stampCounter_;
  position_ = 0;
}
