/*
 * Turns a scene into one flat run of bytes and rebuilds a scene from such bytes. The encoder lists
 * the nodes parents first and writes them with their meshes to a buffer, while two tables number
 * the materials and textures met; the header and the tables then go in front of that buffer. The
 * decoder reads in the same order, so a parent, material or texture is known before something
 * refers to it by number. The fields carry no tags, so writing and reading must change together.
 */
#include "platform/fbx/FbxReply.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/fbx/FbxKit.h"

namespace platform::fbx {

namespace {

constexpr char kMagic[8] = {'F', 'B', 'X', 'R', 'E', 'P', 'L', 'Y'};
// The decoder refuses any other number, so raise it whenever the layout changes.
constexpr uint32_t kVersion = 1;
constexpr uint8_t kRead = 0;
constexpr uint8_t kRefused = 1;
// Bits of one byte per layer: normals and textures without materials give 5.
constexpr uint8_t kHasNormals = 1, kHasMaterials = 2, kHasTextures = 4;

// ---- Writing ----

class Writer {
 public:
  void Bytes(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
  void U8(uint8_t v) { out.push_back(char(v)); }
  // Lowest byte first, built by shifts so that the host's byte order does not matter: 0x01020304
  // is written as 04 03 02 01.
  void U32(uint32_t v) {
    char b[4];
    for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
    out.append(b, 4);
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void F64(double v) {
    // The bit pattern is sent, not a text form, so the value arrives exactly.
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    char b[8];
    for (int i = 0; i < 8; ++i) b[i] = char((bits >> (8 * i)) & 0xFF);
    out.append(b, 8);
  }
  // A four-byte length, then the characters without a terminator: "ab" takes 6 bytes. Null is
  // written as an empty string.
  void Str(const char* s) {
    const size_t n = s ? std::strlen(s) : 0;
    U32(uint32_t(n));
    Bytes(s, n);
  }
  void Header(uint8_t status) {
    Bytes(kMagic, sizeof kMagic);
    U32(kVersion);
    U8(status);
  }

  std::string out;
};

// Index of an object in a table built as objects are met; -1 for none.
template <class T>
struct Table {
  std::vector<T*> items;
  std::unordered_map<const T*, int32_t> index;
  int32_t Of(T* p) {
    if (!p) return -1;
    // The next free number is offered and kept only if the object is new. Meeting A, B, A gives 0,
    // 1, 0 and leaves two items, in order of first meeting.
    auto [it, fresh] = index.try_emplace(p, int32_t(items.size()));
    if (fresh) items.push_back(p);
    return it->second;
  }
};

// Writes the two modes, the counted direct items and the counted indexes; `item` writes one direct
// item, as a normal and a table number differ in form.
template <class T, class Item>
void WriteElement(Writer& w, KFbxLayerElementTemplate<T>& e, Item item) {
  w.U8(uint8_t(e.GetMappingMode()));
  w.U8(uint8_t(e.GetReferenceMode()));
  const auto& direct = e.GetDirectArray().items;
  w.U32(uint32_t(direct.size()));
  for (const T& v : direct) item(v);
  const auto& index = e.GetIndexArray().items;
  w.U32(uint32_t(index.size()));
  for (int i : index) w.I32(i);
}

// Nodes with their parent's position, parents first and children in their order (no recursion).
std::vector<std::pair<KFbxNode*, int32_t>> NodesInOrder(KFbxNode* root) {
  std::vector<std::pair<KFbxNode*, int32_t>> order;
  std::vector<std::pair<KFbxNode*, int32_t>> stack{{root, -1}};
  while (!stack.empty()) {
    // Copied out, as pop_back destroys the entry.
    auto [node, parent] = stack.back();
    stack.pop_back();
    // The node's place in the output, which its children carry as their parent number.
    const int32_t self = int32_t(order.size());
    order.push_back({node, parent});
    // Pushed last to first, so that the first child is popped first. A root with children A and B,
    // where A has a child C, gives root, A, C, B with parents -1, 0, 1, 0.
    for (int i = node->GetChildCount(); i-- > 0;)
      if (KFbxNode* child = node->GetChild(i)) stack.push_back({child, self});
  }
  return order;
}

void WriteMesh(Writer& w, KFbxMesh& mesh, Table<KFbxSurfaceMaterial>& materials, Table<KFbxTexture>& textures) {
  w.Str(mesh.GetName());
  const int points = mesh.GetControlPointsCount();
  w.U32(uint32_t(points));
  const KFbxVector4* p = mesh.GetControlPoints();
  for (int i = 0; i < points; ++i)
    for (int k = 0; k < 4; ++k) w.F64(p[i][k]);
  const int polygons = mesh.GetPolygonCount();
  // The corner total goes ahead of the sizes, so the decoder can check both counts before it
  // allocates. A triangle and a quad are written as 2, 7, then 3, 4, then seven pairs of control
  // point and coordinate index.
  uint32_t corners = 0;
  for (int i = 0; i < polygons; ++i) corners += uint32_t(mesh.GetPolygonSize(i));
  w.U32(uint32_t(polygons));
  w.U32(corners);
  for (int i = 0; i < polygons; ++i) w.U32(uint32_t(mesh.GetPolygonSize(i)));
  for (int i = 0; i < polygons; ++i)
    for (int c = 0; c < mesh.GetPolygonSize(i); ++c) {
      w.I32(mesh.GetPolygonVertex(i, c));
      w.I32(mesh.GetTextureUVIndex(i, c));
    }
  KFbxVector2* uvs = nullptr;
  const int uvCount = mesh.GetTextureUV(&uvs);
  w.U32(uint32_t(uvCount));
  for (int i = 0; i < uvCount; ++i) {
    w.F64(uvs[i][0]);
    w.F64(uvs[i][1]);
  }
  w.U32(uint32_t(mesh.GetLayerCount()));
  for (int l = 0; l < mesh.GetLayerCount(); ++l) {
    const KFbxLayer* layer = mesh.GetLayer(l);
    KFbxLayerElementNormal* normals = layer->GetNormals();
    KFbxLayerElementMaterial* mats = layer->GetMaterials();
    KFbxLayerElementTexture* texs = layer->GetTextures(KFbxLayerElement::eDIFFUSE_TEXTURES);
    // Says which elements follow; they come in the fixed order normals, materials, textures.
    w.U8(uint8_t((normals ? kHasNormals : 0) | (mats ? kHasMaterials : 0) | (texs ? kHasTextures : 0)));
    if (normals)
      WriteElement(w, *normals, [&](const KFbxVector4& n) {
        for (int k = 0; k < 4; ++k) w.F64(n[k]);
      });
    // Numbering happens here, as a side effect of writing, so the tables are complete only once
    // the last mesh is written.
    if (mats) WriteElement(w, *mats, [&](KFbxSurfaceMaterial* m) { w.I32(materials.Of(m)); });
    if (texs) WriteElement(w, *texs, [&](KFbxTexture* t) { w.I32(textures.Of(t)); });
  }
}

// ---- Reading ----

// Reads the reply front to back; every read checks that the bytes are there, and a failed read leaves the
// reader failed with its reason.
class Reader {
 public:
  Reader(const char* data, size_t size) : p_(data), end_(data + size) {}

  // An empty reason means no failure, so Fail must be given a text that is not empty.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t left() const { return size_t(end_ - p_); }
  bool Fail(const std::string& why) {
    // The first reason is kept, as later ones are mere consequences. Returning false lets callers
    // fail and return in one statement.
    if (error_.empty()) error_ = why;
    return false;
  }
  bool Bytes(void* out, size_t n) {
    // After a failure nothing more is consumed, and the number readers below return zero. Callers
    // can therefore read several fields and test ok() once, before they trust the values.
    if (!ok()) return false;
    if (n > left()) return Fail("it ends early");
    std::memcpy(out, p_, n);
    p_ += n;
    return true;
  }
  uint8_t U8() {
    uint8_t v = 0;
    Bytes(&v, 1);
    return v;
  }
  uint32_t U32() {
    uint8_t b[4] = {};
    Bytes(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  int32_t I32() { return int32_t(U32()); }
  double F64() {
    uint8_t b[8] = {};
    Bytes(b, 8);
    uint64_t bits = 0;
    // Starts from the last byte, the highest one, to undo the writer's order.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  std::string Str() {
    const uint32_t n = U32();
    if (!ok()) return {};
    if (n > left()) {
      Fail("a name runs past its end");
      return {};
    }
    std::string s(p_, n);
    p_ += n;
    return s;
  }
  // A count of items of at least `itemBytes` bytes each: refused when the bytes left cannot hold them, so that
  // nothing is allocated for items that are not there.
  uint32_t Count(size_t itemBytes, const char* what) {
    const uint32_t n = U32();
    if (!ok()) return 0;
    // The product is taken in 64 bits: 2^27 items of 32 bytes would come to 0 in 32 bits and pass.
    if (uint64_t(n) * itemBytes > left()) {
      Fail(std::string("it counts more ") + what + " than it holds");
      return 0;
    }
    return n;
  }

 private:
  const char* p_;
  const char* end_;
  std::string error_;
};

bool ReadModes(Reader& r, KFbxLayerElement& e) {
  const uint8_t mapping = r.U8();
  const uint8_t reference = r.U8();
  if (!r.ok()) return false;
  // Checked before the casts, so that the enums hold only named values. The bytes are unsigned, so
  // the upper bounds are enough.
  if (mapping > KFbxLayerElement::eALL_SAME || reference > KFbxLayerElement::eINDEX_TO_DIRECT)
    return r.Fail("a layer element has an unknown mapping or reference");
  e.SetMappingMode(KFbxLayerElement::EMappingMode(mapping));
  e.SetReferenceMode(KFbxLayerElement::EReferenceMode(reference));
  return true;
}

// `direct` is the number of direct items the indexes point into: with 3 of them, -1 to 2 are
// accepted, where -1 stands for none.
bool ReadIndexes(Reader& r, KFbxLayerElementArrayTemplate<int>& index, int direct) {
  const uint32_t n = r.Count(4, "indexes");
  index.items.reserve(n);
  for (uint32_t i = 0; i < n && r.ok(); ++i) {
    const int32_t v = r.I32();
    if (v < -1 || v >= direct) return r.Fail("a layer element's index is outside its items");
    index.items.push_back(v);
  }
  return r.ok();
}

template <class T>
bool ReadTableElement(Reader& r, KFbxLayerElementTemplate<T*>& e, const std::vector<T*>& table) {
  if (!ReadModes(r, e)) return false;
  const uint32_t n = r.Count(4, "layer items");
  auto& direct = e.GetDirectArray().items;
  direct.reserve(n);
  for (uint32_t i = 0; i < n && r.ok(); ++i) {
    const int32_t v = r.I32();
    // Compared as signed 64-bit numbers; an unsigned comparison would turn the permitted -1 into a
    // huge value and refuse it.
    if (v < -1 || v >= int64_t(table.size())) return r.Fail("a layer element names an object that is not there");
    // The table turns the number back into the decoded object, and -1 becomes null.
    direct.push_back(v < 0 ? nullptr : table[size_t(v)]);
  }
  return r.ok() && ReadIndexes(r, e.GetIndexArray(), int(direct.size()));
}

bool ReadMesh(Reader& r, KFbxMesh& mesh, const std::vector<KFbxSurfaceMaterial*>& materials,
              const std::vector<KFbxTexture*>& textures) {
  // 32 bytes are the four doubles of a point.
  const uint32_t points = r.Count(32, "control points");
  for (uint32_t i = 0; i < points && r.ok(); ++i) {
    KFbxVector4 p;
    for (int k = 0; k < 4; ++k) p[k] = r.F64();
    mesh.AddControlPoint(p);
  }
  const uint32_t polygons = r.Count(4, "polygons");
  const uint32_t corners = r.Count(8, "corners");
  if (!r.ok()) return false;
  // Each count passed alone, but the two share the same bytes. With 40 left, 10 polygons and 5
  // corners each need 40 and pass, yet together they need 80.
  if (uint64_t(polygons) * 4 + uint64_t(corners) * 8 > r.left()) return r.Fail("it counts more corners than it holds");
  std::vector<uint32_t> sizes(polygons);
  // 64 bits wide, so that huge sizes cannot wrap round to the expected total.
  uint64_t total = 0;
  for (uint32_t i = 0; i < polygons && r.ok(); ++i) {
    sizes[i] = r.U32();
    if (sizes[i] < 3) return r.Fail("a polygon has fewer than three corners");
    total += sizes[i];
  }
  // This equality is what keeps the corner walk below inside cornerData.
  if (r.ok() && total != corners) return r.Fail("the polygons' sizes do not add up to the corners");
  // Corners are held back because the coordinate count comes after them, and their indexes can be
  // checked only once it is known.
  std::vector<int32_t> cornerData(size_t(corners) * 2);
  for (size_t i = 0; i < cornerData.size() && r.ok(); ++i) cornerData[i] = r.I32();
  const uint32_t uvCount = r.Count(16, "texture coordinates");
  for (uint32_t i = 0; i < uvCount && r.ok(); ++i) {
    KFbxVector2 uv;
    uv[0] = r.F64();
    uv[1] = r.F64();
    mesh.AddTextureUV(uv);
  }
  if (!r.ok()) return false;
  size_t c = 0;
  for (uint32_t i = 0; i < polygons; ++i) {
    mesh.BeginPolygon();
    // c runs on across polygons, while k counts within one. Corner c has its pair at 2c and 2c +
    // 1, so corner 4 is read from places 8 and 9.
    for (uint32_t k = 0; k < sizes[i]; ++k, ++c) {
      const int32_t point = cornerData[2 * c], uv = cornerData[2 * c + 1];
      // The sign is tested first, since the cast would turn a negative number into a large one.
      if (point < 0 || uint32_t(point) >= points) return r.Fail("a corner names a control point that is not there");
      if (uv < -1 || (uv >= 0 && uint32_t(uv) >= uvCount))
        return r.Fail("a corner names a texture coordinate that is not there");
      mesh.AddPolygonCorner(point, uv);
    }
  }
  const uint32_t layers = r.Count(1, "layers");
  for (uint32_t l = 0; l < layers && r.ok(); ++l) {
    KFbxLayer* layer = mesh.CreateLayer();
    const uint8_t elements = r.U8();
    if (!r.ok()) return false;
    // An unknown element has no known length, so it cannot be skipped and the rest could not be
    // read.
    if (elements & ~(kHasNormals | kHasMaterials | kHasTextures)) return r.Fail("a layer has an unknown element");
    if (elements & kHasNormals) {
      KFbxLayerElementNormal* e = layer->CreateNormals();
      if (!ReadModes(r, *e)) return false;
      const uint32_t n = r.Count(32, "normals");
      auto& direct = e->GetDirectArray().items;
      direct.reserve(n);
      for (uint32_t i = 0; i < n && r.ok(); ++i) {
        KFbxVector4 v;
        for (int k = 0; k < 4; ++k) v[k] = r.F64();
        direct.push_back(v);
      }
      // The reason is already in the reader, so a bare false is enough here and in the calls
      // below.
      if (!r.ok() || !ReadIndexes(r, e->GetIndexArray(), int(direct.size()))) return false;
    }
    if ((elements & kHasMaterials) && !ReadTableElement(r, *layer->CreateMaterials(), materials)) return false;
    if ((elements & kHasTextures) &&
        !ReadTableElement(r, *layer->CreateTextures(KFbxLayerElement::eDIFFUSE_TEXTURES), textures))
      return false;
  }
  return r.ok();
}

}  // namespace

std::string EncodeRefusalReply(const std::string& why) {
  Writer w;
  w.Header(kRefused);
  w.Str(why.c_str());
  // A member is not moved by a plain return, so without std::move the whole reply would be copied.
  return std::move(w.out);
}

std::string EncodeSceneReply(KFbxNode* root) {
  // Even this case gives a well-formed reply, which the decoder reports as a refusal with this
  // reason.
  if (!root) return EncodeRefusalReply("the scene has no root node");
  const auto nodes = NodesInOrder(root);
  // The materials and textures are written first, so the meshes are written to a second buffer as the tables
  // fill.
  Table<KFbxSurfaceMaterial> materials;
  Table<KFbxTexture> textures;
  Writer body;
  body.U32(uint32_t(nodes.size()));
  for (const auto& [node, parent] : nodes) {
    body.I32(parent);
    body.Str(node->GetName());
    const KFbxXMatrix& m = node->GetGlobalFromDefaultTake();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) body.F64(m.Get(r, c));
    KFbxMesh* mesh = node->GetMesh();
    body.U8(mesh ? 1 : 0);
    if (mesh) WriteMesh(body, *mesh, materials, textures);
  }
  Writer w;
  w.Header(kRead);
  w.U32(uint32_t(materials.items.size()));
  for (KFbxSurfaceMaterial* m : materials.items) {
    // The tables hold base pointers, so the kind is asked of the object: 1 for phong, 0 for
    // anything else.
    w.U8(dynamic_cast<KFbxSurfacePhong*>(m) ? 1 : 0);
    w.Str(m->GetName());
  }
  w.U32(uint32_t(textures.items.size()));
  for (KFbxTexture* t : textures.items) {
    w.Str(t->GetName());
    w.Str(t->GetFileName());
  }
  w.out += body.out;
  return std::move(w.out);
}

// Returns the root, or null with the reason in `error`. Objects are created in the manager as they
// are read, so those made before a failure stay there until it is destroyed.
KFbxNode* DecodeReply(const char* data, size_t size, KFbxSdkManager& manager, std::string& error) {
  Reader r(data, size);
  char magic[sizeof kMagic] = {};
  r.Bytes(magic, sizeof magic);
  const uint32_t version = r.U32();
  const uint8_t status = r.U8();
  auto malformed = [&](const std::string& why) -> KFbxNode* {
    error = "the FBX reader's reply is malformed: " + why;
    return nullptr;
  };
  // The fields above are zero if the bytes ran out, so they are judged only from here on.
  if (!r.ok() || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return malformed("it is no reply");
  if (version != kVersion) return malformed("it has an unknown version");
  if (status == kRefused) {
    std::string why = r.Str();
    if (!r.ok()) return malformed(r.error());
    if (r.left()) return malformed("bytes follow its end");
    error = why.empty() ? "the file cannot be parsed" : why;
    return nullptr;
  }
  if (status != kRead) return malformed("it has an unknown status");

  // A material takes at least 5 bytes, its kind and its name's length. A failed count gives 0, so
  // the loops are passed over and the failure is reported at the end.
  std::vector<KFbxSurfaceMaterial*> materials(r.Count(5, "materials"));
  for (KFbxSurfaceMaterial*& m : materials) {
    const uint8_t kind = r.U8();
    const std::string name = r.Str();
    if (!r.ok()) break;
    if (kind > 1) return malformed("a material has an unknown kind");
    m = manager.CreateMaterial(name.c_str(), kind == 1);
  }
  // At least 8 bytes each, for the lengths of two possibly empty strings.
  std::vector<KFbxTexture*> textures(r.Count(8, "textures"));
  for (KFbxTexture*& t : textures) {
    const std::string name = r.Str();
    const std::string file = r.Str();
    if (!r.ok()) break;
    t = manager.CreateTexture(name.c_str(), file.c_str());
  }
  // The smallest node has a parent (4), a name length (4), sixteen doubles (128) and a mesh mark
  // (1), 137 bytes in all.
  const uint32_t count = r.Count(4 + 4 + 128 + 1, "nodes");
  if (r.ok() && count == 0) return malformed("it has no root node");
  std::vector<KFbxNode*> nodes;
  nodes.reserve(count);
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    const int32_t parent = r.I32();
    const std::string name = r.Str();
    KFbxXMatrix m;
    for (int row = 0; row < 4; ++row)
      for (int c = 0; c < 4; ++c) m.Set(row, c, r.F64());
    const uint8_t hasMesh = r.U8();
    // Leaves before the checks below, so that a reply cut short is reported as such and not as a
    // bad tree.
    if (!r.ok()) break;
    // Parents come before their children, and only the first node is the root: the nodes form one tree.
    if (i == 0 ? parent != -1 : parent < 0 || uint32_t(parent) >= i) return malformed("its nodes form no tree");
    if (hasMesh > 1) return malformed("a node has an unknown mesh mark");
    KFbxNode* node = manager.CreateNode(name.c_str());
    node->SetGlobal(m);
    // The parent's number is below i, so that node is already in the list, and children are added
    // in the order they were written.
    if (i > 0) nodes[size_t(parent)]->AddChild(node);
    nodes.push_back(node);
    if (hasMesh) {
      KFbxMesh* mesh = manager.CreateMesh(r.Str().c_str());
      if (!r.ok() || !ReadMesh(r, *mesh, materials, textures)) break;
      // Attached only once it is read completely; until then the manager alone holds it.
      node->SetMesh(mesh);
    }
  }
  // The breaks above, and failed counts, all end here, where the reader's first reason is
  // reported.
  if (!r.ok()) return malformed(r.error());
  if (r.left()) return malformed("bytes follow its end");
  // The count was at least 1 and no read failed, so the list is not empty, and its first node is
  // the one without a parent.
  return nodes.front();
}

}  // namespace platform::fbx
