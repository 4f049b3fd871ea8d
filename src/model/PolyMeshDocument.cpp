// The document file ".mvn".
//
// Layout (little-endian): header u32 tag "MESH" (0x4D455348, bytes 48 53 45 4D), u32 version 1; then
// blocks {u32 tag, u32 size, size bytes} to the end of the file. A tag is a u32 whose value spells four
// characters read most-significant byte first, so its bytes on disk are reversed. The writer emits "RNDR",
// "LR01", "MTLS", "MTEX", "OBJS", "SUBD", "VMAP", "VMTP", "POS0", "SAR6" and the tools' own blocks.
// XML blocks hold the class engine's text of a reflected list with its terminating zero.
//
// Surface "SAR6": u32 0; u32 faces (unused by the reader); u32 Nc, Nv, Nn; Nc corners of 48 bytes; Nn
// normals; Nv vertices of 20 bytes; u32 s1 + the dump of Faces; u32 s2 + the dump of PolyCorners (dump:
// u32 n, n pairs {u32 face, u32 corner} in whole-table cursor order); u32 F; per face: byte Level, i32
// NbrU0, NbrU1, NbrV0, NbrV1, u16 GridW, u16 GridH, u32 SubObject (bit 31: hidden), u32 Material, f32
// ExportCoef, GridW x GridH samples {f32 freeze value, 3 f32 BaseNormal}, u32 K, K x {u32 LayerID, texels {u32
// Color, 3 f32 Displacement, f32 Weight}}. Older layouts ("SURF", "SUR1" .. "SUR9", "SAR5") are read too.
//
// Reading never trusts the file: the document is read into a second model, every count is checked against
// the bytes left (SUBD, VMAP, POS0 and tool blocks against their block size), every index and grid against
// what it refers to, and only a document read whole replaces the open model. Blocks other than SUBD, VMAP,
// POS0, the tools' and unknown ones are read by their own fields, which must end where the block's size
// says; a surface block may carry an inexact size (older documents do) as long as a known block or the end
// of the file follows its fields. A document without a surface (one cut at a block boundary) is refused,
// and every refusal says at which byte the reading stopped. An unknown block is skipped by its size, with
// one warning; a block whose name is not four letters or digits is damage and refused.
//
// Saving the document clears the "changed since saved" state; saving a recovery copy (the autosave, the
// crash copy) does not (RecoveryCopies.h).
//
// Saving goes through the class engine's writer, which writes a temporary file beside the target and
// renames it over the target only when every write succeeded; a document too large for the format's 32-bit
// sizes is refused before anything is written.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "comms/cFile.h"
#include "ClassEngine/BinStream.h"
#include "ClassEngine/XmlNode.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "model/DocumentFile.h"
#include "model/FaceBuffers.h"
#include "model/LayerDisplacements.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "model/RecoveryCopies.h"
#include "model/ShowProgress.h"
#include "platform/win/MessageBox.h"

namespace {

constexpr uint32_t Tag(const char* s) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

int64_t g_writeFaultAfter = -1;

// The document writer: the class engine's buffered writer on the path, with a fault that tests can inject.
class DocumentFileWriter : public FILE_WriteBinStream {
 public:
  explicit DocumentFileWriter(const char* path) : FILE_WriteBinStream(path) {}
  void Write(const void* data, int32_t n) override {
    if (g_writeFaultAfter >= 0 && int64_t(Size()) + n > g_writeFaultAfter) failed_ = true;
    FILE_WriteBinStream::Write(data, n);
  }
};

void PutU32(BinStream& out, uint32_t v) { out.WriteDWORD(v); }
void PutF32(BinStream& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  out.WriteDWORD(v);
}

template <class List>
std::string ListXml(List& list) {
  XmlNode node;
  list.Save(&node, &list, nullptr);
  DString text;
  node.Write(text, 0);
  return std::string(text.buf ? text.buf : "");
}

void PutXmlBlock(BinStream& out, uint32_t tag, const std::string& xml, bool withLayerId, int32_t layerId) {
  const uint32_t L = uint32_t(xml.size() + 1);
  PutU32(out, tag);
  PutU32(out, L + (withLayerId ? 8 : 4));
  if (withLayerId) PutU32(out, uint32_t(layerId));
  PutU32(out, L);
  out.Write(xml.c_str(), int32_t(L));
}

// ---- reading ----

struct Reader {
  const uint8_t* data;
  int64_t size;
  int64_t pos = 0;

