// The LWO2 writer: a cMesh into a whole LWO2 file.
//
// File layout: "FORM", u32 length, "LWO2", then the body: "TAGS" (the material names, so a tag index is a
// material index); per node o: "LAYR", "PNTS", "BBOX", "VMAP" "TXUV", one "VMAP" per vertex map, "POLS",
// "PTAG" "SURF", "PTAG" "PART", "VMAD"; one "CLIP" per texture of slots 0 to 3; one "SURF" per material.
//
// A position belongs to the layer of the last polygon (in stream order) with a corner on it; a polygon is
// written in its node's layer when every corner's position belongs to that layer ("complete"), and its
// polygon number is its rank among the complete polygons of the layer. A position whose corners all carry one
// (u, v) goes into "VMAP"; one whose corners carry different ones goes into "VMAD" for every such corner.
// Every chunk and sub-chunk of odd length is followed by a pad byte (which its length does not count), as the
// reader expects.
#include <cstring>
#include <vector>

#include "comms/LwoNode.h"
#include "comms/cFile.h"
#include "comms/cMesh.h"
#include "comms/cMeshLwo.h"
#include "comms/cMessage.h"

namespace comms {

// Scales the clip index into one byte above 128. The factor starts at 16 and is halved for each
// threshold below n: 16 up to n = 8, 8 up to 16, 4 up to 32, 2 up to 64 and 1 beyond. With n = 6
// and clip 2 the byte is 2 * 16 + 128 = 160; with n = 12 it is 2 * 8 + 128 = 144.
void LwoOrdinal(int n, int clip, cFile& out) {
  int factor = 16;
  for (int t : {8, 16, 32, 64})
    if (t < n) factor /= 2;
  const char ordinal[2] = {static_cast<char>(static_cast<unsigned>(clip * factor + 128) & 0xFF), 0};
  out.Write(ordinal, 2);
}

namespace {

constexpr int kMaxDegree = 1023;  // the polygon count field keeps 10 bits
constexpr int kMaxU16 = 0xFFFF;
// 60 degrees in radians, written when a material sets no limit angle.
constexpr float kSmoothingDefault = 1.0471976f;
constexpr float kPi = 3.1415926f;

// Takes the length of the data just written, not the position in the file: 7 bytes get one pad
// byte, 8 get none. Without it the reader, which steps over the pad after an odd length, would
// start the next chunk one byte late.
void PadOdd(cFile& out, int length) {
  if (length & 1) {
    const char zero = 0;
    out.Write(&zero, 1);
  }
}

void AddChunk(cFile& body, uint32_t id, const cFile& data) {
  LwoWriteChunk32(body, id, data);
  PadOdd(body, data.data.count);
}

// False when the payload does not fit the 16-bit length field. Callers whose payload is a few
// fixed fields ignore the result; those that write names or node graphs must test it.
bool AddSubChunk(cFile& out, uint32_t id, const cFile& data) {
  if (!LwoWriteChunk16(out, id, data)) return false;
  PadOdd(out, data.data.count);
  return true;
}

// The file's numbers are big-endian, hence the swap before each write; Span::Take2 and Take4 are
// the reading side.
void WriteU16(cFile& out, int v) { cFileWriteShort(out, SwapBytes16(uint16_t(v))); }
void WriteU32(cFile& out, uint32_t v) { cFileWriteInt(out, SwapBytes32(v)); }

// Tracks the texture coordinates met on one position. The start value lies far outside normal
// coordinates, so the first real one counts as a change: 0 changes means no coordinate, 1 a single
// shared one, more than 1 differing ones. Corners with (0.5, 0.5), (0.5, 0.5), (0.25, 0.5) give 2.
struct UvState {
  float u = -100000.0f, v = -100000.0f, changes = 0.0f;
};

// State of one save. Run fills the tables through Classify and then the clip numbers; Layer,
// Surface and NodeGraph only read them, so they must not be called earlier. The mesh is held by
// reference and has to outlive the writer.
struct Writer {
  const cMesh& mesh;
  cStr problem;

