// The 3D mouse against a stand-in daemon: no daemon means no device; the activation key's modes; the reset
// key; pen values changed by the strongest axis over the frame time (dt 0.00005 per millisecond), kept
// within their limits (the radius finite and within [0.01, 100]); ties broken in axis order; the camera
// flown in the camera mode; a daemon that dies leaves no device.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ClassEngine/Enumerator.h"
#include "app_devices/FakeSpaceNavDaemon.h"
#include "app_devices/SpaceMouse.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "engine_root/Camera.h"
#include "math/rsDraw.h"

namespace {

// The reset hook is set to a plain function, so its count has to live outside the fixture; SetUp
// and each case of the reset test put it back to 0.
int g_resets = 0;
void CountReset() { ++g_resets; }

// Reads the names by index, so a comparison with its result checks the order of the list as well
// as its content.
std::vector<std::string> KeyNames() {
  Enumerator* e = EnumeratorTable::Get("M3D_KEYS");
  std::vector<std::string> names;
  for (int32_t i = 0; i < e->GetAmount(); ++i) names.push_back(e->GetStr(i));
  return names;
}

// The shell is new for each test, but the mouse, its mode, the options, the key list and the
// current camera are global. SetUp therefore puts all of them into a known state, and TearDown
// detaches the shell before the fixture that owns it is destroyed.
class SpaceMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheSpaceMouse().Disconnect();
    SpaceMouseMode = 0;
    EnumeratorTable::Get("M3D_KEYS")->Clear();
    AppOptions::RestoreDefaults();
    SetOptionsShell(&shell);
    SetSpaceMouseCameraReset(CountReset);
    g_resets = 0;
    SetCurrentCamera(nullptr);
    ResetPen();
  }
  // Every start value lies strictly inside the limits that PenValuesChangeWithinTheirLimits
  // checks, so a push in either direction can show as a change.
  void ResetPen() {
    shell.SetPenValue(OptionsShell::Radius, 20);
    shell.SetPenValue(OptionsShell::Depth, 1);
    shell.SetPenValue(OptionsShell::Opacity, 1);
    shell.SetPenValue(OptionsShell::Angle, 1);
    shell.SetPenValue(OptionsShell::Focal, 0);
    shell.SetPenValue(OptionsShell::Specular, 0.5f);
  }
  void TearDown() override {
    TheSpaceMouse().Disconnect();
    SetOptionsShell(nullptr);
    SetSpaceMouseCameraReset(nullptr);
    SetCurrentCamera(nullptr);
  }
  // One frame `ms` milliseconds after the previous one.
  static void Frame(uint32_t ms) {
    // One clock serves all tests of the fixture and only moves forward, so a new test never hands
    // the mouse an earlier time than the test before it did.
    static uint32_t clock = 1000;
    clock += ms;
    UpdateSpaceMouseAt(clock);
  }
  // The daemon must already exist, because its constructor sets the socket path that the
  // connection uses. Waiting for the accept makes sure later events have a client to go to.
  void Connect(FakeSpaceNavDaemon& daemon) {
    ConnectSpaceMouse();
    ASSERT_TRUE(TheSpaceMouse().IsAvailable());
    ASSERT_TRUE(daemon.Accepted());
    // Repeats the current clock value with the device connected, so the next Frame(ms) is exactly
    // ms after an update.
    Frame(0);
  }
  // Activation key 1 pressed and released: pen-parameter mode 2, with no axis pushed.
  void EnterPenMode(FakeSpaceNavDaemon& daemon) {
    // The daemon counts buttons from 0 and the options count keys from 1, so button 0 is key 1.
    // Press and release get a frame each: the press leads to mode 1 and the release to mode 2.
    daemon.Button(0, true);
    Frame(10);
    daemon.Button(0, false);
    Frame(10);
    ASSERT_EQ(SpaceMouseMode, 2);
  }
  // The order equals the channel numbers of SpaceMousePenChange (0 radius to 5 specular), so an
  // index into this list is also a channel.
  std::vector<float> Pen() {
    return {shell.GetPenValue(OptionsShell::Radius), shell.GetPenValue(OptionsShell::Depth),
            shell.GetPenValue(OptionsShell::Opacity), shell.GetPenValue(OptionsShell::Angle),
            shell.GetPenValue(OptionsShell::Focal), shell.GetPenValue(OptionsShell::Specular)};
  }

  OptionsShell shell;
};

