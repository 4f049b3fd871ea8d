// The model cache: entries, loading, node services, frustum tests and picking. Placements are in
// MediaManagerInstances.cpp, the writers in MediaManagerExport.cpp.
#include "engine_root/MediaManager.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/kTypeTraits.h"
#include "engine_base/FilePath.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "math/IRenderSystem.h"
#include "math/Frustum.h"
#include "math/ICamera.h"
#include "math/Intersection.h"
#include "math/Line3D.h"
#include "math/Sphere.h"
#include "math/rsDraw.h"
#include "platform/win/File.h"
#include "scene/Animation.h"
#include "scene/Geometry.h"
#include "scene/LightSource.h"
#include "scene/Model.h"
#include "scene/Texture.h"
#include "scene/TransformNode.h"

namespace {

// Turns model names into ids, ids into loaded node trees, and node trees into answers about
// geometry, visibility and picking. A name becomes a table index in GetModelID; RootOf passes that
// index through LoadModel, which reads the tree on first need, stores its root handle in the
// entry, and remembers failures. Queries then walk the tree depth first or use the boxes computed
// at load time. Functions that go straight to NodeOf expect a node handle, so a model id must be
// resolved with LoadModel first. The visibility and picking queries also need a current camera and
// answer false without one.
ModelCacheEffectHooks g_EffectHooks;

char LowerByte(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

void ChangeToRoot() {
  if (IRM) platform::SetCurrentDirectory(IRM->GetRootDir());
}

// Ends every load in the resource root, whatever path the load leaves by.
struct BackToRoot {
  ~BackToRoot() { ChangeToRoot(); }
};

// The cast back to unsigned restores handles whose serial has the top bit set: 0x80000005 arrives
// as a negative int yet still names its node. Only -1 is reserved for no node.
SNode* NodeOf(int32_t handle) { return handle == -1 ? nullptr : GetNodePool()->Get(uint32_t(handle)); }

// The i-th node of the class in the subtree (depth first, the node itself first); null when fewer.
template <class T>
T* NthOfClass(SNode* node, int32_t i) {
  // The index counts matches, not nodes: with i = 1 the first match lowers i to 0 and the second
  // is returned. A null node or a negative index ends here.
  if (!node || i < 0) return nullptr;
  SNodeIterator walk;
  walk.Start(node);
  for (IReflected* o = walk.Current(); o; o = walk.Next())
    if (T* t = dynamic_cast<T*>(o)) {
      if (i == 0) return t;
      --i;
    }
  return nullptr;
}

// Uses the same walk and the same class test as NthOfClass, so the valid indices there are 0 up to
// this count less one.
template <class T>
int32_t CountOfClass(SNode* node) {
  int32_t n = 0;
  if (!node) return 0;
  SNodeIterator walk;
  walk.Start(node);
  for (IReflected* o = walk.Current(); o; o = walk.Next())
    if (dynamic_cast<T*>(o)) ++n;
  return n;
}

// The geometry of that name in the subtree (depth first), null when none.
Geometry* GeometryNamed(SNode* root, const char* name) {
  // The walk needs a root, so callers check for null first. Unlike model names, node names are
  // compared with regard to letter case.
  SNodeIterator walk;
  walk.Start(root);
  for (IReflected* o = walk.Current(); o; o = walk.Next())
    if (Geometry* g = dynamic_cast<Geometry*>(o); g && g->name == name) return g;
  return nullptr;
}

// Loads the textures and particle-renderer textures a model names, from the model's folder.
void PreloadModelTextures(SNode* root, const FilePath& folder) {
  SNodeIterator walk;
  walk.Start(root);
  for (IReflected* o = walk.Current(); o; o = walk.Next()) {
    SNode* node = dynamic_cast<SNode*>(o);
    if (!node) continue;
    if (dynamic_cast<Texture*>(node)) {
      // Set again before each load, so a relative texture name does not depend on where the
      // previous load left the current directory.
      folder.ChDir();
      // The id is dropped; the call is made so that the render system meets the texture now, not
      // at first drawing.
      if (IRS) IRS->GetTextureID(node->name.c_str());
    } else if (g_EffectHooks.LoadRendererTextures) {
      folder.ChDir();
      g_EffectHooks.LoadRendererTextures(node);
    }
  }
}

const ICamera* Camera() { return GetCurrentCamera(); }

}  // namespace

void SetModelCacheEffectHooks(const ModelCacheEffectHooks& hooks) { g_EffectHooks = hooks; }
// The header declares the setter alone, so this declaration stands ahead of the definition.
const ModelCacheEffectHooks& GetModelCacheEffectHooks();
const ModelCacheEffectHooks& GetModelCacheEffectHooks() { return g_EffectHooks; }

// ---- ModelEntry ----

uint32_t ModelEntry::hash() const {
  // Equal names must hash alike, so case is folded here as it is in equal. "A" and "a" both give
  // 97 * 37 = 3589. Bytes from 0x80 on enter as negative values, and the unsigned arithmetic
  // wraps.
  uint32_t h = 0;
  for (const char* p = name ? name : ""; *p; ++p) {
    const int32_t c = static_cast<signed char>(LowerByte(*p));
    h = (h * 729u + uint32_t(c) * 37u) ^ (h >> 1);
  }
  return h;
}

bool ModelEntry::equal(const ModelEntry& other) const {
  return EqualsIgnoreCase(name ? name : "", other.name ? other.name : "");
}

void ModelEntry::copy(const ModelEntry& from) {
  // The new string is complete before release frees the old one, so copying an entry onto itself
  // works. A missing name is stored as an empty string.
  const char* src = from.name ? from.name : "";
  const size_t n = std::strlen(src);
  char* mine = new char[n + 1];
  std::memcpy(mine, src, n + 1);
  release();
  name = mine;
  owned = 1;
  root = from.root;
  loaded = from.loaded;
  failed = from.failed;
}

void ModelEntry::release() {
  // A key built from a caller's string has owned = 0 and merely borrows it; just the copies made
  // by copy are freed. Clearing both fields makes a second call harmless.
  if (owned) delete[] name;
  name = nullptr;
  owned = 0;
}

// ---- MediaManager ----

MediaManager::MediaManager()
    : records_(kInstanceRecords),
      keys_(kInstanceRecords),
      links_(kInstanceRecords, -1),
      buckets_(kInstanceBuckets, -1) {
  SetName("Model Manager");
}

// Defined here because the header only forward declares ModelInstance, and destroying the vector
// of records needs the complete type.
MediaManager::~MediaManager() = default;

ModelEntry* MediaManager::Entry(int32_t id) {
  // Node handles lie beyond the table and give null, which lets callers tell a model id from a
  // handle.
  return id >= 0 && id < models_.m_NEntries ? &models_.m_Entries[id] : nullptr;
}

int32_t MediaManager::GetModelID(const char* name) {
  if (!name || !*name) return -1;
  const ModelEntry key(name);
  // The search comes before the limit check, so names already known keep resolving when the table
  // is full. The key borrows the caller's string for the search.
  const int32_t found = models_.Find(key);
  if (found >= 0) return found;
  if (models_.m_NEntries >= kMaxModels) {
    // Ids from 65536 on would read as node handles.
    Logger::Error("Too many models: <%s> gets no id", name);
    return -1;
  }
  return models_.Add(key);
}

int32_t MediaManager::LoadModel(int32_t id) {
  // Compared as unsigned: handles with a serial from 0x8000 on are negative as ints, and -1 stays -1.
  if (uint32_t(id) >= uint32_t(models_.m_NEntries)) return id;
  ModelEntry* model = Entry(id);
  if (!model) return -1;
  // A failure is final for this entry: later calls answer -1 at once, without another search or
  // log line.
  if (model->failed) return -1;
  if (model->loaded) return model->root;

  // Declared before the first exit that follows a search, so its destructor restores the root
  // directory on each return below. A cached model returns earlier and never changes directory.
  BackToRoot atEnd;
  FilePath file;
  file.Set(model->name);
  file.SetExtension("c2m");
  const int32_t index = IRM ? IRM->FindResource(file.c_str()) : -1;
  if (index < 0) {
    model->failed = true;
    Logger::Error("Could not load model <%s>", model->name);
    return -1;
  }
  InStream* stream = IRM->OpenStream(file.c_str(), 0);
  const std::string fullPath = IRM->GetFullPath(index);
  FilePath folder;
  folder.Set(fullPath.c_str());
  folder.ChDir();
  // A stream that could not be opened gives a null root and so shares the failure branch below
  // with an unreadable one.
  SNode* root = stream ? ReadNodeStream(*stream) : nullptr;
  if (stream) stream->Close();
  if (!root) {
    model->loaded = model->failed = true;
    // The stream reader names the record it stopped at, not the file.
    Logger::Error("Could not load model <%s>", model->name);
    return -1;
  }
  PreloadModelTextures(root, folder);
  // The fixup starts in the model's folder again, wherever the texture loads ended.
  folder.ChDir();
  // The fixup may answer another root, or null, so its result replaces the pointer and is tested
  // again before use.
  root = FixupLoadedModel(root, fullPath.c_str());
  model = Entry(id);
  model->loaded = true;
  if (!root) {
    model->failed = true;
    return -1;
  }
  // The cache holds the model for the life of the process.
  ++root->refCount;
  // The entry keeps the handle, not the pointer; RootOf looks the node up in the pool on each use.
  model->root = int32_t(root->id);
  // Inside this block the name model means the scene node and hides the table entry; after it, the
  // name means the entry again. GetModelAABB and PickModel read the boxes computed here, so they
  // must be ready before the load returns.
  if (Model* model = dynamic_cast<Model*>(root)) {
    model->BuildCellBoxes();
    model->BoundingBox = CalcSubtreeAABB(model);
  }
  return model->root;
}

SNode* MediaManager::RootOf(int32_t id) { return NodeOf(LoadModel(id)); }

void MediaManager::ReloadModel(int32_t id) {
  // RootOf loads the model if needed. A root that is not a Model is left alone. For a node handle
  // Entry gives null, and the node keeps its own file name.
  Model* model = dynamic_cast<Model*>(RootOf(id));
  if (!model) return;
  if (ModelEntry* entry = Entry(id)) model->FileName = entry->name;
  model->Reload();
  EmptyInstanceCache();
  NodePool* pool = GetNodePool();
  // Animations across the whole pool drop their targets, not just those of this model, so none
  // keeps pointing at a node the reload replaced.
  for (int32_t slot = 0; slot < pool->GetCount(); ++slot)
    if (Animation* a = dynamic_cast<Animation*>(pool->AtSlot(slot))) a->Target = nullptr;
}

SNode* MediaManager::GetModelRoot(int32_t id) { return RootOf(id); }

const char* MediaManager::GetModelName(int32_t id) {
  const ModelEntry* model = Entry(id);
  return model && model->name ? model->name : "";
}

void MediaManager::CollectModelGeometry(int32_t id, std::vector<AABoundBox>* boxes,
                                        std::vector<Matrix4D>* matrices) {
  // Cleared before the model is resolved, so a failed load leaves empty lists, not old ones.
  if (boxes) boxes->clear();
  if (matrices) matrices->clear();
  SNode* root = RootOf(id);
  if (!root) return;
  SNodeIterator walk;
  walk.Start(root);
  for (IReflected* o = walk.Current(); o; o = walk.Next()) {
    Geometry* g = dynamic_cast<Geometry*>(o);
    // Skipped for both lists, which therefore stay parallel. A position in them can differ from
    // the index GetModelPrimitive takes, because that one counts empty meshes too.
    if (!g || g->Mesh.getNVert() == 0) continue;
    if (matrices) matrices->push_back(GetWorldTM(g));
    if (boxes) boxes->push_back(g->Mesh.GetAABB());
  }
}

int32_t MediaManager::FindNode(const char* name) {
  SNode* node = name ? FindNodeInPool(name, 0) : nullptr;
  return node ? int32_t(node->id) : -1;
}

int32_t MediaManager::FindModelNode(int32_t id, const char* name) {
  SNode* root = RootOf(id);
  if (!root) return -1;
  if (!name) return int32_t(root->id);
  SNode* node = root->FindNodeByName(name);
  return node ? int32_t(node->id) : -1;
}

Matrix4D& MediaManager::GetNodeTM(Matrix4D& out, int32_t handle, bool local) {
  // An unknown handle, or a node that is not a transform, answers the identity.
  out = Matrix4D::identity;
  SNode* node = NodeOf(handle);
  if (!node) return out;
  // While a placement is current, its instance supplies the matrix and local plays no part.
  if (current_) {
    out = current_->GetNodeTM(node);
    return out;
  }
  if (TransformNode* t = dynamic_cast<TransformNode*>(node)) out = local ? t->LocalTM : t->GetWorldTM();
  return out;
}

void MediaManager::SetNodeTM(int32_t handle, const Matrix4D& m, bool local) {
  TransformNode* t = dynamic_cast<TransformNode*>(NodeOf(handle));
  if (!t) return;
  if (local)
    t->LocalTM = m;
  else
    t->SetWorldTM(m);
}

void MediaManager::SetNodeVisible(int32_t handle, bool visible) {
  if (SNode* node = NodeOf(handle)) node->SetFlag(NODE_INVISIBLE, !visible);
}

int32_t MediaManager::CloneNode(int32_t handle) {
  SNode* node = NodeOf(handle);
  SNode* copy = node ? node->CloneNode() : nullptr;
  return copy ? int32_t(copy->id) : -1;
}

bool MediaManager::DeleteNode(int32_t handle) {
  SNode* node = NodeOf(handle);
  return node ? NodePool::Release(node) : false;
}

ILight* MediaManager::GetLight(int32_t handle) { return dynamic_cast<LightSource*>(NodeOf(handle)); }

Primitive* MediaManager::GetModelPrimitive(int32_t id, int32_t i) {
  SNode* root = RootOf(id);
  // Done before the walk, so that the geometries being counted are there. The result points at the
  // mesh inside the cached model, so changes to it show wherever the model is used.
  if (Model* model = dynamic_cast<Model*>(root)) model->EnsureLoaded();
  Geometry* g = NthOfClass<Geometry>(root, i);
  return g ? &g->Mesh : nullptr;
}

IGeometry* MediaManager::GetModelGeometryTM(int32_t handle, int32_t i, Matrix4D& out) {
  // Resolved through RootOf, so a model id works as well as a handle. On failure out is left
  // unchanged.
  Geometry* g = NthOfClass<Geometry>(RootOf(handle), i);
  if (!g) return nullptr;
  out = GetWorldTM(g);
  return g;
}

IGeometry* MediaManager::GetModelGeometry(int32_t id) { return NthOfClass<Geometry>(RootOf(id), 0); }

int32_t MediaManager::GetNumNodeGeometries(int32_t handle) { return CountOfClass<Geometry>(RootOf(handle)); }

int32_t MediaManager::GetNumModelTransforms(int32_t id) { return CountOfClass<TransformNode>(RootOf(id)); }

const char* MediaManager::GetModelTransformName(int32_t id, int32_t i) {
  TransformNode* t = NthOfClass<TransformNode>(RootOf(id), i);
  // The text belongs to the node and is valid as long as the node and its name are.
  return t ? t->name.c_str() : "";
}

void MediaManager::EnsureDefaultScene() {
  Root* root = GetRoot();
  if (root->GetNChildren() == 0) root->CreateDefaultScene();
}

// The leading :: selects the free function; without it the method would call itself.
void MediaManager::UpdateFrameClock() { ::UpdateFrameClock(); }

bool MediaManager::AttachNode(int32_t parent, int32_t child, bool append) {
  SNode* p = NodeOf(parent);
  SNode* c = NodeOf(child);
  if (!p || !c) return false;
  // The reference the re-added entry will hold is taken first, so taking the child out never releases it.
  if (append) ++c->refCount;
  // Appending a node that is already a child moves it to the end of the list. Without append the
  // child is just taken out, and the answer is true even if it was not there.
  if (p->RemoveChild(c) && c->parent == p) c->parent = nullptr;
  if (append) p->children.push_back(c);
  return true;
}

void MediaManager::PreloadModel(int32_t id, const Matrix4D* m) {
  LoadModel(id);
  if (!m) return;
  WorldTMStack.Reset(*m);
  WorldTMStack.Reset(Matrix4D::identity);
  if (IRS) IRS->ResetWorldTM();
}

AABoundBox& MediaManager::GetModelAABB(AABoundBox& out, int32_t id) {
  Model* model = dynamic_cast<Model*>(RootOf(id));
  // A root that is not a Model has no stored box and answers one of zero size at the origin.
  out = model ? model->BoundingBox : AABoundBox(0, 0, 0, 0, 0, 0);
  return out;
}

bool MediaManager::GetNavimeshHeight(int32_t id, Vector3D& point, const Matrix4D* m) {
  SNode* root = RootOf(id);
  if (!root) return false;
  // The incoming height is discarded, and point.z stays 0 when no mesh or triangle is found. A
  // model that cannot be loaded leaves the point untouched.
  point.z = 0;
  const Vector3D dir(0, 0.5f, -0.8660254f);
  // The ray has unit direction and passes through the ground point after exactly 10000 units,
  // starting above and to the side of it.
  Line3D ray(point - dir * 10000.0f, dir);
  Geometry* g = GeometryNamed(root, "Navimesh");
  if (!g) g = GeometryNamed(root, "Navimesh_geom");
  if (!g) return false;
  Matrix4D w = GetWorldTM(g);
  if (m) w.mul(w, *m);
  Matrix4D inv;
  inv.inverse(w);
  inv.transformPt(ray.o);
  inv.transformVec(ray.dir);
  int triangle = -1;
  const float t = g->Mesh.PickPoly(ray, triangle);
  if (t < 0 || triangle < 0) return false;
  // The hit distance is in mesh units, so the offset is taken back to world space before it is
  // measured. Under a scale of 2 the mesh ray is half as long per step, and the transform doubles
  // it again.
  Vector3D offset = ray.dir * t;
  w.transformVec(offset);
  // The result is the distance from the ground point back along the slanted ray, not a vertical
  // height: a hit after 9900 units gives 100, one after 10050 gives -50.
  point.z = 10000.0f - offset.norm();
  return true;
}

bool MediaManager::IsOnLockmesh(int32_t id, const Vector3D& point, const Matrix4D* m) {
  SNode* root = RootOf(id);
  if (!root) return false;
  // The height of the point is ignored; the slanted ray starts on the plane z = 0, and any
  // triangle it meets counts.
  Vector3D p(point.x, point.y, 0);
  if (m) {
    Matrix4D inv;
    inv.inverse(*m);
    inv.transformPt(p);
  }
  Geometry* g = GeometryNamed(root, "Lockmesh");
  if (!g) return false;
  int triangle = -1;
  g->Mesh.PickPoly(Line3D(p, Vector3D(0, -0.5f, 0.8660254f)), triangle);
  return triangle >= 0;
}

bool MediaManager::SetModelSwitch(int32_t id, int32_t child) {
  // The root itself must be the Switch; one deeper in the tree is not searched for.
  Switch* s = dynamic_cast<Switch*>(RootOf(id));
  if (!s) return false;
  s->SetActiveChild(child);
  return true;
}

bool MediaManager::IsBoxVisible(const Vector3D& minCorner, const Vector3D& maxCorner) {
  const ICamera* camera = Camera();
  // A box that is partly inside counts as visible, since only Outside is refused.
  return camera && camera->GetFrustum().Intersect(AABoundBox(minCorner, maxCorner)) != XStatus::Outside;
}

bool MediaManager::IsSphereVisible(const Vector3D& centre, float radius) {
  const ICamera* camera = Camera();
  return camera && camera->GetFrustum().Overlap(Sphere(centre, radius));
}

bool MediaManager::IsPointVisible(const Vector3D& point) {
  const ICamera* camera = Camera();
  return camera && camera->GetFrustum().PtIn(point);
}

void MediaManager::ForEachGeometryTri(int32_t handle, const Matrix4D& m, float w, float h,
                                      const std::function<void(int, int)>& cell) {
  // Taken from the pool directly, and the node must itself be a Geometry; its children are not
  // searched.
  Geometry* g = dynamic_cast<Geometry*>(NodeOf(handle));
  if (!g) return;
  Matrix4D world;
  world.mul(GetWorldTM(g), m);
  ScanHeightmap(g->Mesh, world, w, h, cell);
}

void MediaManager::ForEachGeometryTriW(int32_t handle, const Matrix4D& m, float w, float h,
                                       const std::function<void(int, int, float)>& cell) {
  Geometry* g = dynamic_cast<Geometry*>(NodeOf(handle));
  if (!g) return;
  Matrix4D world;
  world.mul(GetWorldTM(g), m);
  ScanHeightmap(g->Mesh, world, w, h, cell);
}

bool MediaManager::PickModel(float x, float y, int32_t id, const Matrix4D& m, float* distance) {
  SNode* root = RootOf(id);
  const ICamera* camera = Camera();
  if (!root || !camera) return false;
  Line3D ray = camera->GetPickRay(x, y);
  // Kept in world space, because the next steps move the ray into model space while the distance
  // is measured in the world.
  const Vector3D start = ray.o;
  Matrix4D inv;
  inv.inverse(m);
  inv.transformPt(ray.o);
  inv.transformVec(ray.dir);
  AABoundBox box;
  GetModelAABB(box, id);
  Vector3D hit;
  // The whole box is a quick rejection; the cell boxes then decide for models that have them.
  if (!AABBRayX(box, ray, hit)) return false;
  Model* model = dynamic_cast<Model*>(root);
  if (model && !model->CellBoxes.empty()) {
    const AABoundBox* picked = nullptr;
    // The first cell hit in list order wins, which need not be the one nearest to the camera.
    for (const AABoundBox& cell : model->CellBoxes)
      if (AABBRayX(cell, ray, hit)) {
        picked = &cell;
        break;
      }
    if (!picked) return false;
    box = *picked;
  }
  // Back in world space, the distance runs to the centre of the picked box, not to its surface:
  // from 10 units above the centre of a box 2 high it is 10, not 9. A miss leaves distance
  // unchanged.
  box.Transform(m);
  if (distance) *distance = start.distance((box.minv + box.maxv) * 0.5f);
  return true;
}

const char* MediaManager::GetModelNameOfNode(int32_t handle) {
  SNode* node = NodeOf(handle);
  if (!node) return "???";
  // Climbs to the topmost ancestor, since entries store root handles. The step limit ends the loop
  // even if the parent links form a ring.
  for (int32_t steps = 0; node->parent && steps < NodePool::kNumSlots; ++steps) node = node->parent;
  for (int32_t i = 0; i < models_.m_NEntries; ++i) {
    const ModelEntry& entry = models_.m_Entries[i];
    if (entry.loaded && !entry.failed && entry.root == int32_t(node->id)) return entry.name;
  }
  return "???";
}

// ---- start-up ----

MediaManager* GetMediaManager() {
  // The static runs the lambda once, on the first call. The object is held by a plain pointer and
  // not deleted at exit.
  static MediaManager* manager = [] {
    auto* m = new MediaManager;
    m->SetFlag(NODE_PERSISTENT, true);
    return m;
  }();
  return manager;
}

void InstallModelCache() { IMM = GetMediaManager(); }

void FindCrashModel(const char* folder) {
  if (!IMM || !folder) return;
  FileFinder find(folder);
  for (; !find.IsDone(); find.Next()) {
    const std::string path = find.FullPath();
    if (find.IsDirectory()) {
      // The separator is added so the recursive call receives a folder path in the form FileFinder
      // is given here.
      FindCrashModel((path + "\\").c_str());
    } else if (find.IsFile() && path.find("crash.c2m") != std::string::npos) {
      // GetModelID enters the full path as a model name, and asking for the geometry forces the
      // load. The result is not used.
      IMM->GetModelGeometry(IMM->GetModelID(path.c_str()));
    }
  }
}
