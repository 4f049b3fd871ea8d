/*
 * Turns requests for a package, frame, colour and level into cached frame instances for the
 * drawing code. An id from GetPackageID indexes slots_, and the queries that need package data
 * load it through LoadPackage on first use. GetFrameInstance looks in the shared SpriteSurfaces
 * first and asks the package to build the frame only when nothing usable is there. InitDevice
 * needs a render system and does its work once. State changes here that could disturb sprites
 * already queued, such as a new viewport, an eviction or a cache reset, call Flush first.
 */
#include "world/SpriteManager.h"

#include <cstdio>
#include <cstring>

#include "scene/BasicNodes.h"
#include "engine_base/FilePath.h"
#include "engine_root/Root.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "math/AABoundBox.h"
#include "math/Random.h"
#include "platform/win/Path.h"
#include "world/FrameInstance.h"
#include "world/GP2Package.h"
#include "world/GU2DPackage.h"
#include "world/SpritePackage.h"
#include "world/SpriteSurfaces.h"

namespace {

constexpr int kCanvasFormat = 1;  // ARGB4444
constexpr int kKindSystemMemory = 1;
constexpr int kKindDevice = 2;

void FlushSprites() { GetSpriteManagerObject()->Flush(true); }

SNode* MakeGroup(const char* name) {
  Group* g = new Group;
  g->SetName(name);
  return g;
}

// The hook takes plain function pointers with no object, so these wrappers find the manager
// through its accessors.
SNode* ManagerNode() { return GetSpriteManagerObject(); }
void InitialiseManager() { GetSpriteManager()->InitDevice(); }

}  // namespace

SpriteManager::SpriteManager() {
  SetName("SpriteManager");
  refCount = 1;  // the process keeps it: no group that links it can release it
  // order_ stores pointers to records, so records_ gets its full size once here; resizing it later
  // would leave such pointers dangling.
  records_.resize(kMaxRecords);
  order_.reserve(kMaxRecords);
  ISM = this;
  LinkChild(MakeGroup("Surfaces"));
  LinkChild(MakeGroup("Packages"));
  SpriteSurfaces& ss = GetSpriteSurfaces();
  ss.SetFlushHook(&FlushSprites);
  ss.SetRecycleHook(&DropGU2DPagesInSurface);
}

SpriteManager::~SpriteManager() {
  for (Slot& s : slots_) delete s.package;
  // ISM is cleared only if it still points here, so another manager installed meanwhile is left
  // alone.
  if (ISM == this) ISM = nullptr;
}

SpriteManager* GetSpriteManagerObject() {
  // Held by pointer and not deleted here, so the destructor does not run at exit and static
  // destructors elsewhere can still reach the manager.
  static SpriteManager* manager = new SpriteManager;
  return manager;
}
ISpriteManager* GetSpriteManager() { return GetSpriteManagerObject(); }

// Built before the entry point so that ISM is set for every user.
namespace {
const bool g_ManagerBuilt = GetSpriteManagerObject() != nullptr;
}

void InstallSpriteManager() {
  (void)g_ManagerBuilt;
  SetFrameSpriteManagerHook(&ManagerNode, &InitialiseManager);
  InstallWidgetSpriteSource();
}

void SpriteManager::Render() { EndFrame(); }

// ---- Device ----

