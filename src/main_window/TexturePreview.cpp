// The texture preview windows (see TexturePreview.h).
#include "main_window/TexturePreview.h"

#include <algorithm>

#include "math/IRenderSystem.h"
#include "main_window/MainWindowShared.h"
#include "math/rsDraw.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "platform/win/KeyState.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/SimpleSlider.h"
#include "simple_widgets/TextWidget.h"
#include "main_window/MainLayout.h"
#include "main_window/PanelRows.h"

// One view shared by all preview windows, so pan, zoom and wireframe mode carry over from one
// window to the next.
PreviewView PreviewState;
// -1 means that no command is waiting; applying any command sets it back to that.
int PendingViewCommand = -1;

namespace {

constexpr int kTitleHeight = 16;
// The window's square is the viewport's height less this margin.
constexpr int kWindowMargin = 100;
constexpr int kButtonHeight = 20;
constexpr int kTextButtonWidth = 110;
constexpr int kZoomButtonWidth = 20;
// The last zoom button ends at 354 + 20 = 374, so the slider starts 6 pixels to its right.
constexpr int kSliderX = 380;
constexpr float kKeyZoomStep = 1.1f;
constexpr uint32_t kOutlineColour = 0xFFFFFF00;

// The keys the image reacts to (virtual-key codes).
constexpr int kEscape = 27;
constexpr int kPadPlus = 107, kPlus = 187;
constexpr int kPadMinus = 109, kMinus = 189;

PenInterface* Pen() { return GetPenInterface(); }

// The view treats the texture as a square of its longer side; 0 means there is no texture to show.
int TextureSide() {
  const PolyMesh& model = GetPolyMesh();
  return std::max(model.RenderTexW, model.RenderTexH);
}

// Z / T, texture units per image pixel; 0 when the view shows nothing.
float UnitsPerPixel() {
  // Zoom counts texels per image pixel, so a smaller value magnifies. With a side of 2048 and Zoom
  // 2, one pixel covers 2 / 2048 of the texture.
  const int t = TextureSide();
  return t > 0 && PreviewState.Zoom > 0 ? PreviewState.Zoom / float(t) : 0.0f;
}

bool ViewShowsSomething() { return TextureSide() > 0 && PreviewState.Side > 0; }

FrameWidget* TextButton(BaseWidget* body, float x, float y, float w, const char* key, const char* hintKey) {
  auto* b = new FrameWidget;
  b->Rect = Rct(x, y, w, float(kButtonHeight));
  b->Text = GetLocalText(key);
  if (hintKey) b->SetHint(hintKey);
  b->Font = 12;
  b->Align = 1;
  body->AddSubWidget(b);
  return b;
}

// Deletes a window made by an earlier build when the widget loop still holds it.
void DropOldWindow(FrameWidget*& window) {
  if (window && SeekW(window)) window->Destroy();
  window = nullptr;
}

// The fit zoom is the upper limit, so the view cannot show more than the whole texture side.
// Without a texture the fit is 0 and Zoom becomes 0 too, which the conversions handle.
void ClampZoomToFit() {
  const float fit = PreviewFitZoom();
  if (PreviewState.Zoom > fit) PreviewState.Zoom = fit;
}

// One face's outline: its corners in stored order (the list closes itself by repeating the first corner).
template <class Hash>
void DrawOutlines(Hash& table, const PolyMesh& model, float ox, float oy) {
  const int32_t faces = table.KeyEnd();  // an opened model's lists stay flat
  const int32_t corners = model.Corners.GetAmount();
  for (int32_t f = 0; f < faces; ++f) {
    bool first = true;
    float px = 0, py = 0;
    ForEachOfKey(table, UniKey1(uint32_t(f)), [&](auto& el) {
      const int32_t c = el.value;
      // A corner index outside the list is passed over, and the outline goes on from the last
      // valid corner.
      if (c < 0 || c >= corners) return true;
      float x, y;
      // The model's V runs opposite to the image's v, hence the flip. The result is relative to
      // the image, so the image's screen position is added next.
      PreviewUvToScreen(model.Corners[c].U, 1.0f - model.Corners[c].V, x, y);
      x += ox, y += oy;
      if (!first) rsLine(x, y, px, py, 0.0f, kOutlineColour, kOutlineColour);
      first = false;
      px = x, py = y;
      return true;
    });
  }
}

// A window of the current build: an earlier build's pointer may outlive its window.
bool Alive(FrameWidget* window) { return window && SeekW(window); }

// Commands 0 to 2 show a window and 3 to 8 pick view modes 0 to 5 (command 5 gives mode 2). Any
// other number, including the idle -1, only clears the pending command.
void ApplyViewCommand(int n) {
  FrameWidget* const windows[3] = {ColorPreviewWindow, NormalPreviewWindow, SpecularPreviewWindow};
  if (n >= 0 && n <= 2) {
    if (Alive(windows[n])) windows[n]->Visible = true;
  } else if (n >= 3 && n <= 8) {
    GetModelView().ViewModeShading = true;
    GetModelView().ViewMode = n - 3;
  }
  PendingViewCommand = -1;
}

}  // namespace

