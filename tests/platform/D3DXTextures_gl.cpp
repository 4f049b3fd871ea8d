// Texture helpers of the device layer: image files in and out, mip filtering, normal maps, screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d/D3DX9.h"
#include "platform/d3d/Dds.h"
#include "platform/win/Window.h"
#include "support/TestSupport.h"

namespace {

// Runs the texture helpers against a real device and compares texels, sizes, formats and return
// codes. For each test the fixture opens a small window, creates a device on it and takes both
// down again. Several tests follow one path: build a texture, save it into a scratch folder, read
// the bytes back and load them from memory, so that writing and reading check each other. Others
// look at the result through a lock or a copy of the back or front buffer. Textures and surfaces
// are raw reference-counted pointers, which a test has to release before the fixture lets go of
// the device.
LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return platform::DefWindowProc(w, m, wp, lp); }

// A file that cannot be opened gives an empty vector, because the iterator over a failed stream
// equals the end iterator at once. The failed-save test relies on this.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

DWORD Pixel(IDirect3DTexture9* t, UINT level, int x, int y) {
  D3DLOCKED_RECT lr;
  // A refused lock comes back as a recognisable colour, so the caller's comparison fails instead
  // of an unset pointer being read.
  if (t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK) return 0xDEADBEEF;
  // Pitch counts bytes, so the row offset is added before the cast to DWORD; x then steps over
  // whole texels. This holds for 32-bit formats, not for block-compressed ones.
  DWORD p = reinterpret_cast<const DWORD*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch)[x];
  t->UnlockRect(level);
  return p;
}

// Shift 0 is blue, 8 green, 16 red and 24 alpha. The result is a signed int, so two channels can
// be subtracted without wrapping.
int Channel(DWORD c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

class Textures : public ::testing::Test {
 protected:
  // The order matters: the window class comes before the window, and the window before the device
  // that presents into it. A failed ASSERT stops here and skips the test body, but TearDown still
  // runs.
  void SetUp() override {
    WNDCLASSEXA wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "TextureTest";
    platform::RegisterClassEx(&wc);
    window = platform::CreateWindowEx(0, "TextureTest", "textures", WS_OVERLAPPEDWINDOW, 20, 10, 32, 32, nullptr,
                                      nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    d3d = platform::Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS p;
    p.Windowed = TRUE;
    p.hDeviceWindow = window;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
  }
  void TearDown() override {
    // Device and d3d are still null when SetUp stopped early, hence the two checks.
    if (device) {
      // Release returns the count that is left. Zero means the test gave back every reference it
      // took on the device.
      EXPECT_EQ(device->Release(), 0u);
    }
    if (d3d) d3d->Release();
    platform::DestroyWindow(window);
    platform::UnregisterClass("TextureTest", nullptr);
  }

  // An 8 x 4 managed A8R8G8B8 texture with a different colour (and alpha) in every texel.
  IDirect3DTexture9* Pattern() {
    // The caller owns the returned texture and must release it.
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Alpha falls by 8 per column from 255, red rises by 32 per column, green rises by 64 per row
    // and blue stays 0x55. Texel (3, 2) is therefore 0xE7608055. A swapped axis, row order or
    // channel shows up as a wrong value.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x)
        reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
            (static_cast<DWORD>(255 - x * 8) << 24) | (static_cast<DWORD>(x * 32) << 16) | (static_cast<DWORD>(y * 64) << 8) | 0x55;
    t->UnlockRect(0);
    return t;
  }

  // Size, level count and format are left to the loader: the defaults take the size from the image
  // and ask for a full mip chain, and D3DFMT_UNKNOWN takes the format from the file. A failure is
  // recorded without ending the test, so callers check for null themselves. The caller releases
  // the texture.
  IDirect3DTexture9* Load(const std::vector<uint8_t>& bytes, D3DXIMAGE_INFO* info = nullptr) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(platform::D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()),
                                                            D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, info,
                                                            nullptr, &t),
              D3D_OK);
    return t;
  }

  testing_support::ScratchDir dir;
  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
};