void SpriteManager::InitDevice() {
  // Without a render system this returns before initialised_ is set, so a later call can still do
  // the work.
  if (initialised_ || !IRS) return;
  initialised_ = true;
  CreateGP2Ring();
  SpriteSurfaces& ss = GetSpriteSurfaces();
  ss.SetSurfaceCount(SpriteSurfaceCount(IRS->GetAvailableTextureMem(), textureMemoryShare_, AppModeFromConfig()));

  // Finds the group the constructor linked. If it is gone, the textures are still created and only
  // their scene nodes are left out.
  SNode* surfaces = nullptr;
  for (int i = 0; i < GetNChildren(); ++i)
    if (SNode* c = dynamic_cast<SNode*>(GetChild(i)); c && std::strcmp(c->GetName(), "Surfaces") == 0) surfaces = c;
  for (int i = 0; i < ss.SurfaceCount(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "SpriteSurf%02d", i);
    ss.Surface(i).texture = IRS->CreateTexture(name, 256, 256, kCanvasFormat, 1, kKindDevice, false, 0, false);
    if (surfaces) {
      if (SNode* t = MakeRegisteredNode("Texture", name)) {
        char id[16];
        // The node refers to the existing texture by its id, passed as decimal text because
        // registered members are set from strings.
        std::snprintf(id, sizeof id, "%d", ss.Surface(i).texture);
        SetRegisteredMember(t, "Texture", "TexID", id);
        surfaces->LinkChild(t);
      }
    }
  }
  ss.SetCanvas(IRS->CreateTexture("SpriteCanvas", 256, 256, kCanvasFormat, 1, kKindSystemMemory, false, 0, false));
  shader_ = IRS->GetShaderID("hudZDisable");
  if (SNode* white = MakeRegisteredNode("Texture", "white.tga")) {
    LinkChild(white);
    white->Render();
  }
  // EnableZ also looks up hudShader_, which is -1 until then, so it must run before
  // batch_.setShader below. As depthTest_ starts false, this call also replaces the shader_ set
  // above with the "hud" one.
  EnableZ(true);
  SetStoredFlag(1);
  ss.SetBlockSize(SpriteSurfaces::kDeviceBlock);
  (void)SurfaceCoord(0);
  IRS->AddDeviceClient(this);
  batch_.create(kBatchVertices, kBatchIndices, VertexFormat::VertexTnL, PrimitiveType::TriangleList);
  batch_.setShader(hudShader_);
  batchMade_ = true;
}

// ---- Slots ----

int SpriteManager::GetPackageID(const char* name) {
  // A null name counts as the empty name and gets a slot like any other. The id is the slot's
  // index, so slots must not be reordered or erased while ids are in use.
  const char* n = name ? name : "";
  for (size_t i = 0; i < slots_.size(); ++i)
    if (platform::SameNameIgnoringCase(slots_[i].name, n)) return int(i);
  if (slots_.size() >= size_t(kMaxSlots)) {
    Logger::Error("No more sprite package slots.");
    // InRange rejects -1, so callers may pass a failed id on and get the "no package" answers.
    return -1;
  }
  Slot s;
  s.name = n;
  slots_.push_back(std::move(s));
  return int(slots_.size() - 1);
}

void SpriteManager::SetGPPath(int pkg, const char* path) {
  if (!InRange(pkg)) {
    Logger::Warning("Incorrect GPID in SpriteManager::SetGPPath, gpID:%d, gpPath:<%s>", pkg, path ? path : "");
    return;
  }
  // Only stores the path for a later load; a package already loaded in the slot stays as it is.
  slots_[size_t(pkg)].path = path ? path : "";
}

// The pointer refers to a string inside the slot: a later call for the same slot may overwrite it,
// and adding slots may move it. Copy it to keep it.
const char* SpriteManager::GetPackagePath(int pkg) {
  if (!InRange(pkg)) return "";
  Slot& s = slots_[size_t(pkg)];
  if (!s.path.empty()) return s.path.c_str();
  if (IRM) {
    static const char* const kExtensions[] = {"gp2", "g2D", "g16", "g17"};
    PathParts parts = SplitPath(s.name.c_str());
    for (const char* ext : kExtensions) {
      // An extension in the slot name is replaced, not extended: "ui\icons.dat" is tried as
      // "ui\icons.gp2", then "ui\icons.g2D" and so on.
      std::string candidate = MakePath(parts.drive, parts.dir, parts.name, ext);
      int32_t idx = IRM->FindResource(candidate.c_str());
      if (idx >= 0) {
        s.resolved = IRM->GetFullPath(idx);
        return s.resolved.c_str();
      }
    }
    // With no match the answer is the root directory, so a non-empty result does not prove that a
    // sprite file was found.
    s.resolved = IRM->GetRootDir() ? IRM->GetRootDir() : "";
    return s.resolved.c_str();
  }
  s.resolved.clear();
  return s.resolved.c_str();
}

