#include "main_window/PaintAppFrame.h"

#include "TreesGenerator/TreesGeneratorMode.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app_services/PictureProjection.h"
#include "app_services/TexImage.h"
#include "app_base/Utils.h"
#include "app_devices/SpaceMouse.h"
#include "app_devices/Tablet.h"
#include "app_options/AppOptions.h"
#include "app_shell/AppClasses.h"
#include "app_shell/ToolEventEngine.h"
#include "app_view/ISceneEditor.h"
#include "app_view/MayaController.h"
#include "app_view/ModelEditor.h"
#include "app_view/ModelEditorServices.h"
#include "engine_base/AppConfig.h"
#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "export/EditorLink.h"
#include "layers/LayersPanel.h"
#include "main_window/MainWindowShared.h"
#include "math/ICamera.h"
#include "math/Random.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "model/ModelDescriptions.h"
#include "model_gizmos/ManipulatorHost.h"
#include "model/PolyMesh.h"
#include "model/RenderCell.h"
#include "tool_framework/ItemFolders.h"
#include "pens/ObjectPen.h"
#include "pens/PenCursor.h"
#include "tool_framework/PenImages.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "platform/crash/SystemFacts.h"
#include "platform/win/File.h"
#include "platform/win/KeyState.h"
#include "platform/win/Path.h"
#include "platform/win/Time.h"
#include "platform/win/Window.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/SimpleWidgets.h"
#include "simple_widgets/SkinRect.h"
#include "simple_widgets/TextWidget.h"
#include "tool_framework/AreaSelection.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/PenFootprint.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenState.h"
#include "tools/PickTool.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/UndoRecords.h"
#include "ui/AcoPalette.h"
#include "main_window/FileCommands.h"
#include "main_window/HudMessage.h"
#include "main_window/MainLayout.h"
#include "main_window/MainUI.h"
#include "main_window/PanelRows.h"
#include "widgets/Widget.h"

BaseWidget* MainViewWidget = nullptr;
BaseWidget* KeyWidget = nullptr;
// The loop may delete them: then they read null (see TrackWidgetPointer).
const bool kFrameWidgetsTracked = TrackWidgetPointer(MainViewWidget) && TrackWidgetPointer(KeyWidget);
Vector4D PrevStrokeColor(0, 0, 0, 1);
bool ShowSymmetryPlanes = true;

