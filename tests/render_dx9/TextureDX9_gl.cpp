// Texture objects on the real device: saving and loading by extension, the extension fallback, missing and
// odd-sized files, exact formats, created textures, and keeping contents across a device reset.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3dapp.h"
#include "render_dx9/d3dtexture.h"
#include "render_dx9/d3dutil.h"
#include "math/Rct.h"
#include "platform/d3d/D3D9.h"
#include "platform/d3d/D3DX9.h"
#include "platform/win/Window.h"
#include "support/TestSupport.h"

namespace {

// Every test runs on a window, device and scratch folder of its own, all set up and taken down by
// the fixture. A typical test fills a texture with a known pattern, saves it into the scratch
// folder, opens it through a second texture object and compares pixels, size and captured log
// lines. The fixture owns the textures and lets go of them before the device, whose last reference
// count shows whether anything stayed behind. Around a device reset the order is fixed: invalidate
// the textures, reset, then restore them.
LRESULT DefaultProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return platform::DefWindowProc(w, m, wp, lp); }

// Opaque test pattern: every pixel different.
uint32_t Pattern(int x, int y) { return 0xFF000000u | (static_cast<uint32_t>(x * 7) << 16) | (y * 5u << 8) | (x ^ y); }

class Textures : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXA wc;
    wc.lpfnWndProc = DefaultProc;
    wc.lpszClassName = "TextureTest";
    platform::RegisterClassEx(&wc);
    window = platform::CreateWindowEx(0, "TextureTest", "textures", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                      nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    d3d = platform::Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    params.BackBufferWidth = 64;
    params.BackBufferHeight = 64;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.hDeviceWindow = window;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    ASSERT_NE(IRM, nullptr);
    // The folders the render system registers at its start (lookups go through them).
    static const bool registered = IRM->RegisterPath("Textures", "Textures", 1);
    // The static registers the folder once per process although this runs before each test; later
    // tests only check the stored result.
    ASSERT_TRUE(registered);
    // Kept for two uses: tests compare against it to see that a file lookup left the working
    // directory alone, and TearDown goes back to it.
    cwd = platform::GetCurrentDirectory();
  }
  // This also runs when an ASSERT cut SetUp short, so the window, the Direct3D object and the
  // device are each tested for null first.
  void TearDown() override {
    // Textures go before the device: each live one holds a reference on it, and the count checked
    // below could not reach zero.
    for (auto& t : made) t->Release();
    made.clear();
    if (device) {
      // Release returns the references that remain. Anything above zero means that a test, or a
      // texture object, kept a surface or texture.
      EXPECT_EQ(device->Release(), 0u);
    }
    if (d3d) d3d->Release();
    if (window) platform::DestroyWindow(window);
    platform::UnregisterClass("TextureTest", nullptr);
    platform::SetCurrentDirectory(cwd.c_str());
  }

  // The result is borrowed; the fixture keeps ownership. Later calls may grow the vector, but that
  // moves only the smart pointers, so textures handed out earlier stay where they are.
  TextureDX9* Make(const std::string& name) {
    made.push_back(std::make_unique<TextureDX9>(device));
    made.back()->SetName(name.c_str());
    made.back()->SetFolder(dir.path().c_str());
    return made.back().get();
  }
  // A managed ARGB8888 texture filled with the pattern.
  TextureDX9* Patterned(const std::string& name, int w, int h) {
    TextureDX9* t = Make(name);
    // EXPECT instead of ASSERT, because gtest's ASSERT macros return without a value and so don't
    // compile in a function that returns one.
    EXPECT_TRUE(t->Create(w, h, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false));
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(t->Lock(&pitch, 0));
    EXPECT_NE(bits, nullptr);
    if (bits) {
      // The pitch is in bytes and can exceed w * 4, so the row offset is added to the byte pointer
      // before the cast to 32-bit texels.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(bits + y * pitch)[x] = Pattern(x, y);
      t->Unlock(0);
    }
    return t;
  }
  static uint32_t Pixel(TextureDX9* t, int x, int y) {
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(t->Lock(&pitch, 0));
    // A failed lock gives a value whose alpha is 0xDE. Pattern always has alpha 0xFF, so the
    // caller's comparison then fails instead of passing by accident.
    if (!bits) return 0xDEADBEEF;
    uint32_t v = reinterpret_cast<uint32_t*>(bits + y * pitch)[x];
    t->Unlock(0);
    return v;
  }
  // Level 0 of a render target, read back through system memory.
  uint32_t TargetPixel(TextureDX9* t, int x, int y) {
    // For colour targets only. Their GetSurface adds a reference, which is dropped at the end; a
    // depth texture's surface comes without one, and releasing it here would take away the
    // texture's own.
    IDirect3DSurface9* surface = t->GetSurface(0);
    IDirect3DSurface9* copy = nullptr;
    uint32_t v = 0xDEADBEEF;
    // GetRenderTargetData copies only into a system-memory surface of the same size and format,
    // hence the texture's own dimensions. The fixed format limits this helper to CF_ARGB8888
    // targets.
    if (surface && SUCCEEDED(device->CreateOffscreenPlainSurface(static_cast<UINT>(t->GetWidth()),
                                                                 static_cast<UINT>(t->GetHeight()), D3DFMT_A8R8G8B8,
                                                                 D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(surface, copy))) {
      D3DLOCKED_RECT locked;
      if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        v = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
        copy->UnlockRect();
      }
    }
    ReleaseD3D(copy);
    if (surface) surface->Release();  // a level's surface: counted on its texture, which stays held
    return v;
  }
  // Direct3D 9 refuses a reset while default-pool resources exist, so invalidate the textures
  // first. A failed ASSERT leaves only this helper; the calling test goes on.
  void ResetDevice() { ASSERT_EQ(device->Reset(&params), D3D_OK); }

  // The texts of the captured lines of one level ("Warning", "Error").
  std::vector<std::string> Logged(const engine_test::LogCapture& log, const char* level) {
    // Keeps lines that begin with the level and returns what follows the first "| ", so expected
    // texts need not repeat the prefix.
    std::vector<std::string> out;
    for (const std::string& l : log.Lines())
      if (l.find(level) == 0) out.push_back(l.substr(l.find("| ") + 2));
    return out;
  }
  std::vector<std::string> Warnings(const engine_test::LogCapture& log) { return Logged(log, "Warning"); }

  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  // Filled for CreateDevice and kept, since a reset passes the same parameters again.
  D3DPRESENT_PARAMETERS params;
  testing_support::ScratchDir dir;
  std::vector<std::unique_ptr<TextureDX9>> made;
  std::string cwd;
};

