// The tablet driver: a context opened on a window delivers one packet per pen event, with the pen's normal
// pressure. Shaped like the three driver entry points the shell calls (info, open, packets get) and found
// at run time as a table of them, so that a missing driver means "no tablet".
//
// On this platform the driver is the X input extension: the context keeps an X connection of its own and
// selects XInput2 motion events on the window for every pen device that has an "Abs Pressure" valuator.
// Each such event becomes one packet; the valuator's range is scaled to 0..1023. Without an X window, the
// extension, or a device with pressure, opening answers null (no tablet).
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "platform/win/Types.h"

struct HWND__;
using HWND = HWND__*;

namespace platform::tablet {

using HCTX = struct TabletContextRec*;

// Category and index of the default context's record.
constexpr uint32_t kInfoDefaultContext = 3;
// Packet data: status, buttons, X, Y and normal pressure.
constexpr uint32_t kPacketStatusButtonsXYPressure = 0x5C2;
// Context option: a system context (the pen also moves the cursor).
constexpr uint32_t kContextSystem = 1;
// The largest pressure a packet carries.
constexpr uint32_t kMaxPressure = 1023;

struct LOGCONTEXTA {
  char lcName[40] = {};
  uint32_t lcOptions = 0;
  uint32_t lcStatus = 0;
  uint32_t lcPktData = 0;
  uint32_t lcPktMode = 0;  // 0: every field absolute
};

// One packet of the fields kPacketStatusButtonsXYPressure selects, in that order (20 bytes).
struct Packet {
  uint32_t status = 0;
  uint32_t buttons = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t normalPressure = 0;
};
static_assert(sizeof(Packet) == 20);

struct Driver {
  // Fills `out` (a LOGCONTEXTA for the default context); returns the bytes written, 0 when unknown.
  uint32_t (*WTInfoA)(uint32_t category, uint32_t index, void* out);
  // Opens a context on the window; null when there is no tablet.
  HCTX (*WTOpenA)(HWND window, LOGCONTEXTA* context, BOOL enable);
  // Moves up to `maxCount` queued packets (oldest first) into `out`; returns how many.
  int (*WTPacketsGet)(HCTX context, int maxCount, void* out);
};

// The driver's entry points; null when no driver can work here. A driver installed for tests replaces it.
const Driver* LoadDriver();
// Tests: serve `driver` from LoadDriver (null gives the real one back).
void InstallDriver(const Driver* driver);

// A raw valuator value in [minimum, maximum] as a pressure 0..kMaxPressure (rounded, clamped); 0 for an
// empty range.
uint32_t ScalePressure(double value, double minimum, double maximum);

}  // namespace platform::tablet
