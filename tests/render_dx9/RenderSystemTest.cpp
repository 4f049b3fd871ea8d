// The render system without a device: the window procedure's input mapping, the texture table's names,
// ids and reuse, stage bounds, the device confirmation rules and the stored transforms, viewport, fog and
// light index.
// The render system is the process's one object (made before main), so each test works relative to what
// the table already holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_base/kResourceManager.h"
#include "render_dx9/d3drender.h"
#include "render_dx9/d3dtexture.h"
#include "platform/win/File.h"
#include "platform/win/Messages.h"
#include "scene/LightSource.h"
#include "support/TestSupport.h"
#include "render_dx9/IInputDispatcher.h"

namespace {

// Hands out the process's one render system as a reference to the concrete class, so the tests can
// reach public fields such as device and clientRect as well as the interface methods.
RenderSystemDX9& RS() {
  RenderSystemDX9* rs = RenderSystemDX9::Get();
  EXPECT_NE(rs, nullptr);
  return *rs;
}

// One recorded dispatcher call. Arguments an operation does not have stay 0, so a row written as
// {"mouse_lb_up", 3, 4} equals a recorded call whose third number was defaulted.
struct InputCall {
  std::string op;
  int a = 0, b = 0, c = 0;
  bool operator==(const InputCall& o) const { return op == o.op && a == o.a && b == o.b && c == o.c; }
};

// GoogleTest finds this operator through argument lookup, so it has to stay in the namespace of
// InputCall. Without it a failed comparison prints the object's bytes instead of the call.
std::ostream& operator<<(std::ostream& os, const InputCall& c) {
  return os << c.op << "(" << c.a << ", " << c.b << ", " << c.c << ")";
}

// Turns each virtual call into an InputCall at the end of one list, so a test can check the
// arguments, the order and the absence of calls with a single comparison.
class RecordingDispatcher : public IInputDispatcher {
 public:
  std::vector<InputCall> calls;

  bool mouse_wheel(int delta) override { return Add("mouse_wheel", delta); }
  bool mouse_move(int x, int y, int state) override { return Add("mouse_move", x, y, state); }
  bool mouse_lb_down(int x, int y) override { return Add("mouse_lb_down", x, y); }
  bool mouse_mb_down(int x, int y) override { return Add("mouse_mb_down", x, y); }
  bool mouse_rb_down(int x, int y) override { return Add("mouse_rb_down", x, y); }
  bool mouse_lb_up(int x, int y) override { return Add("mouse_lb_up", x, y); }
  bool mouse_mb_up(int x, int y) override { return Add("mouse_mb_up", x, y); }
  bool mouse_rb_up(int x, int y) override { return Add("mouse_rb_up", x, y); }
  bool mouse_lb_dbl(int x, int y) override { return Add("mouse_lb_dbl", x, y); }
  bool mouse_rb_dbl(int x, int y) override { return Add("mouse_rb_dbl", x, y); }
  bool mouse_mb_dbl(int x, int y) override { return Add("mouse_mb_dbl", x, y); }
  bool key_down(int key, int flags) override { return Add("key_down", key, flags); }
  bool char_(int ch, int flags) override { return Add("char", ch, flags); }
  bool key_up(int key, int flags) override { return Add("key_up", key, flags); }

