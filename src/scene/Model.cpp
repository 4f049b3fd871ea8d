/*
 * Turns a node tree read from a file into a drawable model and poses, blends and draws placements
 * of it. Reload reads the tree, passes it through FixupLoadedModel and takes over the resulting
 * nodes. A ModelInstance then lists the tree's transform nodes in Build, computes a matrix for
 * each in Animate, and copies those matrices into the nodes in Draw just before rendering. Because
 * the nodes are shared between placements, their WorldTM is only meaningful for the instance that
 * wrote it last.
 */
#include "scene/Model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "scene/BasicNodes.h"
#include "engine_base/FilePath.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/rsDraw.h"
#include "platform/win/KeyState.h"
#include "platform/win/ReplacementFile.h"
#include "platform/win/Time.h"
#include "scene/Animation.h"
#include "scene/Geometry.h"
#include "scene/SceneResource.h"
#include "scene/ShowBones.h"
#include "scene/Skin.h"
#include "scene/Texture.h"
#include "scene/TransformNode.h"

namespace {

SelectedNodeQuery g_selectedNode = nullptr;

// Billboard meshes hold 16-bit indices: a merged mesh stops short of this many vertices.
constexpr int32_t kMaxBillboardVertices = 65535;
// Deepest nesting the fix-up walks (node streams nest at most this deep as well).
constexpr int32_t kMaxFixupDepth = 1024;

TransformNode* AsTransform(SNode* node) {
  return node && node->isTransformNode ? dynamic_cast<TransformNode*>(node) : nullptr;
}

// Disposes of a node that no parent holds any more.
void Discard(SNode* node) {
  // A node that still has references is left alone, so this can be called on a copy whether or not
  // something has linked it.
  if (node && node->refCount <= 0) NodePool::Release(node);
}

// ---- FixupLoadedModel helpers ----

struct FixupState {
  std::map<std::string, SNode*> groups;  // by lower-case name
};

std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Step 2: editor groups remembered, skin bones turned into names, shared nodes copied.
void FixupWalk(SNode* node, SNode* reachedFrom, FixupState& state, int32_t depth) {
  if (!node || depth > kMaxFixupDepth) return;
  // The parent field names a single owner, so arriving from another node means the node is shared.
  // If cloning or replacing fails, the walk goes on with the shared node itself.
  if (reachedFrom && node->parent != reachedFrom) {
    // A node linked under several parents: this path gets a copy of its own.
    SNode* copy = node->CloneNode();
    SNode* owner = node->parent;
    if (copy && reachedFrom->ReplaceChild(node, copy)) {
      // The link replaced was not the owning one: the node keeps its owner.
      node->parent = owner;
      copy->parent = reachedFrom;
      node = copy;
    } else if (copy) {
      Discard(copy);
    }
  }
  if (dynamic_cast<Group*>(node)) {
    const std::string n = Lower(node->name);
    // A later group of the same name overwrites the earlier entry, so one node per name is
    // remembered. The groups are only noted here; removing them during the walk would change child
    // lists that callers up the recursion are still looping over.
    if (n == "textures" || n == "cameras" || n == "lights" || n == "devicestates") state.groups[n] = node;
  }
  if (Skin* skin = dynamic_cast<Skin*>(node)) {
    // The names must be collected before ReleaseChildren, which gives up the nodes that hold them.
    // The walk does not descend into a skin, so nothing below it is copied or remembered as a
    // group.
    for (SNode* child : skin->children)
      if (child && child->isTransformNode) skin->AddBoneName(child->name.c_str());
    skin->ReleaseChildren();
    return;
  }
  // Indexed, with the size read anew each time, because the recursive call may replace the entry
  // of this very list with a copy.
  for (size_t i = 0; i < node->children.size(); ++i) FixupWalk(node->children[i], node, state, depth + 1);
}

struct BillboardSource {
  Geometry* geometry;
  Texture* texture;
};

bool SameTexture(const Texture* a, const Texture* b) {
  // Not symmetric: a null b matches whatever a is, while a null a matches only a null b. The
  // caller passes the first texture of a run as a, and its sort puts untextured sources first, so
  // a textured run never meets a null b.
  if (!a || !b) return !b;
  return a == b || a->IsSame(b);
}

// Steps 4 and 5: "#billb..." meshes merged by texture into "Billboards%d" meshes under a "Billboards" group.
void MergeBillboards(SNode* root) {
  std::vector<BillboardSource> sources;
  Texture* lastTexture = nullptr;
  SNodeIterator walk;
  walk.Start(root);
  for (IReflected* o = walk.Current(); o; o = walk.Next()) {
    // A mesh is paired with the texture met last before it in the walk, wherever in the tree that
    // texture sits.
    if (Texture* t = dynamic_cast<Texture*>(o)) lastTexture = t;
    Geometry* g = dynamic_cast<Geometry*>(o);
    // Only the first six characters are compared, so a name such as "#BillB7" is taken as well.
    // Skins are geometry too and have to be excluded explicitly.
    if (g && !dynamic_cast<Skin*>(g) && EqualsIgnoreCaseN(g->name.c_str(), "#billboard", 6))
      sources.push_back({g, lastTexture});
  }
  if (sources.empty()) return;
  // Brings equal textures next to each other, which the run search below depends on: untextured
  // sources first, then by lower-case name, then by stage. Being stable, the sort keeps walk order
  // among equals.
  std::stable_sort(sources.begin(), sources.end(), [](const BillboardSource& a, const BillboardSource& b) {
    if (!a.texture || !b.texture) return !a.texture && b.texture;
    const std::string na = Lower(a.texture->name), nb = Lower(b.texture->name);
    if (na != nb) return na < nb;
    return a.texture->Stage < b.texture->Stage;
  });

  SNode* group = root->AddGroup("Billboards");
  if (!group) return;
  group->AddShader("leafs_impostor");
  size_t start = 0;
  for (int32_t run = 0; start < sources.size(); ++run) {
    // The run: entries of the first one's texture, while the mesh stays within 16-bit indices.
    size_t end = start;
    int32_t nv = 0, ni = 0;
    // The first source is accepted without a test, so every run takes at least one and the outer
    // loop advances. After that, a mesh of 30000 vertices following one of 40000 would make 70000,
    // above the limit, and starts the next run.
    while (end < sources.size() && (end == start || SameTexture(sources[start].texture, sources[end].texture))) {
      const int32_t v = sources[end].geometry->Mesh.getNVert();
      if (end > start && nv + v > kMaxBillboardVertices) break;
      nv += v;
      ni += sources[end].geometry->Mesh.getNInd();
      ++end;
    }
    if (Texture* t = sources[start].texture) {
      // The group gets a clone, linked ahead of the merged mesh, since the original may sit under
      // a holder that is removed at the end.
      if (SNode* copy = t->CloneNode()) group->LinkChild(copy);
    }
    char name[32];
    std::snprintf(name, sizeof(name), "Billboards%d", run);
    Geometry* merged = dynamic_cast<Geometry*>(group->AddGeometry(name));
    if (merged) {
      merged->Create(nv, ni, VertexFormat::Vertex2t, PrimitiveType::TriangleList);
      unsigned char* out = static_cast<unsigned char*>(merged->Mesh.getVertexData());
      uint16_t* outIdx = merged->Mesh.getIndices();
      int32_t written = 0, writtenIdx = 0;
      for (size_t k = start; k < end; ++k) {
        const Primitive& src = sources[k].geometry->Mesh;
        const Matrix4D w = GetWorldTM(sources[k].geometry);
        const Vector3D o = w.getTranslation();
        const VertexFormat f = src.getVertexFormat();
        const int32_t diffuse = GetVertexComponentOffset(f, VertexComponent::Diffuse);
        const int32_t tex = GetVertexComponentOffset(f, VertexComponent::Tex0);
        const int32_t stride = src.getVertexStride();
        const unsigned char* in = static_cast<const unsigned char*>(src.getVertexData());
        // Indices are shifted by the vertices already written: after a first mesh of 4 vertices,
        // index 2 of the second becomes 6. This loop must run before written is advanced.
        for (int32_t i = 0; outIdx && src.getIndices() && i < src.getNInd(); ++i)
          outIdx[writtenIdx++] = uint16_t(src.getIndices()[i] + written);
        for (int32_t v = 0; out && in && v < src.getNVert(); ++v) {
          const unsigned char* s = in + size_t(v) * size_t(stride);
          // The 32 bytes of an output vertex are position (12), colour (4), first texture
          // coordinates (8) and spread (8), matching the four copies below.
          unsigned char* d = out + size_t(written + v) * 32;
          Vector3D p;
          std::memcpy(&p, s, 12);
          w.transformPt(p);
          uint32_t color = 0;
          if (diffuse >= 0) std::memcpy(&color, s + diffuse, 4);
          // A colour of zero, whether stored or due to a format without diffuse, becomes opaque
          // white.
          if (color == 0) color = 0xFFFFFFFF;
          float uv[2] = {0, 0};
          if (tex >= 0) std::memcpy(uv, s + tex, 8);
          // Each vertex is placed at the mesh's world origin, and its own corner survives only as
          // a y and z offset. With the origin at (10, 0, 5) and a corner at (10, 2, 4) the spread
          // is (2, -1); the x offset is not kept.
          const float spread[2] = {p.y - o.y, p.z - o.z};
          std::memcpy(d, &o, 12);
          std::memcpy(d + 12, &color, 4);
          std::memcpy(d + 16, uv, 8);
          std::memcpy(d + 24, spread, 8);
        }
        written += src.getNVert();
      }
      merged->Mesh.setNVert(written);
      merged->Mesh.setNInd(writtenIdx);
      merged->Mesh.setNPri(writtenIdx / 3);
    }
    start = end;
  }
  // Sources leave the tree only now, because the merging above still read their vertices and world
  // matrices.
  for (const BillboardSource& s : sources) {
    SNode* holder = s.geometry->parent;
    if (!holder) continue;
    holder->RemoveChild(s.geometry);
    if (holder->parent && holder != root) holder->parent->RemoveChild(holder);
  }
}

bool IsParticleRoot(const SNode* node) {
  // Particle class tags begin with "2".
  return node && (node->GetClassID() & 0xFF) == uint32_t('2');
}

// Writes the model to a temporary file beside `path`, then puts it in place, keeping the old file as the
// backup. The original stays untouched when the new file cannot be written.
bool ResaveModel(Model* model, const char* path) {
  if (!path || !*path) return false;
  const std::string backup = ModelBackupPath(path);
  platform::ReplacementFile file(path);
  bool written = false;
  if (file.IsOpen()) {
    FOutStream out;
    if (out.OpenFile(file.TempPath().c_str())) {
      written = model->WriteNodeStream(out) && out.GetTotalBytesWritten() > 0;
      // CloseFile comes first in the expression so that the file is closed even after a failed
      // write; a failure to close counts as a failed write too.
      written = out.CloseFile() && written;
    }
  }
  if (!written) {
    file.Abandon();
    Logger::Error("Could not save model <%s> in the new form; the file is kept as it was.", path);
    return false;
  }
  if (IRM) {
    IRM->CheckOut(path);
    IRM->CheckOut(backup.c_str());
  }
  platform::DeleteFile(backup.c_str());
  // From here until Commit succeeds there is no file at the model's path, only the backup, which
  // is why a failed Commit has to move it back.
  if (!platform::MoveFileReplace(path, backup.c_str())) {
    file.Abandon();
    Logger::Error("Could not replace model <%s>; the file is kept as it was.", path);
    return false;
  }
  if (!file.Commit()) {
    // The original goes back in its place.
    platform::MoveFileReplace(backup.c_str(), path);
    Logger::Error("Could not replace model <%s>; the file is kept as it was.", path);
    return false;
  }
  return true;
}

}  // namespace

