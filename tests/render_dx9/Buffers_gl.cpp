// Vertex and index buffers and vertex formats on the OpenGL device: the shared buffers, the ring of
// dynamic buffers and its stamps, stride changes, locks the device refuses, ids that name nothing, device
// loss and reset, discarding the static buffers, and the table of vertex formats with its device
// declarations and fixed-function codes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ObservedDevice.h"
#include "engine/EngineLogCapture.h"
#include "render_dx9/d3dIndexBuffer.h"
#include "render_dx9/d3dVertexBuffer.h"
#include "render_dx9/d3drender.h"
#include "math/VertexFormat.h"
#include "support/GlRenderFixture.h"

// Device elements compared field by field (found by the comparisons of the containers below).
static bool operator==(const D3DVERTEXELEMENT9& a, const D3DVERTEXELEMENT9& b) {
  return a.Stream == b.Stream && a.Offset == b.Offset && a.Type == b.Type && a.Method == b.Method &&
         a.Usage == b.Usage && a.UsageIndex == b.UsageIndex;
}

namespace {

using render_test::Near;
using render_test::TnLVertex;

// The sizes matter to the arithmetic below: ten VertexT fill a ring of 200 bytes, and going from
// 20 to 32 bytes forces the write position to be rounded.
constexpr int kVertexT = int(VertexFormat::VertexT);      // 20 bytes
constexpr int kVertex2t = int(VertexFormat::Vertex2t);    // 32 bytes
constexpr int kVertexTnL = int(VertexFormat::VertexTnL);  // 32 bytes

// The tests drive the renderer through IRS and use rs to look at the buffer and format entries
// behind the ids. There is no clean-up here, so a test deletes the buffers it creates and undoes
// device state that would outlast it.
class BuffersGl : public ::testing::Test {
 protected:
  void SetUp() override {
    rs = &render_test::StartedRenderSystem();
    ASSERT_NE(GetD3DDevice(), nullptr);
    device = GetD3DDevice();
    rs->active = true;
  }
  // Loses the device in a frame, lets the next frame reset it, and begins a frame cleared to black with
  // plain colour states.
  static void ResetAndBeginPlainFrame(IDirect3DDevice9* device) {
    // A failed ASSERT returns from this helper alone, not from the test, which is why the callers
    // check HasFatalFailure afterwards.
    ASSERT_TRUE(IRS->BeginFrame());
    platform::d3d::SimulateDeviceLost(0);
    IRS->EndFrame();
    // The call that performs the reset returns false and opens no frame, so a second call is
    // needed before clearing and drawing.
    EXPECT_FALSE(IRS->BeginFrame());  // reset
    ASSERT_TRUE(IRS->BeginFrame());
    IRS->ClearDevice(0xFF000000u, true, true, false);
    render_test::PlainColourStates(device);
  }

