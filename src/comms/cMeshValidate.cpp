// Validation of an exchange mesh and the operations that reshape its polygon stream.
//
// Every walk of the stream follows the headers' Degree and stops at a header whose Degree is negative or
// whose corners would run past the end of the stream (that header is no polygon), so a malformed stream
// never loops or overruns. Validate reports such a header instead.
#include <cstring>

#include "comms/cMesh.h"
#include "comms/cMessage.h"

namespace comms {

namespace {

// Both ends included; the bound is the float 1e30.
bool InRange(const float* v, int n) {
  // Comparisons with NaN are false, so a NaN passes this test. Validate therefore runs the finite
  // check on each value before calling it.
  for (int i = 0; i < n; ++i)
    if (v[i] < -cVec3Huge.x || v[i] > cVec3Huge.x) return false;
  return true;
}

// The record after polygon h's corners, or -1 when h holds no complete polygon.
int NextHeader(const cList<cPolyRecord>& s, int h) {
  // Held in 64 bits so that h + degree can't wrap for a huge Degree. With 4 records, h = 0 and
  // Degree 3, the last corner is record 3, which fits, and the result is 4, equal to count, which
  // ends the caller's walk. Degree 0 gives h + 1, so a walk moves forward on every valid header.
  const int64_t degree = s.items[h].Degree;
  if (degree < 0 || h + degree >= s.count) return -1;
  return static_cast<int>(h + degree + 1);
}

cStr FormatHeader(const cPolyRecord& r) {
  const int32_t v[3] = {r.Degree, r.Material, r.Node};
  return cFormatInts(v, 3, " ");
}

}  // namespace

// Stops at the first fault, so a mesh with several reports just one. With verbose off the result
// is the same but nothing is printed.
bool cMesh::Validate(bool verbose) const {
  if (verbose) cMessage("Validating mesh \"%s\"...", Name.c_str());
  auto fail = [verbose](const cStr& text) {
    if (verbose) cWarning("%s", text.c_str());
    return false;
  };
  for (int i = 0; i < Positions.count; ++i) {
    const cVec3& p = Positions.items[i];
    if (!cVec3IsFinite(&p.x)) return fail(cStrf("Position at index %d = { %s } has NaN.", i, p.Format(2).c_str()));
    if (!InRange(&p.x, 3))
      return fail(cStrf("Position at index %d = { %s } is out of infinity.", i, p.Format(2).c_str()));
  }
  for (int i = 0; i < TexCoords.count; ++i) {
    const cVec2& t = TexCoords.items[i];
    if (!cVec2IsFinite(&t.x))
      return fail(cStrf("Texture coordinate at index %d = { %s } has NaN.", i, t.Format(2).c_str()));
    if (!InRange(&t.x, 2))
      return fail(cStrf("Texture coordinate at index %d = { %s } is out of infinity.", i, t.Format(2).c_str()));
  }
  // The counts must agree only when both lists are filled; a mesh with normals and no tangents
  // passes.
  if (Normals.count > 0 && Tangents.count > 0 && Normals.count != Tangents.count)
    return fail(cStrf("Number of normals = %d is not equal number of tangents = %d.", Normals.count, Tangents.count));
  for (int i = 0; i < Normals.count; ++i) {
    const cVec3& n = Normals.items[i];
    if (!cVec3IsFinite(&n.x)) return fail(cStrf("Normal at index %d = { %s } has NaN.", i, n.Format(2).c_str()));
    if (!InRange(&n.x, 3))
      return fail(cStrf("Normal at index %d = { %s } is out of infinity.", i, n.Format(2).c_str()));
  }
  for (int i = 0; i < Tangents.count; ++i) {
    const cVec3& t = Tangents.items[i].Tangent;
    const cVec3& b = Tangents.items[i].Bitangent;
    if (!cVec3IsFinite(&t.x)) return fail(cStrf("Tangent at index %d = { %s } has NaN.", i, t.Format(2).c_str()));
    if (!cVec3IsFinite(&b.x)) return fail(cStrf("BiTangent at index %d = { %s } has NaN.", i, b.Format(2).c_str()));
    if (!InRange(&t.x, 3))
      return fail(cStrf("Tangent at index %d = { %s } is out of infinity.", i, t.Format(2).c_str()));
    if (!InRange(&b.x, 3))
      return fail(cStrf("BiTangent at index %d = { %s } is out of infinity.", i, b.Format(2).c_str()));
  }
  // A corner's Normal indexes both lists. By now they are equal in length or one is empty, so the
  // larger count is the bound for whichever is present.
  const int normalBound = Normals.count > Tangents.count ? Normals.count : Tangents.count;
  const cList<cPolyRecord>& s = Polygons;
  for (int h = 0, p = 0; h < s.count; ++p) {
    const cPolyRecord& header = s.items[h];
    const int n = header.Degree;
    if (n < 3) return fail(cStrf("Polygon %d = { %s } has degree less than 3.", p, FormatHeader(header).c_str()));
    // Material 0 is accepted even when Materials is empty; any other index must exist in the list.
    if (header.Material != 0 && (header.Material < 0 || header.Material >= Materials.count))
      return fail(cStrf("Polygon %d = { %s } has material index out of available %d.", p, FormatHeader(header).c_str(),
                        Materials.count));
    for (int j = 0; j < n; ++j) {
      // The end of the stream is tested before each corner is read. In a truncated polygon the
      // corners that do exist are checked first, so a bad index among them is what gets reported.
      const int64_t at = static_cast<int64_t>(h) + 1 + j;
      if (at >= s.count) return fail(cStrf("Polygon %d has less than declared number of indices = %d.", p, n));
      const cPolyRecord& c = s.items[at];
      if (c.Position < 0 || c.Position >= Positions.count)
        return fail(
            cStrf("Polygon %d has position index %d that is out of available %d.", p, c.Position, Positions.count));
      // A negative index means the corner has none; 0 is accepted when the mesh has none at all.
      if (c.TexCoord >= TexCoords.count && !(c.TexCoord == 0 && TexCoords.count == 0))
        return fail(cStrf("Polygon %d has texture coordinate index %d that is out of available %d.", p, c.TexCoord,
                          TexCoords.count));
      if (c.Normal >= normalBound && !(c.Normal == 0 && normalBound == 0))
        return fail(cStrf("Polygon %d has normal index %d that is out of available %d.", p, c.Normal, normalBound));
    }
    // Every corner was found inside the stream, so h lands at most on count.
    h += n + 1;
  }
  return true;
}

// Counts headers of any degree, including 0 to 2, which Validate rejects and TriangulatePolygons
// drops.
int cMesh::GetPolygonCount() const {
  int n = 0;
  for (int h = 0; h < Polygons.count && (h = NextHeader(Polygons, h)) >= 0;) ++n;
  return n;
}

bool cMesh::IsTriangulated() const {
  for (int h = 0; h < Polygons.count;) {
    const int next = NextHeader(Polygons, h);
    if (next < 0) break;
    if (Polygons.items[h].Degree != 3) return false;
    h = next;
  }
  return true;
}

// `out` must not be this mesh's own Polygons, because it is emptied before the stream is read.
void cMesh::TriangulatePolygons(cList<cPolyRecord>& out) const {
  out.Clear();
  const cList<cPolyRecord>& s = Polygons;
  for (int h = 0; h >= 0 && h < s.count;) {
    const int next = NextHeader(s, h);
    if (next < 0) break;
    const cPolyRecord header = s.items[h];
    const int n = header.Degree;
    if (n >= 3) {
      // A polygon of n corners gives n - 2 triangles of four records each, so a quad takes 8.
      out.Reserve(out.count + 4 * (n - 2));
      // A fan around the first corner: degree 5 gives corners 1 2 3, 1 3 4 and 1 4 5. Corner order
      // is kept, so the triangles wind like the polygon, and the records are copied whole with
      // their texture coordinate and normal indices.
      for (int k = 1; k + 1 < n; ++k) {
        // Each triangle keeps the polygon's material and node.
        out.Add(cPolyRecord(3, header.Material, header.Node));
        out.Add(s.items[h + 1]);
        out.Add(s.items[h + 1 + k]);
        out.Add(s.items[h + 2 + k]);
      }
    }
    h = next;
  }
}

void cMesh::Triangulate() {
  // A polygon of degree below 3 also fails this test, so it causes a rebuild that leaves it out.
  if (IsTriangulated()) return;
  cList<cPolyRecord> triangles(32);
  TriangulatePolygons(triangles);
  Polygons = triangles;
  triangles.Free();
}

void cMesh::FlipPolygons() {
  cList<cPolyRecord>& s = Polygons;
  for (int h = 0; h >= 0 && h < s.count;) {
    const int next = NextHeader(s, h);
    if (next < 0) break;
    const int n = s.items[h].Degree;
    // Reverses the corners behind the header, which stays in place. For n = 5 the swaps are 1 with
    // 5 and 2 with 4, and corner 3 stays. Normals are not changed.
    for (int i = 0; i < n / 2; ++i) cSwapPolyRecords(s.items[h + 1 + i], s.items[h + n - i]);
    h = next;
  }
}

cMesh& cMesh::CalcNormals() {
  Normals.count = 0;
  if (Positions.count == 0) return *this;
  Normals.Resize(Positions.count);
  // If the list didn't get the room, the mesh is left with no normals and its corners unchanged.
  if (Normals.capacity < Positions.count) return *this;
  Normals.count = Positions.count;
  for (int i = 0; i < Normals.count; ++i) Normals.items[i] = cVec3Zero;
  cList<cPolyRecord>& s = Polygons;
  for (int h = 0; h >= 0 && h < s.count;) {
    const int next = NextHeader(s, h);
    if (next < 0) break;
    const int n = s.items[h].Degree;
    // Normals run parallel to Positions, so corners that share a position share one summed normal;
    // equal positions stored twice get separate ones.
    for (int j = 1; j <= n; ++j) s.items[h + j].Normal = s.items[h + j].Position;
    if (n >= 3) {
      const int a = s.items[h + 1].Position, b = s.items[h + 2].Position, c = s.items[h + 3].Position;
      const int count = Positions.count;
      // The indices are checked here so that a mesh that hasn't passed Validate can't cause reads
      // or writes outside the lists.
      if (a >= 0 && a < count && b >= 0 && b < count && c >= 0 && c < count) {
        // Unnormalised: larger faces weigh more.
        cVec3 face;
        cVec3Cross(face, Positions.items[b] - Positions.items[a], Positions.items[c] - Positions.items[a]);
        Normals.items[a] += face;
        Normals.items[b] += face;
        Normals.items[c] += face;
      }
    }
    h = next;
  }
  // A position that no face contributed to still has a zero sum, which has no direction, so it
  // takes the Z axis.
  for (int i = 0; i < Normals.count; ++i) Normals.items[i].NormalizeOr(cVec3AxisZ);
  return *this;
}

// Materials and Chains are not touched here; chain nodes are released by FreeChains.
cMesh& cMesh::Clear() {
  Positions.Clear();
  TexCoords.Clear();
  Normals.Clear();
  Tangents.Clear();
  Polygons.Clear();
  Name = "";
  return *this;
}

void cMesh::FreeChains() {
  for (cChainNode* head : Chains) {
    while (head) {
      // Next is read before the node is deleted. Each node must come from new and belong to one
      // chain only, or it would be deleted twice.
      cChainNode* next = head->Next;
      delete head;
      head = next;
    }
  }
  // The entries still hold the deleted heads at this point, so the list has to be emptied too.
  Chains.Free();
}

}  // namespace comms