std::string ModelBackupPath(const char* path) {
  const PathParts p = SplitPath(path ? path : "");
  return MakePath(p.drive, p.dir, p.name + "_old", p.ext);
}

SelectedNodeQuery SetSelectedNodeQuery(SelectedNodeQuery query) {
  SelectedNodeQuery previous = g_selectedNode;
  g_selectedNode = query;
  return previous;
}

SNode* FixupLoadedModel(SNode* root, const char* path) {
  if (!root || dynamic_cast<Switch*>(root)) return root;
  FixupState state;
  FixupWalk(root, nullptr, state, 0);
  for (const char* name : {"textures", "cameras", "lights", "devicestates"}) {
    auto at = state.groups.find(name);
    if (at == state.groups.end()) continue;
    SNode* group = at->second;
    // The groups go before the billboards are merged, so meshes and textures inside them are never
    // picked up as sources. A root that is itself such a group has no parent and is merely
    // emptied.
    group->ReleaseChildren();
    if (group->parent) group->parent->RemoveChild(group);
  }
  MergeBillboards(root);
  // Such roots are returned without saving, so their fix-up exists only in memory and is repeated
  // at the next load.
  if (dynamic_cast<Animation*>(root) || dynamic_cast<Model*>(root) || IsParticleRoot(root)) return root;
  Model* model = new Model;
  model->LinkChild(root);
  // The box must be set before saving, since Serialize writes it. The result of the save is not
  // needed: the wrapped model is used even when the file could not be rewritten.
  model->BoundingBox = CalcSubtreeAABB(model);
  ResaveModel(model, path);
  return model;
}