TEST_F(SpaceMouseTest, WithoutADaemonThereIsNoDeviceAndFramesChangeNothing) {
  // Must come before ConnectSpaceMouse, so that the connection is tried at a path without a
  // listener.
  NoSpaceNavDaemon none;
  EnumeratorTable::Get("M3D_KEYS")->Add("Stale", 7);
  ConnectSpaceMouse();
  EXPECT_FALSE(TheSpaceMouse().IsAvailable());
  // A failed connection still adds the three standard names but leaves the existing entry in front
  // of them; a successful one replaces the list, as the next test shows.
  EXPECT_EQ(KeyNames(), (std::vector<std::string>{"Stale", "None", "Key 1", "Key 2"}));
  const std::vector<float> before = Pen();
  for (int i = 0; i < 3; ++i) Frame(100);
  EXPECT_EQ(Pen(), before);
  EXPECT_EQ(SpaceMouseMode, 0);
  EXPECT_FALSE(TheSpaceMouse().IsKeyDown(1));
  EXPECT_EQ(TheSpaceMouse().GetRotation().w, 0.0f);
}

TEST_F(SpaceMouseTest, ConnectedDeviceListsItsKeysByNumber) {
  FakeSpaceNavDaemon daemon;
  EnumeratorTable::Get("M3D_KEYS")->Add("Stale", 7);
  Connect(daemon);
  EXPECT_EQ(KeyNames(), (std::vector<std::string>{"None", "Key 1", "Key 2"}));
  // The count leaves out "None": three names, two keys.
  EXPECT_EQ(M3DKeyCount(), 2);
  // Key 0 stands for "None" and key 3 is past the last key; both must read as not pressed.
  EXPECT_FALSE(TheSpaceMouse().IsKeyDown(0));
  EXPECT_FALSE(TheSpaceMouse().IsKeyDown(3));
}

TEST_F(SpaceMouseTest, FullDeflectionIsAboutOneAndTheRotationIsAxisAndAngle) {
  FakeSpaceNavDaemon daemon;
  Connect(daemon);
  // Raw values are divided by 350 and both z values change sign: 175 gives 0.5, -350 gives 1, and
  // the rotation (0, 210, 280) becomes (0, 0.6, -0.8). That vector has length 1, so here the axis
  // equals the vector itself and w, the angle, is 1.
  daemon.Motion(350, 175, -350, 0, 210, 280);
  TheSpaceMouse().Poll();
  const Vector3D t = TheSpaceMouse().GetTranslation();
  EXPECT_NEAR(t.x, 1.0f, 1e-5f);
  EXPECT_NEAR(t.y, 0.5f, 1e-5f);
  EXPECT_NEAR(t.z, 1.0f, 1e-5f);  // toward the user
  const Vector4D r = TheSpaceMouse().GetRotation();
  EXPECT_NEAR(r.w, 1.0f, 1e-5f);  // |(0, 0.6, -0.8)|
  EXPECT_NEAR(r.x, 0.0f, 1e-5f);
  EXPECT_NEAR(r.y, 0.6f, 1e-5f);
  EXPECT_NEAR(r.z, -0.8f, 1e-5f);
}

TEST_F(SpaceMouseTest, RadiusGrowsOverAHundredMillisecondsAndShowsTruncated) {
  FakeSpaceNavDaemon daemon;
  Connect(daemon);
  EnterPenMode(daemon);
  daemon.Motion(0, 0, -175, 0, 0, 0);  // tz = 0.5
  Frame(100);                           // dt = 0.005
  // The radius grows by a factor and not by a fixed step: 0.5 * 0.005 = 0.0025, and 20 * e^0.0025
  // is about 20.05.
  EXPECT_NEAR(shell.GetPenValue(OptionsShell::Radius), 20 * std::exp(0.0025f), 1e-5f);
  // The HUD text of the same change.
  shell.SetPenValue(OptionsShell::Radius, 20);
  const float c[6] = {0.5f, 0, 0, 0, 0, 0};
  const std::string text = SpaceMousePenChange(0, c, 0.005f);
  // The new radius of about 20.05 appears as 20. Only the end of the text is compared, so the
  // wording before the value may change freely.
  EXPECT_EQ(text.substr(text.size() - 5), " : 20") << text;
}

