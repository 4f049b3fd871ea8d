// The progressive-mesh view of VIPMDebugger.h.
#include "editors/VIPMDebugger.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/IMediaManager.h"
#include "engine/SNode.h"
#include "engine_base/kResourceManager.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/ICamera.h"
#include "math/Primitive.h"
#include "math/TextOutput.h"
#include "math/VIPMBuilder.h"
#include "math/rsDraw.h"
#include "platform/win/Path.h"
#include "scene/Geometry.h"

namespace {

// What the view keeps between frames. Rebuild fills the builder and both meshes when the model
// changes, and Render then only adjusts the level of detail. The value built tells whether they
// can be drawn.
struct ViewState {
  VIPMBuilder builder;
  BaseMesh display;
  BaseMesh edgeTear;
  int32_t lastModel = -1;
  Geometry* geometry = nullptr;
  int32_t texture = -1;
  bool built = false;
  int32_t rebuilds = 0;
  int32_t faces = 0;
  int32_t vertices = 0;
  int32_t wire = -1, smooth = -1, lines = -1;
  bool shadersLooked = false;
};

// One state for the whole process, so all VIPMDebugger objects share the same model and meshes. It
// is created on first use and never deleted, so its destructors do not run at exit.
ViewState& State() {
  static ViewState* state = new ViewState;
  return *state;
}

void WriteDumpName(const std::string& name) {
  if (!IRM) return;
  std::string path = platform::ResolvePath(std::string(IRM->GetRootDir()) + "\\dumps\\vipm.txt");
  // Mode "w" empties the file, so it holds only the name from the latest rebuild. When it cannot
  // be opened, the name is dropped without a message.
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fprintf(f, "\n\n%s\n", name.c_str());
    std::fclose(f);
  }
}

// Copies one vertex element of `size` bytes from the source vertex to the display vertex when both
// formats have it.
void CopyElement(const Primitive& from, int32_t s, BaseMesh& to, int32_t i, VertexComponent c, size_t size) {
  const int fromOffset = GetVertexComponentOffset(from.getVertexFormat(), c);
  const int toOffset = GetVertexComponentOffset(to.getVertexFormat(), c);
  // A negative offset means that the format lacks the component; the display vertex then keeps
  // what it had. The caller has to pass valid vertex numbers, as nothing here checks them.
  if (fromOffset < 0 || toOffset < 0) return;
  std::memcpy(static_cast<uint8_t*>(to.getVertexData(i)) + toOffset,
              static_cast<const uint8_t*>(from.getVertexData(s)) + fromOffset, size);
}