TEST_F(Textures, SavedThenLoadedTexturesKeepTheirPixelsInEveryFileKind) {
  IDirect3DTexture9* t = Pattern();
  struct Case {
    D3DXIMAGE_FILEFORMAT kind;
    const char* name;  // the kind is the caller's, whatever the name says
    D3DFORMAT loaded;
    // The largest difference allowed per colour channel. JPEG is lossy and gets 16; the other
    // kinds must match exactly.
    int tolerance;
    // False for JPEG, which stores no alpha; that is also why it is expected to load as X8R8G8B8.
    bool alpha;
  };
  // The DDS case is deliberately called a.jpg, and the PNG one has an upper-case extension, so a
  // writer that went by the name would fail the check of ImageFileFormat below.
  const Case cases[] = {
      {D3DXIFF_BMP, "a.bmp", D3DFMT_A8R8G8B8, 0, true}, {D3DXIFF_TGA, "a.tga", D3DFMT_A8R8G8B8, 0, true},
      {D3DXIFF_PNG, "a.PNG", D3DFMT_A8R8G8B8, 0, true}, {D3DXIFF_DDS, "a.jpg", D3DFMT_A8R8G8B8, 0, true},
      {D3DXIFF_JPG, "b.jpg", D3DFMT_X8R8G8B8, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / c.name;
    ASSERT_EQ(platform::D3DXSaveTextureToFileA(path.c_str(), c.kind, t, nullptr), D3D_OK);
    std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    D3DXIMAGE_INFO info;
    IDirect3DTexture9* back = Load(bytes, &info);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(info.ImageFileFormat, c.kind);
    EXPECT_EQ(info.Width, 8u);
    D3DSURFACE_DESC desc;
    back->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, c.loaded);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    EXPECT_EQ(back->GetLevelCount(), 4u);  // a full chain: 8x4, 4x2, 2x1, 1x1
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        DWORD a = Pixel(t, 0, x, y), b = Pixel(back, 0, x, y);
        // Alpha is left out of this loop and compared on its own, without tolerance, for the kinds
        // that keep it.
        for (int s : {0, 8, 16}) EXPECT_NEAR(Channel(a, s), Channel(b, s), c.tolerance) << x << "," << y;
        if (c.alpha) {
          EXPECT_EQ(Channel(a, 24), Channel(b, 24));
        }
      }
    back->Release();
  }
  t->Release();
}

