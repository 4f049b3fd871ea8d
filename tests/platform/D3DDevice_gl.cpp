// The Direct3D-shaped device drawing on OpenGL: frames, conventions (pixel centres, texture origin,
// winding, depth range, row-vector matrices), textures and locks, render targets, lost devices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/d3d/D3D9.h"
#include "platform/win/Window.h"
#include "support/GlDevice.h"

namespace {

// The tests write coordinates such as 63.5 and 64 as literals, so they count on a target 64 pixels
// on a side.
constexpr UINT kSize = testing_support::GlDeviceTest::kSize;

// A window class needs a procedure. This one hands each message to the default handling, which is
// enough for a window that only serves to create a device.
LRESULT CALLBACK_Default(HWND w, UINT m, WPARAM wp, LPARAM lp) { return platform::DefWindowProc(w, m, wp, lp); }

// Positions are already in target pixels, so no matrix applies to them, and rhw = 1 means no
// perspective. The member order must follow the vertex format below, because the device reads the
// raw bytes with sizeof as the stride.
struct RhwVertex {
  float x, y, z, rhw;
  DWORD color;
};
constexpr DWORD kRhwFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Carries no colour: the device then takes the diffuse colour as white, and the default modulate
// leaves the texel as it is.
struct TexVertex {
  float x, y, z, rhw;
  float u, v;
};
constexpr DWORD kTexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// Positions here go through the world, view and projection matrices, unlike those of RhwVertex.
struct Vertex {
  float x, y, z;
  DWORD color;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

using testing_support::NearColour;

// The base fixture supplies the device, its window and present parameters, and the ReadBack and At
// helpers that the tests use to look at single pixels.
class Device : public testing_support::GlDeviceTest {
 protected:
  Device() : GlDeviceTest("DeviceTest", "device") {}

  // Each call is a scene of its own, so it must not be used between BeginScene and EndScene. The
  // primitive count has to fit the vertices: three of a list make 1, four of a strip make 2. A
  // failed ASSERT leaves only this helper, and the calling test runs on.
  void DrawRhw(D3DPRIMITIVETYPE type, const std::vector<RhwVertex>& v, UINT primitives) {
    ASSERT_EQ(device->SetFVF(kRhwFvf), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(type, primitives, v.data(), sizeof(RhwVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
  }
};

TEST_F(Device, ClearCoversTheViewportOnly) {
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  // X 8 with width 16 covers columns 8 to 23, and Y 4 with height 10 covers rows 4 to 13. The
  // checks below take two opposite corners inside and the nearest pixels just outside.
  D3DVIEWPORT9 vp{8, 4, 16, 10, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  // With no rectangles given, the clear is bounded by the viewport, so the black from the first
  // clear must remain around it.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080, 1.0f, 0), D3D_OK);
  std::vector<DWORD> px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 8, 4), 0xFF204080));
  EXPECT_TRUE(NearColour(At(px, 23, 13), 0xFF204080));
  EXPECT_TRUE(NearColour(At(px, 7, 4), 0xFF000000));
  EXPECT_TRUE(NearColour(At(px, 24, 13), 0xFF000000));
  EXPECT_TRUE(NearColour(At(px, 8, 14), 0xFF000000));
}

TEST_F(Device, ColouredTriangleKeepsVertexColoursAndTopLeftOrigin) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  // A clockwise triangle covering the top-left half of the target, red everywhere.
  DrawRhw(D3DPT_TRIANGLELIST,
          {{-0.5f, -0.5f, 0.5f, 1, 0xFFFF0000}, {63.5f, -0.5f, 0.5f, 1, 0xFFFF0000}, {-0.5f, 63.5f, 0.5f, 1, 0xFFFF0000}},
          1);
  // The long edge runs along x + y = 63. Pixel (10, 40) sums to 50 and is covered; (50, 50) sums
  // to 100 and keeps the clear colour.
  std::vector<DWORD> px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 0, 0), 0xFFFF0000));
  EXPECT_TRUE(NearColour(At(px, 10, 40), 0xFFFF0000));
  EXPECT_TRUE(NearColour(At(px, 63, 63), 0xFF000000));
  EXPECT_TRUE(NearColour(At(px, 50, 50), 0xFF000000));
}

TEST_F(Device, OnePixelQuadLandsOnExactlyOnePixel) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Pixel centres are at integer coordinates: the square from (10, 20) to (11, 21) holds one centre.
  DrawRhw(D3DPT_TRIANGLESTRIP,
          {{10, 20, 0, 1, 0xFFFFFFFF}, {11, 20, 0, 1, 0xFFFFFFFF}, {10, 21, 0, 1, 0xFFFFFFFF}, {11, 21, 0, 1, 0xFFFFFFFF}},
          2);
  std::vector<DWORD> px = ReadBack();
  // Counting the lit pixels over the whole target catches a quad that spills into a neighbour as
  // well as one that is shifted. The centre (10, 20) lies on the top and left edges, which own
  // their pixels; centres on the right and bottom edges belong to the next shape.
  int lit = 0;
  for (int y = 0; y < static_cast<int>(kSize); ++y)
    for (int x = 0; x < static_cast<int>(kSize); ++x)
      if (At(px, x, y) != 0xFF000000) {
        ++lit;
        EXPECT_EQ(x, 10);
        EXPECT_EQ(y, 20);
      }
  EXPECT_EQ(lit, 1);
}

TEST_F(Device, TexturedQuadMapsTexelsOneToOneWithTheirTopRowFirst) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  DWORD* row0 = static_cast<DWORD*>(lr.pBits);
  // Pitch is counted in bytes, so the step to the next row is made on a byte pointer. Adding it to
  // a DWORD pointer would go four times too far.
  DWORD* row1 = reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + lr.Pitch);
  row0[0] = 0xFFFF0000;
  row0[1] = 0xFF00FF00;
  row1[0] = 0xFF0000FF;
  row1[1] = 0xFFFFFFFF;
  ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
  ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // The classic full-target quad: corners half a pixel out so that texel centres meet pixel centres.
  TexVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {63.5f, -0.5f, 0, 1, 1, 0}, {-0.5f, 63.5f, 0, 1, 0, 1},
                       {63.5f, 63.5f, 0, 1, 1, 1}};
  ASSERT_EQ(device->SetFVF(kTexFvf), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex)), D3D_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  // Each of the 2 x 2 texels covers 32 x 32 pixels. Pixel 31 samples u = 31.5 / 64, just below one
  // half, and pixel 32 samples 32.5 / 64, just above it, so the colour must change exactly between
  // them under the default point filter.
  std::vector<DWORD> px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 0, 0), 0xFFFF0000));
  EXPECT_TRUE(NearColour(At(px, 63, 0), 0xFF00FF00));
  EXPECT_TRUE(NearColour(At(px, 0, 63), 0xFF0000FF));
  EXPECT_TRUE(NearColour(At(px, 63, 63), 0xFFFFFFFF));
  EXPECT_TRUE(NearColour(At(px, 31, 31), 0xFFFF0000));
  EXPECT_TRUE(NearColour(At(px, 32, 32), 0xFFFFFFFF));
  // The device's binding does not show in the count that Release returns, so the texture is
  // unbound first to let the device give it up too.
  device->SetTexture(0, nullptr);
  EXPECT_EQ(tex->Release(), 0u);
}

