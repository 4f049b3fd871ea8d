#include "platform/mouse3d/SpaceNav.h"

#include <poll.h>
#include <spnav.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace platform::mouse3d {

Device::~Device() { Disconnect(); }

int32_t Device::Connect(const char* appName) {
  if (connected_) return kOk;
  if (spnav_open() == -1) return kNotConnected;
  connected_ = true;
  if (appName) spnav_client_name(appName);  // only newer daemons know it; a refusal changes nothing
  const int buttons = spnav_dev_buttons();
  keys_ = std::clamp(buttons, 0, kMaxKeys);
  std::fill(raw_, raw_ + 6, 0);
  keyDown_ = 0;
  return kOk;
}

void Device::Disconnect() {
  if (!connected_) return;
  spnav_close();
  connected_ = false;
  keys_ = 0;
  keyDown_ = 0;
  std::fill(raw_, raw_ + 6, 0);
}

int32_t Device::Update() {
  if (!connected_) return kNotConnected;
  const int fd = spnav_fd();
  if (fd < 0) {
    Disconnect();
    return kDeviceLost;
  }
  // The library reports neither a closed socket nor a read error, so the socket is looked at first: one
  // event is read only while one is there, and an end of stream means the daemon is gone.
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 0) < 0) {
      if (errno == EINTR) continue;
      Disconnect();
      return kDeviceLost;
    }
    if (p.revents & (POLLERR | POLLNVAL)) {
      Disconnect();
      return kDeviceLost;
    }
    if (!(p.revents & (POLLIN | POLLHUP))) return kOk;
    char byte;
    const ssize_t peek = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peek == 0 || (peek < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      Disconnect();
      return kDeviceLost;
    }
    if (peek < 0) return kOk;
    spnav_event e;
    if (spnav_poll_event(&e) <= 0) return kOk;
    if (e.type == SPNAV_EVENT_MOTION) {
      raw_[0] = e.motion.x;
      raw_[1] = e.motion.y;
      raw_[2] = e.motion.z;
      raw_[3] = e.motion.rx;
      raw_[4] = e.motion.ry;
      raw_[5] = e.motion.rz;
    } else if (e.type == SPNAV_EVENT_BUTTON && e.button.bnum >= 0 && e.button.bnum < kMaxKeys) {
      if (e.button.press)
        keyDown_ |= 1u << e.button.bnum;
      else
        keyDown_ &= ~(1u << e.button.bnum);
      // A daemon that did not say how many buttons it has: as many as the highest one seen.
      keys_ = std::max(keys_, e.button.bnum + 1);
    }
  }
}

int32_t Device::Translation(Vector3* out) const {
  if (!connected_) return kNotConnected;
  out->X = raw_[0] / kFullDeflection;
  out->Y = raw_[1] / kFullDeflection;
  out->Z = -raw_[2] / kFullDeflection;
  return kOk;
}

int32_t Device::Rotation(AngleAxis* out) const {
  if (!connected_) return kNotConnected;
  const double x = raw_[3] / kFullDeflection, y = raw_[4] / kFullDeflection, z = -raw_[5] / kFullDeflection;
  const double angle = std::sqrt(x * x + y * y + z * z);
  if (angle > 0) {
    out->X = x / angle;
    out->Y = y / angle;
    out->Z = z / angle;
  } else {
    out->X = out->Y = out->Z = 0;
  }
  out->Angle = angle;
  return kOk;
}

int32_t Device::Keys(int32_t* count) const {
  if (!connected_) return kNotConnected;
  *count = keys_;
  return kOk;
}

int32_t Device::GetKeyName(int32_t index, std::string* name) const {
  if (!connected_) return kNotConnected;
  if (index < 1 || index > keys_) return kBadIndex;
  *name = std::to_string(index);
  return kOk;
}

int32_t Device::IsKeyDown(int32_t index, bool* down) const {
  if (!connected_) return kNotConnected;
  if (index < 1 || index > kMaxKeys) return kBadIndex;
  *down = (keyDown_ >> (index - 1)) & 1u;
  return kOk;
}

}  // namespace platform::mouse3d
