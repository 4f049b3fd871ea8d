// The export driver; see ExportDriver.h.
#include "export/ExportDriver.h"

#include <string>
#include <vector>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "ClassEngine/Enumerator.h"
#include "app_options/OptionsShell.h"
#include "app_options/EdgeFill.h"
#include "engine_base/FilePath.h"
#include "engine_base/kLog.h"
#include "export/DisplacementMaps.h"
#include "export/NormalMaps.h"
#include "export/ObjExport.h"
#include "export/TextureMaps.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "platform/win/MessageBox.h"

// Turns the model into a mesh with texture files and holds the reflected options that steer this.
// ExportModel asks for the options, gathers each polygon's corners from one of two tables, copies
// the vertex data, bakes the maps material by material, then adds the polygons and saves. Corner,
// position and sub-object numbers pass into the mesh unchanged, so its lists must be filled
// without gaps. On the way it sets state that the map savers share: the edge-fill answer, the
// model's current material and the displacement message flag.
bool UseSourceUV = true;
bool SuppressDisplacementMessages = false;

namespace {
const char* const kExtensions[4] = {"tga", "bmp", "png", "jpg"};

// Adds entries only to an empty enumerator, so it can be called from registration and export alike
// without doubling them. The TEXEXT values double as indexes into kExtensions: 2 is PNG here and
// "png" there.
void EnsureEnumerations() {
  Enumerator* r = EnumeratorTable::Get("MRESL");
  if (r && r->GetAmount() == 0) {
    r->Add("LOW-POLY", 0);
    r->Add("MID-POLY", 1);
  }
  Enumerator* e = EnumeratorTable::Get("TEXEXT");
  if (e && e->GetAmount() == 0) {
    e->Add("TGA", 0);
    e->Add("BMP", 1);
    e->Add("PNG", 2);
    e->Add("JPG", 3);
  }
}

// (1, 2, 3) becomes (1, 3, 2). Applied only while filling the mesh; the local positions stay in
// model axes, which the patch displacement needs.
comms::cVec3 Swapped(const Vector3D& v) { return comms::cVec3(v.x, v.z, v.y); }
}  // namespace

const char* TextureExtension(int32_t value) { return value >= 0 && value < 4 ? kExtensions[value] : kExtensions[0]; }

void ExportOpt::SetDefaults() {
  ExportResolution = 1;
  ColorFileExtension = 0;
  SpecNormExtension = 1;
  ExportColor = ExportSpecular = ExportNormalmap = true;
  ExportBump = false;
  CreatePadding = true;
  PickDepthFromLayer0 = false;
  PickSourcePositions = false;
}

BaseClass* ExportOpt::New() {
  return new ExportOpt;
}

ClassDescriptor* ExportOpt::GetClassDescriptor() {
  static ClassDescriptor* descriptor = nullptr;
  if (!descriptor) descriptor = ClassTable::Get(GetClassName());
  return descriptor;
}

void ExportOpt::Reset(void* data) {
  if (data) static_cast<ExportOpt*>(AsObject(data))->SetDefaults();
}

// The bits pair with the 1 and 2 that end two of the registrations below. Mid-poly gives 2, the
// layer 0 depth alone; low-poly gives 3, or 1 once source positions are picked. This mirrors
// ExportModel, where source positions count for low-poly only and win over the depth option.
uint32_t ExportOpt::GetMemberMask() {
  if (ExportResolution != 0) return 2;
  return PickSourcePositions ? 1 : 3;
}

void ExportOpt::RegisterMembers() {
  if (!BeginRegistration()) return;
  EnsureEnumerations();
  Enumerator* res = EnumeratorTable::Get("MRESL");
  Enumerator* ext = EnumeratorTable::Get("TEXEXT");
  RegisterValueMember<_index>(this, &ExportResolution, "ExportResolution", res);
  RegisterValueMember<_index>(this, &ColorFileExtension, "ColorFileExtension", ext);
  RegisterValueMember<_index>(this, &SpecNormExtension, "SpecNormExtension", ext);
  RegisterValueMember<_bool>(this, &ExportColor, "ExportColor");
  RegisterValueMember<_bool>(this, &ExportSpecular, "ExportSpecular");
  RegisterValueMember<_bool>(this, &ExportNormalmap, "ExportNormalmap");
  RegisterValueMember<_bool>(this, &ExportBump, "ExportBump");
  RegisterValueMember<_bool>(this, &PickSourcePositions, "PickSourcePositions", nullptr, 1);
  RegisterValueMember<_bool>(this, &PickDepthFromLayer0, "PickDepthFromLayer0", nullptr, 2);
  ::RegisterMember<Delimiter>(this, &Separator, "D");
  RegisterValueMember<_bool>(this, &CreatePadding, "CreatePadding");
}