// ---- Model ----

void Model::Serialize(OutStream& s) {
  SNode::Serialize(s);
  s << Word;
  WriteVector3D(s, BoundingBox.minv);
  WriteVector3D(s, BoundingBox.maxv);
}

bool Model::Unserialize(InStream& s) {
  if (!SNode::Unserialize(s)) return false;
  // Read into locals first, so a short record leaves Word and BoundingBox unchanged.
  uint32_t word = 0;
  Vector3D mn, mx;
  if (s.Read(&word, 4) != 4 || !ReadVector3D(s, mn) || !ReadVector3D(s, mx)) return false;
  Word = word;
  BoundingBox = AABoundBox(mn, mx);
  return true;
}

bool Model::EnsureLoaded() {
  if (Loaded) return true;
  // Set before the attempt, so a failed load is not repeated by each caller: later calls return
  // true at once. A direct Reload still tries again.
  Loaded = true;
  return Reload();
}

bool Model::Reload() {
  SNode* read = nullptr;
  std::string path;
  if (!ReadResourceNodeStream(FileName.c_str(), &read, &path)) return false;
  // An empty or unreadable file is a failure: the model keeps what it had.
  if (!read) return false;
  // Texture names are looked up while the tree is as read, because the fix-up drops the "textures"
  // group together with its nodes.
  if (IRS) {
    SNodeIterator walk;
    walk.Start(read);
    for (IReflected* o = walk.Current(); o; o = walk.Next())
      if (Texture* t = dynamic_cast<Texture*>(o)) IRS->GetTextureID(t->name.c_str());
  }
  SNode* result = FixupLoadedModel(read, path.c_str());
  if (Model* loaded = dynamic_cast<Model*>(result)) {
    ReleaseChildren();
    for (SNode* child : loaded->children) {
      LinkChild(child);
      // The loaded model's reference moves with the child.
      --child->refCount;
    }
    // The list is emptied before the release, so the loaded root goes alone and its former
    // children stay with this model.
    loaded->children.clear();
    NodePool::Release(loaded);
  } else if (result) {
    LinkChild(result);
  }
  Loaded = true;
  ChangeToResourceRoot();
  return true;
}

