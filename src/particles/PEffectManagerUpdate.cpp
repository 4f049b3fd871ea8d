// The effect manager's frame: Update advances every instance of the current context (inheritance of the
// per-frame flags from parents and followed particles, emission, the operators, integration, retirement of
// dead particles, timeouts, loops and kills), the two drawing passes drive the renderers, EndFrame clears
// the per-frame flags.
//
// Time: Update(0) measures the seconds since the previous Update with its own timer and doubles them; the
// step is clamped to MinTimeDelta..MaxTimeDelta, then scaled by TimeScale (0 while paused). Operators see
// Age - PrevAge of their instance, which during the operator pass is the previous step's length.
#include <cmath>
#include <vector>

#include "math/IRenderSystem.h"
#include "math/Random.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"
#include "particles/PRenderer.h"
#include "platform/win/Time.h"

namespace {

constexpr float kDegenerate = 1e-6f;
// Per-particle operators walked together at most.
constexpr int32_t kMaxRow = 16;

// The operator children of an emitter, visible ones only.
template <class F>
void ForEachVisibleOperator(PEmitter* emitter, F f) {
  if (!emitter) return;
  // By index: operators may link nodes while they run.
  for (size_t i = 0; i < emitter->children.size(); ++i) {
    SNode* child = emitter->children[i];
    if (!child || child->GetFlag(NODE_INVISIBLE)) continue;
    if (POperator* op = dynamic_cast<POperator*>(child)) f(*op);
  }
}

}  // namespace