TEST_F(Textures, SavedFilesFollowTheExtensionIgnoringCaseAndLoadBackTheSamePixels) {
  struct Case {
    const char* file;
    // A std::string with an explicit length where needed: the TGA entry starts with zero bytes,
    // which would end a C string at once.
    std::string magic;  // the first bytes of the written file
    bool lossless;
  };
  const Case cases[] = {
      {"save_a.png", "\x89PNG", true},  {"save_b.PNG", "\x89PNG", true},    {"save_c.bmp", "BM", true},
      {"save_d.Tga", std::string("\0\0\x02", 3), true},                      {"save_e.dds", "DDS ", true},
      {"save_f.DDS", "DDS ", true},     {"save_g.jpg", "\xFF\xD8\xFF", false}, {"save_h.JPG", "\xFF\xD8\xFF", false},
      {"save_i.unknown", "DDS ", true},
  };
  TextureDX9* source = Patterned("pattern_for_saving", 16, 8);
  for (const Case& c : cases) {
    ASSERT_TRUE(source->SaveToFile((dir / c.file).c_str())) << c.file;
    const std::string bytes = dir.Read(c.file);
    // TGA files have no signature. Only the third byte, the image type, is compared, and either of
    // two values is accepted.
    if (c.magic == std::string("\0\0\x02", 3)) {
      ASSERT_GE(bytes.size(), 3u);
      EXPECT_TRUE(bytes[2] == 2 || bytes[2] == 10) << c.file;  // uncompressed or run-length true colour
    } else {
      EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic) << c.file;
    }
    TextureDX9* loaded = Make(c.file);
    ASSERT_TRUE(loaded->Load()) << c.file;
    EXPECT_EQ(loaded->GetWidth(), 16);
    EXPECT_EQ(loaded->GetHeight(), 8);
    // JPEG changes pixel values, so for those files only the signature and the size are checked.
    if (!c.lossless) continue;
    // Alpha is forced to opaque because a format may not store it; the pattern is opaque anyway,
    // so nothing is hidden. Pixel (15, 7) has to come back as 0xFF692308: 15 * 7 = 0x69, 7 * 5 =
    // 0x23, 15 ^ 7 = 8.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(Pixel(loaded, x, y) | 0xFF000000u, Pattern(x, y)) << c.file << " " << x << "," << y;
  }
}