namespace {

constexpr float kTwoPi = 6.2831853071795864f;
constexpr int kScreenshotNumbers = 9999;
constexpr int kCursorCross = 9;
constexpr int kCursorNo = 6;
// Pen modes of the pen usage selector (PenState.h).
constexpr int32_t kPenDefault = 0, kPenSoft = 1, kPenConstant = 2, kPenLines = 4, kPenCurves = 5, kPenPreview = 6;

bool firstRun = true;
Rct lastViewport(0, 0, 1, 1);
bool savedSmallInterface = false;
bool smallInterfaceTaken = false;
uint32_t previousTick = 0;
bool previousTickTaken = false;

// The picture laid over the model while painting (the cube and screen mappings of the pen cursor).
TexImage& PictureImage() {
  static TexImage image;
  return image;
}

bool KeyDown(int vk) { return platform::GetKeyState(vk) < 0; }

Vector4D Mix(const Vector4D& a, const Vector4D& b, float t) {
  Vector4D r = a;
  r *= t;
  Vector4D s = b;
  s *= 1.0f - t;
  r += s;
  return r;
}

bool IsLineMode() { return PenMode == kPenLines || PenMode == kPenCurves; }

// A left-button press that reaches the main view (no panel took it) presses the pen before the tool sees
// the press, so that a tool's button-down already finds the pen pressed.
struct MainViewPress {
  bool PressPen() {
    PenPressed = true;
    return false;  // the tool's own button-down runs after
  }
};

// Whether the widget loop still holds the frame's own top-level widgets.
bool FrameWidgetsHeld() {
  for (BaseWidget* w : {MainViewWidget, KeyWidget, MainColumn})
    if (!w || ActiveWidgets.find(w) < 0) return false;
  return true;
}

// The frame's own widgets: the main view under the interface, whose mouse messages go to the tools, the
// interface, and the key widget over it, which takes the keys no panel took. Made on the first run and
// again whenever the widget loop no longer holds one of them: the loop owns and deletes its widgets, and a
// frame going on with pointers the loop dropped would size, hint and dim widgets that are gone. The view
// and key widgets still held are kept; the interface is built anew.
void BuildFrameWidgets() {
  const Rct view = IRS ? IRS->GetViewport() : Rct(0, 0, 1024, 768);
  ToolEventEngine* engine = &TheToolEventEngine();
  using Callback = wpcallback<ToolEventEngine>;
  auto held = [](BaseWidget* w) { return w && ActiveWidgets.find(w) >= 0; };
  auto make = [&view] {
    auto* w = new BaseWidget();
    w->Rect = view;
    w->Rect.w = w->Rect.h = 100000000.0f;
    return w;
  };
  if (!held(MainViewWidget)) {
    MainViewWidget = make();
    const struct {
      int message;
      bool (ToolEventEngine::*handler)();
    } mouse[] = {
        {0x201, &ToolEventEngine::OnLButtonDown}, {0x202, &ToolEventEngine::OnLButtonUp},
        {0x204, &ToolEventEngine::OnRButtonDown}, {0x205, &ToolEventEngine::OnRButtonUp},
        {0x207, &ToolEventEngine::OnMButtonDown}, {0x208, &ToolEventEngine::OnMButtonUp},
        {0x200, &ToolEventEngine::OnMouseMove},   {0x203, &ToolEventEngine::OnLButtonDblClk},
    };
    static MainViewPress press;
    MainViewWidget->AddCallback(0x201, new wpcallback<MainViewPress>(&press, &MainViewPress::PressPen));
    for (const auto& e : mouse) MainViewWidget->AddCallback(e.message, new Callback(engine, e.handler));
    // The main view lies under every panel.
    AddActiveWidget(MainViewWidget);
  }
  // The key widget comes last, after an interface built anew too.
  if (held(KeyWidget)) {
    ActiveWidgets.Del(ActiveWidgets.find(KeyWidget), 1);  // taken out, not destroyed
  } else {
    KeyWidget = make();
    KeyWidget->AddCallback(0x100, new Callback(engine, &ToolEventEngine::OnKeyDown));
    KeyWidget->AddCallback(0x104, new Callback(engine, &ToolEventEngine::OnSysKeyDown));
  }
  BuildMainUI();
  AddActiveWidget(KeyWidget);
}

void BuildOnFirstRun() {
  if (ModelEditorServices.SetShadowQuality) ModelEditorServices.SetShadowQuality(2);
  ConnectSpaceMouse();
  RegisterAppClasses();
  TheAppOptions().Load();
  ReadAcoPalette("default.aco");
  RegisterUndoMakers();
  PolyMesh& m = GetPolyMesh();
  m.Clear(false);
  m.RenderTexW = m.RenderTexH = 256;
  m.CreateRenderTargets();
  firstRun = false;

  TexImage& picture = PictureImage();
  picture.Load("textures\\pens\\rock.tga", false);  // missing: the picture stays empty
  ResetPictureMatrix(picture);
  DefaultPictureTexture = picture.GetTextureID();

  BuildFrameWidgets();
  // Work a crash or an autosave kept is offered once the interface stands, from the message loop.
  PostRecoveryOffer();
}

// Rebuilds the interface when the window, the device, the small-interface option or a request asks for it.
void KeepLayout(const Rct& view) {
  if (lastViewport.w == 1.0f) lastViewport = view;
  if (!smallInterfaceTaken) {
    savedSmallInterface = AppOptions::SmallInterface;
    smallInterfaceTaken = true;
  }
  const bool resized = view.w != lastViewport.w || view.h != lastViewport.h;
  const bool reset = IRS->TakeDeviceReset();
  // Controls of a tool that take another number of rows move the interface below the options bar.
  const bool barRows = PenControlsPanel && kTopBarHeight + int(PenControlsPanel->Rect.h) != TopBarsHeight;
  if (reset || resized || barRows || RebuildUIRequest || AppOptions::SmallInterface != savedSmallInterface) {
    savedSmallInterface = AppOptions::SmallInterface;
    RebuildUIRequest = false;
    BuildMainUI();
    if (resized || reset) {
      PolyMesh& m = GetPolyMesh();
      // Every render cell is made again (a reset device lost their buffers), every face drawn again.
      decltype(m.RenderCells)::Cursor c;
      m.RenderCells.FindAll(c);
      while (RenderCell** cell = m.RenderCells.Next(c)) (*cell)->Valid = false;
      m.MarkAllFacesDirty();
      m.RefreshCells();
      for (int32_t i = 0; i < MaterialList.GetAmount(); ++i)
        if (MaterialList[i]) MaterialList[i]->MakePreview();
    }
  }
  lastViewport = view;
}

void KeepWindowTitle() {
  HWND window = IRS ? IRS->GetHWND() : nullptr;
  if (!window) return;
  const std::string title = MakeWindowTitle();
  char shown[257] = {};
  platform::GetWindowText(window, shown, 256);
  if (title != shown) platform::SetWindowText(window, title.c_str());
}

// Step colours by the colour-mix mode (the stroke keeps its colour while a continuous pen is held).
void ChooseStrokeColour(bool leftButton) {
  const PenStrokeSettings pen = CurrentPenSettings();
  if (leftButton && !pen.DrawBySpots && !pen.UseSpacing) return;
  switch (ColorUsageMode) {
    case 0:
      StrokeColor = PrimaryColor;
      PrevStrokeColor = StrokeColor;
      break;
    case 1:
      StrokeColor = RandomInt() < 16384 ? PrimaryColor : SecondaryColor;
      PrevStrokeColor = StrokeColor;
      break;
    case 2:
      StrokeColor = Mix(PrimaryColor, SecondaryColor, float(RandomInt()) / 32768.0f);
      PrevStrokeColor = StrokeColor;
      break;
    case 3:
      if (PenPrevRadius > 0 && PenCurRadius != 0 && PenRadius != 0) {
        PrevStrokeColor = Mix(PrimaryColor, SecondaryColor, std::clamp(PenPrevRadius / PenRadius, 0.0f, 1.0f));
        StrokeColor = Mix(PrimaryColor, SecondaryColor, std::clamp(PenCurRadius / PenRadius, 0.0f, 1.0f));
      }
      break;
    default:
      break;
  }
}

void SetViewHint(bool shift) {
  if (!MainViewWidget || !WidgetShell().ShowHints) return;
  PolyMesh& m = GetPolyMesh();
  const char* key = "DEFAULT_HINT";
  bool materialImage = false;
  for (int slot = 0; slot < 3; ++slot) materialImage |= MaterialImageInUse(slot) != nullptr;
  if (m.FaceRecords.GetAmount() == 0)
    key = "WELCOME";
  else if (materialImage)
    key = "DEFAULT_MTL_HINT";
  else if (shift)
    key = "DEFAULT_SHIFT_HINT";
  if (IsAnyToolActive()) {
    const char* work = GetCurrentTool()->GetWorkHintKey();
    if (work && *work) key = work;
  }
  MainViewWidget->SetHint(key);
}

void EnablePenGroups() {
  BasicTool* tool = GetCurrentTool();
  const bool active = IsAnyToolActive();
  EnableWidgetGroup(0, !active || tool->UsesPenChannel(0));
  EnableWidgetGroup(1, !active || tool->UsesPenChannel(1));
  EnableWidgetGroup(3, !active || tool->UsesPenChannel(3));
  EnableWidgetGroup(4, !active || tool->UsesStrips());
  EnableWidgetGroup(5, !active || tool->UsesMaterials());
}

void DrawSymmetryPlanes() {
  if (SymmetryMask == 0 || !ShowSymmetryPlanes) return;
  PolyMesh& m = GetPolyMesh();
  if (m.Bounds.minv.x > m.Bounds.maxv.x) return;  // no model
  rsEnableZ(true);
  const Vector3D a = m.Bounds.minv * m.ViewScale, b = m.Bounds.maxv * m.ViewScale;
  const uint32_t fills[3] = {0x30FF0000u, 0x3000FF00u, 0x300000FFu};
  for (int axis = 0; axis < 3; ++axis) {
    if (!(SymmetryMask & (1 << axis))) continue;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    Vector3D corner[4];
    for (int i = 0; i < 4; ++i) {
      float p[3] = {0, 0, 0};
      p[axis] = (&SymmetryCentre.x)[axis];
      p[u] = (i == 1 || i == 2) ? (&b.x)[u] : (&a.x)[u];
      p[v] = (i >= 2) ? (&b.x)[v] : (&a.x)[v];
      corner[i] = Vector3D(p[0], p[1], p[2]);
    }
    rsQuad(corner[0], corner[1], corner[3], corner[2], fills[axis]);
    for (int i = 0; i < 4; ++i) rsLine(corner[i], corner[(i + 1) % 4], 0xFFFFFF00u);
  }
  rsFlush(true);
}

void DrawAxisGizmo() {
  if (!AppOptions::ShowAxis) return;
  SetCurrentFont(14);
  rsEnableZ(false);
  // The engine's vertical axis carries the user's Z.
  DrawTextA(Vector3D(500, 0, 0), 0xFFFF0000u, "X");
  DrawTextA(Vector3D(0, 500, 0), 0xFF0000FFu, "Z");
  DrawTextA(Vector3D(0, 0, 500), 0xFF00FF00u, "Y");
  FlushText();
  SetCurrentFont(8);
  rsEnableZ(true);
  const struct {
    Vector3D end;
    uint32_t colour;
  } axes[] = {{Vector3D(500, 0, 0), 0xFFFF0000u},  {Vector3D(-500, 0, 0), 0xFF00FFFFu},
              {Vector3D(0, 500, 0), 0xFF0000FFu},  {Vector3D(0, -500, 0), 0xFFFFFF00u},
              {Vector3D(0, 0, 500), 0xFF00FF00u},  {Vector3D(0, 0, -500), 0xFFFF00FFu}};
  for (const auto& e : axes) rsLine(Vector3D(0, 0, 0), e.end, 0x80808080u, e.colour);
  rsFlush(true);
}

}  // namespace