void PEffectManager::Update(float dt) {
  const SteppingEffectManager stepping(this);
  const uint32_t frame = IRS ? uint32_t(IRS->GetFrameCount()) : 0;
  // The timer is made on the first call and reset on each one, also when the caller gives dt, so a
  // later Update(0) measures only the time since the last Update.
  if (!timer_) timer_ = new Timer;
  if (dt == 0.0f) dt = float(2.0 * timer_->Seconds());
  timer_->Reset(0.0f);
  // Also catches a NaN step, which every comparison below would let through.
  if (!(MinTimeDelta <= dt))
    dt = MinTimeDelta;
  else if (dt > MaxTimeDelta)
    dt = MaxTimeDelta;
  TimeDelta = dt;
  SetRandomSeed(int32_t(platform::GetTickCount() ^ frame));
  // Scaling follows the clamp, so the final step may fall below MinTimeDelta, and a pause gives
  // exactly 0 while the passes below still run.
  TimeDelta *= TimeScale;
  if (Paused) TimeDelta = 0.0f;

  // Inheritance of the per-frame flags.
  bool changed = false;
  for (int32_t s = pools().instances.NextInUse(0); s >= 0; s = pools().instances.NextInUse(s + 1)) {
    EmitterInstance& e = pools().instances[s];
    if (!InCurrentContext(e)) continue;
    if (e.Parent != -1 && pools().instances[e.Parent].Has(INSTANCE_TRANSFORMED) && !e.Has(INSTANCE_TRANSFORMED)) {
      e.Flags |= INSTANCE_TRANSFORMED;
      e.KeepAlive = kKeepAliveReset;
      changed = true;
    }
    if (const Particle* p = ParticleOrNull(e.AttachedParticle)) {
      const int32_t ownerSlot = p->Owner;
      if (ownerSlot >= 0 && ownerSlot < kMaxInstances) {
        const EmitterInstance& owner = pools().instances[ownerSlot];
        // A killed owner passes nothing on, so the instance keeps the values it last had.
        if (!owner.Has(INSTANCE_KILLED)) {
          if (owner.Has(INSTANCE_TOUCHED)) e.Flags |= INSTANCE_TOUCHED;
          e.Alpha = owner.Alpha;
          e.EmissionScale = owner.EmissionScale;
          e.TargetPoint = owner.TargetPoint;
          e.Color = owner.Color;
        }
      }
    }
    if (e.Has(INSTANCE_AUTO_UPDATE)) e.Flags |= INSTANCE_TOUCHED;
  }
  // A parent may sit in a higher slot than its child, so one walk can miss part of a chain. With
  // slot 2 under 5 under 9 and only 9 transformed, the first walk flags 5 and the second flags 2.
  // An instance gains the flag only once, so this ends even if the parent links form a loop.
  while (changed) {
    changed = false;
    for (int32_t s = pools().instances.NextInUse(0); s >= 0; s = pools().instances.NextInUse(s + 1)) {
      EmitterInstance& e = pools().instances[s];
      if (!InCurrentContext(e) || e.Parent == -1) continue;
      if (pools().instances[e.Parent].Has(INSTANCE_TRANSFORMED) && !e.Has(INSTANCE_TRANSFORMED)) {
        e.Flags |= INSTANCE_TRANSFORMED;
        e.KeepAlive = kKeepAliveReset;
        changed = true;
      }
    }
  }

  // Steps; instances spawned meanwhile ahead of the walk are stepped too.
  for (int32_t s = pools().instances.NextInUse(0); s >= 0; s = pools().instances.NextInUse(s + 1)) {
    EmitterInstance& e = pools().instances[s];
    if (!InCurrentContext(e)) continue;
    // Repeated for instances spawned during this walk, which the flag pass above did not see.
    if (e.Has(INSTANCE_AUTO_UPDATE)) e.Flags |= INSTANCE_TOUCHED;
    ProcessInstance(e, TimeDelta);
    // Tested after the step because ProcessInstance can take INSTANCE_TOUCHED over from the
    // parent. An untouched instance is stepped too but keeps its old LastFrame, from which the
    // timeout counts.
    if (e.Has(INSTANCE_TOUCHED)) e.LastFrame = frame;
  }

  // Retirement.
  for (int32_t s = pools().instances.NextInUse(0); s >= 0; s = pools().instances.NextInUse(s + 1)) {
    EmitterInstance& e = pools().instances[s];
    if (!InCurrentContext(e)) continue;
    // Unsigned subtraction stays right when the counter wraps: frame 2 with LastFrame 0xFFFFFFFF
    // gives 3.
    const uint32_t frames = frame - e.LastFrame;
    const bool autoUpdate = e.Has(INSTANCE_AUTO_UPDATE);
    if (float(frames) > InstanceTimeout) {
      if (autoUpdate)
        e.EmissionScale = 0.0f;
      else
        Kill(e.Handle);
      continue;
    }
    // ProcessInstance lowers KeepAlive by the step and refills it on a transform, so an
    // auto-updated instance ends once it has gone that long without one.
    if (autoUpdate && e.KeepAlive <= 0.0f) {
      Kill(e.Handle);
      continue;
    }
    const PEmitter* emitter = e.Emitter;
    const bool expired = emitter && emitter->TotalTime < e.Age;
    const Particle* followed = ParticleOrNull(e.AttachedParticle);
    // The integration flags a particle dead in one step and releases it in the next, so a follower
    // can still see the flag here.
    const bool orphaned = followed && (followed->Flags & PARTICLE_DEAD);
    if (orphaned && autoUpdate) e.EmissionScale = 0.0f;
    if (expired || (orphaned && !autoUpdate)) {
      // A looped effect starts over. Another one is killed only when its particle list is empty:
      // with TotalTime 10 and particles left at Age 10.1 it stays until they are gone.
      // EMITTER_PLAY_FOREVER prevents this kill.
      if (emitter && emitter->HasFlag(EMITTER_LOOPED))
        Restart(e.Handle, true);
      else if (e.Particles == -1 && !(emitter && emitter->HasFlag(EMITTER_PLAY_FOREVER)))
        Kill(e.Handle);
    }
  }

  if (Context != 0) return;

  while (PendingKills) {
    // Cleared before the walk, so that a request raised during it leads to another pass and kills
    // can travel down a chain of children.
    PendingKills = false;
    for (int32_t s = pools().instances.NextInUse(0); s >= 0; s = pools().instances.NextInUse(s + 1)) {
      EmitterInstance& e = pools().instances[s];
      if (e.Parent != -1 && pools().instances[e.Parent].Has(INSTANCE_KILLED)) {
        if (e.Has(INSTANCE_AUTO_UPDATE)) {
          // An auto-updated child outlives its parent. Without the unlinking, ProcessInstance
          // would copy the parent's EmissionScale over the 0 set here.
          e.Parent = -1;
          e.EmissionScale = 0.0f;
        } else {
          Kill(e.Handle);
        }
      }
      if (e.Has(INSTANCE_KILLED)) FreeInstance(e);
    }
  }

  for (int32_t i = 0; i < kPoolSize; ++i)
    if (pools().states[i] == 2) {
      pools().states[i] = 0;
      --NumParticles;
    }
}