TEST_F(Textures, AMissingNameFallsBackToTheOtherImageExtensions) {
  TextureDX9* source = Patterned("pattern_for_fallback", 4, 4);
  ASSERT_TRUE(source->SaveToFile((dir / "stone_fallback.dds").c_str()));
  engine_test::LogCapture log;
  // Only the .dds exists. Load is not called here: the queries that follow must be enough to bring
  // the file in.
  TextureDX9* t = Make("stone_fallback.png");
  EXPECT_EQ(t->GetFormat(), CF_ARGB8888);
  EXPECT_NE(t->GetD3DTexture(), nullptr);
  EXPECT_FALSE(t->LoadFailed());
  EXPECT_EQ(Pixel(t, 3, 2), Pattern(3, 2));
  // Finding the file under another extension counts as success, so it must stay silent.
  EXPECT_TRUE(Warnings(log).empty());
  EXPECT_EQ(platform::GetCurrentDirectory(), cwd);
}

TEST_F(Textures, ANameEnteredBeforeTheDeviceLoadsOnceTheDeviceIsAttached) {
  TextureDX9* source = Patterned("pattern_for_early_name", 4, 4);
  ASSERT_TRUE(source->SaveToFile((dir / "early_name.dds").c_str()));
  // Built by hand because Make always passes the device. Name and folder are set while there is
  // none, and must still be usable after AttachDevice.
  made.push_back(std::make_unique<TextureDX9>(nullptr));
  TextureDX9* t = made.back().get();
  t->SetName("early_name.dds");
  t->SetFolder(dir.path().c_str());
  t->AttachDevice(device);
  engine_test::LogCapture log;
  EXPECT_TRUE(t->Load());
  EXPECT_EQ(Pixel(t, 3, 2), Pattern(3, 2));
  EXPECT_TRUE(Warnings(log).empty());
  // A local object, so it is destroyed when the test body ends, ahead of the device check in
  // TearDown.
  TextureDX9 other(device);
  other.AttachDevice(nullptr);  // no device takes none away
  other.SetName("early_name.dds");
  other.SetFolder(dir.path().c_str());
  EXPECT_TRUE(other.Load());
}

TEST_F(Textures, AMissingTextureWarnsOnceAndBindsNothing) {
  engine_test::LogCapture log;
  TextureDX9* t = Make("nowhere_to_be_found.tga");
  EXPECT_FALSE(t->Load());
  t->Bind(0);
  EXPECT_EQ(t->GetFormat(), CF_Unknown);
  // An arbitrary mark: a failed Lock must return null and also leave the caller's pitch untouched.
  int pitch = 123;
  EXPECT_EQ(t->Lock(&pitch, 0), nullptr);
  EXPECT_EQ(pitch, 123);
  EXPECT_FALSE(t->Load());
  // Two loads, a bind, a format query and a lock add up to one line. The expected text carries
  // .bmp although .tga was asked for, so it does not echo the requested name.
  EXPECT_EQ(Warnings(log), std::vector<std::string>{"Could not load texture <nowhere_to_be_found.bmp>"});
  // Starts as a non-null mark, so that finding null afterwards proves GetTexture wrote it and the
  // stage is really empty.
  IDirect3DBaseTexture9* onStage = reinterpret_cast<IDirect3DBaseTexture9*>(1);
  device->GetTexture(0, &onStage);
  EXPECT_EQ(onStage, nullptr);
  EXPECT_EQ(t->MemorySize(), 0);
  EXPECT_EQ(platform::GetCurrentDirectory(), cwd);
}

TEST_F(Textures, ASizeThatIsNotAPowerOfTwoLoadsWithOneWarning) {
  TextureDX9* source = Patterned("pattern_odd", 300, 256);
  ASSERT_TRUE(source->SaveToFile((dir / "odd_size.png").c_str()));
  engine_test::LogCapture log;
  TextureDX9* t = Make("odd_size.png");
  ASSERT_TRUE(t->Load());
  EXPECT_EQ(t->GetWidth(), 300);
  // The far corner matches only if the image was neither scaled nor cropped to a power of two. Of
  // the two sides only 300 breaks the rule; 256 is 2 to the 8th.
  EXPECT_EQ(Pixel(t, 299, 255), Pattern(299, 255));
  EXPECT_EQ(Warnings(log), std::vector<std::string>{"Texture <odd_size.png> has an incorrect size: 300x256"});
}

