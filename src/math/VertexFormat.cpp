// Vertex format declarations and the aligned storage of vertex arrays.
#include "math/VertexFormat.h"

#include <cstring>
#include <new>

#include "ClassEngine/Enumerator.h"

namespace {

using C = VertexComponent;

// One row of kFormats. The row number is the VertexFormat value, so rows must stay in the order of
// that enumeration.
struct FormatInfo {
  const char* name;
  bool offered;  // listed in the enumeration shown to users
  // How many leading entries of components are used. It must match the list, since the declaration
  // builder reads exactly this many; the array holds at most 10.
  int count;
  VertexComponent components[10];
};

// Components of each format in layout order; offsets follow from the element sizes.
const FormatInfo kFormats[kNumVertexFormats] = {
    {"Unknown", true, 0, {}},
    {"VertexTnL", true, 4, {C::PositionW, C::Diffuse, C::Specular, C::Tex0}},
    {"Vertex2t", true, 4, {C::Position, C::Diffuse, C::Tex0, C::Tex1}},
    {"VertexN", true, 3, {C::Position, C::Normal, C::Tex0}},
    {"VertexTnL2", true, 4, {C::PositionW, C::Diffuse, C::Tex0, C::Tex1}},
    {"VertexT", true, 2, {C::Position, C::Tex0}},
    {"VertexMP1", true, 6, {C::Position, C::BlendIndices, C::Diffuse, C::Specular, C::Tex0, C::Tex1}},
    {"VertexW1", true, 7, {C::Position, C::BlendIndices, C::Normal, C::Diffuse, C::Specular, C::Tex0, C::Tex1}},
    {"VertexTnL2S", false, 5, {C::PositionW, C::Diffuse, C::Specular, C::Tex0, C::Tex1}},
    {"VertexW2", true, 7, {C::Position, C::Weight0, C::BlendIndices, C::Normal, C::Diffuse, C::Tex0, C::Tex1}},
    {"VertexW3", true, 8,
     {C::Position, C::Weight0, C::Weight1, C::BlendIndices, C::Normal, C::Diffuse, C::Tex0, C::Tex1}},
    {"VertexW4", true, 10,
     {C::Position, C::Weight0, C::Weight1, C::Weight2, C::BlendIndices, C::Normal, C::Diffuse, C::Specular,
      C::Tex0, C::Tex1}},
    {"VertexN2T", true, 6, {C::Position, C::Normal, C::Diffuse, C::Specular, C::Tex0, C::Tex1}},
    {"VertexXYZD", true, 2, {C::Position, C::Diffuse}},
    {"VertexXYZW", true, 1, {C::PositionW}},
    {"VertexTS", true, 5, {C::Position, C::Weight0, C::Diffuse, C::Specular, C::Tex0}},
    {"VertexB1", false, 4, {C::Position, C::Normal, C::BoneIndex0, C::Tex0}},
    {"VertexB2", false, 6, {C::Position, C::Normal, C::BoneIndex0, C::BoneIndex1, C::Weight0, C::Tex0}},
    {"VertexB3", false, 8,
     {C::Position, C::Normal, C::BoneIndex0, C::BoneIndex1, C::BoneIndex2, C::Weight0, C::Weight1, C::Tex0}},
    {"VertexB4", false, 10,
     {C::Position, C::Normal, C::BoneIndex0, C::BoneIndex1, C::BoneIndex2, C::BoneIndex3, C::Weight0, C::Weight1,
      C::Weight2, C::Tex0}},
    {"VertexNTB", false, 5, {C::Position, C::Normal, C::Tex0, C::Binormal, C::Tangent}},
    {"Vertex2F", true, 2, {C::Diffuse, C::Specular}},
    {"VertexUV3C", true, 5, {C::Position, C::Diffuse, C::Specular, C::Color2, C::Tex0}},
    {"Vertex5C", true, 5, {C::Position, C::Diffuse, C::Specular, C::Color2, C::Color3}},
    {"VertexUV5C", true, 6, {C::Position, C::Diffuse, C::Specular, C::Color2, C::Color3, C::Tex0}},
    {"VertexUV23C", true, 6, {C::Position, C::Diffuse, C::Specular, C::Color2, C::Tex0, C::Tex1}},
};

// How one component is stored and what it means to the vertex declaration. The type fixes its size
// in bytes, and so the offsets of whatever follows it; usage and usageIndex together name its
// role, as Specular is Color number 1.
struct ComponentInfo {
  VertexComponent component;
  VertexElementType type;
  VertexUsage usage;
  uint32_t usageIndex;
};

// Searched by component value, so the order of the rows is free. Some rows share a role: Position
// and PositionW differ only in type, Tex0 and Tex3D likewise, while BlendIndices and BoneIndex0
// agree in everything but their component value.
const ComponentInfo kComponents[] = {
    {C::Position, VertexElementType::Float3, VertexUsage::Position, 0},
    {C::PositionW, VertexElementType::Float4, VertexUsage::Position, 0},
    {C::Weight0, VertexElementType::Float1, VertexUsage::BlendWeight, 0},
    {C::Weight1, VertexElementType::Float1, VertexUsage::BlendWeight, 1},
    {C::Weight2, VertexElementType::Float1, VertexUsage::BlendWeight, 2},
    {C::Weight3, VertexElementType::Float1, VertexUsage::BlendWeight, 3},
    {C::BlendIndices, VertexElementType::UByte4, VertexUsage::BlendIndices, 0},
    {C::BoneIndex0, VertexElementType::UByte4, VertexUsage::BlendIndices, 0},
    {C::BoneIndex1, VertexElementType::UByte4, VertexUsage::BlendIndices, 1},
    {C::BoneIndex2, VertexElementType::UByte4, VertexUsage::BlendIndices, 2},
    {C::BoneIndex3, VertexElementType::UByte4, VertexUsage::BlendIndices, 3},
    {C::Normal, VertexElementType::Float3, VertexUsage::Normal, 0},
    {C::Diffuse, VertexElementType::Color, VertexUsage::Color, 0},
    {C::Specular, VertexElementType::Color, VertexUsage::Color, 1},
    {C::Tex0, VertexElementType::Float2, VertexUsage::TexCoord, 0},
    {C::Tex1, VertexElementType::Float2, VertexUsage::TexCoord, 1},
    {C::Tex2, VertexElementType::Float2, VertexUsage::TexCoord, 2},
    {C::Tex3, VertexElementType::Float2, VertexUsage::TexCoord, 3},
    {C::Tex4, VertexElementType::Float2, VertexUsage::TexCoord, 4},
    {C::Tex5, VertexElementType::Float2, VertexUsage::TexCoord, 5},
    {C::Tex6, VertexElementType::Float2, VertexUsage::TexCoord, 6},
    {C::Tex7, VertexElementType::Float2, VertexUsage::TexCoord, 7},
    {C::Binormal, VertexElementType::Float3, VertexUsage::Binormal, 0},
    {C::Tangent, VertexElementType::Float3, VertexUsage::Tangent, 0},
    {C::Color2, VertexElementType::Color, VertexUsage::Color, 2},
    {C::Color3, VertexElementType::Color, VertexUsage::Color, 3},
    {C::Tex3D, VertexElementType::Float3, VertexUsage::TexCoord, 0},
};

// Takes a plain integer because declarations store components that way; a value without a row
// gives null, which the callers below turn into None or false.
const ComponentInfo* FindComponent(uint32_t component) {
  for (const ComponentInfo& c : kComponents)
    if (static_cast<uint32_t>(c.component) == component) return &c;
  return nullptr;
}

// Guards the indexing of kFormats and the declaration table, whose sizes are both
// kNumVertexFormats.
bool IsDefined(VertexFormat format) { return static_cast<int>(format) < kNumVertexFormats; }

// Declarations of every format, built once.
const VertexDeclaration* DeclarationTable() {
  static VertexDeclaration table[kNumVertexFormats];
  static bool built = false;
  if (!built) {
    // Starts at 1 because format 0, Unknown, has no components; its row stays an empty
    // declaration.
    for (int f = 1; f < kNumVertexFormats; ++f) {
      VertexDeclaration& d = table[f];
      for (int k = 0; k < kFormats[f].count; ++k) {
        const uint32_t component = static_cast<uint32_t>(kFormats[f].components[k]);
        const uint32_t type = static_cast<uint32_t>(GetVertexComponentType(component));
        VertexElement& e = d.elements[d.count];
        e.stream = 0;
        // The stride so far is the offset of the next element, so it must be read before the size
        // is added. For VertexN this gives position 0, normal 12, Tex0 24 and a final stride of
        // 32.
        e.offset = d.stride;
        e.component = component;
        e.type = type;
        d.stride += static_cast<uint32_t>(GetVertexElementSize(type));
        ++d.count;
      }
    }
    built = true;
  }
  return table;
}

}  // namespace

