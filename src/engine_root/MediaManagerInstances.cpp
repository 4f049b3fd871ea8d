// The model cache's placements: StartModel selects a model, its transform and the instance kept for the
// current instance path; AnimateModel poses it; DrawModel draws it.
//
// The instance cache is a fixed block of 1024 records with 17389 chain heads. A record's link is -1 while
// it is free, else the next record of its chain (kChainEnd at the end). Adding the 1025th instance empties
// the whole cache first: nothing is evicted one by one, and the next use of any place builds its instance
// again from the model.
#include <algorithm>

#include "engine_root/MediaManager.h"
#include "engine/NodePool.h"
#include "scene/Animation.h"
#include "scene/Model.h"
#include "scene/TransformNode.h"

namespace {

constexpr int32_t kChainEnd = int32_t(0xBAADF00D);
// The longest chain walk of a lookup.
constexpr int32_t kMaxChainSteps = 1024;

}  // namespace

const ModelCacheEffectHooks& GetModelCacheEffectHooks();

void MediaManager::EmptyInstanceCache() {
  instCount_ = 0;
  hint_ = 0;
  highest_ = -1;
  std::fill(buckets_.begin(), buckets_.end(), -1);
  std::fill(links_.begin(), links_.end(), -1);
  current_ = nullptr;
}

ModelInstance* MediaManager::FindOrAddInstance(SNode* root, const Matrix4D& transform) {
  const InstancePath& key = *GetInstancePath();
  const uint32_t bucket = key.Hash() % uint32_t(kInstanceBuckets);
  int32_t at = buckets_[bucket];
  for (int32_t steps = 0; at >= 0 && at != kChainEnd && steps < kMaxChainSteps; ++steps) {
    if (keys_[at] == key) return &records_[at];
    at = links_[at];
  }
  ModelInstance fresh;
  fresh.Build(root, transform);
  if (instCount_ >= kInstanceRecords) EmptyInstanceCache();
  int32_t slot = -1;
  for (int32_t i = hint_; i < kInstanceRecords; ++i)
    if (links_[i] == -1) {
      slot = i;
      break;
    }
  if (slot < 0)
    for (int32_t i = 0; i < hint_; ++i)
      if (links_[i] == -1) {
        slot = i;
        break;
      }
  if (slot < 0) return nullptr;  // cannot happen: the count is below the records
  hint_ = slot;
  if (slot > highest_) highest_ = slot;
  links_[slot] = buckets_[bucket] >= 0 ? buckets_[bucket] : kChainEnd;
  buckets_[bucket] = slot;
  records_[slot] = fresh;
  keys_[slot] = key;
  ++instCount_;
  return &records_[slot];
}

void MediaManager::StartModel(int32_t id, const Matrix4D& transform, int32_t instance) {
  current_ = nullptr;
  currentRoot_ = GetModelRoot(id);
  currentTM_ = transform;
  if (!currentRoot_ || instance == 0) return;
  if (instance != -1) PushInstanceID(instance);
  ModelInstance* found = FindOrAddInstance(currentRoot_, transform);
  if (found && found->ModelRoot != currentRoot_) found->Build(currentRoot_, transform);
  if (found) found->InstanceTM = transform;
  current_ = found;
  if (instance != -1) PopInstanceID();
}

void MediaManager::AnimateModel(int32_t animation, float time, float blend) {
  if (!currentRoot_) return;
  Animation* anim = dynamic_cast<Animation*>(GetModelRoot(animation));
  if (!anim) {
    if (current_) current_->Animate(nullptr, currentTM_, 0.0f);
    return;
  }
  anim->Bind(currentRoot_);
  anim->CurrentTime = anim->StartTime + time;
  AnimationTimeStack.push_back(anim->CurrentTime);
  if (current_)
    current_->Animate(anim, currentTM_, blend);
  else
    anim->Render();
  if (!AnimationTimeStack.empty()) AnimationTimeStack.pop_back();
}

void MediaManager::DrawModel() {
  if (!currentRoot_) return;
  const ModelCacheEffectHooks& hooks = GetModelCacheEffectHooks();
  if (hooks.IsEmitter && hooks.IsEmitter(currentRoot_)) {
    WorldTMStack.Push(currentTM_, false);
    if (hooks.PlaceEmitter) hooks.PlaceEmitter(currentRoot_, currentTM_);
    WorldTMStack.Pop();
    return;
  }
  if (current_) {
    current_->Draw();
    return;
  }
  ComposeWorldTM = true;
  WorldTMStack.Reset(currentTM_);
  // The transform pass gives the transform nodes this placement's world matrices before anything draws (a
  // skin may come before its bones). It reaches transform nodes only: a root that is not one holds nothing
  // it would place, and rendering such a root (a mesh, a switch) would draw it a second time.
  if (currentRoot_->isTransformNode) {
    SNode::SetTransformPass(true);
    currentRoot_->Render();
    SNode::SetTransformPass(false);
  }
  currentRoot_->Render();
}

float MediaManager::GetAnimationLength(int32_t animation) {
  Animation* anim = dynamic_cast<Animation*>(GetModelRoot(animation));
  return anim ? anim->TotalTime : 0.0f;
}
