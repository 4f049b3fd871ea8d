// The effect manager's pools and instances: the instance table, spawning, killing and freeing, particle
// allocation, clearing, the diagnostic dump and the reflected members.
#include "particles/PEffectManager.h"

#include <cstdio>
#include <cstring>

#include "engine/IMediaManager.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "math/IRenderSystem.h"
#include "math/Random.h"
#include "particles/PEffect.h"
#include "particles/PEmitter.h"
#include "particles/ParticleMembers.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "platform/win/Time.h"

namespace {

// Least time between two instance listings, in milliseconds.
constexpr uint32_t kListingIntervalMs = 4000;
constexpr const char* kInstanceListFile = "emiters.log";

// The folder of the engine log ("" for the current one), so that the instance listing lies beside it.
std::string LogFolder() {
  // The separator is kept so that a file name can be appended directly: "logs/engine.log" gives
  // "logs/".
  const char* log = Logger::GetPath();
  std::string path = log ? log : "";
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Gives an empty string instead of null, so callers can pass the result straight to a %s format.
const char* EmitterModelName(const PEmitter* emitter) {
  if (!emitter || !IMM) return "";
  const char* name = IMM->GetModelNameOfNode(int32_t(emitter->id));
  return name ? name : "";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// InstanceTable

void InstanceTable::Clear() {
  // link_ also tells whether a slot is taken: -1 is free, kChainEnd is the last of its bucket's
  // chain, and another value is the next slot. Handle is reset as well, so that IsValid rejects
  // handles given out earlier.
  for (int32_t i = 0; i < kSize; ++i) {
    link_[i] = -1;
    entries_[i].Handle = -1;
  }
  for (int32_t& h : heads_) h = -1;
  count_ = 0;
  cursor_ = 0;
  highest_ = -1;
}

int32_t InstanceTable::Find(const InstancePath& key) const {
  int32_t slot = heads_[Bucket(key)];
  if (slot < 0 || link_[slot] == -1) return -1;
  // The step limit ends the walk even if the links form a loop.
  for (int32_t steps = 0; steps < kSize; ++steps) {
    if (entries_[slot].Key == key) return slot;
    const int32_t next = link_[slot];
    if (next == kChainEnd || next < 0 || next >= kSize) return -1;
    slot = next;
  }
  return -1;
}

// A key occurs once: inserting it again returns its present slot. Otherwise the search for a free
// slot starts at cursor_ and goes round to 0 once. The result is -1 when the table is full.
int32_t InstanceTable::Insert(const InstancePath& key) {
  const int32_t found = Find(key);
  if (found >= 0) return found;
  if (count_ >= kSize) return -1;
  int32_t s = cursor_;
  while (s < kSize && InUse(s)) ++s;
  if (s >= kSize) {
    s = 0;
    while (s < kSize && InUse(s)) ++s;
  }
  cursor_ = s;
  if (s > highest_) highest_ = s;
  const int32_t b = Bucket(key);
  // New slots go to the front of the chain. With an empty bucket, slot 5 gets kChainEnd and
  // becomes the head; slot 9 then links to 5 and becomes the head. The empty head's -1 must not be
  // copied, as it would mark the slot free.
  link_[s] = heads_[b] == -1 ? kChainEnd : heads_[b];
  heads_[b] = s;
  entries_[s] = EmitterInstance();
  entries_[s].Key = key;
  ++count_;
  return s;
}

// Finds the chain through the stored key, so Key must not change while the slot is in use.
void InstanceTable::Remove(int32_t slot) {
  if (!InUse(slot)) return;
  const int32_t b = Bucket(entries_[slot].Key);
  if (heads_[b] == slot) {
    heads_[b] = link_[slot] == kChainEnd ? -1 : link_[slot];
  } else {
    for (int32_t p = heads_[b], steps = 0; p >= 0 && p < kSize && steps < kSize; p = link_[p], ++steps)
      if (link_[p] == slot) {
        link_[p] = link_[slot];
        break;
      }
  }
  link_[slot] = -1;
  cursor_ = slot;
  --count_;
  // Goes down by one only, so highest_ is an upper bound and the slot it names may be free:
  // removing 7 while 6 is free leaves 6.
  if (slot == highest_) --highest_;
}

// Returns slot itself if it is in use, so a walk continues with the last result plus one.
int32_t InstanceTable::NextInUse(int32_t slot) const {
  for (int32_t s = slot < 0 ? 0 : slot; s <= highest_ && s < kSize; ++s)
    if (link_[s] != -1) return s;
  return -1;
}

// ---------------------------------------------------------------------------------------------------------
// PEffectManager: life and members

PEffectManager::PEffectManager() { SetName("EffectManager"); }

PEffectManager::~PEffectManager() {
  delete timer_;
  // The table's effects end with it unless something else still holds them.
  for (TableRow& row : tables_)
    for (PEffect* e : row.effects)
      if (e->Release() <= 0 && !e->parent) delete e;
  // Another manager may have become the active one, and then its registration stays.
  if (ActiveEffectManager() == this) SetActiveEffectManager(nullptr);
}

void PEffectManager::Expose(PropertyMap* map) {
  if (!map) return;
  map->SetClass("PEffectManager", this);
  map->AddBoolField("Paused", &Paused);
  map->AddFloatField("ZBiasMultiplier", &ZBiasMultiplier);
  map->AddFloatField("MinTimeDelta", &MinTimeDelta);
  map->AddFloatField("MaxTimeDelta", &MaxTimeDelta);
  map->AddFloatField("InstanceTimeout", &InstanceTimeout);
  AddProperty<PEffectManager, int32_t>(map, "NumEmitterInst",
                                       [](PEffectManager& m) { return m.GetNumEmitterInstances(); });
  map->AddIntField("NumParticles", &NumParticles, nullptr, true);
  map->AddIntField("LastFreed", &LastFreed, nullptr, true);
  // The pool's real size in bytes.
  AddProperty<PEffectManager, int32_t>(map, "PoolSize",
                                       [](PEffectManager&) { return int32_t(sizeof(Pools::particles)); });
  map->AddMethod<PEffectManager>("Dump", &PEffectManager::DumpToDumpsFolder);
}

// ---------------------------------------------------------------------------------------------------------
// Instances

int32_t PEffectManager::FindByPath() const {
  // An overflowed path does not identify its owner, so the lookup fails instead of returning
  // somebody else's instance.
  if (InstancePathOverflowed()) return -1;
  const int32_t s = pools().instances.Find(*GetInstancePath());
  return s < 0 ? -1 : pools().instances[s].Handle;
}

// The low 16 bits give the slot, but the whole handle is compared. A handle kept after its
// instance was freed fails when a newer one holds the slot, because the serial in the high bits
// differs.
bool PEffectManager::IsValid(int32_t handle) {
  if (handle == -1 || pools().instances.Count() == 0) return false;
  const int32_t slot = handle & 0xFFFF;
  if (slot > pools().instances.Highest() || slot >= kMaxInstances) return false;
  return pools().instances[slot].Handle == handle;
}

// The pointer leads into the table, where the slot may be reused after freeing. Keep the handle
// and ask again.
EmitterInstance* PEffectManager::Instance(int32_t handle) {
  return IsValid(handle) ? &pools().instances[handle & 0xFFFF] : nullptr;
}

// Finds or creates the instance of the current path, so repeated calls are cheap and give the same
// handle. For an existing instance the other arguments, transform included, are ignored.
int32_t PEffectManager::Spawn(PEmitter* emitter, int32_t attachParticle, int32_t parentSlot, bool attach,
                              int32_t /*slot*/, const Matrix4D* transform) {
  if (!emitter) return -1;
  // Pushes beyond the path's eight ids would give different owners one key.
  if (InstancePathOverflowed()) return -1;
  const InstancePath& key = *GetInstancePath();
  const int32_t existing = pools().instances.Find(key);
  if (existing >= 0) return pools().instances[existing].Handle;
  if (pools().instances.Count() >= kMaxInstances) {
    ReportFullTable(emitter);
    return -1;
  }
  const int32_t s = pools().instances.Insert(key);
  if (s < 0) return -1;
  EmitterInstance& e = pools().instances[s];
  e.Emitter = emitter;
  e.StartTime = emitter->StartTime;
  e.TotalTime = emitter->TotalTime;
  e.LastFrame = IRS ? uint32_t(IRS->GetFrameCount()) : 0;
  e.Parent = parentSlot;
  // KeepAlive, Context and Color are copied from the manager's current values, so a caller has to
  // set those before spawning.
  e.KeepAlive = KeepAliveTime;
  e.Context = Context;
  e.Color = Color;
  e.Flags = INSTANCE_ACTIVE;
  if (ForceAutoUpdate || emitter->HasFlag(EMITTER_AUTO_UPDATE)) e.Flags |= INSTANCE_AUTO_UPDATE;
  serial_ = uint16_t(serial_ + 1);
  if (attach && attachParticle != -1) e.AttachedParticle = attachParticle;
  // Slot 5 with serial 3 gives 0x00030005; the next instance in that slot carries another serial.
  e.Handle = int32_t(uint32_t(s) | uint32_t(serial_) << 16);
  e.Slot = s;
  const int32_t handle = e.Handle;
  // Needs the handle stored above, since SetTransform finds the instance through it. It precedes
  // the warm-up so that the warm-up runs with the instance already in place.
  if (transform) SetTransform(handle, transform);
  if (emitter->WarmupTime > 0.0f) {
    float w = emitter->WarmupTime;
    // A draw of 16384 halves the time, roughly: 4 s becomes 2 s.
    if (emitter->HasFlag(EMITTER_RANDOM_WARMUP)) w *= float(RandomInt()) / 32767.0f;
    WarmUp(handle, w, kWarmUpStep, true);
  }
  return handle;
}

void PEffectManager::ReportFullTable(PEmitter* emitter) {
  if (fullTableWarned_) return;
  fullTableWarned_ = true;
  Logger::Warning("Could not spawn emitter <%s> - too much of them already", EmitterModelName(emitter));
  const uint32_t now = platform::GetTickCount();
  // Unsigned subtraction keeps the interval right when the tick count wraps around.
  if (now - lastListingTick_ < kListingIntervalMs) return;
  const std::string path = LogFolder() + kInstanceListFile;
  if (std::FILE* f = std::fopen(platform::ResolvePath(path).c_str(), "w")) {
    // Writes one line per slot, blank for a free one, so slot 0 is the first line.
    for (int32_t s = 0; s < kMaxInstances; ++s) {
      const EmitterInstance& e = pools().instances[s];
      std::fprintf(f, "%s\n", pools().instances.InUse(s) ? EmitterModelName(e.Emitter) : "");
    }
    std::fclose(f);
  }
  lastListingTick_ = now;
}

// Only marks the instance. Its handle and particles stay valid until FreeInstance runs, and
// PendingKills records that a marked instance is waiting.
void PEffectManager::Kill(int32_t handle) {
  EmitterInstance* e = Instance(handle);
  if (!e) return;
  e->Flags |= INSTANCE_KILLED;
  PendingKills = true;
}

void PEffectManager::SetTransform(int32_t handle, const Matrix4D* m) {
  EmitterInstance* e = Instance(handle);
  if (!e || !m) return;
  // The comparison and the copy to PrevWorld must both come before World is overwritten. A second
  // call with the same matrix clears INSTANCE_MOVED and makes PrevWorld equal to World.
  if (m->equal(e->World))
    e->Flags &= ~INSTANCE_MOVED;
  else
    e->Flags |= INSTANCE_MOVED;
  e->PrevWorld = e->World;
  e->World = *m;
  e->Flags |= INSTANCE_TOUCHED | INSTANCE_TRANSFORMED;
  // Zero means no colour was given, so the instance keeps the one it has.
  if (Color != 0) e->Color = Color;
}

void PEffectManager::FreeInstance(EmitterInstance& e) {
  for (int32_t i = e.Particles; i >= 0 && i < kPoolSize;) {
    Particle& p = pools().particles[i];
    // Read before SetNext below cuts the link.
    const int32_t next = p.Next;
    p.Flags = 0;
    p.Owner = 0;
    p.Index = 0;
    SetNext(i, -1);
    p.Prev = -1;
    if (pools().states[i] != 0) --NumParticles;
    pools().states[i] = 0;
    i = next;
  }
  e.EmissionScale = 0.0f;
  e.Particles = -1;
  e.AttachedParticle = -1;
  pools().instances.Remove(e.Slot);
  // IsValid looks at the handle and not at the link, so a freed slot could still answer to its old
  // handle without this.
  e.Handle = -1;
}

// ---------------------------------------------------------------------------------------------------------
// Particles

bool PEffectManager::EmitParticle(EmitterInstance& instance, const Vector3D& position) {
  if (NumParticles >= kPoolSize) return false;
  // LastFreed holds the slot taken last, so the search begins right after it. The mask wraps the
  // final slot to 0 and needs kPoolSize to be a power of two. If nothing is free up to the end, a
  // second pass starts from 0.
  int32_t slot = (LastFreed + 1) & (kPoolSize - 1);
  while (slot < kPoolSize && pools().states[slot] != 0) ++slot;
  if (slot >= kPoolSize) {
    slot = 0;
    while (slot < kPoolSize && pools().states[slot] != 0) ++slot;
    if (slot >= kPoolSize) return false;
  }
  ++NumParticles;
  pools().states[slot] = 1;
  LastFreed = slot;

  Particle& p = pools().particles[slot];
  p.Flags = 0;
  p.Age = 0.0f;
  p.TouchAge = 0.0f;
  p.Index = slot;
  SetNext(slot, instance.Particles);
  p.Prev = -1;
  p.Frame = 0;
  p.FrameTime = 0.0f;
  p.Spin = Vector3D(0.0f, 0.0f, 0.0f);
  p.Velocity = Vector3D(0.0f, 0.0f, 0.0f);
  p.Orientation = Matrix3D::identity;
  p.Size = Vector3D(20.0f, 20.0f, 20.0f);
  p.Color = 0xFFFFFFFF;
  p.Owner = instance.Slot;
  // NewLifetime receives a partly filled record: Size, Color and Owner are set, Position and the
  // texture rectangles are not yet.
  p.Lifetime = instance.Emitter ? instance.Emitter->NewLifetime(p) : 0.0f;
  p.UV = Rct::unit;
  p.UV2 = Rct::unit;
  p.Angle = 0.0f;
  p.Position = position;
  // The slot was marked free but is still the head of this instance's list. Linking it again would
  // make the list endless.
  if (p.Next == slot) {
    Logger::Error("Impossible loop in the particle system.");
    // The slot is not taken after all.
    pools().states[slot] = 0;
    --NumParticles;
    SetNext(slot, -1);
    return false;
  }
  p.PrevPosition = p.Position;
  // Written as a negation so that NaN counts as immortal too, along with zero and negative
  // lifetimes.
  if (!(p.Lifetime > 0.0f)) p.Flags |= PARTICLE_IMMORTAL;
  p.Flags |= PARTICLE_NEWBORN;
  // The instance's list changes only from here on, so the failure above leaves it intact.
  if (p.Next >= 0 && p.Next < kPoolSize) pools().particles[p.Next].Prev = slot;
  instance.Particles = slot;
  return true;
}

// Joins the neighbours, or moves the list head when p is the first. The link of p is cut, so a
// caller walking the list must read Next beforehand.
void PEffectManager::ReleaseParticle(EmitterInstance& instance, Particle& p) {
  if (p.Prev >= 0)
    SetNext(p.Prev, p.Next);
  else
    instance.Particles = p.Next;
  if (p.Next >= 0) pools().particles[p.Next].Prev = p.Prev;
  p.Flags = 0;
  // State 2 is neither free nor live: EmitParticle passes over the slot, and NumParticles still
  // counts it.
  pools().states[p.Index] = 2;
  p.Prev = -1;
  SetNext(int32_t(&p - pools().particles), -1);
}

void PEffectManager::Clear() {
  NumParticles = 0;
  LastFreed = 0;
  Paused = false;
  TimeScale = 1.0f;
  // serial_ is not reset, so handles from before the clearing do not match the first new
  // instances.
  pools().instances.Clear();
  for (int32_t& s : pools().states) s = 0;
  for (int32_t i = 0; i < kPoolSize; ++i) {
    pools().particles[i] = Particle{};
    // links repeats each record's Next, and the two have to stay equal; elsewhere here links are
    // changed through SetNext.
    pools().links[i] = pools().particles[i].Next;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Dump

bool PEffectManager::Dump(const char* path) {
  if (!path) return false;
  std::FILE* f = std::fopen(platform::ResolvePath(path).c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "Effect manager dump.\nNEmitters=%d\nNParticles=%d\nLastFreed=%d\n", pools().instances.Count(),
               NumParticles, LastFreed);
  for (int32_t i = 0; i < kPoolSize; ++i) {
    const Particle& p = pools().particles[i];
    if (!(p.Flags & 0x20)) continue;
    std::fprintf(f, "id:%d\t\t", p.Index);
    if (p.Flags & 0x10) std::fputs(" emitter ", f);
    if (p.Flags & PARTICLE_DEAD) std::fputs(" dead ", f);
    if (p.Flags & PARTICLE_IMMORTAL) std::fputs(" immortal ", f);
    if (p.Prev >= 0 && p.Prev < kPoolSize) std::fprintf(f, " prev: %d", pools().particles[p.Prev].Index);
    if (p.Next >= 0 && p.Next < kPoolSize) std::fprintf(f, " next: %d", pools().particles[p.Next].Index);
    std::fputs("\n", f);
  }
  // These are running numbers up to the instance count, not slots or handles.
  for (int32_t i = 0; i < pools().instances.Count(); ++i) std::fprintf(f, "em:%d\t\t\n", i);
  std::fclose(f);
  return true;
}

void PEffectManager::DumpToDumpsFolder() {
  // Diagnostics go only where somebody made room for them.
  std::string folder = IRM ? IRM->GetRootDir() : "";
  // An empty root stays empty, which makes the folder relative to the current one.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  folder += "dumps";
  const DWORD attributes = platform::GetFileAttributes(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  Dump((folder + "/effmgr.txt").c_str());
}
