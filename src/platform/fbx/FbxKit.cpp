/*
 * Holds the scene model's behaviour and the import path that fills it. An importer's Initialize
 * loads the file and checks its bytes against the format set; Import then sends the path to the
 * reader process and has the reply decoded into objects of the manager. A mesh keeps the corners
 * of its polygons in flat arrays, and the corner getters take their bounds from GetPolygonSize.
 * The manager keeps what it creates in one list and hands out plain pointers, which stay valid
 * until Destroy.
 */
#include "platform/fbx/FbxKit.h"

#include <cstring>
#include <fstream>
#include <string>

#include "platform/fbx/FbxHelper.h"
#include "platform/fbx/FbxReply.h"
#include "platform/fbx/FbxStructure.h"
#include "platform/win/Path.h"

// ---- Matrix ----

void KFbxXMatrix::SetIdentity() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0 : 0.0;
}

// Row vectors make the left matrix act first: a move by (1, 0, 0) times a move by (0, 2, 0) has
// row 3 = (1, 2, 0, 1).
KFbxXMatrix KFbxXMatrix::operator*(const KFbxXMatrix& other) const {
  KFbxXMatrix out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += m[r][k] * other.m[k][c];
      out.m[r][c] = s;
    }
  return out;
}

// ---- Layers and meshes ----

KFbxLayerElementNormal* KFbxLayer::CreateNormals() {
  // Made on the first call only; a later call returns the same element with its contents kept.
  if (!normals_) normals_ = std::make_unique<KFbxLayerElementNormal>();
  return normals_.get();
}

KFbxLayerElementMaterial* KFbxLayer::CreateMaterials() {
  if (!materials_) materials_ = std::make_unique<KFbxLayerElementMaterial>();
  return materials_.get();
}

KFbxLayerElementTexture* KFbxLayer::CreateTextures(KFbxLayerElement::ELayerElementType type) {
  // Diffuse textures are the one kind stored, so a caller must expect null for the others.
  if (type != KFbxLayerElement::eDIFFUSE_TEXTURES) return nullptr;
  if (!textures_) textures_ = std::make_unique<KFbxLayerElementTexture>();
  return textures_.get();
}

KFbxLayer* KFbxMesh::GetLayer(int i) const {
  return i >= 0 && i < GetLayerCount() ? layers_[size_t(i)].get() : nullptr;
}

KFbxLayer* KFbxMesh::CreateLayer() {
  // The vector holds pointers, so a layer handed out earlier stays where it is when the vector
  // grows.
  layers_.push_back(std::make_unique<KFbxLayer>());
  return layers_.back().get();
}

int KFbxMesh::GetPolygonSize(int polygon) const {
  if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
  const size_t p = size_t(polygon);
  // A polygon ends where the next one starts, and the last one ends with the corners. With starts
  // {0, 3} and 7 corners the sizes are 3 and 4. While a mesh is being built, the last polygon's
  // size grows with each corner added.
  const int end = p + 1 < polygonStart_.size() ? polygonStart_[p + 1] : int(cornerPoint_.size());
  return end - polygonStart_[p];
}

int KFbxMesh::GetPolygonVertex(int polygon, int corner) const {
  const int size = GetPolygonSize(polygon);
  // A size of -1 also covers a polygon out of range, so polygonStart_ is indexed only after this
  // test.
  if (size < 0 || corner < 0 || corner >= size) return -1;
  return cornerPoint_[size_t(polygonStart_[size_t(polygon)] + corner)];
}

int KFbxMesh::GetTextureUVIndex(int polygon, int corner, KFbxLayerElement::ELayerElementType type) const {
  const int size = GetPolygonSize(polygon);
  if (type != KFbxLayerElement::eDIFFUSE_TEXTURES || size < 0 || corner < 0 || corner >= size) return -1;
  return cornerUv_[size_t(polygonStart_[size_t(polygon)] + corner)];
}