// The zoom at which the texture side just fills the image: 2048 texels on 800 pixels give 2.56.
float PreviewFitZoom() {
  const int t = TextureSide();
  return t > 0 && PreviewState.Side > 0 ? float(t) / PreviewState.Side : 0.0f;
}

// x and y are relative to the image's top left corner. The image's centre maps to 0.5 plus the
// pan, so a pan of 0 centres the texture.
void PreviewScreenToUv(float x, float y, float& u, float& v) {
  const float k = UnitsPerPixel(), half = PreviewState.Side / 2;
  u = PreviewState.PanX + 0.5f + (x - half) * k;
  v = PreviewState.PanY + 0.5f + (y - half) * k;
}

void PreviewUvToScreen(float u, float v, float& x, float& y) {
  const float k = UnitsPerPixel(), half = PreviewState.Side / 2;
  // Without a scale the division below is impossible, so every point falls on the image's centre.
  if (k <= 0) {
    x = y = half;
    return;
  }
  // Example: with side 800, texture 2048, Zoom 1.28 and no pan, k is 0.000625, and u = 0.75 lands
  // at 400 + 0.25 / 0.000625 = 800, the right edge.
  x = half + (u - 0.5f - PreviewState.PanX) / k;
  y = half + (v - 0.5f - PreviewState.PanY) / k;
}

void CreateTexturePreview(int textureId, const char* titleKey, int shaderId, FrameWidget** window) {
  const Rct view = WidgetViewport();
  const float W = view.w, H = view.h;
  const float S = H - kWindowMargin;
  PreviewState.Side = S - CellMargin2;
  // Side must be set first, because the fit zoom is worked out from it.
  PreviewState.Zoom = PreviewFitZoom();

  const float bodyX = (W - S) / 2, bodyY = (H - S) / 2;
  // The title bar is the top-level widget and the body its child; starting the bar one title
  // height higher puts the body itself at bodyX, bodyY.
  FrameWidget* frame = CreateClosableFrame(Rct(bodyX, bodyY - kTitleHeight, S, float(kTitleHeight)), titleKey,
                                           nullptr, true);
  frame->Modal = true;
  frame->Visible = false;

  auto* body = new FrameWidget;
  body->Rect = Rct(0, float(kTitleHeight), S, S + kButtonHeight + CellMargin);
  body->SetHint("TEX_PREVIEW_HINT");
  body->AbsX = bodyX, body->AbsY = bodyY;
  frame->AddSubWidget(body);

  const float row = S;
  FrameWidget* close = TextButton(body, 4, row, kTextButtonWidth, "TP_CLOSE", "TP_CLOSE_HINT");
  FrameWidget* reset = TextButton(body, 114, row, kTextButtonWidth, "TP_RESET", "TP_RESET_HINT");
  FrameWidget* wire = TextButton(body, 224, row, kTextButtonWidth, "TP_WIREFRAME", "TP_WIREFRAME_HINT");
  FrameWidget* plus = TextButton(body, 334, row, kZoomButtonWidth, "#+", nullptr);
  FrameWidget* minus = TextButton(body, 354, row, kZoomButtonWidth, "#-", nullptr);

  const float fit = PreviewFitZoom();
  // The slider writes straight into the shared Zoom. A texture smaller than the image has a fit
  // zoom below 1, so min and max keep the range's ends in ascending order.
  auto* slider = new SimpleSlider(0xFFFFFFFF, &PreviewState.Zoom, std::min(fit, 1.0f), std::max(fit, 1.0f));
  slider->Rect = Rct(float(kSliderX), row, S - CellMargin2 - kSliderX, float(kButtonHeight));
  body->AddSubWidget(slider);

  auto* image = new DrawTexRect;
  image->Rect = Rct(4, 4, PreviewState.Side, PreviewState.Side);
  image->Color = 0xFFFFFFFF;
  image->Textures[0] = textureId;
  image->Shader = shaderId;
  image->uv = Rct(0, 0, 1, 1);
  body->AddSubWidget(image);

  DropOldWindow(*window);
  AddActiveWidget(frame);
  *window = frame;

  close->AddCallback(514, Callback(Pen(), &PenInterface::CloseTexturePreviews));
  reset->AddCallback(514, Callback(Pen(), &PenInterface::ResetPreviewView));
  wire->AddCallback(514, Callback(Pen(), &PenInterface::CyclePreviewWireframe));
  // The buttons pass percentages: 91 turns Zoom 2 into 1.82 and magnifies, 110 turns it into 2.2
  // and shrinks.
  plus->AddCallback(514, Callback(Pen(), &PenInterface::ZoomPreview, 91));
  minus->AddCallback(514, Callback(Pen(), &PenInterface::ZoomPreview, 110));
  body->AddCallback(256, Callback(Pen(), &PenInterface::PreviewKeyDown));
  body->AddCallback(512, Callback(Pen(), &PenInterface::PreviewMouseMove));
  image->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::PreviewImageDraw));
  // The test for -1 keeps a missing texture from matching a NormalsRT that is also -1. A window
  // that does not match shows ColorsRT.
  const bool second = textureId != -1 && textureId == GetPolyMesh().NormalsRT;
  image->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::PreviewTextureDraw, second ? 1 : 0));
}