// Checks the same average twice: once for levels the loader builds from a single-level file, and
// once for a chain filtered on request.
TEST_F(Textures, MissingLevelsAreBoxFilteredFromTheLevelAbove) {
  IDirect3DTexture9* t = Pattern();
  std::string path = dir / "p.png";
  ASSERT_EQ(platform::D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_PNG, t, nullptr), D3D_OK);
  IDirect3DTexture9* back = Load(ReadFile(path));
  ASSERT_NE(back, nullptr);
  // Level 1 texel (0, 0) averages texels (0..1, 0..1).
  DWORD expected = 0;
  // Adding 2 before dividing by 4 rounds to nearest. Alpha is (255 + 247 + 255 + 247 + 2) / 4 =
  // 251, red (64 + 2) / 4 = 16, green (128 + 2) / 4 = 32 and blue stays 85, which makes
  // 0xFB102055.
  for (int s : {0, 8, 16, 24}) {
    int sum = Channel(Pixel(t, 0, 0, 0), s) + Channel(Pixel(t, 0, 1, 0), s) + Channel(Pixel(t, 0, 0, 1), s) +
              Channel(Pixel(t, 0, 1, 1), s);
    expected |= static_cast<DWORD>((sum + 2) / 4) << s;
  }
  EXPECT_EQ(Pixel(back, 1, 0, 0), expected);
  // Filtering a texture's own chain does the same.
  IDirect3DTexture9* chain = nullptr;
  // A level count of 0 asks for the full chain. Level 0 is copied in below, and the levels under
  // it are left for the filter call to fill.
  ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &chain, nullptr), D3D_OK);
  IDirect3DSurface9* src = nullptr;
  IDirect3DSurface9* dst = nullptr;
  // GetSurfaceLevel hands out a counted reference, so each surface is released separately from its
  // texture.
  t->GetSurfaceLevel(0, &src);
  chain->GetSurfaceLevel(0, &dst);
  D3DLOCKED_RECT a, b;
  src->LockRect(&a, nullptr, D3DLOCK_READONLY);
  dst->LockRect(&b, nullptr, 0);
  // Copied row by row because the two pitches may differ; 32 is 8 texels of 4 bytes.
  for (int y = 0; y < 4; ++y) std::memcpy(static_cast<uint8_t*>(b.pBits) + y * b.Pitch, static_cast<uint8_t*>(a.pBits) + y * a.Pitch, 32);
  dst->UnlockRect();
  src->UnlockRect();
  src->Release();
  dst->Release();
  // The flags name a triangle filter with mirrored edges, yet this corner texel must come out as
  // the same plain average.
  ASSERT_EQ(platform::D3DXFilterTexture(chain, nullptr, 0, D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR), D3D_OK);
  EXPECT_EQ(Pixel(chain, 1, 0, 0), expected);
  // The chain has levels 0 to 3, so 9 is no valid source level and the call must refuse it.
  EXPECT_EQ(platform::D3DXFilterTexture(chain, nullptr, 9, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
  chain->Release();
  back->Release();
  t->Release();
}

TEST_F(Textures, RenderTargetsAreSavedFromTheDevice) {
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr), D3D_OK);
  IDirect3DSurface9* s = nullptr;
  IDirect3DSurface9* back = nullptr;
  rt->GetSurfaceLevel(0, &s);
  // The original target is kept so that it can be bound again before the save; this reference is
  // released at the end as well.
  device->GetRenderTarget(0, &back);
  device->SetRenderTarget(0, s);
  // Clear fills whatever target is bound, so it has to come between the two SetRenderTarget calls.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
  device->SetRenderTarget(0, back);
  std::string path = dir / "rt.dds";
  ASSERT_EQ(platform::D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_DDS, s, nullptr, nullptr), D3D_OK);
  IDirect3DTexture9* loaded = Load(ReadFile(path));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(Pixel(loaded, 0, 3, 3), 0xFF336699u);
  loaded->Release();
  // A part of a surface.
  RECT r{1, 1, 3, 2};
  // Right and bottom are exclusive: 3 - 1 = 2 texels wide and 2 - 1 = 1 high. The file from the
  // first save is overwritten, and its .dds name does not matter because the kind is passed in.
  ASSERT_EQ(platform::D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, s, nullptr, &r), D3D_OK);
  D3DXIMAGE_INFO info;
  std::vector<uint8_t> bytes = ReadFile(path);
  ASSERT_EQ(platform::D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<UINT>(bytes.size()), &info), D3D_OK);
  EXPECT_EQ(info.Width, 2u);
  EXPECT_EQ(info.Height, 1u);
  s->Release();
  back->Release();
  rt->Release();
}

TEST_F(Textures, AFailedSaveLeavesNoFileAndReportsFailure) {
  IDirect3DTexture9* t = Pattern();
  std::string path = dir / "missing-folder/x.png";
  // The folder does not exist, so the file cannot be created: a failure to write, E_FAIL. The
  // unsupported kind further down is a bad argument instead and gives D3DERR_INVALIDCALL.
  EXPECT_EQ(platform::D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_PNG, t, nullptr), E_FAIL);
  EXPECT_TRUE(ReadFile(path).empty());
  EXPECT_EQ(platform::D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_PPM, t, nullptr), D3DERR_INVALIDCALL);
  t->Release();
  // Eight bytes that are no image in a known format. Both the info call and the loader must say
  // so, and the loader must leave the output pointer null.
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  D3DXIMAGE_INFO info;
  EXPECT_EQ(platform::D3DXGetImageInfoFromFileInMemory(junk, sizeof(junk), &info), D3DXERR_INVALIDDATA);
  IDirect3DTexture9* none = nullptr;
  EXPECT_EQ(platform::D3DXCreateTextureFromFileInMemoryEx(device, junk, sizeof(junk), D3DX_DEFAULT, D3DX_DEFAULT,
                                                          D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                          D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &none),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(none, nullptr);
}