bool KFbxMesh::GetPolygonVertexNormal(int polygon, int corner, KFbxVector4& normal) const {
  normal = KFbxVector4();
  // A default vector has 1 as its fourth component; a missing normal must be zero in all four.
  normal[3] = 0;
  const KFbxLayer* layer = GetLayer(0);
  KFbxLayerElementNormal* element = layer ? layer->GetNormals() : nullptr;
  const int size = GetPolygonSize(polygon);
  if (!element || size < 0 || corner < 0 || corner >= size) return false;
  int i = -1;
  switch (element->GetMappingMode()) {
    case KFbxLayerElement::eBY_CONTROL_POINT:
      i = GetPolygonVertex(polygon, corner);
      break;
    case KFbxLayerElement::eBY_POLYGON_VERTEX:
      // The corner's place in the flat corner arrays: with starts {0, 3}, corner 2 of polygon 1 is
      // 5.
      i = polygonStart_[size_t(polygon)] + corner;
      break;
    case KFbxLayerElement::eBY_POLYGON:
      i = polygon;
      break;
    case KFbxLayerElement::eALL_SAME:
      i = 0;
      break;
    // eNONE and eBY_EDGE give no normal for a corner.
    default:
      return false;
  }
  // In the index modes, i so far is a place in the index array, which holds the place of the
  // normal itself: with indexes {2, 0}, i = 1 leads to normal 0. An entry of -1 means no normal
  // and is turned away by the next test.
  if (element->GetReferenceMode() != KFbxLayerElement::eDIRECT) i = element->GetIndexArray().GetAt(i);
  if (i < 0 || i >= element->GetDirectArray().GetCount()) return false;
  normal = element->GetDirectArray().GetAt(i);
  return true;
}

int KFbxMesh::GetTextureUV(KFbxVector2** array, KFbxLayerElement::ELayerElementType type) {
  if (type != KFbxLayerElement::eDIFFUSE_TEXTURES || uvs_.empty()) {
    if (array) *array = nullptr;
    return 0;
  }
  // This points into the mesh's own vector, so adding more coordinates may leave the caller's
  // pointer dangling.
  if (array) *array = uvs_.data();
  return static_cast<int>(uvs_.size());
}

// The start is the number of corners so far, so corners added next belong to this polygon until
// another is begun.
void KFbxMesh::BeginPolygon() { polygonStart_.push_back(int(cornerPoint_.size())); }

void KFbxMesh::AddPolygonCorner(int controlPoint, int uvIndex) {
  // Both arrays grow together, as one corner number indexes them both.
  cornerPoint_.push_back(controlPoint);
  cornerUv_.push_back(uvIndex);
}

// ---- Nodes ----

int KFbxNode::GetChildCount(bool recursive) const {
  if (!recursive) return static_cast<int>(children_.size());
  int n = 0;
  // An explicit stack keeps a deep tree from using up the call stack. The node itself is not
  // counted: two children, one of which has a child, give 3.
  std::vector<const KFbxNode*> stack(children_.begin(), children_.end());
  while (!stack.empty()) {
    const KFbxNode* node = stack.back();
    stack.pop_back();
    ++n;
    stack.insert(stack.end(), node->children_.begin(), node->children_.end());
  }
  return n;
}

KFbxNode* KFbxNode::GetChild(int i) const {
  return i >= 0 && i < static_cast<int>(children_.size()) ? children_[size_t(i)] : nullptr;
}

void KFbxNode::AddChild(KFbxNode* child) {
  if (!child) return;
  // The link is kept on both sides, but ownership stays with the manager. The child is not taken
  // out of a former parent's list, so a node should be added once.
  child->parent_ = this;
  children_.push_back(child);
}

// ---- Formats ----

