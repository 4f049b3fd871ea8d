// Vertex buffers: device buffer life cycle, the ring of dynamic buffers with its stamps, stride changes,
// and the translation of engine vertex declarations for the device.
#include "render_dx9/d3dVertexBuffer.h"

#include "engine_base/kLog.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dutil.h"

namespace {

constexpr DWORD kWriteOnly = D3DUSAGE_WRITEONLY;
constexpr DWORD kDynamicWriteOnly = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;

}  // namespace

VertexBufferDX9::VertexBufferDX9(const char* name) : name_(name ? name : "") {}

VertexBufferDX9::~VertexBufferDX9() { Invalidate(); }

void VertexBufferDX9::LogFailure(int line, HRESULT result) {
  Logger::ErrorAt("d3dVertexBuffer.cpp", line, D3DErrorName(result));
}

bool VertexBufferDX9::Bind(int stream, int frequency) {
  IDirect3DDevice9* device = GetD3DDevice();
  if (!device || stream < 0) return false;
  HRESULT hr = device->SetStreamSource(UINT(stream), buffer_, 0, UINT(stride_));
  if (FAILED(hr)) LogFailure(40, hr);
  if (frequency > 1) {
    // A frequency of 1 leaves an earlier instance frequency of the stream as it was.
    hr = device->SetStreamSourceFreq(UINT(stream), D3DSTREAMSOURCE_INSTANCEDATA | UINT(frequency));
    if (FAILED(hr)) LogFailure(43, hr);
  }
  return false;
}

bool VertexBufferDX9::Create(int sizeBytes, bool dynamic, const VertexDeclaration* declaration) {
  Invalidate();
  sizeBytes_ = sizeBytes;
  if (declaration) {
    SetVertexDecl(*declaration);
  } else {
    ring_.capacity = 0;
    stride_ = 0;
    fvf_ = 0;
  }
  DWORD usage = kWriteOnly;
  if (dynamic) {
    managed_ = false;
    usage = kDynamicWriteOnly;
  }
  dynamic_ = dynamic;
  ring_.position = 0;
  ring_.locked = false;
  IDirect3DDevice9* device = GetD3DDevice();
  if (!device || sizeBytes <= 0) return false;
  const HRESULT hr = device->CreateVertexBuffer(UINT(sizeBytes), usage, fvf_,
                                                managed_ ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT, &buffer_, nullptr);
  if (FAILED(hr)) {
    LogFailure(81, hr);
    buffer_ = nullptr;
    return false;
  }
  return true;
}

uint32_t VertexBufferDX9::SetVertexDecl(const VertexDeclaration& declaration) {
  declaration_ = declaration;
  stride_ = int32_t(declaration.stride);
  ring_.capacity = stride_ > 0 ? sizeBytes_ / stride_ : 0;
  fvf_ = FixedFunctionCode(declaration);
  return fvf_;
}

void VertexBufferDX9::SetStride(int bytes) {
  if (bytes == stride_) return;
  if (bytes <= 0) {
    stride_ = 0;
    ring_.capacity = 0;
    ring_.position = 0;
    return;
  }
  // The next write starts at the first whole vertex of the new size at or after the current byte position.
  const int64_t written = int64_t(stride_) * ring_.position;
  ring_.position = int32_t((written + bytes - 1) / bytes);
  ring_.capacity = sizeBytes_ / bytes;
  stride_ = bytes;
}

void VertexBufferDX9::Invalidate() {
  ReleaseD3D(buffer_);
  ring_.locked = false;
}

void VertexBufferDX9::Delete() {
  if (!managed_) Invalidate();
}

void VertexBufferDX9::Restore() {
  if (buffer_) return;
  // A buffer without a declaration gets its stride again from the next SetVB.
  const VertexDeclaration declaration = declaration_;
  Create(sizeBytes_, dynamic_, declaration.count != 0 ? &declaration : nullptr);
  // The content is gone: nothing written under an earlier stamp is there any longer.
  ring_.generation = ring_.stampCounter;
  ++ring_.stampCounter;
  ring_.position = 0;
}