TEST_F(Textures, DdsFilesMakeCubeVolumeAndBlockCompressedTextures) {
  platform::d3d::CpuImage cube;
  // Type, format and size are filled in first, since AllocateImage takes nothing but the image and
  // has to work out the storage from them.
  cube.type = D3DRTYPE_CUBETEXTURE;
  cube.format = D3DFMT_A8R8G8B8;
  cube.width = cube.height = 4;
  ASSERT_TRUE(platform::d3d::AllocateImage(cube));
  for (UINT f = 0; f < 6; ++f) {
    // Each face gets its own blue, 40 times its index. Negative Z is face 5, so 5 * 40 = 200 =
    // 0xC8, the value read back below; faces in the wrong order would give another blue.
    DWORD c = 0xFF000000u | (f * 40u);
    for (UINT i = 0; i < 16; ++i) std::memcpy(cube.At(f, 0).bytes.data() + i * 4, &c, 4);
  }
  std::vector<uint8_t> bytes = platform::d3d::WriteDds(cube);
  D3DXIMAGE_INFO info;
  ASSERT_EQ(platform::D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<UINT>(bytes.size()), &info), D3D_OK);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
  IDirect3DCubeTexture9* c = nullptr;
  // D3DX_FROM_FILE takes the level count from the file instead of asking for a full chain as Load
  // does.
  ASSERT_EQ(platform::D3DXCreateCubeTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()),
                                                              D3DX_DEFAULT, D3DX_FROM_FILE, 0, D3DFMT_UNKNOWN,
                                                              D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                              nullptr, &c),
            D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(c->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(*static_cast<const DWORD*>(lr.pBits), 0xFF0000C8u);
  c->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0);
  EXPECT_EQ(device->SetTexture(0, c), D3D_OK);
  // The device holds a reference to a bound texture. It is unbound first so that the Release below
  // can reach zero.
  device->SetTexture(0, nullptr);
  EXPECT_EQ(c->Release(), 0u);

  // No texels are written here; this part checks that the depth of 4 survives the trip through the
  // file.
  platform::d3d::CpuImage volume;
  volume.type = D3DRTYPE_VOLUMETEXTURE;
  volume.format = D3DFMT_A8R8G8B8;
  volume.width = volume.height = 2;
  volume.depth = 4;
  ASSERT_TRUE(platform::d3d::AllocateImage(volume));
  bytes = platform::d3d::WriteDds(volume);
  IDirect3DVolumeTexture9* v = nullptr;
  ASSERT_EQ(platform::D3DXCreateVolumeTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()),
                                                                D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                                D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                                D3DX_DEFAULT, 0, nullptr, nullptr, &v),
            D3D_OK);
  D3DVOLUME_DESC vd;
  v->GetLevelDesc(0, &vd);
  EXPECT_EQ(vd.Depth, 4u);
  EXPECT_EQ(v->Release(), 0u);

  // A DXT1 file keeps its blocks and draws its colour (with or without the driver's block support).
  platform::d3d::CpuImage dxt;
  dxt.format = D3DFMT_DXT1;
  dxt.width = dxt.height = 4;
  ASSERT_TRUE(platform::d3d::AllocateImage(dxt));
  const uint8_t green[8] = {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0};  // c0 = c1 = pure green, index 0 everywhere
  // A 4 x 4 DXT1 image is a single block of 8 bytes, so this fills the whole level.
  std::memcpy(dxt.At(0, 0).bytes.data(), green, 8);
  bytes = platform::d3d::WriteDds(dxt);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(platform::D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()),
                                                          D3DX_DEFAULT, D3DX_DEFAULT, D3DX_FROM_FILE, 0, D3DFMT_UNKNOWN,
                                                          D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                          nullptr, &t),
            D3D_OK);
  D3DSURFACE_DESC desc;
  t->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_DXT1);
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Comparing the raw bytes shows that the block was kept as it was, not decoded and compressed
  // again.
  EXPECT_EQ(0, std::memcmp(lr.pBits, green, 8));
  t->UnlockRect(0);
  // The member order must match the vertex format set below: position with rhw, then one texture
  // coordinate pair. Positions are already in pixels, and the shift by -0.5 puts texel centres on
  // pixel centres, so the strip covers pixels 0 to 31 both ways.
  struct V {
    float x, y, z, rhw, u, v;
  } quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {31.5f, -0.5f, 0, 1, 1, 0}, {-0.5f, 31.5f, 0, 1, 0, 1}, {31.5f, 31.5f, 0, 1, 1, 1}};
  device->SetTexture(0, t);
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  device->BeginScene();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
  device->EndScene();
  IDirect3DSurface9* backBuffer = nullptr;
  IDirect3DSurface9* mem = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
  // GetRenderTargetData copies into a system-memory surface that has the size and format of the
  // target, here 32 x 32 X8R8G8B8.
  device->CreateOffscreenPlainSurface(32, 32, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &mem, nullptr);
  ASSERT_EQ(device->GetRenderTargetData(backBuffer, mem), D3D_OK);
  mem->LockRect(&lr, nullptr, D3DLOCK_READONLY);
  // Index 16 * 32 + 16 is column 16 of row 16, near the middle of the quad. The mask drops the top
  // byte, which has no meaning in an X8 format.
  EXPECT_EQ(static_cast<const DWORD*>(lr.pBits)[16 * 32 + 16] & 0x00FFFFFF, 0x00FF00u);
  mem->UnlockRect();
  mem->Release();
  backBuffer->Release();
  device->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(Textures, NormalMapsFollowTheHeightSlope) {
  IDirect3DTexture9* height = nullptr;
  IDirect3DTexture9* normals = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &height, nullptr), D3D_OK);
  // The normals go into the default pool, so the result is read by saving it to a file and loading
  // that into a managed texture.
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &normals, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  height->LockRect(0, &lr, nullptr, 0);
  // Red rises by 64 per column; rows are all alike.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFF000000u | (static_cast<DWORD>(x * 32) << 16);
  height->UnlockRect(0);
  ASSERT_EQ(platform::D3DXComputeNormalMap(normals, height, nullptr, 0, D3DX_CHANNEL_RED, 2.0f), D3D_OK);
  std::string path = dir / "n.dds";
  ASSERT_EQ(platform::D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_DDS, normals, nullptr), D3D_OK);
  IDirect3DTexture9* back = Load(ReadFile(path));
  ASSERT_NE(back, nullptr);
  // Slope 2 * 32/255 per column: n = normalize(-0.251, 0, 1).
  float s = 2.0f * 32.0f / 255.0f;
  float len = std::sqrt(s * s + 1.0f);
  // Maps -1..1 to 0..255. Here s / len is about 0.243, so red is about 96 and blue about 251; a
  // zero y gives 127.5, which rounds to the 128 expected in green.
  auto enc = [](float v) { return static_cast<int>(std::lround((v + 1.0f) * 0.5f * 255.0f)); };
  // Texel (3, 4) lies away from the borders, so both its neighbours are real columns and edge
  // handling plays no part.
  DWORD p = Pixel(back, 0, 3, 4);
  EXPECT_NEAR(Channel(p, 16), enc(-s / len), 1);
  EXPECT_EQ(Channel(p, 8), 128);
  EXPECT_NEAR(Channel(p, 0), enc(1.0f / len), 1);
  EXPECT_EQ(Channel(p, 24), 255);
  // One texture as both destination and source must be refused.
  EXPECT_EQ(platform::D3DXComputeNormalMap(normals, normals, nullptr, 0, D3DX_CHANNEL_RED, 1.0f), D3DERR_INVALIDCALL);
  back->Release();
  normals->Release();
  height->Release();
}