  RenderSystemDX9* rs = nullptr;
  IDirect3DDevice9* device = nullptr;
};

// ---- Shared buffers and the standard formats ----

TEST_F(BuffersGl, SharedBuffersExistWithTheDeviceAndAreFoundIgnoringCase) {
  struct Case {
    const char* name;
    bool vertices;
    // The dynamic and quad index buffers hold 262140 indices, a multiple of 6: exactly 43690 quads
    // of two triangles, with no partial quad at the end.
    int capacity;  // vertices (before a stride is set: 0) or indices
    bool dynamic;
  } cases[] = {
      {"SharedDynamic", false, 262140, true}, {"sharedstatic", false, 4194304, false},
      {"QUADS", false, 262140, false},        {"shareddynamic", true, 0, true},
      {"SHAREDSTATIC", true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.vertices) {
      IVertexBuffer* vb = rs->VertexBufferAt(IRS->FindVB(c.name));
      ASSERT_NE(vb, nullptr);
      EXPECT_EQ(vb->IsDynamic(), c.dynamic);
    } else {
      IIndexBuffer* ib = rs->IndexBufferAt(IRS->FindIB(c.name));
      ASSERT_NE(ib, nullptr);
      EXPECT_EQ(ib->GetCapacity(), c.capacity);
      EXPECT_EQ(ib->IsDynamic(), c.dynamic);
      // Format 0 means 16-bit indices; format 1, used in a later test, means 32-bit ones.
      EXPECT_EQ(ib->GetIndexFormat(), 0);
    }
  }
  // The start gives the shared vertex buffers no format: the first user sets one.
  EXPECT_EQ(render_test::StateRightAfterStart().sharedDynamicFormat, -1);
  // Taken from the state recorded at the start, because other tests bind formats to these shared
  // buffers and their present format would depend on test order.
  EXPECT_EQ(render_test::StateRightAfterStart().sharedStaticFormat, -1);
  // The size divides evenly by both strides used here: 209712 vertices of 20 bytes or 131070 of
  // 32.
  EXPECT_EQ(rs->VertexBufferAt(IRS->FindVB("SharedDynamic"))->GetSizeBytes(), 4194240);
  EXPECT_EQ(rs->VertexBufferAt(IRS->FindVB("SharedStatic"))->GetSizeBytes(), 16777216);
  // Vertex and index buffers have separate name tables: "Quads" exists as an index buffer and is
  // not found among the vertex buffers. A null name is answered with -1.
  EXPECT_EQ(IRS->FindVB("Quads"), -1);
  EXPECT_EQ(IRS->FindIB(nullptr), -1);
}

// The large shared static pair is not held before anyone asks for it; the first look-up of either name
// makes both of their sizes once, and a draw from them after a reset shows what was written into them.
TEST_F(BuffersGl, TheSharedStaticPairIsMadeByItsFirstLookUpAndDrawsAfterAReset) {
  // Asks the state recorded at the start, since an earlier test may already have looked the pair
  // up and caused it to be made.
  EXPECT_FALSE(render_test::StateRightAfterStart().sharedStaticHeld);
  const int vb = IRS->FindVB("SharedStatic"), ib = IRS->FindIB("SharedStatic");
  ASSERT_GE(vb, 0);
  ASSERT_GE(ib, 0);
  EXPECT_EQ(IRS->FindVB("sharedSTATIC"), vb);
  EXPECT_EQ(IRS->FindIB("sharedSTATIC"), ib);
  // Creating under a name that exists returns the existing id and ignores the requested size; the
  // next check still sees 16777216 bytes rather than 64.
  EXPECT_EQ(IRS->CreateVB("SharedStatic", 64, kVertexTnL, false), vb);
  EXPECT_EQ(rs->VertexBufferAt(vb)->GetSizeBytes(), 16777216);
  EXPECT_EQ(rs->IndexBufferAt(ib)->GetCapacity(), 4194304);
  EXPECT_FALSE(rs->VertexBufferAt(vb)->IsDynamic());
  EXPECT_FALSE(rs->IndexBufferAt(ib)->IsDynamic());

  // The ids looked up before the reset are used after it without a new look-up, so they must still
  // name usable buffers.
  ResetAndBeginPlainFrame(device);
  if (HasFatalFailure()) return;
  // The stride has to be set before the lock, which counts in vertices: with 32-byte vertices,
  // vertex 100 begins at byte 3200.
  ASSERT_TRUE(IRS->SetVB(vb, kVertexTnL, 0, 1));
  int stamp = 0;
  auto* v = static_cast<TnLVertex*>(IRS->LockVB(vb, 100, 4, &stamp));
  ASSERT_NE(v, nullptr);
  render_test::QuadCorners(v, 8, 40, 24, 56, 0xFF0000FFu);
  IRS->UnlockVB(vb);
  auto* indices = static_cast<uint16_t*>(IRS->LockIB(ib, 30, 6, &stamp));
  ASSERT_NE(indices, nullptr);
  // These indices count from the base vertex given to DrawPrimitive, so 0 to 3 reach vertices 100
  // to 103. Both ranges start away from 0, so a draw that ignored either start would read other
  // data.
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(indices, quad, sizeof quad);
  IRS->UnlockIB(ib);
  ASSERT_TRUE(IRS->SetIB(ib));
  IRS->DrawPrimitive(100, 4, 30, 6, 4);

  render_test::BackBuffer pixels(device);
  ASSERT_TRUE(pixels.Valid());
  // The quad covers x from 8 up to but not including 24 and y from 40 up to but not including 56.
  // The first two samples are its opposite corner pixels and the third lies to its right.
  EXPECT_TRUE(Near(pixels.At(8, 40), 0x0000FF));
  EXPECT_TRUE(Near(pixels.At(23, 55), 0x0000FF));
  EXPECT_TRUE(Near(pixels.At(30, 48), 0x000000));
  IRS->EndFrame();
}

TEST_F(BuffersGl, QuadIndicesRepeatTheTwoTrianglePatternAndWrapAt65536) {
  IIndexBuffer* quads = rs->IndexBufferAt(IRS->FindIB("Quads"));
  ASSERT_NE(quads, nullptr);
  // Index buffers are write-only to callers; the device keeps the indices it was given.
  auto* buffer = dynamic_cast<IndexBufferDX9*>(quads)->GetD3DBuffer();
  void* data = nullptr;
  // Offset 0 and size 0 lock the whole buffer. The read goes to the device buffer directly, since
  // the renderer's own lock is for writing.
  ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const auto* indices = static_cast<const uint16_t*>(data);
  const uint16_t first[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
  EXPECT_EQ(std::memcmp(indices, first, sizeof(first)), 0);
  // Quad 16384 starts again at vertex 0; the last quad is 43689.
  const uint16_t wrapped[6] = {0, 1, 2, 2, 1, 3};
  // Quad n uses vertices 4n to 4n + 3. For n = 16384 the first is 65536, which is 0 in 16 bits, so
  // a draw of more quads than that needs a new base vertex.
  EXPECT_EQ(std::memcmp(indices + 6 * 16384, wrapped, sizeof(wrapped)), 0);
  // 4 * 43689 = 174756, which leaves 43684 after wrapping at 65536, so the buffer ends with
  // vertices 43684 to 43687.
  const uint16_t v = uint16_t(4 * 43689);
  const uint16_t last[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3)};
  EXPECT_EQ(std::memcmp(indices + 6 * 43689, last, sizeof(last)), 0);
  buffer->Unlock();
}

TEST_F(BuffersGl, StandardFormatsAreRegisteredUnderTheirOwnValues) {
  // The table may be longer than the standard formats, because registering an unknown declaration
  // adds an entry to it.
  ASSERT_GE(rs->GetNumVertexFormats(), kNumVertexFormats);
  for (int value = 0; value < kNumVertexFormats; ++value) {
    SCOPED_TRACE(value);
    VertexDeclaration expected;
    VertexDeclFor(expected, VertexFormat(value));
    const RenderSystemDX9::VertexFormatEntry* entry = rs->VertexFormatAt(value);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, value);
    EXPECT_EQ(entry->declaration.count, expected.count);
    EXPECT_EQ(entry->declaration.stride, expected.stride);
    // Compares the whole element array, including the entries past count, so unused elements must
    // hold the same bytes in both declarations.
    EXPECT_EQ(std::memcmp(entry->declaration.elements, expected.elements, sizeof(expected.elements)), 0);
    // Registering an equal declaration finds the standard entry instead of adding another, so a
    // format's id stays equal to its enum value.
    EXPECT_EQ(IRS->RegisterVertexFormat(expected), value);
  }
}

