// The effect manager's interface operations that the frame does not cover: spawning by node handle, the
// per-handle and by-path accessors, screen coverage, and the effect tables (rows of PEffect nodes read from
// XML files, attached to the bones of models).
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/NodePool.h"
#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "engine_base/kXMLParser.h"
#include "math/ICamera.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"
#include "particles/PEffect.h"
#include "particles/PEffectManager.h"
#include "particles/PEmitter.h"
#include "particles/PRenderer.h"
#include "scene/TransformNode.h"

namespace {

// Looks only at the emitter's direct children, so a renderer nested deeper does not count. A null
// emitter gives false.
bool HasRenderer(const PEmitter* emitter) {
  if (!emitter) return false;
  for (const SNode* c : emitter->children)
    if (const POperator* op = dynamic_cast<const POperator*>(c); op && op->IsRenderer) return true;
  return false;
}

// The whole file's bytes, or false when it cannot be opened or read.
bool ReadWholeFile(const char* file, std::string* text) {
  FInStream in;
  if (!in.OpenFile(file)) return false;
  // An empty file succeeds with empty text, and the caller's parser then decides what that means.
  // A short read of a non-empty file counts as failure.
  text->assign(size_t(in.GetFileSize()), '\0');
  if (!text->empty() && in.Read(text->data(), uint32_t(text->size())) != text->size()) return false;
  return true;
}

}  // namespace

// The cast turns both an unknown handle and a node of another class into -1. The instance is keyed
// by the path current at the call, so a second call under the same path finds the first instance
// again, and m matters only when a new one is made.
int32_t PEffectManager::SpawnNodeAt(int32_t nodeHandle, const Matrix4D* m) {
  PEmitter* emitter = dynamic_cast<PEmitter*>(GetNodePool()->Get(uint32_t(nodeHandle)));
  if (!emitter) return -1;
  return Spawn(emitter, -1, -1, false, -1, m);
}

// An invalid handle reads as 0, which a caller cannot tell from an instance that has just started;
// use IsValid for that.
float PEffectManager::GetAge(int32_t handle) {
  const EmitterInstance* e = Instance(handle);
  return e ? e->Age : 0.0f;
}

// An invalid handle, including the -1 FindByPath gives for no match, is ignored and not
// remembered: an instance spawned later starts with Alpha 1.
void PEffectManager::SetAlpha(int32_t handle, float alpha) {
  if (EmitterInstance* e = Instance(handle)) e->Alpha = alpha;
}

void PEffectManager::SetEmissionScale(int32_t handle, float scale) {
  if (EmitterInstance* e = Instance(handle)) e->EmissionScale = scale;
}

void PEffectManager::SetTargetPointByPath(const Vector3D* p) {
  EmitterInstance* e = Instance(FindByPath());
  if (e && p) e->TargetPoint = *p;
}

void PEffectManager::SetAutoUpdate(bool force, float keepAlive, float fadeTime) {
  ForceAutoUpdate = force;
  KeepAliveTime = keepAlive;
  FadeTime = fadeTime;
}

// Reads the emitter node's own TotalTime, shared by all its instances, not the field of the same
// name in the instance.
float PEffectManager::GetEmitterTotalTime(int32_t handle) {
  const EmitterInstance* e = Instance(handle);
  return e && e->Emitter ? e->Emitter->TotalTime : 0.0f;
}

float PEffectManager::GetScreenCoverage() {
  const ICamera* camera = GetCurrentCamera();
  if (!camera) return 0.0f;
  const Vector3D axis = camera->GetRight();
  const Matrix4D& m = camera->GetTM(ICamera::World, ICamera::Screen);
  double sum = 0.0;
  for (int32_t s = pools().instances.NextInUse(0); s >= 0; s = pools().instances.NextInUse(s + 1)) {
    EmitterInstance& e = pools().instances[s];
    if (!HasRenderer(e.Emitter)) continue;
    ForEachParticle(e, [&](Particle& p) {
      const float size = std::fmax(std::fabs(p.Size.x), std::fabs(p.Size.y));
      Vector4D a(p.Position, 1.0f);
      Vector4D b(p.Position + axis * size, 1.0f + size);
      a *= m;
      b *= m;
      // Points at or behind the eye have no place on the screen.
      if (!(a.w > 0.0f) || !(b.w > 0.0f)) return;
      const double dx = double(b.x) / b.w - double(a.x) / a.w;
      const double dy = double(b.y) / b.w - double(a.y) / a.w;
      const double dz = double(b.z) / b.w - double(a.z) / a.w;
      sum += dx * dx + dy * dy + dz * dz;
    });
  }
  return float(sum * 0.5);
}

// ---------------------------------------------------------------------------------------------------------
// Effect tables