TEST_F(Device, CounterClockwiseTrianglesAreCulledByDefault) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // With y pointing down, right and then down-left is clockwise on the screen. The second triangle
  // goes down first and is counter-clockwise.
  std::vector<RhwVertex> cw = {{0, 0, 0, 1, 0xFF00FF00}, {32, 0, 0, 1, 0xFF00FF00}, {0, 32, 0, 1, 0xFF00FF00}};
  std::vector<RhwVertex> ccw = {{40, 40, 0, 1, 0xFFFF0000}, {40, 63, 0, 1, 0xFFFF0000}, {63, 40, 0, 1, 0xFFFF0000}};
  DrawRhw(D3DPT_TRIANGLELIST, cw, 1);
  DrawRhw(D3DPT_TRIANGLELIST, ccw, 1);
  std::vector<DWORD> px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 5, 5), 0xFF00FF00));
  EXPECT_TRUE(NearColour(At(px, 45, 45), 0xFF000000));
  // The same vertices now have to appear. This shows that the triangle was missing above because
  // of its winding and not because it was placed wrongly.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  DrawRhw(D3DPT_TRIANGLELIST, ccw, 1);
  px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 45, 45), 0xFFFF0000));
}

TEST_F(Device, RowVectorTransformsPlaceGeometry) {
  // Lighting is on by default and would compute a colour from material and lights, and these
  // vertices have no normals. Switched off, the vertex colour is used.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  // The strip is laid out with y up, which makes its first triangle counter-clockwise on the
  // screen. The default culling would drop it.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  // Orthographic projection of x in [0, 64] and y in [0, 64] (y up) onto the target, z kept in [0, 1].
  D3DMATRIX proj{{{2.0f / 64, 0, 0, 0}, {0, 2.0f / 64, 0, 0}, {0, 0, 1, 0}, {-1, -1, 0, 1}}};
  // The translation of a row-vector matrix lies in its last row.
  D3DMATRIX world{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {32, 32, 0, 1}}};
  // Traced for the corner (0, 0): the world matrix moves it to (32, 32), and 32 * 2 / 64 - 1 gives
  // 0, the middle of the target. The corner (16, 16) becomes (48, 48) and then 0.5, which is
  // column 48 and, counted from the top, row 16.
  D3DMATRIX identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  device->SetTransform(D3DTS_PROJECTION, &proj);
  device->SetTransform(D3DTS_VIEW, &identity);
  device->SetTransform(D3DTS_WORLD, &world);
  Vertex v[4] = {{0, 0, 0.5f, 0xFF0000FF}, {16, 0, 0.5f, 0xFF0000FF}, {0, 16, 0.5f, 0xFF0000FF}, {16, 16, 0.5f, 0xFF0000FF}};
  device->SetFVF(kFvf);
  device->BeginScene();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
  device->EndScene();
  std::vector<DWORD> px = ReadBack();
  // World x 32..48 and y 32..48 (y up) are columns 32..47 and rows 16..31.
  EXPECT_TRUE(NearColour(At(px, 33, 17), 0xFF0000FF));
  EXPECT_TRUE(NearColour(At(px, 46, 30), 0xFF0000FF));
  // Row 33 lies just below the quad's lowest row, 31, so a quad placed with y down would be caught
  // here.
  EXPECT_TRUE(NearColour(At(px, 33, 33), 0xFF000000));
  EXPECT_TRUE(NearColour(At(px, 10, 20), 0xFF000000));
}

TEST_F(Device, DepthRunsFromZeroToOneAndTheNearerSurfaceWins) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  // Covers the whole target at one depth, so any sampled pixel tells which of the draws won.
  auto quad = [](float z, DWORD c) {
    return std::vector<RhwVertex>{{0, 0, z, 1, c}, {64, 0, z, 1, c}, {0, 64, z, 1, c}, {64, 64, z, 1, c}};
  };
  DrawRhw(D3DPT_TRIANGLESTRIP, quad(0.2f, 0xFF00FF00), 2);
  // The farther quad is drawn second on purpose: without a depth test the later draw would win and
  // the pixel would be red.
  DrawRhw(D3DPT_TRIANGLESTRIP, quad(0.8f, 0xFFFF0000), 2);
  std::vector<DWORD> px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 20, 20), 0xFF00FF00));
  // Depth 0 is the near plane and still drawn.
  DrawRhw(D3DPT_TRIANGLESTRIP, quad(0.0f, 0xFF0000FF), 2);
  // 0.0 passes against the stored 0.2. A mapping that left depth in OpenGL's range of -1 to 1, or
  // clipped at the near plane, could lose this quad.
  px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 20, 20), 0xFF0000FF));
}

TEST_F(Device, AlphaBlendingAndAlphaTestFollowTheirStates) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
  // Vertex alpha reaches the blend once the alpha operation takes the diffuse colour.
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  // The source is weighted by its alpha and the target by the rest. Alpha 0x80 is 128 / 255, so
  // red becomes 128 (0x80) and the blue already there becomes 127 (0x7F).
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  DrawRhw(D3DPT_TRIANGLESTRIP,
          {{0, 0, 0, 1, 0x80FF0000}, {32, 0, 0, 1, 0x80FF0000}, {0, 64, 0, 1, 0x80FF0000}, {32, 64, 0, 1, 0x80FF0000}}, 2);
  // Blending is off for the second half, so a pixel that passed the alpha test would be plain
  // white. Blue there can only mean that it was rejected.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  // The vertices have alpha 0x80, which is below 0x90, so the greater-or-equal comparison fails
  // for the right half.
  device->SetRenderState(D3DRS_ALPHAREF, 0x90);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  DrawRhw(D3DPT_TRIANGLESTRIP,
          {{32, 0, 0, 1, 0x80FFFFFF}, {64, 0, 0, 1, 0x80FFFFFF}, {32, 64, 0, 1, 0x80FFFFFF}, {64, 64, 0, 1, 0x80FFFFFF}},
          2);
  std::vector<DWORD> px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 10, 10), 0xFF80007F));
  EXPECT_TRUE(NearColour(At(px, 50, 10), 0xFF0000FF));
}