// The fixed-function code of a format, when one describes its vertex exactly; 0 draws through the device
// declaration.
TEST_F(BuffersGl, FixedFunctionCodesDescribeTheVertexExactlyOrAreZero) {
  // A code is the sum of its parts: XYZ 0x002, XYZRHW 0x004, XYZB1 0x006, NORMAL 0x010, DIFFUSE
  // 0x040, SPECULAR 0x080, and the number of texture sets times 0x100. VertexN2T thus gives 0x002
  // + 0x010 + 0x040 + 0x080 + 0x200 = 0x2D2.
  const struct {
    VertexFormat format;
    uint32_t code;
  } cases[] = {
      {VertexFormat::VertexTnL, 0x1C4},    // XYZRHW DIFFUSE SPECULAR TEX1
      {VertexFormat::Vertex2t, 0x242},     // XYZ DIFFUSE TEX2
      {VertexFormat::VertexN, 0x112},      // XYZ NORMAL TEX1
      {VertexFormat::VertexTnL2, 0x244},   // XYZRHW DIFFUSE TEX2
      {VertexFormat::VertexT, 0x102},      // XYZ TEX1
      {VertexFormat::VertexTnL2S, 0x2C4},  // XYZRHW DIFFUSE SPECULAR TEX2
      {VertexFormat::VertexN2T, 0x2D2},    // XYZ NORMAL DIFFUSE SPECULAR TEX2
      {VertexFormat::VertexXYZD, 0x042},   // XYZ DIFFUSE
      {VertexFormat::VertexXYZW, 0x004},   // XYZRHW
      {VertexFormat::VertexTS, 0x1C6},     // XYZB1 DIFFUSE SPECULAR TEX1
      {VertexFormat::Vertex2F, 0x0C0},     // DIFFUSE SPECULAR
      {VertexFormat::Unknown, 0},
      // Blend or bone indices: no code describes where they lie.
      {VertexFormat::VertexMP1, 0},
      {VertexFormat::VertexW1, 0},
      {VertexFormat::VertexW2, 0},
      {VertexFormat::VertexB1, 0},
      {VertexFormat::VertexB4, 0},
      // Binormal, tangent, colours 2 and 3 have no code.
      {VertexFormat::VertexNTB, 0},
      {VertexFormat::VertexUV3C, 0},
      {VertexFormat::Vertex5C, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(GetVertexFormatName(c.format));
    const RenderSystemDX9::VertexFormatEntry* entry = rs->VertexFormatAt(int(c.format));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->fvf, c.code);
    if (c.format != VertexFormat::Unknown) {
      // A device declaration is expected even for formats that have a fixed-function code. Unknown
      // is left out of this check.
      EXPECT_NE(entry->object, nullptr);
    }
  }
}

// Asks for the count with a null array first, then fills a vector of that size. The count includes
// the end marker, so a format of two elements gives three entries.
std::vector<D3DVERTEXELEMENT9> DeviceElements(IDirect3DVertexDeclaration9* declaration) {
  UINT count = 0;
  declaration->GetDeclaration(nullptr, &count);
  std::vector<D3DVERTEXELEMENT9> elements(count);
  declaration->GetDeclaration(elements.data(), &count);
  return elements;
}

