// Vertex buffers of the render system's table, and the translation of the engine's vertex declarations
// into device declarations and fixed-function format codes.
//
// A buffer is a named device buffer of sizeBytes bytes holding vertices of one stride. A dynamic buffer
// lives in the default pool and is used as a ring: Append hands out room behind the last vertices written
// and starts again at the front (a discard lock) when the room runs out. A static buffer is managed and
// survives device loss. Every successful lock hands out a stamp; IsStampValid (stamp) answers whether the
// data written under it is still there, which stops being true at the next discard (a ring wrap, Discard,
// or the re-creation of the device buffer after a reset or a new device).
//
// Positions and counts are in vertices; the stride (bytes per vertex) comes from the declaration given to
// Create or from the last SetStride. A buffer without a stride has no capacity: every lock fails.
#pragma once
#include <cstdint>
#include <string>

#include "math/VertexFormat.h"
#include "render_dx9/BufferRing.h"
#include "platform/d3d/D3D9.h"

class IVertexBuffer {
 public:
  // Binds the buffer as a stream with its stride (offset 0); a frequency above 1 also makes the stream
  // instance data with that frequency. Answers false (callers do not use the result).
  virtual bool Bind(int stream, int frequency) = 0;
  // (Re)creates the device buffer: with a declaration, its stride and fixed-function code; without one,
  // stride and capacity 0. The ring starts at 0. False when the device refuses (or there is none).
  virtual bool Create(int sizeBytes, bool dynamic, const VertexDeclaration* declaration) = 0;
  // Copies the declaration, takes its stride (capacity follows) and answers its fixed-function code.
  virtual uint32_t SetVertexDecl(const VertexDeclaration& declaration) = 0;
  virtual VertexDeclaration* GetVertexDecl() = 0;
  // The vertex-format id last bound with the buffer (-1 before).
  virtual int GetUserData() = 0;
  // A new stride: the write position moves to the first whole vertex of the new stride at or after the
  // current byte position, and the capacity is recomputed.
  virtual void SetStride(int bytes) = 0;
  virtual void SetUserData(int value) = 0;
  virtual int GetSizeBytes() = 0;
  virtual int GetCapacity() = 0;
  virtual int GetPosition() = 0;
  virtual const char* GetName() = 0;
  virtual bool IsLocked() = 0;
  virtual bool IsDynamic() = 0;
  // Releases the device buffer (device destroyed).
  virtual void Invalidate() = 0;
  // Releases the device buffer of a dynamic buffer (device lost); a managed one keeps it.
  virtual void Delete() = 0;
  // Re-creates a released device buffer; the stamps handed out before are no longer valid then.
  virtual void Restore() = 0;
  // Locks vertices [first, first + count). With discard (dynamic buffers) the earlier content is given
  // up: earlier stamps become invalid. Null, changing nothing, for an empty or out-of-range request, a
  // missing device buffer or a lock the device refuses.
  virtual void* Lock(int first, int count, int* stamp, bool discard) = 0;
  // Room for count vertices behind the last ones written, wrapping to 0 (with a discard) when they do not
  // fit; *first is the first vertex handed out.
  virtual void* Append(int count, int* first, int* stamp) = 0;
  // Whether count more vertices fit behind the write position without wrapping.
  virtual bool HasRoom(int count) = 0;
  virtual bool IsStampValid(int stamp) = 0;
  virtual void Unlock() = 0;
  // Gives up the content: the write position returns to 0 and every earlier stamp becomes invalid.
  virtual void Discard() = 0;

  virtual ~IVertexBuffer() = default;
};

class VertexBufferDX9 : public IVertexBuffer {
 public:
  explicit VertexBufferDX9(const char* name);
  ~VertexBufferDX9() override;
  VertexBufferDX9(const VertexBufferDX9&) = delete;
  VertexBufferDX9& operator=(const VertexBufferDX9&) = delete;

  bool Bind(int stream, int frequency) override;
  bool Create(int sizeBytes, bool dynamic, const VertexDeclaration* declaration) override;
  uint32_t SetVertexDecl(const VertexDeclaration& declaration) override;
  VertexDeclaration* GetVertexDecl() override { return &declaration_; }
  int GetUserData() override { return userData_; }
  void SetStride(int bytes) override;
  void SetUserData(int value) override { userData_ = value; }
  int GetSizeBytes() override { return sizeBytes_; }
  int GetCapacity() override { return ring_.capacity; }
  int GetPosition() override { return ring_.position; }
  const char* GetName() override { return name_.c_str(); }
  bool IsLocked() override { return ring_.locked; }
  bool IsDynamic() override { return dynamic_; }
  void Invalidate() override;
  void Delete() override;
  void Restore() override;
  void* Lock(int first, int count, int* stamp, bool discard) override;
  void* Append(int count, int* first, int* stamp) override;
  bool HasRoom(int count) override;
  bool IsStampValid(int stamp) override { return ring_.IsStampValid(stamp); }
  void Unlock() override;
  void Discard() override;

  // The device buffer (null while released).
  IDirect3DVertexBuffer9* GetD3DBuffer() const { return buffer_; }
  int GetStride() const { return stride_; }

 private:
  static void LogFailure(int line, HRESULT result);

  std::string name_;
  bool dynamic_ = false;
  IDirect3DVertexBuffer9* buffer_ = nullptr;
  int32_t sizeBytes_ = 0;
  BufferRing ring_;  // write position, capacity and stamps, in elements
  VertexDeclaration declaration_;
  uint32_t fvf_ = 0;
  int32_t stride_ = 0;     // bytes
  int32_t userData_ = -1;
  bool managed_ = true;
};

// ---- Declarations on the device ----

// The closing element of a device declaration.
constexpr D3DVERTEXELEMENT9 kDeclarationEnd = {0xFF, 0, 17 /* D3DDECLTYPE_UNUSED */, 0, 0, 0};

// Device element type of an engine element type code (1 to 8); D3DDECLTYPE_UNUSED (17) for any other.
uint8_t DeviceDeclarationType(uint32_t type);
// Device usage and usage index of a component bit; an unknown bit reads as texture coordinate 0.
void DeviceDeclarationUsage(uint32_t component, uint8_t* usage, uint8_t* usageIndex);
// The declaration's elements in order followed by kDeclarationEnd; out holds at least 17 elements.
// False (out untouched) when the declaration claims more than 16 elements.
bool BuildDeviceDeclaration(const VertexDeclaration& declaration, D3DVERTEXELEMENT9* out);
// The fixed-function vertex format code equivalent to the declaration; 0 when there is none (binormal,
// tangent, colour 2 or colour 3 present, or more than 16 elements).
uint32_t FixedFunctionCode(const VertexDeclaration& declaration);