bool SpriteManager::LoadPackage(int pkg, const char* file) {
  if (!InRange(pkg)) return false;
  if (slots_[size_t(pkg)].package) return true;
  std::string path = file ? file : GetPackagePath(pkg);
  SpritePackage* p = OpenPackage(path.c_str());
  Slot& slot = slots_[size_t(pkg)];
  if (!p) {
    // The getters test this flag before loading, so a missing file is not searched for and opened
    // again on each query.
    slot.failed = true;
    return false;
  }
  // The new package is charged before evicting. With 180 MB in use, a 20 MB package makes 200 MB;
  // evicting one of 30 MB leaves 170 MB and the loop stops. A package larger than the whole budget
  // is still kept once no victims remain.
  memoryUsed_ += p->GetDataSize();
  slot.charged = true;
  if (memoryUsed_ > kBudget) {
    // Sprites already queued are drawn before the data behind them can be unmapped.
    Flush(true);
    std::vector<int> loaded;
    for (size_t i = 0; i < slots_.size(); ++i)
      if (int(i) != pkg && slots_[i].package && slots_[i].charged) loaded.push_back(int(i));
    while (memoryUsed_ > kBudget && !loaded.empty()) {
      // The cast to an unsigned type comes before the modulo, so a negative random number still
      // gives a valid index.
      size_t pick = size_t(RandomInt()) % loaded.size();
      Slot& victim = slots_[size_t(loaded[pick])];
      memoryUsed_ -= victim.package->GetDataSize();
      victim.charged = false;
      // Only the mapping goes. The package object stays in its slot, so frame counts and other
      // parsed fields still answer.
      victim.package->Unload();
      // Moving the last entry into the hole removes the victim without shifting the rest, and it
      // cannot be picked twice.
      loaded[pick] = loaded.back();
      loaded.pop_back();
    }
  }
  slot.package = p;
  p->slotId = pkg;
  // OpenPackage stored the full path here; this puts back the path as it was requested.
  p->name = path;
  return true;
}

FrameInstance* SpriteManager::GetFrameInstance(int pkg, int f, uint32_t colour, int level) {
  if (!InRange(pkg) || f < 0) return nullptr;
  Slot& s = slots_[size_t(pkg)];
  if (s.failed) return nullptr;
  if (!s.package && !LoadPackage(pkg, nullptr)) return nullptr;
  SpritePackage* p = s.package;
  // From here on f is the stored index, not the caller's frame number. It is converted before the
  // key is built so that the cache lookup and CacheFrame agree.
  f = InterleavedFrame(f, p->frameCount, p->interleave);
  if (level < 0) level = 0;
  if (level > 2) level = 2;
  FrameKey key{int16_t(pkg), int16_t(f), colour, level};
  // An instance whose state is -1 counts as absent and is built again.
  if (FrameInstance* inst = GetSpriteSurfaces().FindInstance(key); inst && inst->state != -1) return inst;
  return p->CacheFrame(f, colour, level);
}

// ---- Queries ----

int SpriteManager::GetFrameCount(int pkg) {
  // An unusable package reports the largest int, not 0, so check the package before looping up to
  // this count.
  if (!InRange(pkg)) return 0x7FFFFFFF;
  Slot& s = slots_[size_t(pkg)];
  if (s.failed || (!s.package && !LoadPackage(pkg, nullptr))) return 0x7FFFFFFF;
  return s.package->frameCount;
}

