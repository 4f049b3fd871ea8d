// HUD nodes, the screen sprite and the cursor nodes: their records, the dialog's client rectangle and
// dragging, the cursors' activation through the platform cursors and the render system, and their entries in
// the scene-class list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/NodeStream.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kStream.h"
#include "platform/win/Cursor.h"
#include "platform/win/KeyState.h"
#include "scene/SceneClassList.h"
#include "engine_root/SceneLibrary.h"
#include "hud/Cursor.h"
#include "hud/HudNode.h"
#include "hud/ScreenSprite.h"
#include "scene/FakeSpriteManager.h"
#include "support/NullRenderSystem.h"
#include "support/TestSupport.h"

namespace {

// The function-local static runs the registration once per process, however many tests ask for it,
// and the classes stay registered from then on.
void RegisterOnce() {
  static const bool done = [] {
    InstallSceneLibrary();
    InstallHudLibrary();
    ForceLinkSceneClasses();
    return true;
  }();
  (void)done;
}

// Returns what the node's class writes after the common node part, taken as 14 bytes (4 + 2 + 4 +
// 4). The stream's buffer is a static member, so the bytes are copied out before another stream
// can use it.
std::vector<unsigned char> Payload(SNode* node) {
  MemOutStream out(1 << 16);
  node->Serialize(out);
  const int32_t snodePart = 4 + 2 + 4 + 4;
  return std::vector<unsigned char>(MemOutStream::s_pBuf + snodePart, MemOutStream::s_pBuf + out.GetTotalBytesWritten());
}

// Writes the node with WriteNodeStream and builds a new one from those bytes through
// ReadNodeStream. The callers' dynamic_cast gives null both when nothing was read and when the
// class is wrong, so one assertion covers the two cases.
SNode* RoundTrip(SNode* node) {
  MemOutStream out(1 << 16);
  node->WriteNodeStream(out);
  const std::vector<unsigned char> bytes(MemOutStream::s_pBuf, MemOutStream::s_pBuf + out.GetTotalBytesWritten());
  MemInStream in(bytes.data(), int32_t(bytes.size()));
  return ReadNodeStream(in);
}

// Key state is global. Clearing it on both sides keeps a Ctrl key held by one test from changing
// how a dialog answers in the next.
class HudNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterOnce();
    platform::ClearKeyState();
  }
  void TearDown() override { platform::ClearKeyState(); }
};

TEST_F(HudNodesTest, PayloadLengthsAfterTheNodePart) {
  HudNode hud;
  Control control;
  Dialog dialog;
  PushButton button;
  CheckBoxButton box;
  Cursor cursor;
  SystemCursor system;
  // Assigned directly, because SetFileName would also rename the node, while Payload counts on a
  // node part of fixed length.
  system.FileName = "ab.cur";
  FramerateCursor framerate;
  framerate.TexName = "tex";
  ScreenSprite sprite;
  sprite.GPName = "pack";
  // Strings take a 4-byte length and their characters, with no terminator: "ab.cur" adds 4 + 6. A
  // control adds three 4-byte colours and the one-byte Draggable to the 24 bytes of a HudNode, 37
  // in all. The 16 bytes of the framerate cursor are the four floats of its rectangle.
  const struct {
    SNode* node;
    size_t bytes;
  } cases[] = {{&hud, 24},        {&control, 37},         {&dialog, 37},           {&button, 37}, {&box, 37},
               {&cursor, 24 + 8}, {&system, 24 + 8 + 4 + 6}, {&framerate, 24 + 8 + 4 + 3 + 16},
               {&sprite, 24 + 4 + 4 + 4 + 4}};
  for (const auto& c : cases) EXPECT_EQ(Payload(c.node).size(), c.bytes) << c.node->GetClassName();
}

