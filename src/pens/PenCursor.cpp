/*
 * Draws the pen cursor in the 3D view and shows the current material's picture around it or across
 * the viewport. DrawPenCursor binds the picture textures, lets DrawPictureFade paint the nearby
 * faces in cube mapping, then draws the fan, height profile and circle from the global pen state.
 * DrawPictureOverlay works separately: it keeps the view matrix of its previous pass and moves the
 * picture by the difference before drawing it. BrowseImageFile replaces the images that both of
 * them read.
 */
#include "pens/PenCursor.h"

#include <cmath>

#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "math/IRenderSystem.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"
#include "model/PolyMesh.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenShapes.h"
#include "platform/win/KeyState.h"
#include "simple_widgets/SimpleWidgets.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionCollection.h"
#include "ui/FatLines.h"
#include "ui/FileDialogHelper.h"
#include "ui/PenChannels.h"
#include "widgets/FileDialog.h"

int& PictureMode = PictureMappingType;
int32_t PictureShowMode = 0;
float PictureOpacity = 0.3f;
int32_t PictureLocked = 1;
Vector3D PictureAnchor(0, 0, 0);
int32_t DefaultPictureTexture = -1;
bool PictureBound = false;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kSegments = 32;
constexpr uint32_t kYellow = 0xFFFFFF00;
constexpr uint32_t kProfileColor = 0xFFFF0000;
constexpr uint32_t kSmoothingColor = 0xFF00FF00;
constexpr float kFadeRadius = 50.0f;  // the picture around the cursor spans at least this radius

// The key state is negative while its high bit, the pressed flag, is set; Caps Lock is read from
// the low bit, the toggle state.
bool RightButtonIsDown() { return platform::GetKeyState(VK_RBUTTON) < 0; }
bool CapsLockIsOn() { return (platform::GetKeyState(VK_CAPITAL) & 1) != 0; }

// Image `slot` of the current material when it is loaded and switched on.
const TexImage* MaterialImage(int slot) {
  if (!CurrentMaterial || slot < 0 || slot > 3) return nullptr;
  const TexImage* image = CurrentMaterial->images[slot];
  return image && CurrentMaterial->enabled[slot] ? image : nullptr;
}

// Binds the default picture texture, and the material's images 0..2 that are on (the last wins on stage
// 0); true when an image of the material was bound.
bool BindPictureStages(bool showPicture) {
  // Stage 0 gets the default even when no picture is wanted, so the fan does not sample a texture
  // left from earlier drawing.
  rsSetTexture(DefaultPictureTexture, 0);
  if (!showPicture) return false;
  bool bound = false;
  for (int i = 0; i < 3; ++i) {
    // The default goes in before the image, so at i = 0 it cannot cover one. With images 0 and 2
    // on, stage 0 ends with image 2 while stages 1 and 2 hold the default.
    rsSetTexture(DefaultPictureTexture, i);
    if (const TexImage* image = MaterialImage(i)) {
      rsSetTexture(image->GetTextureID(), 0);
      bound = true;
    }
  }
  return bound;
}

// A shader id looked up once per process (-1 when missing; looked up again while there is none).
int ShaderId(int& cache, const char* name) {
  if (cache < 0 && IRS) cache = IRS->GetShaderID(name);
  return cache;
}

// The colour that carries the pen coordinate at angle a on the rim: byte 0 u, byte 1 v, top byte 0x80.
uint32_t RimColor(float a) {
  // Cosine and sine are mapped from -1..1 to 0..255, with v running downwards. Angle 0 gives u =
  // 255, v = 127, hence 0x80007FFF.
  const uint32_t u = uint32_t(255.0f * (std::cos(a) / 2.0f + 0.5f));
  const uint32_t v = uint32_t(255.0f * (0.5f - std::sin(a) / 2.0f));
  return 0x80000000u | (v & 0xFF) << 8 | (u & 0xFF);
}

Vector3D PictureCoords(const Vector3D& point, const Vector3D& normal) {
  Vector3D uv = point;
  ProjectToPicture(uv, normal);
  return uv;
}

// Takes a world point through device coordinates to pixels, so the square keeps its size at any
// distance. With Caps Lock on, the mirror copies get the larger square too.
void DrawCopySquare(const Vector3D& point, bool small) {
  rsFlush(true);
  Vector3D p = point;
  ProjectToNdc(p);
  NdcToViewport(p.x, p.y);
  rsRect(p.x, p.y, small ? 3.0f : 2.0f, kYellow);
}