// Locks hand out the texture's memory with its real pitch; an unlock sends what was written.
TEST_F(Device, LockedPixelsRoundTripThroughTheDeviceWithTheirPitch) {
  struct Case {
    D3DFORMAT format;
    UINT width;
    INT pitch;
  };
  // The pitch is the row's bytes rounded up to a multiple of four: 5 * 4 = 20 needs no padding, 3
  // * 2 = 6 becomes 8, 3 * 3 = 9 becomes 12, and 6 * 1 becomes 8. The widths are odd ones so that
  // a device ignoring the padding would shear the second row.
  const Case cases[] = {{D3DFMT_A8R8G8B8, 5, 20}, {D3DFMT_R5G6B5, 3, 8}, {D3DFMT_R8G8B8, 3, 12}, {D3DFMT_L8, 6, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(c.width, 2, 1, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, c.pitch);
    // Clears both rows with their padding, so the only white bytes are those written to the second
    // row next.
    std::memset(lr.pBits, 0, static_cast<size_t>(lr.Pitch) * 2);
    // Every pixel of the second row white.
    std::memset(static_cast<uint8_t*>(lr.pBits) + lr.Pitch, 0xFF, static_cast<size_t>(lr.Pitch));
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
    // The clear colour is neither black nor white, so a quad that was not drawn fails both checks
    // below.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    TexVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {63.5f, -0.5f, 0, 1, 1, 0}, {-0.5f, 63.5f, 0, 1, 0, 1},
                         {63.5f, 63.5f, 0, 1, 1, 1}};
    device->SetFVF(kTexFvf);
    device->BeginScene();
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex));
    device->EndScene();
    std::vector<DWORD> px = ReadBack();
    // Alpha is masked off because the formats differ in whether they store it, and where they do,
    // the first row holds alpha 0.
    EXPECT_TRUE(NearColour(At(px, 1, 1) & 0x00FFFFFF, 0x000000));
    EXPECT_TRUE(NearColour(At(px, 62, 62) & 0x00FFFFFF, 0xFFFFFF));
    device->SetTexture(0, nullptr);
    EXPECT_EQ(tex->Release(), 0u);
  }
}

TEST_F(Device, LockingASubRectangleUpdatesOnlyIt) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  // The whole texture is first filled with opaque black, so that texels changed outside the later
  // sub-rectangle would show.
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFF000000;
  tex->UnlockRect(0);
  // Left, top, right and bottom, with the last two exclusive: columns 2 and 3, rows 1 and 2.
  RECT r{2, 1, 4, 3};
  ASSERT_EQ(tex->LockRect(0, &lr, &r, 0), D3D_OK);
  // The pitch stays that of the whole texture, 4 texels * 4 bytes = 16, and not the 8 bytes of the
  // locked part. Stepping by the locked width would write into the wrong texels.
  EXPECT_EQ(lr.Pitch, 16);
  // pBits points at (2, 1).
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFFFFFFFF;
  tex->UnlockRect(0);
  // The right edge 5 goes past the width of 4. Such a rectangle is refused as a whole, not cut to
  // fit.
  RECT outside{3, 3, 5, 4};
  EXPECT_EQ(tex->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
  device->SetTexture(0, tex);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
  TexVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {63.5f, -0.5f, 0, 1, 1, 0}, {-0.5f, 63.5f, 0, 1, 0, 1},
                       {63.5f, 63.5f, 0, 1, 1, 1}};
  device->SetFVF(kTexFvf);
  device->BeginScene();
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex));
  device->EndScene();
  // Each texel covers 16 x 16 pixels, so a pixel's texel is its position divided by 16: (40, 20)
  // gives (2, 1) and (40, 60) gives (2, 3).
  std::vector<DWORD> px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 40, 20), 0xFFFFFFFF));   // texel (2, 1)
  EXPECT_TRUE(NearColour(At(px, 60, 40), 0xFFFFFFFF));   // texel (3, 2)
  EXPECT_TRUE(NearColour(At(px, 20, 20), 0xFF000000));   // texel (1, 1)
  EXPECT_TRUE(NearColour(At(px, 40, 60), 0xFF000000));   // texel (2, 3)
  device->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(Device, RenderTargetTextureIsDrawnIntoAndReadBack) {
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  D3DLOCKED_RECT lr;
  // A render target texture cannot be locked directly. Its pixels are reached through
  // GetRenderTargetData further down.
  EXPECT_EQ(rt->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  // Keeps the original target so that it can be set again. The getter adds a reference, which is
  // released at the end.
  device->GetRenderTarget(0, &back);
  ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
  D3DVIEWPORT9 vp;
  // Setting a target also resets the viewport to that target's full size. Without this the
  // following clear and draw would use the bounds of the previous one.
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 16u);
  EXPECT_EQ(vp.Height, 8u);
  // The half alpha checks that the target stores its alpha channel, which is read back below as
  // 0x80.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80102030, 1.0f, 0);
  DrawRhw(D3DPT_TRIANGLESTRIP,
          {{0, 0, 0, 1, 0xFFFF0000}, {4, 0, 0, 1, 0xFFFF0000}, {0, 2, 0, 1, 0xFFFF0000}, {4, 2, 0, 1, 0xFFFF0000}}, 2);
  IDirect3DSurface9* mem = nullptr;
  // The copy needs a system memory surface with the same size and format as the target.
  ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &mem, nullptr), D3D_OK);
  ASSERT_EQ(device->GetRenderTargetData(level, mem), D3D_OK);
  ASSERT_EQ(mem->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  const DWORD* p = static_cast<const DWORD*>(lr.pBits);
  EXPECT_TRUE(NearColour(p[0], 0xFFFF0000));
  // The pitch is divided by 4 to count in DWORDs. The quad covers x 0 to 3 and y 0 to 1, so (3, 1)
  // is its last pixel, while (4, 0) and (0, 2) are the first ones outside.
  EXPECT_TRUE(NearColour(p[3 + 1 * (lr.Pitch / 4)], 0xFFFF0000));
  EXPECT_TRUE(NearColour(p[4], 0x80102030));
  EXPECT_TRUE(NearColour(p[2 * (lr.Pitch / 4)], 0x80102030));
  mem->UnlockRect();
  ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
  // The drawn target copied onto the back buffer, stretched to twice its size.
  RECT dst{0, 0, 32, 16};
  // Doubling turns the 4 x 2 red block into 8 x 4, so (7, 3) is its last pixel and (9, 3) already
  // shows the clear colour. Point filtering keeps the edge sharp.
  ASSERT_EQ(device->StretchRect(level, nullptr, back, &dst, D3DTEXF_POINT), D3D_OK);
  std::vector<DWORD> px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 7, 3), 0xFFFF0000));
  EXPECT_TRUE(NearColour(At(px, 9, 3) & 0x00FFFFFF, 0x102030));
  mem->Release();
  // The level shares its texture's count, so it has to be let go before the texture's own release
  // can answer 0.
  level->Release();
  back->Release();
  EXPECT_EQ(rt->Release(), 0u);
}

