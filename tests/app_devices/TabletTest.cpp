// Pen tablet: packets from a fake driver drained one at a time each frame, the pressure capped at 650, the
// flags set; no driver, a missing entry point or a failed open leave no tablet; the two angle routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "app_devices/Tablet.h"
#include "platform/tablet/Wintab.h"

namespace {

namespace tab = platform::tablet;

// The fake driver's state: queued pressures, what the open asked for, how many packets each get asked for.
struct FakeTablet {
  // Pressures waiting to be fetched, oldest first; FakeGet removes one per successful call.
  std::deque<uint32_t> queue;
  bool openFails = false;
  tab::LOGCONTEXTA opened;
  int largestRequest = 0;
  int gets = 0;
} g_fake;

// Answers only for the default context at index 0 and returns 0 for anything else. It writes a
// whole context, so `out` must point to one.
uint32_t FakeInfo(uint32_t category, uint32_t index, void* out) {
  if (category != tab::kInfoDefaultContext || index != 0) return 0;
  *static_cast<tab::LOGCONTEXTA*>(out) = tab::LOGCONTEXTA{};
  static_cast<tab::LOGCONTEXTA*>(out)->lcPktMode = 0xFF;  // the caller must set its own
  return sizeof(tab::LOGCONTEXTA);
}
tab::HCTX FakeOpen(HWND, tab::LOGCONTEXTA* context, BOOL enable) {
  // Recorded before the failure check, so a refused open also leaves its request here.
  g_fake.opened = *context;
  if (g_fake.openFails || !enable) return nullptr;
  static int marker;
  // The address of a static serves as a handle that is not null; the fake never looks at what it
  // points to.
  return reinterpret_cast<tab::HCTX>(&marker);
}
// Hands over at most one packet, whatever the caller allows, and returns 0 once the queue is
// empty, which tells a draining caller to stop. Empty calls are counted too.
int FakeGet(tab::HCTX, int maxCount, void* out) {
  ++g_fake.gets;
  g_fake.largestRequest = std::max(g_fake.largestRequest, maxCount);
  if (g_fake.queue.empty() || maxCount < 1) return 0;
  tab::Packet p;
  p.normalPressure = g_fake.queue.front();
  g_fake.queue.pop_front();
  *static_cast<tab::Packet*>(out) = p;
  return 1;
}

const tab::Driver kFake = {FakeInfo, FakeOpen, FakeGet};
const tab::Driver kNoOpen = {FakeInfo, nullptr, FakeGet};

// The tablet's state is global, so each test starts from cleared values and a fresh fake driver.
class TabletTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = FakeTablet{};
    TabletContext = nullptr;
    TabletSeen = false;
    TabletPressure = 0;
    TabletNewData = false;
    tab::InstallDriver(&kFake);
  }
  void TearDown() override {
    tab::InstallDriver(nullptr);
    TabletContext = nullptr;
  }
};

TEST_F(TabletTest, OpensASystemContextForStatusButtonsPositionAndPressure) {
  InitTablet(nullptr);
  ASSERT_NE(TabletContext, nullptr);
  EXPECT_EQ(g_fake.opened.lcPktData, 0x5C2u);
  // FakeInfo supplied 0xFF, so 0 proves that InitTablet set the mode itself.
  EXPECT_EQ(g_fake.opened.lcPktMode, 0u);
  EXPECT_EQ(g_fake.opened.lcOptions, 1u);
}

TEST_F(TabletTest, PressureIsCappedAndEveryQueuedPacketIsDrainedInOnePoll) {
  struct Case {
    const char* what;
    std::deque<uint32_t> packets;
    int32_t pressure;
  };
  // The last packet decides, not the strongest: 100, 900, 420 ends at 420, although 900 alone
  // would have given 650.
  const Case cases[] = {
      {"full pressure is capped", {1023}, 650},
      {"a light touch stays", {300}, 300},
      {"the last of three remains", {100, 900, 420}, 420},
      {"exactly the cap", {650}, 650},
  };
  InitTablet(nullptr);
  ASSERT_NE(TabletContext, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_fake.queue = c.packets;
    // Cleared for each case so that the poll has to set it again; TabletSeen is left to stay true
    // after the first case.
    TabletNewData = false;
    PollTablet();
    EXPECT_TRUE(g_fake.queue.empty());
    EXPECT_EQ(TabletPressure, c.pressure);
    EXPECT_TRUE(TabletSeen);
    EXPECT_TRUE(TabletNewData);
  }
  EXPECT_EQ(g_fake.largestRequest, 1);  // one packet per request
}

