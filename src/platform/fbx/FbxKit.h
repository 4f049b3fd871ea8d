// The FBX reading kit: the scene model the FBX mesh codec reads (manager, importer with format detection,
// scene, nodes with global matrices, meshes with layer 0 and its normal, material and texture elements,
// materials and textures). The parse is assimp's, run in the FBX reader process; no assimp type appears here.
//
// The parse itself runs in the FBX reader process (see FbxHelper.h): a file that crashes or hangs the parser
// is one the importer cannot read, and the program carries on.
//
// Ownership: every object is created by a KFbxSdkManager and belongs to it; destroying the manager destroys
// them all. Nothing is shared between managers.
//
// What the reading gives, given what assimp keeps of a file:
//   - the root node's children are the models attached to the scene root, each with its global matrix in the
//     row-vector convention (translation in row 3);
//   - a mesh node's control points are its distinct positions (exactly equal positions are one point);
//   - polygons keep their corners in order, grouped by material (assimp splits a mesh per material), and
//     polygons of fewer than three corners are dropped;
//   - normals come per control point when every corner of a control point carries the same normal, otherwise
//     per polygon corner; texture coordinates (the first set) are indexed per corner;
//   - the material element lists the node's materials (all-same for one material, else by polygon; a mesh the
//     file gives no material has no material element) and the diffuse texture element gives each polygon the
//     texture of its material (index -1 without one); embedded pictures have no file name and are left out.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct KFbxVector2 {
  double mData[2] = {0, 0};
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }
};

struct KFbxVector4 {
  double mData[4] = {0, 0, 0, 1};
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }
};

// A 4x4 double matrix for row vectors: v' = v · M, translation in row 3.
class KFbxXMatrix {
 public:
  KFbxXMatrix() { SetIdentity(); }
  void SetIdentity();
  double Get(int row, int column) const { return m[row][column]; }
  void Set(int row, int column, double value) { m[row][column] = value; }
  // this · other (this applied first).
  KFbxXMatrix operator*(const KFbxXMatrix& other) const;

  double m[4][4];
};

class KFbxSdkManager;

class KFbxObject {
 public:
  virtual ~KFbxObject() = default;
  const char* GetName() const { return name_.c_str(); }
  void SetName(const char* name) { name_ = name ? name : ""; }

 private:
  std::string name_;
};

class KFbxTexture : public KFbxObject {
 public:
  const char* GetFileName() const { return fileName_.c_str(); }
  void SetFileName(const char* name) { fileName_ = name ? name : ""; }

 private:
  std::string fileName_;
};

class KFbxSurfaceMaterial : public KFbxObject {};
class KFbxSurfaceLambert : public KFbxSurfaceMaterial {};
class KFbxSurfacePhong : public KFbxSurfaceLambert {};

class KFbxLayerElement {
 public:
  enum EMappingMode {
    eNONE = 0,
    eBY_CONTROL_POINT = 1,
    eBY_POLYGON_VERTEX = 2,
    eBY_POLYGON = 3,
    eBY_EDGE = 4,
    eALL_SAME = 5
  };
  enum EReferenceMode { eDIRECT = 0, eINDEX = 1, eINDEX_TO_DIRECT = 2 };
  // Kinds of layer elements; texture elements and texture coordinates are asked for by kind.
  enum ELayerElementType { eUNDEFINED = 0, eNORMAL = 1, eMATERIAL = 2, eDIFFUSE_TEXTURES = 3 };

  virtual ~KFbxLayerElement() = default;
  EMappingMode GetMappingMode() const { return mapping_; }
  EReferenceMode GetReferenceMode() const { return reference_; }
  void SetMappingMode(EMappingMode mode) { mapping_ = mode; }
  void SetReferenceMode(EReferenceMode mode) { reference_ = mode; }

 private:
  EMappingMode mapping_ = eNONE;
  EReferenceMode reference_ = eDIRECT;
};

