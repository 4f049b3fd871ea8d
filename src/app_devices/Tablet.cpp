/*
 * Drains a tablet driver's packet queue into a few globals that the rest of the program polls, and
 * separately wraps angles given in degrees. The driver pointer is kept only when a context opened,
 * and polling needs both.
 */
#include "app_devices/Tablet.h"

#include <cmath>
#include <initializer_list>

#include "platform/tablet/Wintab.h"

using namespace platform::tablet;

TabletContextRec* TabletContext = nullptr;
bool TabletSeen = false;
int32_t TabletPressure = 0;
bool TabletNewData = false;

namespace {
const Driver* g_driver = nullptr;
}  // namespace

void InitTablet(HWND window) {
  const Driver* driver = LoadDriver();
  if (!driver || !driver->WTInfoA || !driver->WTOpenA || !driver->WTPacketsGet) return;
  LOGCONTEXTA context;
  driver->WTInfoA(kInfoDefaultContext, 0, &context);
  context.lcPktData = kPacketStatusButtonsXYPressure;
  context.lcPktMode = 0;
  context.lcOptions = kContextSystem;
  TabletContext = driver->WTOpenA(window, &context, 1);
  g_driver = TabletContext ? driver : nullptr;
}

void PollTablet() {
  if (!TabletContext || !g_driver) return;
  Packet packet;
  while (g_driver->WTPacketsGet(TabletContext, 1, &packet) > 0) {
    TabletSeen = true;
    TabletPressure = int32_t(packet.normalPressure);
    if (TabletPressure > kTabletPressureCap) TabletPressure = kTabletPressureCap;
    TabletNewData = true;
  }
}

namespace {
void Normalize360(float& a) {
  if (a >= 0.0f && a < 360.0f) return;
  // Floor also lifts negative angles: -30 gives floor -1 and so 330. A tiny negative such as -1e-9
  // rounds to exactly 360 in float, which the next test turns into 0.
  a -= std::floor(a / 360.0f) * 360.0f;
  if (a >= 360.0f) a -= 360.0f;
  if (a < 0.0f) a += 360.0f;
}
}  // namespace

void NormalizeAngles360(float& a, float& b, float& c) {
  Normalize360(a);
  Normalize360(b);
  Normalize360(c);
}

void NormalizeAngles180(float& a, float& b, float& c) {
  NormalizeAngles360(a, b, c);
  for (float* v : {&a, &b, &c})
    if (*v > 180.0f) *v -= 360.0f;
}