 private:
  // The defaults of 0 match those of InputCall, which lets overrides with one or two arguments
  // share this path. The constant true is what every override returns to the window procedure.
  bool Add(const char* op, int a = 0, int b = 0, int c = 0) {
    calls.push_back({op, a, b, c});
    return true;
  }
};

// Installs a recording input root for the life of the object.
class InputRootScope {
 public:
  // The member is already constructed when the constructor body runs, so the global pointer refers
  // to a complete object.
  InputRootScope() { InputRoot = &dispatcher; }
  // The root becomes null rather than what it was before, so two scopes must not be nested: the
  // end of the inner one would leave the outer one without a root.
  ~InputRootScope() { InputRoot = nullptr; }
  RecordingDispatcher dispatcher;
};

// One row: the raw message as Windows would deliver it, and the single call it must turn into.
struct MessageCase {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  InputCall expected;
};

TEST(RenderSystemMessages, EachInputMessageCallsItsDispatcherOperation) {
  // Each mouse row has its own pair of coordinates, so swapped axes or a handler wired to the
  // wrong button shows up. Button rows leave the third number at 0 although wParam carries a
  // button flag: only mouse_move passes the flags on. The key-up row has the top bit of lParam
  // set, so the flags arrive as the negative int -1073676287, with their 32 bits unchanged.
  const MessageCase cases[] = {
      {WM_KEYDOWN, 0x41, 0x001E0001, {"key_down", 0x41, 0x001E0001}},
      {WM_KEYUP, 0x1B, LPARAM(0xC0010001u), {"key_up", 0x1B, int(0xC0010001u)}},
      {WM_CHAR, 'a', 0x001E0001, {"char", 'a', 0x001E0001}},
      {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(15, 25), {"mouse_move", 15, 25, int(MK_LBUTTON | MK_SHIFT)}},
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 2), {"mouse_lb_down", 1, 2}},
      {WM_LBUTTONUP, 0, MAKELPARAM(3, 4), {"mouse_lb_up", 3, 4}},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 6), {"mouse_lb_dbl", 5, 6}},
      {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(7, 8), {"mouse_rb_down", 7, 8}},
      {WM_RBUTTONUP, 0, MAKELPARAM(9, 10), {"mouse_rb_up", 9, 10}},
      {WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(11, 12), {"mouse_rb_dbl", 11, 12}},
      {WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(13, 14), {"mouse_mb_down", 13, 14}},
      {WM_MBUTTONUP, 0, MAKELPARAM(16, 17), {"mouse_mb_up", 16, 17}},
      {WM_MBUTTONDBLCLK, MK_MBUTTON, MAKELPARAM(18, 19), {"mouse_mb_dbl", 18, 19}},
      // The wheel delta is the signed high word of wParam; lParam (screen coordinates) is not used.
      {WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(300, 400), {"mouse_wheel", -120}},
      {WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 240), 0, {"mouse_wheel", 240}},
  };
  for (const MessageCase& c : cases) {
    // A new scope per row starts with an empty list, so the size of 1 checked below counts this
    // message alone.
    InputRootScope root;
    RS().MsgProc(nullptr, c.message, c.wParam, c.lParam);
    // Fatal on purpose, because the next line indexes the first call.
    ASSERT_EQ(root.dispatcher.calls.size(), 1u) << std::hex << "message 0x" << c.message;
    EXPECT_EQ(root.dispatcher.calls[0], c.expected);
  }
}

TEST(RenderSystemMessages, MouseCoordinatesOutsideTheClientAreaArriveNegative) {
  InputRootScope root;
  // A captured mouse left of and above the window: the words hold 0xFFFF and 0xFFF6.
  RS().MsgProc(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(-1, -10));
  // The low word 0x8000 is x and the high word 0xFFFF is y. Read as signed 16-bit numbers they are
  // -32768 and -1; read as unsigned they would be 32768 and 65535.
  RS().MsgProc(nullptr, WM_LBUTTONUP, 0, LPARAM(0xFFFF8000u));
  // 32767 is the largest coordinate that stays positive. 65535 does not fit a signed word and
  // comes out as -1.
  RS().MsgProc(nullptr, WM_RBUTTONDOWN, 0, MAKELPARAM(32767, 65535));
  const std::vector<InputCall> expected = {
      {"mouse_move", -1, -10, 0}, {"mouse_lb_up", -32768, -1, 0}, {"mouse_rb_down", 32767, -1, 0}};
  EXPECT_EQ(root.dispatcher.calls, expected);
}

TEST(RenderSystemMessages, EraseBackgroundIsAnsweredWithoutDispatch) {
  InputRootScope root;
  // A nonzero answer tells Windows that the background needs no more erasing, so the default
  // handling does not paint over the picture.
  EXPECT_EQ(RS().MsgProc(nullptr, WM_ERASEBKGND, 0, 0), 1);
  EXPECT_TRUE(root.dispatcher.calls.empty());
}