int SpriteManager::GetFrameWidth(int pkg, int f) {
  if (!InRange(pkg)) return 0;
  Slot& s = slots_[size_t(pkg)];
  if (s.failed || (!s.package && !LoadPackage(pkg, nullptr))) return 0;
  // Frames -1 and -2 are passed on to the package; anything lower, or at or past frameCount, gives
  // 0.
  return f >= -2 && f < s.package->frameCount ? s.package->GetFrameWidth(f) : 0;
}

int SpriteManager::GetFrameHeight(int pkg, int f) {
  if (!InRange(pkg)) return 0;
  Slot& s = slots_[size_t(pkg)];
  if (s.failed || (!s.package && !LoadPackage(pkg, nullptr))) return 0;
  return f >= -2 && f < s.package->frameCount ? s.package->GetFrameHeight(f) : 0;
}

int SpriteManager::GetPackageTag(int pkg) {
  if (!InRange(pkg)) return -1;
  Slot& s = slots_[size_t(pkg)];
  if (s.failed || (!s.package && !LoadPackage(pkg, nullptr))) return -1;
  return s.package->GetTag();
}

int SpriteManager::TouchPackage(int pkg) {
  if (!InRange(pkg)) return 0;
  Slot& s = slots_[size_t(pkg)];
  if (!s.failed && !s.package) LoadPackage(pkg, nullptr);
  return s.package ? s.package->file.Touch() : 0;
}

const char* SpriteManager::GetPackageName(int pkg) { return InRange(pkg) ? slots_[size_t(pkg)].name.c_str() : ""; }

int SpriteManager::GetMemoryUsed(int kind) {
  if (kind != 1) return 0;
  uint64_t sum = 0;
  // Sums the packages held in slots, whereas memoryUsed_ leaves out evicted ones, so the two can
  // differ. The 64-bit sum is clamped to fit the int result.
  for (Slot& s : slots_)
    if (s.package) sum += s.package->GetDataSize();
  return int(sum > 0x7FFFFFFF ? 0x7FFFFFFF : sum);
}

bool SpriteManager::GetPackageBounds(int pkg, AABoundBox* out) {
  // Unlike the size queries this does not trigger a load: it is false until something else has
  // loaded the package. The two queries below behave the same way.
  if (!InRange(pkg) || !slots_[size_t(pkg)].package) return false;
  if (out) *out = slots_[size_t(pkg)].package->bounds;
  return true;
}

bool SpriteManager::PackageHasDepth(int pkg) {
  return InRange(pkg) && slots_[size_t(pkg)].package && slots_[size_t(pkg)].package->hasDepth;
}

bool SpriteManager::PackageHasColours(int pkg) {
  return InRange(pkg) && slots_[size_t(pkg)].package && slots_[size_t(pkg)].package->hasColours;
}

bool SpriteManager::GetFrameRect(int pkg, int f, Rct* out, uint32_t colour) {
  // Level 0 is used whatever SetScale chose, so the rectangle stays in full-size units. The call
  // may load the package and build the frame.
  FrameInstance* inst = GetFrameInstance(pkg, f, colour, 0);
  if (!inst) return false;
  if (out) *out = inst->rect;
  return true;
}

bool SpriteManager::GetFrameBox(int pkg, int f, AABoundBox* out, uint32_t colour) {
  FrameInstance* inst = GetFrameInstance(pkg, f, colour, 0);
  if (!inst) return false;
  if (out) *out = AABoundBox(inst->rect, inst->zMin, inst->zMax);
  return true;
}

int SpriteManager::GetFramePartCount(int pkg, int f) {
  FrameInstance* inst = GetFrameInstance(pkg, f, 0, 0);
  return inst ? inst->partCount : 0;
}

// Preparing only builds the instance at the current level so that a later draw finds it cached;
// the mesh argument is not used.
bool SpriteManager::PrepareFrameMesh(int pkg, int f, BaseMesh*, uint32_t colour) {
  return GetFrameInstance(pkg, f, colour, level_) != nullptr;
}
bool SpriteManager::PrepareFrame(int pkg, int f, const Matrix4D*, uint32_t colour) {
  return GetFrameInstance(pkg, f, colour, level_) != nullptr;
}
bool SpriteManager::PrepareFrameTS(int pkg, int f, const Matrix4D*, uint32_t colour) {
  return GetFrameInstance(pkg, f, colour, level_) != nullptr;
}

