// VertexDeclReader: vertex element offsets from a format's declaration.
#include "math/VertexDeclReader.h"

#include <cstddef>

#include "math/Primitive.h"

const Vector3D* VertexDeclReader::ZeroVector() {
  static const Vector3D zero(0.0f, 0.0f, 0.0f);
  return &zero;
}

// ParseFormat supplies the stride and offsets that the accessors combine with base and current.
// For a format outside the table the declaration is empty: 0 is returned, and position, normal and
// texture lookups fall back to their substitutes.
int VertexDeclReader::Init(const Primitive& mesh) {
  base = static_cast<const uint8_t*>(mesh.getVertexData());
  count = mesh.getNVert();
  current = base;
  currentIndex = 0;
  VertexDeclaration decl;
  VertexDeclFor(decl, mesh.getVertexFormat());
  ParseFormat(decl);
  return static_cast<int>(decl.count);
}

void VertexDeclReader::ParseFormat(const VertexDeclaration& declaration) {
  // Everything is cleared first, so a reader used again for another mesh keeps no offset from the
  // earlier layout.
  position = positionW = normal = diffuse = specular = blendIndices = tangent = binormal = -1;
  for (int32_t& t : tex) t = -1;
  for (int32_t& w : weight) w = -1;
  for (int32_t& b : boneIndex) b = -1;
  stride = static_cast<int32_t>(declaration.stride);

  // The clamp keeps the loop inside the fixed elements array even if a declaration carries a
  // larger count.
  const uint32_t n = declaration.count < uint32_t(VertexDeclaration::kMaxElements) ? declaration.count
                                                                                   : VertexDeclaration::kMaxElements;
  for (uint32_t k = 0; k < n; ++k) {
    const VertexElement& e = declaration.elements[k];
    const int32_t at = static_cast<int32_t>(e.offset);
    using C = VertexComponent;
    switch (static_cast<C>(e.component)) {
      case C::Position: position = at; break;
      case C::PositionW: positionW = at; break;
      case C::Normal: normal = at; break;
      case C::Diffuse: diffuse = at; break;
      case C::Specular: specular = at; break;
      case C::Tex0: tex[0] = at; break;
      case C::Tex1: tex[1] = at; break;
      case C::Tex2: tex[2] = at; break;
      case C::Tex3: tex[3] = at; break;
      case C::Tex4: tex[4] = at; break;
      case C::Tex5: tex[5] = at; break;
      case C::Tex6: tex[6] = at; break;
      case C::Tex7: tex[7] = at; break;
      case C::Weight0: weight[0] = at; break;
      case C::Weight1: weight[1] = at; break;
      case C::Weight2: weight[2] = at; break;
      case C::Weight3: weight[3] = at; break;
      // These two share one slot, which is why BoneIndex1 starts at boneIndex[0] and the numbers
      // run one apart below.
      case C::BlendIndices:
      case C::BoneIndex0: blendIndices = at; break;
      case C::BoneIndex1: boneIndex[0] = at; break;
      case C::BoneIndex2: boneIndex[1] = at; break;
      case C::BoneIndex3: boneIndex[2] = at; break;
      case C::Tangent: tangent = at; break;
      case C::Binormal: binormal = at; break;
      // A skipped component still takes up its bytes: the offsets and the stride come from the
      // declaration and are not summed here.
      default: break;
    }
  }
}

const Vector3D* VertexDeclReader::GetElement(int index, int offset) const {
  if (offset < 0 || !base) return ZeroVector();
  // The index is widened before the multiplication, so the product does not overflow 32 bits on
  // 64-bit builds. In VertexN, with stride 32 and the normal at 12, the normal of vertex 3 lies at
  // base + 108. The index is not compared with count; that is up to the caller.
  return reinterpret_cast<const Vector3D*>(base + std::ptrdiff_t(index) * stride + offset);
}

const Vector3D* VertexDeclReader::GetCurrentElement(int offset) const {
  if (offset < 0 || !current) return ZeroVector();
  return reinterpret_cast<const Vector3D*>(current + offset);
}

// The offsets keep their values, but with base and current null the accessors answer their
// substitutes, and count 0 makes HasMore false until the next Init.
void VertexDeclReader::Reset() {
  base = nullptr;
  count = 0;
  current = nullptr;
  currentIndex = 0;
  stride = 0;
}

namespace {

// Where the current vertex's element lies as writable memory; null when the layout lacks it.
uint8_t* WritableElement(const uint8_t* current, int32_t offset) {
  return offset < 0 || !current ? nullptr : const_cast<uint8_t*>(current) + offset;
}

}  // namespace

// The dummies are cleared each time they are handed out, so a write through one never shows in a later read.
Vector3D* VertexDeclReader::GetNormal() {
  static Vector3D dummy;
  if (uint8_t* p = WritableElement(current, normal)) return reinterpret_cast<Vector3D*>(p);
  dummy = Vector3D(0.0f, 0.0f, 0.0f);
  return &dummy;
}

uint32_t* VertexDeclReader::GetColor() {
  static uint32_t dummy;
  if (uint8_t* p = WritableElement(current, diffuse)) return reinterpret_cast<uint32_t*>(p);
  dummy = 0;
  return &dummy;
}

float* VertexDeclReader::GetTexCoord(int set) {
  static float dummy[2];
  // The range test comes before tex is indexed; a set outside 0..7 is answered like one that the
  // layout lacks.
  if (set >= 0 && set < 8)
    if (uint8_t* p = WritableElement(current, tex[set])) return reinterpret_cast<float*>(p);
  dummy[0] = dummy[1] = 0.0f;
  return dummy;
}