  int64_t Left() const { return size - pos; }
  bool Has(int64_t n) const { return n >= 0 && n <= Left(); }
  uint32_t U32() {
    uint32_t v = 0;
    if (Has(4)) std::memcpy(&v, data + pos, 4);
    pos += 4;
    return v;
  }
  uint16_t U16() {
    uint16_t v = 0;
    if (Has(2)) std::memcpy(&v, data + pos, 2);
    pos += 2;
    return v;
  }
  uint8_t U8() {
    uint8_t v = Has(1) ? data[pos] : 0;
    pos += 1;
    return v;
  }
  float F32() {
    float f = 0;
    if (Has(4)) std::memcpy(&f, data + pos, 4);
    pos += 4;
    return f;
  }
  void Bytes(void* to, int64_t n) {
    if (Has(n)) std::memcpy(to, data + pos, size_t(n));
    pos += n;
  }
};

struct Failure {
  std::string text;
};

[[noreturn]] void Fail(const std::string& text) { throw Failure{text}; }

void Need(Reader& r, int64_t n, const char* what) {
  if (!r.Has(n)) Fail(std::string("the document ends inside ") + what);
}

// The range of layer IDs the model ever gives a layer.
constexpr int32_t kMaxLayerId = PolyMesh::kMaxLayerId;
// Render targets are square powers of two up to this size.
constexpr uint32_t kMaxRenderSize = 16384;

std::string ReadXmlText(Reader& r, const char* what) {
  Need(r, 4, what);
  uint32_t L = r.U32();
  Need(r, L, what);
  std::string text(reinterpret_cast<const char*>(r.data + r.pos), size_t(L));
  r.pos += L;
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

template <class List>
void LoadList(List& list, const std::string& text) {
  list.DeleteElements();
  if (text.empty()) return;
  XmlNode node;
  if (node.Parse(text.c_str()) <= 0) return;  // the class engine reports XML errors; the list stays empty
  LoadErrors errors;
  list.Load(&node, &list, &errors, nullptr);
  if (errors.Text.buf && *errors.Text.buf) Logger::Warning("%s", errors.Text.buf);
  // A list slot may be null after a damaged element: keep only real elements.
  int32_t kept = 0;
  for (int32_t i = 0; i < list.GetAmount(); ++i)
    if (list.Values[i]) list.Values[kept++] = list.Values[i];
  list.NValues = kept;
}

std::string FileTitle(const char* path) {
  std::string p = path ? path : "";
  size_t slash = p.find_last_of("\\/");
  if (slash != std::string::npos) p = p.substr(slash + 1);
  size_t dot = p.find_last_of('.');
  if (dot != std::string::npos) p = p.substr(0, dot);
  return p;
}

}  // namespace

void SetDocumentWriteFaultForTests(int64_t afterBytes) { g_writeFaultAfter = afterBytes; }

// ---------------------------------------------------------------------------------------------------------
// Writing

namespace {
int64_t SurfaceBlockSize(PolyMesh& m) {
  int64_t size = 4 * 5 + int64_t(m.Corners.GetAmount()) * int64_t(kStoredCornerBytes) +
                 int64_t(m.Normals.GetAmount()) * 12 + int64_t(m.Vertices.GetAmount()) * 20;
  const int64_t faceEntries = m.Faces.EntryCount();
  const int64_t polyEntries = m.PolyCorners.EntryCount();  // read flat where the lists are held flat
  size += 4 + 4 + faceEntries * 8 + 4 + 4 + polyEntries * 8 + 4;
  // Each grid side is written as a u16: the record holds no longer one.
  static_assert(std::is_same_v<decltype(FaceRecord::GridW), uint16_t> &&
                std::is_same_v<decltype(FaceRecord::GridH), uint16_t>);
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    const int64_t n = r.Samples ? int64_t(r.GridW) * r.GridH : 0;
    size += 1 + 16 + 4 + 4 + 4 + 4 + n * 16 + 4 + int64_t(r.Layers.GetAmount()) * (4 + n * 20);
  }
  return size;
}
}  // namespace

