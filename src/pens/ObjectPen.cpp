/*
 * Makes a pen image from the depth of a 3D object, drawn in software into a texture and a depth
 * buffer. AddPenFromObject leads the way: CreatePenFromObject loads the mesh and runs a modal
 * dialog, then MakePenImage renders once more at double size and saves the averaged depth, and the
 * new file joins the pen or strip folder. The dialog's controls write straight into the Obj2Pen's
 * fields, and each frame applies the chosen size and renders from them. A load must come before
 * the dialog, as it sets the radius and transform that the views build on.
 */
#include "pens/ObjectPen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "comms/cMessage.h"
#include "math/IRenderSystem.h"
#include "render_dx9/d3drender.h"
#include "math/Matrix3D.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImage.h"
#include "platform/win/File.h"
#include "platform/win/KeyState.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Time.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/MessageLoop.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextMenu.h"
#include "simple_widgets/TextWidget.h"
#include "ui/ModalDialog.h"

int32_t MainTopBarHeight = 48;

namespace {

constexpr const char* kPreviewName = "PenPrevirew";
constexpr int kColorFormatArgb8888 = 3;  // the render system's ColorFormat list
constexpr int kPoolManaged = 3;          // the render system's memory pool list
constexpr uint32_t kGrey = 0xFF808080u;
// Below the depth of drawn texels, so the first one wins; being negative, it also marks the pixel
// as background in Render's last pass.
constexpr float kFar = -1e20f;
constexpr float kPi = 3.1415927f;
constexpr int kBorder = 4;
constexpr int kRow = 18;

// The point is a row vector and the translation sits in row 3. There is no perspective divide, so
// the view is parallel and depth stays linear.
Vector3D Transformed(const comms::cVec3& p, const Matrix4D& m) {
  return Vector3D(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

// A rotation about `axis` by `angle` as a 4 x 4 matrix without translation, its 3 x 3 block times `scale`.
Matrix4D Rotation(const Vector3D& axis, float angle, float scale) {
  Matrix3D r(axis, angle);
  Matrix4D m(r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] *= scale;
  return m;
}

Matrix4D Scaling(float s) {
  Matrix4D m;
  m.scaling(s);
  return m;
}

FrameWidget* Button(BaseWidget* into, const Rct& r, const char* text) {
  auto* b = new FrameWidget;
  b->Rect = r;
  b->Text = text;
  b->Align = 1;
  b->HoverColor = 0xFF909090;
  into->AddSubWidget(b);
  return b;
}

// A folder of that name counts as existing too.
bool FileExists(const std::string& path) {
  return platform::GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

Obj2Pen::Obj2Pen() { AllocateTarget(); }

Obj2Pen::~Obj2Pen() {
  FreeTarget();
  delete mesh;
}

// depth has exactly width * height entries for the size at this moment. After width or height
// changes, Render must run before depth is indexed again, as it reallocates both buffers. Without
// a render system the texture is -1 but depth still exists.
void Obj2Pen::AllocateTarget() {
  texture = IRS ? IRS->CreateTexture(kPreviewName, width, height, kColorFormatArgb8888, 0, kPoolManaged, false, 0,
                                     false)
                : -1;
  depth = new float[size_t(width) * size_t(height)];
  std::fill(depth, depth + size_t(width) * size_t(height), kFar);
}

void Obj2Pen::FreeTarget() {
  delete[] depth;
  depth = nullptr;
  if (IRS && texture >= 0) IRS->DeleteTexture(texture);
  texture = -1;
}

bool Obj2Pen::LoadObject(const char* fileName) {
  comms::cMesh* loaded = comms::cIO::LoadMesh(fileName);
  if (!loaded) return false;
  // The old mesh is released only after the new one has loaded, so a failed load leaves the
  // previous object usable.
  delete mesh;
  mesh = loaded;
  mesh->Triangulate();
  mesh->CalcNormals();
  const int n = mesh->Positions.Count();
  // Summed in doubles so that the mean of many vertices keeps its precision.
  double sx = 0, sy = 0, sz = 0;
  for (int i = 0; i < n; ++i) sx += mesh->Positions[i].x, sy += mesh->Positions[i].y, sz += mesh->Positions[i].z;
  float largest = 0;
  if (n > 0) {
    const float cx = float(sx / n), cy = float(sy / n), cz = float(sz / n);
    for (int i = 0; i < n; ++i) {
      comms::cVec3& p = mesh->Positions[i];
      p.x -= cx, p.y -= cy, p.z -= cz;
      largest = std::max(largest, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
  }
  // The 1.2 leaves a margin: a farthest vertex at distance 10 gives a radius of 12 and lands at
  // 0.83 of the half view. An empty mesh, or one whose vertices all coincide, takes 1 so that the
  // scale below doesn't divide by zero.
  radius = (largest == 0 ? 1.0f : largest) * 1.2f;
  transform = Scaling(1.0f / radius);
  sizeIndex = 1;
  proportion = 0;
  depthShift = 0;
  result = 0;
  return true;
}

void Obj2Pen::ApplySizeChoice() {
  // sizeIndex 1 gives 256 x 256, and proportion 3 then narrows it to 64 x 256. The case numbers
  // follow the order of the items in BuildDialog's lists.
  width = height = 128 << std::clamp(sizeIndex, 0, 2);
  switch (proportion) {
    case 1: width >>= 1; break;
    case 2: height >>= 1; break;
    case 3: width >>= 2; break;
    case 4: height >>= 2; break;
    default: break;
  }
}

bool Obj2Pen::Render() {
  if (!IRS) return false;
  // The texture's own size tells whether width or height changed since the last allocation,
  // through the size lists or through MakePenImage's doubling.
  if (IRS->GetTextureWidth(texture) != width || IRS->GetTextureHeight(texture) != height) {
    FreeTarget();
    AllocateTarget();
  }
  int lockedPitch = 0;
  void* bits = IRS->LockTexture(texture, &lockedPitch, 0);
  if (!bits) return false;
  pixels = static_cast<uint32_t*>(bits);
  // Rows of the locked texture may be longer than their pixels.
  pitch = lockedPitch >= width * 4 ? lockedPitch : width * 4;
  const size_t count = size_t(width) * size_t(height);
  std::fill(depth, depth + count, kFar);
  for (int y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<char*>(bits) + size_t(y) * size_t(pitch));
    std::fill(row, row + width, kGrey);
  }
  // Half the longer side is one view unit. At 256 x 64, s is 128, ox is 1 and oy is 0.25, so the
  // view spans -1 to 1 across and -0.25 to 0.25 down, without distortion.
  const float s = float(std::max(width, height) / 2);
  Vector3D L(-1, -1, 0);
  L.normalize();

  zMax = -1e20f;
  zMin = 1e20f;
  const int n = mesh ? mesh->Positions.Count() : 0;
  for (int i = 0; i < n; ++i) {
    const float z = Transformed(mesh->Positions[i], transform).z;
    zMax = std::max(zMax, z);
    zMin = std::min(zMin, z);
  }
  // depthShift moves the cut, since depths below 0 are dropped. For z from -0.8 to 0.8, a shift of
  // 0 adds nothing and keeps the front half, 1 adds 0.8 * s and keeps the whole object, and -1
  // leaves just the foremost points.
  zOffset = ((zMax - zMin) * (depthShift + 1.0f) * 0.5f + zMin) * s;
  const float ox = float(width) / s * 0.5f, oy = float(height) / s * 0.5f;

  const int records = mesh ? mesh->Polygons.Count() : 0;
  // Polygons is a flat list: a record holding Degree, followed by that many corner records, so the
  // next polygon is degree + 1 further on. The bounds test below keeps the corner reads inside the
  // list.
  for (int h = 0; h < records;) {
    const int degree = mesh->Polygons[h].Degree;
    if (degree < 0 || h + degree >= records) break;
    if (degree == 3) {
      Vector3D v[3];
      bool valid = true;
      for (int k = 0; k < 3; ++k) {
        const int p = mesh->Polygons[h + 1 + k].Position;
        if (p < 0 || p >= n) {
          valid = false;
          break;
        }
        v[k] = Transformed(mesh->Positions[p], transform);
      }
      // Drops a triangle only when all three corners lie beyond the same edge. One that merely
      // crosses an edge goes through, and PutTexel clips it by pixel.
      const bool beyond = (v[0].x < -1 && v[1].x < -1 && v[2].x < -1) || (v[0].y < -1 && v[1].y < -1 && v[2].y < -1) ||
                          (v[0].x > 1 && v[1].x > 1 && v[2].x > 1) || (v[0].y > 1 && v[1].y > 1 && v[2].y > 1);
      if (valid && !beyond) {
        // y is negated because texture rows run downwards while the view's y runs up.
        for (Vector3D& q : v) q = Vector3D((q.x + ox) * s, (-q.y + oy) * s, q.z * s + zOffset);
        Vector3D normal;
        normal.cross(v[1] - v[0], v[2] - v[0]);
        normal.normalize();
        // A normal along L gives 255, one at right angles 128 and one facing away 1.
        const int g = std::clamp(int(normal.dot(L) * 127.0f + 128.0f), 0, 255);
        // PutTexel paints with shade, so it must be set before the triangle is drawn.
        shade = 0xFF000000u | uint32_t(g) * 0x010101u;
        RasterizeTriangle(v[0].x, v[0].y, v[0].z, v[1].x, v[1].y, v[1].z, v[2].x, v[2].y, v[2].z);
      }
    }
    h += degree + 1;
  }

  // Greys what the cut removed. The negative depths themselves stay in the buffer, and
  // MakePenImage turns them to 0.
  for (int y = 0; y < height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<char*>(bits) + size_t(y) * size_t(pitch));
    for (int x = 0; x < width; ++x)
      if (depth[size_t(y) * size_t(width) + size_t(x)] < 0) row[x] = kGrey;
  }
  IRS->UnlockTexture(texture, 0);
  // The pointer is valid only while the texture is locked; PutTexel does nothing while it is null.
  pixels = nullptr;
  return true;
}

void Obj2Pen::PutTexel(int x, int y, float z, float, float) {
  if (x < 0 || y < 0 || x >= width || y >= height || !pixels) return;
  float& d = depth[size_t(y) * size_t(width) + size_t(x)];
  // A larger z is nearer, and on a tie the texel drawn first stays.
  if (z <= d) return;
  d = z;
  reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(pixels) + size_t(y) * size_t(pitch))[x] = shade;
}

bool Obj2Pen::MakePenImage(const char* fileName) {
  const int W = width, H = height;
  // Doubling both sides gives each pen texel a 2 x 2 block to average, which softens the outline.
  // The fields are restored at the end on success and failure alike, but the buffers keep the
  // double size until the next Render.
  width = 2 * W;
  height = 2 * H;
  const bool rendered = Render();
  bool saved = false;
  if (rendered) {
    float m = 0;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
      if (depth[i] < 0) depth[i] = 0;
      m = std::max(m, depth[i]);
    }
    // Nothing was above the cut; 1 avoids a division by zero and the image comes out flat and
    // fully transparent.
    if (m == 0) m = 1;
    PenImage image;
    if (image.Allocate(W, H)) {
      for (int k = 0; k < H; ++k) {
        for (int l = 0; l < W; ++l) {
          // With a pen width of 128 the buffer is 256 wide, so texel l = 3, k = 1 averages entries
          // 518 and 519 with 774 and 775 in the row below.
          const size_t top = size_t(2 * k) * size_t(width) + size_t(2 * l), bottom = top + size_t(width);
          const float d = (depth[top] + depth[top + 1] + depth[bottom] + depth[bottom + 1]) / 4.0f;
          // Alpha rises four times as fast as height, so a texel is opaque from a quarter of the
          // greatest depth: with m = 80, d = 10 gives alpha 127 and height 0.125, and d = 20
          // already gives 255.
          const int a = std::clamp(int(d * 255.0f * 4.0f / m), 0, 255);
          PenTexel& t = image.Texels[size_t(k) * size_t(W) + size_t(l)];
          t.Color = uint32_t(a) << 24 | 0x00FFFFFFu;
          t.Height = d / m;
          t.Specular = 1.0f;
          t.EraseMask = 0.0f;
        }
      }
      saved = image.SaveMclp(fileName);
    }
  }
  width = W;
  height = H;
  return saved;
}

bool Obj2Pen::SetView(CallbackArg command) {
  // Commands 0 to 5 replace the transform at the fitted scale and so discard earlier moves and
  // zoom; 6 to 9 add to the present one.
  const float k = 1.0f / radius;
  switch (command) {
    case 0: transform = Rotation(Vector3D::oY, kPi / 2, k); break;
    case 1: transform = Rotation(Vector3D::oY, -kPi / 2, k); break;
    case 2: transform = Rotation(Vector3D::oX, kPi / 2, k); break;
    case 3: transform = Rotation(Vector3D::oX, -kPi / 2, k); break;
    case 4: transform = Scaling(k); break;
    case 5: transform = Rotation(Vector3D::oY, kPi, k); break;
    case 6: transform *= Scaling(1.1f); break;
    case 7: transform *= Scaling(1.0f / 1.1f); break;
    case 8: transform *= Rotation(Vector3D::oZ, -kPi / 8, 1.0f); break;
    case 9: transform *= Rotation(Vector3D::oZ, kPi / 8, 1.0f); break;
    default: break;
  }
  return true;
}

bool Obj2Pen::OnMouse() {
  const int x = MouseX, y = MouseY;
  // The first call has no earlier position, so it counts as no movement.
  const float dx = haveLast_ ? float(x - lastX_) : 0.0f, dy = haveLast_ ? float(y - lastY_) : 0.0f;
  const bool left = platform::GetKeyState(VK_LBUTTON) < 0, right = platform::GetKeyState(VK_RBUTTON) < 0;
  // The button must also have been down at the previous call; otherwise the travel before the
  // press would turn the object in one jump.
  if (left && leftWasDown_) {
    if (platform::GetKeyState(VK_SPACE) < 0) {
      // The view is 2 units across its longer side: at 256 x 256, a drag of 128 pixels moves the
      // object by 1, half the view.
      transform.m[3][0] += dx * 2.0f / float(width);
      transform.m[3][1] -= dy * 2.0f / float(height);
    } else if (platform::GetKeyState(VK_MENU) < 0) {
      transform *= Matrix4D(Matrix3D(Vector3D::oZ, dx / 100.0f));
    } else {
      Matrix3D turn;
      turn.mul(Matrix3D(Vector3D::oY, dx / 100.0f), Matrix3D(Vector3D::oX, dy / 100.0f));
      transform *= Matrix4D(turn);
    }
  }
  // The exponential keeps the factor positive and makes opposite drags cancel: 100 pixels right
  // scales by about 0.37, 100 left by about 2.72.
  if (right && rightWasDown_) transform.mulLeft(Scaling(std::exp(-dx / 100.0f)));
  leftWasDown_ = left;
  rightWasDown_ = right;
  lastX_ = x;
  lastY_ = y;
  haveLast_ = true;
  return false;
}

bool Obj2Pen::SetResult(CallbackArg value) {
  // 0 keeps the dialog open, 1 accepts and 2 cancels; the message loop's Finished tests for
  // non-zero.
  result = int32_t(value);
  return true;
}

bool Obj2Pen::BindPreview(CallbackArg widget) {
  // Render may replace the texture when the size changes, so the preview fetches the present one
  // as it draws instead of keeping the index from BuildDialog.
  if (auto* w = reinterpret_cast<DrawTexRect*>(widget)) w->Textures[0] = texture;
  return false;
}

FrameWidget* Obj2Pen::BuildDialog() {
  const Rct vp = IRS ? IRS->GetViewport() : Rct(0, 0, 1024, 768);
  previewWidth_ = 512;
  previewHeight_ = 512;
  // In a viewport 600 high with the bar at 48, the preview shrinks from 512 to 452.
  if (512 + MainTopBarHeight + 100 > int(vp.h)) previewHeight_ = int(vp.h) - MainTopBarHeight - 100;
  const int Wp = previewWidth_, Hp = previewHeight_;

  auto* frame = new FrameWidget;
  frame->Rect = Rct(float(int(vp.w) / 2 - Wp / 2 - kBorder), float(int(vp.h) / 2 - Hp / 2 - kBorder),
                    float(Wp + 2 * kBorder), float(Hp + 2 * kBorder + kRow));
  frame->AddCallback(512, Callback(this, &Obj2Pen::OnMouse));
  frame->SetHint("MODEL_TRANSFORM_HINT");

  auto* preview = new DrawTexRect;
  preview->Textures[0] = texture;
  preview->Shader = IRS ? IRS->GetShaderID("hud_smooth") : -1;
  preview->uv = Rct(0.5f / 256, 0.5f / 256, 1, 1);
  preview->Rect = Rct(float(kBorder), float(kBorder), float(std::min(width, Hp)), float(std::min(height, Hp)));
  preview->Name = "Preview";
  preview->InsertCallback(kWidgetDraw, Callback(this, &Obj2Pen::BindPreview, preview));
  // The preview must be the first widget added: CreatePenFromObject picks it up as
  // SubWidgets.Values[0].
  frame->AddSubWidget(preview);

  auto* title = new FrameWidget;
  title->Rect = Rct(0, -15, float(Wp + 2 * kBorder), 15);
  title->Text = GetLocalText("CREATE_PEN_FROM_OBJ");
  frame->AddSubWidget(title);
  auto* close = new DrawTexRect(0, 3, 4, 16);
  close->Rect = Rct(title->Rect.w - 17, -1, 14, 14);
  close->AddCallback(514, Callback(this, &Obj2Pen::SetResult, 2));
  title->AddSubWidget(close);

  const float y = float(kBorder + Hp);
  float x = kBorder;
  Button(frame, Rct(x, y, 65, kRow), GetLocalText("ACCEPT"))->AddCallback(514, Callback(this, &Obj2Pen::SetResult, 1));
  x += 65;
  // The position in this list is the command number SetView receives, so the order must match its
  // switch.
  static const char* const kViews[] = {"X", "-X", "Y", "-Y", "Z", "-Z", "+", "-", "CW", "CCW"};
  for (int i = 0; i < 10; ++i) {
    const float w = i < 8 ? 18.0f : 36.0f;
    Button(frame, Rct(x, y, w, kRow), kViews[i])->AddCallback(514, Callback(this, &Obj2Pen::SetView, i));
    x += w;
  }
  auto* size = new ComboBox;
  size->Rect = Rct(x, y, 60, kRow);
  size->SetHint("PEN_TEX_SIZE_HINT");
  // The lists and the slider hold pointers to this object's fields, so it must outlive the dialog.
  size->SelectionVar = &sizeIndex;
  frame->AddSubWidget(size);
  for (const char* s : {"128", "256", "512"}) size->AddItem(s, nullptr);
  x += 60;
  auto* aspect = new ComboBox;
  aspect->Rect = Rct(x, y, 60, kRow);
  aspect->SetHint("TEX_PROP_HINT");
  aspect->SelectionVar = &proportion;
  frame->AddSubWidget(aspect);
  for (const char* s : {"1:1", "1:2", "2:1", "1:4", "4:1"}) aspect->AddItem(s, nullptr);
  x += 60;
  auto* cut = new SimpleSlider(0xFFFFFFFF, &depthShift, -1.0f, 1.0f);
  // The slider takes what is left of the row: at a width of 512 it starts at x = 405 and gets 107.
  cut->Rect = Rct(x, y, std::max(1.0f, float(Wp) - x), kRow);
  frame->AddSubWidget(cut);
  return frame;
}

bool CreatePenFromObject(Obj2Pen& renderer, const char* fileName) {
  {
    comms::cWarningCapture warnings;  // told here in plain words; the log keeps the detail
    if (!renderer.LoadObject(fileName)) {
      std::string text = std::string(GetLocalText("MESH_NOT_READ")) + "\n" + (fileName ? fileName : "");
      if (!warnings.Reason().IsEmpty()) text += std::string("\n") + warnings.Reason().c_str();
      platform::MessageBox(text.c_str(), GetLocalText("CREATE_PEN_FROM_OBJ"), MB_OK | MB_ICONWARNING);
      return false;
    }
  }
  FrameWidget* frame = renderer.BuildDialog();
  frame->Modal = true;
  AddActiveWidget(frame);
  // Laid out before the first message, so input already waiting finds the controls where they show.
  frame->AbsX = frame->Rect.x + frame->lMargin;
  frame->AbsY = frame->Rect.y + frame->tMargin;
  frame->UpdateLayout();
  BaseWidget* preview = frame->SubWidgets.Values[0];
  // Undoes the sums in BuildDialog's frame rectangle to get the preview area back, so the two must
  // change together.
  const int Hp = int(frame->Rect.h) - 2 * kBorder - kRow, Wp = int(frame->Rect.w) - 2 * kBorder;
  MessageLoopSteps steps;
  steps.Modal = true;
  steps.Finished = [&] { return renderer.result != 0; };
  steps.Cancel = [&] { renderer.result = 2; };
  steps.Frame = [&] {
    // The preview shows one texel per pixel up to Hp and is centred: a 256-wide texture in a 512
    // area starts at 128 + kBorder = 132.
    const int w = std::min(renderer.width, Hp), h = std::min(renderer.height, Hp);
    preview->Rect = Rct(float((Wp - w) / 2 + kBorder), float((Hp - h) / 2 + kBorder), float(w), float(h));
    renderer.ApplySizeChoice();
    renderer.Render();
    DrawModalFrame();
    IRS->EndFrame();
  };
  // A quit request ends the dialog as cancelled; the loop hands it back to the main loop.
  if (RunMessageLoop(steps).Quit) renderer.result = 2;
  frame->DestroyTree();
  frame->Visible = false;
  DrawModalFrameOnce();
  // Closing the dialog and a quit request both leave 2 here, so only Accept yields true.
  return renderer.result == 1;
}

// The folder is joined as it stands, so it must end in a separator. "C:\obj\rock.obj" with tick
// 0x12345 gives the folder followed by "rock_2345.mclp".
std::string ObjectPenFileName(const std::string& folder, const char* objectFile, uint32_t tick) {
  std::string name = objectFile ? objectFile : "";
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  // A dot in first place is kept, so a name such as ".obj" doesn't become empty.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  // Tick counts repeat every 65536 milliseconds: count up past names in use rather than overwrite a pen.
  char number[16];
  for (uint32_t i = 0; i < 0x10000; ++i) {
    // The mask wraps the count from FFFF to 0000, so all 65536 numbers are tried whatever the
    // starting tick.
    std::snprintf(number, sizeof number, "_%.04X", (tick + i) & 0xFFFF);
    const std::string path = folder + name + number + ".mclp";
    if (!FileExists(path)) return path;
  }
  // Reached once each four-digit number is taken; a second counter then extends the name, as in
  // "_2345_1".
  for (uint32_t i = 1;; ++i) {
    std::snprintf(number, sizeof number, "_%.04X_%u", tick & 0xFFFF, i);
    const std::string path = folder + name + number + ".mclp";
    if (!FileExists(path)) return path;
  }
}

// Returns the path of the new pen, or an empty string when the object can't be loaded, the dialog
// is cancelled or the image can't be saved. The folder gets its item only after the file has been
// written.
std::string AddPenFromObject(const char* fileName, bool strip) {
  Obj2Pen renderer;
  if (!CreatePenFromObject(renderer, fileName)) return std::string();
  ItemsFolder& folder = strip ? static_cast<ItemsFolder&>(StripFolder) : static_cast<ItemsFolder&>(PenFolder);
  const std::string path = ObjectPenFileName(folder.CurrentFolderPath(), fileName, platform::GetTickCount());
  if (!renderer.MakePenImage(path.c_str())) return std::string();
  folder.AddItem(path.c_str());
  return path;
}