// A frame as the view draws it: every draw in a scene of its own, none flushed on its own. A target drawn in
// one scene is read by the next ones, drawn again and read again, and later scenes cover earlier ones; the
// back buffer and the presented frame show every scene in its order.
TEST_F(Device, ScenesOfAFrameShowInTheirOrderAndReadTheTargetAsLastDrawn) {
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  // Fills the target with one colour, then draws it over the columns [x0, x0 + 16) of the back buffer.
  auto drawThroughTarget = [&](DWORD colour, float x0) {
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    // The corners reach one pixel past the 8 x 8 target on each side, so no edge pixel keeps an
    // older colour.
    DrawRhw(D3DPT_TRIANGLESTRIP, {{-1, -1, 0, 1, colour}, {9, -1, 0, 1, colour}, {-1, 9, 0, 1, colour}, {9, 9, 0, 1, colour}},
            2);
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, rt), D3D_OK);
    const float x1 = x0 + 16;
    TexVertex quad[4] = {{x0 - 0.5f, -0.5f, 0, 1, 0, 0}, {x1 - 0.5f, -0.5f, 0, 1, 1, 0},
                         {x0 - 0.5f, 63.5f, 0, 1, 0, 1}, {x1 - 0.5f, 63.5f, 0, 1, 1, 1}};
    ASSERT_EQ(device->SetFVF(kTexFvf), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex)), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Unbinds the texture before the next call makes it the render target again, so it is not read
    // and drawn into at once.
    ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
  };
  // One target is reused for three colours. If the reads were put off until the last fill, all
  // three column groups would come out green.
  drawThroughTarget(0xFFFF0000, 0);
  drawThroughTarget(0xFF0000FF, 16);
  drawThroughTarget(0xFF00FF00, 32);
  // Sixteen one-row strips over the last quarter, each a scene of its own, each row a shade of its own.
  for (int row = 0; row < 16; ++row) {
    // Red rises by 16 with each row and blue falls by as much: row 0 is 0x0000FF, row 7 is
    // 0x70008F and row 15 is 0xF0000F. A strip drawn in the wrong place would show another row's
    // shade.
    const DWORD c = 0xFF000000u | DWORD(16 * row) << 16 | DWORD(255 - 16 * row);
    // From row - 0.5 to row + 0.5 the strip holds the centres of that one row.
    const float y0 = float(row) - 0.5f, y1 = y0 + 1;
    DrawRhw(D3DPT_TRIANGLESTRIP, {{47.5f, y0, 0, 1, c}, {63.5f, y0, 0, 1, c}, {47.5f, y1, 0, 1, c}, {63.5f, y1, 0, 1, c}},
            2);
  }
  // Samples both edges of the column groups, three of the shaded rows, and rows 16 and 63 below
  // the strips, where the first clear must still show.
  const struct {
    int x, y;
    DWORD colour;
  } expected[] = {
      {0, 0, 0xFFFF0000},   {15, 63, 0xFFFF0000}, {16, 0, 0xFF0000FF},  {31, 40, 0xFF0000FF},
      {32, 5, 0xFF00FF00},  {47, 63, 0xFF00FF00}, {48, 0, 0xFF0000FF},  {63, 7, 0xFF70008F},
      {50, 15, 0xFFF0000F}, {60, 16, 0xFF000000}, {63, 63, 0xFF000000},
  };
  std::vector<DWORD> px = ReadBack();
  for (const auto& e : expected)
    EXPECT_TRUE(NearColour(At(px, e.x, e.y), e.colour)) << e.x << "," << e.y << ": " << std::hex << At(px, e.x, e.y);
  // The presented frame is the same picture.
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // The front buffer is read as the whole display, so the receiving surface takes the size of the
  // display mode and not that of the window.
  D3DDISPLAYMODE mode;
  device->GetDisplayMode(0, &mode);
  IDirect3DSurface9* shot = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &shot, nullptr),
            D3D_OK);
  ASSERT_EQ(device->GetFrontBufferData(0, shot), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(shot->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  RECT r;
  // The picture sits at the window's place on the display, so each expected point is shifted by
  // the window's top left corner. This counts on the drawn area starting at that corner.
  platform::GetWindowRect(window, &r);
  for (const auto& e : expected) {
    const DWORD shown =
        reinterpret_cast<const DWORD*>(static_cast<const uint8_t*>(lr.pBits) + (r.top + e.y) * lr.Pitch)[r.left + e.x];
    EXPECT_TRUE(NearColour(shown, e.colour)) << e.x << "," << e.y << ": " << std::hex << shown;
  }
  // Everything is given back before the final check: the level counts on the texture, and a
  // reference left over would make its release answer more than 0.
  shot->UnlockRect();
  shot->Release();
  level->Release();
  back->Release();
  EXPECT_EQ(rt->Release(), 0u);
}

// Colour targets beyond the first: set and taken back by index, cleared with the first, refused where two
// indices would hold one surface or the sizes differ, and left alone once unset.
TEST_F(Device, ASecondTargetIsClearedWithTheFirstAndLeftAloneOnceUnset) {
  D3DCAPS9 caps;
  ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  ASSERT_GE(caps.NumSimultaneousRTs, 2u);
  // The first two textures are 16 x 8 and the third is 8 x 8, which serves only as the target of a
  // wrong size.
  IDirect3DTexture9* tex[3] = {};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(device->CreateTexture(i < 2 ? 16 : 8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &tex[i], nullptr),
              D3D_OK);
  IDirect3DSurface9* s[3] = {};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(tex[i]->GetSurfaceLevel(0, &s[i]), D3D_OK);
  IDirect3DSurface9* mem = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &mem, nullptr), D3D_OK);
  // Copies the whole target into the shared memory surface and picks one pixel. It fits only the
  // 16 x 8 targets. EXPECT is used because ASSERT cannot leave a lambda that returns a value.
  auto texel = [&](IDirect3DSurface9* target, int x, int y) {
    EXPECT_EQ(device->GetRenderTargetData(target, mem), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(mem->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const DWORD v = static_cast<const DWORD*>(lr.pBits)[y * (lr.Pitch / 4) + x];
    mem->UnlockRect();
    return v;
  };
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
  IDirect3DSurface9* got = nullptr;
  // An index with nothing set answers not found, which is different from the invalid call given
  // for a bad argument.
  EXPECT_EQ(device->GetRenderTarget(1, &got), D3DERR_NOTFOUND);

  // The first target has to be changed before the second is set: the sizes must agree, and the
  // back buffer is not 16 x 8.
  ASSERT_EQ(device->SetRenderTarget(0, s[0]), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(1, s[1]), D3D_OK);
  ASSERT_EQ(device->GetRenderTarget(1, &got), D3D_OK);
  EXPECT_EQ(got, s[1]);
  // The getter handed out a reference of its own. Left unreleased, it would make the texture's
  // last release fail the check at the end.
  got->Release();
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
  EXPECT_EQ(texel(s[0], 5, 5), 0xFF102030u);
  EXPECT_EQ(texel(s[1], 5, 5), 0xFF102030u);

  struct Refused {
    const char* what;
    DWORD index;
    IDirect3DSurface9* surface;
  };
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
  // Indices 0 and 1 hold s[0] and s[1] at this point, so the cases that repeat a surface depend on
  // that state. The device's count is itself the first index out of range.
  for (const Refused& r : {Refused{"an index past the device's count", caps.NumSimultaneousRTs, s[1]},
                           Refused{"the first target again", 1, s[0]},
                           Refused{"the second target as the first", 0, s[1]},
                           Refused{"another size", 2, s[2]},
                           Refused{"a depth surface", 2, depth},
                           Refused{"no first target", 0, nullptr}})
    EXPECT_EQ(device->SetRenderTarget(r.index, r.surface), D3DERR_INVALIDCALL) << r.what;
  depth->Release();
  // Two of the refused calls aimed at index 2. It must still be empty, so a refusal leaves nothing
  // half set.
  EXPECT_EQ(device->GetRenderTarget(2, &got), D3DERR_NOTFOUND);

  // Unset: only the first target is cleared.
  ASSERT_EQ(device->SetRenderTarget(1, nullptr), D3D_OK);
  EXPECT_EQ(device->GetRenderTarget(1, &got), D3DERR_NOTFOUND);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  EXPECT_EQ(texel(s[0], 5, 5), 0xFF00FF00u);
  // The second target keeps the colour of the earlier clear, which shows that unsetting it took it
  // out of later clears without touching its pixels.
  EXPECT_EQ(texel(s[1], 5, 5), 0xFF102030u);

  ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
  back->Release();
  mem->Release();
  // Each surface is released before its texture, because both work on one count and only the last
  // release answers 0.
  for (int i = 0; i < 3; ++i) {
    s[i]->Release();
    EXPECT_EQ(tex[i]->Release(), 0u) << i;
  }
}

// A reset device draws into its back buffer alone: a second target whose texture the caller has let go of
// (the binding keeps it, counting no reference of the caller's) does not hold the reset back and is gone
// after it; a new second target can then be set and is cleared with the back buffer.
TEST_F(Device, ASecondTargetIsGoneAfterAReset) {
  IDirect3DTexture9* tex = nullptr;
  IDirect3DSurface9* level = nullptr;
  // The size is that of the back buffer, which is still the first target, so that the second one
  // is accepted.
  ASSERT_TRUE(testing_support::MakeTargetTexture(device, kSize, kSize, &tex, &level));
  ASSERT_EQ(device->SetRenderTarget(1, level), D3D_OK);
  level->Release();
  // The count answers 0 although the device still has the surface bound at index 1: from here the
  // binding alone keeps it alive.
  EXPECT_EQ(tex->Release(), 0u);

  // One query answers lost, and the next says that the device can be reset. Reset is called only
  // after that second answer.
  platform::d3d::SimulateDeviceLost(1);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  ASSERT_EQ(device->Reset(&params), D3D_OK);
  IDirect3DSurface9* got = nullptr;
  EXPECT_EQ(device->GetRenderTarget(1, &got), D3DERR_NOTFOUND);

  // After the reset: the back buffer alone is cleared, then a new second target with it.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  EXPECT_TRUE(NearColour(At(ReadBack(), 3, 3), 0xFF0000FF));
  ASSERT_TRUE(testing_support::MakeTargetTexture(device, kSize, kSize, &tex, &level));
  ASSERT_EQ(device->SetRenderTarget(1, level), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  // Reads the new second target directly, since ReadBack is used here for the back buffer. The
  // emptiness check guards the access to its first pixel.
  const std::vector<uint32_t> second = testing_support::ReadTargetPixels(device, level);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0], 0xFFFF0000u);
  EXPECT_TRUE(NearColour(At(ReadBack(), 3, 3), 0xFFFF0000));
  // Index 1 is emptied first so that the device lets the texture go too, and not only the test.
  ASSERT_EQ(device->SetRenderTarget(1, nullptr), D3D_OK);
  level->Release();
  EXPECT_EQ(tex->Release(), 0u);
}

