// Index buffers of the render system's table: named device buffers of 16-bit (format 0) or 32-bit
// (format 1) indices, always in the default pool, so they are released when the device is lost and made
// again when it is restored. A dynamic buffer is a ring like a dynamic vertex buffer (d3dVertexBuffer.h):
// Append hands out room behind the last indices written and wraps to the front with a discard lock;
// every successful lock hands out a stamp that stays valid until the next discard (a wrap, Discard, or a
// restore of the device). Positions and counts are in indices.
#pragma once
#include <cstdint>
#include <string>

#include "render_dx9/BufferRing.h"
#include "platform/d3d/D3D9.h"

class IIndexBuffer {
 public:
  // (Re)creates the device buffer; false for a format other than 0 or 1 or when the device refuses.
  virtual bool Create(int sizeBytes, bool dynamic, int format) = 0;
  // Makes it the device's index buffer; false without a device or when the device refuses.
  virtual bool Bind() = 0;
  virtual int GetSize() = 0;  // bytes
  virtual int GetCapacity() = 0;  // indices
  virtual bool IsLocked() = 0;
  virtual bool IsDynamic() = 0;
  virtual int GetIndexFormat() = 0;
  virtual const char* GetName() = 0;
  // Locks indices [first, first + count). With discard (dynamic buffers) the earlier content is given up.
  // Null, changing nothing, for an empty or out-of-range request, a missing device buffer or a refused lock.
  virtual void* Lock(int first, int count, int* stamp, bool discard) = 0;
  virtual void* Append(int count, int* first, int* stamp) = 0;
  virtual bool HasRoom(int count) = 0;
  virtual bool IsStampValid(int stamp) = 0;
  virtual void Unlock() = 0;
  // Releases the device buffer (device destroyed).
  virtual void Invalidate() = 0;
  // Releases the device buffer (device lost).
  virtual void Delete() = 0;
  // Re-creates a released device buffer; in every case the earlier stamps become invalid.
  virtual void Restore() = 0;
  virtual void Discard() = 0;

  virtual ~IIndexBuffer() = default;
};

class IndexBufferDX9 : public IIndexBuffer {
 public:
  explicit IndexBufferDX9(const char* name);
  ~IndexBufferDX9() override;
  IndexBufferDX9(const IndexBufferDX9&) = delete;
  IndexBufferDX9& operator=(const IndexBufferDX9&) = delete;

  bool Create(int sizeBytes, bool dynamic, int format) override;
  bool Bind() override;
  int GetSize() override { return sizeBytes_; }
  int GetCapacity() override { return ring_.capacity; }
  bool IsLocked() override { return ring_.locked; }
  bool IsDynamic() override { return dynamic_; }
  int GetIndexFormat() override { return format_; }
  const char* GetName() override { return name_.c_str(); }
  void* Lock(int first, int count, int* stamp, bool discard) override;
  void* Append(int count, int* first, int* stamp) override;
  bool HasRoom(int count) override;
  bool IsStampValid(int stamp) override { return ring_.IsStampValid(stamp); }
  void Unlock() override;
  void Invalidate() override;
  void Delete() override { Invalidate(); }
  void Restore() override;
  void Discard() override;

  IDirect3DIndexBuffer9* GetD3DBuffer() const { return buffer_; }
  int GetPosition() const { return ring_.position; }

 private:
  static void LogFailure(int line, HRESULT result);

  std::string name_;
  bool dynamic_ = false;
  int32_t sizeBytes_ = 0;
  BufferRing ring_;  // write position, capacity and stamps, in elements
  int32_t indexSize_ = 2;
  int32_t format_ = 0;    // 0 16-bit, 1 32-bit
  IDirect3DIndexBuffer9* buffer_ = nullptr;
};