// Feeds the model's first geometry to the builder and creates the display mesh from the result.
// Each early return leaves built false, so Render draws nothing for a model without usable
// geometry.
void Rebuild(ViewState& v, int32_t model) {
  v.built = false;
  SNode* root = IMM ? IMM->GetModelRoot(model) : nullptr;
  if (!root) return;
  Geometry* geometry = dynamic_cast<Geometry*>(root->FindGeometry(nullptr));
  v.geometry = geometry;
  if (SNode* texture = root->FindTexture(nullptr); texture && IRS) v.texture = IRS->GetTextureID(texture->GetName());
  if (!geometry) return;
  const BaseMesh& source = geometry->Mesh;
  const int32_t nVertices = source.getNVert();
  const int32_t nIndices = source.getNInd();
  const uint16_t* indices = source.getIndices();
  if (nVertices <= 0 || nIndices < 3 || !indices) return;
  ++v.rebuilds;

  VIPMBuilder& b = v.builder;
  b.Clear();
  // All vertices are added in source order, so the source's index values can be used unchanged for
  // the faces below.
  for (int32_t i = 0; i < nVertices; ++i) b.AddVertex(source.getVertexXYZ(i));
  const int32_t nTriangles = nIndices / 3;
  for (int32_t t = 0; t < nTriangles; ++t) {
    const uint16_t* tri = indices + 3 * t;
    // A triangle naming a vertex beyond the source's count is left out, so the builder may get
    // fewer faces than nTriangles.
    if (tri[0] >= nVertices || tri[1] >= nVertices || tri[2] >= nVertices) continue;
    b.AddFace(tri[0], tri[1], tri[2]);
  }
  WriteDumpName(geometry->name);
  b.Build(-1);

  // The buffers are sized for the state right after Build; Render later clamps its counts to these
  // capacities. The index count is rounded down to whole triangles, so 100 becomes 99.
  const int32_t capacityVertices = b.GetNumVertices() - b.GetLevel();
  const int32_t capacityIndices = b.GetNumIndices() - b.GetNumIndices() % 3;
  v.display.create(capacityVertices, capacityIndices, VertexFormat::VertexN, PrimitiveType::TriangleList, false);
  const int32_t shown = nVertices < capacityVertices ? nVertices : capacityVertices;
  for (int32_t i = 0; i < shown; ++i) {
    v.display.getVertexXYZ(i) = b.GetVertexPosition(i);
    // The builder has its own vertex order, so normal, colour and texture coordinates must be
    // fetched through the original index. Position comes from the builder itself.
    const int32_t s = b.GetOriginalIndex(i);
    if (s < 0 || s >= nVertices) continue;
    CopyElement(source, s, v.display, i, VertexComponent::Normal, 12);
    CopyElement(source, s, v.display, i, VertexComponent::Diffuse, 4);
    CopyElement(source, s, v.display, i, VertexComponent::Tex0, 8);
  }
  uint16_t* out = v.display.getIndices();
  const int32_t builtTriangles = capacityIndices / 3;
  for (int32_t t = 0; t < builtTriangles; ++t) {
    int32_t a, c, d;
    b.GetTriangle(t, a, c, d);
    out[3 * t] = uint16_t(a), out[3 * t + 1] = uint16_t(c), out[3 * t + 2] = uint16_t(d);
  }
  v.display.setNVert(shown);
  v.display.setNInd(builtTriangles * 3);
  v.display.setNPri(builtTriangles);
  // Made from the source mesh, so it does not change with NIterations.
  CreateEdgeTearMesh(source, v.edgeTear, 0xFFFF0000);
  v.built = true;
}

}  // namespace

void VIPMDebugger::Expose(PropertyMap* map) {
  map->SetClass("VIPMDebugger", this);
  map->AddBoolField("DrawInfo", &DrawInfo);
  // Setting the name loads nothing by itself; the next Render sees a different model ID and
  // rebuilds. A null text is stored as an empty name.
  map->Add(new Property<VIPMDebugger, const char*>(
      "FileName", "file|Models", [](VIPMDebugger& d) { return d.FileName.c_str(); },
      [](VIPMDebugger& d, const char* text) { d.FileName = text ? text : ""; }));
  map->AddIntField("NIterations", &NIterations);
}