  std::vector<int32_t> layerOf;                     // per position: its layer, or -1
  std::vector<int32_t> pointNo;                     // per position: its point number in its layer, or -1
  std::vector<UvState> uv;                          // per position
  std::vector<std::vector<int32_t>> layerPoints;    // per layer: its positions in order
  std::vector<std::vector<int32_t>> layerPolygons;  // per layer: headers of its complete polygons in order
  std::vector<std::vector<int32_t>> layerValues;    // per layer: its vertex-map values in list order
  std::vector<int32_t> clip;                        // per material and slot 0..3: the clip index, or 0

  explicit Writer(const cMesh& m) : mesh(m) {}

  // Keeps the first reason only, and returns false so that a caller can refuse and leave in one
  // statement.
  bool Refuse(cStr text) {
    if (problem.IsEmpty()) problem = text;
    return false;
  }
  bool Check();
  void Classify();
  bool Layer(cFile& body, int o);
  bool Surface(cFile& body, int k);
  bool NodeGraph(const cMaterial& material, int k, cFile& payload);
  bool Run(cFile& out);
};

// Validates what the later steps index without checking: Classify and Layer use positions, nodes,
// texture coordinates and map numbers straight from the records. Any new index taken from the mesh
// needs its test here.
bool Writer::Check() {
  const cList<cPolyRecord>& p = mesh.Polygons;
  if (mesh.Nodes.count > kMaxU16 + 1)
    return Refuse(cStrf("%d nodes: LWO2 files hold at most 65536 layers", mesh.Nodes.count));
  for (int h = 0; h < p.count; h += p.items[h].Degree + 1) {
    const cPolyRecord& header = p.items[h];
    // A degree of at least 1 keeps the walk moving forward, and the last corner, record h +
    // Degree, must still lie in the stream. The sum is taken in 64 bits so that a huge degree
    // cannot overflow past the test.
    if (header.Degree < 1 || int64_t(h) + header.Degree >= p.count)
      return Refuse(cStrf("the polygon stream is broken at record %d", h));
    if (header.Degree > kMaxDegree)
      return Refuse(cStrf("a polygon has %d corners: LWO2 files hold at most %d", header.Degree, kMaxDegree));
    // Node -1 is allowed: such a polygon belongs to no layer and is left out by Classify.
    if (header.Node < -1 || header.Node >= mesh.Nodes.count)
      return Refuse(cStrf("polygon record %d names node %d of %d", h, header.Node, mesh.Nodes.count));
    // The index is stored as a 16-bit tag in "PTAG", which sets the upper bound.
    if (header.Material < 0 || header.Material > kMaxU16)
      return Refuse(cStrf("polygon record %d names material %d", h, header.Material));
    for (int c = 1; c <= header.Degree; ++c) {
      const cPolyRecord& corner = p.items[h + c];
      if (corner.Position < 0 || corner.Position >= mesh.Positions.count)
        return Refuse(cStrf("corner record %d names position %d of %d", h + c, corner.Position, mesh.Positions.count));
      // Only the upper bound is tested, because a negative index means that the corner has no
      // texture coordinate.
      if (corner.TexCoord >= mesh.TexCoords.count)
        return Refuse(
            cStrf("corner record %d names texture coordinate %d of %d", h + c, corner.TexCoord, mesh.TexCoords.count));
    }
  }
  for (const cVertexMapValue& v : mesh.VertexMapValues)
    if (v.Point < 0 || v.Point >= mesh.Positions.count || v.Map < 0 || v.Map >= mesh.VertexMaps.count)
      return Refuse(cStrf("a vertex-map value names position %d of map %d", v.Point, v.Map));
  return true;
}

// Builds the per-layer tables in passes that depend on each other: the owner of each position
// first, then point numbers, then complete polygons and texture coordinate changes, last the
// vertex-map values. Check must have passed.
void Writer::Classify() {
  const cList<cPolyRecord>& p = mesh.Polygons;
  const int layers = mesh.Nodes.count;
  layerOf.assign(size_t(mesh.Positions.count), -1);
  // Later polygons overwrite earlier ones. If position 7 is used by a polygon of node 0 and then
  // by one of node 1, it ends in layer 1, and the polygon of node 0 is no longer complete.
  for (int h = 0; h < p.count; h += p.items[h].Degree + 1)
    for (int c = 1; c <= p.items[h].Degree; ++c) layerOf[size_t(p.items[h + c].Position)] = p.items[h].Node;

  layerPoints.assign(size_t(layers), {});
  pointNo.assign(size_t(mesh.Positions.count), -1);
  // Numbers points in ascending position order within their layer: positions 3, 5 and 9 of a layer
  // become points 0, 1 and 2. Layer writes "PNTS" from the same list, so the two must keep the
  // same order.
  for (int i = 0; i < mesh.Positions.count; ++i) {
    const int o = layerOf[size_t(i)];
    if (o < 0) continue;
    pointNo[size_t(i)] = int32_t(layerPoints[size_t(o)].size());
    layerPoints[size_t(o)].push_back(i);
  }

  layerPolygons.assign(size_t(layers), {});
  uv.assign(size_t(mesh.Positions.count), UvState());
  for (int h = 0; h < p.count; h += p.items[h].Degree + 1) {
    const int o = p.items[h].Node;
    if (o < 0) continue;
    bool complete = true;
    for (int c = 1; c <= p.items[h].Degree; ++c) {
      const cPolyRecord& corner = p.items[h + c];
      // The walk goes on after a foreign corner, so the polygon's remaining corners still count
      // towards the texture coordinates of their positions.
      if (layerOf[size_t(corner.Position)] != o) {
        complete = false;
        continue;
      }
      if (corner.TexCoord < 0) continue;
      const cVec2& t = mesh.TexCoords.items[corner.TexCoord];
      UvState& s = uv[size_t(corner.Position)];
      const float du = t.x - s.u, dv = t.y - s.v;
      s.u = t.x;
      s.v = t.y;
      // Compares with the previous corner on this position, by squared distance, so differences up
      // to 1e-10 count as equal.
      if (du * du + dv * dv > 1e-20f) s.changes += 1.0f;
    }
    if (complete) layerPolygons[size_t(o)].push_back(h);
  }

  layerValues.assign(size_t(layers), {});
  for (int i = 0; i < mesh.VertexMapValues.count; ++i) {
    const int o = layerOf[size_t(mesh.VertexMapValues.items[i].Point)];
    // Values on positions that no layer owns are dropped here, which also means that pointNo is
    // valid for each value listed.
    if (o >= 0) layerValues[size_t(o)].push_back(i);
  }
}

// Writes the chunks of one layer. Their order matters to the reader: Polygons copies each point's
// texture coordinate into the corners, so "VMAP" has to precede "POLS", while "PTAG" and "VMAD"
// look polygons up by number and have to follow it.
bool Writer::Layer(cFile& body, int o) {
  const std::vector<int32_t>& points = layerPoints[size_t(o)];
  const std::vector<int32_t>& polygons = layerPolygons[size_t(o)];
  // Numbers start at 0, so a layer may hold one more point than the highest index.
  if (points.size() > size_t(kLwoMaxIndex) + 1)
    return Refuse(cStrf("layer %d has %d points: LWO2 indexes reach 16777215", o, int(points.size())));
  if (polygons.size() > size_t(kLwoMaxIndex) + 1)
    return Refuse(cStrf("layer %d has %d polygons: LWO2 indexes reach 16777215", o, int(polygons.size())));
  const cList<cPolyRecord>& p = mesh.Polygons;

  {
    // Layer number, flags, three pivot floats and the name, in the order Reader::Layer takes them.
    cFile c("Untitled");
    WriteU16(c, o);
    WriteU16(c, 0);
    for (int i = 0; i < 3; ++i) LwoWriteFloat(0.0f, c);
    LwoWriteString(mesh.Nodes.items[o].Name.c_str(), c);
    AddChunk(body, LwoId("LAYR"), c);
  }

  // The box starts inside out, so any ordinary point replaces both ends; a layer without points
  // leaves hi below lo and gets no "BBOX".
  cVec3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  {
    cFile c("Untitled");
    for (int32_t i : points) {
      const cVec3& v = mesh.Positions.items[i];
      // Negating z undoes the reader's negation: (1, 2, 3) is stored as (1, 2, -3). The box is
      // taken from the negated values, so that it agrees with the stored points.
      const cVec3 q(v.x, v.y, -v.z);
      LwoWriteFloat(q.x, c);
      LwoWriteFloat(q.y, c);
      LwoWriteFloat(q.z, c);
      lo = cVec3(q.x < lo.x ? q.x : lo.x, q.y < lo.y ? q.y : lo.y, q.z < lo.z ? q.z : lo.z);
      hi = cVec3(q.x > hi.x ? q.x : hi.x, q.y > hi.y ? q.y : hi.y, q.z > hi.z ? q.z : hi.z);
    }
    AddChunk(body, LwoId("PNTS"), c);
  }
  if (hi.x >= lo.x) {
    cFile c("Untitled");
    for (float f : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}) LwoWriteFloat(f, c);
    AddChunk(body, LwoId("BBOX"), c);
  }