TEST_F(Device, SurfacesShareTheirTexturesCountAndImplicitSurfacesCountOnlyTheCaller) {
  IDirect3DTexture9* tex = nullptr;
  // A level count of 0 asks for the full chain: 4 x 4, 2 x 2 and 1 x 1 make three levels, and
  // level 2 is one texel wide.
  ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  EXPECT_EQ(tex->GetLevelCount(), 3u);
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(tex->GetSurfaceLevel(2, &s), D3D_OK);
  D3DSURFACE_DESC desc;
  s->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 1u);
  EXPECT_EQ(tex->Release(), 1u);  // the surface holds the texture
  EXPECT_EQ(s->Release(), 0u);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // The back buffer belongs to the device, so its count falls to 0 here while the device goes on
  // using it. Only references taken by the caller are counted.
  EXPECT_EQ(back->Release(), 0u);
}

// An object the caller let go of while the device still binds it, taken again through the device's getter
// and let go again: the device's count ends where it was, and so does the count of default-pool objects
// that a reset checks. The second release once gave the device back a reference it never had, freeing
// the device under its owner.
TEST_F(Device, AnObjectTakenAgainFromItsBindingAndReleasedLeavesTheDeviceCountsAsTheyWere) {
  // Release answers the count that is left, so adding a reference and dropping it reads the
  // current number without changing it.
  auto deviceRefs = [&] {
    device->AddRef();
    return device->Release();
  };
  // Each case supplies the same three steps for one kind of binding, so the loop below can check
  // them all in one way. The objects are in the default pool, which is the pool a reset checks.
  const struct {
    const char* name;
    // Makes the object, binds it and lets it go; answers false when it cannot.
    std::function<bool()> bindAndRelease;
    // Takes the bound object from the device (one reference) and lets it go.
    std::function<bool()> takeAndRelease;
    std::function<void()> unbind;
  } cases[] = {
      {"index buffer",
       [&] {
         IDirect3DIndexBuffer9* ib = nullptr;
         if (device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr) != D3D_OK) return false;
         device->SetIndices(ib);
         // The answer 0 means that the caller holds nothing more, although the object lives on
         // through its binding.
         return ib->Release() == 0u;
       },
       [&] {
         IDirect3DIndexBuffer9* ib = nullptr;
         // The getter may succeed and still give null when nothing is bound, so both are checked
         // before the release.
         if (device->GetIndices(&ib) != D3D_OK || !ib) return false;
         return ib->Release() == 0u;
       },
       [&] { device->SetIndices(nullptr); }},
      {"vertex buffer",
       [&] {
         IDirect3DVertexBuffer9* vb = nullptr;
         if (device->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr) != D3D_OK) return false;
         device->SetStreamSource(0, vb, 0, 16);
         return vb->Release() == 0u;
       },
       [&] {
         IDirect3DVertexBuffer9* vb = nullptr;
         UINT offset = 0, stride = 0;
         if (device->GetStreamSource(0, &vb, &offset, &stride) != D3D_OK || !vb) return false;
         return vb->Release() == 0u;
       },
       [&] { device->SetStreamSource(0, nullptr, 0, 0); }},
      {"texture",
       [&] {
         IDirect3DTexture9* tex = nullptr;
         // The render target usage goes with the default pool, so the texture takes part in the
         // reset's count like the other cases.
         if (device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr) !=
             D3D_OK)
           return false;
         device->SetTexture(0, tex);
         return tex->Release() == 0u;
       },
       [&] {
         IDirect3DBaseTexture9* tex = nullptr;
         if (device->GetTexture(0, &tex) != D3D_OK || !tex) return false;
         return tex->Release() == 0u;
       },
       [&] { device->SetTexture(0, nullptr); }},
      {"depth surface",
       [&] {
         IDirect3DSurface9* depth = nullptr;
         if (device->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth,
                                               nullptr) != D3D_OK)
           return false;
         // Takes the place of the depth surface that was bound before. The device's count must
         // come out the same even so.
         device->SetDepthStencilSurface(depth);
         return depth->Release() == 0u;
       },
       [&] {
         IDirect3DSurface9* depth = nullptr;
         if (device->GetDepthStencilSurface(&depth) != D3D_OK || !depth) return false;
         return depth->Release() == 0u;
       },
       [&] { device->SetDepthStencilSurface(nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read anew for each case, so the comparison is against the state just before the object is
    // made.
    const ULONG before = deviceRefs();
    ASSERT_TRUE(c.bindAndRelease());
    EXPECT_EQ(deviceRefs(), before);
    // Taking and releasing twice makes an error that adds up visible, and shows that the first
    // round did not free the bound object.
    for (int again = 0; again < 2; ++again) {
      ASSERT_TRUE(c.takeAndRelease());
      EXPECT_EQ(deviceRefs(), before);
    }
    c.unbind();
    EXPECT_EQ(deviceRefs(), before);
    // Nothing of the default pool is left over, and nothing is counted away twice: a reset is refused
    // while a default-pool object is held and accepted once it is let go.
    D3DPRESENT_PARAMETERS p = params;
    // A copy is passed because a reset may write the values it chose back into the parameters. The
    // fixture's own set stays as it was.
    EXPECT_EQ(device->Reset(&p), D3D_OK);
    IDirect3DIndexBuffer9* held = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &held, nullptr), D3D_OK);
    p = params;
    // If a release had been counted twice, the held buffer would be cancelled out and this reset
    // would be wrongly accepted.
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    // Must be released before the next case, whose own reset would otherwise be refused.
    held->Release();
  }
}

