// The six-axis 3D mouse driver: a device object with a sensor (translation; rotation as axis and angle)
// and a keyboard (numbered keys with names and states). Every call answers a status (kOk or an error) and
// fills its output only on success, so callers can check each one.
//
// On this platform the driver is the spacenavd daemon through libspnav (its socket is taken from
// SPNAV_SOCKET when set). Connect fails when no daemon answers: there is no device, and the library is
// never polled then (it must not be). Update reads every pending event: the sensor values are those of the
// last motion event, each raw axis divided by kFullDeflection (so full deflection is about 1); the rotation
// axis is the normalised rotation vector and the angle its length. The daemon's z axis points away from the
// user; the sensor's points toward the user (right-handed, y up), so z and rz change sign. Keys are the
// device's buttons by number: key i (1-based) is button i - 1, named by its number. A daemon that went away
// makes Update fail and leaves the device disconnected (every later call fails).
//
// User-interface thread only; one connection per process (the library keeps one).
#pragma once
#include <cstdint>
#include <string>

namespace platform::mouse3d {

constexpr int32_t kOk = 0;
constexpr int32_t kNotConnected = -1;
constexpr int32_t kBadIndex = -2;
constexpr int32_t kDeviceLost = -3;

// The raw value of an axis pushed fully.
constexpr double kFullDeflection = 350.0;
// Keys beyond this are not reported.
constexpr int kMaxKeys = 32;

struct Vector3 {
  double X = 0, Y = 0, Z = 0;
};
struct AngleAxis {
  double X = 0, Y = 0, Z = 0, Angle = 0;
};

class Device {
 public:
  ~Device();
  // Connects to the daemon under the application's name; kNotConnected when there is none.
  int32_t Connect(const char* appName);
  void Disconnect();
  bool Connected() const { return connected_; }
  // Reads every pending event; kDeviceLost (and disconnected) when the daemon went away.
  int32_t Update();

  int32_t Translation(Vector3* out) const;
  int32_t Rotation(AngleAxis* out) const;
  int32_t Keys(int32_t* count) const;
  int32_t GetKeyName(int32_t index, std::string* name) const;
  int32_t IsKeyDown(int32_t index, bool* down) const;

 private:
  bool connected_ = false;
  int keys_ = 0;
  int raw_[6] = {0, 0, 0, 0, 0, 0};  // x y z rx ry rz of the last motion event
  uint32_t keyDown_ = 0;             // bit i: button i held
};

}  // namespace platform::mouse3d