TEST_F(Textures, AFileFormatWithoutAnEngineNameIsLoadedAsARGB8888) {
  IDirect3DTexture9* raw = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &raw, nullptr), D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(raw->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
          x == 0 ? 0xFC00 : 0x001F;  // opaque red in column 0, transparent blue elsewhere
  raw->UnlockRect(0);
  ASSERT_EQ(platform::D3DXSaveTextureToFileA((dir / "a1r5g5b5.dds").c_str(), D3DXIFF_DDS, raw, nullptr), D3D_OK);
  // The file is written, so the raw texture goes now; the fixture doesn't own it, and it would
  // keep a reference on the device.
  raw->Release();

  TextureDX9* t = Make("a1r5g5b5.dds");
  EXPECT_EQ(t->GetFormat(), CF_ARGB8888);
  // Counted at four bytes per texel as loaded, 64 in all, not at the two bytes per texel of the
  // file.
  EXPECT_EQ(t->MemorySize(), 4 * 4 * 4);
  // Each channel is either full or empty, so widening is exact: 0xFC00 has alpha 1 and red 31,
  // which become 255 and 255, and 0x001F has alpha 0 and blue 31.
  EXPECT_EQ(Pixel(t, 0, 1), 0xFFFF0000u);
  EXPECT_EQ(Pixel(t, 2, 3), 0x000000FFu);
}

TEST_F(Textures, CreateReportsFailureAndKeepsWhatTheDeviceGave) {
  engine_test::LogCapture log;
  struct Case {
    int width, height, format;
  };
  // CF_Unknown fails here because the depth format is 0 as well; with a depth format given, the
  // same colour format is accepted, as the depth texture test shows.
  for (const Case& c : {Case{16, 16, 20}, Case{16, 16, -1}, Case{16, 16, CF_Unknown}, Case{0, 16, CF_ARGB8888}}) {
    TextureDX9* t = Make("create_fails");
    EXPECT_FALSE(t->Create(c.width, c.height, c.format, 1, TEXKIND_MANAGED, false, 0, false)) << c.format;
    EXPECT_EQ(t->GetD3DTexture(), nullptr);
    EXPECT_EQ(t->MemorySize(), 0);
  }
  TextureDX9* target = Make("render_target_1000");
  ASSERT_TRUE(target->Create(1000, 600, CF_ARGB8888, 1, TEXKIND_DEVICE, true, 0, false));
  D3DSURFACE_DESC desc;
  target->GetD3DTexture2D()->GetLevelDesc(0, &desc);
  // Compared with the level's description, not with 1000 x 600, since the device may give another
  // size. The memory size below follows the same numbers: at 1000 x 600 it would be 2,400,000
  // bytes.
  EXPECT_EQ(target->GetWidth(), static_cast<int>(desc.Width));
  EXPECT_EQ(target->GetHeight(), static_cast<int>(desc.Height));
  EXPECT_TRUE(target->GetCreateFlag8());
  EXPECT_EQ(target->GetKind(), TEXKIND_DEVICE);
  EXPECT_EQ(target->GetMipLevels(), 1);
  EXPECT_EQ(target->MemorySize(), target->GetWidth() * target->GetHeight() * 4);
}

TEST_F(Textures, DepthTexturesHandOutTheirSurface) {
  TextureDX9* t = Make("depth_buffer");
  ASSERT_TRUE(t->Create(64, 64, CF_Unknown, 1, TEXKIND_DEVICE, false, 4, false));
  EXPECT_TRUE(t->HasUsage());
  // Not released by this test, unlike the surface of a colour target: the texture keeps the only
  // reference.
  IDirect3DSurface9* s = t->GetSurface(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(t->GetSurface(3), s);  // no reference added: the same surface
  D3DSURFACE_DESC desc;
  s->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_D24S8);
  // Binding a depth texture never looks for a file.
  engine_test::LogCapture log;
  t->Bind(0);
  EXPECT_TRUE(Warnings(log).empty());
}

TEST_F(Textures, LockRectAddressesTheRectangle) {
  TextureDX9* t = Patterned("lock_rect", 16, 16);
  const Rct r(3.0f, 5.0f, 4.0f, 2.0f);
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(t->LockRect(&pitch, &r, 0));
  ASSERT_NE(bits, nullptr);
  // The pointer starts at the rectangle's corner, x 3 and y 5, where the pattern is 0xFF151906.
  EXPECT_EQ(reinterpret_cast<uint32_t*>(bits)[0], Pattern(3, 5));
  // The pitch is still that of the whole texture, so one row down and one texel right of (3, 5) is
  // (4, 6), which is read back below.
  reinterpret_cast<uint32_t*>(bits + pitch)[1] = 0xFF123456u;
  t->Unlock(0);
  EXPECT_EQ(Pixel(t, 4, 6), 0xFF123456u);
}