TEST_F(SpaceMouseTest, PenValuesChangeWithinTheirLimits) {
  struct Case {
    const char* what;
    OptionsShell::PenValue value;
    float start;
    int channel;
    float amount;  // the channel's value
    float dt;
    float expected;
  };
  const float kTwoPi = 2 * 3.1415927f;
  // Rates traced from the rows: depth 1 rises by 0.5 * 2 * 0.01 * 0.5 to 1.005 but falls only to
  // 0.9975; rotation adds 5 * 0.4 * 0.005 = 0.01, so 6.28 becomes 6.29 and wraps to about 0.0068;
  // specular loses half of 0.4 * 0.5 and goes from 0.5 to 0.4. The last row has no push and no
  // time, so the limit must apply even when nothing is added.
  const Case cases[] = {
      {"depth up: twice the rate", OptionsShell::Depth, 1.0f, 1, 0.5f, 0.01f, 1.0f + 0.5f * 2 * 0.01f * 0.5f},
      {"depth down", OptionsShell::Depth, 1.0f, 1, -0.5f, 0.01f, 1.0f - 0.5f * 0.01f * 0.5f},
      {"depth stops at 4", OptionsShell::Depth, 3.99f, 1, 1.0f, 1.0f, 4.0f},
      {"depth stops at 0.001", OptionsShell::Depth, 0.01f, 1, -1.0f, 1.0f, 0.001f},
      {"opacity stops at 8", OptionsShell::Opacity, 7.99f, 2, 1.0f, 1.0f, 8.0f},
      {"opacity stops at 0", OptionsShell::Opacity, 0.2f, 2, -1.0f, 1.0f, 0.0f},
      {"rotation wraps past 2 pi", OptionsShell::Angle, 6.28f, 3, 0.4f, 0.005f, 6.29f - kTwoPi},
      {"rotation wraps below 0", OptionsShell::Angle, 0.005f, 3, -0.4f, 0.005f, kTwoPi - 0.005f},
      {"focal shift stops at 1", OptionsShell::Focal, 0.9f, 4, 1.0f, 1.0f, 1.0f},
      {"focal shift stops at -1", OptionsShell::Focal, -0.9f, 4, -1.0f, 1.0f, -1.0f},
      {"specular falls with roll", OptionsShell::Specular, 0.5f, 5, 0.4f, 0.5f, 0.4f},
      {"specular stops at 0", OptionsShell::Specular, 0.1f, 5, 1.0f, 1.0f, 0.0f},
      {"specular stops at 1", OptionsShell::Specular, 0.9f, 5, -1.0f, 1.0f, 1.0f},
      {"radius stops at 100", OptionsShell::Radius, 99.0f, 0, 1.0f, 1.0f, 100.0f},
      {"radius stops at 0.01", OptionsShell::Radius, 0.02f, 0, -1.0f, 10.0f, 0.01f},
      {"a huge push keeps the radius finite", OptionsShell::Radius, 50.0f, 0, 1e30f, 1.0f, 100.0f},
      {"a radius already out of range comes back", OptionsShell::Radius, 1e6f, 0, 0.0f, 0.0f, 100.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    shell.SetPenValue(k.value, k.start);
    float c[6] = {0, 0, 0, 0, 0, 0};
    c[k.channel] = k.amount;
    // Called directly, without a device or a pen mode, so amounts that no real axis could send,
    // such as 1e30, can be tried.
    SpaceMousePenChange(k.channel, c, k.dt);
    EXPECT_NEAR(shell.GetPenValue(k.value), k.expected, 1e-4f);
  }
}

TEST_F(SpaceMouseTest, RotationIsShownInWholeDegrees) {
  shell.SetPenValue(OptionsShell::Angle, 6.28f);
  const float c[6] = {0, 0, 0, 0.4f, 0, 0};
  // The angle wraps before the text is made: 6.29 rad would read 360, while the wrapped 0.0068 rad
  // is about 0.4 degrees and reads 0.
  const std::string text = SpaceMousePenChange(3, c, 0.005f);
  EXPECT_EQ(text.substr(text.size() - 4), " : 0") << text;  // 0.0068 rad
}

TEST_F(SpaceMouseTest, StrongestAxisWinsAndTiesGoToTheEarlierChannel) {
  struct Case {
    const char* what;
    int motion[6];  // raw x y z rx ry rz
    int changed;    // index into Pen(): radius, depth, opacity, angle, focal, specular
  };
  // Strength is the size of the deflection without its sign, so -200 wins alone and -175 ties with
  // 175. In a tie the lower channel wins: with rx and ry both at 175, spin (channel 3) beats tilt
  // (channel 4).
  const Case cases[] = {
      {"tz and ty tie: radius", {0, 175, -175, 0, 0, 0}, 0},
      {"ty and tx tie: depth", {175, 175, 0, 0, 0, 0}, 1},
      {"tx alone: opacity", {-200, 0, 0, 0, 0, 0}, 2},
      {"tx and spin tie: opacity", {175, 0, 0, 0, 175, 0}, 2},
      {"spin and tilt tie: rotation", {0, 0, 0, 175, 175, 0}, 3},
      {"tilt beats roll: focal shift", {0, 0, 0, 200, 0, 100}, 4},
      {"roll alone: specular", {0, 0, 0, 0, 0, 150}, 5},
      {"ty stronger than tz: depth", {0, 200, -100, 0, 0, 0}, 1},
  };
  FakeSpaceNavDaemon daemon;
  Connect(daemon);
  EnterPenMode(daemon);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ResetPen();
    const std::vector<float> before = Pen();
    daemon.Motion(k.motion[0], k.motion[1], k.motion[2], k.motion[3], k.motion[4], k.motion[5]);
    Frame(100);
    // This event waits in the socket until the next Frame, so it cannot affect the values read
    // just below.
    daemon.Motion(0, 0, 0, 0, 0, 0);
    const std::vector<float> after = Pen();
    // Exactly one value may move; the others are compared for equality without a tolerance, so
    // even a tiny change from a losing axis fails.
    for (int i = 0; i < 6; ++i) {
      if (i == k.changed)
        EXPECT_NE(after[i], before[i]) << i;
      else
        EXPECT_EQ(after[i], before[i]) << i;
    }
  }
}