  {
    cFile c("Untitled");
    WriteU32(c, LwoId("TXUV"));
    WriteU16(c, 2);
    // This name ties the maps together: Reader::CornerMap ignores a "VMAD" whose name differs from
    // the "TXUV" map read last, and the surface blocks and the node graph use it too. Change it in
    // all places or in none.
    LwoWriteString("uv-set", c);
    bool any = false;
    for (int32_t i : points) {
      const UvState& s = uv[size_t(i)];
      // Exactly one change means that a single coordinate serves all corners; s.u and s.v then
      // hold it.
      if (s.changes != 1.0f) continue;
      LwoWriteVX(uint32_t(pointNo[size_t(i)]), c);
      LwoWriteFloat(s.u, c);
      LwoWriteFloat(s.v, c);
      any = true;
    }
    if (any) AddChunk(body, LwoId("VMAP"), c);
  }

  {
    // The layer's values grouped by map, maps in list order and values in list order within each.
    const std::vector<int32_t>& values = layerValues[size_t(o)];
    std::vector<std::vector<int32_t>> byMap(size_t(mesh.VertexMaps.count));
    for (int32_t i : values) byMap[size_t(mesh.VertexMapValues.items[i].Map)].push_back(i);
    for (int m = 0; m < mesh.VertexMaps.count; ++m) {
      if (byMap[size_t(m)].empty()) continue;
      // A chunk has one dimension for all its values, so the first value's is used for the whole
      // map, clamped to the four floats a value holds: 7 becomes 4, -1 becomes 0.
      int dimension = mesh.VertexMapValues.items[byMap[size_t(m)].front()].Dimension;
      dimension = dimension < 0 ? 0 : dimension > 4 ? 4 : dimension;
      cFile c("Untitled");
      WriteU32(c, uint32_t(mesh.VertexMaps.items[m].Id));
      WriteU16(c, dimension);
      LwoWriteString(mesh.VertexMaps.items[m].Name.c_str(), c);
      for (int32_t i : byMap[size_t(m)]) {
        const cVertexMapValue& v = mesh.VertexMapValues.items[i];
        LwoWriteVX(uint32_t(pointNo[size_t(v.Point)]), c);
        for (int k = 0; k < dimension; ++k) LwoWriteFloat(v.Values[k], c);
      }
      AddChunk(body, LwoId("VMAP"), c);
    }
  }