int SpriteManager::HitTestFrame(int pkg, int f, uint32_t colour, int x, int y, bool exact) {
  if (!InRange(pkg) || f < 0) return 0;
  Slot& s = slots_[size_t(pkg)];
  if (s.failed || (!s.package && !LoadPackage(pkg, nullptr))) return 0;
  Rct r;
  s.package->GetFrameRect(&r, f);
  // This cheap test avoids building an instance for points outside. Both edges count as inside: a
  // rectangle from 0 to 32 accepts x = 32.
  if (float(x) < r.x || float(y) < r.y || float(x) > r.x + r.w || float(y) > r.y + r.h) return 0;
  FrameInstance* inst = GetFrameInstance(pkg, f, colour, level_);
  return inst ? s.package->HitTest(inst, float(x), float(y), exact) : 0;
}

// ---- Settings ----

float SpriteManager::SetScale(float scale) {
  scale_ = scale;
  // The limits belong to the smaller size: 0.5 gives level 1, 0.25 level 2 and 0.125 level 3.
  level_ = scale > 0.5f ? 0 : scale > 0.25f ? 1 : scale > 0.125f ? 2 : 3;
  return scale;
}

int SpriteManager::SetShader(int shader) {
  // The old shader is returned so that the caller can restore it. An EnableZ call that changes the
  // depth setting overwrites the choice.
  int previous = shader_;
  shader_ = shader;
  return previous;
}

void SpriteManager::EnableZ(bool on) {
  if (!shadersLooked_ && IRS) {
    hudShader_ = IRS->GetShaderID("hud");
    hudZDisableShader_ = IRS->GetShaderID("hudZDisable");
    shadersLooked_ = true;
  }
  if (on == depthTest_) return;
  depthTest_ = on;
  // Flushed before shader_ changes, so sprites queued so far do not pick up the new shader.
  Flush(true);
  shader_ = on ? hudShader_ : hudZDisableShader_;
}

bool SpriteManager::SetViewport(const Rct* viewport) {
  // A null viewport becomes a default Rct, and an unchanged one returns false without costing a
  // flush.
  Rct r = viewport ? *viewport : Rct();
  if (r.x == viewport_.x && r.y == viewport_.y && r.w == viewport_.w && r.h == viewport_.h) return false;
  viewport_ = r;
  Flush(true);
  if (IRS) IRS->SetViewport(&r, 0.0f, 1.0f, true);
  return true;
}

// ---- Caches ----

void SpriteManager::ResetCache() {
  // Must come first: queued records point at frame parts that the resets below discard.
  Flush(true);
  SpriteSurfaces& ss = GetSpriteSurfaces();
  ss.ResetCache();
  ss.ResetPool();
  ss.ResetSurfaces();
  for (Slot& s : slots_)
    if (s.package) {
      // Evicted packages were already subtracted; doing it again would wrap the unsigned total.
      if (s.charged) memoryUsed_ -= s.package->GetDataSize();
      s.charged = false;
      s.package->Unload();
    }
  ResetGU2DPageCache();
  ResetGP2Keys();
}

void SpriteManager::EndFrame() {
  Flush(true);
  ResetGP2Instances();
}

void SpriteManager::ResetForTests() {
  // The queue is emptied first so that the Flush inside ResetCache has no records to draw.
  recordCount_ = 0;
  order_.clear();
  ResetCache();
  for (Slot& s : slots_) delete s.package;
  // Package ids handed out earlier are invalid from here on.
  slots_.clear();
  memoryUsed_ = 0;
  scale_ = 1.0f;
  level_ = 0;
  colour_ = 0xFFFFFFFF;
  depthBias_ = 0.04f;
  viewport_ = Rct();
  ResetGP2Instances();
}