std::string StatisticsTextShown(const std::string& text, int room) {
  std::string shown = text;
  CutTextToWidth(shown.data(), room);
  shown.resize(std::strlen(shown.c_str()));
  return GetTextWidth("%s", shown.c_str()) <= room ? shown : std::string();
}

int StatisticsFreeMb(const platform::MemoryStatus& memory) {
  return int(std::min<uint64_t>(memory.AvailPageFile >> 20, uint64_t(INT_MAX)));
}

namespace {

void DrawStatisticsLine(const Rct& view) {
  platform::MemoryStatus memory{};
  platform::GlobalMemoryStatus(&memory);
  const int freeMb = StatisticsFreeMb(memory);
  SetCurrentFont(12);
  const Rct work = WidgetScreenRect;
  // A flat bar exactly as tall as the line: a skinned frame would reach above it, over the hint line
  // that the widgets draw right on top of it.
  rsFlush(true);
  rsRestoreShader();
  rsSetTexture(-1, 0);
  rsSetTexture(-1, 1);
  rsRect(Rct(work.x, view.h - kStatusLineHeight, work.w, float(kStatusLineHeight)), 0.0f, 0xFF404040u);
  rsFlush(true);
  char allocated[16], pointers[16], polygons[16];
  FormatThousands(GetAllocatedBytes(), allocated);
  FormatThousands(GetLiveAllocationCount(), pointers);
  PolyMesh& m = GetPolyMesh();
  FormatThousands(m.TotalSamples, polygons);
  char text[256];
  std::snprintf(text, sizeof text, "Free: %d Mb; Allocated: %s Pointers:%s; %s polygons (Texture %dx%d) pixrate: %d",
                freeMb, allocated, pointers, polygons, m.RenderTexW, m.RenderTexH, TexelsPerMs * 1000);
  // In a narrow window the whole line would run on under the frame-rate counter.
  const int left = int(work.x + 10), room = int(view.w) - kFrameRateCounterWidth - left;
  const std::string shown = StatisticsTextShown(text, room);
  if (!shown.empty()) DrawTextA(left, int(view.h - 16), 0xFFFFFFFFu, "%s", shown.c_str());
  SetCurrentFont(8);
  FlushText();
}

// The editor's grid, clear colour and camera follow the options and the view row.
void ApplyEditorViewSettings() {
  if (CurrentSceneEditor) {
    CurrentSceneEditor->SetShowGrid(AppOptions::ShowGrid);
    CurrentSceneEditor->SetActiveCamera(OrthoViewEnabled ? AEC_GameOrtho : 0);
    if (auto* editor = dynamic_cast<ModelEditor*>(CurrentSceneEditor)) editor->GridLineColor = AppOptions::GridColor;
  }
  GuiBackgroundColor = AppOptions::BackgroundColor;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

void FormatThousands(int32_t value, char* buffer) {
  const int32_t v = value < 0 ? 0 : value;
  if (v < 1000)
    std::snprintf(buffer, 16, "%d", v);
  else if (v < 1000000)
    std::snprintf(buffer, 16, "%d %03d", v / 1000, v % 1000);
  else
    std::snprintf(buffer, 16, "%d %03d %03d", v / 1000000, (v / 1000) % 1000, v % 1000);
}

bool MakeScreenshotName(char* buffer) {
  platform::CreateDirectory("ScreenShots");  // an existing folder is no error
  for (int i = 0; i < kScreenshotNumbers; ++i) {
    std::snprintf(buffer, 128, "ScreenShots\\Screen%.4d.bmp", i);
    std::FILE* f = std::fopen(platform::ResolvePath(buffer).c_str(), "rb");
    if (!f) return true;
    std::fclose(f);
  }
  buffer[0] = 0;
  return false;
}

void SaveScreenshot() {
  char name[128];
  if (!MakeScreenshotName(name)) {
    // Every number is taken: nothing is overwritten.
    Logger::Warning("No free screenshot name is left in ScreenShots; nothing was saved");
    ShowHudMessage(GetLocalText("SCREENSHOT_NAMES_TAKEN"), 3000);
    return;
  }
  if (IRS) IRS->SaveScreenshot(name);
}

std::string MakeWindowTitle() {
  PolyMesh& m = GetPolyMesh();
  _str name = m.FileName.c_str();
  if (!*name.c_str()) name = CurrentDocPath.c_str();
  std::string title;
  if (*name.c_str()) {
    name.KeepFileName();
    title = name.c_str();
    title += " - ";
  }
  title += kAppVersionText;
  return title;
}

float TakeFrameTimeStep(uint32_t now) {
  if (!previousTickTaken) {
    previousTickTaken = true;
    previousTick = now;
    return 0.0f;
  }
  const float dt = std::min(float(now - previousTick) / 3000.0f, 0.1f);
  previousTick = now;
  return dt;
}

namespace {

// The keys that change a pen setting while held.
constexpr int kHeldPenKeys[] = {'9',      '0', VK_OEM_6, VK_OEM_4,      VK_OEM_PLUS,  VK_OEM_MINUS,
                                'P',      'O', VK_OEM_7, VK_OEM_1,      VK_OEM_PERIOD, VK_OEM_COMMA};
// Keys pressed as part of a shortcut, kept until their release.
bool shortcutKeyHeld[256] = {};

}  // namespace

void ApplyHeldPenKeys(float dt, bool shift) {
  // With Ctrl or Alt down the letters belong to a shortcut (Ctrl+O opens a document, Ctrl+Shift+O imports
  // a mesh): the frames while it is held leave the pen alone. The letter stays the shortcut's until it is
  // released: a hand lets go of Ctrl a moment before the O, and those frames must not lower the opacity.
  const bool chord = KeyDown(VK_CONTROL) || KeyDown(VK_MENU);
  for (int k : kHeldPenKeys) shortcutKeyHeld[k] = KeyDown(k) && (chord || shortcutKeyHeld[k]);
  if (chord) return;
  auto KeyDown = [](int vk) { return !shortcutKeyHeld[vk] && ::KeyDown(vk); };
  if (KeyDown('9')) {
    PenAngle += 2.0f * dt;
    if (PenAngle > kTwoPi) PenAngle -= kTwoPi;
  }
  if (KeyDown('0')) {
    PenAngle -= 2.0f * dt;
    if (PenAngle < 0) PenAngle += kTwoPi;
  }
  // ']' is tested before and after '[': a held ']' grows the radius by e^(12 dt) per frame.
  if (KeyDown(VK_OEM_6)) PenRadius *= std::exp(6.0f * dt);
  if (KeyDown(VK_OEM_4)) PenRadius *= std::exp(-6.0f * dt);
  if (KeyDown(VK_OEM_6)) PenRadius *= std::exp(6.0f * dt);
  if (KeyDown(VK_OEM_PLUS)) {
    if (shift)
      PenSmooth = std::min(PenSmooth + dt, 1.0f);
    else
      PenDepth = std::min(PenDepth + dt, 1.0f);
  }
  if (KeyDown(VK_OEM_MINUS)) {
    if (shift)
      PenSmooth = std::max(PenSmooth - dt, 0.0f);
    else
      PenDepth = std::max(PenDepth - dt, 0.0f);
  }
  if (KeyDown('P')) PenOpacity = std::min(PenOpacity + dt, 2.0f);
  if (KeyDown('O')) PenOpacity = std::max(PenOpacity - dt, 0.0f);
  if (KeyDown(VK_OEM_7)) PenSpecOpacity = std::min(PenSpecOpacity + dt, 1.0f);
  if (KeyDown(VK_OEM_1)) PenSpecOpacity = std::max(PenSpecOpacity - dt, 0.0f);
  if (KeyDown(VK_OEM_PERIOD)) PenSpecular = std::min(PenSpecular + dt, 1.0f);
  if (KeyDown(VK_OEM_COMMA)) PenSpecular = std::max(PenSpecular - dt, 0.0f);
}

void PaintAppFrame() {
  RunTreesGenerator();
  if (AppModeFromConfig() != 1) return;
  ModelEditorKeysEnabled = false;
  KeepWindowTitle();
  if (firstRun)
    BuildOnFirstRun();
  else if (!FrameWidgetsHeld())
    BuildFrameWidgets();

  PolyMesh& m = GetPolyMesh();
  PollConnectors();
  const Rct view = IRS ? IRS->GetViewport() : Rct(0, 0, 1024, 768);
  KeepLayout(view);

  if (ICamera* camera = GetCurrentCamera()) {
    const float aspect = (std::fabs(view.w) < 1e-11f && std::fabs(view.h) < 1e-11f) ? 1.0f : view.w / view.h;
    camera->SetProjection(camera->GetWidth(), camera->GetZNear(), camera->GetZFar(), aspect);
  }
  KeyWidget->Rect = view;

  // The model, the tool's drawing of it, the cursor ray.
  m.Render(false);
  m.UpdatePendingCells();
  GetCurrentTool()->DrawModel();
  if (IRS) IRS->SetWorldTM(Matrix4D::identity);
  CursorState hit;
  m.UpdateCursorHit(hit);
  UpdatePictureDrag(PictureImage());
  CursorOnModel = m.CursorHit;
  if (ViewportWidget) {
    int cursor = -1;
    if (m.CursorHit) {
      cursor = kCursorCross;
      if (m.Layers.GetAmount() > 0) {
        OneLayerInfo* layer = m.FindOrAddLayer(m.CurrentLayerID);
        if (layer && !layer->Visible) cursor = kCursorNo;
      }
    }
    ViewportWidget->Cursor = cursor;
  }
  GetCurrentTool()->Draw();
  DrawPictureOverlay();

  // Held keys, the tool chosen on the tool buttons, the modifiers.
  const float dt = TakeFrameTimeStep(platform::GetTickCount());
  const bool shift = KeyDown(VK_SHIFT);
  ApplyHeldPenKeys(dt, shift);
  ApplySelectedTool();
  const bool alt = KeyDown(VK_MENU);
  TheToolEventEngine().Blocked = alt ? 1 : 0;
  AltHeld = alt;
  bool leftButton = LeftButtonDown;
  const bool ctrl = KeyDown(VK_CONTROL);
  const bool escape = KeyDown(VK_ESCAPE);
  const bool tab = KeyDown(VK_TAB);
  CtrlHeld = ctrl;

  ChooseStrokeColour(leftButton);
  SetViewHint(shift);
  EnablePenGroups();

  if (SymmetryKind == 4)
    SymmetryCentre = Vector3D(0, 0, 0);
  else
    SymmetryMask = SymmetryKind == -1 ? 1 : SymmetryKind == 3 ? 4 : std::clamp(SymmetryKind, 0, 2);
  if (escape) GuideClickCount = 0;

  PollTablet();
  if (ICamera* camera = GetCurrentCamera()) {
    // The camera's axes in world space (the rows of its placement).
    PenViewDir = camera->GetViewDir();
    PenViewUp = camera->GetUp();
    PenViewRight = camera->GetRight();
  }

  bool clickRunsStroke = false;
  if (m.CursorHit) {
    const Vector3D point = m.CursorPoint;
    if (AreaMode != 0) leftButton = LeftButtonDown = false;
    if (leftButton && !alt) CameraPivot = Vector4D(point.x, point.y, point.z, 1.0f);
    if (!ctrl) {
      // The quick pickers consume the press.
      PenPressed = leftButton;
      ServiceQuickPickKeys();
      if (leftButton && !PenPressed) leftButton = LeftButtonDown = false;
    }
    DrawPenFootprint(point);

    float radius = PenRadius;
    const PenStrokeSettings pen = CurrentPenSettings();
    if (pen.RadiusVariation > 0 && PenMode != kPenPreview)
      radius *= 1.0f + float(RandomInt() - 16384) * pen.RadiusVariation / 1639000.0f;
    PenPressure = 1.0f;
    if (TabletSeen && PenMode <= kPenConstant && TabletNewData) {
      PenPressure = float(TabletPressure) / float(kTabletPressureCap);
      if (PenPressure < 1.0f) PenPressure = std::pow(PenPressure, 2.0f / (AppOptions::PenSensivity + 0.25f));
      radius *= PenPressure;
    }
    BasicTool* tool = GetCurrentTool();
    const bool active = IsAnyToolActive();
    const bool flags[4] = {active ? tool->CursorShowsMaterial() : true, active ? tool->CursorShowsPenPreview() : true,
                           active ? tool->CursorShowsDepthProfile() : true,
                           active ? tool->CursorShowsGenericProfile() : false};
    UpdatePictureProjection();
    PictureAnchor = point;
    if (!alt && !(leftButton && PenMode == kPenPreview)) {
      // The depth profile shows with the shaded preview; Shift shows the smoothing profile.
      DrawPenCursor(point, PenRadius, flags[0] && PictureMappingType == 1, flags[1] || flags[2], flags[3], shift);
    }
    if (TabletPressure == 0 && !leftButton) TabletNewData = false;
    if (!IsLineMode()) {
      UpdatePenHit(&m, radius);
      if (!leftButton) UpdatePenHit(&m, radius);
    }
    CursorPointCopy = point;

    if (SymmetryMask != 0 && tab) {
      if (!alt)
        for (int axis = 0; axis < 3; ++axis)
          if (SymmetryMask & (1 << axis)) (&SymmetryCentre.x)[axis] = ctrl ? 0.0f : (&point.x)[axis];
    } else {
      if (IsLineMode() && leftButton && !alt) {
        ++GuideClickCount;
        UpdatePenHit(&m, radius);
        if (GuideClickCount == 1) {
          UpdatePenHit(&m, radius);
          UpdatePenHit(&m, radius);
        }
        LeftButtonDown = false;
        leftButton = GuideClickCount > 1;
        if (leftButton) {
          GuideClickCount = 1;
          clickRunsStroke = true;
        }
      }
      if (!alt && tool->CollectsPenRegion()) {
        Vector3D normal;
        PenNormal = CollectPenRegion(normal);
      }
    }
  } else {
    if (TabletPressure == 0 && !leftButton) TabletNewData = false;
    UpdatePenHit(&m, PenRadius);  // off the model: the stroke's segment ends here
  }

  // The stroke ends with the release; then the tool's work of the frame.
  if (!leftButton) {
    if (IsLineMode())
      PushPendingSurfaceUndo(m);
    else
      CommitTouchedVertices();
  }
  PenPressed = leftButton;
  if (clickRunsStroke) LeftButtonDown = true;
  GetCurrentTool()->OnFrame();
  if (clickRunsStroke) LeftButtonDown = false;

  rsFlush(true);
  DrawSymmetryPlanes();

  int64_t counter = 0;
  platform::QueryPerformanceCounter(&counter);
  StrokeSeed = int32_t(uint32_t(uint64_t(counter)));

  if (AutosaveDue() && m.Vertices.GetAmount() > 0) m.SaveAutosave();

  DrawAxisGizmo();
  UpdateSpaceMouse();
  if (cManipulatorHost* gizmos = cManipulatorHost::Current(); gizmos && gizmos->IsActive()) gizmos->Update();
  BuildLayersPanel();
  DrawActiveWidgets();
  DrawHudMessage(platform::GetTickCount());
  DrawStatisticsLine(view);
  ApplyEditorViewSettings();
  ServiceCurrentTool();
  ApplyWheelAction();
}