ExportOpt& GetExportOptions() {
  // Registration works on a temporary object that is deleted straight after; the object handed out
  // is a second one, kept until the program ends.
  static ExportOpt* options = [] {
    EnsureEnumerations();
    auto* o = new ExportOpt;
    RegisterClass<ExportOpt>(o, nullptr);
    delete o;
    return new ExportOpt;
  }();
  return *options;
}

bool ExportModelToFile(const char* path, bool, bool) { return ExportModel(GetPolyMesh(), path); }

bool ExportModel(PolyMesh& model, const char* path) {
  ModelHost& host = GetModelHost();
  EnsureEnumerations();
  const PathParts parts = SplitPath(path);
  ExportOpt& opt = GetExportOptions();
  opt.LoadFromFile("Export.xml");
  // Taken once, so the texture coordinates and every map of this export follow the same setting.
  const bool sourceUV = UseSourceUV;
  // Only result 1 goes on. Any other result leaves before a file is written or a shared flag is
  // changed.
  if (GetOptionsShell().ShowModalDialog("EXPORT_OPTIONS", "EXPORT_CAPTION", {"Ok", "Cancel"}, 0, &opt) != 1)
    return false;
  if (!opt.WriteToFile("Export.xml")) Logger::Warning("Export options not written to Export.xml");

  // The polygon table and the counts over it.
  const bool mid = opt.ExportResolution != 0;
  int32_t nCorners = 0, nNormals = 0, nPositions = 0, nPolygons = 0;
  std::vector<std::vector<int32_t>> loops;
  // The mid-poly faces and the imported polygons are tables of two kinds (the first keeps a key index). The
  // counts are largest values, whatever the order: an opened model's lists are read flat and stay so.
  auto countOver = [&](auto& table) {
    table.ForEachEntry([&](uint32_t key, int32_t corner) {
      const int32_t p = int32_t(key);
      // A bad corner raises no count, so nCorners never passes the end of model.Corners. With
      // valid corners up to number 7 in polygons 0 and 1, nCorners is 8 and nPolygons 2.
      if (corner < 0 || corner >= model.Corners.GetAmount()) return;
      nPolygons = std::max(nPolygons, p + 1);
      nCorners = std::max(nCorners, corner + 1);
      nNormals = std::max(nNormals, model.Corners[corner].NIndex + 1);
      nPositions = std::max(nPositions, model.Corners[corner].PosIndex + 1);
    });
  };
  // Needs nPolygons from countOver, so it runs second. Each list keeps the table's closing repeat
  // of the first corner: a triangle reads 4, 5, 6, 4.
  auto loopsOver = [&](auto& table) {
    loops.resize(size_t(nPolygons));
    for (int32_t p = 0; p < nPolygons; ++p)
      ForEachOfKey(table, UniKey1(uint32_t(p)), [&](auto& el) {
        loops[size_t(p)].push_back(el.value);
        return true;
      });
  };
  if (mid) countOver(model.Faces);
  else countOver(model.PolyCorners);
  // Tested before the edge-fill flags are touched, so this return has nothing to restore.
  if (nPolygons == 0 || nPositions == 0) {
    platform::MessageBox(host.GetLocalText("EXPORT_EMPTY_MODEL"), host.GetLocalText("EXPORT_CAPTION"),
                         MB_OK | MB_ICONERROR);
    return false;
  }
  // Corners may name positions or normals past the end of the model's lists; the copies below read
  // only what exists.
  nPositions = std::min(nPositions, model.Vertices.GetAmount());
  nNormals = std::min(nNormals, model.Normals.GetAmount());
  if (mid) loopsOver(model.Faces);
  else loopsOver(model.PolyCorners);

  const bool reuse = ReuseEdgeFillAnswer, answer = EdgeFillAnswer;
  // Makes the map savers take CreatePadding as their answer. A return added between here and the
  // restore after SaveMesh would leave the flag set for later saves.
  ReuseEdgeFillAnswer = true;
  EdgeFillAnswer = opt.CreatePadding;

  comms::cMesh mesh;
  // An empty slot still adds a node with an empty name, because polygons refer to nodes by number.
  for (int32_t i = 0; i < model.SubObjects.GetAmount(); ++i)
    mesh.Nodes.Add(comms::cMeshNode(model.SubObjects[i] ? model.SubObjects[i]->Name.c_str() : ""));
  // A copy, so that the options below can replace positions without moving the model's own
  // vertices.
  std::vector<Vector3D> positions(static_cast<size_t>(nPositions));
  for (int32_t i = 0; i < nPositions; ++i) positions[size_t(i)] = model.Vertices[i].Pos;
  // One entry per corner number, used or not, so that a polygon's corner number is also its
  // texture coordinate number.
  for (int32_t i = 0; i < nCorners; ++i) {
    const CornerUV uv = model.Corners.UVOf(i, sourceUV);
    comms::cVec2 t;
    t.x = uv.U;
    t.y = uv.V;
    mesh.TexCoords.Add(t);
  }
  for (int32_t i = 0; i < nNormals; ++i) mesh.Normals.Add(Swapped(model.Normals[i]));
  // Missing map types are added as blank entries, so the map numbers carried by the values keep
  // their meaning.
  for (int32_t k = 0; k < model.VMapTypes.GetAmount(); ++k) {
    comms::cNameId id;
    id.Name = model.VMapTypes[k] ? model.VMapTypes[k]->Name.c_str() : "";
    id.Id = model.VMapTypes[k] ? int32_t(model.VMapTypes[k]->Type) : 0;
    mesh.VertexMaps.Add(id);
  }
  auto addValue = [&](int32_t vertex, const VMapValue& v) {
    comms::cVertexMapValue out;
    out.Point = vertex;
    out.Map = v.Map;
    out.Dimension = v.Dimension;
    for (int q = 0; q < 4; ++q) out.Values[q] = v.Values[q];
    mesh.VertexMapValues.Add(out);
  };
  // Mid-poly values are asked for map by map, and entry j belongs to vertex j. Low-poly values are
  // read straight from the stored table, where the first key part is the vertex.
  if (mid) {
    std::vector<VMapValue> values;
    for (int32_t k = 0; k < model.VMapTypes.GetAmount(); ++k) {
      model.GetVertexMapValues(values, k);
      for (size_t j = 0; j < values.size(); ++j) addValue(int32_t(j), values[j]);
    }
  } else {
    decltype(model.VertexMapValues)::Cursor c;
    model.VertexMapValues.FindAll(c);
    for (int32_t idx; (idx = model.VertexMapValues.NextIndex(c)) >= 0;)
      if (auto* el = model.VertexMapValues.GetElement(idx)) addValue(int32_t(el->key.k1), el->value);
  }
  // With 100 positions and 90 source positions, the last 10 keep their current place and the
  // warning names 10 of 100.
  if (opt.PickSourcePositions && !mid) {
    const int32_t have = std::min(nPositions, model.OrigPositions.GetAmount());
    for (int32_t i = 0; i < have; ++i) positions[size_t(i)] = model.OrigPositions[i];
    if (have < nPositions)
      Logger::Warning("Export: %d of %d vertices have no source position; their current positions are written",
                      nPositions - have, nPositions);
  } else if (opt.PickDepthFromLayer0) {
    // Face entries 0 to 3 sit at (0,0), (1,0), (1,1) and (0,1) of the patch; j < 4 leaves out a
    // quad's closing fifth entry. A position shared by several faces ends with the value of the
    // last one visited.
    const float fu[4] = {0, 1, 1, 0}, fv[4] = {0, 0, 1, 1};
    for (int32_t f = 0; f < model.FaceRecords.GetAmount(); ++f) {
      int32_t j = 0;
      ForEachOfKey(model.Faces, UniKey1(uint32_t(f)), [&](auto& el) {
        if (j < 4 && el.value >= 0 && el.value < model.Corners.GetAmount()) {
          const int32_t p = model.Corners[el.value].PosIndex;
          if (p >= 0 && p < nPositions) positions[size_t(p)] = model.GetBaseLayerGridPoint(f, fu[j], fv[j]);
        }
        // Counts skipped entries too, so that the following ones keep their own patch corner.
        ++j;
        return true;
      });
    }
  }
  for (const Vector3D& p : positions) mesh.Positions.Add(Swapped(p));

  // Materials and their maps.
  std::vector<std::string> failed;
  for (int32_t mi = 0; mi < model.Materials.GetAmount(); ++mi) {
    OneMaterial* src = model.Materials[mi];
    if (!src) continue;
    comms::cMaterial mat;
    src->Mtl.CopyTo(mat);
    const std::string N = SafeExportName(src->Name.c_str());
    mat.Name = N.c_str();
    mat.UseLimitAngle = src->UseLimitAngle;
    mat.LimitAngle = src->LimitAngle;
    const std::string base = parts.name + "_" + N;
    // names, wanted, mat.Textures and the switch share one slot order: colour, specular, bump,
    // normal. Change them together. The bump map is a .tif whatever the extension options say.
    const std::string names[4] = {base + "_color." + TextureExtension(opt.ColorFileExtension),
                                  base + "_specular." + TextureExtension(opt.SpecNormExtension), base + "_bump.tif",
                                  base + "_nmap." + TextureExtension(opt.SpecNormExtension)};
    const bool wanted[4] = {opt.ExportColor, opt.ExportSpecular, opt.ExportBump, opt.ExportNormalmap};
    // The savers work on the current material; BakeHeightMap, for one, uses it to leave out other
    // materials' faces under source coordinates.
    model.CurrentMaterial = mi;
    for (int slot = 0; slot < 4; ++slot) {
      // Cleared first, so a map that is switched off or fails to save is not named in the mesh.
      mat.Textures[slot].Name = "";
      if (!wanted[slot]) continue;
      const std::string full = parts.drive + parts.dir + names[slot];
      bool ok = false;
      switch (slot) {
        case 0:
          ok = SaveColorTexture(model, full.c_str(), sourceUV);
          break;
        case 1:
          ok = SaveSpecularTexture(model, full.c_str(), sourceUV);
          break;
        case 2: {
          SuppressDisplacementMessages = true;
          float d = 0;
          if (mid) {
            // The patches are fitted to the exported positions, in model axes.
            ComputePatchDisplacement(model, positions);
            d = SavePatchDisplacementMap(model, full.c_str(), sourceUV);
          } else {
            d = SaveDisplacementMap(model, full.c_str(), sourceUV);
          }
          SuppressDisplacementMessages = false;
          // The result is both success and scale: zero or less counts as not saved, while 2.0 is
          // stored as a bump of 0.5.
          ok = d > 0;
          if (ok) mat.Bump = d / 4;
          break;
        }
        case 3:
          ok = SaveNormalMapFile(model, full.c_str(), loops, sourceUV);
          break;
      }
      // The normal map is named without its folder, the other three by full path.
      if (ok)
        mat.Textures[slot].Name = (slot == 3 ? names[slot] : full).c_str();
      else
        failed.push_back(full);
    }
    mesh.Materials.Add(mat);
  }

  // Polygons.
  for (int32_t p = 0; p < nPolygons; ++p) {
    const std::vector<int32_t>& L = loops[size_t(p)];
    // Polygon numbers can have gaps, and a number without corners gives an empty list, which is
    // passed over here.
    if (L.size() < 2) continue;
    const int32_t n = int32_t(L.size()) - 1;
    // Both modes end up with the face record's material and sub-object; a polygon without a record
    // gets 0 for both.
    const FaceRecord* r = mid && p < model.FaceRecords.GetAmount() ? &model.FaceRecords[p] : nullptr;
    int32_t material = r ? r->Material : 0, node = r ? r->SubObject : 0;
    if (!mid && p < model.FaceRecords.GetAmount()) {
      material = model.FaceRecords[p].Material;
      node = model.FaceRecords[p].SubObject;
    }
    // A header record with the corner count comes first, then that many corner records. The loop
    // 4, 5, 6, 4 gives a header of 3 followed by corners 4, 5 and 6.
    mesh.Polygons.Add(comms::cPolyRecord(n, material, node));
    for (int32_t k = 0; k < n; ++k) {
      // A normal number past the copied normals is written as -1, meaning none.
      const CornerRecord& c = model.Corners[L[size_t(k)]];
      mesh.Polygons.Add(comms::cPolyRecord(c.PosIndex, L[size_t(k)], c.NIndex < nNormals ? c.NIndex : -1));
    }
  }
  // Saved after the material loop, since only then is it known which map names the mesh may carry.
  const bool written = comms::cIO::SaveMesh(&mesh, path);
  ReuseEdgeFillAnswer = reuse;
  EdgeFillAnswer = opt.CreatePadding;
  (void)answer;
  if (!failed.empty()) {
    std::string text = host.GetLocalText("EXPORT_MAPS_NOT_SAVED");
    for (const std::string& f : failed) text += "\n" + f;
    platform::MessageBox(text.c_str(), host.GetLocalText("EXPORT_CAPTION"), MB_OK | MB_ICONERROR);
  }
  if (!written) {
    std::string text = host.GetLocalText("EXPORT_MESH_NOT_SAVED");
    text += "\n";
    text += path;
    platform::MessageBox(text.c_str(), host.GetLocalText("EXPORT_CAPTION"), MB_OK | MB_ICONERROR);
  }
  return written;
}