// Builds the disc from 32 triangles of 11.25 degrees each. phi turns the positions but not the rim
// colours, which is what rotates the pen image with the pen. The size comes from the global
// PenRadius, and one normal serves all the picture coordinates.
void DrawShadedFan(const Vector3D& centre, const Vector3D& A, const Vector3D& N, const Vector3D& B, float phi,
                   int shader) {
  rsSetShader(shader);
  const float step = 2.0f * kPi / kSegments;
  const Vector3D c = PictureCoords(centre, N);
  for (int s = 0; s < kSegments; ++s) {
    const float t1 = float(s) * step, t2 = t1 + step;
    const Vector3D P1 = centre + (A * std::cos(t1 + phi) - B * std::sin(t1 + phi)) * PenRadius;
    const Vector3D P2 = centre + (A * std::cos(t2 + phi) - B * std::sin(t2 + phi)) * PenRadius;
    const Vector3D a = PictureCoords(P1, N), b = PictureCoords(P2, N);
    rsPoly(P1, P2, centre, a.x, a.y, b.x, b.y, c.x, c.y, RimColor(t1), RimColor(t2), 0x80808080u);
  }
}

// The pen's height across its diameter along A, drawn as a line displaced along -B.
void DrawProfile(const Vector3D& centre, float radius, const Vector3D& A, const Vector3D& N, const Vector3D& B,
                 bool genericProfile, bool smoothing) {
  // An empty list gives a null pen, and the profile is then drawn as a flat line.
  BasicPenShape* pen = genericProfile || smoothing ? (PenList.GetAmount() > 0 ? PenList.Values[0] : nullptr)
                                                   : CurrentPen;
  const float modulator = CurrentPen ? CurrentPen->DepthModulator : 1.0f;
  const TexImage* relief = genericProfile ? nullptr : MaterialImage(0);
  const uint32_t color = smoothing ? kSmoothingColor : kProfileColor;
  Vector3D previous;
  for (int k = 0;; ++k) {
    // Computing p from the counter avoids accumulating rounding errors. The samples run from -1 to
    // 0.99, and the first only sets the start of the line.
    const float p = -1.0f + 0.01f * float(k);
    if (p >= 1.0f) break;
    float h = (smoothing ? PenSmooth : PenDepth * modulator) * radius;
    h = pen ? h * pen->GetHeight(p, 0.0f) : 0.0f;
    Vector3D q = centre + A * (p * radius);
    if (!PenChannels[0]) {
      h = 0.0f;
    } else if (relief) {
      const Vector3D uv = PictureCoords(q, N);
      // The relief counts relative to its average: a sample of 192 against an average of 128
      // scales the height by 0.25, and one below the average turns the profile to the other side.
      h *= (relief->SampleBilinear(uv.x, uv.y).y - relief->AverageColor.y) / 256.0f;
    }
    q = q - B * h;
    if (k > 0) rsLine(previous, q, color);
    previous = q;
  }
}

}  // namespace

float PerspectiveScale(float x, float y, float z, const Matrix4D& M) {
  Vector4D v(x, y, z, 1.0f);
  v.mul(M);
  // A w of 0 gives infinity here, so callers must check ratios of these values, as
  // DrawPictureOverlay does.
  if (v.w != 1.0f) return 1.0f / v.w;
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sum += M.m[i][j] * M.m[i][j];
  return std::sqrt(sum);
}

void ProjectToNdc(Vector3D& v) {
  if (!IRS) return;
  Vector4D q(v.x, v.y, v.z, 1.0f);
  q.mul(IRS->GetWorldViewProjTM());
  // A point on the camera plane has no projection: it keeps its coordinates rather than becoming infinite.
  if (q.w == 0.0f) return;
  v = Vector3D(q.x / q.w, q.y / q.w, q.z / q.w);
}

void NdcToViewport(float& x, float& y) {
  if (!IRS) return;
  const Rct vp = IRS->GetViewport();
  x = (x + 1.0f) * vp.w / 2.0f;
  // Device y points up and pixel y down: in an 800 x 600 viewport (0.5, 0.5) becomes (600, 150).
  y = (1.0f - y) * vp.h / 2.0f;
}

