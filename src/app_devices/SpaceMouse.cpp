/*
 * Turns 3D-mouse input into either pen-parameter changes or camera movement. UpdateSpaceMouseAt
 * computes a time step, polls the device through the single SpaceMouseHandler, reads rotation and
 * translation, advances SpaceMouseMode from the activation key and then runs one of the two modes.
 * A driver read that fails drops the connection, after which readings are zero, so the update
 * checks IsAvailable again after reading. The key list that Connect builds lives in a shared
 * enumerator and also bounds the key numbers that can be queried, so Connect has to run before
 * keys are read.
 */
#include "app_devices/SpaceMouse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ClassEngine/Enumerator.h"
#include "simple_widgets/RichText.h"
#include "app_options/AppOptions.h"
#include "app_options/OptionsShell.h"
#include "app_view/MayaController.h"
#include "engine_root/Camera.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "math/Line3D.h"
#include "math/Matrix4D.h"
#include "math/Rct.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "platform/mouse3d/SpaceNav.h"
#include "platform/win/Time.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/SimpleWidgets.h"

// 0 means camera navigation; 1 to 3 mean pen parameters. The activation key steps it through 1, 2,
// 3 and back to 0, one step per press or release.
int32_t SpaceMouseMode = 0;

namespace {

namespace m3d = platform::mouse3d;

constexpr float kPi = 3.1415927f;
constexpr float kMinRadius = 0.01f, kMaxRadius = 100.0f;
// The key code the quick panel's key-down callbacks get when the pen-parameter mode starts ('`').
constexpr int kQuickPanelKey = 0xC0;
constexpr int kKeyDownMessage = 256;

m3d::Device& Driver() {
  static m3d::Device device;
  return device;
}

void (*g_reset)() = nullptr;

// The table lookup runs once; later changes to the list go through the same pointer.
Enumerator* Keys() {
  static Enumerator* keys = EnumeratorTable::Get("M3D_KEYS");
  return keys;
}

// Depth-first search that tests a widget before its children, so an outer match wins over a nested
// one. Widgets without a name are passed over but their children are still searched.
BaseWidget* FindWidget(BaseWidget* w, const char* name) {
  if (!w) return nullptr;
  if (w->Name.buf && std::strcmp(w->Name.buf, name) == 0) return w;
  for (int32_t i = 0; i < w->SubWidgets.NValues; ++i)
    if (BaseWidget* found = FindWidget(w->SubWidgets.Values[i], name)) return found;
  return nullptr;
}

BaseWidget* FindQuickPanel() {
  for (int32_t i = 0; i < ActiveWidgets.NValues; ++i)
    if (BaseWidget* w = FindWidget(ActiveWidgets.Values[i], "QuickPanel")) return w;
  return nullptr;
}

// The channels in the order that breaks ties: tz, ty, tx, ry a, rx a, rz a. -1 when all are 0.
int DominantChannel(const float c[6]) {
  // The strict comparison keeps the earlier channel on a tie: {0.2, -0.5, 0.5, 0, 0, 0} gives 1,
  // not 2. The sign plays no part here.
  int best = -1;
  float magnitude = 0.0f;
  for (int i = 0; i < 6; ++i)
    if (std::fabs(c[i]) > magnitude) {
      magnitude = std::fabs(c[i]);
      best = i;
    }
  return best;
}

struct HudResources {
  int shader = -1, idle = -1, icons = -1;
  bool looked = false;
};
HudResources& Hud() {
  static HudResources hud;
  // Without a render system nothing is cached, so the ids stay -1 and a later call tries again.
  // Once looked up, they are kept for good.
  if (!hud.looked && IRS) {
    hud.shader = IRS->GetShaderID("hud");
    hud.idle = IRS->GetTextureID("SpaceMouse.dds");
    hud.icons = IRS->GetTextureID("3D-Mouse-icons.dds");
    hud.looked = true;
  }
  return hud;
}

}  // namespace

