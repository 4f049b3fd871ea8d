// Pen pressure from a graphics tablet. InitTablet (once at start-up, with the render window) opens a
// context of the tablet driver on the window; PollTablet (once per frame, from the painting application's
// frame) drains the context's packets one at a time and leaves the last one's pressure and two flags
// below, which the painting tool turns into its pressure factor (pressure / 650 while a tablet delivers).
// Without a driver or a tablet the context stays null and PollTablet does nothing (mouse behaviour).
//
// The context is never closed; a tablet plugged in after start-up is not seen. User-interface thread only.
#pragma once
#include <cstdint>

struct HWND__;
using HWND = HWND__*;

namespace platform::tablet {
struct TabletContextRec;
}

// The open context; null when there is no tablet.
extern platform::tablet::TabletContextRec* TabletContext;
// Set at the first packet, never cleared.
extern bool TabletSeen;
// The last packet's normal pressure, at most kTabletPressureCap.
extern int32_t TabletPressure;
// Set for every packet; the painting tool clears it (when the pressure is 0), the mouse drag code reads it.
extern bool TabletNewData;

// The pressure a packet can carry into TabletPressure (the pen's full pressure for the painting tool).
constexpr int32_t kTabletPressureCap = 650;

void InitTablet(HWND window);
void PollTablet();

// Angles in degrees brought into [0, 360) (one already there is left alone).
void NormalizeAngles360(float& a, float& b, float& c);
// NormalizeAngles360, then every angle above 180 less 360: (-180, 180].
void NormalizeAngles180(float& a, float& b, float& c);
