// The image half of the clipboard (see Clipboard.h): CF_DIB blocks on the desktop's CLIPBOARD selection.
//
// On an X display the image travels as the target "image/bmp" (the 14-byte BMP file header before the
// DIB). We keep an X connection of our own with an unmapped window that owns the selection while our image
// is on the clipboard; the message pump (ServiceClipboardRequests) answers other programs' SelectionRequest
// events from the user-interface thread: TARGETS, TIMESTAMP and "image/bmp", the latter in INCR steps when
// the file is larger than one request may carry. Reading asks the owner for "image/bmp" and waits (at most
// kReplyWaitMs for each reply) while still answering requests made of us; a reply in INCR steps is put
// together step by step. When we own the selection ourselves the image is taken from memory.
//
// Without a display (or when it cannot be opened) the clipboard stays inside the process.
//
// X errors on our connection (a requestor that vanished in the middle of a transfer) are ignored; errors on
// other connections go to the handler that was there before.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/win/Clipboard.h"
#include "platform/win/Dib.h"

namespace platform {

namespace {

constexpr int kReplyWaitMs = 2000;

struct Transfer {
  Window requestor = 0;
  Atom property = 0;
  size_t offset = 0;
};

struct ImageClipboard {
  bool tried = false;  // the display was looked for
  Display* display = nullptr;
  Window window = 0;
  Atom clipboard = 0, targets = 0, incr = 0, bmp = 0, property = 0, timestamp = 0;
  size_t chunk = 0;  // bytes of one INCR step
  bool owner = false;
  Time ownedAt = CurrentTime;
  std::vector<uint8_t> dib;   // our image (also the in-process clipboard)
  bool hasImage = false;
  std::vector<uint8_t> file;  // dib as "image/bmp", served to others
  std::vector<Transfer> transfers;
};

std::recursive_mutex g_mutex;
ImageClipboard g_clip;
XErrorHandler g_previousHandler = nullptr;

int IgnoreOwnErrors(Display* display, XErrorEvent* error) {
  if (display == g_clip.display) return 0;
  return g_previousHandler ? g_previousHandler(display, error) : 0;
}

// Opens our connection and window once; false without a display.
bool Connect() {
  ImageClipboard& c = g_clip;
  if (c.display) return true;
  if (c.tried) return false;
  c.tried = true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  c.display = XOpenDisplay(name);
  if (!c.display) return false;
  XErrorHandler before = XSetErrorHandler(&IgnoreOwnErrors);
  if (before != &IgnoreOwnErrors) g_previousHandler = before;
  Display* d = c.display;
  c.window = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(d, c.window, PropertyChangeMask);
  c.clipboard = XInternAtom(d, "CLIPBOARD", False);
  c.targets = XInternAtom(d, "TARGETS", False);
  c.incr = XInternAtom(d, "INCR", False);
  c.bmp = XInternAtom(d, "image/bmp", False);
  c.timestamp = XInternAtom(d, "TIMESTAMP", False);
  c.property = XInternAtom(d, "MORVANE_CLIPBOARD", False);
  long maxRequest = XExtendedMaxRequestSize(d);
  if (maxRequest <= 0) maxRequest = XMaxRequestSize(d);
  // Requests are counted in 4-byte units; keep a margin for the request's own fields and stay moderate so
  // that a large image never ties up the server in one piece.
  c.chunk = size_t(maxRequest) * 4 > 4096 ? std::min<size_t>(size_t(maxRequest) * 4 - 1024, 256 * 1024) : 2048;
  XFlush(d);
  return true;
}

bool Closed(const ImageClipboard& c) { return !c.display; }

void ReplyToRequest(ImageClipboard& c, const XSelectionRequestEvent& r) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = r.display;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.time = r.time;
  // Clients of the oldest convention pass no property: the target names it.
  reply.property = r.property != None ? r.property : r.target;
  Display* d = c.display;
  if (!c.owner || r.selection != c.clipboard || r.owner != c.window) {
    reply.property = None;
  } else if (r.target == c.targets) {
    const Atom list[3] = {c.targets, c.timestamp, c.bmp};
    XChangeProperty(d, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list), 3);
  } else if (r.target == c.timestamp) {
    const long t = long(c.ownedAt);
    XChangeProperty(d, r.requestor, reply.property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&t), 1);
  } else if (r.target == c.bmp && c.hasImage) {
    if (c.file.size() <= c.chunk) {
      XChangeProperty(d, r.requestor, reply.property, c.bmp, 8, PropModeReplace, c.file.data(), int(c.file.size()));
    } else {
      // INCR: announce the size; each time the requestor deletes the property the next step follows.
      XSelectInput(d, r.requestor, PropertyChangeMask);
      const long size = long(c.file.size());
      XChangeProperty(d, r.requestor, reply.property, c.incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      c.transfers.push_back({r.requestor, reply.property, 0});
    }
  } else {
    reply.property = None;
  }
  XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(d);
}