TEST_F(Device, LostDeviceAnswersLostThenNotResetUntilReset) {
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DTexture9* managed = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  // Moved away from its default so that the check after the reset can tell whether the states were
  // set back.
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

  // The number counts the queries that still answer lost. The Present and the Reset in between do
  // not use it up: two TestCooperativeLevel calls answer lost, and the third answers not reset.
  platform::d3d::SimulateDeviceLost(2);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Reset(&params), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // Being ready for a reset is not enough to present. That works again only after Reset has
  // succeeded.
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  // Reset refuses while the caller holds default-pool objects or the device's own back buffer.
  EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
  // Drops the first obstacle. The back buffer taken next is a separate one, so each is shown to
  // block the reset by itself.
  EXPECT_EQ(rt->Release(), 0u);
  IDirect3DSurface9* back = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
  back->Release();
  // The managed texture is still held here and does not stand in the way: only the default pool
  // has to be empty.
  EXPECT_EQ(device->Reset(&params), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // States return to their defaults; managed textures survive.
  DWORD z = 0;
  device->GetRenderState(D3DRS_ZENABLE, &z);
  EXPECT_EQ(z, static_cast<DWORD>(D3DZB_TRUE));
  D3DLOCKED_RECT lr;
  // A lock that succeeds shows that the managed texture is still usable without being created
  // again.
  EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
  managed->UnlockRect(0);
  EXPECT_EQ(managed->Release(), 0u);
}

TEST_F(Device, ResetWithANewSizeMakesANewBackBuffer) {
  // Changes are made on a copy, so the fixture's parameters keep describing the original size.
  D3DPRESENT_PARAMETERS p = params;
  p.BackBufferWidth = 32;
  p.BackBufferHeight = 16;
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Height, 16u);
  back->Release();
  D3DVIEWPORT9 vp;
  device->GetViewport(&vp);
  // The viewport follows the new back buffer. The old 64-wide one would reach outside it.
  EXPECT_EQ(vp.Width, 32u);
  // Size 0 in a window takes the client area.
  p.BackBufferWidth = p.BackBufferHeight = 0;
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  // The size that was chosen is written back into the structure, so the caller can read what it
  // got.
  EXPECT_EQ(p.BackBufferWidth, kSize);
  EXPECT_EQ(p.BackBufferHeight, kSize);
}