bool Model::Unload() {
  // A childless model returns here with Loaded unchanged, so this does not make EnsureLoaded load
  // again.
  if (children.empty()) return false;
  ReleaseChildren();
  Loaded = false;
  return true;
}

void Model::BuildCellBoxes() {
  CellBoxes.clear();
  const Vector3D size = BoundingBox.maxv - BoundingBox.minv;
  constexpr int kCells[3] = {3, 2, 3};
  for (int x = 0; x < kCells[0]; ++x)
    for (int y = 0; y < kCells[1]; ++y)
      for (int z = 0; z < kCells[2]; ++z) {
        // Walks the whole subtree once per cell. A triangle counts for a cell that holds at least
        // two of its world-space corners, and the box then grows to all three, so it may reach
        // outside the cell. With cells 3 wide, corners at x = 1, 2 and 5 (y and z inside) give the
        // first cell a box from 1 to 5. A triangle whose corners lie in three different cells
        // counts for none.
        const Vector3D lo(BoundingBox.minv.x + size.x * float(x) / 3.0f, BoundingBox.minv.y + size.y * float(y) / 2.0f,
                          BoundingBox.minv.z + size.z * float(z) / 3.0f);
        const Vector3D hi(BoundingBox.minv.x + size.x * float(x + 1) / 3.0f,
                          BoundingBox.minv.y + size.y * float(y + 1) / 2.0f,
                          BoundingBox.minv.z + size.z * float(z + 1) / 3.0f);
        const AABoundBox cell(lo, hi);
        // Starts inside out so that the first Extend sets both ends; a cell without triangles
        // stays that way.
        AABoundBox box(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f,
                       -3.4028235e38f);
        SNodeIterator walk;
        walk.Start(this);
        for (IReflected* o = walk.Current(); o; o = walk.Next()) {
          if (dynamic_cast<Skin*>(o)) {
            // Skinned models move away from any fixed boxes.
            CellBoxes.clear();
            return;
          }
          Geometry* g = dynamic_cast<Geometry*>(o);
          if (!g) continue;
          const Matrix4D w = GetWorldTM(g);
          const int32_t tris = g->Mesh.getPriType() == PrimitiveType::TriangleList && g->Mesh.isIndexed()
                                   ? g->Mesh.getNInd() / 3
                                   : 0;
          for (int32_t t = 0; t < tris; ++t) {
            Vector3D c[3];
            g->Mesh.GetTriangle(t, c[0], c[1], c[2]);
            int inside = 0;
            for (Vector3D& p : c) {
              w.transformPt(p);
              if (cell.PtIn(p)) ++inside;
            }
            if (inside >= 2)
              for (const Vector3D& p : c) box.Extend(p);
          }
        }
        const Vector3D d = box.maxv - box.minv;
        // Drops the cells that stayed inside out, whose size is negative, and also boxes that are
        // flat along an axis, such as a single upright wall.
        if (d.x > 1e-11f && d.y > 1e-11f && d.z > 1e-11f) CellBoxes.push_back(box);
      }
}