void DrawPenCursor(const Vector3D& centre, float radius, bool showPicture, bool shade, bool genericProfile,
                   bool smoothing) {
  if (PenMode == 4 || PenMode == 5) {
    shade = false;
    smoothing = false;
    genericProfile = true;
  }
  // The profile also depends on shade, so during a stroke it disappears with the fan unless
  // genericProfile or smoothing is set.
  if (LeftButtonDown) shade = false;
  const bool bound = BindPictureStages(showPicture);
  const bool rightDown = RightButtonIsDown();
  if (showPicture && rightDown && PictureMode == 1 && bound) DrawPictureFade();

  static int previewShader = -1;
  static int gammaParam = -1;
  static bool gammaLooked = false;
  const int shader = ShaderId(previewShader, "obj_preview_pen2");
  // The flag records that the search was made, so a shader without this parameter is not searched
  // again each frame.
  if (!gammaLooked && shader >= 0 && IRS) {
    gammaParam = IRS->FindShaderParam(shader, "Gamma");
    gammaLooked = true;
  }

  // Bits 1, 2 and 4 each enable one loop below, and their sum indexes MirrorPoint. A mask of 5
  // visits 0, 1, 4 and 5: the pen itself and three copies. Holding the right button hides the
  // copies.
  const int32_t mask = rightDown ? 0 : (SymmetryMask & 0xFF);
  Vector3D A, N, B;
  GetPenFrame(A, N, B, false);
  // This must follow BindPictureStages, which may put the default texture on stage 1.
  if (CurrentPen) rsSetTexture(CurrentPen->GetColorPreview(), 1);
  if (gammaParam >= 0 && IRS) IRS->SetShaderFloat(shader, gammaParam, FocalShift + 1.0f);
  // With PenAngle 0 the three-quarter turn puts the fan's first rim point in the direction of +B.
  const float phi = 3.0f * kPi / 2.0f + PenAngle;
  const bool small = CapsLockIsOn();

  for (int i = 0; i <= (mask & 1 ? 1 : 0); ++i) {
    for (int j = 0; j <= (mask & 2 ? 1 : 0); ++j) {
      for (int k = 0; k <= (mask & 4 ? 1 : 0); ++k) {
        const int m = i + 2 * j + 4 * k;
        if (m != 0 || small) {
          DrawCopySquare(m == 0 ? centre : MirrorPoint[m], small);
          continue;
        }
        if (shade) DrawShadedFan(centre, A, N, B, phi, shader);
        // The fan is flushed while its shader is still set; the lines after it are drawn without
        // the depth test.
        rsFlushPoly3D(true);
        rsRestoreShader();
        rsEnableZ(false);
        rsFlushLines3D(true);
        if (shade || genericProfile || smoothing) DrawProfile(centre, radius, A, N, B, genericProfile, smoothing);
        rsFlush(true);
        DrawFatCircle3D(centre, genericProfile ? PenViewDir : PenNormal, radius, kYellow, 3.0f);
        rsFlush(true);
      }
    }
  }
  rsFlush(true);
  rsRestoreShader();
}

void DrawPictureFade() {
  PolyMesh* model = PenHitRecord;
  if (!model) return;
  const bool raised = PenRadius < kFadeRadius;
  const float keptRadius = PenRadius, keptCurRadius = PenCurRadius;
  if (raised) {
    // CollectPenRegion works from the global pen radius, so that is raised for the call and
    // RegionFaces then covers the wider area.
    PenRadius = PenCurRadius = kFadeRadius;
    Vector3D unused;
    CollectPenRegion(unused);
  }
  static int fadeShader = -1;
  rsSetShader(ShaderId(fadeShader, "hud_smooth_noZ"));
  const Vector3D hit = model->CursorPoint * model->ViewScale;
  DynArray<int32_t, 15> corners;
  for (int32_t f = 0; f < RegionFaces.GetAmount(); ++f) {
    corners.NValues = 0;
    // Only four-cornered faces show the picture.
    if (model->GetFaceCorners(RegionFaces.Values[f], corners) != 4) continue;
    Vector3D c[4];
    uint32_t color[4];
    for (int k = 0; k < 4; ++k) {
      c[k] = model->Vertices[model->Corners[corners.Values[k]].PosIndex].Pos * model->ViewScale;
      const float d = std::fmin(1.0f, (c[k] - hit).norm() / (PenRadius + 0.0001f));
      // Opacity stays at 140 until about 86% of the radius and then falls to 0 at the rim; at d =
      // 0.95 it is 51.
      const int alpha = std::min(140, int(1024.0f - 1024.0f * d));
      color[k] = uint32_t(alpha) << 24 | 0xFFFFFFu;
    }
    Vector3D n;
    // One normal for the whole face keeps both triangles on the same picture projection.
    n.cross(c[1] - c[0], c[3] - c[0]);
    n.normalize();
    Vector3D uv[4];
    for (int k = 0; k < 4; ++k) uv[k] = PictureCoords(c[k], n);
    rsPoly(c[0], c[1], c[2], uv[0].x, uv[0].y, uv[1].x, uv[1].y, uv[2].x, uv[2].y, color[0], color[1], color[2]);
    rsPoly(c[3], c[0], c[2], uv[3].x, uv[3].y, uv[0].x, uv[0].y, uv[2].x, uv[2].y, color[3], color[0], color[2]);
  }
  rsFlush(true);
  rsRestoreShader();
  // The region is collected again with the real radius, because RegionFaces is shared and would
  // otherwise keep the widened set.
  if (raised) {
    PenRadius = keptRadius;
    PenCurRadius = keptCurRadius;
    Vector3D unused;
    CollectPenRegion(unused);
  }
}

