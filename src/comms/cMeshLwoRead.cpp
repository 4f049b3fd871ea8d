// The LWO2 reader: a cFile holding a whole LWO2 file into a new cMesh.
//
// Every field is read through a bounded span: a read that would pass the end of its chunk (or sub-chunk) or of
// the data fails, and the file is then refused as damaged. Indexes are checked against the tables they name:
// point numbers against the current layer's points, polygon numbers against the current layer's "POLS".
#include <cstring>

#include "comms/LwoNode.h"
#include "comms/cFile.h"
#include "comms/cMesh.h"
#include "comms/cMeshLwo.h"
#include "comms/cMessage.h"
#include "engine_base/kLog.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"

namespace comms {

const char* const kLwoOldFormatText =
    "This file is an old LightWave object (LWOB). Only LWO2 files can be read: save it again in the current "
    "format.";

bool LwoFileExists(const char* path) {
  if (!path || !*path) return false;
  HANDLE h = platform::OpenFileForRead(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  platform::CloseHandle(h);
  return true;
}

void LwoSwapCorners(cPolyRecord& a, cPolyRecord& b) { cSwapPolyRecords(a, b); }

namespace {

// A material index of a polygon whose surface tag is not resolved yet: kPendingTag + tag index.
constexpr int32_t kPendingTag = 100000;

// Reads from the file's position up to `end`; a read that does not fit clears `ok` and gives 0 or "".
struct Span {
  cFile& f;
  int end;
  bool ok = true;

  Span(cFile& file, int64_t limit)
      : f(file),
        end(int(limit < 0                 ? 0
                : limit > file.data.count ? file.data.count
                                          : limit)) {}

  bool More() const { return ok && f.position < end; }
  bool Need(int n) {
    if (ok && f.position >= 0 && int64_t(f.position) + n <= end) return true;
    ok = false;
    return false;
  }
  // Big-endian fields straight from the bytes, once Need has found them inside the span.
  uint32_t Take2() {
    const byte* b = f.data.items + f.position;
    f.position += 2;
    return (uint32_t(b[0]) << 8) | b[1];
  }
  uint32_t Take4() {
    const byte* b = f.data.items + f.position;
    f.position += 4;
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  }
  uint32_t U2() { return Need(2) ? Take2() : 0; }
  uint32_t U4() { return Need(4) ? Take4() : 0; }
  float F4() {
    if (!Need(4)) return 0.0f;
    const uint32_t bits = Take4();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // A variable-length index: two bytes below 0xFF00, else four with the top byte dropped.
  uint32_t VX() {
    if (!Need(2)) return 0;
    if (f.data.items[f.position] != 0xFF) return Take2();
    if (!Need(4)) return 0;
    return Take4() & 0xFFFFFF;
  }
  // A string ending within the span; its pad byte is skipped when it is inside the span too.
  cStr S() {
    cStr text;
    if (!ok || f.position < 0 || f.position >= end) {
      ok = false;
      return text;
    }
    const char* start = reinterpret_cast<const char*>(f.data.items + f.position);
    const void* zero = std::memchr(start, 0, size_t(end - f.position));
    if (!zero) {
      ok = false;
      return text;
    }
    const int length = int(static_cast<const char*>(zero) - start);
    text.AppendN(start, length);
    f.position += length + 1;
    if (length % 2 == 0 && f.position < end) ++f.position;
    return text;
  }
};

// Drive, folder (with its last separator) of a path in either separator style.
void SplitFolder(const char* path, cStr& drive, cStr& folder) {
  drive = "";
  folder = "";
  if (!path) return;
  const char* rest = path;
  if (path[0] && path[1] == ':') {
    drive.AppendN(path, 2);
    rest = path + 2;
  }
  const char* last = nullptr;
  for (const char* p = rest; *p; ++p)
    if (*p == '/' || *p == '\\') last = p;
  if (last) folder.AppendN(rest, int(last - rest) + 1);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

struct Reader {
  cFile& in;
  cMesh& mesh;
  cStr fileName;
  cList<LwoLayer> layers{32};
  cList<cStr> tags{32};
  cList<cNameId> clips{32};
  cStr uvMap;
  cList<int32_t> pointUv{32};    // per point of the current layer: its texture coordinate, or -1
  cList<int32_t> polyStart{32};  // per polygon of the current "POLS": its header in Polygons, or -1
  int32_t pointTotal = 0;
  int64_t pendingTags = 0;  // polygons whose material waits for its surface
  cStr problem;  // why the file is refused; empty while it reads

  Reader(cFile& file, cMesh& m) : in(file), mesh(m), fileName(file.name) {}

  bool Damaged(uint32_t id, const char* what) {
    if (problem.IsEmpty()) problem = cStrf("chunk \"%s\" %s", LwoIdText(id), what);
    return false;
  }
  bool Check(const Span& s, uint32_t id) { return s.ok || Damaged(id, "is cut short"); }
  // Moves past a sub-chunk of `length` bytes at `start` and its pad byte (sub-chunks start at even
  // offsets), stopping at `end`.
  void SkipSubChunk(int start, int length, int end) {
    const int next = start + length + (length & 1);
    in.position = next > end ? end : next;
  }

  int32_t FirstPoint() const { return layers.count ? layers.items[layers.count - 1].FirstPoint : 0; }

  bool Tags(int end);
  bool Layer(int end);
  bool Points(uint32_t length, int end);
  bool VertexMap(int end);
  bool Polygons(int end);
  bool CornerMap(int end);
  bool PolygonTags(int end);
  bool Clip(int end);
  bool Surface(int end);
  bool SurfaceSubChunk(cMaterial& material, uint32_t id, int length, int end);
  bool Block(cMaterial& material, int end);
  cStr ImagePath(uint32_t index);
  bool Run();
};

bool Reader::Tags(int end) {
  Span s(in, end);
  while (s.More()) {
    cStr tag = s.S();
    if (!s.ok) break;
    tags.Add(tag);
  }
  return Check(s, LwoId("TAGS"));
}

bool Reader::Layer(int end) {
  pointUv.Clear();
  polyStart.Clear();
  Span s(in, end);
  LwoLayer layer;
  layer.Number = int32_t(s.U2());
  s.U2();  // flags
  s.F4();  // pivot
  s.F4();
  s.F4();
  layer.Name = s.S();
  if (!Check(s, LwoId("LAYR"))) return false;
  if (layer.Name.IsEmpty()) layer.Name = cStrf("Layer %d", layer.Number);
  layer.FirstPoint = pointTotal;
  layers.Add(layer);
  mesh.Nodes.Add(cMeshNode(layer.Name.c_str()));
  return true;
}

bool Reader::Points(uint32_t length, int end) {
  if (!layers.count) return true;  // points belong to a layer
  const int n = int(length / 12);
  Span s(in, end);
  pointUv.Clear();
  pointUv.Reserve(n);
  mesh.Positions.Reserve(mesh.Positions.count + n);
  if (pointUv.capacity < n || mesh.Positions.capacity < mesh.Positions.count + n) return false;
  for (int i = 0; i < n; ++i) {
    const float x = s.F4(), y = s.F4(), z = s.F4();
    if (!s.ok) break;
    pointUv.items[pointUv.count++] = -1;
    mesh.Positions.items[mesh.Positions.count++] = cVec3(x, y, -z);
  }
  if (!Check(s, LwoId("PNTS"))) return false;
  pointTotal += n;
  return true;
}

bool Reader::VertexMap(int end) {
  Span s(in, end);
  const uint32_t type = s.U4();
  const int dimension = int(s.U2());
  const cStr name = s.S();
  if (!Check(s, LwoId("VMAP"))) return false;
  Logger::Info("    type: %s dim: %d name: %s", LwoIdText(type), dimension, name.c_str());
  if (type == LwoId("TXUV")) {
    if (dimension != 2) return true;
    uvMap = name;
    // Each value takes at least 10 bytes: room for all of them at once.
    mesh.TexCoords.Reserve(mesh.TexCoords.count + (end - in.position) / 10);
    while (s.More()) {
      const uint32_t point = s.VX();
      const float u = s.F4(), v = s.F4();
      if (!s.ok) break;
      if (point >= uint32_t(pointUv.count)) return Damaged(LwoId("VMAP"), "names a point that is not in its layer");
      pointUv.items[point] = mesh.TexCoords.Add(cVec2(u, v));
    }
    return Check(s, LwoId("VMAP"));
  }
  if (dimension > 4) return true;
  cNameId map;
  map.Name = name;
  map.Id = int32_t(type);
  const int m = mesh.VertexMaps.Add(map);
  int count = 0;
  while (s.More()) {
    cVertexMapValue value;
    const uint32_t point = s.VX();
    for (int k = 0; k < dimension; ++k) value.Values[k] = s.F4();
    if (!s.ok) break;
    if (point >= uint32_t(pointUv.count)) return Damaged(LwoId("VMAP"), "names a point that is not in its layer");
    value.Point = int32_t(point) + FirstPoint();
    value.Map = m;
    value.Dimension = dimension;
    mesh.VertexMapValues.Add(value);
    ++count;
  }
  if (!Check(s, LwoId("VMAP"))) return false;
  Logger::Info("    count: %d", count);
  return true;
}

// The polygons and corners of a "POLS" chunk from `at` to `end`, counted before they are read so that the
// stream grows once; a count cut short by the end of the chunk is only an estimate.
void CountPolygons(const byte* d, int at, int end, int64_t& records, int64_t& polygons) {
  records = 0;
  polygons = 0;
  while (at + 2 <= end) {
    const int n = ((d[at] << 8) | d[at + 1]) & 0x3FF;
    at += 2;
    ++polygons;
    if (n >= 3) records += n + 1;
    for (int k = 0; k < n && at < end; ++k) at += d[at] == 0xFF ? 4 : 2;
  }
}

bool Reader::Polygons(int end) {
  Span s(in, end);
  s.U4();  // polygon type: every type is read as faces
  polyStart.Clear();
  const int32_t node = layers.count - 1;
  const int32_t first = FirstPoint();
  int64_t records = 0, polygons = 0;
  if (s.ok) CountPolygons(in.data.items, in.position, end, records, polygons);
  if (polygons > 0 && polygons < 0x7FFFFFFF) polyStart.Reserve(int(polygons));
  if (records > 0 && int64_t(mesh.Polygons.count) + records < 0x7FFFFFFF) {
    const int want = int(mesh.Polygons.count + records);
    if (want > mesh.Polygons.capacity) mesh.Polygons.ResizeForFill(want);
  }
  while (s.More()) {
    const int n = int(s.U2() & 0x3FF);  // the top 6 bits are flags
    if (!s.ok) break;
    if (n < 3) {
      // Points and lines are consumed; their polygon number names no polygon of the mesh.
      polyStart.Add(-1);
      for (int k = 0; k < n; ++k) s.VX();
      continue;
    }
    const int header = mesh.Polygons.Add(cPolyRecord(n, 0, node));
    if (header < 0) return false;
    polyStart.Add(header);
    mesh.Polygons.Reserve(mesh.Polygons.count + n);
    if (mesh.Polygons.capacity < mesh.Polygons.count + n) return false;
    for (int k = 0; k < n; ++k) {
      const uint32_t index = s.VX();
      if (!s.ok) break;
      if (index >= uint32_t(pointUv.count)) return Damaged(LwoId("POLS"), "names a point that is not in its layer");
      mesh.Polygons.items[mesh.Polygons.count++] = cPolyRecord(int32_t(index) + first, pointUv.items[index], -1);
    }
    if (!s.ok) break;
    cPolyRecord* c = mesh.Polygons.items + header + 1;
    for (int a = 0, b = n - 1; a < b; ++a, --b) LwoSwapCorners(c[a], c[b]);
  }
  return Check(s, LwoId("POLS"));
}

bool Reader::CornerMap(int end) {
  Span s(in, end);
  if (s.U4() != LwoId("TXUV")) return Check(s, LwoId("VMAD"));
  if (s.U2() != 2) return Check(s, LwoId("VMAD"));
  const cStr name = s.S();
  if (!Check(s, LwoId("VMAD"))) return false;
  if (!cStrEqual(name.c_str(), uvMap.c_str())) return true;
  const int32_t first = FirstPoint();
  while (s.More()) {
    const uint32_t point = s.VX();
    const uint32_t polygon = s.VX();
    const float u = s.F4(), v = s.F4();
    if (!s.ok) break;
    if (point >= uint32_t(pointUv.count)) return Damaged(LwoId("VMAD"), "names a point that is not in its layer");
    if (polygon >= uint32_t(polyStart.count)) return Damaged(LwoId("VMAD"), "names a polygon that is not in its layer");
    const int t = mesh.TexCoords.Add(cVec2(u, v));
    const int h = polyStart.items[polygon];
    if (h < 0) continue;
    const int32_t position = int32_t(point) + first;
    const int degree = mesh.Polygons.items[h].Degree;
    for (int k = 1; k <= degree; ++k)
      if (mesh.Polygons.items[h + k].Position == position) mesh.Polygons.items[h + k].TexCoord = t;
  }
  return Check(s, LwoId("VMAD"));
}

bool Reader::PolygonTags(int end) {
  Span s(in, end);
  const uint32_t type = s.U4();
  if (!Check(s, LwoId("PTAG"))) return false;
  Logger::Info("    type: %s", LwoIdText(type));
  if (type != LwoId("SURF")) return true;
  while (s.More()) {
    const uint32_t polygon = s.VX();
    const uint32_t tag = s.U2();
    if (!s.ok) break;
    if (polygon >= uint32_t(polyStart.count)) return Damaged(LwoId("PTAG"), "names a polygon that is not in its layer");
    const int h = polyStart.items[polygon];
    if (h >= 0 && h < mesh.Polygons.count) {
      int32_t& material = mesh.Polygons.items[h].Material;
      if (material < kPendingTag) ++pendingTags;
      material = int32_t(tag) + kPendingTag;
    }
  }
  return Check(s, LwoId("PTAG"));
}

bool Reader::Clip(int end) {
  Span s(in, end);
  const uint32_t index = s.U4();
  if (!Check(s, LwoId("CLIP"))) return false;
  while (s.More()) {
    const uint32_t id = s.U4();
    const int length = int(s.U2());
    if (!s.ok) break;
    Logger::Info("    %s : %d", LwoIdText(id), length);
    const int start = in.position;
    if (start + length > end) return Damaged(LwoId("CLIP"), "holds a sub-chunk that runs past its end");
    if (id == LwoId("STIL")) {
      Span sub(in, start + length);
      cNameId clip;
      clip.Name = sub.S();
      if (!sub.ok) return Damaged(LwoId("CLIP"), "holds an unterminated image name");
      clip.Id = int32_t(index);
      clips.Add(clip);
      Logger::Info("texture = %s ID=%d", clip.Name.c_str(), clip.Id);
    }
    SkipSubChunk(start, length, end);
  }
  return Check(s, LwoId("CLIP"));
}

cStr Reader::ImagePath(uint32_t index) {
  cStr drive, folder;
  SplitFolder(fileName.c_str(), drive, folder);
  cStr result;
  for (const cNameId& clip : clips) {
    if (uint32_t(clip.Id) != index) continue;
    const char* path = clip.Name.c_str();
    if (LwoFileExists(path)) {
      result = clip.Name;
      continue;
    }
    result = cStrf("%s%s%s", drive.c_str(), folder.c_str(), path);
    if (LwoFileExists(result.c_str())) continue;
    // A model kept in a folder beside the "Images" folder of its project.
    const int n = folder.Length();
    if (n > 0 && IsSeparator(folder[n - 1]) && clip.Name.Length() >= 6 &&
        cStrEqualNoCase(clip.Name.Left(6).c_str(), "IMAGES")) {
      const cStr rest = clip.Name.Length() > 7 ? clip.Name.Mid(7, clip.Name.Length() - 7) : cStr();
      int cut = n - 1;
      while (cut > 0 && !IsSeparator(folder[cut - 1])) --cut;
      const cStr parent = folder.Left(cut);
      result = cStrf("%s%sImages\\%s", drive.c_str(), parent.c_str(), rest.c_str());
    }
  }
  return result;
}

bool Reader::Block(cMaterial& material, int end) {
  int slot = -1;
  Span s(in, end);
  while (s.More()) {
    const uint32_t id = s.U4();
    const int length = int(s.U2());
    if (!s.ok) break;
    Logger::Info("        %s : %d", LwoIdText(id), length);
    const int start = in.position;
    const int subEnd = start + length;
    if (subEnd > end) return Damaged(LwoId("SURF"), "holds a texture block that runs past its end");
    Span sub(in, subEnd);
    if (id == LwoId("IMAP")) {
      sub.S();  // ordinal
      if (in.position + 6 <= subEnd) {
        const uint32_t headerId = sub.U4();
        const int headerLength = int(sub.U2());
        Logger::Info("            %s : %d", LwoIdText(headerId), headerLength);
        const int headerStart = in.position;
        if (headerId == LwoId("CHAN")) {
          const uint32_t channel = sub.U4();
          if (sub.ok) {
            if (channel == LwoId("COLR") || channel == LwoId("DIFF")) slot = 0;
            if (channel == LwoId("SPEC")) slot = 1;
            Logger::Info("            channel : %s", LwoIdText(channel));
          }
        }
        SkipSubChunk(headerStart, headerLength, subEnd);
      }
    } else if (id == LwoId("IMAG")) {
      const uint32_t image = sub.VX();
      if (sub.ok) {
        Logger::Info("        Image idx: %d", int(image));
        if (slot != -1) {
          const cStr path = ImagePath(image);
          if (!path.IsEmpty()) material.Textures[slot].Name = path;
        }
      }
    }
    if (!sub.ok) return Damaged(LwoId("SURF"), "holds a texture block field that is cut short");
    SkipSubChunk(start, length, end);
  }
  return Check(s, LwoId("SURF"));
}

bool Reader::SurfaceSubChunk(cMaterial& material, uint32_t id, int length, int end) {
  Span s(in, end);
  if (id == LwoId("COLR")) {
    material.Color.r = s.F4();
    material.Color.g = s.F4();
    material.Color.b = s.F4();
  } else if (id == LwoId("DIFF")) {
    const float f = s.F4();
    material.Diffuse.r = material.Diffuse.g = material.Diffuse.b = f;
  } else if (id == LwoId("SPEC")) {
    const float f = s.F4();
    material.Specular.r = material.Specular.g = material.Specular.b = f;
  } else if (id == LwoId("GLOS")) {
    const float f = s.F4();
    material.Gloss.r = material.Gloss.g = material.Gloss.b = f;
  } else if (id == LwoId("REFL")) {
    material.Reflection = s.F4();
  } else if (id == LwoId("TRAN")) {
    material.Transparency = s.F4();
  } else if (id == LwoId("TRNL")) {
    material.Translucency = s.F4();
  } else if (id == LwoId("LUMI")) {
    material.Luminosity = s.F4();
  } else if (id == LwoId("SMAN")) {
    const float angle = s.F4();
    if (s.ok) {
      material.UseLimitAngle = true;
      material.LimitAngle = 3.1415926f - angle;
    }
  } else if (id == LwoId("NODS")) {
    cMaterialChunk chunk;
    chunk.Tag = LwoId("NODS");
    chunk.Data.Assign(in.data.items + in.position, length);
    material.Chunks.Add(chunk);
    cFile graph(cFile::CopyBlock{}, in.data.items + in.position, length, "Untitled");
    LwoNodeRoot root;
    root.Read(graph);
    root.Dump(8);
  } else if (id == LwoId("BLOK")) {
    return Block(material, end);
  }
  return s.ok || Damaged(LwoId("SURF"), "holds a field that is cut short");
}

bool Reader::Surface(int end) {
  Span s(in, end);
  const cStr name = s.S();
  if (!Check(s, LwoId("SURF"))) return false;
  // Polygons tagged with this surface's name take the index the new material is going to have.
  const int32_t index = mesh.Materials.count;
  // Only a polygon still waiting, or one given an index as high as the marks (past 100000 surfaces), needs
  // the walk.
  if (pendingTags > 0 || mesh.Materials.count > kPendingTag) {
    // The tags that name this surface, compared once.
    cList<byte> named(32);
    named.Reserve(tags.count);
    for (int t = 0; t < tags.count; ++t) named.Add(cStrEqual(tags.items[t].c_str(), name.c_str()) ? 1 : 0);
    for (int h = 0; h < mesh.Polygons.count; h += mesh.Polygons.items[h].Degree + 1) {
      cPolyRecord& header = mesh.Polygons.items[h];
      const int32_t tag = header.Material - kPendingTag;
      if (header.Material >= kPendingTag && tag < named.count && named.items[tag]) {
        header.Material = index;
        --pendingTags;
      }
    }
  }
  cMaterial fresh;
  fresh.Name = name;
  mesh.Materials.Add(fresh);
  cMaterial& material = mesh.Materials.items[index];
  Logger::Info("Surface name: %s", name.c_str());
  const cStr source = s.S();
  if (!Check(s, LwoId("SURF"))) return false;
  Logger::Info("Source: %s", source.c_str());
  while (s.More()) {
    const uint32_t id = s.U4();
    const int length = int(s.U2());
    if (!s.ok) break;
    Logger::Info("    %s : %d", LwoIdText(id), length);
    const int start = in.position;
    if (start + length > end) return Damaged(LwoId("SURF"), "holds a sub-chunk that runs past its end");
    if (!SurfaceSubChunk(material, id, length, start + length)) return false;
    SkipSubChunk(start, length, end);
  }
  return Check(s, LwoId("SURF"));
}

bool Reader::Run() {
  const int size = in.data.count;
  while (in.position + 8 <= size) {
    const uint32_t id = SwapBytes32(cFileReadInt(in));
    const uint32_t length = SwapBytes32(cFileReadInt(in));
    const int64_t dataEnd = int64_t(in.position) + length;
    Logger::Info("%s : %d", LwoIdText(id), int(length));
    if (dataEnd > size) return Damaged(id, "runs past the end of the file");
    const int end = int(dataEnd);
    bool ok = true;
    if (id == LwoId("TAGS"))
      ok = Tags(end);
    else if (id == LwoId("LAYR"))
      ok = Layer(end);
    else if (id == LwoId("PNTS"))
      ok = Points(length, end);
    else if (id == LwoId("VMAP"))
      ok = VertexMap(end);
    else if (id == LwoId("POLS"))
      ok = Polygons(end);
    else if (id == LwoId("VMAD"))
      ok = CornerMap(end);
    else if (id == LwoId("PTAG"))
      ok = PolygonTags(end);
    else if (id == LwoId("CLIP"))
      ok = Clip(end);
    else if (id == LwoId("SURF"))
      ok = Surface(end);
    if (!ok) return false;
    // The next chunk starts at an even offset; a missing pad byte at the very end is no damage.
    in.position = int(dataEnd + (length & 1) > size ? size : dataEnd + (length & 1));
  }
  if (pendingTags > 0 || mesh.Materials.count > kPendingTag)
    for (int h = 0; h < mesh.Polygons.count; h += mesh.Polygons.items[h].Degree + 1)
      if (mesh.Polygons.items[h].Material >= kPendingTag) mesh.Polygons.items[h].Material = 0;
  return true;
}

}  // namespace

cMesh* cMeshLwo::Decode(cFile* file) {
  if (!file) return nullptr;
  const char* name = file->name.c_str();
  Logger::Info("Eeading %s", name);
  file->position = 0;
  const byte* d = file->data.items;
  const int size = file->data.count;
  if (size < 12 || std::memcmp(d, "FORM", 4) != 0) {
    cWarning("cMeshLwo::Decode(): File \"%s\" is not an LWO2 file.", name);
    return nullptr;
  }
  if (std::memcmp(d + 8, "LWOB", 4) == 0) {
    platform::MessageBox(kLwoOldFormatText, "Warning", MB_OK);
    return nullptr;
  }
  if (std::memcmp(d + 8, "LWO2", 4) != 0) {
    cWarning("cMeshLwo::Decode(): File \"%s\" is not an LWO2 file.", name);
    return nullptr;
  }
  file->position = 12;
  cMesh* mesh = new cMesh;
  Reader reader(*file, *mesh);
  if (!reader.Run()) {
    cWarning("cMeshLwo::Decode(): File \"%s\" is damaged: %s.", name, reader.problem.c_str());
    delete mesh;
    return nullptr;
  }
  return mesh;
}

}  // namespace comms
