/*
 * Steps one ODE world shared by the whole process and keeps ODE's start and shutdown in order. The
 * first request for the shared system opens ODE, makes the world and pushes the default settings
 * into it; from then on a node's render turns elapsed time into a step length for the chosen
 * stepper. Setters store a value in the node and pass it to the world once checked. Objects with
 * ODE handles enter themselves in a set, which is walked around each step to keep bodies sound and
 * at shutdown to drop the handles before the world goes.
 */
#include "physics/PhysicsSystem.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <unordered_set>

#include <ode/ode.h>

#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "physics/Body.h"
#include "physics/CollideGeom.h"
#include "physics/CollideSpace.h"
#include "physics/JointTypes.h"
#include "physics/PhysicsChecks.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsRecords.h"
#include "physics/PushForce.h"
#include "platform/win/Time.h"

static_assert(sizeof(dReal) == 8, "the physics library expects ODE built in double precision");

namespace {

// ODE's default iteration count of its quick stepper.
constexpr int32_t kQuickStepIterations = 20;
// Radians per second (simulation time).
constexpr double kMaxAngularSpeed = 1000.0;

StepRecorder& Recorder() {
  static StepRecorder recorder;
  return recorder;
}

// Left allocated at exit: holders may be destroyed by static destructors after this file's statics.
std::unordered_set<PhysicsResourceHolder*>& Holders() {
  static auto* holders = new std::unordered_set<PhysicsResourceHolder*>;
  return *holders;
}

// ODE reports through these; its errors end the process after the handler returns, which is why values are
// checked before they reach it.
void LogODE(const char* level, int num, const char* msg, va_list ap) {
  char text[1024];
  std::vsnprintf(text, sizeof text, msg ? msg : "", ap);
  if (level[0] == 'm') Logger::Warning("ODE message %d: %s", num, text);
  else Logger::Error("ODE %s %d: %s", level, num, text);
}
void OnODEError(int num, const char* msg, va_list ap) { LogODE("error", num, msg, ap); }
void OnODEDebug(int num, const char* msg, va_list ap) { LogODE("debug", num, msg, ap); }
void OnODEMessage(int num, const char* msg, va_list ap) { LogODE("message", num, msg, ap); }

// Closed is final: a failed start and the shutdown at exit both end there, and OpenODE then
// answers false without trying again.
enum class OdeState { Unused, Open, Closed };
OdeState odeState = OdeState::Unused;

// Once per process, at the first use.
bool OpenODE() {
  if (odeState == OdeState::Open) return true;
  if (odeState == OdeState::Closed) return false;
  // The handlers go in before dInitODE2 so that whatever it reports already reaches the log.
  dSetErrorHandler(&OnODEError);
  dSetDebugHandler(&OnODEDebug);
  dSetMessageHandler(&OnODEMessage);
  if (!dInitODE2(0)) {
    Logger::Error("ODE could not be initialised");
    odeState = OdeState::Closed;
    return false;
  }
  dAllocateODEDataForThread(dAllocateMaskAll);
  // The static_assert above checks the headers; this asks the linked library, which may have been
  // built differently.
  if (!dCheckConfiguration("ODE_double_precision")) {
    Logger::Error("ODE is not built in double precision");
    dCloseODE();
    odeState = OdeState::Closed;
    return false;
  }
  odeState = OdeState::Open;
  return true;
}

// Made by the owning system's constructor and cleared by its destructor. While that system lives,
// null means that ODE or the world could not be made, and the setters and Step then leave ODE
// alone.
PhysicsWorldHandle sharedWorld = nullptr;
// The process-wide system while it lives.
PhysicsSystem* processSystem = nullptr;
// A plain bool has no destructor, so it can still be read at exit after the static system is
// destroyed.
bool processSystemGone = false;

bool classesRegistered = false;

void KeepBodiesSound() {
  PhysicsResourceHolder::ForEach([](PhysicsResourceHolder* h) {
    if (auto* b = dynamic_cast<Body*>(h)) b->KeepStateSound();
  });
}

}  // namespace