namespace {

// The position here is the format number used by the registry, the importer and the reader
// process.
const char* const kFormats[2] = {"FBX binary (*.fbx)", "FBX ascii (*.fbx)"};

// Reads the whole file; false when it cannot be opened or read.
bool ReadWhole(const char* fileName, std::vector<char>& bytes) {
  bytes.clear();
  if (!fileName || !*fileName) return false;
  std::ifstream in(platform::ResolvePath(fileName), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  // tellg gives -1 on failure, which must be caught before the size is used for the resize.
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  bytes.resize(size_t(size));
  // An empty file counts as read and leaves no bytes; the format check decides about it.
  if (size > 0 && !in.read(bytes.data(), size)) return false;
  return true;
}

bool IsBinary(const char* data, size_t size) { return platform::fbx::HoldsFbxFormat(data, size, 0); }
bool IsAscii(const char* data, size_t size) { return platform::fbx::HoldsFbxFormat(data, size, 1); }

}  // namespace

const char* KFbxIOPluginRegistry::GetReaderFormatDescription(int format) const {
  return format >= 0 && format < 2 ? kFormats[format] : nullptr;
}

int KFbxIOPluginRegistry::FindReaderIDByDescription(const char* description) const {
  if (!description) return -1;
  for (int i = 0; i < 2; ++i)
    if (std::strcmp(kFormats[i], description) == 0) return i;
  return -1;
}

bool KFbxIOPluginRegistry::DetectReaderFileFormat(const char* fileName, int& format) const {
  std::vector<char> bytes;
  if (!ReadWhole(fileName, bytes)) return false;
  // The format is written only on a match; on false the caller's value is unchanged.
  if (IsBinary(bytes.data(), bytes.size())) {
    format = 0;
    return true;
  }
  if (IsAscii(bytes.data(), bytes.size())) {
    format = 1;
    return true;
  }
  return false;
}

// ---- Importer ----

KFbxImporter::~KFbxImporter() = default;

bool KFbxImporter::Initialize(const char* fileName) {
  // Reset first, so a failed call cannot leave an earlier file ready to import.
  initialised_ = false;
  error_.clear();
  path_.clear();
  if (!ReadWhole(fileName, bytes_)) {
    error_ = "the file cannot be opened";
    return false;
  }
  const bool matches = format_ == 0   ? IsBinary(bytes_.data(), bytes_.size())
                       : format_ == 1 ? IsAscii(bytes_.data(), bytes_.size())
                                      : false;
  if (!matches) {
    error_ = format_ == 0   ? "the file is not a binary FBX file"
             : format_ == 1 ? "the file is not a text FBX file"
                            : "unknown file format";
    bytes_.clear();
    return false;
  }
  // The reader process opens the file by itself, so it needs the resolved path, not the one the
  // caller gave.
  path_ = platform::ResolvePath(fileName);
  initialised_ = true;
  return true;
}

bool KFbxImporter::Import(KFbxScene* scene) {
  error_.clear();
  if (!scene) {
    error_ = "no scene";
    return false;
  }
  if (!initialised_) {
    error_ = "the importer has not been initialised";
    return false;
  }
  // The size is taken before the bytes are dropped, since the reader's limits scale with it. The
  // bytes served only the format check, and letting them go frees memory while the reader runs.
  // Clearing initialised_ means each Import needs its own Initialize.
  const size_t size = bytes_.size();
  bytes_.clear();
  bytes_.shrink_to_fit();
  initialised_ = false;
  // The parse runs in the reader process: whatever the file does to the parser, only that process suffers.
  std::string reply;
  if (!platform::fbx::RunHelper(path_, size, format_, reply, error_)) return false;
  // Objects made before a decoding failure stay in the manager until Destroy, but the scene's root
  // is replaced only on success.
  KFbxNode* root = platform::fbx::DecodeReply(reply.data(), reply.size(), *manager_, error_);
  if (!root) return false;
  scene->SetRootNode(root);
  return true;
}

// ---- Manager ----

KFbxSdkManager* KFbxSdkManager::Create() { return new KFbxSdkManager; }

// The manager must come from Create, and neither it nor its objects may be used afterwards.
void KFbxSdkManager::Destroy() { delete this; }

KFbxImporter* KFbxSdkManager::CreateImporter(const char* name) {
  auto importer = std::make_unique<KFbxImporter>();
  importer->SetName(name);
  importer->manager_ = this;
  // The plain pointer is taken before the move, which leaves the unique_ptr empty.
  KFbxImporter* p = importer.get();
  objects_.push_back(std::move(importer));
  return p;
}

KFbxScene* KFbxSdkManager::CreateScene(const char* name) {
  auto scene = std::make_unique<KFbxScene>();
  scene->SetName(name);
  scene->manager_ = this;
  KFbxScene* p = scene.get();
  objects_.push_back(std::move(scene));
  return p;
}

KFbxNode* KFbxSdkManager::CreateNode(const char* name) {
  auto node = std::make_unique<KFbxNode>();
  node->SetName(name);
  KFbxNode* p = node.get();
  objects_.push_back(std::move(node));
  return p;
}

KFbxMesh* KFbxSdkManager::CreateMesh(const char* name) {
  auto mesh = std::make_unique<KFbxMesh>();
  mesh->SetName(name);
  KFbxMesh* p = mesh.get();
  objects_.push_back(std::move(mesh));
  return p;
}

// The class chosen here is the only record of the kind; the reply's encoder finds it again with
// dynamic_cast.
KFbxSurfaceMaterial* KFbxSdkManager::CreateMaterial(const char* name, bool phong) {
  std::unique_ptr<KFbxSurfaceMaterial> m;
  if (phong)
    m = std::make_unique<KFbxSurfacePhong>();
  else
    m = std::make_unique<KFbxSurfaceLambert>();
  m->SetName(name);
  KFbxSurfaceMaterial* p = m.get();
  objects_.push_back(std::move(m));
  return p;
}

KFbxTexture* KFbxSdkManager::CreateTexture(const char* name, const char* fileName) {
  auto t = std::make_unique<KFbxTexture>();
  t->SetName(name);
  t->SetFileName(fileName);
  KFbxTexture* p = t.get();
  objects_.push_back(std::move(t));
  return p;
}