void ContinueTransfer(ImageClipboard& c, const XPropertyEvent& e) {
  if (e.state != PropertyDelete) return;
  for (size_t i = 0; i < c.transfers.size(); ++i) {
    Transfer& t = c.transfers[i];
    if (t.requestor != e.window || t.property != e.atom) continue;
    const size_t left = t.offset < c.file.size() ? c.file.size() - t.offset : 0;
    const size_t n = std::min(left, c.chunk);
    XChangeProperty(c.display, t.requestor, t.property, c.bmp, 8, PropModeReplace, c.file.data() + t.offset, int(n));
    t.offset += n;
    if (n == 0) {
      // The empty step ends the transfer.
      XSelectInput(c.display, t.requestor, NoEventMask);
      c.transfers.erase(c.transfers.begin() + long(i));
    }
    XFlush(c.display);
    return;
  }
}

// Handles an event that no reader waits for.
void Handle(ImageClipboard& c, XEvent& e) {
  switch (e.type) {
    case SelectionRequest:
      ReplyToRequest(c, e.xselectionrequest);
      break;
    case SelectionClear:
      // Another program took the clipboard: our image is no longer on it.
      if (e.xselectionclear.window == c.window && e.xselectionclear.selection == c.clipboard) {
        c.owner = false;
        c.hasImage = false;
        c.dib.clear();
        c.file.clear();
      }
      break;
    case PropertyNotify:
      ContinueTransfer(c, e.xproperty);
      break;
    default:
      break;
  }
}

// Waits up to kReplyWaitMs for an event that `wanted` accepts, handling every other event on the way.
template <class Pred>
bool WaitForEvent(ImageClipboard& c, XEvent& out, Pred wanted) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWaitMs);
  for (;;) {
    while (XPending(c.display)) {
      XNextEvent(c.display, &out);
      if (wanted(out)) return true;
      Handle(c, out);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(c.display), POLLIN, 0};
    poll(&p, 1, int(left.count()));
  }
}

// A server time stamp for taking the selection: the time of a change to our own window's property.
Time ServerTime(ImageClipboard& c) {
  XChangeProperty(c.display, c.window, c.property, c.property, 8, PropModeAppend, nullptr, 0);
  XEvent e;
  if (WaitForEvent(c, e, [&](const XEvent& x) {
        return x.type == PropertyNotify && x.xproperty.window == c.window && x.xproperty.atom == c.property;
      }))
    return e.xproperty.time;
  return CurrentTime;
}

// The whole value of our property (deleted once read); type into `type`. False when it cannot be read.
bool TakeProperty(ImageClipboard& c, std::vector<uint8_t>& bytes, Atom& type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(c.display, c.window, c.property, 0, LONG_MAX / 4, True, AnyPropertyType, &actual, &format,
                         &count, &after, &data) != Success)
    return false;
  type = actual;
  bytes.clear();
  if (data && format == 8) bytes.assign(data, data + count);
  if (data && format == 32) {
    // Format 32 comes back as longs.
    const long* values = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i)
      for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(uint32_t(values[i]) >> (8 * k)));
  }
  if (data) XFree(data);
  return actual != None;
}

