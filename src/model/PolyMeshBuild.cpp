// Building the painted model's lists from an exchange mesh (the first stage of the import; the bake builds
// its temporary model the same way).
//
// Corners are shared records: polygons meeting in the same (vertex, texture coordinate, merged normal,
// orientation flag) share one. File normals with equal components at one position merge into the first
// index. Index repair: a missing normal takes the position's index, a missing texture coordinate index 0;
// an index past its list (or below -1) is treated as missing too, so a hostile file cannot grow a list to
// the size of an index nor leave a corner pointing past one.
#include <bit>
#include <cstring>

#include "comms/cMesh.h"
#include "math/IRenderSystem.h"
#include "model/PolyMesh.h"
#include "app_services/TexImage.h"

using comms::cMesh;

void PolyMesh::SelectFirstTexturedMaterial() {
  CurrentMaterial = 0;
  for (int32_t i = 0; i < Materials.GetAmount(); ++i) {
    if (Materials.Values[i] && *Materials.Values[i]->TexName.c_str()) {
      CurrentMaterial = i;
      return;
    }
  }
}

void PolyMesh::ImportMaterials(cMesh& mesh, const char* defaultName, bool* texCoordsMissing) {
  RegisterModelClasses();
  for (int i = 0; i < mesh.VertexMaps.count; ++i) {
    auto* t = new VMapType;
    t->Name = mesh.VertexMaps[i].Name.c_str();
    t->Type = mesh.VertexMaps[i].Id;
    VMapTypes.Add(t);
  }
  for (int i = 0; i < mesh.VertexMapValues.count; ++i) {
    const comms::cVertexMapValue& m = mesh.VertexMapValues[i];
    VMapValue v;
    v.Map = m.Map;
    v.Dimension = m.Dimension;
    for (int k = 0; k < 4; ++k) v.Values[k] = m.Values[k];
    VertexMapValues.Add(UniKey1(uint32_t(m.Point)), v);
  }
  for (int i = 0; i < mesh.Nodes.count; ++i) {
    auto* s = new OneSubObject;
    s->Name = mesh.Nodes[i].Name.c_str();
    s->Visible = true;
    SubObjects.Add(s);
  }
  for (int i = 0; i < mesh.Materials.count; ++i) {
    const comms::cMaterial& src = mesh.Materials[i];
    auto* m = new OneMaterial;
    m->Name = src.Name.c_str();
    m->TexName = src.Textures[0].Name.c_str();
    m->rtSizeX = m->rtSizeY = 0;
    m->UseLimitAngle = src.UseLimitAngle;
    m->LimitAngle = src.LimitAngle;
    if (*m->TexName.c_str() && IRS) {
      m->Image = new TexImage;
      m->Image->CopyFromTexture(IRS->GetTextureID(m->TexName.c_str()), false);
      if (m->Image->Width == 0) {
        delete m->Image;
        m->Image = nullptr;
      } else {
        m->rtSizeX = m->Image->Width;
        m->rtSizeY = m->Image->Height;
      }
    }
    src.CopyTo(m->Mtl);
    Materials.Add(m);
  }
  SelectFirstTexturedMaterial();

  // Index repair, one pass over the polygon stream.
  const int32_t positionCount = mesh.Positions.count;
  int32_t missingTexCoord = -1;
  int32_t normalCount = mesh.Normals.count;
  for (int h = 0; h < mesh.Polygons.count;) {
    int32_t n = mesh.Polygons[h].Degree;
    if (n < 0 || h + n >= mesh.Polygons.count) n = mesh.Polygons.count - h - 1;
    for (int k = 1; k <= n; ++k) {
      comms::cPolyRecord& c = mesh.Polygons[h + k];
      if (c.Position < 0 || c.Position >= positionCount) c.Position = 0;
      if (c.Normal == -1 || c.Normal < -1 || c.Normal >= normalCount) c.Normal = c.Position;
      if (c.TexCoord == -1) c.TexCoord = 0;
      if (c.TexCoord < 0 || c.TexCoord >= mesh.TexCoords.count) {
        if (missingTexCoord < 0) missingTexCoord = mesh.TexCoords.Add(comms::cVec2{});
        c.TexCoord = missingTexCoord;
        if (texCoordsMissing) *texCoordsMissing = true;
      }
      if (c.Normal >= mesh.Normals.count) {
        while (mesh.Normals.count < c.Normal + 1) mesh.Normals.Add(comms::cVec3{});
      }
    }
    h += n + 1;
  }

  for (int i = 0; i < positionCount; ++i)
    AddVertex(Vector3D(mesh.Positions[i].x, mesh.Positions[i].y, mesh.Positions[i].z));
  for (int i = 0; i < mesh.Normals.count; ++i)
    AddNormal(Vector3D(mesh.Normals[i].x, mesh.Normals[i].y, mesh.Normals[i].z));

  // Local look-up tables (never walked whole, so their chain order is no one's concern): indexed, as a
  // large mesh puts dozens of entries into each chain. The polygon stream's length (a head and its corners
  // per polygon) bounds the corners and the face table's entries.
  UniHash<UniKey4<>, int32_t, 47993, 64, true> normalMerge;
  UniHash<UniKey4<>, int32_t, 47993, 64, true> cornerTable;
  normalMerge.Reserve(mesh.Polygons.count);
  cornerTable.Reserve(mesh.Polygons.count);
  Faces.Reserve(int64_t(mesh.Polygons.count) + 1);
  PolyCorners.Reserve(int64_t(mesh.Polygons.count) + 1);
  EdgeFaces.Reserve(mesh.Polygons.count);
  for (int h = 0; h < mesh.Polygons.count;) {
    const comms::cPolyRecord head = mesh.Polygons[h];
    int32_t n = head.Degree;
    if (n < 0 || h + n >= mesh.Polygons.count) n = mesh.Polygons.count - h - 1;
    const int32_t f = FaceRecords.GetAmount();
    if (n <= 0) {
      h += n + 1;
      continue;
    }
    auto uv = [&](int k) { return mesh.TexCoords[mesh.Polygons[h + 1 + k].TexCoord]; };
    float area = 0;
    for (int k = 2; k < n; ++k) {
      auto a = uv(k - 1), b = uv(k), o = uv(0);
      area += (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    }
    const uint32_t flag = area > 0 ? 1 : 0;
    int32_t firstCorner = -1;
    for (int k = 0; k < n; ++k) {
      const comms::cPolyRecord& c = mesh.Polygons[h + 1 + k];
      const comms::cVec3& nv = mesh.Normals[c.Normal];
      UniKey4<> nk(uint32_t(c.Position), std::bit_cast<uint32_t>(nv.x), std::bit_cast<uint32_t>(nv.y),
                   std::bit_cast<uint32_t>(nv.z));
      int32_t normalIndex = c.Normal;
      if (int32_t* found = normalMerge.Find(nk))
        normalIndex = *found;
      else
        normalMerge.Add(nk, normalIndex);
      UniKey4<> ck(uint32_t(c.Position), uint32_t(c.TexCoord), uint32_t(normalIndex), flag);
      int32_t corner;
      if (int32_t* found = cornerTable.Find(ck)) {
        corner = *found;
      } else {
        CornerRecord r;
        r.PosIndex = c.Position;
        r.NIndex = normalIndex;
        r.U = mesh.TexCoords[c.TexCoord].x;
        r.V = mesh.TexCoords[c.TexCoord].y;
        corner = AddCorner(r);
        cornerTable.Add(ck, corner);
      }
      if (firstCorner < 0) firstCorner = corner;
      AddFaceCorner(f, corner);
      PolyCorners.Add(UniKey1(uint32_t(f)), corner);
    }
    AddFaceCorner(f, firstCorner);
    PolyCorners.Add(UniKey1(uint32_t(f)), firstCorner);

    int32_t node = head.Node, material = head.Material;
    if (node < 0 || node >= SubObjects.GetAmount()) {
      if (SubObjects.GetAmount() > 0 && node == -1) {
        node = 0;
      } else if (SubObjects.GetAmount() > 0) {
        node = 0;
      } else {
        auto* s = new OneSubObject;
        s->Name = defaultName ? defaultName : "";
        node = SubObjects.Add(s);
      }
    }
    if (material < 0 || material >= Materials.GetAmount()) {
      if (Materials.GetAmount() > 0) {
        material = 0;
      } else {
        auto* m = new OneMaterial;
        m->Name = defaultName ? defaultName : "";
        material = Materials.Add(m);
      }
    }
    FaceRecords[f].SubObject = uint16_t(node);
    FaceRecords[f].Material = uint16_t(material);
    OneMaterial* m = Materials.Values[material];
    if (m->rtSizeX == 0) m->rtSizeX = m->rtSizeY = 2048;
    h += n + 1;
  }

  if (Normals.GetAmount() == 0) {
    for (int32_t i = 0; i < Vertices.GetAmount(); ++i) Normals.Add(Vector3D(0, 0, 0));
    for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) {
      ForEachOfKey(Faces, UniKey1(uint32_t(f)), [&](auto& el) {
        CornerRecord& c = Corners[el.value];
        c.NIndex = c.PosIndex;
        return true;
      });
    }
  }
  FaceCornerLists lists;
  GatherFaceCorners(lists, FaceRecords.GetAmount());
  for (int32_t f = 0; f < FaceRecords.GetAmount(); ++f) AddFaceEdges(f, lists.Of(f), lists.Count(f));
}