void* VertexBufferDX9::Lock(int first, int count, int* stamp, bool discard) {
  HRESULT refused = S_OK;
  void* data = ring_.Lock(buffer_, dynamic_, stride_, first, count, stamp, discard, &refused);
  if (FAILED(refused)) LogFailure(114, refused);
  return data;
}

void* VertexBufferDX9::Append(int count, int* first, int* stamp) {
  HRESULT refused = S_OK;
  void* data = ring_.Append(buffer_, dynamic_, stride_, count, first, stamp, &refused);
  if (FAILED(refused)) LogFailure(114, refused);
  return data;
}

bool VertexBufferDX9::HasRoom(int count) { return ring_.HasRoom(count); }

void VertexBufferDX9::Unlock() {
  if (!ring_.locked) return;
  ring_.locked = false;
  if (!buffer_) return;
  const HRESULT hr = buffer_->Unlock();
  if (FAILED(hr)) LogFailure(140, hr);
}

void VertexBufferDX9::Discard() { ring_.Discard(); }

// ---- Declarations on the device ----

uint8_t DeviceDeclarationType(uint32_t type) {
  switch (type) {
    case 1: return D3DDECLTYPE_FLOAT1;
    case 2: return D3DDECLTYPE_FLOAT2;
    case 3: return D3DDECLTYPE_FLOAT3;
    case 4: return D3DDECLTYPE_FLOAT4;
    case 5: return D3DDECLTYPE_D3DCOLOR;
    case 6: return D3DDECLTYPE_SHORT2;
    case 7: return D3DDECLTYPE_SHORT4;
    case 8: return D3DDECLTYPE_UBYTE4;
    default: return D3DDECLTYPE_UNUSED;
  }
}

void DeviceDeclarationUsage(uint32_t component, uint8_t* usage, uint8_t* usageIndex) {
  uint8_t u = D3DDECLUSAGE_TEXCOORD, index = 0;
  switch (component) {
    case 0x1:
    case 0x2: u = D3DDECLUSAGE_POSITION; break;
    case 0x4: u = D3DDECLUSAGE_BLENDWEIGHT; break;
    case 0x8: u = D3DDECLUSAGE_BLENDWEIGHT; index = 1; break;
    case 0x10: u = D3DDECLUSAGE_BLENDWEIGHT; index = 2; break;
    case 0x20: u = D3DDECLUSAGE_BLENDWEIGHT; index = 3; break;
    case 0x40:
    case 0x80: u = D3DDECLUSAGE_BLENDINDICES; break;
    case 0x100: u = D3DDECLUSAGE_BLENDINDICES; index = 1; break;
    case 0x200: u = D3DDECLUSAGE_BLENDINDICES; index = 2; break;
    case 0x400: u = D3DDECLUSAGE_BLENDINDICES; index = 3; break;
    case 0x800: u = D3DDECLUSAGE_NORMAL; break;
    case 0x1000: u = D3DDECLUSAGE_COLOR; break;
    case 0x2000: u = D3DDECLUSAGE_COLOR; index = 1; break;
    case 0x1000000: u = D3DDECLUSAGE_COLOR; index = 2; break;
    case 0x2000000: u = D3DDECLUSAGE_COLOR; index = 3; break;
    case 0x400000: u = D3DDECLUSAGE_BINORMAL; break;
    case 0x800000: u = D3DDECLUSAGE_TANGENT; break;
    default:
      for (uint8_t set = 0; set < 8; ++set)
        if (component == (0x4000u << set)) index = set;
      break;
  }
  *usage = u;
  *usageIndex = index;
}

bool BuildDeviceDeclaration(const VertexDeclaration& declaration, D3DVERTEXELEMENT9* out) {
  if (declaration.count > uint32_t(VertexDeclaration::kMaxElements)) return false;
  for (uint32_t i = 0; i < declaration.count; ++i) {
    const VertexElement& e = declaration.elements[i];
    D3DVERTEXELEMENT9& d = out[i];
    d.Stream = WORD(e.stream);
    d.Offset = WORD(e.offset);
    d.Type = DeviceDeclarationType(e.type);
    d.Method = D3DDECLMETHOD_DEFAULT;
    DeviceDeclarationUsage(e.component, &d.Usage, &d.UsageIndex);
  }
  out[declaration.count] = kDeclarationEnd;
  return true;
}