// One step of one instance. Inherited values come first so that the fade can override them, and
// emission precedes the operators so that they meet new particles while PARTICLE_NEWBORN is still
// set. The ages move last, since emission and operators work from Age and PrevAge as the previous
// step left them.
void PEffectManager::ProcessInstance(EmitterInstance& I, float dt) {
  PEmitter* emitter = I.Emitter;
  // An instance with a hidden emitter is frozen: neither its Age nor its KeepAlive advances.
  if (!emitter || emitter->GetFlag(NODE_INVISIBLE)) return;

  if (I.Parent != -1) {
    const EmitterInstance& parent = pools().instances[I.Parent];
    if (parent.Has(INSTANCE_TOUCHED)) I.Flags |= INSTANCE_TOUCHED;
    I.Alpha = parent.Alpha;
    I.EmissionScale = parent.EmissionScale;
    I.TargetPoint = parent.TargetPoint;
  }

  bool fading = false;
  if (I.Has(INSTANCE_AUTO_UPDATE)) {
    if (I.Has(INSTANCE_TRANSFORMED)) I.KeepAlive = kKeepAliveReset;
    // The fade is quadratic: with FadeTime 2 and KeepAlive 1, f is 0.5 and Alpha 0.25. The
    // instance also lets go of its particle and stops emitting.
    if (FadeTime > I.KeepAlive) {
      const float f = I.KeepAlive / FadeTime;
      I.Alpha = f * f;
      I.EmissionScale = 0.0f;
      I.AttachedParticle = -1;
      fading = true;
    } else {
      I.Alpha = 1.0f;
    }
  }

  // The owner test keeps the instance from following a slot that now holds another instance's
  // particle.
  if (const Particle* p = ParticleOrNull(I.AttachedParticle))
    if (pools().states[I.AttachedParticle] == 1 && p->Owner == I.Parent) ParticleMatrix(I.World, *p);

  if (I.EmissionScale > 0.0f && !fading) {
    const int32_t n = emitter->Emit(I);
    Vector3D at(0.0f, 0.0f, 0.0f), step(0.0f, 0.0f, 0.0f);
    if (emitter->WorldSpace && n > 0) {
      at = I.World.getTranslation();
      // Particles of a moving world-space emitter are spread back along the path of the last step.
      // For 4 particles and a move of 8 along x, step is -2 and they start at 0, -2, -4 and -6
      // from the present place.
      if (I.Age > 0.0f) step = (I.World.getTranslation() - I.PrevWorld.getTranslation()) * (-1.0f / float(n));
    }
    // A full pool refuses every further particle of the step.
    for (int32_t k = 0; k < n; ++k)
      if (!EmitParticle(I, at + step * float(k))) break;
  }

  const bool transformed = I.Has(INSTANCE_TRANSFORMED);
  bool agesAtZero = false;
  auto integrate = [&](Particle* const* run, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
      Particle& p = *run[k];
      p.PrevPosition = p.Position;
      p.Position += p.Velocity * dt;
      p.Age += dt;
      if (transformed) {
        p.TouchAge = p.Age;
        I.KeepAlive = kKeepAliveReset;
      }
      p.Flags &= ~PARTICLE_NEWBORN;
      p.Angle += p.Spin.x * dt;
      // A particle flagged dead in the previous step is released here, after the operators have
      // had one step in which to see the flag.
      if (p.Flags & PARTICLE_DEAD) {
        ReleaseParticle(I, p);
      } else {
        if (p.Lifetime <= p.Age && !(p.Flags & PARTICLE_IMMORTAL)) p.Flags |= PARTICLE_DEAD;
        agesAtZero |= p.Age == 0.0f;
      }
    }
  };

  // The operators in child order. Consecutive per-particle operators form a row that shares one walk of
  // the list; the last row also carries the integration.
  POperator* row[kMaxRow];
  int32_t rowSize = 0;
  bool rowDrawsRandom = false;
  auto walkRow = [&](bool withIntegration) {
    if (rowSize > 0 || withIntegration)
      ForEachRun(I, [&](Particle* const* run, int32_t n) {
        for (int32_t r = 0; r < rowSize; ++r) row[r]->ProcessRun(run, n);
        if (withIntegration) integrate(run, n);
      });
    rowSize = 0;
    rowDrawsRandom = false;
  };
  ForEachVisibleOperator(emitter, [&](POperator& op) {
    if (op.IsRenderer && !op.StepsWithOperators) return;
    // BeginRuns is called before the operators already waiting in the row have run, so it must not
    // depend on what they do to the particles.
    const POperator::RunStep step = op.BeginRuns(I);
    if (step == POperator::RunStep::Whole) {
      // The waiting row has to finish first, or this operator would overtake earlier children.
      walkRow(false);
      op.Process(I);
      return;
    }
    if (step == POperator::RunStep::Idle) return;
    const bool drawsRandom = step == POperator::RunStep::RunsDrawingRandom;
    // Two operators drawing random numbers in one row would take turns run by run. Separate walks
    // let the first finish its draws before the second begins.
    if (rowSize == kMaxRow || (drawsRandom && rowDrawsRandom)) walkRow(false);
    row[rowSize++] = &op;
    rowDrawsRandom |= drawsRandom;
  });
  walkRow(true);
  if (agesAtZero)
    I.Flags |= INSTANCE_AGES_AT_ZERO;
  else
    I.Flags &= ~INSTANCE_AGES_AT_ZERO;

  I.PrevAge = I.Age;
  // Kept for the next step's emission, both for the spread along the path and for the distance
  // mode of PConstEmitter.
  I.PrevWorld = I.World;
  I.Age += dt;
  I.KeepAlive -= dt;
}