// ---- ModelInstance ----

void ModelInstance::Build(SNode* root, const Matrix4D& instance) {
  Nodes.clear();
  Skins.clear();
  if (Model* m = dynamic_cast<Model*>(root)) m->EnsureLoaded();
  SNodeIterator walk;
  walk.Start(root);
  for (IReflected* o = walk.Current(); o; o = walk.Next()) {
    if (Skin* s = dynamic_cast<Skin*>(o)) Skins.push_back({s, {}});
    if (TransformNode* t = AsTransform(dynamic_cast<SNode*>(o))) {
      Matrix4D world;
      // The factors apply from left to right: local, then parent, then the placement.
      // ComputeMatrices needs a parent to stand before its children in Nodes, so keep the walk's
      // order.
      world.mul(t->LocalTM, GetWorldTM(t->parent));
      Matrix4D placed;
      placed.mul(world, instance);
      Nodes.push_back({t, placed});
    }
  }
  ModelRoot = root;
  FirstAnimation = true;
  InstanceTM = instance;
}

void ModelInstance::ComputeMatrices(const Matrix4D& m, std::vector<Matrix4D>* out) {
  for (size_t i = 0; i < Nodes.size(); ++i) {
    TransformNode* node = Nodes[i].first;
    Matrix4D l = node->LocalTM;
    if (i > 0) {
      SNode* a = node->parent;
      // Skips plain groups up to the nearest transform node; the step limit ends the climb if the
      // parent links form a loop.
      for (int32_t steps = 0; a && !a->isTransformNode && steps < NodePool::kNumSlots; ++steps) a = a->parent;
      if (TransformNode* t = AsTransform(a)) l.mul(node->LocalTM, t->WorldTM);
    }
    // WorldTM is stored without m, because children multiply by it and would otherwise apply the
    // placement twice.
    node->WorldTM = l;
    Matrix4D placed;
    placed.mul(l, m);
    // With out given, the stored pose in Nodes stays untouched, which lets Animate blend from it
    // to the new one.
    if (out) out->push_back(placed);
    else Nodes[i].second = placed;
  }
}

void ModelInstance::Animate(SNode* animation, const Matrix4D& m, float blendTime) {
  if (!animation) {
    ComputeMatrices(m, nullptr);
    return;
  }
  if (animation != CurrentAnimation && blendTime > 0.0f) {
    // The first animation after Build has no earlier pose to blend from and is shown at once. On
    // later changes the nodes are reset, so the previous animation's values do not linger in nodes
    // the new one leaves alone.
    if (FirstAnimation) {
      FirstAnimation = false;
    } else {
      Blending = true;
      BlendTime = blendTime;
      BlendTimer.Reset(blendTime);
      for (auto& entry : Nodes) entry.first->SetToInitial();
    }
  }
  CurrentAnimation = animation;
  ResetWorldTMStack(nullptr);
  // The animation has to run before ComputeMatrices, which reads the nodes' LocalTM.
  animation->Render();
  if (Blending && BlendTime > 0.0f && BlendTimer.Seconds(true) / BlendTime >= 1.0) Blending = false;
  if (!Blending) {
    ComputeMatrices(m, nullptr);
    return;
  }
  const float t = BlendTime;
  // w is the share of the stored pose: 0.125 s into a 0.5 s blend it is 0.75. The blended result
  // replaces the stored pose and is the start for the next call, so with a following w of 0.5 only
  // 0.375 of the first pose is left.
  const float w = 1.0f - float(std::fmod(BlendTimer.Seconds(true), double(t))) / t;
  std::vector<Matrix4D> fresh;
  ComputeMatrices(m, &fresh);
  for (size_t i = 0; i < Nodes.size(); ++i) {
    Vector3D s0, s1, p0, p1;
    Quaternion q0, q1;
    Nodes[i].second.Factorize(s0, q0, p0);
    fresh[i].Factorize(s1, q1, p1);
    // A bone that jumps far is shown at its new place at once; its rotation still blends.
    if ((p1 - p0).norm2() > 40000.0f) {
      s0 = s1;
      p0 = p1;
    }
    q0.normalize();
    q1.normalize();
    Quaternion q;
    q.Slerp(q0, q1, 1.0f - w, true);
    Nodes[i].second = Matrix4D(s0 * w + s1 * (1.0f - w), q, p0 * w + p1 * (1.0f - w));
  }
}

