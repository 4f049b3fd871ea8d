/*
 * Checks the comms input layer in two parts: first the polling queue fed by a fake device, then
 * the real Win32 manager driven through a simulated platform. cPollInput compares what
 * cInputDevice reports with a picture stored in globals and queues the differences, which Drain
 * pops and turns into comparable values. Because the picture and the queue outlive a test, both
 * fixtures empty the queue before and after, and a polling test needs a baseline poll before the
 * changes it wants to see.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/cInput.h"
#include "comms/cMessage.h"
#include "comms/cWin32Input.h"
#include "platform/win/Dialog.h"
#include "platform/win/KeyState.h"

using namespace comms;

namespace {

// A device whose picture the test sets.
class FakeDevice : public cInput {
 public:
  // Indexed by key code plus one, as the poll reads it: code 61 sits at index 62.
  byte keys[256] = {};
  cMouseRecord mouse;
  bool keyboardOk = true, mouseOk = true;
  // On failure the caller's buffer is left untouched, which lets a test tell a failed read from
  // one that reports no keys down.
  bool ReadKeyboard(byte* state) override {
    if (keyboardOk) std::memcpy(state, keys, 256);
    return keyboardOk;
  }
  bool ReadMouse(cMouseRecord& out) override {
    if (mouseOk) out = mouse;
    return mouseOk;
  }
  bool Init(HWND) override { return true; }
  void Free() override {}
};

struct Ev {
  // Flat copy of an event in the order the expected lists use. Movement arrives as type 3 with
  // code -1, while keys, buttons and wheel turns arrive as type 1 with their code.
  int type, code, down, mouse, wheel, dx, dy;
  bool operator==(const Ev&) const = default;
};
// GoogleTest prints a mismatching Ev through this operator; without it a failure would show raw
// bytes.
std::ostream& operator<<(std::ostream& o, const Ev& e) {
  return o << "{" << e.type << "," << e.code << "," << e.down << "," << e.mouse << "," << e.wheel << "," << e.dx
           << "," << e.dy << "}";
}

// Takes ownership: a popped event belongs to the caller and is deleted here once its fields are
// copied. The loop ends on the null that an empty queue returns.
std::vector<Ev> Drain() {
  std::vector<Ev> out;
  while (cInputEvent* e = cPopInputEvent()) {
    out.push_back({e->type, e->code, e->down, e->mouse, e->wheel, e->dx, e->dy});
    delete e;
  }
  return out;
}

class CommsInput : public ::testing::Test {
 protected:
  // The stored picture may still hold keys from an earlier test. Polling the blank device turns
  // those into release events, and the second Drain throws them away, so a test starts from
  // nothing pressed and the mouse at 0,0.
  void SetUp() override {
    Drain();
    cInputDevice = &device;
    cPollInput();  // take the device's (empty) picture as the stored one
    Drain();
  }
  void TearDown() override {
    // The device is a member of the fixture and dies with it, so the global pointer must not
    // outlive this call.
    cInputDevice = nullptr;
    Drain();
  }
  FakeDevice device;
};

// The order within one poll is fixed: movement first, then keys by rising code, then buttons by
// rising code, whatever order the device fields were set in. Movement is the difference from the
// stored position, here 0,0 to 5,-3.
TEST_F(CommsInput, PollQueuesMoveThenKeysByCodeThenButtons) {
  device.keys[62] = 1;  // 'A' is code 61, state index 62
  device.keys[1] = 1;   // Esc, code 0
  device.mouse.x = 5;
  device.mouse.y = -3;
  device.mouse.left = 1;
  device.mouse.middle = 1;
  ASSERT_TRUE(cPollInput());
  std::vector<Ev> want = {{3, -1, 0, 0, 0, 5, -3}, {1, 0, 1, 0, 0, 0, 0}, {1, 61, 1, 0, 0, 0, 0},
                          {1, 87, 1, 1, 0, 0, 0},  {1, 89, 1, 1, 0, 0, 0}};
  EXPECT_EQ(Drain(), want);
  EXPECT_TRUE(cKeyDown(61));
  EXPECT_TRUE(cKeyDownByName("a"));
  EXPECT_TRUE(cKeyDown(87));
  EXPECT_FALSE(cKeyDown(88));
  EXPECT_TRUE(cKeyDown(89));
  // Left button and Esc stay held, so just the two changes are queued, as releases with down 0.
  device.keys[62] = 0;
  device.mouse.middle = 0;
  ASSERT_TRUE(cPollInput());
  want = {{1, 61, 0, 0, 0, 0, 0}, {1, 89, 0, 1, 0, 0, 0}};
  EXPECT_EQ(Drain(), want);
  EXPECT_FALSE(cKeyDown(89));
  // An unchanged picture queues nothing; a held key does not repeat.
  ASSERT_TRUE(cPollInput());
  EXPECT_TRUE(Drain().empty());
}

TEST_F(CommsInput, FailedReadsKeepThePreviousPicture) {
  device.keys[62] = 1;
  device.mouse.x = 40;
  device.keyboardOk = device.mouseOk = false;
  // A failed read does not fail the poll. Had the reads counted, a press of 61 and a move of 40
  // would be queued. The poll returns false when there is no device, as below.
  ASSERT_TRUE(cPollInput());
  EXPECT_TRUE(Drain().empty());
  EXPECT_FALSE(cKeyDown(61));
  cInputDevice = nullptr;
  EXPECT_FALSE(cPollInput());
}

TEST_F(CommsInput, KeyDownAnswersOnlyKeysAndButtons) {
  device.keys[1 + 90] = 1;  // bytes past the keyboard codes carry nothing
  cPollInput();
  Drain();
  // 90 and 91 are the wheel codes, which have events but no held state. -1 is what a failed name
  // lookup yields, and 92 is the first code past the table, so both must be answered without
  // indexing the state array.
  for (int code : {90, 91, -1, 92, 1000}) EXPECT_FALSE(cKeyDown(code)) << code;
  EXPECT_FALSE(cKeyDownByName("NoSuchKey"));
}

TEST_F(CommsInput, WheelEventsQueueTheirSteps) {
  // The sign picks the code: above zero gives 90, the rest gives 91, so a step count of 0 is still
  // queued, as 91. The signed count travels in the wheel field.
  cQueueWheelEvent(-2);
  cQueueWheelEvent(0);
  cQueueWheelEvent(3);
  std::vector<Ev> want = {{1, 91, 1, 1, -2, 0, 0}, {1, 91, 1, 1, 0, 0, 0}, {1, 90, 1, 1, 3, 0, 0}};
  EXPECT_EQ(Drain(), want);
  EXPECT_EQ(cPopInputEvent(), nullptr);
}

TEST_F(CommsInput, KeyNamesConvertBothWays) {
  ASSERT_EQ(cKeyNames.count, kKeyCodeCount);
  struct Case {
    int code;
    const char* name;
  };
  const Case cases[] = {{0, "Esc"},        {12, "F12"},        {13, "0"},        {24, "="},
                        {41, "\\"},        {42, "Enter"},      {50, "LeftShift"}, {59, "Space"},
                        {60, "~"},         {61, "A"},          {86, "Z"},        {87, "LeftButton"},
                        {89, "MiddleButton"}, {90, "WheelUp"}, {91, "WheelDown"}};
  // Code to name gives the stored spelling. Name to code ignores case, as the lookups after the
  // loop show, and answers -1 for an unknown name where the other direction answers an empty
  // string.
  for (const Case& c : cases) {
    EXPECT_STREQ(cKeyName(c.code).c_str(), c.name) << c.code;
    EXPECT_EQ(cKeyCodeFromName(c.name), c.code) << c.name;
  }
  EXPECT_EQ(cKeyCodeFromName("space"), 59);
  EXPECT_EQ(cKeyCodeFromName("PAGEDOWN"), 36);
  EXPECT_EQ(cKeyCodeFromName("Nope"), -1);
  EXPECT_STREQ(cKeyName(92).c_str(), "");
  EXPECT_STREQ(cKeyName(-1).c_str(), "");
  FakeDevice another;  // a second device finds the table filled
  EXPECT_EQ(cKeyNames.count, kKeyCodeCount);
}

// ---- The Win32 input manager ----

std::vector<UINT> g_baseMessages;
// Stands in for the window's own procedure. The return value 77 differs from the 0 the manager
// gives for messages it handles itself, so a test can see who answered.
LRESULT BaseProc(HWND, UINT message, WPARAM, LPARAM) {
  g_baseMessages.push_back(message);
  return 77;
}

class CommsWin32Input : public ::testing::Test {
 protected:
  void SetUp() override {
    Drain();
    g_baseMessages.clear();
    platform::ClearKeyState();
    platform::SetMousePresence(true, true);
    platform::WindowDesc d;
    d.proc = &BaseProc;
    // The left and top values matter to the mouse tests: screen position 130,50 becomes 30,0 in
    // client pixels.
    d.rect = RECT{100, 50, 740, 530};
    window = platform::AddWindow(d);
    // The manager reads devices just while its window is in the foreground, so the polling test
    // depends on this.
    platform::SetForegroundWindow(window);
  }
  void TearDown() override {
    cInputDevice = nullptr;
    platform::SetForegroundWindow(nullptr);
    platform::RemoveWindow(window);
    platform::ClearKeyState();
    platform::SetMousePresence(true, true);
    Drain();
  }
  // The argument must be a log length taken earlier; substr throws if it exceeds the present
  // length.
  static std::string LogTail(size_t from) { return std::string(cGetMessageLog().c_str()).substr(from); }
  HWND window = nullptr;
};

TEST_F(CommsWin32Input, InitWritesItsReportAndSubclassesTheWindow) {
  size_t at = cGetMessageLog().Length();
  cWin32::InputManager m;
  ASSERT_TRUE(m.Init(window));
  const std::string dashes(60, '-');
  // The 87 keys are codes 0 to 86, and the three buttons are codes 87 to 89.
  EXPECT_EQ(LogTail(at), dashes + "\r\n              Keyboard and mouse input devices\r\n" + dashes +
                             "\r\nStandart Win32 Input Manager\r\n\r\nAcquiring 87 keyboard keys.\r\n"
                             "Mouse is installed (w/ wheel). Acquiring 3 buttons.\r\n"
                             "Window is subclassed to handle input events.\r\n\r\n");
  // A running manager refuses a second Init. It may start again after Free, as the last line of
  // the test shows.
  EXPECT_FALSE(m.Init(window));
  EXPECT_NE(platform::GetWindowLongPtr(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&BaseProc));
  // The map goes from virtual key to state index, which is code plus one: 'A' is 61 + 1, and
  // VK_OEM_3, the "~" key with code 60, gives 61. That leaves 0 free to mean a key without a code,
  // as for VK_F13.
  EXPECT_EQ(m.keyMap['A'], 62);
  EXPECT_EQ(m.keyMap[VK_OEM_3], 61);
  EXPECT_EQ(m.keyMap[VK_F13], 0);

  at = cGetMessageLog().Length();
  m.Free();
  EXPECT_EQ(LogTail(at),
            "cWin32::InputManager::Free(): Releasing Standart Win32 \"Input Manager\"\r\n"
            "cWin32::InputManager::Free(): Window is unsubclassed\r\n");
  EXPECT_EQ(platform::GetWindowLongPtr(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&BaseProc));
  EXPECT_TRUE(m.Init(window));  // a freed manager can start again
}

TEST_F(CommsWin32Input, ReportNamesAMouseWithoutWheelOrNoMouse) {
  platform::SetMousePresence(true, false);
  size_t at = cGetMessageLog().Length();
  cWin32::InputManager withoutWheel;
  // Without a window there is nothing to subclass, so Init still reports the devices but leaves
  // out the subclass line.
  withoutWheel.Init(nullptr);
  EXPECT_NE(LogTail(at).find("Mouse is installed (w/o wheel). Acquiring 3 buttons.\r\n"), std::string::npos);
  EXPECT_EQ(LogTail(at).find("subclassed"), std::string::npos);
  platform::SetMousePresence(false, false);
  at = cGetMessageLog().Length();
  cWin32::InputManager none;
  none.Init(nullptr);
  EXPECT_NE(LogTail(at).find("\r\nNo mouse.\r\n"), std::string::npos);
}

TEST_F(CommsWin32Input, WheelTurnsAreQueuedAndAltDoesNotOpenTheMenu) {
  cWin32::InputManager m;
  ASSERT_TRUE(m.Init(window));
  // The wheel delta is the signed high word of wParam, 120 to a notch. 120 gives one step up, and
  // 0xFF88 read as a signed 16-bit value is -120, one step down. The 0 result and the empty
  // g_baseMessages below show the message was not passed on.
  EXPECT_EQ(platform::SendMessage(window, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0), 0);
  EXPECT_EQ(platform::SendMessage(window, WM_MOUSEWHEEL, static_cast<WPARAM>(0xFF88) << 16, 0), 0);  // -120
  std::vector<Ev> want = {{1, 90, 1, 1, 1, 0, 0}, {1, 91, 1, 1, -1, 0, 0}};
  EXPECT_EQ(Drain(), want);
  EXPECT_EQ(platform::SendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
  EXPECT_TRUE(g_baseMessages.empty());
  // Everything else reaches the window's own procedure.
  EXPECT_EQ(platform::SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0), 77);
  EXPECT_EQ(platform::SendMessage(window, WM_SIZE, 0, 0), 77);
  EXPECT_EQ(g_baseMessages, (std::vector<UINT>{WM_SYSCOMMAND, WM_SIZE}));
}

TEST_F(CommsWin32Input, PollingThroughTheManager) {
  cWin32::InputManager m;
  ASSERT_TRUE(m.Init(window));
  cInputDevice = &m;
  // Baseline for the movement: 110,60 is client 10,10. The later 130,50 is client 30,0, which
  // makes the queued difference 20,-10.
  platform::SetCursorPos(110, 60);
  cPollInput();
  Drain();
  platform::SetKeyDown('A', true);
  // One press of VK_LSHIFT shows up under two codes, 50 and 56. Both precede 'A' (61) although 'A'
  // went down first, since events follow the codes.
  platform::SetKeyDown(VK_LSHIFT, true);
  platform::SetMouseButton(VK_RBUTTON, true);
  platform::SetCursorPos(130, 50);
  ASSERT_TRUE(cPollInput());
  std::vector<Ev> want = {{3, -1, 0, 0, 0, 20, -10}, {1, 50, 1, 0, 0, 0, 0}, {1, 56, 1, 0, 0, 0, 0},
                          {1, 61, 1, 0, 0, 0, 0},    {1, 88, 1, 1, 0, 0, 0}};
  EXPECT_EQ(Drain(), want);
  EXPECT_EQ(cKeyState[62], 1);
  EXPECT_EQ(cMouseState.x, 30);  // client pixels
  EXPECT_EQ(cMouseState.y, 0);
  // Without the keyboard the manager answers nothing and the picture stays.
  platform::SetForegroundWindow(nullptr);
  // The release happens while the manager cannot read, so the stored picture still says down. It
  // is not lost: the first poll after the window returns to the foreground finds the difference
  // and queues it.
  platform::SetKeyDown('A', false);
  ASSERT_TRUE(cPollInput());
  EXPECT_TRUE(Drain().empty());
  EXPECT_TRUE(cKeyDown(61));
  platform::SetForegroundWindow(window);
  ASSERT_TRUE(cPollInput());
  EXPECT_EQ(Drain(), (std::vector<Ev>{{1, 61, 0, 0, 0, 0, 0}}));
}

TEST_F(CommsWin32Input, AHandleThatIsNoWindowLeavesTheManagerWithoutReads) {
  cWin32::InputManager m;
  // Init succeeds with a handle that names no window but stores null for it, and both reads then
  // fail and leave the device unreported.
  ASSERT_TRUE(m.Init(reinterpret_cast<HWND>(static_cast<uintptr_t>(0xDEAD0))));
  EXPECT_EQ(m.window, nullptr);
  byte state[256] = {};
  cMouseRecord mouse;
  EXPECT_FALSE(m.ReadKeyboard(state));
  EXPECT_FALSE(m.ReadMouse(mouse));
  cWin32::InputManager fresh;
  EXPECT_FALSE(fresh.ReadKeyboard(state));  // not initialised
}

}  // namespace