TEST_F(TabletTest, NoPacketsKeepTheValues) {
  InitTablet(nullptr);
  g_fake.queue = {500};
  PollTablet();
  // The first poll took the only packet, so the flag can only become true again if the second poll
  // sets it with nothing to read.
  TabletNewData = false;
  PollTablet();
  EXPECT_EQ(TabletPressure, 500);
  EXPECT_TRUE(TabletSeen);
  EXPECT_FALSE(TabletNewData);
}

TEST_F(TabletTest, WithoutATabletPollingDoesNothing) {
  struct Case {
    const char* what;
    const tab::Driver* driver;
    bool openFails;
  };
  const Case cases[] = {{"open fails", &kFake, true}, {"an entry point is missing", &kNoOpen, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the globals and the fake between cases. It also installs the working fake and resets
    // openFails, so the case's own driver and flag must be set after it.
    SetUp();
    tab::InstallDriver(c.driver);
    g_fake.openFails = c.openFails;
    InitTablet(nullptr);
    EXPECT_EQ(TabletContext, nullptr);
    // A packet is ready on purpose: the poll must leave it alone because there is no context, and
    // gets staying 0 shows that the driver was not even asked.
    g_fake.queue = {1023};
    PollTablet();
    EXPECT_EQ(g_fake.gets, 0);
    EXPECT_FALSE(TabletSeen);
    EXPECT_EQ(TabletPressure, 0);
  }
}

TEST(TabletDriver, NoWindowOrNoPenDeviceIsNoTablet) {
  const tab::Driver* driver = tab::LoadDriver();
  ASSERT_NE(driver, nullptr);
  tab::LOGCONTEXTA context;
  EXPECT_EQ(driver->WTInfoA(tab::kInfoDefaultContext, 0, &context), sizeof context);
  // Without a window there is no context, and asking for packets with a null context yields none
  // instead of failing.
  EXPECT_EQ(driver->WTOpenA(nullptr, &context, 1), nullptr);
  tab::Packet p;
  EXPECT_EQ(driver->WTPacketsGet(nullptr, 1, &p), 0);
}

TEST(TabletDriver, ValuatorRangeScalesTo1023) {
  struct Case {
    double value, minimum, maximum;
    uint32_t pressure;
  };
  // The position within the range is scaled to 1023 and rounded: 150 in 100..200 is half, 511.5,
  // and gives 512. Values outside the range are held at its ends, and an empty or reversed range,
  // such as 5..5, gives 0.
  const Case cases[] = {
      {0, 0, 65535, 0},        {65535, 0, 65535, 1023}, {32767.5, 0, 65535, 512}, {2047, 0, 2047, 1023},
      {-5, 0, 2047, 0},        {3000, 0, 2047, 1023},   {150, 100, 200, 512},     {7, 5, 5, 0},
      {1, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in " << c.minimum << ".." << c.maximum);
    EXPECT_EQ(tab::ScalePressure(c.value, c.minimum, c.maximum), c.pressure);
  }
}

TEST(TabletAngles, NormalizedInto360And180) {
  float a = 370, b = -10, c = 90;
  NormalizeAngles360(a, b, c);
  EXPECT_FLOAT_EQ(a, 10);
  EXPECT_FLOAT_EQ(b, 350);
  EXPECT_FLOAT_EQ(c, 90);
  // All three angles are changed in place: 190 loses a full turn and becomes -170, while -540 must
  // end at 180 and not at -180, although both mean the same direction.
  a = 190, b = 360, c = -540;
  NormalizeAngles180(a, b, c);
  EXPECT_FLOAT_EQ(a, -170);
  EXPECT_FLOAT_EQ(b, 0);
  EXPECT_FLOAT_EQ(c, 180);
}

}  // namespace