TEST_F(HudNodesTest, AControlKeepsItsBackgroundAndDraggableButNotItsForeground) {
  Control c;
  c.PosX = 3;
  c.Width = 40;
  c.BgTop = 0xFF010203;
  c.BgMdl = 0xFF040506;
  c.MgBottom = 0xFF070809;
  // Differs from the 0xFF000000 expected after reading, which shows that the colour was not
  // stored.
  c.Foreground = 0xFFFF0000;
  c.Draggable = false;
  const std::vector<unsigned char> payload = Payload(&c);
  ASSERT_EQ(payload.size(), 37u);
  EXPECT_EQ(payload[36], 0);  // Draggable, one byte
  Control* back = dynamic_cast<Control*>(RoundTrip(&c));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->PosX, 3.0f);
  EXPECT_EQ(back->Width, 40.0f);
  EXPECT_EQ(back->BgTop, 0xFF010203u);
  EXPECT_EQ(back->BgMdl, 0xFF040506u);
  EXPECT_EQ(back->MgBottom, 0xFF070809u);
  EXPECT_FALSE(back->Draggable);
  EXPECT_EQ(back->Foreground, 0xFF000000u);
}

TEST_F(HudNodesTest, DialogClientRectangleAndHeaderBand) {
  Dialog d;
  d.PosX = 10;
  d.PosY = 20;
  d.Width = 100;
  d.Height = 50;
  // The client area is inset by 1 on the left and 2 at the top, and is 2 narrower and 3 lower than
  // the dialog: 100 - 2 = 98 and 50 - 3 = 47.
  const Rct client = d.GetClientRect();
  EXPECT_EQ(client.x, 11.0f);
  EXPECT_EQ(client.y, 22.0f);
  EXPECT_EQ(client.w, 98.0f);
  EXPECT_EQ(client.h, 47.0f);
  // Without a header only the top row of pixels takes a press.
  EXPECT_TRUE(d.OnLButtonDown(50, 20));
  // The accepted press began a drag, which has to end before the next press is tried.
  d.EndDrag(50, 20);
  EXPECT_FALSE(d.OnLButtonDown(50, 21));
}

TEST_F(HudNodesTest, DraggingMovesByTheMouseMovementUnlessRefused) {
  Dialog d;
  d.PosX = 10;
  d.PosY = 20;
  d.Width = 100;
  d.Height = 50;
  d.HeaderHeight = 12;
  ASSERT_TRUE(d.OnLButtonDown(30, 25));
  // The mouse went from (30, 25) to (45, 17), so the dialog moves by (+15, -8), from (10, 20) to
  // (25, 12). The release at the same point adds nothing.
  EXPECT_TRUE(d.OnMouseMove(45, 17, 0));
  EXPECT_TRUE(d.OnLButtonUp(45, 17));
  EXPECT_EQ(d.PosX, 25.0f);
  EXPECT_EQ(d.PosY, 12.0f);
  EXPECT_FALSE(d.OnMouseMove(60, 60, 0));

  d.Draggable = false;
  // The dialog's top is now at 12, so y = 15 lies in its 12-pixel header.
  EXPECT_TRUE(d.OnLButtonDown(30, 15));  // a header hit still answers true
  EXPECT_FALSE(d.Dragging);

  d.Draggable = true;
  // With Ctrl held, a press on the body is refused even though the dialog is draggable; the same
  // press without Ctrl starts a drag.
  platform::SetKeyDown(VK_CONTROL, true);
  EXPECT_FALSE(d.OnBodyPress(40, 40));
  EXPECT_FALSE(d.Dragging);
  platform::SetKeyDown(VK_CONTROL, false);
  EXPECT_TRUE(d.OnBodyPress(40, 40));
  EXPECT_TRUE(d.Dragging);
  EXPECT_TRUE(d.OnBodyRelease(40, 40));
  EXPECT_FALSE(d.Dragging);
}

TEST_F(HudNodesTest, AnInvisibleCursorIgnoresTheMouse) {
  FramerateCursor c;
  c.MouseX = 1;
  c.SetFlag(NODE_INVISIBLE, true);
  // OnMouseMove answers false whether or not the cursor is visible, so the stored position is what
  // tells the two cases apart.
  EXPECT_FALSE(c.OnMouseMove(50, 60));
  EXPECT_EQ(c.MouseX, 1);
  c.SetFlag(NODE_INVISIBLE, false);
  EXPECT_FALSE(c.OnMouseMove(50, 60));
  EXPECT_EQ(c.MouseX, 50);
  EXPECT_EQ(c.MouseY, 60);
}