// Applies one channel's deflection to its pen parameter, stores the limited value and returns a
// label with it for display. Changes are scaled by dt, so they follow elapsed time rather than the
// number of updates.
std::string SpaceMousePenChange(int channel, const float c[6], float dt) {
  OptionsShell& shell = GetOptionsShell();
  const float f = 0.5f;
  char text[256];
  switch (channel) {
    case 0: {
      // The radius changes by a factor, not a fixed amount, so small and large pens respond in
      // proportion. f * 2 is 1, so an exponent of 0.1 enlarges a radius of 20 to about 22.1.
      const float r = ClampPenRadius(shell.GetPenValue(OptionsShell::Radius) *
                                     std::exp(c[0] * AppOptions::ZoomToVaryRadiusSensitivity * dt * f * 2));
      shell.SetPenValue(OptionsShell::Radius, r);
      std::snprintf(text, sizeof text, "%s : %d", GetLocalText("PEN_RADIUS"), int(r));
      break;
    }
    case 1: {
      // Deflection in the positive direction counts double, so depth grows faster than it shrinks.
      const float v = c[1] > 0 ? c[1] * 2 : c[1];
      float d = shell.GetPenValue(OptionsShell::Depth) + v * AppOptions::UpDonToVaryDepthSensitivity * dt * f;
      d = std::max(std::min(d, 4.0f), 0.001f);
      shell.SetPenValue(OptionsShell::Depth, d);
      std::snprintf(text, sizeof text, "%s : %.02f", GetLocalText("PEN_DEPTH"), d);
      break;
    }
    case 2: {
      float o = shell.GetPenValue(OptionsShell::Opacity) + c[2] * AppOptions::RLToVaryTransparencySensitivity * dt * f;
      o = std::max(std::min(o, 8.0f), 0.0f);
      shell.SetPenValue(OptionsShell::Opacity, o);
      std::snprintf(text, sizeof text, "%s : %.02f", GetLocalText("COLOR_OPACITY"), o);
      break;
    }
    case 3: {
      // c[3] is ry * a; the change is ry * sensitivity * f * dt * a * 10.
      float a = shell.GetPenValue(OptionsShell::Angle) + c[3] * AppOptions::SpinToVaryRotationSensitivity * f * dt * 10;
      // Must come before the wrap, because fmod of an infinite value is NaN.
      if (!std::isfinite(a)) a = 0.0f;
      if (a > 2 * kPi || a < 0) {
        // fmod keeps the sign of its input, hence the second step: 7 becomes about 0.72, while
        // -0.5 stays -0.5 and is then lifted to about 5.78.
        a = std::fmod(a, 2 * kPi);
        if (a < 0) a += 2 * kPi;
      }
      shell.SetPenValue(OptionsShell::Angle, a);
      std::snprintf(text, sizeof text, "%s : %d", GetLocalText("PEN_ROTSN"), int(a * 180 / kPi));
      break;
    }
    case 4: {
      float s = shell.GetPenValue(OptionsShell::Focal) + c[4] * AppOptions::TiltToVaryFocalShiftSensitivity * f * dt;
      s = std::max(std::min(s, 1.0f), -1.0f);
      shell.SetPenValue(OptionsShell::Focal, s);
      std::snprintf(text, sizeof text, "%s : %.02f", GetLocalText("FOCAL_SHIFT"), s);
      break;
    }
    default: {
      float s = shell.GetPenValue(OptionsShell::Specular) - c[5] * AppOptions::RollToVarySpecularSensitivity * dt / 2;
      s = std::max(std::min(s, 1.0f), 0.0f);
      shell.SetPenValue(OptionsShell::Specular, s);
      std::snprintf(text, sizeof text, "%s : %.02f", GetLocalText("PEN_SPEC"), s);
      break;
    }
  }
  return text;
}