// Bytes taken by one element of the given type. An unlisted type counts as 0, so in the table it
// would add nothing to the stride and the next element would get the same offset.
int GetVertexElementSize(uint32_t type) {
  switch (static_cast<VertexElementType>(type)) {
    case VertexElementType::Float1: return 4;
    case VertexElementType::Float2: return 8;
    case VertexElementType::Float3: return 12;
    case VertexElementType::Float4: return 16;
    case VertexElementType::Color: return 4;
    case VertexElementType::Short2: return 4;
    case VertexElementType::Short4: return 8;
    case VertexElementType::UByte4: return 4;
    default: return 0;
  }
}

VertexElementType GetVertexComponentType(uint32_t component) {
  const ComponentInfo* c = FindComponent(component);
  return c ? c->type : VertexElementType::None;
}

// When the component is unknown, usage and usageIndex are left as the caller had them.
bool GetVertexComponentUsage(uint32_t component, VertexUsage& usage, uint32_t& usageIndex) {
  const ComponentInfo* c = FindComponent(component);
  if (!c) return false;
  usage = c->usage;
  usageIndex = c->usageIndex;
  return true;
}

// Fills out with a copy, so the caller may change it without touching the shared table. An
// undefined format yields an empty declaration.
VertexDeclaration& VertexDeclFor(VertexDeclaration& out, VertexFormat format) {
  out = IsDefined(format) ? DeclarationTable()[static_cast<int>(format)] : VertexDeclaration{};
  // The id is set to -1 on each copy, whatever the table row holds.
  out.id = -1;
  return out;
}

