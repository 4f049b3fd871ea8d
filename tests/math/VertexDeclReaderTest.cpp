/*
 * Checks how a reader locates each kind of data inside interleaved vertices. Init and ParseFormat
 * turn a vertex declaration into byte offsets, with -1 for data the layout lacks, and the getters
 * add such an offset to the address of a vertex. Vertices are reached either by index or through a
 * current position that Next moves on while HasMore holds. Absent data is answered with zeros
 * instead of null, so callers need no check before reading.
 */
#include "math/VertexDeclReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "math/Primitive.h"

namespace {

TEST(VertexDeclReader, OffsetsOfTwoTexturedVertices) {
  Primitive m;
  m.createQuad(Vector3D(0, 0, 0), Vector3D(1, 2, 3), Vector3D(0, 1, 0), Vector3D(1, 1, 0));
  VertexDeclReader r;
  // Init answers the number of elements in the layout, here position, diffuse and two texture
  // coordinate sets. That it equals the vertex count of the quad is a coincidence.
  EXPECT_EQ(r.Init(m), 4);
  EXPECT_EQ(r.base, m.getVertexData());
  EXPECT_EQ(r.current, r.base);
  EXPECT_EQ(r.currentIndex, 0);
  EXPECT_EQ(r.count, 4);
  // 12 bytes of position, 4 of colour and two texture coordinate pairs of 8 each make 32.
  EXPECT_EQ(r.stride, 32);
  EXPECT_EQ(r.position, 0);
  EXPECT_EQ(r.diffuse, 12);
  EXPECT_EQ(r.tex[0], 16);
  EXPECT_EQ(r.tex[1], 24);
  EXPECT_EQ(r.normal, -1);
  EXPECT_EQ(r.specular, -1);
  EXPECT_EQ(r.positionW, -1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.GetNormal(i), VertexDeclReader::ZeroVector());
  EXPECT_EQ(r.GetElement(1, r.position)->y, 2.0f);
  EXPECT_EQ(r.GetPosition()->x, 0.0f);
  // Only the pointer is moved and currentIndex stays 0, which shows that the getters without an
  // index read from current.
  r.current = static_cast<const uint8_t*>(m.getVertexData(1));
  EXPECT_EQ(r.GetPosition()->z, 3.0f);
  EXPECT_EQ(static_cast<const void*>(r.GetCurrentElement(r.tex[0])),
            static_cast<const unsigned char*>(m.getVertexData(1)) + 16);
}

TEST(VertexDeclReader, MissingDataIsTheSharedZeroVector) {
  VertexDeclReader r;
  const Vector3D* zero = VertexDeclReader::ZeroVector();
  EXPECT_EQ(zero->x, 0.0f);
  EXPECT_EQ(zero->y, 0.0f);
  EXPECT_EQ(zero->z, 0.0f);
  // The reader has no mesh, so whatever the index, an offset of -1 must give the shared vector and
  // not an address.
  for (int i : {0, 5, 1000}) EXPECT_EQ(r.GetElement(i, -1), zero);
  EXPECT_EQ(r.GetCurrentElement(-1), zero);
}

TEST(VertexDeclReader, EveryKindOfDataFindsItsSlot) {
  // bone1 and bone3 are compared with boneIndex[0] and boneIndex[2], because the first bone index
  // of a layout is stored in blendIndices. In VertexB4 that is offset 24, followed by the bone
  // indices at 28 and 36.
  const struct {
    VertexFormat format;
    int stride, elements;
    int position, positionW, normal, diffuse, specular, tex0, tex1, weight0, weight2, blend, bone1, bone3,
        tangent, binormal;
  } cases[] = {
      {VertexFormat::VertexTnL, 32, 4, -1, 0, -1, 16, 20, 24, -1, -1, -1, -1, -1, -1, -1, -1},
      {VertexFormat::VertexW4, 64, 10, 0, -1, 28, 40, 44, 48, 56, 12, 20, 24, -1, -1, -1, -1},
      {VertexFormat::VertexB4, 60, 10, 0, -1, 12, -1, -1, 52, -1, 40, 48, 24, 28, 36, -1, -1},
      {VertexFormat::VertexNTB, 56, 5, 0, -1, 12, -1, -1, 24, -1, -1, -1, -1, -1, -1, 44, 32},
      {VertexFormat::Vertex5C, 28, 5, 0, -1, -1, 12, 16, -1, -1, -1, -1, -1, -1, -1, -1, -1},
      {VertexFormat::Unknown, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.format));
    Primitive m;
    m.create(2, 0, c.format, PrimitiveType::PointList, false);
    VertexDeclReader r;
    EXPECT_EQ(r.Init(m), c.elements);
    EXPECT_EQ(r.stride, c.stride);
    EXPECT_EQ(r.position, c.position);
    EXPECT_EQ(r.positionW, c.positionW);
    EXPECT_EQ(r.normal, c.normal);
    EXPECT_EQ(r.diffuse, c.diffuse);
    EXPECT_EQ(r.specular, c.specular);
    EXPECT_EQ(r.tex[0], c.tex0);
    EXPECT_EQ(r.tex[1], c.tex1);
    EXPECT_EQ(r.weight[0], c.weight0);
    EXPECT_EQ(r.weight[2], c.weight2);
    EXPECT_EQ(r.blendIndices, c.blend);
    EXPECT_EQ(r.boneIndex[0], c.bone1);
    EXPECT_EQ(r.boneIndex[2], c.bone3);
    EXPECT_EQ(r.tangent, c.tangent);
    EXPECT_EQ(r.binormal, c.binormal);
  }
}