TEST_F(Textures, TextureRequirementsKeepSizesTheDeviceTakes) {
  // The width of 300 must stay, not grow to a power of two; the default height becomes 256. Zero
  // levels means a full chain: 300, 150, 75, 37, 18, 9, 4, 2, 1, which is 9.
  UINT w = 300, h = D3DX_DEFAULT, levels = 0;
  D3DFORMAT f = D3DFMT_R8G8B8;
  ASSERT_EQ(platform::D3DXCheckTextureRequirements(device, &w, &h, &levels, D3DUSAGE_RENDERTARGET, &f, D3DPOOL_DEFAULT),
            D3D_OK);
  EXPECT_EQ(w, 300u);
  EXPECT_EQ(h, 256u);
  EXPECT_EQ(levels, 9u);
  EXPECT_EQ(f, D3DFMT_R8G8B8);
  f = D3DFMT_UNKNOWN;
  // The level pointer may be null when the caller does not care. An unknown format is replaced by
  // a concrete one.
  platform::D3DXCheckTextureRequirements(device, &w, &h, nullptr, 0, &f, D3DPOOL_MANAGED);
  EXPECT_EQ(f, D3DFMT_A8R8G8B8);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(platform::D3DXCreateTexture(device, 1000, 600, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t),
            D3D_OK);
  D3DSURFACE_DESC d;
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Width, 1000u);
  EXPECT_EQ(d.Height, 600u);
  t->Release();
}