void ModelInstance::Draw() {
  if (!ModelRoot) return;
  const bool bones = ShowBones;
  if (bones) rsEnableZ(true);
  IReflected* selected = bones && g_selectedNode ? g_selectedNode() : nullptr;
  for (auto& entry : Nodes) {
    TransformNode* node = entry.first;
    node->WorldTM = entry.second;
    if (!bones) continue;
    const Matrix4D& w = entry.second;
    Matrix4D inv = node->LocalTM;
    Matrix4D p;
    // Since w is local times parent, the parent's matrix is the inverse of local times w. When
    // LocalTM cannot be inverted, identity makes p equal w, and the bone shrinks to a point.
    if (std::fabs(inv.inverse()) < 1e-11f) inv = Matrix4D::identity;
    p.mul(inv, w);
    const Vector3D from = p.getTranslation(), to = w.getTranslation();
    rsLine(from, to, 0x40FFFFFF, 0xFFFF0000);
    float r = 1.0f;
    uint32_t color = 0xFFFF0000;
    if (selected && selected == static_cast<IReflected*>(node)) {
      // The selected joint pulses between 1 and 2 times its size, about once every 1.26 seconds.
      // The remainder keeps the tick count small enough for float precision.
      r = std::sin(float(platform::GetTickCount() % 200000u) / 200.0f) / 2.0f + 1.5f;
      color = 0xFFFFFF00;
    }
    for (int i = -3; i <= 3; ++i)
      for (int j = -3; j <= 3; ++j)
        for (int k = -3; k <= 3; ++k) {
          // Keeps the grid points inside a ball: (3, 1, 1) at about 3.32 stays, (3, 2, 0) at about
          // 3.61 is skipped.
          if (std::sqrt(float(i * i + j * j + k * k)) >= 3.5f) continue;
          Vector3D q(float(i) * r, float(j) * r, float(k) * r);
          w.transformPt(q);
          rsLine(from, q, 0x40FFFFFF, color);
          rsLine(q, to, color, color);
        }
  }
  if (bones) {
    if (IRS) IRS->FlushDrawCalls();
    rsFlush(true);
    rsEnableZ(true);
  }
  if (!Nodes.empty()) {
    // A nonzero Num Lock state leaves only the skeleton on screen.
    if (bones && platform::GetKeyState(VK_NUMLOCK) != 0) return;
    // The nodes already hold final world matrices, so composing is switched off for this render
    // and must be switched on again for whatever draws next.
    ComposeWorldTM = false;
    ModelRoot->Render();
    ComposeWorldTM = true;
    return;
  }
  // Without transform nodes there is nowhere to write a matrix, so the placement recorded by Build
  // goes in through the matrix stack.
  ResetWorldTMStack(&InstanceTM);
  ModelRoot->Render();
}

Matrix4D ModelInstance::GetNodeTM(const SNode* node) const {
  if (!node || node->name.empty()) return Matrix4D::identity;
  for (const auto& entry : Nodes) {
    // Matches by name rather than by pointer, so a node of another tree can be passed; the first
    // match wins. The matrix comes from the shared nodes and leaves out the instance's placement.
    if (entry.first->name != node->name) continue;
    Matrix4D r;
    r.mul(entry.first->LocalTM, GetWorldTM(entry.first->parent));
    return r;
  }
  return Matrix4D::identity;
}

SNode* AddJointCluster(SNode* parent, const char* name) {
  // An empty name is handed on as null, so both mean an unnamed node.
  return parent ? parent->AddNodeOfClass("JointCluster", name && *name ? name : nullptr) : nullptr;
}

SNode* AddReflectionMapChild(SNode* parent, const char* name) {
  return parent ? parent->AddNodeOfClass("ReflectionMap", name && *name ? name : nullptr) : nullptr;
}
