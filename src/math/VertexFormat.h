// Vertex formats: the engine's fixed, numbered set of vertex layouts. A mesh stores only the format number;
// stride and the offsets of position, normal, colours and texture coordinates come from the format's
// declaration. The render system registers the declarations of formats 0 to 25 in ascending order, so a
// format's number is also the id of its device declaration.
//
// Every vertex array is allocated 32-byte aligned through AlignedMalloc / AllocVertices and released with
// AlignedFree.
#pragma once
#include <cstdint>

class Enumerator;

// One bit per kind of vertex data. Each component has a fixed element type and device usage (index):
//   Position Float3 POSITION(0); PositionW Float4 POSITION(0), pre-transformed x, y, z, rhw;
//   Weight0..3 Float1 BLENDWEIGHT(0..3); BlendIndices UByte4 BLENDINDICES(0);
//   BoneIndex0..3 UByte4 BLENDINDICES(0..3); Normal Float3 NORMAL(0); Diffuse, Specular, Color2, Color3
//   Color COLOR(0..3); Tex0..Tex7 Float2 TEXCOORD(0..7); Binormal Float3 BINORMAL(0);
//   Tangent Float3 TANGENT(0); Tex3D Float3 TEXCOORD(0).
enum class VertexComponent : uint32_t {
  None = 0,
  Position = 0x1,
  PositionW = 0x2,
  Weight0 = 0x4,
  Weight1 = 0x8,
  Weight2 = 0x10,
  Weight3 = 0x20,
  BlendIndices = 0x40,
  BoneIndex0 = 0x80,
  BoneIndex1 = 0x100,
  BoneIndex2 = 0x200,
  BoneIndex3 = 0x400,
  Normal = 0x800,
  Diffuse = 0x1000,
  Specular = 0x2000,
  Tex0 = 0x4000,
  Tex1 = 0x8000,
  Tex2 = 0x10000,
  Tex3 = 0x20000,
  Tex4 = 0x40000,
  Tex5 = 0x80000,
  Tex6 = 0x100000,
  Tex7 = 0x200000,
  Binormal = 0x400000,
  Tangent = 0x800000,
  Color2 = 0x1000000,
  Color3 = 0x2000000,
  Tex3D = 0x80000000u,
};

// Element type codes; sizes in bytes: Float1 4, Float2 8, Float3 12, Float4 16, Color 4 (packed 0xAARRGGBB),
// Short2 4, Short4 8, UByte4 4. Code 0 and codes above 8 have size 0.
enum class VertexElementType : uint32_t {
  None = 0,
  Float1 = 1,
  Float2 = 2,
  Float3 = 3,
  Float4 = 4,
  Color = 5,
  Short2 = 6,
  Short4 = 7,
  UByte4 = 8,
};

// Device usage of a component (the Direct3D 9 declaration usage codes).
enum class VertexUsage : uint32_t {
  Position = 0,
  BlendWeight = 1,
  BlendIndices = 2,
  Normal = 3,
  TexCoord = 5,
  Tangent = 6,
  Binormal = 7,
  Color = 10,
};