TEST_F(SpaceMouseTest, ActivationKeyCyclesThroughTheModes) {
  FakeSpaceNavDaemon daemon;
  Connect(daemon);
  struct Step {
    int button;  // -1: nothing new
    bool press;
    int mode;
  };
  // Each edge of the key moves the mode on by one, and the release from mode 3 returns to 0. The
  // -1 steps run a frame without an event, which proves that a key merely held down or left alone
  // does not advance the mode again.
  const Step steps[] = {{0, true, 1}, {-1, false, 1}, {0, false, 2}, {-1, false, 2},
                        {0, true, 3}, {-1, false, 3}, {0, false, 0}, {-1, false, 0}};
  for (const Step& s : steps) {
    if (s.button >= 0) daemon.Button(s.button, s.press);
    Frame(20);
    EXPECT_EQ(SpaceMouseMode, s.mode);
  }
  // Key "None": the mode stays as it is.
  AppOptions::M3D_ActivationKey = 0;
  SpaceMouseMode = 2;
  // With the activation key still set, this press would move the mode from 2 to 3.
  daemon.Button(0, true);
  Frame(20);
  EXPECT_EQ(SpaceMouseMode, 2);
}

TEST_F(SpaceMouseTest, TheOtherOfTheFirstTwoKeysResetsTheCamera) {
  struct Case {
    int activation;
    int button;  // 0-based
    int resets;
  };
  // With activation key 1, button 1 (key 2) resets; with activation key 2, button 0 (key 1) does.
  // With no activation key, neither button resets.
  const Case cases[] = {{1, 1, 1}, {1, 0, 0}, {2, 0, 1}, {2, 1, 0}, {0, 0, 0}, {0, 1, 0}};
  FakeSpaceNavDaemon daemon;
  Connect(daemon);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "activation " << k.activation << ", button " << k.button);
    AppOptions::M3D_ActivationKey = k.activation;
    g_resets = 0;
    daemon.Button(k.button, true);
    Frame(20);
    daemon.Button(k.button, false);
    Frame(20);
    // The count covers both the press and the release, so an expected 1 also means that one push
    // resets the camera once and not on each edge.
    EXPECT_EQ(g_resets, k.resets);
    // Cases that push the activation key itself move the mode on, so the next case needs it put
    // back.
    SpaceMouseMode = 0;
  }
}