namespace {

// The code built element by element: position kind, blend weights, the first blend indices, normal,
// diffuse, specular and the count of texture coordinate sets. 0 when an element has no code.
uint32_t BuildCode(const VertexDeclaration& declaration) {
  uint32_t code = 0;
  for (uint32_t i = 0; i < declaration.count; ++i) {
    const uint32_t component = declaration.elements[i].component;
    switch (component) {
      case 0x1: code |= D3DFVF_XYZ; break;
      case 0x2: code |= D3DFVF_XYZRHW; break;
      case 0x4:
      case 0x8:
      case 0x10:
      case 0x20: {
        const uint32_t k = component == 0x4 ? 0 : component == 0x8 ? 1 : component == 0x10 ? 2 : 3;
        code = (code & ~0x0Eu) | (D3DFVF_XYZB1 + 2 * k);
        break;
      }
      case 0x40: code |= D3DFVF_LASTBETA_UBYTE4; break;
      case 0x800: code |= D3DFVF_NORMAL; break;
      case 0x1000: code |= D3DFVF_DIFFUSE; break;
      case 0x2000: code |= D3DFVF_SPECULAR; break;
      case 0x400000:
      case 0x800000:
      case 0x1000000:
      case 0x2000000: return 0;
      default:
        for (uint32_t set = 0; set < 8; ++set)
          if (component == (0x4000u << set)) code = (code & ~D3DFVF_TEXCOUNT_MASK) | ((set + 1) << D3DFVF_TEXCOUNT_SHIFT);
        break;
    }
  }
  return code;
}

// Whether a fixed-function code describes exactly the declaration's vertex: the code fixes the order,
// types and offsets of its elements (position, blend weights, normal, diffuse, specular, then texture
// sets 0, 1, ... as two floats each, packed from offset 0 in stream 0). Blend indices are never described
// faithfully by the code built above, so a declaration with them is drawn through its declaration object.
bool CodeDescribes(const VertexDeclaration& declaration, uint32_t code) {
  // Stage of the canonical order reached: 0 position, 1 weights, 2 normal, 3 diffuse, 4 specular, 5 sets.
  int stage = -1;
  uint32_t offset = 0;
  uint32_t nextWeight = 0, nextSet = 0;
  for (uint32_t i = 0; i < declaration.count; ++i) {
    const VertexElement& e = declaration.elements[i];
    if (e.stream != 0 || e.offset != offset) return false;
    int at;
    uint32_t type;
    switch (e.component) {
      case 0x1: at = 0; type = 3; break;
      case 0x2: at = 0; type = 4; break;
      case 0x4:
      case 0x8:
      case 0x10:
      case 0x20:
        if (e.component != (0x4u << nextWeight) || stage < 0) return false;
        ++nextWeight;
        at = 1;
        type = 1;
        break;
      case 0x800: at = 2; type = 3; break;
      case 0x1000: at = 3; type = 5; break;
      case 0x2000: at = 4; type = 5; break;
      default:
        if (e.component != (0x4000u << nextSet) || nextSet >= 8) return false;
        ++nextSet;
        at = 5;
        type = 2;
        break;
    }
    const bool repeats = at == 1 || at == 5;
    if (at < stage || (at == stage && !repeats) || e.type != type) return false;
    if (at == 1 && (code & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) return false;
    stage = at;
    offset += uint32_t(GetVertexElementSize(e.type));
  }
  return offset == declaration.stride;
}

}  // namespace

uint32_t FixedFunctionCode(const VertexDeclaration& declaration) {
  if (declaration.count > uint32_t(VertexDeclaration::kMaxElements)) return 0;
  const uint32_t code = BuildCode(declaration);
  return code != 0 && CodeDescribes(declaration, code) ? code : 0;
}