TEST_F(Textures, ResetsLeaveFileTexturesAloneAndKeepCreatedContents) {
  TextureDX9* source = Patterned("pattern_reset", 8, 8);
  ASSERT_TRUE(source->SaveToFile((dir / "file_texture_reset.png").c_str()));
  TextureDX9* file = Make("file_texture_reset.png");
  ASSERT_TRUE(file->Load());
  EXPECT_EQ(file->GetKind(), TEXKIND_MANAGED);
  // Managed textures survive a reset, so the very same device object must still be there
  // afterwards, not a reloaded copy.
  IDirect3DBaseTexture9* before = file->GetD3DTexture();

  TextureDX9* target = Make("target_reset");
  ASSERT_TRUE(target->Create(32, 32, CF_ARGB8888, 1, TEXKIND_DEVICE, true, 0, false));
  IDirect3DSurface9* surface = target->GetSurface(0);
  IDirect3DSurface9* backBuffer = nullptr;
  ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
  // The back buffer returns to the slot before the references are dropped. While bound, the target
  // would be held by the device and could not be freed for the reset.
  device->SetRenderTarget(0, backBuffer);
  ReleaseD3D(backBuffer);
  surface->Release();

  TextureDX9* dynamic = Make("dynamic_reset");
  ASSERT_TRUE(dynamic->Create(8, 8, CF_ARGB8888, 1, TEXKIND_DEVICE, false, 0, true));
  int pitch = 0;
  auto* bits = static_cast<uint8_t*>(dynamic->Lock(&pitch, 0));
  ASSERT_NE(bits, nullptr);
  reinterpret_cast<uint32_t*>(bits + 2 * pitch)[5] = 0xFFABCDEFu;
  dynamic->Unlock(0);

  // Neither a render target nor dynamic: default-pool memory of this sort can't be locked or read
  // back, so its contents have nowhere to be saved from.
  TextureDX9* unreadable = Make("plain_device_reset");
  ASSERT_TRUE(unreadable->Create(8, 8, CF_ARGB8888, 1, TEXKIND_DEVICE, false, 0, false));

  engine_test::LogCapture log;
  for (auto& t : made) t->Invalidate();
  EXPECT_EQ(file->GetD3DTexture(), before);
  // Shows that the target really gave up its device object, without which the reset would fail.
  EXPECT_EQ(target->GetD3DTexture(), nullptr);
  ResetDevice();
  for (auto& t : made) t->Restore();

  EXPECT_EQ(file->GetD3DTexture(), before);
  ASSERT_NE(target->GetD3DTexture(), nullptr);
  EXPECT_EQ(TargetPixel(target, 17, 9), 0xFF336699u);
  EXPECT_FALSE(target->ContentsLost());
  EXPECT_EQ(Pixel(dynamic, 5, 2), 0xFFABCDEFu);
  EXPECT_FALSE(dynamic->ContentsLost());
  // The texture is made again and can be used, but it reports that its pixels are gone. It
  // accounts for the single warning; the other two are restored silently.
  ASSERT_NE(unreadable->GetD3DTexture(), nullptr);
  EXPECT_TRUE(unreadable->ContentsLost());
  EXPECT_EQ(Warnings(log), std::vector<std::string>{"Texture <plain_device_reset> lost its contents in the device reset"});
  // Reading a render target back releases the level surface it borrowed: no object is reported as leaked.
  EXPECT_TRUE(Logged(log, "Error").empty()) << Logged(log, "Error").front();
}

TEST_F(Textures, RecreatingACreatedTextureMakesItAgain) {
  TextureDX9* t = Make("recreated_surface");
  ASSERT_TRUE(t->Create(16, 16, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false));
  engine_test::LogCapture log;
  // No file has this name, so the texture must be rebuilt from its creation arguments. A search
  // for a file would show up as a warning.
  EXPECT_TRUE(t->Recreate());
  EXPECT_NE(t->GetD3DTexture(), nullptr);
  EXPECT_EQ(t->GetWidth(), 16);
  EXPECT_TRUE(Warnings(log).empty());
}

TEST_F(Textures, ReadImageInfoTakesTheSizeAndTheFolderOfTheFile) {
  TextureDX9* source = Patterned("pattern_info", 32, 16);
  ASSERT_TRUE(source->SaveToFile((dir / "image_info.tga").c_str()));
  TextureDX9* t = Make("image_info.tga");
  t->ReadImageInfo();
  EXPECT_EQ(t->GetWidth(), 32);
  EXPECT_EQ(t->GetHeight(), 16);
  EXPECT_EQ(t->GetD3DTexture(), nullptr);  // not loaded yet
  // Unlike a load, this call leaves the working directory at the resource root, so code that runs
  // after it can't rely on the earlier one.
  EXPECT_EQ(platform::GetCurrentDirectory(), std::string(IRM->GetRootDir()));
  EXPECT_TRUE(t->Load());
}

}  // namespace