namespace {

void PenParameterMode(const Vector3D& t, const Vector4D& r, float dt) {
  const float a = r.w;
  // The rotation axis components are weighted by the angle, so turning competes with translation
  // by how far the cap is turned.
  const float c[6] = {t.z, t.y, t.x, r.y * a, r.x * a, r.z * a};
  const int channel = DominantChannel(c);
  Rct square;
  if (IRS) {
    const Rct viewport = IRS->GetViewport();
    const float y = GetOptionsShell().CurrentMaterial() > 0 ? 96.0f : 48.0f;
    square = Rct(viewport.w / 2 - 64, y, 64, 64);
    HudResources& hud = Hud();
    rsSetShader(hud.shader);
    if (channel < 0) {
      rsSetTexture(hud.idle, 0);
      rsRect(square, Rct(0.00390625f, 0.00390625f, 1, 1), 0, 0xCFFFFFFFu);
    } else {
      static const int kIcon[6] = {2, 1, 0, 4, 3, 5};
      rsSetTexture(hud.icons, 0);
      // The icon strip needs a wider rectangle than the idle picture: 8 more units on each side
      // make 80.
      const Rct wide(square.x - 8, square.y, 80, 64);
      // One icon spans 80 / 512 = 0.15625 of the texture width. Channel 0 shows icon 2, so its
      // left edge is at 160 / 512 = 0.3125 plus the small offset.
      rsRect(wide, Rct(kIcon[channel] * 80 / 512.0f + 0.0009765625f, 0.0078125f, 0.15625f, 1), 0, 0xCFFFFFFFu);
    }
    rsFlush(true);
    rsRestoreShader();
  }
  if (channel < 0) return;
  // The parameter changes even when there is no render system; only the drawing is skipped.
  const std::string text = SpaceMousePenChange(channel, c, dt);
  if (!IRS) return;
  SetCurrentFont(12);
  int width = 0;
  DrawRichText(int(square.x + 64), int(square.y + 24), text.c_str(), 12, 0xFFFFFFFFu, &width, 100000, 0, true);
}

void CameraNavigation(const Vector3D& t, const Vector4D& r, float dt) {
  const float length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
  // With the cap at rest the camera matrix is not written at all.
  if (r.w == 0 && length == 0) return;
  ICamera* cam = GetCurrentCamera();
  if (!cam) return;
  Matrix4D m = cam->GetWorldTM();
  if (length > 0) {
    Vector3D move(-t.x * AppOptions::MovementSensitivity, -t.y * AppOptions::MovementSensitivity,
                  t.z * AppOptions::MovementSensitivity);
    move.x *= AppOptions::PanRLModulator;
    move.y *= AppOptions::PanUDModulator;
    Matrix4D tm;
    if (auto* ortho = dynamic_cast<OrthoCamera*>(cam)) {
      // In an orthographic view, moving along the depth axis would not change the apparent size,
      // so that motion scales the view width instead. An exponent of -0.1 narrows the width to
      // about 90 percent. A zero or non-finite result leaves the projection as it was.
      const float w = ortho->GetWidth() * std::exp(-move.z * dt * AppOptions::ZoomModulator);
      if (w > 0 && std::isfinite(w)) ortho->SetProjection(w, ortho->GetZNear(), ortho->GetZFar(), ortho->GetAspect());
      tm.translation(move.x * dt * 512, move.y * dt * 512, 0);
    } else {
      move.z *= AppOptions::ZoomModulator;
      tm.translation(move.x * dt * 512, move.y * dt * 512, move.z * dt * 512);
    }
    Matrix4D moved;
    moved.mul(tm, m);
    m = moved;
  }
  if (r.w != 0) {
    const Vector4D& cx = m.getV0();
    const Vector4D& cy = m.getV1();
    const Vector4D& cz = m.getV2();
    const float sy = r.y * AppOptions::SpinModulator, sx = r.x * AppOptions::TiltModulator,
                sz = r.z * AppOptions::RollModulator;
    // The device's axis is relative to the camera, so it is rebuilt from the camera's own axes
    // into a world direction. The z part is subtracted, matching the translation, where z also has
    // the opposite sign to x and y.
    const Vector3D axis(cy.x * sy + cx.x * sx - cz.x * sz, cy.y * sy + cx.y * sx - cz.y * sz,
                        cy.z * sy + cx.z * sx - cz.z * sz);
    // Modulators of zero can cancel the axis even when the angle is not zero, and a line without
    // direction defines no rotation.
    if (axis.x != 0 || axis.y != 0 || axis.z != 0) {
      Matrix4D rot;
      rot.rotation(Line3D(Vector3D(CameraPivot.x, CameraPivot.y, CameraPivot.z), axis),
                   r.w * dt * AppOptions::RotationSensitivity);
      Matrix4D turned;
      turned.mul(m, rot);
      m = turned;
    }
  }
  cam->SetWorldTM(m);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

SpaceMouseHandler::~SpaceMouseHandler() { Disconnect(); }

// Lists two generic keys first, so that a choice exists without a device. When a device answers,
// the list is replaced by its own key names, each cut to 16 characters.
void SpaceMouseHandler::Connect() {
  Enumerator* keys = Keys();
  keys->Add("None", 0);
  keys->Add("Key 1", 1);
  keys->Add("Key 2", 2);
  if (Emulation || connected_) return;
  m3d::Device& device = Driver();
  if (device.Connect("Morvane") != m3d::kOk) return;
  int32_t count = 0;
  if (device.Keys(&count) != m3d::kOk) {
    device.Disconnect();
    return;
  }
  // Set only after the key count was read, so a half-opened device is closed and never counts as
  // connected.
  connected_ = true;
  keys->Clear();
  keys->Add("None", 0);
  int32_t value = 1;
  for (int32_t i = 1; i <= count; ++i) {
    std::string name;
    if (device.GetKeyName(i, &name) != m3d::kOk || name.empty()) continue;
    keys->Add(("Key " + name.substr(0, 16)).c_str(), value++);
  }
}

bool SpaceMouseHandler::IsAvailable() const { return Emulation || connected_; }

// Shared failure path of the reading methods. Since they test connected_ first, one loss logs one
// warning rather than one per update.
void SpaceMouseHandler::Lost(const char* call) {
  Logger::Warning("3D mouse: %s failed; the device is no longer used", call);
  Disconnect();
}

void SpaceMouseHandler::Disconnect() {
  connected_ = false;
  Driver().Disconnect();
}

void SpaceMouseHandler::Poll() {
  if (connected_ && Driver().Update() != m3d::kOk) Lost("reading the device");
}

Vector3D SpaceMouseHandler::GetTranslation() {
  if (!connected_) return Vector3D(0, 0, 0);
  m3d::Vector3 v;
  if (Driver().Translation(&v) != m3d::kOk) {
    Lost("Translation");
    return Vector3D(0, 0, 0);
  }
  return Vector3D(float(v.X), float(v.Y), float(v.Z));
}

// Returns the axis in x, y, z and the angle in w; an angle of 0 means no rotation.
Vector4D SpaceMouseHandler::GetRotation() {
  if (!connected_) return Vector4D(0, 0, 0, 0);
  m3d::AngleAxis r;
  if (Driver().Rotation(&r) != m3d::kOk) {
    Lost("Rotation");
    return Vector4D(0, 0, 0, 0);
  }
  return Vector4D(float(r.X), float(r.Y), float(r.Z), float(r.Angle));
}

bool SpaceMouseHandler::IsKeyDown(int key) {
  // Key 0 is the "None" entry and is never passed to the driver.
  if (!connected_ || key < 1 || key > M3DKeyCount()) return false;
  bool down = false;
  if (Driver().IsKeyDown(key, &down) != m3d::kOk) {
    Lost("IsKeyDown");
    return false;
  }
  return down;
}

SpaceMouseHandler& TheSpaceMouse() {
  static SpaceMouseHandler handler;
  return handler;
}

void ConnectSpaceMouse() { TheSpaceMouse().Connect(); }

// The "None" entry is not a key, so it is taken off the count.
int M3DKeyCount() { return Keys()->GetAmount() - 1; }

void SetSpaceMouseCameraReset(void (*reset)()) { g_reset = reset; }
bool SpaceMouseCameraResetInstalled() { return g_reset != nullptr; }

float ClampPenRadius(float radius) {
  // std::max and std::min would let NaN through, because comparisons with it are false. Infinity
  // needs no such test and ends at 100.
  if (std::isnan(radius)) return kMinRadius;
  return std::min(std::max(radius, kMinRadius), kMaxRadius);
}

void UpdateSpaceMouse() { UpdateSpaceMouseAt(platform::GetTickCount()); }

void UpdateSpaceMouseAt(uint32_t now) {
  static bool started = false;
  static uint32_t previous = 0;
  if (!started) {
    previous = now;
    started = true;
  }
  // The unsigned subtraction stays right when the tick counter wraps around. A gap of 20 ticks
  // gives 20 * 0.1 * 0.0005 = 0.001, and the first call gives 0, so it moves nothing.
  const float dt = float(now - previous) * 0.1f * 0.0005f;
  previous = now;

  SpaceMouseHandler& handler = TheSpaceMouse();
  handler.Poll();
  if (!handler.IsAvailable()) return;
  const Vector4D r = handler.GetRotation();
  const Vector3D t = handler.GetTranslation();
  if (!handler.IsAvailable()) return;

  const int key = AppOptions::M3D_ActivationKey;
  if (key != 0) {
    const bool held = handler.IsKeyDown(key);
    // The other key of the first two acts as camera reset: key 2 when the activation key is 1,
    // otherwise key 1. The callback runs on each update while that key is down.
    if (handler.IsKeyDown(key == 1 ? 2 : 1) && g_reset) g_reset();
    // A device lost during the key reads would look like a released key and push the mode from 1
    // to 2.
    if (!handler.IsAvailable()) return;
    if (held && SpaceMouseMode == 0) {
      SpaceMouseMode = 1;
      if (BaseWidget* panel = FindQuickPanel()) {
        // CurrentKey holds the code only while the callbacks run, and is cleared so that later
        // code does not see a key still pressed.
        CurrentKey = kQuickPanelKey;
        panel->RunCallbacks(kKeyDownMessage);
        CurrentKey = 0;
      }
    } else if (!held && SpaceMouseMode == 1) {
      // Pen mode outlasts the release. It takes a second press (3) and its release (0) to return
      // to the camera, so the key works as a toggle.
      SpaceMouseMode = 2;
    } else if (held && SpaceMouseMode == 2) {
      SpaceMouseMode = 3;
    } else if (!held && SpaceMouseMode == 3) {
      SpaceMouseMode = 0;
    }
  }
  if (SpaceMouseMode != 0)
    PenParameterMode(t, r, dt);
  else
    CameraNavigation(t, r, dt);
}