template <class T>
class KFbxLayerElementArrayTemplate {
 public:
  int GetCount() const { return static_cast<int>(items.size()); }
  // The element at i; a default value outside the array.
  T GetAt(int i) const { return i >= 0 && i < GetCount() ? items[size_t(i)] : T(); }
  void Add(const T& value) { items.push_back(value); }

  std::vector<T> items;
};

template <class T>
class KFbxLayerElementTemplate : public KFbxLayerElement {
 public:
  KFbxLayerElementArrayTemplate<T>& GetDirectArray() { return direct_; }
  KFbxLayerElementArrayTemplate<int>& GetIndexArray() { return index_; }

 private:
  KFbxLayerElementArrayTemplate<T> direct_;
  KFbxLayerElementArrayTemplate<int> index_;
};

class KFbxLayerElementNormal : public KFbxLayerElementTemplate<KFbxVector4> {};
class KFbxLayerElementMaterial : public KFbxLayerElementTemplate<KFbxSurfaceMaterial*> {};
class KFbxLayerElementTexture : public KFbxLayerElementTemplate<KFbxTexture*> {};

class KFbxLayer {
 public:
  // Null when the layer has no such element.
  KFbxLayerElementNormal* GetNormals() const { return normals_.get(); }
  KFbxLayerElementMaterial* GetMaterials() const { return materials_.get(); }
  KFbxLayerElementTexture* GetTextures(KFbxLayerElement::ELayerElementType type) const {
    return type == KFbxLayerElement::eDIFFUSE_TEXTURES ? textures_.get() : nullptr;
  }

  KFbxLayerElementNormal* CreateNormals();
  KFbxLayerElementMaterial* CreateMaterials();
  KFbxLayerElementTexture* CreateTextures(KFbxLayerElement::ELayerElementType type);

 private:
  std::unique_ptr<KFbxLayerElementNormal> normals_;
  std::unique_ptr<KFbxLayerElementMaterial> materials_;
  std::unique_ptr<KFbxLayerElementTexture> textures_;
};

class KFbxMesh : public KFbxObject {
 public:
  int GetLayerCount() const { return static_cast<int>(layers_.size()); }
  // Null outside 0 .. count - 1.
  KFbxLayer* GetLayer(int i) const;
  KFbxLayer* CreateLayer();

  int GetControlPointsCount() const { return static_cast<int>(controlPoints_.size()); }
  KFbxVector4* GetControlPoints() { return controlPoints_.data(); }
  void AddControlPoint(const KFbxVector4& p) { controlPoints_.push_back(p); }

  int GetPolygonCount() const { return static_cast<int>(polygonStart_.size()); }
  // -1 outside the polygons.
  int GetPolygonSize(int polygon) const;
  // Control point of a corner; -1 outside.
  int GetPolygonVertex(int polygon, int corner) const;
  // Texture-coordinate index of a corner for the kind; -1 outside or without coordinates.
  int GetTextureUVIndex(int polygon, int corner,
                        KFbxLayerElement::ELayerElementType type = KFbxLayerElement::eDIFFUSE_TEXTURES) const;
  // The corner's normal from layer 0 whatever its mapping; false (and (0, 0, 0)) without one.
  bool GetPolygonVertexNormal(int polygon, int corner, KFbxVector4& normal) const;
  // The texture coordinates of the kind: their count, and the array through `array` (null when none).
  int GetTextureUV(KFbxVector2** array, KFbxLayerElement::ELayerElementType type = KFbxLayerElement::eDIFFUSE_TEXTURES);

  // Building: a polygon is begun, then its corners are added (control point, texture-coordinate index).
  void BeginPolygon();
  void AddPolygonCorner(int controlPoint, int uvIndex);
  void AddTextureUV(const KFbxVector2& uv) { uvs_.push_back(uv); }

 private:
  std::vector<std::unique_ptr<KFbxLayer>> layers_;
  std::vector<KFbxVector4> controlPoints_;
  std::vector<int> polygonStart_;  // first corner of each polygon
  std::vector<int> cornerPoint_;   // per corner: its control point
  std::vector<int> cornerUv_;      // per corner: its texture-coordinate index or -1
  std::vector<KFbxVector2> uvs_;
};