TEST(VertexDeclReader, LaterOfBlendIndicesAndFirstBoneIndexWins) {
  VertexDeclaration d;
  d.count = 3;
  d.stride = 20;
  d.elements[0] = {0, 0, uint32_t(VertexComponent::Position), uint32_t(VertexElementType::Float3)};
  d.elements[1] = {0, 12, uint32_t(VertexComponent::BoneIndex0), uint32_t(VertexElementType::UByte4)};
  d.elements[2] = {0, 16, uint32_t(VertexComponent::BlendIndices), uint32_t(VertexElementType::UByte4)};
  VertexDeclReader r;
  r.tangent = 99;  // every offset starts again at -1
  r.ParseFormat(d);
  EXPECT_EQ(r.blendIndices, 16);
  EXPECT_EQ(r.tangent, -1);
  // Only the components change places, the offsets stay at 12 and 16. The answer is 16 again, so
  // the order in the declaration decides and not the kind of component.
  std::swap(d.elements[1].component, d.elements[2].component);
  r.ParseFormat(d);
  EXPECT_EQ(r.blendIndices, 16);
  EXPECT_EQ(r.stride, 20);
}

}  // namespace

// The walk visits every vertex once; elements the layout lacks answer dummies whose writes leave the mesh
// as it was and never show in a later read.
TEST(VertexDeclReaderWalk, AbsentElementsAnswerDummiesThatKeepTheMesh) {
  // This layout has position, diffuse and two texture coordinate sets but no normal, so GetNormal
  // and GetTexCoord(7) have nothing in the mesh to point at.
  Primitive mesh;
  mesh.create(3, 0, VertexFormat::Vertex2t, PrimitiveType::TriangleList, false);
  mesh.setNVert(3);
  std::memset(mesh.getVertexData(), 0, 3 * 32);
  VertexDeclReader r;
  r.Reset();
  EXPECT_FALSE(r.HasMore());
  r.Init(mesh);
  int visited = 0;
  while (r.HasMore()) {
    *r.GetColor() = 0xFF000000u + uint32_t(visited);
    r.GetTexCoord(1)[0] = 5.0f;
    Vector3D* n = r.GetNormal();
    // From the second vertex on this also shows that the (1, 2, 3) written in the round before has
    // been cleared again.
    EXPECT_TRUE(n->isEqual(Vector3D(0, 0, 0), 1e-6f));
    *n = Vector3D(1, 2, 3);
    EXPECT_EQ(r.GetTexCoord(7)[0], 0.0f);
    r.GetTexCoord(7)[0] = 9.0f;
    r.Next();
    ++visited;
  }
  EXPECT_EQ(visited, 3);
  for (int i = 0; i < 3; ++i) {
    const auto* bytes = static_cast<const uint8_t*>(mesh.getVertexData(i));
    uint32_t colour;
    float u1;
    std::memcpy(&colour, bytes + 12, 4);
    std::memcpy(&u1, bytes + 24, 4);
    EXPECT_EQ(colour, 0xFF000000u + uint32_t(i));
    EXPECT_EQ(u1, 5.0f);
    // The position stands at offset 0, where a write to an absent element would most easily land.
    EXPECT_TRUE(mesh.getVertexXYZ(i).isEqual(Vector3D(0, 0, 0), 1e-6f));
  }
}