bool PolyMesh::WriteDocument(BinStream& out, std::string* error) {
  RegisterModelClasses();
  const int64_t surface = SurfaceBlockSize(*this);
  const int64_t fixed = int64_t(OrigPositions.GetAmount()) * 12 + int64_t(CornerParents.GetAmount()) * 12;
  if (surface + fixed > int64_t(INT32_MAX) - (64 << 20)) {
    if (error) *error = "the model is too large for a document file";
    return false;
  }
  PutU32(out, Tag("MESH"));
  PutU32(out, 1);
  PutU32(out, Tag("RNDR"));
  PutU32(out, 8);
  // A model whose render targets were never made (no device yet) stores the default size.
  PutU32(out, uint32_t(RenderTexW > 0 ? RenderTexW : 2048));
  PutU32(out, uint32_t(RenderTexH > 0 ? RenderTexH : 2048));
  PutXmlBlock(out, Tag("LR01"), ListXml(Layers), true, CurrentLayerID);
  PutXmlBlock(out, Tag("MTLS"), ListXml(Materials), false, 0);
  {
    MemoryBinStream mtex;
    PutU32(mtex, uint32_t(Materials.GetAmount()));
    for (int32_t i = 0; i < Materials.GetAmount(); ++i) {
      comms::cFile file("Untitled");
      Materials.Values[i]->Mtl.Write(file);
      PutU32(mtex, uint32_t(file.data.count));
      mtex.Write(file.data.items, file.data.count);
    }
    PutU32(out, Tag("MTEX"));
    PutU32(out, uint32_t(mtex.Size()));
    out.Write(mtex.GetData(), mtex.Size());
  }
  PutXmlBlock(out, Tag("OBJS"), ListXml(SubObjects), false, 0);
  PutU32(out, Tag("SUBD"));
  PutU32(out, uint32_t(CornerParents.GetAmount() * 12));
  {
    // In pieces, as the list keeps its records packed.
    constexpr int32_t kPiece = 4096;
    uint8_t piece[kPiece * 12];
    for (int32_t first = 0; first < CornerParents.GetAmount(); first += kPiece) {
      const int32_t n = std::min(kPiece, CornerParents.GetAmount() - first);
      CornerParents.CopyStored(first, n, piece);
      out.Write(piece, n * 12);
    }
  }
  {
    std::vector<uint8_t> dump;
    VertexMapValues.Save(dump);
    PutU32(out, Tag("VMAP"));
    PutU32(out, uint32_t(dump.size()));
    out.Write(dump.data(), int32_t(dump.size()));
  }
  PutXmlBlock(out, Tag("VMTP"), ListXml(VMapTypes), false, 0);
  PutU32(out, Tag("POS0"));
  PutU32(out, uint32_t(OrigPositions.GetAmount() * 12));
  out.Write(OrigPositions.Values, OrigPositions.GetAmount() * 12);

  PutU32(out, Tag("SAR6"));
  PutU32(out, uint32_t(surface));
  const int32_t F = FaceRecords.GetAmount();
  PutU32(out, 0);
  PutU32(out, uint32_t(F));
  PutU32(out, uint32_t(Corners.GetAmount()));
  PutU32(out, uint32_t(Vertices.GetAmount()));
  PutU32(out, uint32_t(Normals.GetAmount()));
  {
    // Each corner stored whole (its record, its frame, zero while none is held, and its imported pair), in
    // pieces.
    constexpr int32_t kPiece = 1024;
    uint8_t piece[kPiece * kStoredCornerBytes];
    for (int32_t first = 0; first < Corners.GetAmount(); first += kPiece) {
      const int32_t n = std::min(kPiece, Corners.GetAmount() - first);
      for (int32_t i = 0; i < n; ++i)
        StoreCorner(Corners.Values[first + i], Corners.FrameOf(first + i), Corners.OrigOf(first + i),
                    piece + size_t(i) * kStoredCornerBytes);
      out.Write(piece, int32_t(size_t(n) * kStoredCornerBytes));
    }
  }
  out.Write(Normals.Values, Normals.GetAmount() * 12);
  out.Write(Vertices.Values, Vertices.GetAmount() * 20);
  std::vector<uint8_t> dump;
  Faces.Save(dump);
  PutU32(out, uint32_t(dump.size()));
  out.Write(dump.data(), int32_t(dump.size()));
  PolyCorners.Save(dump);
  PutU32(out, uint32_t(dump.size()));
  out.Write(dump.data(), int32_t(dump.size()));
  PutU32(out, uint32_t(F));
  const char* saving = GetModelHost().GetLocalText("SAVING_PROGRESS");
  for (int32_t f = 0; f < F; ++f) {
    if (f % 1024 == 511) ShowProgress(f, F, saving);
    const FaceRecord& r = FaceRecords[f];
    out.WriteBYTE(r.Level);
    PutU32(out, uint32_t(r.NbrU0));
    PutU32(out, uint32_t(r.NbrU1));
    PutU32(out, uint32_t(r.NbrV0));
    PutU32(out, uint32_t(r.NbrV1));
    const int32_t w = r.Samples ? r.GridW : 0, h = r.Samples ? r.GridH : 0;
    out.WriteWORD(uint32_t(w));
    out.WriteWORD(uint32_t(h));
    PutU32(out, uint32_t(r.SubObject) | (r.IsVisible() ? 0u : 0x80000000u));
    PutU32(out, r.Material);
    PutF32(out, ExportCoefOf(f));
    const int32_t n = w * h;
    const float* freeze = FreezeValues.Of(f);
    for (int32_t i = 0; i < n; ++i) {
      PutF32(out, freeze ? freeze[i] : 0.0f);
      out.Write(&BaseNormalAt(r, i), 12);
    }
    PutU32(out, uint32_t(r.Layers.GetAmount()));
    for (int32_t k = 0; k < r.Layers.GetAmount(); ++k) {
      const FaceLayerRef& ref = r.Layers.Values[k];
      PutU32(out, uint32_t(ref.LayerID));
      for (int32_t i = 0; i < n; ++i) {
        PutU32(out, ref.Texels[i].Color);
        out.Write(&DisplacementAt(r, ref, i), 12);
        PutF32(out, ref.Texels[i].Weight);
      }
    }
  }
  return true;
}

namespace {
// Writes the document to `path` through the safe save. Only a save of the document itself (`markSaved`)
// clears the "changed since saved" state; a recovery copy leaves it alone.
bool SaveModelTo(PolyMesh& model, const char* path, bool markSaved) {
  ModelHost& host = GetModelHost();
  host.ConcludeToolEdit();
  struct Resume {
    ModelHost& host;
    ~Resume() { host.ResumeToolEdit(); }
  } resume{host};
  auto report = [&](const std::string& why) {
    std::string text = std::string("The document could not be saved: ") + why + ".";
    Logger::Warning("%s (%s)", text.c_str(), path ? path : "");
    platform::MessageBox(text.c_str(), path ? path : "", MB_OK | MB_ICONERROR);
    return false;
  };
  if (!path || !*path) return report("no file name");
  std::string error;
  DocumentFileWriter out(path);
  if (!out.IsOpened()) return report("the folder cannot be written");
  if (!model.WriteDocument(out, &error)) {
    out.SaveToFile(nullptr);  // removes the temporary file
    return report(error);
  }
  for (int32_t t = 0; t < host.GetToolCount(); ++t) {
    uint32_t tag = host.GetToolDocTag(t);
    if (!tag) continue;
    MemoryBinStream block;
    host.WriteToolDocBlock(t, block);
    if (block.Size() == 0) continue;
    PutU32(out, tag);
    PutU32(out, uint32_t(block.Size()));
    out.Write(block.GetData(), block.Size());
  }
  if (!out.Close()) return report("writing the file failed");
  if (markSaved) {
    host.SetDocumentModified(false);
    // The work is in its document now: the autosave copy no longer holds anything unsaved.
    DropAutosaveRecords();
  }
  return true;
}
}  // namespace