TEST_F(HudNodesTest, SystemCursorFileNameRenamesTheNode) {
  // The node takes the file name without folder and extension. Both kinds of slash separate
  // folders, a name without an extension is kept, and an empty one gives an empty node name.
  // FileName itself keeps the full text.
  const struct {
    const char* file;
    const char* name;
  } cases[] = {{"Cursors\\busy.ani", "busy"}, {"arrow.cur", "arrow"}, {"c:/x/y/plain", "plain"}, {"", ""}};
  for (const auto& c : cases) {
    SystemCursor s;
    s.SetFileName(c.file);
    EXPECT_EQ(s.FileName, c.file);
    EXPECT_EQ(s.name, c.name) << c.file;
  }
}

TEST_F(HudNodesTest, AMissingCursorFileShowsNothingFirstAndTheArrowNext) {
  testing_support::ScratchDir dir;
  SystemCursor s;
  s.SetFileName((dir.path() + "/missing.cur").c_str());
  const HCURSOR before = platform::GetCursor();
  // The first call fails to load the file and leaves the current cursor alone; the second falls
  // back to the arrow.
  s.Activate();
  EXPECT_EQ(platform::GetCursor(), before);
  s.Activate();
  EXPECT_EQ(platform::GetCursor(), platform::LoadCursorA(nullptr, IDC_ARROW));
  // The platform cursor is shared by the whole process, so its visibility and shape are put back
  // for later tests.
  platform::ShowCursor(false);
  platform::SetCursor(before);
}

// A texture of 64 x 32 texels under every name.
class TextureRenderSystem : public NullRenderSystem {
 public:
  // A null or empty name gives -1, the value a cursor holds while it has no texture.
  int GetTextureID(const char* name) override { return name && *name ? 5 : -1; }
  int GetTextureWidth(int) override { return 64; }
  int GetTextureHeight(int) override { return 32; }
  void ShowCursor(bool show) override { DeviceShown.push_back(show); }
  std::vector<bool> DeviceShown;
};

// Swaps the global render system for the length of a block. Declare it after the render system it
// installs: locals are destroyed in reverse order, so IRS is restored before that object goes.
class RenderScope {
 public:
  explicit RenderScope(IRenderSystem* rs) : previous_(IRS) { IRS = rs; }
  ~RenderScope() { IRS = previous_; }

 private:
  IRenderSystem* previous_;
};

TEST_F(HudNodesTest, FramerateCursorCoordinatesAreTheRectangleOverTheTextureSides) {
  TextureRenderSystem rs;
  RenderScope scope(&rs);
  FramerateCursor c;
  // On the 64 x 32 texture this gives U = 32/64 = 0.5, UWidth = 16/64 = 0.25, V = 8/32 = 0.25 and
  // VHeight = 16/32 = 0.5. The unequal sides expose a division by the wrong one.
  c.TexRect = Rct(32, 8, 16, 16);
  c.OnActivate();  // no texture name: inactive, looked up again next time
  EXPECT_EQ(c.TexID, -1);
  EXPECT_TRUE(rs.DeviceShown.empty());
  c.TexName = "cursors";
  c.OnActivate();
  EXPECT_EQ(c.TexID, 5);
  EXPECT_EQ(c.U, 0.5f);
  EXPECT_EQ(c.UWidth, 0.25f);
  // Down the texture by its height, not its width.
  EXPECT_EQ(c.V, 0.25f);
  EXPECT_EQ(c.VHeight, 0.5f);
  // One call over both activations: the one without a texture name left the device cursor alone.
  EXPECT_EQ(rs.DeviceShown, std::vector<bool>{false});
  platform::ShowCursor(true);
}