// The numbered layouts. The number is stored in model files and used as the device declaration id.
enum class VertexFormat : uint8_t {
  Unknown = 0,
  VertexTnL = 1,     // PositionW 0, Diffuse 16, Specular 20, Tex0 24; 32 bytes
  Vertex2t = 2,      // Position 0, Diffuse 12, Tex0 16, Tex1 24; 32
  VertexN = 3,       // Position 0, Normal 12, Tex0 24; 32
  VertexTnL2 = 4,    // PositionW 0, Diffuse 16, Tex0 20, Tex1 28; 36
  VertexT = 5,       // Position 0, Tex0 12; 20
  VertexMP1 = 6,     // Position 0, BlendIndices 12, Diffuse 16, Specular 20, Tex0 24, Tex1 32; 40
  VertexW1 = 7,      // Position 0, BlendIndices 12, Normal 16, Diffuse 28, Specular 32, Tex0 36, Tex1 44; 52
  VertexTnL2S = 8,   // PositionW 0, Diffuse 16, Specular 20, Tex0 24, Tex1 32; 40
  VertexW2 = 9,      // Position, Weight0, BlendIndices, Normal, Diffuse, Tex0, Tex1; 52
  VertexW3 = 10,     // Position, Weight0, Weight1, BlendIndices, Normal, Diffuse, Tex0, Tex1; 56
  VertexW4 = 11,     // Position, Weight0..2, BlendIndices, Normal, Diffuse, Specular, Tex0, Tex1; 64
  VertexN2T = 12,    // Position 0, Normal 12, Diffuse 24, Specular 28, Tex0 32, Tex1 40; 48
  VertexXYZD = 13,   // Position 0, Diffuse 12; 16
  VertexXYZW = 14,   // PositionW 0; 16
  VertexTS = 15,     // Position 0, Weight0 12, Diffuse 16, Specular 20, Tex0 24; 32
  VertexB1 = 16,     // Position 0, Normal 12, BoneIndex0 24, Tex0 28; 36
  VertexB2 = 17,     // Position, Normal, BoneIndex0..1, Weight0, Tex0; 44
  VertexB3 = 18,     // Position, Normal, BoneIndex0..2, Weight0..1, Tex0; 52
  VertexB4 = 19,     // Position, Normal, BoneIndex0..3, Weight0..2, Tex0; 60
  VertexNTB = 20,    // Position 0, Normal 12, Tex0 24, Binormal 32, Tangent 44; 56
  Vertex2F = 21,     // Diffuse 0, Specular 4; 8
  VertexUV3C = 22,   // Position 0, Diffuse 12, Specular 16, Color2 20, Tex0 24; 32
  Vertex5C = 23,     // Position 0, Diffuse 12, Specular 16, Color2 20, Color3 24; 28
  VertexUV5C = 24,   // Position 0, Diffuse 12, Specular 16, Color2 20, Color3 24, Tex0 28; 36
  VertexUV23C = 25,  // Position 0, Diffuse 12, Specular 16, Color2 20, Tex0 24, Tex1 32; 40
};

// Number of defined formats (0 .. 25).
constexpr int kNumVertexFormats = 26;

// The kinds of primitive a mesh describes. Draw type 7 (a list of four-vertex quads drawn through the
// render system's shared quad index buffer) is never stored in a mesh.
enum class PrimitiveType : uint8_t {
  Unknown = 0,
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
};

// The draw type of a quad-list mesh.
constexpr int kDrawTypeQuadList = 7;

// One entry of a declaration; four 32-bit fields in this order.
struct VertexElement {
  uint32_t stream = 0;     // always 0
  uint32_t offset = 0;     // byte offset inside a vertex
  uint32_t component = 0;  // one VertexComponent bit
  uint32_t type = 0;       // its VertexElementType
};

// The description of one layout: the elements in layout order (entries past count are zero), the stride
// (sum of the element sizes) and the device declaration id (-1 until the render system registers it).
struct VertexDeclaration {
  static constexpr int kMaxElements = 16;
  VertexElement elements[kMaxElements] = {};
  uint32_t count = 0;
  uint32_t stride = 0;
  int32_t id = -1;
};

// Size in bytes of an element type code (0 for code 0 and codes above 8).
int GetVertexElementSize(uint32_t type);
// Element type of a component bit (None for values that are not a single defined component).
VertexElementType GetVertexComponentType(uint32_t component);
// Device usage and usage index of a component bit; false for values that are not a defined component.
bool GetVertexComponentUsage(uint32_t component, VertexUsage& usage, uint32_t& usageIndex);

// Fills `out` with the format's declaration (id -1) and returns it. A value outside 1..25 gives count 0 and
// stride 0.
VertexDeclaration& VertexDeclFor(VertexDeclaration& out, VertexFormat format);
// The format's stride in bytes; 0 for Unknown and values above 25.
int GetVertexStride(VertexFormat format);
// Byte offset of the component inside a vertex of the format (the first element of that component); -1 when
// the layout lacks it.
int GetVertexComponentOffset(VertexFormat format, VertexComponent component);
// The format's name as users see it ("VertexTnL" ...); "" for values above 25.
const char* GetVertexFormatName(VertexFormat format);
// The enumerator "VertexFormat" offered for scene geometry: every format by name except VertexTnL2S and
// VertexB1 .. VertexNTB. Filled on first use.
Enumerator* GetVertexFormatEnumerator();

// A block of `size` bytes at an address that is a multiple of `alignment` (a power of two; 0, 1 and 2 act
// as 4). Null when the alignment is not a power of two, the size overflows, or memory is exhausted. The
// block records the address of its raw allocation (from the engine's global allocation function) in the
// pointer-sized word just before the returned address.
void* AlignedMalloc(unsigned size, unsigned alignment);
// Releases a block of AlignedMalloc; null does nothing.
void AlignedFree(void* p);
// Room for n vertices of the format, zeroed and 32-byte aligned (a valid block of no usable size for Unknown
// or n <= 0). Null only when memory is exhausted or the size overflows.
void* AllocVertices(VertexFormat format, int n);