PhysicsResourceHolder::PhysicsResourceHolder() { Holders().insert(this); }
PhysicsResourceHolder::~PhysicsResourceHolder() { Holders().erase(this); }
void PhysicsResourceHolder::ForEach(const std::function<void(PhysicsResourceHolder*)>& fn) {
  // A copy: a holder may leave the set while it drops its objects.
  std::vector<PhysicsResourceHolder*> all(Holders().begin(), Holders().end());
  // The set is asked again before each call, because an earlier call may have destroyed a holder
  // that the copy still lists.
  for (PhysicsResourceHolder* h : all)
    if (Holders().count(h)) fn(h);
}

void SetStepRecorder(StepRecorder recorder) { Recorder() = std::move(recorder); }

PhysicsSystem* GetPhysicsSystem() {
  // Tested before the static is touched: static destructors that run later get null here instead
  // of a destroyed object.
  if (processSystemGone) return nullptr;
  static PhysicsSystem system{PhysicsSystem::OwnerTag{}};
  return &system;
}

PhysicsWorldHandle GetPhysicsWorld() {
  GetPhysicsSystem();
  return sharedWorld;
}

float GetWorldScale() {
  PhysicsSystem* s = GetPhysicsSystem();
  return s ? s->worldScale : 0.01f;
}

PhysicsSystem::PhysicsSystem() = default;

// Runs inside the initialisation of the static in GetPhysicsSystem, so nothing called from here
// may go back through that function: entering the initialisation again is undefined behaviour.
// ownsWorld_ is set first so that the setters below take sharedWorld directly.
PhysicsSystem::PhysicsSystem(OwnerTag) : ownsWorld_(true) {
  processSystem = this;
  if (OpenODE()) sharedWorld = dWorldCreate();
  if (!sharedWorld) return;
  // Bodies made from here on turn no faster than this: a spin the solver blows up (from extreme but
  // finite masses or parameters) stays finite instead of ending the process in the integrator.
  dWorldSetMaxAngularSpeed(sharedWorld, kMaxAngularSpeed);
  SetERP(erp);
  SetCFM(cfm);
  SetGravity(gravity);
}

PhysicsSystem::~PhysicsSystem() {
  if (!ownsWorld_) return;
  // Everything nodes still hold goes before the world, and ODE is closed last.
  for (int32_t phase = 0; phase < 4; ++phase)
    PhysicsResourceHolder::ForEach([phase](PhysicsResourceHolder* h) { h->DropODEObjects(phase); });
  if (sharedWorld) dWorldDestroy(sharedWorld);
  sharedWorld = nullptr;
  processSystem = nullptr;
  processSystemGone = true;
  if (odeState == OdeState::Open) dCloseODE();
  odeState = OdeState::Closed;
}

bool PhysicsSystem::IsValid() const { return GetPhysicsWorld() != nullptr; }

void PhysicsSystem::SetERP(float value) {
  erp = value;
  PhysicsWorldHandle w = ownsWorld_ ? sharedWorld : GetPhysicsWorld();
  if (w && physics::CheckFinite(this, "ERP", value)) dWorldSetERP(w, value);
}

void PhysicsSystem::SetCFM(float value) {
  cfm = value;
  PhysicsWorldHandle w = ownsWorld_ ? sharedWorld : GetPhysicsWorld();
  if (w && physics::CheckFinite(this, "CFM", value)) dWorldSetCFM(w, value);
}

void PhysicsSystem::SetGravity(const Vector3D& g) {
  gravity = g;
  PhysicsWorldHandle w = ownsWorld_ ? sharedWorld : GetPhysicsWorld();
  if (!w || !physics::CheckFiniteVector(this, "gravity", g)) return;
  // The process-wide system is still being made while it pushes its defaults: its own scale then.
  const double s = ownsWorld_ ? worldScale : GetWorldScale();
  if (!physics::CheckFinite(this, "world scale", s)) return;
  dWorldSetGravity(w, g.x * s, g.y * s, g.z * s);
}

