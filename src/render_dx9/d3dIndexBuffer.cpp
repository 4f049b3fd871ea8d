// Index buffers: device buffer life cycle and the ring of dynamic buffers with its stamps.
#include "render_dx9/d3dIndexBuffer.h"

#include "engine_base/kLog.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dutil.h"

IndexBufferDX9::IndexBufferDX9(const char* name) : name_(name ? name : "") {}

IndexBufferDX9::~IndexBufferDX9() { Invalidate(); }

// The caller passes a fixed number that marks the failing call in the log; Lock and Append share
// one.
void IndexBufferDX9::LogFailure(int line, HRESULT result) {
  Logger::ErrorAt("d3dIndexBuffer.cpp", line, D3DErrorName(result));
}

bool IndexBufferDX9::Create(int sizeBytes, bool dynamic, int format) {
  // The old buffer goes before the format is checked, so an unknown format leaves no device buffer
  // while size and format keep their earlier values.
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
  ring_.position = 0;
  ring_.locked = false;
  // Whole indices only: 10 bytes of 32-bit indices give 10 / 4 = 2, and Restore would then ask for
  // 8 bytes.
  ring_.capacity = sizeBytes > 0 ? sizeBytes / indexSize_ : 0;
  IDirect3DDevice9* device = GetD3DDevice();
  // Size, format and capacity are already stored here, so Restore can make the buffer later even
  // if there is no device now.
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

void* IndexBufferDX9::Lock(int first, int count, int* stamp, bool discard) {
  HRESULT refused = S_OK;
  void* data = ring_.Lock(buffer_, dynamic_, indexSize_, first, count, stamp, discard, &refused);
  // A null result that leaves the code at S_OK is not logged.
  if (FAILED(refused)) LogFailure(125, refused);
  return data;
}

void* IndexBufferDX9::Append(int count, int* first, int* stamp) {
  HRESULT refused = S_OK;
  void* data = ring_.Append(buffer_, dynamic_, indexSize_, count, first, stamp, &refused);
  if (FAILED(refused)) LogFailure(125, refused);
  return data;
}

bool IndexBufferDX9::HasRoom(int count) { return ring_.HasRoom(count); }

void IndexBufferDX9::Unlock() {
  // An Unlock without a lock must not reach the device buffer.
  if (!ring_.locked) return;
  ring_.locked = false;
  if (!buffer_) return;
  const HRESULT hr = buffer_->Unlock();
  if (FAILED(hr)) LogFailure(166, hr);
}

void IndexBufferDX9::Invalidate() {
  ReleaseD3D(buffer_);
  ring_.locked = false;
}

void IndexBufferDX9::Restore() {
  // A failed Create is not reported; the buffer stays missing and the next Restore tries again.
  if (!buffer_) Create(ring_.capacity * indexSize_, dynamic_, format_);
  // With the counter at 7 the generation becomes 7 and the counter 8, which separates later stamps
  // from those given out before.
  ring_.generation = ring_.stampCounter;
  ++ring_.stampCounter;
  ring_.position = 0;
}

void IndexBufferDX9::Discard() { ring_.Discard(); }