int32_t PEffectManager::LoadEffectTable(const char* file) {
  // On success the answer is the new row's index, which the other table calls take as their row.
  // Loading the same file twice adds a second row with its own effects.
  if (!file) return -1;
  std::string text;
  if (!ReadWholeFile(file, &text)) return -1;
  XMLElement root;
  XMLTreeParser parser(&root);
  // Nothing of a table that does not parse is kept.
  if (!parser.Parse(text.c_str())) {
    Logger::Error("Could not read effect table %s", file);
    return -1;
  }
  TableRow row;
  row.file = file;
  // Columns follow the order of the elements under the root, whatever their tag.
  for (XMLElement* e = root.firstChild; e; e = e->next) {
    auto* effect = new PEffect;
    // The table holds its effects for the rest of the run.
    effect->refCount = 1;
    effect->FromXML(e);
    row.effects.push_back(effect);
  }
  tables_.push_back(std::move(row));
  return int32_t(tables_.size()) - 1;
}

// Null for an index out of range is also what ends the column loop in AttachTableRow.
PEffect* PEffectManager::GetTableEffect(int32_t row, int32_t column) const {
  if (row < 0 || row >= int32_t(tables_.size())) return nullptr;
  const TableRow& r = tables_[size_t(row)];
  if (column < 0 || column >= int32_t(r.effects.size())) return nullptr;
  return r.effects[size_t(column)];
}

int32_t PEffectManager::GetTableRowSize(int32_t row) {
  return row < 0 || row >= int32_t(tables_.size()) ? 0 : int32_t(tables_[size_t(row)].effects.size());
}

// Case is ignored, and of several effects with the same name the lowest column wins.
int32_t PEffectManager::FindInTableRow(int32_t row, const char* name) {
  if (row < 0 || row >= int32_t(tables_.size()) || !name) return -1;
  const TableRow& r = tables_[size_t(row)];
  for (size_t i = 0; i < r.effects.size(); ++i)
    if (EqualsIgnoreCase(r.effects[i]->name.c_str(), name)) return int32_t(i);
  return -1;
}

// True means only that the node exists: a row out of range, or bones that are not found, still
// give true.
bool PEffectManager::AttachTableRow(int32_t row, int32_t nodeHandle) {
  SNode* node = GetNodePool()->Get(uint32_t(nodeHandle));
  if (!node) return false;
  for (int32_t column = 0;; ++column) {
    PEffect* effect = GetTableEffect(row, column);
    if (!effect) break;
    // Done before the bone is looked up, so visibility is reset even for effects that end up
    // attached to nothing.
    effect->SetFlag(NODE_INVISIBLE, !(effect->Flags & EFFECT_DEFAULT_VISIBLE));
    const std::string bone = effect->GetParentBoneName();
    // An effect naming no bone stays where it is (an empty name would match every unnamed node).
    if (bone.empty()) continue;
    SNode* target = nullptr;
    SNodeIterator walk;
    walk.Start(node);
    for (IReflected* o = walk.Current(); o && !target; o = walk.Next())
      if (auto* t = dynamic_cast<TransformNode*>(o); t && t->name == bone) target = t;
    // The walk accepts only a TransformNode with exactly the bone's name; a group is the second
    // choice. When neither is found the effect keeps its present parent.
    if (!target) target = node->FindGroup(bone.c_str());
    // An effect already under its target is not linked again, so attaching the same row repeatedly
    // is harmless, and it is never made its own child.
    if (target && target != effect && effect->parent != target) target->LinkChild(effect);
  }
  return true;
}

bool PEffectManager::RenderTableEffect(int32_t row, int32_t column, const Matrix4D* m) {
  PEffect* effect = GetTableEffect(row, column);
  if (!effect) return false;
  // Counts the matrices really pushed (0, 1 or 2), so that the loop after Render leaves the stack
  // as it was found.
  int pushed = 0;
  if (m) {
    WorldTMStack.Push(*m, true);
    ++pushed;
  }
  if (effect->parent) {
    Matrix4D at = Matrix4D::identity;
    // Only the position of the parent is taken; its rotation and scale are left out of this
    // matrix.
    at.setTranslation(GetWorldTM(effect->parent).getTranslation());
    WorldTMStack.Push(at, true);
    ++pushed;
  }
  effect->Render();
  while (pushed-- > 0) WorldTMStack.Pop();
  return true;
}

void PEffectManager::SetTableEffectAlpha(int32_t row, int32_t column, float alpha) {
  PEffect* effect = GetTableEffect(row, column);
  if (!effect) return;
  // The effect's id extends the current path for the by-path lookup, so only the instance keyed by
  // exactly that path is changed. The pop must follow on every route, which is why the null check
  // comes before the push.
  PushInstanceID(int32_t(effect->id));
  SetAlphaByPath(alpha);
  PopInstanceID();
}

void PEffectManager::SetTableEffectEmission(int32_t row, int32_t column, float scale) {
  PEffect* effect = GetTableEffect(row, column);
  if (!effect) return;
  PushInstanceID(int32_t(effect->id));
  SetEmissionScaleByPath(scale);
  PopInstanceID();
}

// The manager is built on the first call only; later calls return the same one, but make it active
// again if another had taken its place.
PEffectManager* CreateEffectManager() {
  static PEffectManager* manager = [] {
    auto* m = new PEffectManager;
    // Lives until exit whatever group links and releases it.
    m->refCount = 1;
    m->SetFlag(NODE_PERSISTENT, true);
    return m;
  }();
  SetActiveEffectManager(manager);
  return manager;
}