TEST_F(Device, IndexedDrawsFromBuffersWithABaseVertex) {
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(8 * sizeof(RhwVertex), D3DUSAGE_WRITEONLY, kRhwFvf, D3DPOOL_MANAGED, &vb, nullptr),
            D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
  RhwVertex* v = static_cast<RhwVertex*>(data);
  // The first four vertices are the trap: a draw that ignored the base vertex would use them, and
  // pixel (8, 8) would stay black.
  for (int i = 0; i < 4; ++i) v[i] = RhwVertex{-100, -100, 0, 1, 0xFFFF0000};  // off screen
  v[4] = {0, 0, 0, 1, 0xFF00FF00};
  v[5] = {16, 0, 0, 1, 0xFF00FF00};
  v[6] = {0, 16, 0, 1, 0xFF00FF00};
  v[7] = {16, 16, 0, 1, 0xFF00FF00};
  vb->Unlock();
  ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
  // The indices run from 0 to 3 and the base vertex 4 moves them to 4 to 7. Both triangles are
  // clockwise, so neither is culled.
  const WORD idx[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(data, idx, sizeof(idx));
  ib->Unlock();
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->SetStreamSource(0, vb, 0, sizeof(RhwVertex));
  device->SetIndices(ib);
  device->SetFVF(kRhwFvf);
  device->BeginScene();
  // The arguments after the type are base vertex 4, lowest index 0, four vertices, first index 0
  // and two triangles. The highest vertex used is 4 + 3 = 7, the last of the eight; with base 5 it
  // would be 8, one past the end.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
  // A draw that reaches past the buffer is refused.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  device->EndScene();
  std::vector<DWORD> px = ReadBack();
  EXPECT_TRUE(NearColour(At(px, 8, 8), 0xFF00FF00));
  EXPECT_TRUE(NearColour(At(px, 20, 8), 0xFF000000));
  // The buffers are taken off the device before their last references go, so that no binding
  // outlives the test.
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  EXPECT_EQ(vb->Release(), 0u);
  EXPECT_EQ(ib->Release(), 0u);
}

// The bytes of a buffer as a read-only lock shows them.
std::vector<uint8_t> BufferBytes(IDirect3DVertexBuffer9* vb, UINT size) {
  void* data = nullptr;
  // A failed lock gives an empty vector, which cannot equal the non-empty content the callers
  // expect, so the failure shows in their comparison. Offset and size 0 lock the whole buffer.
  if (vb->Lock(0, 0, &data, D3DLOCK_READONLY) != D3D_OK) return {};
  // The bytes are copied before the unlock, because the pointer may not be used after it. The size
  // must not exceed that of the buffer.
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  vb->Unlock();
  return bytes;
}

TEST_F(Device, BufferLocksKeepTheContentOutsideWhatIsWritten) {
  // Small static buffers keep no copy in memory (their locks go through staging), dynamic and large static
  // ones do: all must show the same content through every kind of lock, and static content must outlive a
  // lost device.
  struct Case {
    const char* name;
    DWORD usage;
    D3DPOOL pool;
    UINT bytes;
  };
  // The middle case is 5 MiB, to reach the large static kind; the other two are 64 bytes. The
  // offsets used below stay under 48, so one sequence of locks serves all three.
  const Case cases[] = {{"static", D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED, 64},
                        {"large static", D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED, 5u << 20},
                        {"dynamic", D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UINT kBytes = c.bytes;
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(kBytes, c.usage, 0, c.pool, &vb, nullptr), D3D_OK);
    // A plain model of the content: each write to the buffer is repeated here and the two are
    // compared as a whole, so a stray change anywhere is noticed.
    std::vector<uint8_t> expected(kBytes, 0);
    EXPECT_EQ(BufferBytes(vb, kBytes), expected) << "a new buffer holds zeros";
    // A lock of a middle range writes only part of it: the rest of the range and of the buffer stay.
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(8, 16, &data, 0), D3D_OK);
    // The lock covers bytes 8 to 23, and the write starts 4 bytes into it and takes 8, so only
    // bytes 12 to 19 change. Bytes 8 to 11 and 20 to 23 were locked but not written and must keep
    // their zeros.
    std::memset(static_cast<uint8_t*>(data) + 4, 0xAB, 8);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    std::fill(expected.begin() + 12, expected.begin() + 20, 0xAB);
    EXPECT_EQ(BufferBytes(vb, kBytes), expected);
    // Two locks before one unlock: both writes arrive, the gap between the ranges keeps what it held.
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(vb->Lock(0, 4, &first, 0), D3D_OK);
    std::memset(first, 0x11, 4);
    // The second range is bytes 40 to 47, far from the first at 0 to 3. Sending everything from 0
    // to 47 without keeping the middle would lose the bytes at 12 to 19.
    ASSERT_EQ(vb->Lock(40, 8, &second, 0), D3D_OK);
    std::memset(second, 0x22, 8);
    EXPECT_EQ(static_cast<uint8_t*>(first)[0], 0x11) << "the first lock's bytes stay where they were handed out";
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    std::fill(expected.begin(), expected.begin() + 4, 0x11);
    std::fill(expected.begin() + 40, expected.begin() + 48, 0x22);
    EXPECT_EQ(BufferBytes(vb, kBytes), expected);
    // Read-only locks (BufferBytes takes one) change nothing.
    EXPECT_EQ(BufferBytes(vb, kBytes), expected);
    // The single unlock above ended both locks, so there is nothing left to unlock.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL) << "an unlock without a lock";
    // Only the managed buffers can go through this part: the default-pool one is still held, and a
    // reset would be refused because of it.
    if (c.pool == D3DPOOL_MANAGED) {
      platform::d3d::SimulateDeviceLost(1);
      EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
      EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
      ASSERT_EQ(device->Reset(&params), D3D_OK);
      EXPECT_EQ(BufferBytes(vb, kBytes), expected) << "a managed buffer keeps its content through a reset";
    }
    EXPECT_EQ(vb->Release(), 0u);
  }
}