void PEffectManager::Restart(int32_t handle, bool recursive) {
  // Parent links can close a loop once slots are reused: each instance restarts once per call.
  std::vector<bool> restarted(size_t(kMaxInstances), false);
  RestartFrom(handle, recursive, restarted);
}

void PEffectManager::RestartFrom(int32_t handle, bool recursive, std::vector<bool>& restarted) {
  EmitterInstance* e = Instance(handle);
  if (!e || restarted[size_t(e->Slot)]) return;
  restarted[size_t(e->Slot)] = true;
  e->Age = e->StartTime;
  // Operators that take Age - PrevAge as their step get a normal step length after the jump back.
  e->PrevAge = e->Age - TimeDelta;
  e->Emitted = e->StartTime;
  // A count other than 0 stops PEmitter::Process from spawning sub-emitter instances again; the
  // existing children are restarted below when recursive is set.
  e->LoopCount += 1;
  if (recursive) {
    const int32_t slot = e->Slot;
    for (int32_t s = pools().instances.NextInUse(0); s >= 0; s = pools().instances.NextInUse(s + 1))
      if (s != slot && pools().instances[s].Parent == slot) RestartFrom(pools().instances[s].Handle, true, restarted);
  }
  if (e->Emitter && e->Emitter->WarmupTime > 0.0f) {
    float w = e->Emitter->WarmupTime;
    if (e->Emitter->HasFlag(EMITTER_RANDOM_WARMUP)) w *= float(RandomInt()) / 32767.0f;
    WarmUp(handle, w, kWarmUpStep, true);
  }
}

// Builds a frame with z along the velocity, or along the z axis for a particle at rest. Velocity
// (0, 0, 5) gives the identity axes; (3, 0, 0) is parallel to x, so y becomes (0, 0, 1) and x
// becomes (0, 1, 0).
Matrix4D& PEffectManager::ParticleMatrix(Matrix4D& out, const Particle& p) const {
  Vector3D z = p.Velocity;
  if (!(z.normalize() >= kDegenerate)) z = Vector3D::oZ;
  Vector3D y;
  y.cross(z, Vector3D::oX);
  // Motion along x has no y axis against x: y is then taken against the y axis.
  if (!(y.normalize() >= kDegenerate)) {
    y.cross(z, Vector3D::oY);
    y.normalize();
  }
  Vector3D x;
  x.cross(y, z);
  out = Matrix4D(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, p.Position.x, p.Position.y,
                 p.Position.z, 1.0f);
  if (p.Owner >= 0 && p.Owner < kMaxInstances) {
    const EmitterInstance& owner = pools().instances[p.Owner];
    // Particles of a local emitter are stored relative to their instance and still need its World.
    // The copy is there because out is both source and result.
    if (owner.Emitter && !owner.Emitter->WorldSpace) out.mul(Matrix4D(out), owner.World);
  }
  return out;
}

Matrix4D& PEffectManager::ParticleModelMatrix(Matrix4D& out, const Particle& p) const {
  Matrix4D basis;
  ParticleMatrix(basis, p);
  const Matrix4D shape(p.Size, p.Orientation, Vector3D(0.0f, 0.0f, 0.0f));
  out.mul(shape, basis);
  return out;
}

void PEffectManager::DrawRenderers(bool nullLayer) {
  const SteppingEffectManager stepping(this);
  if (IRS) IRS->ResetWorldTM();
  // Every matching renderer gets Render for all its instances before the first Flush is called.
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t s = pools().instances.NextInUse(0); s >= 0; s = pools().instances.NextInUse(s + 1)) {
      EmitterInstance& e = pools().instances[s];
      if (!InCurrentContext(e)) continue;
      ForEachVisibleOperator(e.Emitter, [&](POperator& op) {
        PRenderer* r = op.IsRenderer ? dynamic_cast<PRenderer*>(&op) : nullptr;
        if (!r || r->HasRenderFlag(RENDER_NULL_LAYER) != nullLayer) return;
        if (pass == 0)
          r->Render(e);
        else
          r->Flush(e);
      });
    }
}

void PEffectManager::EndFrame() {
  // Instances of other contexts keep their flags until EndFrame runs with their context current.
  for (int32_t s = pools().instances.NextInUse(0); s >= 0; s = pools().instances.NextInUse(s + 1))
    if (InCurrentContext(pools().instances[s])) pools().instances[s].Flags &= ~(INSTANCE_TOUCHED | INSTANCE_TRANSFORMED);
}