void PhysicsSystem::SetEarthGravity() { SetGravity(Vector3D(0.0f, 0.0f, -9.81f)); }

void PhysicsSystem::SetWorldScale(float scale) { worldScale = scale; }

void PhysicsSystem::Step() {
  PhysicsWorldHandle w = GetPhysicsWorld();
  if (!w) return;
  const uint32_t now = platform::GetTickCount();
  if (lastTick == 0) {
    lastTick = now;
    return;
  }
  // Unsigned subtraction survives the wrap of the tick: from 0xFFFFFFF0 to 0x10 is 32 ms. With the
  // defaults, a 16 ms frame becomes 0.016 × 5 = 0.08 s of simulation, and a 200 ms pause is cut to
  // 0.05 and becomes 0.25 s.
  float dt = float(uint32_t(now - lastTick)) * 0.001f;
  dt = std::min(dt, maxTimeStep);
  // Replaces the time after the cap, so MaxTimeStep does not limit it, and two calls within the
  // same tick still step.
  if (fixedStep) dt = fixedStepSize;
  const float step = stepScale * dt;
  // Also refuses a step that is not a number or infinite (from a file or the inspector).
  if (!(step > 0.0f) || !std::isfinite(step)) return;
  // Moved on only once the step length is accepted: two renders in one tick give a dt of 0, and
  // the clock keeps its start so that the next call measures the whole gap.
  lastTick = now;

  int32_t iterations = 0;
  switch (stepMode) {
    case StepMode::Normal: break;
    case StepMode::StepFast: iterations = std::max<int32_t>(1, maxStepFastIter); break;
    case StepMode::QuickStep: iterations = kQuickStepIterations; break;
    // A value outside the enum, which a record can bring in, ends here. The clock has already
    // moved, so no time piles up for a later change of mode.
    default: return;
  }
  if (Recorder()) {
    Recorder()(stepMode, step, iterations);
    return;
  }
  // Before the step, and after it: a body the solver threw far out is stopped before its shapes are
  // collided (ODE refuses coordinates beyond its integer cell range) or it is integrated again.
  KeepBodiesSound();
  if (stepMode == StepMode::Normal) {
    dWorldStep(w, step);
  } else {
    // Set before each quick step because the count belongs to the world, which nodes with
    // different modes may share.
    dWorldSetQuickStepNumIterations(w, iterations);
    dWorldQuickStep(w, step);
  }
  KeepBodiesSound();
}

void PhysicsSystem::RegisterClasses() {
  // This is the node's own field, which hides the file-level flag of the same name.
  // RegisterPhysicsClasses tests that other flag, so a second node gets past this line and still
  // registers nothing twice.
  if (classesRegistered) return;
  RegisterPhysicsClasses();
  classesRegistered = true;
}

void PhysicsSystem::Render() {
  RegisterClasses();
  if (!GetFlag(NODE_DISABLED)) Step();
}