bool PolyMesh::SaveDocument(const char* path) { return SaveModelTo(*this, path, true); }

bool PolyMesh::SaveDocumentCopy(const char* path) { return SaveModelTo(*this, path, false); }

// ---------------------------------------------------------------------------------------------------------
// Reading

namespace {

struct ReadState {
  uint32_t renderW = 2048, renderH = 2048;
  bool sawSurface = false;
  bool warnedUnknown = false;
  int32_t mtexCount = -1;
};

bool NameOfFourCharacters(uint32_t tag) {
  for (int shift = 0; shift < 32; shift += 8) {
    const char c = char(tag >> shift & 0xFF);
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_'))
      return false;
  }
  return true;
}

// Whether `tag` names a block this reader handles (the model's blocks and the tools' own).
bool KnownBlock(uint32_t tag, ModelHost& host) {
  for (const char* t : {"RNDR", "LR01", "MTLS", "MTEX", "OBJS", "SUBD", "VMAP", "VMTP", "POS0", "SURF", "SAR5", "SAR6"})
    if (tag == Tag(t)) return true;
  if (tag >= Tag("SUR1") && tag <= Tag("SUR9")) return true;
  for (int32_t t = 0; t < host.GetToolCount(); ++t)
    if (host.GetToolDocTag(t) == tag) return true;
  return false;
}

void ReadSurface(PolyMesh& m, Reader& r, int v, bool oldest, bool sur1, const char* path) {
  if (m.SubObjects.GetAmount() == 0) {
    auto* s = new OneSubObject;
    s->Name = FileTitle(path).c_str();
    m.SubObjects.Add(s);
  }
  int32_t oldLayer = -1;
  if (oldest) {
    m.Layers.DeleteElements();
    m.LayerSlotById.Free();
    oldLayer = m.NewLayer(false);
  }
  Need(r, 20, "the surface header");
  const uint32_t G = r.U32();
  r.U32();
  const uint32_t Nc = r.U32(), Nv = r.U32();
  uint32_t Nn = r.U32();
  if (oldest) Nn = Nv;
  const int64_t cornerSize = !oldest && v < 4 ? 40 : 48;
  Need(r, int64_t(Nc) * cornerSize + int64_t(Nn) * 12 + int64_t(Nv) * 20, "the surface arrays");
  m.Corners.AddRepeat(CornerRecord(), int32_t(Nc));
  for (uint32_t i = 0; i < Nc; ++i) {
    CornerRecord& c = m.Corners.Values[i];
    uint8_t stored[kStoredCornerBytes];
    r.Bytes(stored, cornerSize);
    CornerFrame frame;
    CornerUV orig;
    LoadCorner(stored, size_t(cornerSize), c, frame, orig);
    // The frames are held from the first corner whose frame is not zero, the imported pairs from the first
    // that differs from its corner's U and V (the corners after it are read into them as they come).
    if (m.Corners.HasFrames() || !frame.IsZero()) m.Corners.HoldFrames()[i] = frame;
    m.Corners.SetOrig(int32_t(i), orig);
    if (c.PosIndex < 0 || uint32_t(c.PosIndex) >= Nv || c.NIndex < 0 || uint32_t(c.NIndex) >= Nn)
      Fail("a corner refers to a missing vertex or normal");
  }
  m.Normals.AddRepeat(Vector3D(), int32_t(Nn));
  r.Bytes(m.Normals.Values, int64_t(Nn) * 12);
  m.Vertices.AddRepeat(VertexRecord(), int32_t(Nv));
  r.Bytes(m.Vertices.Values, int64_t(Nv) * 20);
  for (uint32_t i = 0; i < Nv; ++i) {
    const Vector3D& p = m.Vertices.Values[i].Pos;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || std::fabs(p.x) > 1e30f ||
        std::fabs(p.y) > 1e30f || std::fabs(p.z) > 1e30f)
      Fail("a vertex position is not a number");
    m.Bounds.Extend(oldest ? p + m.Origin : p);
  }
  auto readDump = [&](auto& hash, const char* what) {
    Need(r, 4, what);
    uint32_t s = r.U32();
    Need(r, s, what);
    hash.Clear();
    int32_t got = hash.Load(r.data + r.pos, int32_t(s));
    if (got < 0 || uint32_t(got) != s) Fail(std::string("the ") + what + " are damaged");
    r.pos += s;
  };
  readDump(m.Faces, "face corners");
  readDump(m.PolyCorners, "polygon corners");
  Need(r, 4, "the face count");
  const uint32_t F = r.U32();
  // Every face entry takes at least 21 bytes (17 for the two oldest layouts).
  Need(r, int64_t(F) * (oldest ? 17 : 21), "the faces");
  auto checkDump = [&](auto& hash) {
    typename std::remove_reference_t<decltype(hash)>::Cursor c;
    hash.FindAll(c);
    for (int32_t i; (i = hash.NextIndex(c)) >= 0;) {
      auto* el = hash.GetElement(i);
      if (el->key.k1 >= F || el->value < 0 || uint32_t(el->value) >= Nc)
        Fail("a face refers to a missing face or corner");
    }
  };
  checkDump(m.Faces);
  checkDump(m.PolyCorners);
  PolyMesh::FaceCornerLists lists;
  m.GatherFaceCorners(lists, int32_t(F));
  for (uint32_t f = 0; f < F; ++f) {
    FaceRecord rec;
    rec.SetVisible(true);
    m.FaceRecords.Add(rec);
  }
  const char* loading = GetModelHost().GetLocalText("LOADING_PROGRESS");
  int32_t repairedLayers = 0;
  // The faces' samples, texels and record lists are carved from large blocks (FaceBuffers.h).
  FaceBufferArena arena;
  // The edge table (empty in a model being read) is not filled face by face: it is let go as what the faces
  // give, and made from them when first needed.
  const bool edgesFromFaces = m.EdgeFaces.GetMemoryUse().entries == 0 && !m.EdgeFaces.IsLetGo();
  for (uint32_t k = 0; k < F; ++k) {
    if (k % 1024 == 512) ShowProgress(int32_t(k), int32_t(F), loading);
    Need(r, oldest ? 17 : 21, "a face");
    FaceRecord& rec = m.FaceRecords[int32_t(k)];
    rec.Level = r.U8();
    rec.NbrU0 = int32_t(r.U32());
    rec.NbrU1 = int32_t(r.U32());
    rec.NbrV0 = int32_t(r.U32());
    rec.NbrV1 = int32_t(r.U32());
    for (int32_t nb : {rec.NbrU0, rec.NbrU1, rec.NbrV0, rec.NbrV1})
      if (nb < -1 || nb >= int32_t(F)) Fail("a face's neighbour is missing");
    m.SetExportCoef(int32_t(k), 0.0f);
    uint32_t w = G, h = G;
    if (!oldest && v >= 6) {
      Need(r, 4, "a face");
      w = r.U16();
      h = r.U16();
    }
    // Sides past 16 bits are refused before their product is taken: two sides of the oldest files' 32-bit
    // grid size multiply past 63 bits.
    if ((w == 0) != (h == 0) || w > 65535 || h > 65535) Fail("a face's sample grid is damaged");
    const int64_t n = int64_t(w) * h;
    if (!oldest && v >= 3) {
      Need(r, 8, "a face");
      uint32_t sw = r.U32(), mw = r.U32();
      rec.SubObject = uint16_t(sw & 0xFFFF);
      rec.Material = uint16_t(mw & 0xFFFF);
      if (rec.SubObject >= m.SubObjects.GetAmount()) rec.SubObject = 0;
      if (rec.Material >= m.Materials.GetAmount()) rec.Material = 0;
      rec.SetVisible(m.SubObjects.Values[rec.SubObject]->Visible && !(sw & 0x80000000u));
    } else {
      rec.SubObject = 0;
      rec.Material = 0;
      rec.SetVisible(true);
    }
    if (!oldest && v >= 5) {
      Need(r, 4, "a face");
      float e = r.F32();
      m.SetExportCoef(int32_t(k), e > 0 ? (e > 1e30f ? 1e30f : e) : 0.0f);
    }
    const int64_t sampleBytes = oldest ? (sur1 ? 48 : 32) : 16;
    Need(r, n * sampleBytes, "a face's samples");
    const int64_t total = int64_t(m.TotalSamples) + n;
    if (total > INT32_MAX) Fail("the document holds too many samples");
    m.TotalSamples = int32_t(total);
    rec.GridW = uint16_t(w);
    rec.GridH = uint16_t(h);
    rec.Samples = n ? arena.Samples(n) : nullptr;
    // Base normals the document gives apart from the normals are the face's own until the normals are
    // composed again (a face whose base normals then equal its normals drops them).
    Vector3D* base = n && (!oldest || sur1) ? SplitBaseNormals(rec) : nullptr;
    // The oldest samples: Pos, Normal, Color (28 bytes), the freeze value, then Alpha and the base normal in
    // the 48-byte form (the 32-byte form ends at the freeze value: no base normal, it is the normal).
    constexpr size_t kHead = offsetof(SurfaceSample, Alpha);
    static_assert(kHead == 28, "the oldest documents' sample head is Pos, Normal and Color");
    for (int64_t i = 0; i < n; ++i) {
      SurfaceSample& s = rec.Samples[i];
      float freeze;
      if (oldest) {
        unsigned char whole[kStoredSampleBytes];
        r.Bytes(whole, sampleBytes);
        std::memcpy(static_cast<void*>(&s), whole, kHead);
        std::memcpy(&freeze, whole + kHead, 4);
        if (sur1) {
          std::memcpy(&s.Alpha, whole + kHead + 4, 4);
          std::memcpy(static_cast<void*>(&base[i]), whole + kHead + 8, sizeof(Vector3D));
        }
      } else {
        freeze = r.F32();
        r.Bytes(&base[i], 12);
      }
      m.FreezeValues.Set(int32_t(k), n, i, freeze);
    }
    if (oldest && sur1) JoinEqualBaseNormals(rec);
    if (oldest) {
      FaceLayerRef ref;
      ref.LayerID = oldLayer;
      ref.Texels = arena.Texels(n);
      for (int64_t i = 0; i < n; ++i) {
        ref.Texels[i].Color = rec.Samples[i].Color;
        ref.Texels[i].Weight = 1.0f;
      }
      if (n) SetDisplacementsToPositions(rec, ref);
      rec.Layers.UseBuffer(arena.LayerRefs(FaceLayerList::RoomFor(1)), 1);
      if (!m.FaceRecords[int32_t(k)].Layers.Add(ref, FaceLayerList::RoomFor(1))) {
        ReleaseLayerTexels(ref.Texels);  // held by no list: the model's clear would not release them
        Fail("a face's layers cannot be held");
      }
    } else {
      Need(r, 4, "a face's layers");
      const uint32_t K = r.U32();
      Need(r, int64_t(K) * (4 + n * 20), "a face's layers");
      int32_t room = 0;
      if (K > 0 && K <= 4096) {
        // Room for the face's records alone (up to FaceLayerList::kExactRoom): a model holds a list per face.
        room = FaceLayerList::RoomFor(int32_t(K));
        rec.Layers.UseBuffer(arena.LayerRefs(room), int32_t(K));
      }
      for (uint32_t l = 0; l < K; ++l) {
        const uint32_t id = r.U32();
        if (id > uint32_t(kMaxLayerId)) Fail("a face refers to a layer that cannot exist");
        FaceLayerRef ref;
        ref.LayerID = int32_t(id);
        if (!m.LayerOfId(int32_t(id))) {
          // A layer missing from the list is made again; a real document lists every layer it uses.
          if (++repairedLayers > 256) Fail("a face refers to too many missing layers");
          m.FindOrAddLayer(int32_t(id));
        }
        ref.Texels = arena.Texels(n);
        for (int64_t i = 0; i < n; ++i) {
          LayerTexel& t = ref.Texels[i];
          t.Color = r.U32();
          Vector3D d;
          r.Bytes(&d, 12);
          SetDisplacementAt(rec, ref, int32_t(i), d);
          t.Weight = r.F32();
        }
        if (!m.FaceRecords[int32_t(k)].Layers.Add(ref, room)) {
          ReleaseLayerTexels(ref.Texels);  // held by no list: the model's clear would not release them
          Fail("a face holds more layers than it can");
        }
      }
    }
    if (!edgesFromFaces) m.AddFaceEdges(int32_t(k), lists.Of(int32_t(k)), lists.Count(int32_t(k)));
  }
  if (edgesFromFaces) m.EdgeFaces.LetGoEmpty();
}

}  // namespace