TEST_F(Textures, UpdateTextureCopiesDirtySystemMemoryIntoTheDefaultPool) {
  IDirect3DTexture9* sys = nullptr;
  IDirect3DTexture9* gpu = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  // The dynamic usage lets a default-pool texture be locked, which Pixel needs to read the result.
  ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &gpu, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  sys->LockRect(0, &lr, nullptr, 0);
  // Writes the diagonal, one texel per row, so that the check at (2, 2) depends on both row and
  // column being right.
  for (int i = 0; i < 4; ++i) reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + i * lr.Pitch)[i] = 0xFFABCDEF;
  sys->UnlockRect(0);
  // The source comes first. With the arguments swapped, the source would be the default-pool
  // texture, which must be refused.
  EXPECT_EQ(device->UpdateTexture(gpu, sys), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->UpdateTexture(sys, gpu), D3D_OK);
  EXPECT_EQ(Pixel(gpu, 0, 2, 2), 0xFFABCDEFu);
  // A system-memory texture can feed an update but cannot be bound for drawing.
  EXPECT_EQ(device->SetTexture(0, sys), D3DERR_INVALIDCALL);
  sys->Release();
  gpu->Release();
}

TEST_F(Textures, FrontBufferDataShowsThePresentedFrameWhereTheWindowIs) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);  // the next frame, not presented
  D3DDISPLAYMODE mode;
  device->GetDisplayMode(0, &mode);
  IDirect3DSurface9* shot = nullptr;
  // The front buffer is read as the whole screen, so the surface takes the size of the display
  // mode, not that of the window.
  ASSERT_EQ(device->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &shot, nullptr),
            D3D_OK);
  ASSERT_EQ(device->GetFrontBufferData(0, shot), D3D_OK);
  D3DLOCKED_RECT lr;
  shot->LockRect(&lr, nullptr, D3DLOCK_READONLY);
  // Takes screen coordinates and reads through lr, so it may be called only while the surface is
  // locked.
  auto at = [&](int x, int y) { return reinterpret_cast<const DWORD*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch)[x]; };
  RECT r;
  platform::GetWindowRect(window, &r);
  EXPECT_EQ(at(r.left + 1, r.top + 1), 0xFF00FF00u);
  // Right and bottom are exclusive, so minus 1 is the last pixel inside the window. Two pixels
  // beyond them nothing was presented, and the surface must hold 0 there, alpha included.
  EXPECT_EQ(at(r.right - 1, r.bottom - 1), 0xFF00FF00u);
  EXPECT_EQ(at(r.right + 2, r.bottom + 2), 0u);
  shot->UnlockRect();
  std::string path = dir / "shot.jpg";
  EXPECT_EQ(platform::D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_JPG, shot, nullptr, nullptr), D3D_OK);
  EXPECT_FALSE(ReadFile(path).empty());
  shot->Release();
}

}  // namespace