TEST_F(HudNodesTest, TexturedCursorRecordKeepsHotSpotNameAndRectangle) {
  FramerateCursor c;
  c.HotSpotX = 3;
  c.HotSpotY = 4;
  c.TexName = "cursors\\hand";
  c.TexRect = Rct(1, 2, 3, 4);
  // A handle belongs to the running render system, so this value must not come back from the
  // record.
  c.TexID = 9;
  auto* back = dynamic_cast<FramerateCursor*>(RoundTrip(&c));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->HotSpotX, 3);
  EXPECT_EQ(back->HotSpotY, 4);
  EXPECT_EQ(back->TexName, "cursors\\hand");
  EXPECT_EQ(back->TexRect.h, 4.0f);
  EXPECT_EQ(back->TexID, -1);  // looked up again
}

TEST_F(HudNodesTest, ScreenSpriteWithoutANameDrawsNothingAndKeepsNoHandle) {
  ScreenSprite s;
  s.Render();
  EXPECT_EQ(s.Handle, -1);
  const Rct e = s.GetExtents();
  EXPECT_EQ(e.w, 0.0f);
  // Drops the extension but keeps the folder, unlike SystemCursor, which strips both for its node
  // name.
  s.SetGPName("ui\\icons.g16");
  EXPECT_EQ(s.GPName, "ui\\icons");
  s.Handle = 4;
  s.Color = 0x80FFFFFF;
  s.FrameIndex = 6;
  auto* back = dynamic_cast<ScreenSprite*>(RoundTrip(&s));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GPName, "ui\\icons");
  EXPECT_EQ(back->FrameIndex, 6);
  EXPECT_EQ(back->Color, 0x80FFFFFFu);
  EXPECT_EQ(back->Handle, -1);
}

TEST_F(HudNodesTest, TheClassListRegistersTheHudClassesByNameAndTag) {
  for (const char* name : {"HudNode", "Control", "Dialog", "PushButton", "CheckBoxButton", "ScreenSprite", "Cursor",
                           "SystemCursor", "TexturedCursor", "HardwareCursor", "FramerateCursor"}) {
    ASSERT_NE(OfferedSceneClass(name), nullptr) << name;
    // Follows each class in a circle: the name gives a creator, its object reports the same name,
    // and that object's class ID leads back to the same creator. A class registered under
    // another's name or ID breaks the circle.
    SClassCreator create = GetClassRegistry()->CreatorByName(name);
    ASSERT_NE(create, nullptr) << name;
    IReflected* made = create();
    EXPECT_STREQ(made->GetClassName(), name);
    EXPECT_EQ(GetClassRegistry()->CreatorById(made->GetClassID()), create) << name;
    delete made;
  }
  // The textured cursors list their members under one class name.
  PropertyMap* members = GetClassRegistry()->GetPropertyMap("FramerateCursor");
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->className, "TexturedCursor");
  EXPECT_NE(members->FindMember("TexName"), nullptr);
}

TEST_F(HudNodesTest, ScreenSpriteDrawsItsFrameAtItsPlaceThroughTheSpriteManager) {
  scene_test::FakeSprites sprites;
  scene_test::SpriteScope scope(&sprites);
  ScreenSprite s;
  s.SetGPName("icons.g16");
  s.FrameIndex = 2;
  s.PosX = 30;
  s.PosY = 40;
  s.PosZ = 0.5f;
  s.Scale = 2;
  s.Color = 0x80FF0000;
  s.LinkChild(new ScreenSprite);  // children are not drawn
  // The package is looked up first, then scale and colour are set, and the frame is drawn last,
  // since the settings must be in place by then. In the draw call 2 is the frame, followed by the
  // position 30, 40, 0.5; one draw call shows that the child was skipped.
  s.Render();
  EXPECT_EQ(sprites.Calls, (std::vector<std::string>{"GetPackageID icons", "SetScale 2.000000", "SetColor 80FF0000",
                                                     "DrawFrameAt 7 2 30 40 0.5 0"}));
  const Rct e = s.GetExtents();  // the frame's rectangle, not the node's size
  EXPECT_EQ(e.w, 10.0f);
  EXPECT_EQ(e.h, 20.0f);
}

}  // namespace
