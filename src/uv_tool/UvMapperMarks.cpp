// The marks record of the mapper: the user's cluster seeds, the cluster list and the seam set (layout at the
// top of UvMapper.h). The reader checks every count against the bytes present and every index against the
// mapper before it changes anything.
#include <cstring>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "model/PolyMesh.h"
#include "uv_tool/UnwrapJob.h"
#include "uv_tool/UvMapper.h"

namespace {

uint32_t U32At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct SeamEntry {
  uint32_t low, high, value;
};

}  // namespace

void UvMapper::WriteMarks(BinStream& out) {
  CancelJobResult();
  out.WriteDWORD(kMarksTag);
  out.WriteDWORD(uint32_t(UserSeeds));
  out.WriteDWORD(uint32_t(Clusters.GetAmount()));
  for (int32_t i = 0; i < Clusters.GetAmount(); ++i) {
    out.WriteDWORD(uint32_t(Clusters.Values[i].Seed));
    out.WriteDWORD(uint32_t(Clusters.Values[i].Id));
  }
  // The seam set packed as a block: its entries in bucket order, 12 bytes each, after their count.
  std::vector<SeamEntry> entries;
  UvEdgeTable::Cursor c;
  Seams.FindAll(c);
  for (int32_t i; (i = Seams.NextIndex(c)) >= 0;) {
    auto* el = Seams.GetElement(i);
    entries.push_back(SeamEntry{el->key.k1, el->key.k2, uint32_t(el->value)});
  }
  out.WriteDWORD(uint32_t(12 * entries.size() + 4));
  out.WriteDWORD(uint32_t(entries.size()));
  for (const SeamEntry& e : entries) {
    out.WriteDWORD(e.low);
    out.WriteDWORD(e.high);
    out.WriteDWORD(e.value);
  }
}

bool UvMapper::ReadMarks(BinStream& in) {
  CancelJobResult();
  auto remaining = [&] { return int64_t(in.Size()) - int64_t(in.GetReadPos()); };
  if (remaining() < 4) return false;
  const uint32_t tag = in.ReadDWORD();
  uint32_t users = 0;
  std::vector<UvCluster> clusters;
  if (tag == kMarksTag) {
    if (remaining() < 8) return false;
    users = in.ReadDWORD();
    const uint32_t n = in.ReadDWORD();
    if (int64_t(n) > remaining() / 8 || n > uint32_t(PolygonCount()) || users > n) return false;
    clusters.resize(n);
    for (UvCluster& c : clusters) {
      const uint32_t seed = in.ReadDWORD(), id = in.ReadDWORD();
      if (seed >= uint32_t(PolygonCount()) || id < 1 || id > n) return false;
      c.Seed = int32_t(seed);
      c.Id = int32_t(id);
    }
  }
  if (remaining() < 4) return false;
  const uint32_t s = in.ReadDWORD();
  if (s < 4 || (s - 4) % 12 != 0 || int64_t(s) > remaining()) return false;
  std::vector<uint8_t> block(s);
  if (in.Read(block.data(), int32_t(s)) != int32_t(s)) return false;
  const uint32_t m = U32At(block.data());
  if (m != (s - 4) / 12) return false;
  std::vector<SeamEntry> seams(m);
  for (uint32_t k = 0; k < m; ++k) {
    const uint8_t* p = block.data() + 4 + 12 * size_t(k);
    SeamEntry& e = seams[k];
    e = SeamEntry{U32At(p), U32At(p + 4), U32At(p + 8)};
    if (e.low >= e.high || e.high >= uint32_t(VertexCount())) return false;
  }

  FreeClusterResults();
  Clusters.Free();
  for (const UvCluster& c : clusters) Clusters.Add(c);
  UserSeeds = int32_t(users);
  Seams.Clear();
  for (const SeamEntry& e : seams) Seams.Add(UniKey2<>(e.low, e.high), int32_t(e.value));
  Recluster();
  PickRecord.Vertex = PickRecord.Polygon = PickRecord.RayPolygon = -1;
  PickRecord.EdgeLow = PickRecord.EdgeHigh = -1;
  return true;
}