int GetVertexStride(VertexFormat format) {
  return IsDefined(format) ? static_cast<int>(DeclarationTable()[static_cast<int>(format)].stride) : 0;
}

// Byte offset of a component inside a vertex, or -1 if the format is undefined or lacks it: Tex0
// in VertexT is at 12. The match is on the component itself and not on its role, so asking for
// BoneIndex0 in a format that lists BlendIndices gives -1.
int GetVertexComponentOffset(VertexFormat format, VertexComponent component) {
  if (!IsDefined(format)) return -1;
  const VertexDeclaration& d = DeclarationTable()[static_cast<int>(format)];
  for (uint32_t k = 0; k < d.count; ++k)
    if (d.elements[k].component == static_cast<uint32_t>(component)) return static_cast<int>(d.elements[k].offset);
  return -1;
}

const char* GetVertexFormatName(VertexFormat format) {
  return IsDefined(format) ? kFormats[static_cast<int>(format)].name : "";
}

Enumerator* GetVertexFormatEnumerator() {
  Enumerator* e = EnumeratorTable::Get("VertexFormat");
  // Filled only while empty, so repeated calls add no duplicates. Each name is paired with its
  // format number and not its place in the list: VertexTnL2S, number 8, is left out, and VertexW2
  // still gets 9.
  if (e && e->GetAmount() == 0)
    for (int f = 0; f < kNumVertexFormats; ++f)
      if (kFormats[f].offered) e->Add(kFormats[f].name, f);
  return e;
}

// The raw address is kept in a full pointer-sized word (not a 32-bit one, which would cut 64-bit
// addresses), so the block is padded by the alignment plus that word.
void* AlignedMalloc(unsigned size, unsigned alignment) {
  // A power of two shares no bit with the number below it: 32 & 31 is 0, while 24 & 23 is 16 and
  // is refused. The rounding mask further down relies on this.
  if (alignment & (alignment - 1)) return nullptr;  // not a power of two (0 passes)
  // Alignments 0, 1 and 2 are raised to 4.
  if (alignment < 4) alignment = 4;
  const size_t total = size_t(size) + alignment + sizeof(void*);
  // Where size_t has 32 bits the sum can wrap around; it then comes out smaller than size and the
  // request is refused.
  if (total < size) return nullptr;
  unsigned char* raw = static_cast<unsigned char*>(::operator new(total, std::nothrow));
  if (!raw) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
  // Rounds up to the next multiple of the alignment. With 8-byte pointers, raw = 0x1000 and
  // alignment 32, first is 0x1008 and aligned is 0x1020. Starting from first, and not from raw,
  // leaves room below the result for the saved address.
  const uintptr_t aligned = (first + alignment - 1) & ~uintptr_t(alignment - 1);
  unsigned char* result = reinterpret_cast<unsigned char*>(aligned);
  // The word just below the returned pointer holds the address that operator new gave; AlignedFree
  // reads it back from there.
  std::memcpy(result - sizeof(void*), &raw, sizeof(void*));
  return result;
}

// Accepts null or a pointer returned by AlignedMalloc. For other pointers the word below them
// would not be a heap address.
void AlignedFree(void* p) {
  if (!p) return;
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<unsigned char*>(p) - sizeof(void*), sizeof(void*));
  ::operator delete(raw);
}

// Room for n vertices of the format, to be released with AlignedFree. With n of 0 or less, or a
// format of stride 0, the size is 0, yet a successful call still returns a non-null pointer, with
// no vertex bytes behind it.
void* AllocVertices(VertexFormat format, int n) {
  const uint64_t bytes = n > 0 ? uint64_t(n) * uint64_t(GetVertexStride(format)) : 0;
  // The product is formed in 64 bits so that this test sees the true size before the cast to
  // unsigned. The margin of 64 covers the 32 bytes of alignment and the saved pointer, so the
  // padded total also fits in 32 bits.
  if (bytes > 0xFFFFFFFFull - 64) return nullptr;
  void* p = AlignedMalloc(static_cast<unsigned>(bytes), 32);
  // Zeroed: a builder writes only the components it knows of, and the rest of a vertex is drawn and stored
  // as it is; left as the heap had it, it would carry stale bytes into draws and files.
  if (p && bytes) std::memset(p, 0, size_t(bytes));
  return p;
}