class KFbxNode : public KFbxObject {
 public:
  // Children in order; the count of direct children (all descendants when recursive).
  int GetChildCount(bool recursive = false) const;
  KFbxNode* GetChild(int i) const;
  KFbxNode* GetParent() const { return parent_; }
  void AddChild(KFbxNode* child);

  // The mesh attached to the node, or null.
  KFbxMesh* GetMesh() const { return mesh_; }
  void SetMesh(KFbxMesh* mesh) { mesh_ = mesh; }

  enum EPivotSet { eSOURCE_SET = 0, eDESTINATION_SET = 1 };
  // The node's transform in scene space (its parents' transforms applied).
  const KFbxXMatrix& GetGlobalFromDefaultTake(EPivotSet = eSOURCE_SET) const { return global_; }
  void SetGlobal(const KFbxXMatrix& m) { global_ = m; }

 private:
  std::vector<KFbxNode*> children_;
  KFbxNode* parent_ = nullptr;
  KFbxMesh* mesh_ = nullptr;
  KFbxXMatrix global_;
};

class KFbxScene : public KFbxObject {
 public:
  // Null before a successful import.
  KFbxNode* GetRootNode() const { return root_; }
  void SetRootNode(KFbxNode* root) { root_ = root; }
  KFbxSdkManager* GetManager() const { return manager_; }

 private:
  friend class KFbxSdkManager;
  KFbxSdkManager* manager_ = nullptr;
  KFbxNode* root_ = nullptr;
};

// The file formats the importer reads: 0 "FBX binary (*.fbx)", 1 "FBX ascii (*.fbx)".
class KFbxIOPluginRegistry {
 public:
  int GetReaderFormatCount() const { return 2; }
  // Null outside the formats.
  const char* GetReaderFormatDescription(int format) const;
  // The format whose description is exactly the text; -1 when none.
  int FindReaderIDByDescription(const char* description) const;
  // Recognises the file by its first bytes; false when it cannot be read or is no FBX file.
  bool DetectReaderFileFormat(const char* fileName, int& format) const;
};

class KFbxImporter : public KFbxObject {
 public:
  ~KFbxImporter() override;
  void SetFileFormat(int format) { format_ = format; }
  int GetFileFormat() const { return format_; }
  // Opens the file (a Windows-style path is resolved); false when it cannot be read or does not hold the
  // format set.
  bool Initialize(const char* fileName);
  // Reads the initialised file into the scene; false when it cannot be parsed (also when the reader process
  // fails on it: the reason says how).
  bool Import(KFbxScene* scene);
  // Why the last Initialize or Import failed.
  const char* GetLastErrorString() const { return error_.c_str(); }

 private:
  friend class KFbxSdkManager;
  KFbxSdkManager* manager_ = nullptr;
  int format_ = 0;
  std::string error_;
  std::vector<char> bytes_;
  std::string path_;  // the initialised file as the file system takes it
  bool initialised_ = false;
};

class KFbxSdkManager {
 public:
  static KFbxSdkManager* Create();
  // Destroys the manager and everything it created.
  void Destroy();

  KFbxImporter* CreateImporter(const char* name);
  KFbxScene* CreateScene(const char* name);
  KFbxIOPluginRegistry* GetIOPluginRegistry() { return &registry_; }

  // Objects of a scene, owned here (used by the importer, and by code that builds scenes itself).
  KFbxNode* CreateNode(const char* name);
  KFbxMesh* CreateMesh(const char* name);
  KFbxSurfaceMaterial* CreateMaterial(const char* name, bool phong);
  KFbxTexture* CreateTexture(const char* name, const char* fileName);

 private:
  KFbxSdkManager() = default;
  ~KFbxSdkManager() = default;

  KFbxIOPluginRegistry registry_;
  std::vector<std::unique_ptr<KFbxObject>> objects_;
};