bool PolyMesh::ReadDocument(const uint8_t* data, int64_t size, const char* path, std::string* error,
                            std::vector<std::pair<uint32_t, std::vector<uint8_t>>>* toolBlocks) {
  RegisterModelClasses();
  Reader r{data, size};
  ReadState st;
  try {
    if (size < 8) Fail("the file is not a document");
    if (r.U32() != Tag("MESH")) Fail("the file is not a document");
    r.U32();  // version, not checked
    TotalSamples = 0;
    ModelHost& host = GetModelHost();
    while (r.pos < r.size) {
      Need(r, 8, "a block header");
      const uint32_t tag = r.U32();
      const uint32_t bsize = r.U32();
      const int64_t blockStart = r.pos;
      const bool surfaceTag = tag == Tag("SURF") || tag == Tag("SAR5") || tag == Tag("SAR6") ||
                              (tag >= Tag("SUR1") && tag <= Tag("SUR9"));
      if (tag == 0) {
        r.pos -= 8;
        Fail("the document holds a block without a name");
      }
      // The lists the surface refers to must come before it (as the writer puts them).
      if (st.sawSurface && (tag == Tag("LR01") || tag == Tag("OBJS") || tag == Tag("MTLS") || tag == Tag("MTEX")))
        Fail("the document's blocks are out of order");
      switch (tag) {
        case Tag("RNDR"):
          Need(r, 8, "the render size");
          st.renderW = r.U32();
          st.renderH = r.U32();
          if (st.renderW == 0) st.renderW = 2048;  // unset: the default
          if (st.renderH == 0) st.renderH = 2048;
          if (st.renderW > kMaxRenderSize || st.renderH > kMaxRenderSize) Fail("the render size is damaged");
          break;
        case Tag("LR01"): {
          Need(r, 4, "the layers");
          const int32_t current = int32_t(r.U32());
          LoadList(Layers, ReadXmlText(r, "the layers"));
          for (int32_t j = 0; j < Layers.GetAmount(); ++j)
            if (Layers.Values[j]->LayerID < 0 || Layers.Values[j]->LayerID > kMaxLayerId)
              Fail("a layer has an ID that cannot exist");
          RebuildLayerSlots();
          if (current < 0 || current > kMaxLayerId) Fail("the current layer cannot exist");
          CurrentLayerID = current;
          break;
        }
        case Tag("OBJS"):
          LoadList(SubObjects, ReadXmlText(r, "the sub-objects"));
          break;
        case Tag("MTLS"):
          LoadList(Materials, ReadXmlText(r, "the materials"));
          break;
        case Tag("VMTP"):
          LoadList(VMapTypes, ReadXmlText(r, "the vertex-map types"));
          break;
        case Tag("MTEX"): {
          Need(r, 4, "the material records");
          const uint32_t n = r.U32();
          if (n > uint32_t(Materials.GetAmount())) Fail("the document holds more material records than materials");
          for (uint32_t k = 0; k < n; ++k) {
            Need(r, 4, "a material record");
            const uint32_t len = r.U32();
            Need(r, len, "a material record");
            comms::cFile file(comms::cFile::CopyBlock{}, r.data + r.pos, int(len), "Untitled");
            file.position = 0;
            Materials.Values[k]->Mtl.Read(file);
            r.pos += len;
          }
          break;
        }
        case Tag("SUBD"):
          Need(r, bsize, "the corner parents");
          if (bsize % 12) Fail("the corner parents' size is not a whole number of records");
          CornerParents.AssignStored(r.data + r.pos, int32_t(bsize / 12));
          r.pos = blockStart + bsize;
          break;
        case Tag("VMAP"): {
          Need(r, bsize, "the vertex maps");
          VertexMapValues.Clear();
          int32_t got = VertexMapValues.Load(r.data + r.pos, int32_t(bsize));
          if (got < 0 || uint32_t(got) != bsize) Fail("the vertex maps are damaged");
          r.pos = blockStart + bsize;
          break;
        }
        case Tag("POS0"):
          Need(r, bsize, "the imported positions");
          if (bsize % 12) Fail("the imported positions' size is not a whole number of records");
          OrigPositions.Free();
          OrigPositions.AddRepeat(Vector3D(), int32_t(bsize / 12));
          std::memcpy(OrigPositions.Values, r.data + r.pos, size_t(bsize / 12) * 12);
          r.pos = blockStart + bsize;
          break;
        case Tag("SURF"):
        case Tag("SUR1"):
          if (st.sawSurface) Fail("the document holds two surfaces");
          st.sawSurface = true;
          ReadSurface(*this, r, 1, true, tag == Tag("SUR1"), path);
          CellSize = -40;  // marks the oldest layouts for the cell size below
          break;
        default: {
          int v = 0;
          if (tag >= Tag("SUR2") && tag <= Tag("SUR9")) v = int(tag - Tag("SUR0"));
          if (tag == Tag("SAR5")) v = 5;
          if (tag == Tag("SAR6")) v = 6;
          if (v) {
            if (st.sawSurface) Fail("the document holds two surfaces");
            st.sawSurface = true;
            ReadSurface(*this, r, v, false, false, path);
            break;
          }
          Need(r, bsize, "a block");
          bool claimed = false;
          for (int32_t t = 0; t < host.GetToolCount() && !claimed; ++t) {
            if (host.GetToolDocTag(t) != tag) continue;
            claimed = true;
            if (toolBlocks) toolBlocks->emplace_back(tag, std::vector<uint8_t>(r.data + r.pos, r.data + r.pos + bsize));
          }
          if (!claimed && !NameOfFourCharacters(tag)) {
            // Every block is named by four letters or digits: anything else is the bytes of a block whose
            // counts went wrong, not a block of another version.
            r.pos = blockStart - 8;
            Fail("the document holds a block with a damaged name");
          }
          if (!claimed && !st.warnedUnknown) {
            st.warnedUnknown = true;
            Logger::Warning("Unknown block found! (%s)", path ? path : "");
          }
          r.pos = blockStart + bsize;
          break;
        }
      }
      if (r.pos > r.size) Fail("the document ends inside a block");
      // The writer gives every block its exact size; a block whose fields end elsewhere has a count that
      // does not match what follows. Older surface layouts may carry inexact sizes: one is accepted
      // while the next block header (or the end) comes right where its fields end.
      const int64_t declaredEnd = blockStart + int64_t(bsize);
      if (r.pos != declaredEnd) {
        if (!surfaceTag) {
          r.pos = blockStart - 8;
          Fail("a block's counts do not match its size");
        }
        const bool nextIsBlock = r.pos == r.size || (r.Has(8) && KnownBlock(uint32_t(r.data[r.pos]) |
                                                                                 uint32_t(r.data[r.pos + 1]) << 8 |
                                                                                 uint32_t(r.data[r.pos + 2]) << 16 |
                                                                                 uint32_t(r.data[r.pos + 3]) << 24,
                                                                             host));
        if (!nextIsBlock) Fail("the surface's counts do not match what follows it");
      }
    }
    if (!st.sawSurface) Fail("the document ends before its surface");
    // Cross-block checks: what the parentage and vertex maps refer to exists.
    for (int32_t i = 0; i < CornerParents.GetAmount(); ++i) {
      const CornerParent p = CornerParents[i];
      if (p.Corner < 0 || p.Corner >= Corners.GetAmount() || p.Parent < 0 || p.Parent >= Corners.GetAmount())
        Fail("a corner's parent is missing");
    }
    {
      decltype(VertexMapValues)::Cursor c;
      VertexMapValues.FindAll(c);
      for (int32_t i; (i = VertexMapValues.NextIndex(c)) >= 0;) {
        auto* el = VertexMapValues.GetElement(i);
        if (el->key.k1 >= uint32_t(Vertices.GetAmount()) || el->value.Map < 0 ||
            el->value.Map >= VMapTypes.GetAmount() || el->value.Dimension < 1 || el->value.Dimension > 4)
          Fail("a vertex-map value refers to a missing vertex or map");
      }
    }
    RenderTexW = int32_t(st.renderW);
    RenderTexH = int32_t(st.renderH);
    const bool oldest = CellSize == -40;
    CellSize = 1.0f;
    if (st.sawSurface) {
      const float diagonal = Bounds.GetDiagonal();
      if (std::isfinite(diagonal) && diagonal > 0) {
        CellSize = diagonal / (oldest ? 40.0f : 100.0f);
        ViewScale = 1024.0f / diagonal;
      }
      // The drawing scale the import gave the model came from the imported positions' box, before its
      // refinement smoothed the surface inwards; the same box gives it again, so that a reopened model
      // shows at the size it was painted at (the refined surface's smaller box would draw it larger).
      if (OrigPositions.GetAmount() > 0) {
        AABoundBox imported(OrigPositions.Values[0]);
        for (int32_t i = 1; i < OrigPositions.GetAmount(); ++i) imported.Extend(OrigPositions.Values[i]);
        const float importedDiagonal = imported.GetDiagonal();
        if (std::isfinite(importedDiagonal) && importedDiagonal > 0) ViewScale = 1024.0f / importedDiagonal;
      }
      ComputeSideMasks();
      const int32_t F = FaceRecords.GetAmount();
      const char* preparing = host.GetLocalText("PREPARING_TO_RENDER");
      for (int32_t f = 0; f < F; ++f) {
        if (f % 1024 == 512) ShowProgress(f, 2 * F, preparing);
        ComposeFaceLayers(f);
      }
      // As after an import: the corner lists are only read until the first change of a face.
      FreezeCornerLists();
      FaceCornerLists lists;
      GatherFaceCorners(lists, F);
      for (int32_t f = 0; f < F; ++f) {
        if (f % 1024 == 512) ShowProgress(F + f, 2 * F, preparing);
        UpdateFaceNormals(f, false, lists.Of(f), lists.Count(f));
      }
      MarkAllFacesDirty();
      RebuildCells();
    }
    SelectFirstTexturedMaterial();
  } catch (const Failure& failure) {
    // Where the reading stopped: the first byte it could not use.
    if (error) *error = failure.text + " at byte " + std::to_string(std::clamp<int64_t>(r.pos, 0, size));
    return false;
  }
  return true;
}