TEST_F(SpaceMouseTest, CameraModeMovesTheCurrentCameraInItsOwnFrame) {
  FakeSpaceNavDaemon daemon;
  Connect(daemon);
  PerspCamera camera;
  Matrix4D start;
  // With an identity start the camera's axes are the world's, and its position afterwards is the
  // movement itself.
  start.setIdentity();
  camera.SetWorldTM(start);
  SetCurrentCamera(&camera);
  daemon.Motion(175, 0, 0, 0, 0, 0);  // tx = 0.5
  Frame(100);                          // dt 0.005: moves -0.5 * 0.005 * 512 along the camera's x
  const Matrix4D& m = camera.GetWorldTM();
  EXPECT_NEAR(m.getV3().x, -1.28f, 1e-4f);
  EXPECT_NEAR(m.getV3().y, 0.0f, 1e-5f);
  EXPECT_NEAR(m.getV3().z, 0.0f, 1e-5f);
  // The same push would change the opacity in the pen mode; in the camera mode it must leave the
  // pen alone.
  EXPECT_EQ(shell.GetPenValue(OptionsShell::Opacity), 1.0f);
}

TEST_F(SpaceMouseTest, ADaemonThatDiesLeavesNoDevice) {
  FakeSpaceNavDaemon daemon;
  Connect(daemon);
  EnterPenMode(daemon);
  daemon.Motion(0, 0, -175, 0, 0, 0);
  daemon.Kill();
  // The motion sent before the end is still read; then the device is gone for good.
  Frame(100);
  EXPECT_FALSE(TheSpaceMouse().IsAvailable());
  // Taken after the last motion has been applied. If that push of 0.5 were still in effect, the
  // radius would grow again in each of the five frames.
  const std::vector<float> after = Pen();
  for (int i = 0; i < 5; ++i) Frame(100);
  EXPECT_EQ(Pen(), after);
  EXPECT_FALSE(TheSpaceMouse().IsKeyDown(1));
}

}  // namespace

namespace {

// The shipped HUD pictures: uncompressed 32-bit DDS files of the sizes the HUD's texture coordinates
// assume (the icon strip's 80-pixel icons are 0.15625 of its 512 columns).
TEST(SpaceMouseHudData, ShippedPicturesHaveTheSizesTheHudAssumes) {
  struct Case {
    const char* file;
    uint32_t width, height;
  };
  const Case cases[] = {{"SpaceMouse.dds", 128, 128}, {"3D-Mouse-icons.dds", 512, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(std::string(MORVANE_SOURCE_DIR) + "/data/Textures/" + c.file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is a 128-byte header plus 4 bytes per pixel, 65664 and 131200 bytes, which leaves
    // no room for mipmaps. A missing file gives an empty vector and stops here, before the header
    // reads below could run past its end.
    ASSERT_EQ(bytes.size(), 128u + size_t(c.width) * c.height * 4);
    // Builds the little-endian words byte by byte, so the result depends on neither the host's
    // byte order nor alignment.
    auto word = [&](size_t at) {
      return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
             uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "DDS ");
    EXPECT_EQ(word(12), c.height);
    EXPECT_EQ(word(16), c.width);
    EXPECT_EQ(word(88), 32u);  // bits per pixel
  }
}

}  // namespace