// Asks the selection owner for `target` and reads the reply, INCR steps included. 1 read, 0 refused by the
// owner, -1 no answer in time.
int Convert(ImageClipboard& c, Atom target, std::vector<uint8_t>& bytes, Atom& type) {
  XDeleteProperty(c.display, c.window, c.property);
  XConvertSelection(c.display, c.clipboard, target, c.property, c.window, CurrentTime);
  XFlush(c.display);
  XEvent e;
  if (!WaitForEvent(c, e, [&](const XEvent& x) {
        return x.type == SelectionNotify && x.xselection.requestor == c.window && x.xselection.selection == c.clipboard;
      }))
    return -1;
  if (e.xselection.property == None) return 0;
  if (!TakeProperty(c, bytes, type)) return 0;
  if (type != c.incr) return 1;
  // INCR: every new value of the property is the next step; an empty one ends the transfer.
  std::vector<uint8_t> whole, step;
  for (;;) {
    if (!WaitForEvent(c, e, [&](const XEvent& x) {
          return x.type == PropertyNotify && x.xproperty.window == c.window && x.xproperty.atom == c.property &&
                 x.xproperty.state == PropertyNewValue;
        }))
      return -1;
    Atom stepType = None;
    if (!TakeProperty(c, step, stepType)) continue;
    if (step.empty()) break;
    whole.insert(whole.end(), step.begin(), step.end());
  }
  bytes.swap(whole);
  type = target;
  return 1;
}

}  // namespace

bool SetClipboardDib(const uint8_t* dib, size_t size) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ImageClipboard& c = g_clip;
  DibInfo info;
  if (!ReadDibHeader(dib, size, info)) return false;
  std::vector<uint8_t> file = DibToBmpFile(dib, size);
  if (file.empty()) return false;
  c.dib.assign(dib, dib + size);
  c.file.swap(file);
  c.hasImage = true;
  c.transfers.clear();
  if (!Connect()) return true;
  c.ownedAt = ServerTime(c);
  XSetSelectionOwner(c.display, c.clipboard, c.window, c.ownedAt);
  c.owner = XGetSelectionOwner(c.display, c.clipboard) == c.window;
  XFlush(c.display);
  if (!c.owner) {
    c.hasImage = false;
    c.dib.clear();
    c.file.clear();
  }
  return c.owner;
}

int GetClipboardDib(std::vector<uint8_t>& dib) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ImageClipboard& c = g_clip;
  dib.clear();
  if (!Connect()) {
    if (!c.hasImage) return 0;
    dib = c.dib;
    return 1;
  }
  // Requests that arrived before ours (a SelectionClear among them) are seen first.
  ServiceClipboardRequests();
  const Window owner = XGetSelectionOwner(c.display, c.clipboard);
  if (owner == None) return 0;
  if (owner == c.window) {
    if (!c.hasImage) return 0;
    dib = c.dib;
    return 1;
  }
  std::vector<uint8_t> bytes;
  Atom type = None;
  const int got = Convert(c, c.bmp, bytes, type);
  if (got <= 0) return got;
  return BmpFileToDib(bytes.data(), bytes.size(), dib) ? 1 : 0;
}

bool IsClipboardDibAvailable() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ImageClipboard& c = g_clip;
  if (!Connect()) return c.hasImage;
  ServiceClipboardRequests();
  const Window owner = XGetSelectionOwner(c.display, c.clipboard);
  if (owner == None) return false;
  if (owner == c.window) return c.hasImage;
  std::vector<uint8_t> bytes;
  Atom type = None;
  if (Convert(c, c.targets, bytes, type) <= 0) return false;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    const uint32_t atom = uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                          uint32_t(bytes[i + 3]) << 24;
    if (atom == c.bmp) return true;
  }
  return false;
}

void ServiceClipboardRequests() {
  std::unique_lock<std::recursive_mutex> lock(g_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  ImageClipboard& c = g_clip;
  if (Closed(c)) return;
  while (XPending(c.display)) {
    XEvent e;
    XNextEvent(c.display, &e);
    Handle(c, e);
  }
}

void ResetImageClipboard() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ImageClipboard& c = g_clip;
  if (c.display) {
    XDestroyWindow(c.display, c.window);
    XCloseDisplay(c.display);
  }
  c = ImageClipboard();
}

}  // namespace platform