  {
    cFile c("Untitled");
    WriteU32(c, LwoId("FACE"));
    for (int32_t h : polygons) {
      const int degree = p.items[h].Degree;
      // Check has limited the degree to 10 bits, so the six flag bits above it stay zero.
      WriteU16(c, degree);
      // Corners go out last to first, matching the reader, which reverses them again: 4, 5, 6 is
      // stored as 6, 5, 4 and read back as 4, 5, 6.
      for (int k = degree; k >= 1; --k) LwoWriteVX(uint32_t(pointNo[size_t(p.items[h + k].Position)]), c);
    }
    AddChunk(body, LwoId("POLS"), c);
  }

  if (!polygons.empty()) {
    for (uint32_t type : {LwoId("SURF"), LwoId("PART")}) {
      cFile c("Untitled");
      WriteU32(c, type);
      // The polygon number is n, its rank in the list that "POLS" was written from. For "SURF" the
      // value is an index into "TAGS"; "PART" carries the same number.
      for (size_t n = 0; n < polygons.size(); ++n) {
        LwoWriteVX(uint32_t(n), c);
        WriteU16(c, p.items[polygons[n]].Material);
      }
      AddChunk(body, LwoId("PTAG"), c);
    }
  }

  {
    cFile c("Untitled");
    WriteU32(c, LwoId("TXUV"));
    WriteU16(c, 2);
    LwoWriteString("uv-set", c);
    bool any = false;
    for (size_t n = 0; n < polygons.size(); ++n) {
      const int32_t h = polygons[n];
      for (int k = 1; k <= p.items[h].Degree; ++k) {
        const cPolyRecord& corner = p.items[h + k];
        // Positions with one coordinate are already covered by "VMAP". Here each corner gets its
        // own entry of point, polygon, u and v.
        if (uv[size_t(corner.Position)].changes <= 1.0f) continue;
        any = true;
        if (corner.TexCoord < 0) continue;
        const cVec2& t = mesh.TexCoords.items[corner.TexCoord];
        LwoWriteVX(uint32_t(pointNo[size_t(corner.Position)]), c);
        LwoWriteVX(uint32_t(n), c);
        LwoWriteFloat(t.x, c);
        LwoWriteFloat(t.y, c);
      }
    }
    if (any) AddChunk(body, LwoId("VMAD"), c);
  }
  return true;
}

// Starts from the graph kept from reading, if there is one, adds the nodes it needs and serializes
// it into payload. The material's own chunks stay unchanged, because the graph is parsed from a
// copy.
bool Writer::NodeGraph(const cMaterial& material, int k, cFile& payload) {
  LwoNodeRoot root;
  for (const cMaterialChunk& chunk : material.Chunks) {
    if (chunk.Tag != LwoId("NODS")) continue;
    cFile kept(cFile::CopyBlock{}, chunk.Data.items, chunk.Data.count, "Untitled");
    root.Read(kept);
  }
  root.AddDefaultNodes();
  root.FindOrAddNode("Surface", material.Name.c_str());
  const cTextureSlot& normalMap = material.Textures[3];
  if (!normalMap.Name.IsEmpty()) {
    if (LwoNodeTree* tag = root.FindOrAddNode("NormalMap", "NormalMap (MRV)")) {
      // Allocated here and handed to the node in one of the two branches below; an early return in
      // between would leak it.
      auto* data = new LwoNodeTree;
      data->Id = LwoId("NDTA");
      const char one[4] = {0, 0, 0, 1};
      static_cast<LwoNodeData*>(data->AppendNew(LwoId("IINY")))->Assign(one, 4);
      auto* image = static_cast<LwoNodeTree*>(data->AppendNew(LwoId("IIMG")));
      auto* clipTree = static_cast<LwoNodeTree*>(image->AppendNew(LwoId("CLIP")));
      static_cast<LwoNodeString*>(clipTree->AppendNew(LwoId("STIL")))->Text = normalMap.Name.c_str();
      const char five[4] = {0, 0, 0, 5};
      static_cast<LwoNodeData*>(data->AppendNew(LwoId("IMAP")))->Assign(five, 4);
      static_cast<LwoNodeString*>(data->AppendNew(LwoId("IUVI")))->Text = "uv-set";
      // A graph written by an earlier save already holds this node's image: replace it rather than stack a
      // second one on every save.
      int replace = -1;
      for (int i = 0; i < tag->Children.NValues; ++i)
        if (tag->Children.Values[i] && tag->Children.Values[i]->Id == LwoId("NDTA")) replace = i;
      if (replace >= 0) {
        // The new data goes in at the index of the removed child, so the order of the node's other
        // children is kept. The parent has to be set by hand, before the insert.
        tag->RemoveAt(replace);
        data->SetParent(&tag->Children);
        tag->Children.Insert(replace, data);
      } else {
        tag->Append(data);
      }
      // Tested first so that saving a graph that already has this link does not add it again.
      if (!root.HasConnection("NormalMap (MRV)", "Normal", material.Name.c_str(), "Normal"))
        root.AddConnection("NormalMap (MRV)", "Normal", material.Name.c_str(), "Normal");
    }
  }
  if (!root.Write(payload)) return Refuse(cStrf("the node graph of material %d has a chunk above 65535 bytes", k));
  return true;
}

bool Writer::Surface(cFile& body, int k) {
  const cMaterial& material = mesh.Materials.items[k];
  cFile c("Untitled");
  // The name must equal the material's entry in "TAGS", since the reader matches polygons to
  // surfaces by comparing the two. The string after it is the source, which Reader::Surface reads
  // next.
  LwoWriteString(material.Name.c_str(), c);
  LwoWriteString("", c);
  auto scalar = [&](uint32_t id, float value) {
    cFile s("Untitled");
    LwoWriteFloat(value, s);
    // These fields end in an envelope index, where 0 means none; "SMAN" is a bare angle. The
    // payload is thus 6 bytes, or 4 for "SMAN".
    if (id != LwoId("SMAN")) WriteU16(s, 0);
    AddSubChunk(c, id, s);
  };
  // The inverse of the reader's conversion: a LimitAngle of 2.0 is stored as 1.1415926 and comes
  // back as 2.0.
  scalar(LwoId("SMAN"), material.UseLimitAngle ? kPi - material.LimitAngle : kSmoothingDefault);
  {
    cFile s("Untitled");
    LwoWriteFloat(material.Color.r, s);
    LwoWriteFloat(material.Color.g, s);
    LwoWriteFloat(material.Color.b, s);
    WriteU16(s, 0);
    AddSubChunk(c, LwoId("COLR"), s);
  }
  // The format has one number where the material has three channels. Green stands for all of them;
  // the reader copies the number into all three.
  scalar(LwoId("DIFF"), material.Diffuse.g);
  scalar(LwoId("SPEC"), material.Specular.g);
  scalar(LwoId("LUMI"), material.Luminosity);
  scalar(LwoId("REFL"), material.Reflection);
  scalar(LwoId("TRAN"), material.Transparency);
  scalar(LwoId("TRNL"), material.Translucency);
  scalar(LwoId("GLOS"), material.Gloss.g);
  scalar(LwoId("BUMP"), material.Bump);

  // Only the colour and specular slots become blocks; the normal map reaches the surface through
  // the node graph.
  for (int slot = 0; slot < 2; ++slot) {
    const int index = clip[size_t(k * 4 + slot)];
    if (!index) continue;
    cFile block("Untitled");
    {
      cFile imap("Untitled");
      LwoOrdinal(3 * mesh.Materials.count, index, imap);
      cFile chan("Untitled");
      // The channel has to come before "IMAG": Reader::Block picks the texture slot from it and
      // ignores an image met while no slot is known.
      WriteU32(chan, slot == 0 ? LwoId("COLR") : LwoId("SPEC"));
      AddSubChunk(imap, LwoId("CHAN"), chan);
      AddSubChunk(block, LwoId("IMAP"), imap);
    }
    {
      cFile imag("Untitled");
      LwoWriteVX(uint32_t(index), imag);
      AddSubChunk(block, LwoId("IMAG"), imag);
    }
    {
      cFile proj("Untitled");
      WriteU16(proj, 5);
      AddSubChunk(block, LwoId("PROJ"), proj);
    }
    {
      cFile vmap("Untitled");
      LwoWriteString("uv-set", vmap);
      AddSubChunk(block, LwoId("VMAP"), vmap);
    }
    AddSubChunk(c, LwoId("BLOK"), block);
  }

  cFile graph("Untitled");
  if (!NodeGraph(material, k, graph)) return false;
  // Unlike the fixed fields above, the graph can outgrow a 16-bit length even when each chunk
  // inside it fits, so this result is tested.
  if (!AddSubChunk(c, LwoId("NODS"), graph))
    return Refuse(cStrf("the node graph of material %d is above 65535 bytes", k));
  AddChunk(body, LwoId("SURF"), c);
  return true;
}

// Builds the complete file in memory and writes to out only in the last step, so a refusal at any
// earlier point leaves out untouched.
bool Writer::Run(cFile& out) {
  if (!Check()) return false;
  Classify();

  clip.assign(size_t(mesh.Materials.count) * 4, 0);
  // Numbers start at 1 because 0 marks a slot without a texture. If material 0 uses slots 0 and 3
  // and material 1 uses slot 0, then clip[0] = 1, clip[3] = 2 and clip[4] = 3.
  int next = 1;
  for (int k = 0; k < mesh.Materials.count; ++k)
    for (int slot = 0; slot < 4; ++slot)
      if (!mesh.Materials.items[k].Textures[slot].Name.IsEmpty()) clip[size_t(k * 4 + slot)] = next++;
  if (next - 1 > int(kLwoMaxIndex)) return Refuse(cStrf("%d textures: LWO2 clip indexes reach 16777215", next - 1));

  cFile body("Untitled");
  {
    cFile c("Untitled");
    for (const cMaterial& m : mesh.Materials) LwoWriteString(m.Name.c_str(), c);
    AddChunk(body, LwoId("TAGS"), c);
  }
  for (int o = 0; o < mesh.Nodes.count; ++o)
    if (!Layer(body, o)) return false;
  // Clips must precede the surfaces: the reader resolves an image index against the clips read so
  // far. A texture used twice gets two clips, as each slot has its own number.
  for (int k = 0; k < mesh.Materials.count; ++k)
    for (int slot = 0; slot < 4; ++slot) {
      const int index = clip[size_t(k * 4 + slot)];
      if (!index) continue;
      cFile still("Untitled");
      LwoWriteString(mesh.Materials.items[k].Textures[slot].Name.c_str(), still);
      cFile c("Untitled");
      WriteU32(c, uint32_t(index));
      if (!AddSubChunk(c, LwoId("STIL"), still))
        return Refuse(cStrf("the texture name of material %d, slot %d is above 65535 bytes", k, slot));
      AddChunk(body, LwoId("CLIP"), c);
    }
  // Surfaces come after the layers because the reader gives polygons their material when it meets
  // the surface, and only to those already tagged.
  for (int k = 0; k < mesh.Materials.count; ++k)
    if (!Surface(body, k)) return false;

  cFile file("Untitled");
  WriteU32(file, LwoId("FORM"));
  // The length counts the "LWO2" word as well as the body: a body of 100 bytes gives 104, in a
  // file of 112 bytes.
  WriteU32(file, uint32_t(body.data.count + 4));
  WriteU32(file, LwoId("LWO2"));
  file.Write(body.data.items, body.data.count);
  out.Write(file.data.items, file.data.count);
  return true;
}

}  // namespace

// A null mesh or file gives false without a warning; a refused mesh is reported with the first
// reason found.
bool cMeshLwo::Encode(const cMesh* mesh, cFile* file) {
  if (!mesh || !file) return false;
  Writer writer(*mesh);
  if (!writer.Run(*file)) {
    cWarning("cMeshLwo::Encode(): Can't write \"%s\": %s.", file->name.c_str(), writer.problem.c_str());
    return false;
  }
  return true;
}

}  // namespace comms