void DrawPictureOverlay() {
  if (PictureMode == 1 || PictureOpacity < 0.01f || !IRS) return;
  bool bound = false;
  for (int i = 0; i < 3; ++i) bound |= MaterialImage(i) != nullptr;
  // Set before the show mode can end the call, so the panel's value stays current while the
  // overlay is hidden by a button.
  PictureBound = bound;
  if (PictureShowMode == 1 && !RightButtonIsDown()) return;
  if (PictureShowMode == 2 && LeftButtonDown) return;

  static bool havePrevious = false;
  static Matrix4D previous;
  const Matrix4D current = IRS->GetWorldViewProjTM();
  // On the first pass both matrices are equal, so the picture does not move.
  if (!havePrevious) {
    previous = current;
    havePrevious = true;
  }
  if (PictureLocked && PictureMode == 0) {
    const float now = PerspectiveScale(PictureAnchor.x, PictureAnchor.y, PictureAnchor.z, current);
    const float before = PerspectiveScale(PictureAnchor.x, PictureAnchor.y, PictureAnchor.z, previous);
    Vector3D was = PictureAnchor, is = PictureAnchor;
    // ProjectToScreen takes no matrix, so the old one is installed for the first projection; the
    // second call must put the current one back.
    IRS->SetWorldViewProjTM(previous);
    ProjectToScreen(was);
    IRS->SetWorldViewProjTM(current);
    ProjectToScreen(is);
    // PictureMatrix turns pixels into picture coordinates, so the ratio is old over new: when w at
    // the anchor drops from 10 to 5, k is 0.5.
    const float k = before / now;
    // An anchor on the camera plane has no scale: the picture then keeps its placement for this frame.
    if (std::isfinite(k) && k > 0.0f) {
      ScalePictureMatrix(was.x, was.y, k, k);
      PanPictureMatrix(-(is.x - was.x), is.y - was.y);
    }
  }
  // Updated even when unlocked or without an image, so locking later does not apply old camera
  // movement at once.
  previous = current;
  if (!bound) return;

  // The multiplication copies one byte into all four channels: 0.3 gives 76, or 0x4C4C4C4C. An
  // opacity above 1 would carry between the bytes.
  IRS->SetTextureFactor(0x01010101u * uint32_t(PictureOpacity * 255.0f));
  static int overlayShader = -1;
  rsSetShader(ShaderId(overlayShader, "obj_preview_pen"));
  BindPictureStages(true);
  const Rct vp = IRS->GetViewport();
  Vector3D corner[4] = {{0, 0, 0}, {vp.w, 0, 0}, {0, vp.h, 0}, {vp.w, vp.h, 0}};
  float u[4], v[4];
  for (int i = 0; i < 4; ++i) {
    Vector4D q(corner[i].x, corner[i].y, 0.0f, 1.0f);
    q.mul(PictureMatrix);
    u[i] = q.x;
    v[i] = q.y;
  }
  rsPoly2DUV(corner[0], corner[1], corner[2], 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, u[0], v[0], u[1], v[1], u[2], v[2]);
  rsPoly2DUV(corner[2], corner[1], corner[3], 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, u[2], v[2], u[1], v[1], u[3], v[3]);
  rsFlush(true);
  rsRestoreShader();
  IRS->SetTextureFactor(0xFFFFFFFFu);
}

// An invalid slot skips the dialog but still saves the patterns. The folder buffer is local, so
// each call starts in the same place.
void BrowseImageFile(MtlImages& material, int slot) {
  if (slot >= 0 && slot < 4) {
    OpenFileDialog dialog;
    dialog.AddFilter("tga,bmp,png,jpg,dds - files", "*.tga;*.bmp;*.png;*.jpg;*.dds");
    dialog.SetDefaultExt("jpg");
    // Relative folders are taken from the data root; the process's current directory stays as it is.
    char folder[kRememberedFolderSize] = "UserData\\";
    if (ShowFileDialogIn(&dialog, folder)) {
      if (TexImage* old = material.images[slot]) {
        // The texture is released through the old image's id, so this has to come before the image
        // is deleted.
        if (IRS && old->GetTextureID() >= 0) IRS->DeleteTexture(old->GetTextureID());
        delete old;
        material.images[slot] = nullptr;
      }
      material.imageNames[slot] = dialog.FileName;
      auto* image = new TexImage;
      image->CopyFromTexture(IRS ? IRS->GetTextureID(dialog.FileName) : -1, false);
      material.images[slot] = image;
    }
  }
  if (PenPatterns.SaveAllPatterns) PenPatterns.SaveAllPatterns();
}
