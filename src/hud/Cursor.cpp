// Cursor nodes of Cursor.h.
#include "hud/Cursor.h"

#include "engine/NodeStream.h"
#include "engine_base/kStream.h"
#include "math/IRenderSystem.h"
#include "math/Primitive.h"
#include "platform/win/Cursor.h"
#include "platform/win/KeyState.h"

namespace {

// Writes a byte count and then the bytes, with no terminating zero: "abc" becomes 3 and three
// bytes, an empty string the count 0 alone.
void WriteString(OutStream& s, const std::string& text) {
  s << static_cast<uint32_t>(text.size());
  if (!text.empty()) s.Write(text.data(), static_cast<uint32_t>(text.size()));
}

// One corner in screen pixels, already transformed. Order and sizes of the fields are the layout
// FramerateCursor::Render hands to the mesh: 16 bytes of position, 8 of colours, 8 of texture
// coordinates.
struct QuadVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(QuadVertex) == 32);

}  // namespace

// ---- Cursor ----

void Cursor::Expose(PropertyMap* map) {
  HudNode::Expose(map);
  map->SetClass("Cursor", this);
  map->AddIntField("HotSpotX", &HotSpotX, "int");
  map->AddIntField("HotSpotY", &HotSpotY, "int");
}

void Cursor::Serialize(OutStream& s) {
  HudNode::Serialize(s);
  s << HotSpotX << HotSpotY;
}

bool Cursor::Unserialize(InStream& s) {
  if (!HudNode::Unserialize(s)) return false;
  int32_t hot[2];
  // Reading into a local array first means a short read changes neither hot spot field.
  if (s.Read(hot, sizeof hot) != sizeof hot) return false;
  HotSpotX = hot[0];
  HotSpotY = hot[1];
  return true;
}

bool Cursor::OnMouseMove(int x, int y) {
  if (GetFlag(NODE_INVISIBLE)) return false;
  MouseX = x;
  MouseY = y;
  // Virtual: HardwareCursor moves the device cursor at once, while FramerateCursor keeps the point
  // for its next Render.
  Draw(x, y);
  return false;
}

// ---- SystemCursor ----

SystemCursor::~SystemCursor() {
  // The fallback arrow is a shared system cursor, which must not be destroyed, so only a handle
  // loaded from a file is released.
  if (Handle && fromFile_) platform::DestroyCursor(Handle);
}

void SystemCursor::Expose(PropertyMap* map) {
  Cursor::Expose(map);
  map->SetClass("SystemCursor", this);
  map->AddMethod<SystemCursor>("Activate", &SystemCursor::Activate);
  map->Add(new Property<SystemCursor, const char*>(
      "FileName", "file", [](SystemCursor& c) { return c.FileName.c_str(); },
      [](SystemCursor& c, const char* t) { c.SetFileName(t); }));
}

void SystemCursor::Serialize(OutStream& s) {
  Cursor::Serialize(s);
  WriteString(s, FileName);
}

bool SystemCursor::Unserialize(InStream& s) {
  if (!Cursor::Unserialize(s)) return false;
  // A record cut short keeps the file name it had.
  std::string name;
  if (!ReadString(s, name)) return false;
  FileName.swap(name);
  return true;
}