void PhysicsSystem::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetSNodeClass("PhysicsSystem", this);
  map->Add(new Property<PhysicsSystem, bool>("Valid", nullptr, [](PhysicsSystem& p) { return p.IsValid(); }));
  map->Add(new Property<PhysicsSystem, float>(
      "ERP", nullptr, [](PhysicsSystem& p) { return p.erp; }, [](PhysicsSystem& p, float v) { p.SetERP(v); }));
  map->Add(new Property<PhysicsSystem, float>(
      "CFM", nullptr, [](PhysicsSystem& p) { return p.cfm; }, [](PhysicsSystem& p, float v) { p.SetCFM(v); }));
  map->AddFloatField("StepScale", &stepScale);
  map->AddFloatField("MaxTimeStep", &maxTimeStep);
  map->Add(new Property<PhysicsSystem, float>(
      "WorldScale", nullptr, [](PhysicsSystem& p) { return p.worldScale; },
      [](PhysicsSystem& p, float v) { p.SetWorldScale(v); }));
  const char* names[3] = {"GravityX", "GravityY", "GravityZ"};
  for (int i = 0; i < 3; ++i) {
    map->Add(new Property<PhysicsSystem, float>(
        names[i], nullptr, [i](PhysicsSystem& p) { return (&p.gravity.x)[i]; },
        [i](PhysicsSystem& p, float v) {
          // SetGravity takes the whole vector, so one component is changed in a copy. Indexing
          // from x relies on x, y and z lying next to each other as floats.
          Vector3D g = p.gravity;
          (&g.x)[i] = v;
          p.SetGravity(g);
        }));
  }
  map->AddBoolField("FixedStep", &fixedStep);
  map->AddFloatField("FixedStepSize", &fixedStepSize);
  map->Add(new Field<StepMode>("StepMode", nullptr, this, &stepMode, false));
  map->AddIntField("MaxStepFastIter", &maxStepFastIter);
  map->AddMethod<PhysicsSystem>("SetEarthGravity", &PhysicsSystem::SetEarthGravity);
  map->AddMethod<PhysicsSystem>("Step", &PhysicsSystem::Step);
}

void PhysicsSystem::Serialize(OutStream& s) {
  SNode::Serialize(s);
  // Unserialize reads the fields back in this same order and width, so a change here needs the
  // same change there.
  s << erp << cfm << gravity.x << gravity.y << gravity.z << stepScale << worldScale << maxTimeStep
    << static_cast<unsigned char>(static_cast<int32_t>(stepMode)) << maxStepFastIter;
}

bool PhysicsSystem::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  // Seeded with the current mode, so that a record ending before this byte leaves stepMode as it
  // was.
  uint8_t mode = uint8_t(stepMode);
  physics::RecordReader r(s);
  r(erp)(cfm)(gravity)(stepScale)(worldScale)(maxTimeStep)(mode)(maxStepFastIter);
  stepMode = static_cast<StepMode>(mode);
  return true;
}

void RegisterPhysicsClasses() {
  if (classesRegistered) return;
  classesRegistered = true;
  RegisterSClass<PhysicsSystem>("PhysicsSystem");
  RegisterSClass<PhysicsObject>("PhysicsObject");
  RegisterSClass<Body>("Body");
  RegisterSClass<Joint>("Joint");
  RegisterSClass<StopMotorJoint>("StopMotorJoint");
  RegisterSClass<JointCluster>("JointCluster");
  RegisterSClass<BallSocketJoint>("BallSocketJoint");
  RegisterSClass<SliderJoint>("SliderJoint");
  RegisterSClass<HingeJoint>("HingeJoint");
  RegisterSClass<Hinge2Joint>("Hinge2Joint");
  RegisterSClass<UniversalJoint>("UniversalJoint");
  RegisterSClass<FixedJoint>("FixedJoint");
  RegisterSClass<ContactJoint>("ContactJoint");
  RegisterSClass<AMotorJoint>("AMotorJoint");
  RegisterSClass<SkeletalJoint>("SkeletalJoint");
  RegisterSClass<CollideGeom>("CollideGeom");
  RegisterSClass<CollideBox>("CollideBox");
  RegisterSClass<CollideSphere>("CollideSphere");
  RegisterSClass<CollideCylinder>("CollideCylinder");
  RegisterSClass<CollideCapsule>("CollideCapsule");
  RegisterSClass<CollidePlane>("CollidePlane");
  RegisterSClass<CollideRay>("CollideRay");
  RegisterSClass<CollideTriMesh>("CollideTriMesh");
  RegisterSClass<CollideSpace>("CollideSpace");
  RegisterSClass<CollideSimpleSpace>("CollideSimpleSpace");
  RegisterSClass<CollideHashSpace>("CollideHashSpace");
  RegisterSClass<CollideQuadSpace>("CollideQuadSpace");
  RegisterSClass<PushForce>("PushForce");
}

void InstallPhysicsLibrary() { RegisterPhysicsClasses(); }