void VIPMDebugger::Render() {
  ViewState& v = State();
  const int32_t model = IMM ? IMM->GetModelID(FileName.c_str()) : -1;
  // The ID is stored before the rebuild, so a model that cannot be built is tried once and not
  // again in every frame.
  if (model != v.lastModel) {
    v.lastModel = model;
    Rebuild(v, model);
  }
  if (!v.built) return;
  VIPMBuilder& b = v.builder;

  if (ICamera* camera = GetCurrentCamera()) camera->Render();
  if (IRS) IRS->ResetWorldTM();

  // The clamped value is written back to the member, so the object inspector shows the level
  // really in use.
  if (NIterations < 0) NIterations = 0;
  if (NIterations > b.GetCollapseCount()) NIterations = b.GetCollapseCount();
  // Read before the counts are changed below: this is the vertex count left by the previous frame,
  // or by Rebuild when the model has just changed.
  const int32_t before = v.display.getNVert();
  b.SetLevel(NIterations);

  int32_t faces = b.GetNumIndices() / 3;
  // With 500 vertices in all, level 120 leaves 380. These are the leading ones of the display
  // mesh, so only the indices are rewritten for a new level and the vertex data stays as built.
  int32_t vertices = b.GetNumVertices() - b.GetLevel();
  if (faces * 3 > v.display.getMaxInd()) faces = v.display.getMaxInd() / 3;
  if (vertices > v.display.getMaxVert()) vertices = v.display.getMaxVert();
  uint16_t* out = v.display.getIndices();
  for (int32_t t = 0; t < faces; ++t) {
    int32_t a, c, d;
    b.GetTriangle(t, a, c, d);
    out[3 * t] = uint16_t(a), out[3 * t + 1] = uint16_t(c), out[3 * t + 2] = uint16_t(d);
  }

  if (DrawInfo) {
    for (int32_t e = 0; e < vertices; ++e) {
      // Records are visited downwards: with before at 100, e = 0 gives record 99 and e = 1 gives
      // 98. The walk ends at the first record without a collapse.
      const int32_t r = before - e - 1;
      if (r < 0 || r >= b.GetNumVertices() || b.GetCollapse(r) == -1) break;
      const int32_t nFaces = b.GetNumFaces(r);
      for (int32_t k = 0; k < nFaces; ++k) {
        int32_t a, c, d;
        b.GetRecordFace(r, k, a, c, d);
        // Faces are outlined for a single step of the walk, while the point below is drawn for
        // each visited record that fits the display mesh.
        if (e != NIterations - 1) continue;
        const int32_t limit = v.display.getMaxVert();
        // The indices come from the builder, so they are checked against the display mesh's
        // capacity before its positions are read.
        if (a < 0 || c < 0 || d < 0 || a >= limit || c >= limit || d >= limit) continue;
        const Vector3D pa = v.display.getVertexXYZ(a), pc = v.display.getVertexXYZ(c), pd = v.display.getVertexXYZ(d);
        rsLine(pa, pc, 0xFFFFFFFF);
        rsLine(pc, pd, 0xFFFFFFFF);
        rsLine(pd, pa, 0xFFFFFFFF);
      }
      if (r < v.display.getMaxVert()) DrawPoint(v.display.getVertexXYZ(r), 0xFF00FF00, 5.0f);
    }
  }

  v.display.setNPri(faces);
  v.display.setNVert(vertices);
  v.display.setNInd(faces * 3);
  v.faces = faces;
  v.vertices = v.display.getNVert();

  DrawTextA(10, 100, 0xFFFFFFFF, "Faces: %d", faces);
  DrawTextA(10, 115, 0xFFFFFFFF, "Verts: %d", v.display.getNVert());
  FlushText();

  if (IRS) {
    // The shader IDs are looked up once, and only when a render system exists, so a first frame
    // without one does not fix them at -1.
    if (!v.shadersLooked) {
      v.wire = IRS->GetShaderID("wire");
      v.smooth = IRS->GetShaderID("smooth");
      v.lines = IRS->GetShaderID("lines3D_blend");
      v.shadersLooked = true;
    }
    IRS->SetShader(v.smooth, 0);
    IRS->BindTexture(v.texture, 0, 0);
    DrawPrimBM(v.display);
    // The mesh is drawn a second time with the wire shader, over the smooth one, followed by the
    // edge mesh.
    if (DrawInfo) {
      IRS->SetShader(v.wire, 0);
      DrawPrimBM(v.display);
      IRS->SetShader(v.lines, 0);
      DrawPrimBM(v.edgeTear);
    }
  }
  // The outlines queued by rsLine above are flushed here, after the meshes have been drawn.
  rsFlushLines3D(true);
  rsFlushLines2D(true);
  FlushText();
}

// These accessors read the shared state, whichever object is used. Called before any Render they
// create it, and LastModelID then gives -1 and the counts 0.
VIPMBuilder& VIPMDebugger::Builder() { return State().builder; }
BaseMesh& VIPMDebugger::DisplayMesh() { return State().display; }
int32_t VIPMDebugger::LastModelID() { return State().lastModel; }
int32_t VIPMDebugger::RebuildCount() { return State().rebuilds; }
int32_t VIPMDebugger::ShownFaces() { return State().faces; }
int32_t VIPMDebugger::ShownVertices() { return State().vertices; }