// The folder goes before the extension is looked for, so a dot in a folder name cannot cut the
// result: "my.dir/hand" gives "hand", and "C:\cur\a.b.cur" gives "a.b". Null counts as an empty
// name.
void SystemCursor::SetFileName(const char* text) {
  FileName = text ? text : "";
  std::string base = FileName;
  const size_t slash = base.find_last_of("\\/:");
  if (slash != std::string::npos) base.erase(0, slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  SetName(base.c_str());
}

void SystemCursor::OnActivate() {
  if (!Handle) {
    Handle = platform::LoadCursorFromFileA(FileName.c_str());
    // Set before the fallback fills Handle, so the destructor can tell the two kinds of handle
    // apart.
    fromFile_ = Handle != nullptr;
    if (!Handle) {
      // The arrow from the next activation on.
      Handle = platform::LoadCursorA(nullptr, IDC_ARROW);
      return;
    }
  }
  platform::SetCursor(Handle);
  platform::ShowCursor(true);
}

// ---- TexturedCursor ----

void TexturedCursor::Expose(PropertyMap* map) {
  Cursor::Expose(map);
  map->SetClass("TexturedCursor", this);
  map->Add(new Property<TexturedCursor, const char*>(
      "TexName", "#texture", [](TexturedCursor& c) { return c.TexName.c_str(); },
      [](TexturedCursor& c, const char* t) {
        c.TexName = t ? t : "";
        // The id belongs to the old name; -1 makes the next ResolveTexture look the new one up.
        c.TexID = -1;
      }));
  map->AddFloatField("Left", &TexRect.x, "float");
  map->AddFloatField("Top", &TexRect.y, "float");
  map->AddFloatField("Width", &TexRect.w, "float");
  map->AddFloatField("Height", &TexRect.h, "float");
}

void TexturedCursor::Serialize(OutStream& s) {
  Cursor::Serialize(s);
  WriteString(s, TexName);
  s << TexRect.x << TexRect.y << TexRect.w << TexRect.h;
}

bool TexturedCursor::Unserialize(InStream& s) {
  if (!Cursor::Unserialize(s)) return false;
  std::string name;
  float r[4];
  // Name and rectangle are both read before either is stored. The four floats come in the order
  // Serialize writes them: x, y, w, h.
  if (!ReadString(s, name) || s.Read(r, sizeof r) != sizeof r) return false;
  TexName = name;
  TexRect = Rct{r[0], r[1], r[2], r[3]};
  TexID = -1;
  return true;
}

bool TexturedCursor::ResolveTexture() {
  if (TexID < 0 && IRS) TexID = IRS->GetTextureID(TexName.c_str());
  // Folds every negative answer into -1, the one value that marks an unresolved texture.
  if (TexID < 0) TexID = -1;
  return TexID >= 0;
}

// ---- HardwareCursor ----

void HardwareCursor::OnActivate() {
  if (!ResolveTexture()) return;
  if (!IRS->Reserved27()) return;
  // Asks the system for the position, since no OnMouseMove may have reached this node yet.
  POINT p{};
  platform::GetCursorPos(&p);
  MouseX = p.x;
  MouseY = p.y;
  platform::ShowCursor(true);
  IRS->ShowCursor(true);
  IRS->SetCursorPosition(MouseX, MouseY, true);
}

void HardwareCursor::Draw(int x, int y) {
  if (IRS) IRS->SetCursorPosition(x, y, true);
}

// ---- FramerateCursor ----

void FramerateCursor::OnActivate() {
  if (!ResolveTexture()) return;
  const float w = static_cast<float>(IRS->GetTextureWidth(TexID));
  const float h = static_cast<float>(IRS->GetTextureHeight(TexID));
  // Guards the divisions below; the cursors on screen then stay as they were.
  if (w <= 0 || h <= 0) return;
  // Turns texels into fractions of the texture for Render. With a 256 by 128 texture and the
  // rectangle 64, 32, 32, 32, U is 0.25, V 0.25, UWidth 0.125 and VHeight 0.25.
  U = TexRect.x / w;
  V = TexRect.y / h;
  UWidth = TexRect.w / w;
  VHeight = TexRect.h / h;
  // The quad takes the place of both the system cursor and the device cursor, so both are hidden.
  platform::ShowCursor(false);
  IRS->ShowCursor(false);
}

void FramerateCursor::Render() {
  SNode::Render();
  if (!IRS) return;
  BaseMesh& mesh = g_FrameRateCursorMesh;
  // The mesh is a global shared by all nodes of this class; the first one to render creates it
  // with room for the quad.
  if (mesh.getMaxVert() < 4) {
    mesh.create(4, 0, VertexFormat::VertexTnL, PrimitiveType::TriangleStrip);
    mesh.setVBCached(true);
    mesh.setShader(IRS->GetShaderID("hud"));
  }
  // Each cursor draws with its own texture.
  mesh.setTexture(TexID, 0);
  // Direct3D 9 puts pixel centres on whole coordinates, so the half pixel lines texels up with
  // pixels. Mouse 100 with hot spot 4 gives 95.5.
  const float x0 = static_cast<float>(MouseX - HotSpotX) - 0.5f;
  const float y0 = static_cast<float>(MouseY - HotSpotY) - 0.5f;
  const float w = TexRect.w, h = TexRect.h;
  const QuadVertex v[4] = {
      {x0, y0, PosZ, 1.0f, 0xFFFFFFFF, 0, U, V},
      {x0 + w, y0, PosZ, 1.0f, 0xFFFFFFFF, 0, U + UWidth, V},
      {x0, y0 + h, PosZ, 1.0f, 0xFFFFFFFF, 0, U, V + VHeight},
      {x0 + w, y0 + h, PosZ, 1.0f, 0xFFFFFFFF, 0, U + UWidth, V + VHeight},
  };
  // The shared mesh is filled afresh on every call. Four strip vertices, in the order top left,
  // top right, bottom left, bottom right, make two triangles.
  mesh.setNVert(0);
  mesh.setVertices(v, 4);
  mesh.setNVert(4);
  mesh.setNPri(2);
  DrawBM(mesh);
}
