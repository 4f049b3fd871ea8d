/*
 * Offers pen pressure read from XInput2 through a small table of driver functions. OpenA opens a
 * private X connection, notes the devices that report pressure and selects their motion events;
 * the context it returns carries the connection, the pens and a packet queue. No thread fills that
 * queue: PacketsGet first drains the connection into it and then hands packets out, so events wait
 * in the connection between calls. LoadDriver gives this table unless InstallDriver has set
 * another.
 */
#include "platform/tablet/Wintab.h"

// Our window layer before the X headers, whose macros (None, Status, Window ...) would clash with it.
#include "platform/win/WindowSdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace platform::tablet {

struct TabletContextRec {
  Display* display = nullptr;
  int opcode = 0;  // the input extension's major opcode on this connection
  struct Pen {
    int deviceId;
    int valuator;  // number of the "Abs Pressure" valuator
    double minimum, maximum;
  };
  std::vector<Pen> pens;
  std::deque<Packet> queue;
};

namespace {

// The packet queue keeps at most this many (the oldest go first), as a driver's queue is bounded.
constexpr size_t kQueueLimit = 256;

uint32_t InfoA(uint32_t category, uint32_t index, void* out) {
  if (category != kInfoDefaultContext || index != 0 || !out) return 0;
  LOGCONTEXTA context;
  std::strncpy(context.lcName, "Pen context", sizeof context.lcName - 1);
  std::memcpy(out, &context, sizeof context);
  return sizeof context;
}

Window X11WindowOf(HWND window) {
  SDL_Window* desktop = platform::detail::DesktopWindowOf(window);
  if (!desktop) return 0;
  SDL_SysWMinfo info;
  // SDL compares this version before it fills the structure, so it must be set before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(desktop, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

HCTX OpenA(HWND window, LOGCONTEXTA* context, BOOL enable) {
  if (!context || !enable) return nullptr;
  const Window target = X11WindowOf(window);
  if (!target) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  int opcode = 0, event = 0, error = 0;
  int major = 2, minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    XCloseDisplay(display);
    return nullptr;
  }
  auto* rec = new TabletContextRec;
  rec->display = display;
  rec->opcode = opcode;
  // With True no new atom is made: None means nobody on this server has named such a valuator, so
  // the device query is skipped.
  const Atom pressure = XInternAtom(display, "Abs Pressure", True);
  int count = 0;
  XIDeviceInfo* devices = pressure != None ? XIQueryDevice(display, XIAllDevices, &count) : nullptr;
  for (int i = 0; i < count; ++i) {
    const XIDeviceInfo& d = devices[i];
    if (d.use != XISlavePointer && d.use != XIFloatingSlave) continue;
    for (int c = 0; c < d.num_classes; ++c) {
      if (d.classes[c]->type != XIValuatorClass) continue;
      const auto* v = reinterpret_cast<const XIValuatorClassInfo*>(d.classes[c]);
      if (v->label == pressure) {
        rec->pens.push_back({d.deviceid, v->number, v->min, v->max});
        break;
      }
    }
  }
  if (devices) XIFreeDeviceInfo(devices);
  if (rec->pens.empty()) {
    XCloseDisplay(display);
    delete rec;
    return nullptr;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_Motion);
  std::vector<XIEventMask> masks;
  // All the masks point at the same `bits`, which therefore has to live until XISelectEvents
  // returns.
  for (const auto& pen : rec->pens) masks.push_back({pen.deviceId, int(sizeof bits), bits});
  XISelectEvents(display, target, masks.data(), int(masks.size()));
  XFlush(display);
  context->lcStatus = 0;
  return rec;
}

// Moves the connection's pending motion events of the pens into the queue.
void Drain(TabletContextRec* rec) {
  while (XPending(rec->display) > 0) {
    XEvent ev;
    XNextEvent(rec->display, &ev);
    XGenericEventCookie* cookie = &ev.xcookie;
    // XGetEventData comes last in the test, so an event skipped here holds no data to free.
    if (cookie->type != GenericEvent || cookie->extension != rec->opcode || !XGetEventData(rec->display, cookie))
      continue;
    if (cookie->evtype == XI_Motion) {
      const auto* e = static_cast<const XIDeviceEvent*>(cookie->data);
      for (const auto& pen : rec->pens) {
        if (pen.deviceId != e->sourceid && pen.deviceId != e->deviceid) continue;
        // An event without the pressure valuator makes no packet; the break leaves just the pen
        // loop, so the event data is still freed.
        if (!XIMaskIsSet(e->valuators.mask, pen.valuator)) break;
        // Values of the set valuators are packed in valuator order.
        int at = 0;
        // With valuators 0 and 2 set and pressure as number 2, one set bit precedes it and the
        // value is values[1].
        for (int n = 0; n < pen.valuator; ++n) at += XIMaskIsSet(e->valuators.mask, n) ? 1 : 0;
        Packet p;
        p.x = int32_t(std::lround(e->event_x));
        p.y = int32_t(std::lround(e->event_y));
        p.buttons = 0;
        // Bit b stands for button b, so button 1 gives 2; stopping at 32 keeps the shift within
        // the word.
        for (int b = 0; b < e->buttons.mask_len * 8 && b < 32; ++b)
          if (XIMaskIsSet(e->buttons.mask, b)) p.buttons |= 1u << b;
        p.normalPressure = ScalePressure(e->valuators.values[at], pen.minimum, pen.maximum);
        if (rec->queue.size() >= kQueueLimit) rec->queue.pop_front();
        rec->queue.push_back(p);
        break;
      }
    }
    XFreeEventData(rec->display, cookie);
  }
}

int PacketsGet(HCTX context, int maxCount, void* out) {
  if (!context || maxCount <= 0 || !out) return 0;
  Drain(context);
  int n = 0;
  auto* packets = static_cast<Packet*>(out);
  // Packets beyond `maxCount` stay queued for the next call.
  while (n < maxCount && !context->queue.empty()) {
    packets[n++] = context->queue.front();
    context->queue.pop_front();
  }
  return n;
}

const Driver kXInputDriver = {InfoA, OpenA, PacketsGet};
const Driver* g_installed = nullptr;

}  // namespace

const Driver* LoadDriver() { return g_installed ? g_installed : &kXInputDriver; }

// Keeps the pointer, not a copy: the table must stay alive while installed.
void InstallDriver(const Driver* driver) { g_installed = driver; }

uint32_t ScalePressure(double value, double minimum, double maximum) {
  // Written as a negated test so that a NaN bound also gives 0.
  if (!(maximum > minimum)) return 0;
  const double t = (value - minimum) / (maximum - minimum);
  if (!(t > 0)) return 0;
  if (t >= 1) return kMaxPressure;
  // Value 1024 in 0 to 2047: 1024 / 2047 * 1023 is 511.75, which rounds to 512.
  return uint32_t(std::lround(t * kMaxPressure));
}

}  // namespace platform::tablet