void PolyMesh::FinishLoadedDocument() {
  if (IRS) {
    if (ColorsRT == -1 || IRS->GetTextureWidth(ColorsRT) != RenderTexW ||
        IRS->GetTextureHeight(ColorsRT) != RenderTexH)
      CreateRenderTargets();
    Render(false);
    RefreshCells();
  }
  RefreshPending = true;
}

bool PolyMesh::LoadDocument(const char* path) {
  ModelHost& host = GetModelHost();
  std::vector<uint8_t> bytes;
  std::string error;
  bool ok = ReadDocumentFile(path, bytes);
  if (!ok) error = "the file cannot be read";
  auto* fresh = new PolyMesh;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> toolBlocks;
  if (ok) ok = fresh->ReadDocument(bytes.data(), int64_t(bytes.size()), path, &error, &toolBlocks);
  if (!ok) {
    delete fresh;
    // The message names the file and where its reading stopped; the open model is left as it was.
    std::string text = std::string("The document ") + (path ? path : "") + " could not be opened: " + error + ".";
    Logger::Warning("%s", text.c_str());
    platform::MessageBox(text.c_str(), path ? path : "", MB_OK | MB_ICONERROR);
    RefreshPending = true;
    return false;
  }
  host.ResetAutosaveTimer();
  Clear(false);
  SwapContent(*fresh);
  delete fresh;
  FileName = path;
  CurrentDocPath = path ? path : "";
  for (auto& [tag, block] : toolBlocks) {
    for (int32_t t = 0; t < host.GetToolCount(); ++t) {
      if (host.GetToolDocTag(t) != tag) continue;
      MemoryBinStream in;
      in.Write(block.data(), int32_t(block.size()));
      in.SetReadPos(0);
      host.ReadToolDocBlock(t, in);
      break;
    }
  }
  host.SelectLayer(CurrentLayerID);
  FinishLoadedDocument();
  host.RequestInterfaceRebuild();
  return true;
}

bool PolyMesh::SaveAutosave() {
  // The autosave folder is made when missing; the file then goes through the same safe save. The copy
  // is recorded as holding unsaved work only while the work is unsaved.
  if (platform::GetFileAttributes("UserData") == INVALID_FILE_ATTRIBUTES) platform::CreateDirectory("UserData");
  const char* copy = AutosavePath(CurrentDocPath);
  if (!SaveDocumentCopy(copy)) return false;
  if (GetModelHost().IsDocumentModified())
    NoteRecoveryCopy(copy, CurrentDocPath);
  else
    DropRecoveryCopy(copy, false);
  return true;
}