TEST_F(Device, DrawingOutsideAScenefails) {
  RhwVertex v[3] = {{0, 0, 0, 1, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 1, 0}};
  device->SetFVF(kRhwFvf);
  // The vertices and format are valid, so the only ground for refusing the draw is that no scene
  // is open.
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(RhwVertex)), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  // The refused second begin leaves the first scene open, which is why the EndScene after it still
  // succeeds.
  EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(Device, FixedFunctionLightingLightsNormalsFromADirectionalLight) {
  // The position followed by the normal, in the order that the vertex format set further down
  // describes.
  struct Lit {
    float x, y, z, nx, ny, nz;
  };
  // With identity matrices throughout, positions are already clip coordinates, so corners at -1
  // and 1 fill the target and the pixel at the centre is surely covered.
  D3DMATRIX identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  device->SetTransform(D3DTS_WORLD, &identity);
  device->SetTransform(D3DTS_VIEW, &identity);
  device->SetTransform(D3DTS_PROJECTION, &identity);
  // Seen with y up, the strip's first triangle runs counter-clockwise and the default culling
  // would remove it.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  D3DMATERIAL9 m;
  m.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
  device->SetMaterial(&m);
  D3DLIGHT9 l;
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = D3DCOLORVALUE{0, 1, 0, 1};
  l.Direction = D3DVECTOR{0, 0, 1};  // shining along +z, onto surfaces facing -z
  device->SetLight(0, &l);
  device->LightEnable(0, TRUE);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Lit v[4] = {{-1, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}, {-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}};
  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  device->BeginScene();
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Lit));
  device->EndScene();
  std::vector<DWORD> px = ReadBack();
  // The light's direction is reversed before it meets the normal: (0, 0, -1) with (0, 0, -1) gives
  // 1, full strength. A white material under a green light then gives pure green. With the
  // direction not reversed the result would be negative and the surface black.
  EXPECT_TRUE(NearColour(At(px, 32, 32), 0xFF00FF00));
}

TEST_F(Device, CursorAndCapabilityQueriesAnswer) {
  D3DCAPS9 caps;
  ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
  EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_EQ(caps.MaxSimultaneousTextures, 8u);
  EXPECT_GT(device->GetAvailableTextureMem(), 0u);
  // ShowCursor answers the state before the call: hidden at first, then shown by the call just
  // made.
  EXPECT_EQ(device->ShowCursor(TRUE), FALSE);
  EXPECT_EQ(device->ShowCursor(FALSE), TRUE);
}

// ---- The Direct3D object ----

class Direct3D : public ::testing::Test {
 protected:
  // The tests use the object without checking it, so creation is asserted here; a fatal failure in
  // SetUp keeps the test body from running.
  void SetUp() override {
    d3d = platform::Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
  }
  // Answers 0 only if the test left nothing behind that refers to the object, such as a device it
  // did not release.
  void TearDown() override { EXPECT_EQ(d3d->Release(), 0u); }
  IDirect3D9* d3d = nullptr;
};

TEST_F(Direct3D, OneAdapterWithTheHardwareTypeOnly) {
  // An SDK version other than the expected one gives no object, so there is nothing to release.
  EXPECT_EQ(platform::Direct3DCreate9(31), nullptr);
  EXPECT_EQ(d3d->GetAdapterCount(), 1u);
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_NE(id.Description[0], 0);
  D3DCAPS9 caps;
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps), D3DERR_NOTAVAILABLE);
  // An adapter that does not exist is an invalid call, while an existing adapter asked for another
  // device type answers not available.
  EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
}

TEST_F(Direct3D, DisplayModesAndFormatsAreThoseOfTheDesktop) {
  D3DDISPLAYMODE desk;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desk), D3D_OK);
  EXPECT_EQ(desk.Format, D3DFMT_X8R8G8B8);
  UINT n = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
  ASSERT_GT(n, 0u);
  D3DDISPLAYMODE m;
  EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &m), D3D_OK);
  // Modes are numbered from 0 to n - 1, so the count itself is the first index refused.
  EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, n, &m), D3DERR_INVALIDCALL);
  struct Case {
    D3DFORMAT display, back;
    BOOL windowed;
    HRESULT expected;
  };
  // The rows come in contrasting pairs. A 16-bit back buffer is accepted in a window and refused
  // in full screen, where no conversion takes place; a compressed format cannot be a back buffer
  // even in a window.
  const Case cases[] = {
      {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, TRUE, D3D_OK},  // a window's back buffer is converted
      {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE, D3DERR_NOTAVAILABLE},
      {D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE, D3DERR_NOTAVAILABLE},  // not the desktop's format
      {D3DFMT_X8R8G8B8, D3DFMT_DXT1, TRUE, D3DERR_NOTAVAILABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.display << " " << c.back << " " << c.windowed);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, c.display, c.back, c.windowed), c.expected);
  }
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_NOTAVAILABLE);
}

TEST_F(Direct3D, FormatChecksFollowTheUsage) {
  struct Case {
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
  };
  // The same kind of format gets different answers by use: the compressed ones can be sampled but
  // not drawn into, and a colour format is refused as a depth buffer.
  const Case cases[] = {
      {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, D3DFMT_P8, D3DERR_NOTAVAILABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " usage " << c.usage);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected);
  }
  DWORD quality = 0;
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE, &quality),
            D3D_OK);
  // This is the number of quality levels, not the highest one: 1 means that only level 0 may be
  // asked for.
  EXPECT_EQ(quality, 1u);
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8), D3D_OK);
}

TEST_F(Direct3D, DeviceCreationFailsOnDemandAndChecksItsFlags) {
  WNDCLASSEXA wc;
  wc.lpfnWndProc = CALLBACK_Default;
  wc.lpszClassName = "CreationTest";
  platform::RegisterClassEx(&wc);
  HWND w = platform::CreateWindowEx(0, "CreationTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 32, 32, nullptr, nullptr, nullptr,
                                    nullptr);
  ASSERT_NE(w, nullptr);
  D3DPRESENT_PARAMETERS p;
  p.Windowed = TRUE;
  p.hDeviceWindow = w;
  IDirect3DDevice9* dev = nullptr;
  // One of the software, hardware or mixed vertex processing flags has to be given, so no flags at
  // all is refused.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, w, 0, &p, &dev), D3DERR_INVALIDCALL);
  // A pure device needs hardware vertex processing, which contradicts the software flag.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, w, D3DCREATE_PUREDEVICE | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &dev),
            D3DERR_INVALIDCALL);
  // Set after the two refused flag checks, so it applies to the valid calls that follow. The next
  // two fail with the given code and the third succeeds, which is the path of a program falling
  // back from hardware to mixed to software processing.
  platform::d3d::SimulateCreateDeviceFailures(2, D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, w, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, w, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &dev), D3DERR_NOTAVAILABLE);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, w, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &dev), D3D_OK);
  // A windowed device with no size takes the client area and the desktop's format.
  EXPECT_EQ(p.BackBufferWidth, 32u);
  EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
  // The device goes before the window it draws to. The 0 shows that the failed attempts left no
  // extra reference on it.
  EXPECT_EQ(dev->Release(), 0u);
  platform::DestroyWindow(w);
  // The class can be removed only once its window is destroyed. Removing it frees the name for
  // another registration in the same process.
  platform::UnregisterClass("CreationTest", nullptr);
}

}  // namespace