TEST_F(BuffersGl, DeviceDeclarationsCarryTypesUsagesAndOffsets) {
  using E = D3DVERTEXELEMENT9;
  // Each offset is the previous one plus the size of the previous element: 12 bytes for FLOAT3, 8
  // for FLOAT2, 4 for UBYTE4 and D3DCOLOR. The last entry, with stream 0xFF, is the end marker
  // that Direct3D puts after the real elements.
  const std::vector<E> ntb = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                              {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                              {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                              {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
                              {0, 44, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
                              {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
  EXPECT_EQ(DeviceElements(rs->VertexFormatAt(int(VertexFormat::VertexNTB))->object), ntb);
  // The four bone indices are packed in one 4-byte UBYTE4 at offset 24, which puts the texture
  // coordinates at 28.
  const std::vector<E> b1 = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                             {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                             {0, 24, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
                             {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                             {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
  EXPECT_EQ(DeviceElements(rs->VertexFormatAt(int(VertexFormat::VertexB1))->object), b1);
  // The four colours share one usage and differ in the usage index, 0 to 3, which is how a shader
  // tells them apart.
  const std::vector<E> uv5c = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                               {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                               {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1},
                               {0, 20, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 2},
                               {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 3},
                               {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                               {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
  EXPECT_EQ(DeviceElements(rs->VertexFormatAt(int(VertexFormat::VertexUV5C))->object), uv5c);
}

// Builds a declaration from elements given as stream, byte offset, component and number of floats.
// The stride is passed separately and not derived, so a test can describe a padded vertex. The
// list must not exceed kMaxElements, as the copy does not check it.
VertexDeclaration Declaration(std::initializer_list<VertexElement> elements, uint32_t stride) {
  VertexDeclaration d;
  for (const VertexElement& e : elements) d.elements[d.count++] = e;
  d.stride = stride;
  return d;
}

TEST_F(BuffersGl, RegisteringComparesElementsWithTheirOffsets) {
  constexpr uint32_t P = uint32_t(VertexComponent::Position), T0 = uint32_t(VertexComponent::Tex0),
                     T1 = uint32_t(VertexComponent::Tex1), T2 = uint32_t(VertexComponent::Tex2);

  // Equal to VertexT, built by hand: the standard id.
  EXPECT_EQ(IRS->RegisterVertexFormat(Declaration({{0, 0, P, 3}, {0, 12, T0, 2}}, 20)), kVertexT);

  // VertexT's elements in the same order but lying elsewhere in the vertex: a format of its own, drawn
  // through its device declaration.
  const VertexDeclaration moved = Declaration({{0, 8, P, 3}, {0, 0, T0, 2}}, 20);
  // Here the texture coordinates fill bytes 0 to 7 and the position bytes 8 to 19. If the
  // comparison ignored offsets, this would get VertexT's id and the device would read the position
  // from the wrong bytes.
  const int movedId = IRS->RegisterVertexFormat(moved);
  EXPECT_GE(movedId, kNumVertexFormats);
  EXPECT_EQ(IRS->RegisterVertexFormat(moved), movedId);
  // A fixed-function code implies a fixed order with the position first, so none can describe this
  // layout.
  EXPECT_EQ(rs->VertexFormatAt(movedId)->fvf, 0u);
  const std::vector<D3DVERTEXELEMENT9> movedElements = DeviceElements(rs->VertexFormatAt(movedId)->object);
  ASSERT_EQ(movedElements.size(), 3u);
  // The device elements keep the order of the declaration; they are not sorted by offset.
  EXPECT_EQ(movedElements[0].Offset, 8);
  EXPECT_EQ(movedElements[1].Offset, 0);

  // Codes of hand-built declarations.
  const struct {
    // A code is expected when the sets are numbered from 0 without a gap, have two floats each,
    // lie in stream 0 and fill the stride exactly. The first case does: 12 + 3 * 8 = 36 bytes,
    // code 0x002 + 0x300. Each of the others breaks one of these conditions and must get 0.
    const char* what;
    VertexDeclaration declaration;
    uint32_t code;
  } cases[] = {
      {"three sets packed", Declaration({{0, 0, P, 3}, {0, 12, T0, 2}, {0, 20, T1, 2}, {0, 28, T2, 2}}, 36), 0x302},
      {"sets 0 and 2", Declaration({{0, 0, P, 3}, {0, 12, T0, 2}, {0, 20, T2, 2}}, 28), 0},
      {"three-float set", Declaration({{0, 0, P, 3}, {0, 12, T0, 3}}, 24), 0},
      {"padded vertex", Declaration({{0, 0, P, 3}, {0, 12, T0, 2}}, 24), 0},
      {"second stream", Declaration({{0, 0, P, 3}, {1, 0, T0, 2}}, 20), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int id = IRS->RegisterVertexFormat(c.declaration);
    ASSERT_NE(rs->VertexFormatAt(id), nullptr);
    EXPECT_EQ(rs->VertexFormatAt(id)->fvf, c.code);
  }

  VertexDeclaration tooLong = Declaration({}, 0);
  // The count exceeds the element array, so registration has to refuse it before walking the
  // elements. The table size is compared as well, to show that the refusal left no entry behind.
  tooLong.count = VertexDeclaration::kMaxElements + 1;
  const int formats = rs->GetNumVertexFormats();
  EXPECT_EQ(IRS->RegisterVertexFormat(tooLong), -1);
  EXPECT_EQ(rs->GetNumVertexFormats(), formats);
}

// ---- The ring ----

// One buffer kind behind the same questions: append, unlock, stamp validity, position.
struct RingKind {
  // Also picks the expected source file in the refused-lock test, by its first letter.
  const char* name;
  std::function<int()> create;  // a dynamic buffer of ten elements; its id
  // Takes the id and the number of elements, and gives back the first element's index and a stamp
  // through the two pointers; null means refused.
  std::function<void*(int, int, int*, int*)> append;
  std::function<void(int)> unlock;
  std::function<bool(int, int)> stampValid;
  std::function<bool(int)> remove;
};

// The sizes are in bytes, ten elements of 20 and of 2, so the same counts can be used on both
// kinds. The calls go through IRS when they run, and each create makes a buffer that the test has
// to remove.
std::vector<RingKind> RingKinds() {
  return {
      {"vertex buffer", [] { return IRS->CreateVB("ring_vertices", 10 * 20, kVertexT, true); },
       [](int id, int n, int* first, int* stamp) { return IRS->AppendVB(id, n, first, stamp); },
       [](int id) { IRS->UnlockVB(id); }, [](int id, int s) { return IRS->IsVBStampValid(id, s); },
       [](int id) { return IRS->DeleteVB(id); }},
      {"index buffer", [] { return IRS->CreateIB("ring_indices", 10 * 2, 0, true); },
       [](int id, int n, int* first, int* stamp) { return IRS->AppendIB(id, n, first, stamp); },
       [](int id) { IRS->UnlockIB(id); }, [](int id, int s) { return IRS->IsIBStampValid(id, s); },
       [](int id) { return IRS->DeleteIB(id); }},
  };
}

TEST_F(BuffersGl, TheRingFillsExactlyThenWrapsAndInvalidatesEarlierStamps) {
  for (const RingKind& kind : RingKinds()) {
    SCOPED_TRACE(kind.name);
    const int id = kind.create();
    ASSERT_GE(id, 0);
    int first = -1, s1 = 0, s2 = 0, s3 = 0, s4 = 0;

    ASSERT_NE(kind.append(id, 4, &first, &s1), nullptr);
    EXPECT_EQ(first, 0);
    kind.unlock(id);
    ASSERT_NE(kind.append(id, 6, &first, &s2), nullptr);  // exactly the room left: no wrap
    EXPECT_EQ(first, 4);
    kind.unlock(id);
    EXPECT_GT(s2, s1);
    // A full ring is still intact: stamps stay valid until a wrap lets new data overwrite the old.
    EXPECT_TRUE(kind.stampValid(id, s1));
    EXPECT_TRUE(kind.stampValid(id, s2));

    ASSERT_NE(kind.append(id, 1, &first, &s3), nullptr);  // one more wraps to the front
    EXPECT_EQ(first, 0);
    kind.unlock(id);
    // The wrap ends the validity of both earlier stamps, even though the new element covers just
    // the first slot: the contents are discarded as a whole.
    EXPECT_FALSE(kind.stampValid(id, s1));
    EXPECT_FALSE(kind.stampValid(id, s2));
    EXPECT_TRUE(kind.stampValid(id, s3));

    // Requests the ring can never hold change nothing.
    first = -7;
    EXPECT_EQ(kind.append(id, 11, &first, &s4), nullptr);
    EXPECT_EQ(kind.append(id, 0, &first, &s4), nullptr);
    EXPECT_EQ(kind.append(id, -1, &first, &s4), nullptr);
    EXPECT_EQ(first, -7);
    EXPECT_TRUE(kind.stampValid(id, s3));
    ASSERT_NE(kind.append(id, 2, &first, &s4), nullptr);
    EXPECT_EQ(first, 1);
    // The three refused requests used up no stamps and did not move the position, which is still 1
    // after the wrap.
    EXPECT_EQ(s4, s3 + 1);
    kind.unlock(id);

    EXPECT_FALSE(kind.remove(id));
  }
}

TEST_F(BuffersGl, AppendingPastTheEndFlushesTheQueueFirst) {
  const int id = IRS->CreateVB("ring_flush", 4 * 20, kVertexT, true);
  ASSERT_GE(id, 0);
  int first = 0, stamp = 0;
  ASSERT_NE(IRS->AppendVB(id, 3, &first, &stamp), nullptr);
  IRS->UnlockVB(id);

  // Empties the queue so that the next allocated call is its first slot, whose address the later
  // checks compare with.
  IRS->FlushDrawCalls();
  DrawCall* queued = IRS->AllocDrawCall();
  ASSERT_NE(IRS->AppendVB(id, 1, &first, &stamp), nullptr);  // fits: the queue stays
  IRS->UnlockVB(id);
  // Queued calls lie next to each other, so the next slot shows that the first call is still
  // waiting.
  EXPECT_EQ(IRS->AllocDrawCall(), queued + 1);
  ASSERT_NE(IRS->AppendVB(id, 1, &first, &stamp), nullptr);  // wraps: the queue is executed first
  IRS->UnlockVB(id);
  EXPECT_EQ(first, 0);
  // Getting the first slot again proves that the queue was emptied. Without that flush, waiting
  // draws would read vertices the wrapped append had overwritten.
  EXPECT_EQ(IRS->AllocDrawCall(), queued);
  IRS->FlushDrawCalls();
  IRS->DeleteVB(id);
}

TEST_F(BuffersGl, ARefusedLockLeavesPositionAndStampsAsTheyWere) {
  observed::ObservedDevice observedDevice(rs);
  // Must be set before the buffers are created, as the simulated lock failures act on wrapped
  // buffers.
  observedDevice.wrapBuffers = true;
  for (const RingKind& kind : RingKinds()) {
    SCOPED_TRACE(kind.name);
    const int id = kind.create();
    ASSERT_GE(id, 0);
    int first = -1, s1 = 0, s2 = 0;
    ASSERT_NE(kind.append(id, 8, &first, &s1), nullptr);
    kind.unlock(id);

    engine_test::LogCapture log;
    observed::FailBufferLocks = true;
    EXPECT_EQ(kind.append(id, 1, &first, &s2), nullptr);  // within the room
    // The position is 8 of 10, so five elements need a wrap. The failed lock must not leave the
    // ring at the front or its stamps invalid.
    EXPECT_EQ(kind.append(id, 5, &first, &s2), nullptr);  // would wrap and discard
    observed::FailBufferLocks = false;
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // The expected text contains the source line that reports the failure, so moving that line in
    // either file requires changing the number here.
    const std::string source = kind.name[0] == 'v' ? "d3dVertexBuffer.cpp Line:  114" : "d3dIndexBuffer.cpp Line:  125";
    EXPECT_EQ(lines[0].rfind("Error    | File: " + source + " | ", 0), 0u) << lines[0];

    EXPECT_TRUE(kind.stampValid(id, s1));
    ASSERT_NE(kind.append(id, 2, &first, &s2), nullptr);
    // Two elements fit exactly behind the eight already there, and the stamp is the direct
    // successor of s1: neither refusal had any lasting effect.
    EXPECT_EQ(first, 8);
    EXPECT_EQ(s2, s1 + 1);
    kind.unlock(id);
    kind.remove(id);
  }
}

// ---- Strides and binding ----

TEST_F(BuffersGl, ANewStrideMovesThePositionToTheNextWholeVertex) {
  // 640 bytes make 32 vertices of 20 bytes or 20 of 32, so the capacity reveals which stride is in
  // force.
  const int id = IRS->CreateVB("stride_vertices", 640, -1, true);
  ASSERT_GE(id, 0);
  IVertexBuffer* vb = rs->VertexBufferAt(id);
  int first = -1, stamp = 0;
  // Without a format the buffer has no stride: nothing fits.
  EXPECT_EQ(vb->GetCapacity(), 0);
  EXPECT_EQ(IRS->LockVB(id, 0, 1, &stamp), nullptr);
  EXPECT_EQ(IRS->AppendVB(id, 1, &first, &stamp), nullptr);

  ASSERT_TRUE(IRS->SetVB(id, kVertexT, 0, 1));
  EXPECT_EQ(vb->GetCapacity(), 32);
  ASSERT_NE(IRS->AppendVB(id, 3, &first, &stamp), nullptr);
  IRS->UnlockVB(id);
  EXPECT_EQ(vb->GetPosition(), 3);

  ASSERT_TRUE(IRS->SetVB(id, kVertex2t, 0, 1));  // 60 bytes written: the next 32-byte vertex is number 2
  // 60 / 32 rounded up is 2, so writing resumes at byte 64. Rounding down would resume at byte 32
  // and overwrite vertices already written.
  EXPECT_EQ(vb->GetPosition(), 2);
  EXPECT_EQ(vb->GetCapacity(), 20);
  EXPECT_EQ(vb->GetUserData(), kVertex2t);
  ASSERT_NE(IRS->AppendVB(id, 1, &first, &stamp), nullptr);
  IRS->UnlockVB(id);
  EXPECT_EQ(first, 2);

  // The device reads the buffer with the new stride, through the format's fixed-function code.
  IDirect3DVertexBuffer9* bound = nullptr;
  // Starts at 1 so that the 0 expected below must have been written by the device.
  UINT offset = 1, stride = 0;
  ASSERT_EQ(device->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
  EXPECT_EQ(bound, dynamic_cast<VertexBufferDX9*>(vb)->GetD3DBuffer());
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(stride, 32u);
  // GetStreamSource adds a reference to the buffer it returns, which has to be given back or the
  // buffer would outlive its deletion.
  if (bound) bound->Release();
  DWORD fvf = 0;
  device->GetFVF(&fvf);
  EXPECT_EQ(fvf, 0x242u);

  // Format -1 takes the one last used; a format without a code binds its device declaration.
  ASSERT_TRUE(IRS->SetVB(id, -1, 0, 1));
  EXPECT_EQ(vb->GetUserData(), kVertex2t);
  EXPECT_EQ(vb->GetPosition(), 3);  // the same stride: the position stays
  ASSERT_TRUE(IRS->SetVB(id, int(VertexFormat::VertexNTB), 0, 1));
  IDirect3DVertexDeclaration9* declaration = nullptr;
  device->GetVertexDeclaration(&declaration);
  EXPECT_EQ(declaration, rs->VertexFormatAt(int(VertexFormat::VertexNTB))->object);
  if (declaration) declaration->Release();

  // A frequency above 1 makes the stream instance data; 1 leaves that as it was.
  ASSERT_TRUE(IRS->SetVB(id, kVertexT, 1, 3));
  UINT frequency = 0;
  device->GetStreamSourceFreq(1, &frequency);
  EXPECT_EQ(frequency, D3DSTREAMSOURCE_INSTANCEDATA | 3u);
  ASSERT_TRUE(IRS->SetVB(id, kVertexT, 1, 1));
  device->GetStreamSourceFreq(1, &frequency);
  EXPECT_EQ(frequency, D3DSTREAMSOURCE_INSTANCEDATA | 3u);
  // Neither SetVB call clears the instancing of stream 1, so it is undone here by hand; later
  // draws on this device would otherwise inherit it. The stream is also unbound before its buffer
  // is deleted.
  device->SetStreamSourceFreq(1, 1);
  device->SetStreamSource(1, nullptr, 0, 0);
  IRS->DeleteVB(id);
}

TEST_F(BuffersGl, IdsAndFormatsThatNameNothingAreRefused) {
  // Has no format yet, which the format checks in the second half rely on.
  const int fresh = IRS->CreateVB("refusals", 640, -1, true);
  ASSERT_GE(fresh, 0);
  const int deleted = IRS->CreateVB("refusals_deleted", 64, kVertexT, false);
  ASSERT_GE(deleted, 0);
  IRS->DeleteVB(deleted);
  int first = 0, stamp = 0;
  // The ids are negative, far beyond the table, or freed. The same numbers go to the index buffer
  // calls, so the freed vertex buffer id must not be the id of a live index buffer.
  for (int id : {-1, -1000, 100000, deleted}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(IRS->LockVB(id, 0, 1, &stamp), nullptr);
    EXPECT_EQ(IRS->AppendVB(id, 1, &first, &stamp), nullptr);
    // A stamp counts as valid when the id names nothing, so a caller cannot use this check to
    // learn whether the buffer exists.
    EXPECT_TRUE(IRS->IsVBStampValid(id, stamp));
    EXPECT_FALSE(IRS->DeleteVB(id));
    EXPECT_FALSE(IRS->SetVB(id, kVertexT, 0, 1));
    IRS->UnlockVB(id);
    EXPECT_EQ(IRS->LockIB(id, 0, 1, &stamp), nullptr);
    EXPECT_EQ(IRS->AppendIB(id, 1, &first, &stamp), nullptr);
    EXPECT_TRUE(IRS->IsIBStampValid(id, stamp));
    EXPECT_FALSE(IRS->DeleteIB(id));
    EXPECT_FALSE(IRS->SetIB(id));
    IRS->UnlockIB(id);
  }
  // Formats: none yet to fall back on, beyond the table, or without a stride (binds nothing).
  IDirect3DVertexBuffer9* before = nullptr;
  UINT offset = 0, stride = 0;
  // Unbinds stream 0 first, so that a refused SetVB which still bound its buffer would show up
  // below.
  device->SetStreamSource(0, nullptr, 0, 0);
  for (int format : {-1, -5, 100000, int(VertexFormat::Unknown)}) {
    SCOPED_TRACE(format);
    EXPECT_FALSE(IRS->SetVB(fresh, format, 0, 1));
  }
  device->GetStreamSource(0, &before, &offset, &stride);
  EXPECT_EQ(before, nullptr);
  // A refused format is not remembered, so a later SetVB with -1 would still have nothing to fall
  // back on.
  EXPECT_EQ(rs->VertexBufferAt(fresh)->GetUserData(), -1);
  EXPECT_EQ(IRS->CreateVB("bad_format", 64, 100000, false), -1);
  // The failed creation must not leave its name in the table, or a retry would find an entry
  // without a buffer.
  EXPECT_EQ(IRS->FindVB("bad_format"), -1);
  EXPECT_EQ(IRS->CreateVB(nullptr, 64, -1, false), -1);
  EXPECT_EQ(IRS->CreateIB(nullptr, 64, 0, false), -1);
  IRS->DeleteVB(fresh);
}

TEST_F(BuffersGl, CreationFailuresAreLoggedAndEnterNothing) {
  // One table serves both kinds: format is the vertex format for vertex buffers and the index
  // format for index buffers, where 2 is neither of the two accepted values 0 and 1.
  const struct {
    const char* name;
    bool vertices;
    int size;
    int format;
    bool dynamic;
    const char* line;
  } cases[] = {
      {"ib_format_2", false, 64, 2, false, "Could not create static index buffer. Name: ib_format_2, Size: 64"},
      {"ib_empty", false, 0, 0, true, "Could not create dynamic index buffer. Name: ib_empty, Size: 0"},
      {"vb_empty", true, 0, -1, true, "Could not create dynamic vertex buffer. Name: vb_empty, Size: 0"},
      {"vb_negative", true, -20, kVertexT, false,
       "Could not create static vertex buffer. Name: vb_negative, Size: -20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine_test::LogCapture log;
    const int id = c.vertices ? IRS->CreateVB(c.name, c.size, c.format, c.dynamic)
                              : IRS->CreateIB(c.name, c.size, c.format, c.dynamic);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(c.vertices ? IRS->FindVB(c.name) : IRS->FindIB(c.name), -1);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    // Compares the first line alone, as further lines may follow it.
    EXPECT_EQ(lines[0], std::string("Error    | ") + c.line);
  }
}

TEST_F(BuffersGl, NamesAreUniqueAndDeletedEntriesAreReused) {
  const int a = IRS->CreateVB("reuse_a", 64, kVertexT, false);
  ASSERT_GE(a, 0);
  // The new size, format and dynamic flag are all ignored here, so a caller that needs different
  // ones must delete the buffer first.
  EXPECT_EQ(IRS->CreateVB("REUSE_A", 4096, -1, true), a);  // the existing buffer, as it is
  EXPECT_EQ(rs->VertexBufferAt(a)->GetSizeBytes(), 64);
  // DeleteVB returns false although it does delete, as the next two checks show; the result does
  // not tell success from failure.
  EXPECT_FALSE(IRS->DeleteVB(a));
  EXPECT_EQ(rs->VertexBufferAt(a), nullptr);
  EXPECT_EQ(IRS->FindVB("reuse_a"), -1);
  // The freed entry is handed out again, so an id kept after the deletion can come to name a
  // different buffer.
  EXPECT_EQ(IRS->CreateVB("reuse_b", 64, kVertexT, false), a);

  const int i = IRS->CreateIB("reuse_i", 64, 1, false);
  ASSERT_GE(i, 0);
  // 64 bytes / 4 bytes per index.
  EXPECT_EQ(rs->IndexBufferAt(i)->GetCapacity(), 16);  // 32-bit indices
  EXPECT_EQ(IRS->CreateIB("Reuse_I", 8, 0, true), i);
  IRS->DeleteIB(i);
  EXPECT_EQ(IRS->CreateIB("reuse_j", 64, 0, false), i);
  IRS->DeleteIB(i);
  IRS->DeleteVB(a);
}

// ---- Discarding and device loss ----

TEST_F(BuffersGl, DiscardingStaticBuffersSparesQuadsAndTheDynamicOnes) {
  const int staticVB = IRS->FindVB("SharedStatic"), dynamicVB = IRS->FindVB("SharedDynamic");
  const int staticIB = IRS->FindIB("SharedStatic"), dynamicIB = IRS->FindIB("SharedDynamic");
  const int quads = IRS->FindIB("Quads");
  // Both shared vertex buffers need a stride before they can be locked or appended to.
  ASSERT_TRUE(IRS->SetVB(staticVB, kVertexT, 0, 1));
  ASSERT_TRUE(IRS->SetVB(dynamicVB, kVertexT, 0, 1));
  int first = 0, sStaticVB = 0, sDynamicVB = 0, sStaticIB = 0, sDynamicIB = 0, sQuads = 0;
  ASSERT_NE(IRS->LockVB(staticVB, 0, 3, &sStaticVB), nullptr);
  IRS->UnlockVB(staticVB);
  ASSERT_NE(IRS->AppendVB(dynamicVB, 3, &first, &sDynamicVB), nullptr);
  IRS->UnlockVB(dynamicVB);
  ASSERT_NE(IRS->LockIB(staticIB, 0, 3, &sStaticIB), nullptr);
  IRS->UnlockIB(staticIB);
  ASSERT_NE(IRS->AppendIB(dynamicIB, 3, &first, &sDynamicIB), nullptr);
  IRS->UnlockIB(dynamicIB);
  // Locks without writing, so the quad pattern other draws depend on stays as it is; the aim is
  // just to get a stamp.
  ASSERT_NE(IRS->LockIB(quads, 0, 6, &sQuads), nullptr);
  IRS->UnlockIB(quads);

  const int count = IRS->DiscardStaticBuffers();
  // The result is greater than each of the index buffer ids and names no index buffer itself, as
  // expected of the length of the index buffer table.
  EXPECT_GT(count, std::max({staticIB, dynamicIB, quads}));
  EXPECT_EQ(rs->IndexBufferAt(count), nullptr);
  // An invalid stamp tells the owner of static data to write it again.
  EXPECT_FALSE(IRS->IsVBStampValid(staticVB, sStaticVB));
  EXPECT_FALSE(IRS->IsIBStampValid(staticIB, sStaticIB));
  // Quads is static too but must be spared: drawing code uses it without ever writing its indices,
  // so nobody would refill it.
  EXPECT_TRUE(IRS->IsIBStampValid(quads, sQuads));
  EXPECT_TRUE(IRS->IsVBStampValid(dynamicVB, sDynamicVB));
  EXPECT_TRUE(IRS->IsIBStampValid(dynamicIB, sDynamicIB));
  EXPECT_EQ(rs->VertexBufferAt(staticVB)->GetPosition(), 0);
}

TEST_F(BuffersGl, AResetInvalidatesWhatTheDeviceLostAndKeepsManagedData) {
  const int dynamicVB = IRS->FindVB("SharedDynamic"), staticVB = IRS->FindVB("SharedStatic");
  const int dynamicIB = IRS->FindIB("SharedDynamic");
  const int ownStatic = IRS->CreateVB("reset_static", 20 * 16, kVertexT, false);
  ASSERT_GE(ownStatic, 0);
  ASSERT_TRUE(IRS->SetVB(dynamicVB, kVertexT, 0, 1));
  ASSERT_TRUE(IRS->SetVB(staticVB, kVertexT, 0, 1));
  int first = 0, sDynamicVB = 0, sStaticVB = 0, sOwn = 0, sDynamicIB = 0;
  ASSERT_NE(IRS->AppendVB(dynamicVB, 3, &first, &sDynamicVB), nullptr);
  IRS->UnlockVB(dynamicVB);
  ASSERT_NE(IRS->LockVB(staticVB, 0, 3, &sStaticVB), nullptr);
  IRS->UnlockVB(staticVB);
  // Vertex 2 of 20 bytes begins at byte 40, the offset read back from the device after the reset.
  auto* own = static_cast<float*>(IRS->LockVB(ownStatic, 2, 1, &sOwn));
  ASSERT_NE(own, nullptr);
  own[0] = 1.25f;
  IRS->UnlockVB(ownStatic);
  ASSERT_NE(IRS->AppendIB(dynamicIB, 3, &first, &sDynamicIB), nullptr);
  IRS->UnlockIB(dynamicIB);
  // Kept for comparing addresses: after the reset the managed buffer must be the same object, not
  // a new one with copied contents.
  IDirect3DVertexBuffer9* managedBefore = dynamic_cast<VertexBufferDX9*>(rs->VertexBufferAt(ownStatic))->GetD3DBuffer();

  ASSERT_TRUE(IRS->BeginFrame());
  // With 1 the device stays lost for one more BeginFrame than with 0, so two calls return false
  // before a frame opens.
  platform::d3d::SimulateDeviceLost(1);
  IRS->EndFrame();
  // EndFrame is where the loss is noticed.
  ASSERT_TRUE(rs->deviceLost);
  EXPECT_FALSE(IRS->BeginFrame());  // lost
  EXPECT_FALSE(IRS->BeginFrame());  // reset
  ASSERT_TRUE(IRS->BeginFrame());

  // Dynamic buffers were made again, empty: nothing written before is there.
  EXPECT_FALSE(IRS->IsVBStampValid(dynamicVB, sDynamicVB));
  EXPECT_FALSE(IRS->IsIBStampValid(dynamicIB, sDynamicIB));
  EXPECT_NE(dynamic_cast<VertexBufferDX9*>(rs->VertexBufferAt(dynamicVB))->GetD3DBuffer(), nullptr);
  EXPECT_EQ(rs->VertexBufferAt(dynamicVB)->GetPosition(), 0);
  // Managed buffers kept their data and their stamps.
  EXPECT_TRUE(IRS->IsVBStampValid(staticVB, sStaticVB));
  EXPECT_TRUE(IRS->IsVBStampValid(ownStatic, sOwn));
  auto* ownBuffer = dynamic_cast<VertexBufferDX9*>(rs->VertexBufferAt(ownStatic))->GetD3DBuffer();
  EXPECT_EQ(ownBuffer, managedBefore);
  void* data = nullptr;
  // Locks the 4 bytes at offset 40, the first float of vertex 2.
  ASSERT_EQ(ownBuffer->Lock(40, 4, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(*static_cast<float*>(data), 1.25f);
  ownBuffer->Unlock();

  // The dynamic vertex buffer takes its stride again from the next SetVB and appends from the front.
  ASSERT_TRUE(IRS->SetVB(dynamicVB, kVertexT, 0, 1));
  int again = 0;
  ASSERT_NE(IRS->AppendVB(dynamicVB, 2, &first, &again), nullptr);
  IRS->UnlockVB(dynamicVB);
  // Starts at 0, not behind the three vertices appended before the loss.
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(IRS->IsVBStampValid(dynamicVB, again));
  IRS->EndFrame();
  IRS->DeleteVB(ownStatic);
}

// ---- Drawing from the buffers ----

TEST_F(BuffersGl, QuadsAreDrawnThroughTheSharedQuadIndicesAfterAReset) {
  ResetAndBeginPlainFrame(device);
  if (HasFatalFailure()) return;
  const int vb = IRS->FindVB("SharedDynamic");
  ASSERT_TRUE(IRS->SetVB(vb, kVertexTnL, 0, 1));
  int first = -1, stamp = 0;
  // Eight vertices are two quads of four corners each, taken in one append so that both lie next
  // to each other.
  auto* v = static_cast<TnLVertex*>(IRS->AppendVB(vb, 8, &first, &stamp));
  ASSERT_NE(v, nullptr);
  render_test::QuadCorners(v, 8, 8, 24, 24, 0xFFFF0000u);
  render_test::QuadCorners(v + 4, 40, 8, 56, 24, 0xFF00FF00u);
  IRS->UnlockVB(vb);
  // No index buffer is set and the index arguments are 0, so the picture depends on the shared
  // quad indices: 0 1 2 2 1 3 draws the first quad, 4 5 6 6 5 7 the second, both counted from the
  // first appended vertex.
  IRS->DrawPrimitive(first, 8, 0, 0, 7);

  render_test::BackBuffer pixels(device);
  ASSERT_TRUE(pixels.Valid());
  EXPECT_TRUE(Near(pixels.At(8, 8), 0xFF0000));
  EXPECT_TRUE(Near(pixels.At(23, 23), 0xFF0000));
  EXPECT_TRUE(Near(pixels.At(40, 8), 0x00FF00));
  EXPECT_TRUE(Near(pixels.At(55, 23), 0x00FF00));
  // Lies in the gap between the quads; wrong indices that joined corners of both would colour it.
  EXPECT_TRUE(Near(pixels.At(30, 16), 0x000000));
  // Lies directly below the red quad, whose bottom edge at y = 24 is not drawn.
  EXPECT_TRUE(Near(pixels.At(16, 24), 0x000000));
  IRS->EndFrame();
}

}  // namespace