bool PenInterface::CloseTexturePreviews() {
  // The windows are only hidden, so a view command can show them again.
  for (FrameWidget* w : {ColorPreviewWindow, SpecularPreviewWindow, NormalPreviewWindow})
    if (Alive(w)) w->Visible = false;
  return true;
}

bool PenInterface::RunViewCommand(CallbackArg command) {
  ApplyViewCommand(int(command));
  return false;
}

bool PenInterface::RunPendingViewCommand() {
  ApplyViewCommand(PendingViewCommand);
  return true;
}

bool PenInterface::PreviewImageDraw() {
  auto* image = dynamic_cast<DrawTexRect*>(CurrentWidget);
  if (!image) return false;
  if (!ViewShowsSomething()) return false;
  const float P = PreviewState.Side;
  float au, av, bu, bv;
  PreviewScreenToUv(0, 0, au, av);
  PreviewScreenToUv(P, P, bu, bv);
  // The visible part of the texture comes from converting two opposite image corners, so pan and
  // zoom need no change to the image's rectangle.
  image->uv = Rct(au, av, bu - au, bv - av);
  if (PreviewState.Wireframe == 0 || !IRS) return false;

  // When magnified, outlines can reach far beyond the image, so they are drawn with the viewport
  // narrowed to it. The flush must come before the old viewport is restored, so that the lines are
  // drawn under the narrow one.
  const Rct saved = IRS->GetViewport();
  const Rct area(image->AbsX, image->AbsY, image->Rect.w, image->Rect.h);
  IRS->SetViewport(&area, 0.0f, 1.0f, true);
  rsRestoreShader();
  PolyMesh& model = GetPolyMesh();
  // Mode 1 outlines the entries of PolyCorners, mode 2 those of Faces.
  if (PreviewState.Wireframe == 1)
    DrawOutlines(model.PolyCorners, model, image->AbsX, image->AbsY);
  else
    DrawOutlines(model.Faces, model, image->AbsX, image->AbsY);
  rsFlush(true);
  IRS->SetViewport(&saved, 0.0f, 1.0f, true);
  return false;
}

bool PenInterface::PreviewTextureDraw(CallbackArg secondTexture) {
  auto* image = dynamic_cast<DrawTexRect*>(CurrentWidget);
  if (!image) return false;
  const PolyMesh& model = GetPolyMesh();
  // Without a texture or room for the image nothing is shown (the view's scale would be undefined).
  image->Textures[0] = !ViewShowsSomething() ? -1 : secondTexture ? model.NormalsRT : model.ColorsRT;
  return false;
}

bool PenInterface::PreviewMouseMove() {
  // The button itself: the frames under the cursor clear the toolkit's flag when they take the press.
  const bool held = platform::GetKeyState(VK_LBUTTON) < 0;
  PreviewView& s = PreviewState;
  // Panning needs the button held on the previous move as well, so the first move after a press
  // only records the position and the image does not jump.
  if (held && s.PreviousHeld) {
    float au, av, bu, bv;
    PreviewScreenToUv(0, 0, au, av);
    PreviewScreenToUv(float(MouseX - s.PreviousX), float(MouseY - s.PreviousY), bu, bv);
    // Subtracting two converted points cancels the pan and centre, leaving only the cursor's
    // shift. At Zoom 2 on a 2048 texture, 10 pixels to the right lower PanX by about 0.0098, and
    // the texture follows the cursor.
    s.PanX -= bu - au;
    s.PanY -= bv - av;
  }
  s.PreviousX = MouseX, s.PreviousY = MouseY;
  s.PreviousHeld = held;
  return false;
}

bool PenInterface::PreviewKeyDown() {
  // A reference, so the steps and clamps below act on the shared zoom directly.
  float& z = PreviewState.Zoom;
  switch (CurrentKey & 0xFF) {
    // The press that closes the windows is taken: one press does one thing, and the shell behind would
    // otherwise read the same Escape as its own key.
    case kEscape: return CloseTexturePreviews();
    case kPadPlus:
    case kPlus: z /= kKeyZoomStep; break;
    case kPadMinus:
    case kMinus: z *= kKeyZoomStep; break;
    default: break;
  }
  // The upper clamp follows the lower one: a texture smaller than the image ends at the fit zoom.
  if (z < 1) z = 1;
  ClampZoomToFit();
  return false;
}

bool PenInterface::ResetPreviewView() {
  PreviewState.Zoom = PreviewFitZoom();
  PreviewState.PanX = PreviewState.PanY = 0;
  return true;
}

// Steps through 0 (off), 1 and 2, then back to 0.
bool PenInterface::CyclePreviewWireframe() {
  PreviewState.Wireframe = PreviewState.Wireframe >= 2 ? 0 : PreviewState.Wireframe + 1;
  return true;
}

bool PenInterface::ZoomPreview(CallbackArg percent) {
  PreviewState.Zoom = PreviewState.Zoom * float(percent) / 100.0f;
  ClampZoomToFit();
  return true;
}