// These are near relatives of mapped messages: a system key, an extra mouse button and the
// horizontal wheel. They must not be folded into key_down, a button operation or mouse_wheel.
TEST(RenderSystemMessages, OtherMessagesReachNoDispatcher) {
  InputRootScope root;
  RS().MsgProc(nullptr, WM_TIMER, 1, 0);
  RS().MsgProc(nullptr, WM_SYSKEYDOWN, 0x12, 0);
  RS().MsgProc(nullptr, WM_XBUTTONDOWN, 0, MAKELPARAM(1, 1));
  RS().MsgProc(nullptr, WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_TRUE(root.dispatcher.calls.empty());
}

// ---- Texture table ----

TEST(RenderSystemTextures, NamesMatchIgnoringLetterCaseAndEmptyNamesGetNoId) {
  RenderSystemDX9& rs = RS();
  // A new name gets the old count as its id only while no deleted entry is waiting for reuse. The
  // reuse test further down refills both slots it frees, which keeps this true in either order.
  const int before = rs.GetNumTextures();
  const int id = rs.GetTextureID("Textures\\Stone.PNG");
  EXPECT_EQ(id, before);
  EXPECT_EQ(rs.GetTextureID("textures\\stone.png"), id);
  EXPECT_EQ(rs.GetTextureID("TEXTURES\\STONE.PNG"), id);
  // An empty or null name answers -1 and adds nothing, which the count below confirms: three
  // spellings and two refused names grew the table by one.
  EXPECT_EQ(rs.GetTextureID(""), -1);
  EXPECT_EQ(rs.GetTextureID(nullptr), -1);
  EXPECT_EQ(rs.GetNumTextures(), before + 1);
  EXPECT_STREQ(rs.GetTextureName(id), "Textures\\Stone.PNG");  // the spelling that entered it

  // A name without a file still has its entry; bad ids answer neutral values.
  for (int bad : {-1, rs.GetNumTextures(), 1 << 30}) {
    // The string getters must answer an empty text, not null, since this comparison fails for a
    // null pointer. The ids tried are a negative one, the first past the end and one far beyond
    // it.
    EXPECT_STREQ(rs.GetTextureName(bad), "");
    EXPECT_STREQ(rs.GetTextureFolder(bad), "");
    EXPECT_EQ(rs.GetTextureWidth(bad), 0);
    EXPECT_EQ(rs.GetTextureFormat(bad), 0);
    EXPECT_EQ(rs.GetTextureKind(bad), 0);
    EXPECT_EQ(rs.GetTextureMemorySize(bad), 0);
    EXPECT_EQ(rs.LockTexture(bad, nullptr, 0), nullptr);
    EXPECT_FALSE(rs.SaveTexture(bad, "x.png"));
    EXPECT_FALSE(rs.DeleteTexture(bad));
  }
}

TEST(RenderSystemTextures, DeletedEntriesAreReusedByNewNamesLastFirst) {
  RenderSystemDX9& rs = RS();
  const int a = rs.GetTextureID("reuse_a.tga");
  const int b = rs.GetTextureID("reuse_b.tga");
  const int c = rs.GetTextureID("reuse_c.tga");
  const int size = rs.GetNumTextures();
  // Freed slots are handed out like a stack. With a freed first and c second, the next new name
  // takes c and the one after it takes a.
  EXPECT_TRUE(rs.DeleteTexture(a));
  EXPECT_TRUE(rs.DeleteTexture(c));
  EXPECT_STREQ(rs.GetTextureName(a), "");
  EXPECT_STREQ(rs.GetTextureName(c), "");
  EXPECT_EQ(rs.GetNumTextures(), size);  // entries stay
  // A deleted name is not found any more: asking for it enters it again.
  EXPECT_EQ(rs.GetTextureID("reuse_c.tga"), c);
  EXPECT_EQ(rs.GetTextureID("reuse_new.tga"), a);
  // The entry between the two deleted ones is untouched and is still found without regard to
  // letter case.
  EXPECT_EQ(rs.GetTextureID("reuse_b.TGA"), b);
  EXPECT_EQ(rs.GetNumTextures(), size);
  EXPECT_STREQ(rs.GetTextureName(a), "reuse_new.tga");
}

TEST(RenderSystemTextures, CreateWithoutADeviceIsRefusedButKeepsItsEntry) {
  RenderSystemDX9& rs = RS();
  // The rest of the test depends on there being no device; with one, the creation below could
  // succeed.
  ASSERT_EQ(rs.device, nullptr);
  const int size = rs.GetNumTextures();
  // The name is entered before the creation fails, so the caller gets -1 while the entry sits at
  // the old count, where the next checks look for it.
  EXPECT_EQ(rs.CreateTexture("surface_without_device", 8, 8, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false), -1);
  ASSERT_EQ(rs.GetNumTextures(), size + 1);
  EXPECT_STREQ(rs.GetTextureName(size), "surface_without_device");
  // Asked again, the same entry is tried again rather than a second one made.
  EXPECT_EQ(rs.CreateTexture("surface_without_device", 8, 8, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false), -1);
  EXPECT_EQ(rs.GetNumTextures(), size + 1);
  // No name, no entry.
  EXPECT_EQ(rs.CreateTexture("", 8, 8, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false), -1);
  EXPECT_EQ(rs.CreateTexture(nullptr, 8, 8, CF_ARGB8888, 1, TEXKIND_MANAGED, false, 0, false), -1);
  EXPECT_EQ(rs.GetNumTextures(), size + 1);
}

// The hooks are plain functions without a context argument, so what they hear has to go into
// variables at namespace scope.
std::vector<std::string> foundNames, loadedNames;
void RecordFound(const char* name) { foundNames.push_back(name); }
void RecordLoaded(const char* name) { loadedNames.push_back(name); }

TEST(RenderSystemTextures, HooksHearFoundAndEnteredNamesOncePerRegistration) {
  RenderSystemDX9& rs = RS();
  // Registering the same function twice answers the same number and must not add a second entry;
  // otherwise each name would appear twice in the lists compared below.
  const int found = rs.AddTextureFoundHook(&RecordFound);
  EXPECT_EQ(rs.AddTextureFoundHook(&RecordFound), found);
  const int loaded = rs.AddTextureLoadHook(&RecordLoaded);
  EXPECT_EQ(rs.AddTextureLoadHook(&RecordLoaded), loaded);
  EXPECT_EQ(rs.AddTextureLoadHook(nullptr), -1);
  // This test leaves its hooks registered, so when it is repeated in one process the lists already
  // hold names heard in between.
  foundNames.clear();
  loadedNames.clear();

  // The first request enters the name and reaches the load hook. The second finds it without
  // regard to case and reaches the found hook. The empty name reaches neither.
  rs.GetTextureID("hooked.dds");
  rs.GetTextureID("HOOKED.dds");
  rs.GetTextureID("");
  EXPECT_EQ(loadedNames, std::vector<std::string>{"hooked.dds"});
  EXPECT_EQ(foundNames, std::vector<std::string>{"HOOKED.dds"});  // the name as asked
}

TEST(RenderSystemTextures, EnteringANameKeepsTheCurrentDirectoryAndRecordsIt) {
  RenderSystemDX9& rs = RS();
  testing_support::ScratchDir dir;
  // A 2 x 1 24-bit BMP: the entry reads its size, not its pixels.
  const unsigned char bmp[] = {
      'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                                 // file header
      40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,   // info header
      0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                     //
      0, 0, 255, 0, 255, 0, 0, 0};                                                  // red, green, padding
  // The length is passed explicitly because the data holds zero bytes, at which a string built
  // from the pointer alone would end. It is 62 bytes: 14 and 40 for the headers, then one row of 2
  // x 3 bytes padded to 8.
  dir.Write("info_size.bmp", std::string(reinterpret_cast<const char*>(bmp), sizeof(bmp)));
  testing_support::ChangeDir into(dir.path());
  const std::string before = platform::GetCurrentDirectory();
  IRM->RegisterPath("Textures", "Textures", 1);  // as Init does: lookups need a data folder

  const int id = rs.GetTextureID("info_size.bmp");
  EXPECT_EQ(platform::GetCurrentDirectory(), before);
  EXPECT_EQ(rs.GetTextureWidth(id), 2);
  EXPECT_EQ(rs.GetTextureHeight(id), 1);
  // Folders are Windows-style texts (the found file's folder as the resource manager gives it).
  namespace fs = std::filesystem;
  // Backslashes become slashes so that std::filesystem can split the path on any platform. The
  // comparison then uses fs::equivalent, which asks whether both paths name the same folder, so a
  // different spelling does not matter.
  auto folderOf = [&](int texture) {
    std::string f = rs.GetTextureFolder(texture);
    for (char& ch : f)
      if (ch == '\\') ch = '/';
    return fs::path(f);
  };
  EXPECT_TRUE(fs::equivalent(folderOf(id), fs::path(dir.path()))) << rs.GetTextureFolder(id);

  // A name without a file still gets an entry with size 0, and its folder is the current one at
  // the time of the request.
  const int missing = rs.GetTextureID("info_missing.bmp");
  EXPECT_EQ(platform::GetCurrentDirectory(), before);
  EXPECT_EQ(rs.GetTextureWidth(missing), 0);
  EXPECT_TRUE(fs::equivalent(folderOf(missing), fs::path(dir.path()))) << rs.GetTextureFolder(missing);
}

TEST(RenderSystemTextures, StagesOutsideZeroToSevenAreRefused) {
  RenderSystemDX9& rs = RS();
  const int id = rs.GetTextureID("stage_probe.tga");
  // The first values outside the range on both sides, and one far away. Neither setter may write
  // there and both getters answer -1.
  for (int stage : {-1, 8, 1000}) {
    rs.SetStageTexture(id, stage);
    rs.BindTexture(id, stage, 0);
    EXPECT_EQ(rs.GetStageTexture(stage), -1);
    EXPECT_EQ(rs.GetBoundTexture(stage), -1);
  }
  // Setting the stage texture is enough for both getters to answer the id; no BindTexture call for
  // a valid stage came before.
  rs.SetStageTexture(id, 7);
  EXPECT_EQ(rs.GetStageTexture(7), id);
  EXPECT_EQ(rs.GetBoundTexture(7), id);
  rs.BindTexture(-1, 7, 0);  // a bad id changes nothing
  EXPECT_EQ(rs.GetBoundTexture(7), id);

  Matrix4D m = Matrix4D::identity;
  m.m[3][0] = 5.0f;
  rs.SetTextureTM(m, 7);
  // The refused writes carry the identity, so one that landed on stage 7 by mistake would wipe out
  // the 5.0 checked below.
  rs.SetTextureTM(Matrix4D::identity, 8);
  rs.SetTextureTM(Matrix4D::identity, -1);
  EXPECT_EQ(rs.GetTextureTM(7).m[3][0], 5.0f);
  EXPECT_TRUE(rs.GetTextureTM(8).equal(Matrix4D::identity));
  EXPECT_TRUE(rs.GetTextureTM(-3).equal(Matrix4D::identity));

  const Matrix3D bump(1, 2, 0, 3, 4, 0, 5, 0, 6);
  rs.SetBumpMatrix(bump, 0);
  rs.SetBumpMatrix(bump, 8);
  EXPECT_EQ(rs.GetBumpMatrix(0).m[2][2], 6.0f);
  // An out-of-range stage reads as an all-zero bump matrix, unlike the texture transform above,
  // which falls back to the identity.
  for (int stage : {8, -1}) {
    const Matrix3D& none = rs.GetBumpMatrix(stage);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(none.m[r][c], 0.0f);
  }
}

// ---- Device confirmation ----

TEST(RenderSystemDevice, ConfirmDeviceWantsShadersOneOneAndNoPureDevice) {
  struct Case {
    DWORD ps, vs, flags;
    HRESULT expected;
    bool shaderModel2;
  };
  const DWORD hw = D3DCREATE_HARDWARE_VERTEXPROCESSING, sw = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  // The version macros put the major number above the minor one, so versions compare as plain
  // numbers. The rows show the rules: pixel shaders from 1.1, vertex shaders from 1.1 unless
  // vertices are processed in software, and no pure device even with 3.0 shaders. The shader model
  // 2 flag follows the pixel shader version: 2.0 keeps it although the vertex version is only 1.1.
  const Case cases[] = {
      {D3DPS_VERSION(3, 0), D3DVS_VERSION(3, 0), hw, S_OK, true},
      {D3DPS_VERSION(2, 0), D3DVS_VERSION(1, 1), hw, S_OK, true},
      {D3DPS_VERSION(3, 0), D3DVS_VERSION(3, 0), hw | D3DCREATE_PUREDEVICE, E_FAIL, true},
      {D3DPS_VERSION(1, 4), D3DVS_VERSION(1, 1), hw, S_OK, false},  // accepted, but no shader model 2
      {D3DPS_VERSION(1, 1), D3DVS_VERSION(1, 0), hw, E_FAIL, false},
      {D3DPS_VERSION(1, 1), D3DVS_VERSION(1, 0), sw, S_OK, false},  // software vertex processing
      {D3DPS_VERSION(1, 0), D3DVS_VERSION(3, 0), hw, E_FAIL, false},
  };
  for (const Case& c : cases) {
    // The flag is a global that ConfirmDevice can clear, so it is raised before each row; a row
    // expecting true would otherwise inherit false from the row before.
    ShaderModel2Supported = true;
    D3DCAPS9 caps;
    caps.PixelShaderVersion = c.ps;
    caps.VertexShaderVersion = c.vs;
    EXPECT_EQ(RS().ConfirmDevice(&caps, c.flags, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8), c.expected)
        << std::hex << c.ps << " " << c.vs << " " << c.flags;
    // For a refused device the flag is not checked, so the last column has no meaning in the
    // E_FAIL rows.
    if (c.expected == S_OK) {
      EXPECT_EQ(ShaderModel2Supported, c.shaderModel2) << std::hex << c.ps;
    }
  }
  ShaderModel2Supported = true;
}

// ---- Stored transforms, viewport, fog ----

TEST(RenderSystemStates, TransformsAreKeptForReading) {
  RenderSystemDX9& rs = RS();
  Matrix4D v = Matrix4D::identity, p = Matrix4D::identity, w = Matrix4D::identity, wvp = Matrix4D::identity;
  // Each matrix differs from the identity in another element, so a setter that stored into the
  // wrong slot would be noticed.
  v.m[3][2] = 5;
  p.m[2][3] = 1;
  w.m[0][0] = 2;
  wvp.m[1][1] = 3;
  rs.SetViewTM(v);
  rs.SetProjTM(p);
  rs.SetWorldTM(w);
  rs.SetWorldViewProjTM(wvp);
  EXPECT_TRUE(rs.GetViewTM().equal(v));
  EXPECT_TRUE(rs.GetProjTM().equal(p));
  EXPECT_TRUE(rs.GetWorldTM().equal(w));
  EXPECT_TRUE(rs.GetWorldViewProjTM().equal(wvp));
  rs.ResetWorldTM();
  EXPECT_TRUE(rs.GetWorldTM().equal(Matrix4D::identity));
  // The by-value reading through the interface.
  IRenderSystem* irs = IRS;
  ASSERT_EQ(irs, static_cast<IRenderSystem*>(&rs));
  EXPECT_TRUE(irs->GetViewTM().equal(v));
}

TEST(RenderSystemStates, ViewportIsClippedToTheClientAreaOnlyWhenAsked) {
  RenderSystemDX9& rs = RS();
  // The client area is normally the window's. It is replaced by 128 x 96 for the rows below and
  // put back at the end, which is reached even after a failure because the checks in between are
  // not fatal.
  const RECT savedClient = rs.clientRect;
  rs.clientRect = RECT{0, 0, 128, 96};
  struct Case {
    Rct in;
    bool clip;
    Rct expected;
  };
  // Rectangles are x, y, width, height. In the first row x runs from -5 to 195 and is cut to
  // 0..128, so the width is 128. In the second, y runs from 80 to 120 and is cut at 96, leaving
  // 16. The third starts right of the area: x stays 200 and the width becomes 0. Without clipping
  // even fractions are stored as given.
  const Case cases[] = {
      {Rct(-5, 10, 200, 50), true, Rct(0, 10, 128, 50)},
      {Rct(20, 80, 50, 40), true, Rct(20, 80, 50, 16)},
      {Rct(200, 10, 20, 20), true, Rct(200, 10, 0, 20)},  // nothing left: no width
      {Rct(-5, 10, 200, 50), false, Rct(-5, 10, 200, 50)},
      {Rct(10.7f, 20.2f, 100.9f, 50.5f), false, Rct(10.7f, 20.2f, 100.9f, 50.5f)},
  };
  for (const Case& c : cases) {
    rs.SetViewport(&c.in, 0.25f, 0.75f, c.clip);
    Rct out;
    // The getter fills the caller's rectangle and returns the same pointer; given null it returns
    // null, as checked after the loop.
    EXPECT_EQ(rs.GetViewport(&out), &out);
    EXPECT_EQ(out, c.expected) << c.in.x << "," << c.in.y << "," << c.in.w << "," << c.in.h << " clip " << c.clip
                               << " -> " << out.x << "," << out.y << "," << out.w << "," << out.h;
    EXPECT_EQ(IRS->GetViewport(), c.expected);
  }
  EXPECT_EQ(rs.GetViewport(nullptr), nullptr);
  rs.clientRect = savedClient;
}

TEST(RenderSystemStates, FogParametersAreStoredEvenWithoutColour) {
  RenderSystemDX9& rs = RS();
  rs.SetFog(0, 1.0f, 2.0f, 0.5f, 3);
  EXPECT_EQ(rs.GetFloatParam134(), 0.5f);
  // This setter and the getter below work on one stored value despite their different numbers, the
  // same value that the fourth argument of SetFog fills.
  rs.SetFloatParam135(0.25f);
  EXPECT_EQ(rs.GetFloatParam134(), 0.25f);
}

TEST(RenderSystemStates, TextureFactorCacheAnswersTheLastColour) {
  RenderSystemDX9& rs = RS();
  rs.SetTextureFactor(0x80402010u);
  EXPECT_EQ(rs.GetTextureFactor(), 0x80402010u);
  rs.SetTextureFactor(0xFFFFFFFFu);
  EXPECT_EQ(rs.GetTextureFactor(), 0xFFFFFFFFu);
}

TEST(RenderSystemStates, DirectionalLightWithoutADeviceOnlySettlesTheCallersIndex) {
  DirectionalLight light;
  // A negative index is replaced by 0, while an index that is already set, like 5 below, stays.
  // Both happen even though there is no device to receive the light.
  int index = -1;
  RS().AddDirectionalLight(&light, &index);
  EXPECT_EQ(index, 0);
  index = 5;
  RS().AddDirectionalLight(&light, &index);
  EXPECT_EQ(index, 5);
  RS().AddDirectionalLight(&light, nullptr);  // no index to settle: nothing
}

TEST(RenderSystemStates, SmallValuesAreKept) {
  RenderSystemDX9& rs = RS();
  rs.SetColorConst(42);
  EXPECT_EQ(rs.GetColorConst(), 42);
  // The flag is true before anything sets it, and the test puts it back so that a repeated run
  // finds the same start.
  EXPECT_TRUE(rs.GetShaderFlag102());
  rs.SetShaderFlag102(false);
  EXPECT_FALSE(rs.GetShaderFlag102());
  rs.SetShaderFlag102(true);
  EXPECT_EQ(rs.GetHWND(), nullptr);  // no window before Init
  EXPECT_FALSE(rs.BeginFrame());      // nor a frame
}

}  // namespace
