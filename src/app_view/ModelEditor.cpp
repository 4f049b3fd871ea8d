/*
 * A window that shows one model from the model cache and lets the user inspect, animate, rearrange
 * and save it. Init prepares the trees and cameras, and Draw then runs once per frame: it passes
 * the tree's selection to the inspector, sets up the active camera, and draws the backdrop, the
 * model and the effects. The key handler starts the load, save and animation commands. These
 * commands and Draw share the model's cache id, its root node, the animation id and the animation
 * timer, so a command's result appears with the next frame.
 */
#include "app_view/ModelEditor.h"

#include <cctype>
#include <cmath>
#include <string>

#include "app_view/ModelEditorServices.h"
#include "engine/IMediaManager.h"
#include "engine_root/MediaManager.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine/SNode.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kStream.h"
#include "engine_base/kXMLParser.h"
#include "math/IRenderSystem.h"
#include "math/Gizmo.h"
#include "math/ScalarColor.h"
#include "math/TextOutput.h"
#include "math/rsDraw.h"
#include "platform/win/File.h"
#include "platform/win/ReplacementFile.h"
#include "platform/win/KeyState.h"
#include "platform/win/Time.h"
#include "scene/Model.h"
#include "scene/ShowBones.h"
#include "scene/Skin.h"
#include "scene/TransformNode.h"
#include "widgets/FileDialog.h"

// While this is false OnKeyDown still resets the cameras on Home but ignores every other key.
bool ModelEditorKeysEnabled = true;
ISceneEditor* CurrentSceneEditor = nullptr;
// Entries may stay null: each one is tested before it is called, and a null one drops its part of
// the frame.
ModelEditorHooks ModelEditorServices;

namespace {

constexpr float kPi = 3.14159265358979f;

bool KeyHeld(int vk) { return platform::GetKeyState(vk) < 0; }

// The resource root as a folder path with its separator.
std::string RootFolder() {
  // Without a resource manager the current directory stands in for the root. The separator is
  // added only when missing, so callers can append a name directly.
  std::string root = IRM ? IRM->GetRootDir() : platform::GetCurrentDirectory();
  if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
  return root;
}

// Without a resource manager the current directory stays as it is.
void ChangeToRoot() {
  if (IRM) platform::SetCurrentDirectory(IRM->GetRootDir());
}

// Compares without regard to case: for "a.X2M" and ".x2m" the comparison starts at index 5 - 4 =
// 1. The casts to unsigned char are needed because tolower is undefined for negative values other
// than EOF.
bool EndsWithNoCase(const std::string& text, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

// The element tree as text in the form the engine's XML reader takes: attributes in double quotes, no
// entity references. The reader takes texts literally, so a double quote inside a value (which it could
// not read back) is written as a single quote.
void AppendXml(const XMLElement& e, int depth, std::string& out) {
  // Two spaces per level, so an element at depth 2 is indented by four.
  out.append(size_t(depth) * 2, ' ');
  out += '<';
  out += e.name;
  for (const XMLElement* a = e.firstAttribute; a; a = a->next) {
    out += ' ';
    out += a->name;
    out += "=\"";
    for (char c : a->value) out += c == '"' ? '\'' : c;
    out += '"';
  }
  // An element with neither children nor text closes itself. Below, the text is written only when
  // there are no children, directly between the tags so that no white space is added to it.
  if (!e.firstChild && e.value.empty()) {
    out += "/>\n";
    return;
  }
  out += ">";
  if (e.firstChild) {
    out += '\n';
    for (const XMLElement* c = e.firstChild; c; c = c->next) AppendXml(*c, depth + 1, out);
    out.append(size_t(depth) * 2, ' ');
  } else {
    out += e.value;
  }
  out += "</";
  out += e.name;
  out += ">\n";
}

// Writes the model beside the target first and moves it over the target only when every byte was
// written, so a failed save leaves the file that was there. A read-only target is checked out first.
bool WriteModelFile(SNode* root, const std::string& target, bool xml) {
  // A failed check-out ends the save before a temporary file is opened.
  if (IRM && IRM->CheckOut(target.c_str()) == CHECKOUT_FAILED) return false;
  platform::ReplacementFile file(target.c_str());
  if (!file.IsOpen()) return false;
  bool ok;
  {
    // The inner block ends the stream's life before Commit, so the temporary file is closed when
    // it is moved over the target.
    FOutStream out(file.TempPath().c_str());
    if (out.NoFile()) return false;
    if (xml) {
      // The tree belongs to this function once ToXML returns it and is deleted as soon as its text
      // is complete.
      XMLElement* tree = root->ToXML();
      std::string text;
      AppendXml(*tree, 0, text);
      delete tree;
      ok = out.Write(text.data(), uint32_t(text.size())) == uint32_t(text.size());
    } else {
      // The binary form is written twice, first into a stream that only counts. The real write
      // succeeds only if it added exactly that many bytes, so a short write is noticed even when
      // the node reports success.
      CountStream count;
      ok = root->WriteNodeStream(count);
      const int32_t before = out.GetTotalBytesWritten();
      ok = ok && root->WriteNodeStream(out) && out.GetTotalBytesWritten() - before == count.GetNBytes();
    }
    // CloseFile stands first so that it runs even after a failed write; a failure to close also
    // fails the save.
    ok = out.CloseFile() && ok;
  }
  if (!ok) file.Abandon();
  return ok && file.Commit();
}

// The lines are 12 units apart: starting at y = 30, the tenth label stands at 138.
void DrawModelStatisticsLabels(int x, int y) {
  static const char* const kLabels[] = {"Polygons:", "Vertices:", "Shaders:", "Textures:", "Bones:",
                                        "Meshes:",   "Vert1W:",   "Vert2W:",   "Vert3W:",   "Vert4W:"};
  for (const char* label : kLabels) {
    DrawTextA(x, y, 0xFFCCCCFF, "%s", label);
    y += 12;
  }
  FlushText();
}

}  // namespace

// Gives the values the names that go with the ActiveCamera field, which Expose declares with this
// enum type. A new camera needs an entry here and a case in Draw's camera choice.
void EnumTraits<ActiveEditorCamera>::Fill(EnumValueTable& table) {
  table.Add(AEC_Editor, "Editor");
  table.Add(AEC_GameOrtho, "GameOrtho");
  table.Add(AEC_GamePersp, "GamePersp");
}

// ---------------------------------------------------------------------------------------------------------
// Construction

ModelEditor::ModelEditor() {
  Inspector.SetName("Inspector");
  Inspector.HAlign = WHA_Center;
  Inspector.VAlign = WVA_Top;
  Controller.AlignToParent(true);
  // The gizmo starts hidden; ToggleGizmo shows it and gives it its target.
  Gizmo.SetFlag(WF_VISIBLE, false);
  Gizmo.AlignToParent(true);
  Toolbar.SetName("Toolbar");
  AppendChild(&Inspector);
  AppendChild(&LeftTree);
  AppendChild(&RightTree);
  AppendChild(&PalTree);
  AppendChild(&Controller);
  AppendChild(&Toolbar);
  AppendChild(&Gizmo);
  AlignToParent(true);
  SetFlag(WF_DRAGGABLE, false);
  SetFlag(WF_KEPT_ALIGNED, true);
  SetName("ModelEditor");
  // The newest editor takes over as the current one, even when an older one still exists.
  CurrentSceneEditor = this;
}

ModelEditor::~ModelEditor() {
  // Cleared only when it still points here, so destroying an older editor leaves a newer one
  // current.
  if (CurrentSceneEditor == this) CurrentSceneEditor = nullptr;
  // The gizmo and the inspector let go of what they refer to while all members still exist.
  Gizmo.SetTarget(nullptr);
  Inspector.Inspect(nullptr);
  // The children are members: they leave the list before they go, so none outlives its entry.
  ClearChildren();
}

void ModelEditor::Expose(PropertyMap* map) {
  if (!map) return;
  // The base class exposes its members first; the class name set after it is therefore this
  // class's own.
  Window::Expose(map);
  map->SetClass("ModelEditor", this);
  map->Add(new Property<ModelEditor, bool>(
      "ShowCameras", "bool", [](ModelEditor& e) { return e.ShowCameras; },
      [](ModelEditor& e, bool v) { e.ShowCameras = v; }));
  map->AddBoolField("ShowLights", &ShowLights);
  map->AddBoolField("ShowLocators", &ShowLocators);
  map->AddBoolField("ShowBones", &ShowBones);
  map->AddBoolField("ShowTransformNodes", &ShowTransformNodes);
  map->AddBoolField("ShowNormals", &ShowNormals);
  map->AddBoolField("ShowGrid", &ShowGrid);
  map->AddBoolField("ShowBackdrop", &ShowBackdrop);
  map->AddBoolField("ShowModelStats", &ShowModelStats);
  map->Add(new Field<ActiveEditorCamera>("ActiveCamera", nullptr, this, &ActiveCamera, false));
  map->AddFloatField("AnimSpeed", &AnimSpeed);
  // The ratio is not stored: reading computes it from the timer and the animation's length, and
  // writing moves the timer.
  map->Add(new Property<ModelEditor, float>(
      "CurAnimTimeRatio", "float", [](ModelEditor& e) { return e.GetCurAnimTimeRatio(); },
      [](ModelEditor& e, float v) { e.SetCurAnimTimeRatio(v); }));
  // Whether a model or an animation is loaded is derived from the root pointer and the animation
  // id, so both properties are given a getter and no setter.
  map->Add(new Property<ModelEditor, bool>("ModelLoaded", "bool",
                                           [](ModelEditor& e) { return e.ModelRoot != nullptr; }));
  map->Add(new Property<ModelEditor, bool>("AnimLoaded", "bool", [](ModelEditor& e) { return e.AnimId != -1; }));
  map->AddBoolField("AnimPlayed", &AnimPlayed);
  map->AddBoolField("AnimPaused", &AnimPaused);
  map->AddFloatField("ModelTransparency", &ModelTransparency);
  map->AddULongField("ModelColor", &ModelColor);
  map->AddMethod<ModelEditor>("Play", &ModelEditor::Play);
  map->AddMethod<ModelEditor>("Pause", &ModelEditor::Pause);
  map->AddMethod<ModelEditor>("Stop", &ModelEditor::Stop);
  map->AddMethod<ModelEditor>("ResetModel", &ModelEditor::ResetModel);
  map->AddMethod<ModelEditor>("LoadModel", &ModelEditor::LoadModel);
  map->AddMethod<ModelEditor>("SaveModel", &ModelEditor::SaveModel);
  map->AddMethod<ModelEditor>("LoadAnimation", &ModelEditor::LoadAnimation);
  map->AddMethod<ModelEditor>("ConvertSkin2GPU", &ModelEditor::ConvertSkin2GPU);
}

void ModelEditor::Init() {
  // -1 means no model and no animation; the load functions and the AnimLoaded property use the
  // same value.
  ModelId = -1;
  AnimId = -1;
  LeftTree.SetName("LeftTree");
  LeftTree.SetRoot(nullptr);
  LeftTree.SetDragLeafsOnly(false);
  RightTree.SetName("RightTree");
  RightTree.SetRoot(nullptr);
  RightTree.SetDragLeafsOnly(false);
  RightTree.SetRightHand(true);
  RightTree.SetFlag(WF_VISIBLE, false);
  PalTree.SetName("PalTree");
  PalTree.SetRoot(nullptr);
  PalTree.SetRightHand(true);
  PalTree.SetVisibleRoot(false);
  PalTree.SetAcceptOnDrop(false);
  PalTree.SetFlag(WF_DRAGGABLE, true);
  PalTree.SetEditable(false);
  PalTree.SetFlag(WF_VISIBLE, false);
  // Without a render system a 1024 x 768 viewport is assumed, which puts the palette tree's root
  // at x = 1014.
  const Rct viewport = IRS ? IRS->GetViewport() : Rct{0, 0, 1024, 768};
  PalTree.SetRootPos(int(viewport.w - 10.0f), 200);
  EditorCamera.SetName("EditorCamera");
  AltCamera.SetName("AltCamera");
  GameCamera.SetName("GameCamera");
  ResetCamera();
  // Draw tests this flag and runs InitTree while it is false.
  Initialised = true;
  Toolbar.LoadScript("model_editor_toolbar");
  // The dialogs start in the root's "Models" folder, named in full so no current directory is assumed.
  ModelFolder.Set((RootFolder() + "Models\\").c_str());
  if (ModelEditorServices.SetShadowQuality) ModelEditorServices.SetShadowQuality(0);
}

bool ModelEditor::SelectNode(IReflected* node) {
  // The tree is asked afterwards what is selected, so the result is false when it did not take the
  // node.
  LeftTree.SelectNode(node);
  return LeftTree.GetSelectedNode() == node;
}

// ---------------------------------------------------------------------------------------------------------
// Frame

void ModelEditor::Draw() {
  const ModelEditorHooks& hooks = ModelEditorServices;
  IMediaManager* cache = IMM;
  // A window drawn before its initialisation is initialised here, ahead of everything that uses
  // the trees and cameras.
  if (!Initialised) InitTree();
  Selection.Render();
  if (cache) cache->SetOptionInt(-1);
  ::ShowBones = platform::GetKeyState(VK_SCROLL) != 0;
  // Read anew each frame, so the inspector follows the tree without being told of a change.
  SelectedNode = LeftTree.GetSelectedNode();
  Inspector.Inspect(SelectedNode);

  // The casts give the branches one common type. A value outside the enum yields null, and then no
  // camera is set up in this frame.
  Camera* camera = ActiveCamera == AEC_Editor      ? static_cast<Camera*>(&EditorCamera)
                   : ActiveCamera == AEC_GamePersp ? static_cast<Camera*>(&AltCamera)
                   : ActiveCamera == AEC_GameOrtho ? static_cast<Camera*>(&GameCamera)
                                                   : nullptr;
  if (camera) {
    // The cameras cover the render window whatever its size.
    if (IRS) camera->SetViewport(IRS->GetViewport());
    camera->Render();
  }
  if (ShowBackdrop && hooks.RenderSky) hooks.RenderSky();
  // The timer counts seconds and the cache is given milliseconds: 1.5 s becomes 1500.
  const float t = float(AnimTimer.Seconds() * 1000.0);
  if (ShowBackdrop && hooks.AddShadowCaster) hooks.AddShadowCaster(ModelId, Matrix4D::identity);

  float a, r, g, b;
  UnpackColorARGB(ModelColor, &a, &r, &g, &b);
  // Red, green and blue come from ModelColor, but its alpha is replaced by ModelTransparency, so
  // the alpha byte of the colour has no effect here.
  const uint32_t factor = PackColorARGB(ModelTransparency, r, g, b);
  if (IRS) IRS->SetTextureFactor(factor);
  if (ShowBackdrop) {
    if (hooks.RenderShadows) hooks.RenderShadows();
    if (hooks.RenderTerrain) hooks.RenderTerrain();
  }
  if (ShowGrid) DrawGroundGrid();
  // Stored a second time so that the model gets this factor whatever the backdrop hooks and the
  // grid have set in between.
  if (IRS) IRS->SetTextureFactor(factor);

  if (hooks.PaintAppFrame) hooks.PaintAppFrame();

  Matrix4D spin = Matrix4D::identity;
  // Holding R turns the model about the Z axis at half a radian per second: 1000 ticks give 0.5,
  // and a full turn takes about 12.6 s. The division is done in double because a large tick count
  // would lose precision as a float.
  if (KeyHeld('R')) spin.rotation(Vector3D::oZ, float(double(platform::GetTickCount()) / 2000.0));
  if (IRS) IRS->SetShaderConst(0, 50000.0f);
  if (cache) {
    // A model whose transforms were edited is started as a new instance of the cache.
    const int32_t key = TransformEditCount;
    cache->StartModel(ModelId, KeyHeld('I') ? Matrix4D::identity : spin, key);
    cache->AnimateModel(AnimId, t, 0.5f);
    // Extra animations are applied only for ids above 0, which leaves out the -1 that a failed
    // load stores.
    for (int32_t extra : ExtraAnimIds)
      if (extra > 0) cache->AnimateModel(extra, t, 0.0f);
    cache->DrawModel();
  }
  if (hooks.AdvanceEffects) hooks.AdvanceEffects(0.0f);
  if (hooks.DrawEffectsPassA) hooks.DrawEffectsPassA();
  if (hooks.DrawEffectsPassB) hooks.DrawEffectsPassB();
  if (hooks.EndEffectsFrame) hooks.EndEffectsFrame();

  // This flag flips together with the gizmo's visibility in ToggleGizmo, and the text gives the
  // position of the matrix the gizmo edits.
  if (ShowPosition) {
    const Vector3D p = GizmoTarget.getTranslation();
    DrawTextA(10, 60, 0xFFFFFF00, "Position: %.04f %.04f %.04f", p.x, p.y, p.z);
    FlushText();
  }
  if (IRS) {
    const int resets = 3 + (ShowLocators ? 1 : 0) + (ShowTransformNodes ? 1 : 0);
    for (int i = 0; i < resets; ++i) IRS->ResetWorldTM();
  }
  if (ShowModelStats) DrawStatistics();
}

void ModelEditor::DrawGroundGrid() {
  rsRestoreShader();
  rsEnableZ(true);
  // With the world matrix reset the grid is drawn in world coordinates, not under a transform left
  // by an earlier pass.
  if (IRS) IRS->ResetWorldTM();
  DrawGrid(GridSize, GridCells, GridAxisColor, GridLineColor);
  rsFlush(true);
}

void ModelEditor::DrawStatistics() {
  const Rct viewport = IRS ? IRS->GetViewport() : Rct{0, 0, 1024, 768};
  // The column starts 100 units from the right edge: at x = 924 in a viewport 1024 wide.
  DrawModelStatisticsLabels(int(viewport.w - 100.0f), 30);
}

void ModelEditor::ResetCamera() {
  const float aspect = IRS ? IRS->GetViewport().GetAspect() : 4.0f / 3.0f;
  const auto place = [](Camera& camera, const Vector3D& dir, const Vector3D& pos) {
    camera.SetAxes(Vector3D::oX, Vector3D::oZ, dir);
    camera.SetPos(pos);
  };
  // The editor camera frames a 720-unit span (400 x 1.8) from 60 degrees above the ground.
  EditorCamera.SetWorldTM(Matrix4D::identity);
  const float fov = kPi * 50.0f / 180.0f;
  const Vector3D editorDir(0.0f, -std::cos(kPi / 3.0f), -std::sin(kPi / 3.0f));
  // With half the angle at 25 degrees, d is 720 / 0.4663, about 1544. At that distance the view
  // reaches 720 units from its axis to its edge.
  const float d = (400.0f * 1.8f) / std::tan(fov / 2.0f);
  // Stepping back from the origin against the view direction keeps the origin in the centre: the
  // camera stands at about (0, 772, 1337).
  place(EditorCamera, editorDir, Vector3D(-editorDir.x * d, -editorDir.y * d, -editorDir.z * d));
  // For d of about 1544 the far plane lies near 154000 and the near plane near 77. Their ratio is
  // fixed at 2000, which bounds the loss of depth precision.
  const float editorFar = (d - 4.0f) * 100.0f + 4.0f;
  EditorCamera.SetPerspective(fov, editorFar / 2000.0f, editorFar, aspect);

  // The game view looks down at 30 degrees, so the orthographic camera stands at about (0, 1774,
  // 1024), 2048 units from the origin.
  const Vector3D gameDir(0.0f, -std::cos(kPi / 6.0f), -std::sin(kPi / 6.0f));
  place(GameCamera, gameDir, Vector3D(-gameDir.x * 2048.0f, -gameDir.y * 2048.0f, -gameDir.z * 2048.0f));
  // The near plane is at 409.6 and the far plane at 8601.6, so the origin at distance 2048 lies
  // between them.
  GameCamera.SetProjection(1024.0f, 2048.0f * 0.2f, 2048.0f * 4.0f + 2048.0f * 0.2f, aspect);

  // Same direction as the orthographic camera but a fixed position: the line of sight drops 1500
  // units over a length of 3000 and meets the ground at y of about -98, close to the origin.
  place(AltCamera, gameDir, Vector3D(0.0f, 2500.0f, 1500.0f));
  AltCamera.SetPerspective(kPi * 20.0f / 180.0f, 1200.0f, 10400.0f, aspect);
  SetCurrentCamera(&AltCamera);
}

// ---------------------------------------------------------------------------------------------------------
// Keys

bool ModelEditor::OnKeyDown(int key, int) {
  // Home comes before the enable test, so the cameras can be reset even while the editor's keys
  // are off.
  if (key == VK_HOME) ResetCamera();
  if (!ModelEditorKeysEnabled) return false;
  const bool ctrl = KeyHeld(VK_CONTROL), shift = KeyHeld(VK_SHIFT), alt = KeyHeld(VK_MENU);
  // With Ctrl held only this group applies: Ctrl+L imports into the selection and does not also
  // open the load dialog. Handled keys are still answered with false, so they are not consumed.
  if (ctrl) {
    switch (key) {
      case 'L': ImportIntoSelection(); break;
      case 'A': ToggleInspector(); break;
      case VK_UP: MoveSelectedUp(); break;
      case VK_DOWN: MoveSelectedDown(); break;
      case 'U': ScanCrashModels(); break;
      default: break;
    }
    return false;
  }
  switch (key) {
    case 'L': LoadModel(); break;
    case 'S': SaveModel(); break;
    case VK_HOME: ResetCamera(); break;
    case VK_F1: ToggleLeftTree(); break;
    case VK_F2: ToggleRightTree(); break;
    // A alone loads the main animation, Shift+A the first extra one and Shift+Alt+A the second;
    // Alt without Shift counts as A alone.
    case 'A': LoadAnimationInto(alt && shift ? 2 : shift ? 1 : 0); break;
    case VK_PAUSE: Pause(); break;
    case 'M': ToggleGizmo(); break;
    default: break;
  }
  return false;
}

// Only the backquote character is consumed.
bool ModelEditor::OnChar(int ch, int) { return ch == '`'; }

// ---------------------------------------------------------------------------------------------------------
// Animation

void ModelEditor::Play() {
  const float length = IMM ? IMM->GetAnimationLength(AnimId) : 0.0f;
  // The cache gives the length in milliseconds and the timer takes seconds: 2500 becomes 2.5.
  // Without a cache the length is 0.
  AnimTimer.Reset(length / 1000.0f);
  AnimPlayed = true;
  AnimPaused = false;
}

void ModelEditor::Pause() {
  // Before Play, and again after Stop, there is nothing to pause or resume.
  if (!AnimPlayed) return;
  AnimPaused = !AnimPaused;
  // Resuming keeps the stored base, so time goes on from where the pause stopped it.
  if (AnimPaused)
    AnimTimer.Pause();
  else
    AnimTimer.Resume();
}

void ModelEditor::Stop() {
  AnimPlayed = AnimPaused = false;
  // The timer is halted, not reset, so the model keeps the pose it had at that moment; the next
  // Play starts anew.
  AnimTimer.Pause();
}

float ModelEditor::GetCurAnimTimeRatio() const {
  const float length = IMM ? IMM->GetAnimationLength(AnimId) : 0.0f;
  // Written as a negation so that a NaN length is rejected along with zero and negative ones,
  // before the division.
  if (!(length > 0.0f)) return 0.0f;
  return float(AnimTimer.Seconds() * 1000.0) / length;
}

void ModelEditor::SetCurAnimTimeRatio(float ratio) {
  const float length = IMM ? IMM->GetAnimationLength(AnimId) : 0.0f;
  // Half of a 3000 ms animation gives a base of 1.5 s. The start is set to now so that time
  // already elapsed is not added on top of it.
  AnimTimer.base = double(length) * ratio / 1000.0;
  AnimTimer.start = Timer::Now();
}

// ---------------------------------------------------------------------------------------------------------
// Models

void ModelEditor::StartDialogIn(FileDialog& dialog) const {
  // The dialogs open in the folder of the last file picked for loading; saving does not change
  // that folder.
  dialog.InitialDir = std::string(ModelFolder.GetDrive()) + ModelFolder.GetDirectory();
}

// The model cache keeps every model it loaded for the life of the process, so letting go of a model is
// forgetting its id: an id is no node handle, and handing it to DeleteNode could hit an unrelated node.
void ModelEditor::ResetModel() {
  ModelId = AnimId = -1;
  AnimPlayed = AnimPaused = false;
  ModelRoot = nullptr;
  LeftTree.SetRoot(nullptr);
  RightTree.SetRoot(nullptr);
}

void ModelEditor::LoadModel() {
  OpenFileDialog dialog;
  StartDialogIn(dialog);
  dialog.AddFilter("Binary ModelObject Files", "*.c2m");
  dialog.SetDefaultExt("c2m");
  if (!dialog.Show()) return;
  const std::string path = dialog.FileName;
  // The folder is remembered before the load is tried, so a file that cannot be loaded still moves
  // the next dialog there.
  ModelFolder.Set(path.c_str());
  ChangeToRoot();
  // The new model is loaded before the shown one is let go: a load that fails leaves it as it was.
  const int32_t id = IMM ? IMM->GetModelID(path.c_str()) : -1;
  // Without a cache the id is already -1, so this test also guards the use of the cache pointer.
  SNode* root = id != -1 ? IMM->GetModelRoot(id) : nullptr;
  if (!root) {
    Logger::Warning("Could not load model: %s", path.c_str());
    return;
  }
  // The running animation belonged to the previous model: it is stopped and its id forgotten
  // before the trees show the new root.
  Stop();
  ModelId = id;
  AnimId = -1;
  ModelRoot = root;
  LeftTree.SetRoot(root);
  RightTree.SetRoot(root);
}

void ModelEditor::SaveModel() {
  SaveFileDialog dialog;
  StartDialogIn(dialog);
  dialog.AddFilter("Binary ModelObject Files", "*.c2m");
  dialog.AddFilter("XML ModelObject Files", "*.x2m");
  dialog.SetDefaultExt("c2m");
  // The dialog is shown even without a model; the choice is then dropped and nothing is written.
  if (!dialog.Show() || !ModelRoot) return;
  const std::string path = dialog.FileName;
  // The extension typed or chosen picks the format: names ending in .x2m, in either case, are
  // written as XML and all others as binary.
  if (!WriteModelFile(ModelRoot, path, EndsWithNoCase(path, ".x2m")))
    Logger::Warning("Could not save model: %s", path.c_str());
}

void ModelEditor::LoadAnimationInto(int index) {
  // The range check protects the array of extra ids below, where index 1 goes to slot 0 and index
  // 2 to slot 1.
  if (index < 0 || index > 2) return;
  OpenFileDialog dialog;
  StartDialogIn(dialog);
  dialog.AddFilter("ModelObject Files", "*.c2m");
  dialog.SetDefaultExt("c2m");
  if (!dialog.Show()) return;
  ModelFolder.Set(dialog.FileName);
  // An animation is looked up as a model file, through the same cache call that LoadModel uses. A
  // missing cache stores -1.
  const int32_t id = IMM ? IMM->GetModelID(dialog.FileName) : -1;
  if (index == 0)
    AnimId = id;
  else
    ExtraAnimIds[index - 1] = id;
  // The clock is shared, so loading an extra animation also restarts the main one, and its length
  // comes from the main animation.
  Play();
}

void ModelEditor::ImportIntoSelection() {
  OpenFileDialog dialog;
  StartDialogIn(dialog);
  dialog.AddFilter("Binary ModelObject Files", "*.c2m");
  dialog.SetDefaultExt("c2m");
  if (!dialog.Show()) return;
  ModelFolder.Set(dialog.FileName);
  ChangeToRoot();
  SNode* node = LoadNodeFile(dialog.FileName);
  if (!node) return;
  // The cast gives null both for no selection and for an object that is not a scene node. The
  // loaded node then has no parent to own it and is released.
  if (auto* target = dynamic_cast<SNode*>(LeftTree.GetSelectedNode()))
    target->LinkChild(node);
  else
    NodePool::Release(node);
}

void ModelEditor::ConvertSkin2GPU() {
  // The OBJ copy goes to the Temp folder under the resource root, never into whatever the current
  // directory happens to be.
  const std::string temp = RootFolder() + "Temp";
  // The result is not checked: the call also fails when the folder already exists, which is fine
  // here.
  platform::CreateDirectory(temp.c_str());
  // Exported before the conversion below, so the copy is taken from the model as it was until now.
  if (IMM) IMM->ExportModelOBJ2(ModelId, (temp + "\\test.obj").c_str());
  if (!ModelRoot) return;
  bool changed = false;
  SNode* result = ConvertSkinsToGPU(ModelRoot, changed);
  // The cache's model root is a group; were it a skin itself, its stand-in would have no owner: dropped.
  if (result != ModelRoot) {
    // The extra reference gives Release one to drop: with no other owner the count goes from 0 to
    // 1 and back to 0.
    ++result->refCount;
    result->Release();
  }
}

void ModelEditor::ScanCrashModels() {
  FindCrashModel(RootFolder().c_str());
}

// ---------------------------------------------------------------------------------------------------------
// Trees and gizmo

void ModelEditor::ToggleLeftTree() {
  LeftTree.ToggleVisible();
  // The size is set while the tree is hidden, so that it next appears with the viewport's extent.
  if (!LeftTree.IsVisible() && IRS) {
    const Rct v = IRS->GetViewport();
    LeftTree.SetExt(v.x, v.y, v.w, v.h);
  }
}

void ModelEditor::ToggleRightTree() {
  RightTree.ToggleVisible();
  if (!RightTree.IsVisible() && IRS) {
    const Rct v = IRS->GetViewport();
    RightTree.SetExt(v.x, v.y, v.w, v.h);
    // In a 1024 x 768 viewport the root goes to (974, 384), 50 units from the right edge and
    // halfway down.
    RightTree.SetRootPos(int(v.w - 50.0f), int(v.h * 0.5f));
  }
}

void ModelEditor::ToggleInspector() { Inspector.ToggleVisible(); }

void ModelEditor::ToggleGizmo() {
  Gizmo.ToggleVisible();
  ShowPosition = !ShowPosition;
  // The target is set on hiding as well as on showing; it is the same matrix each time.
  Gizmo.SetTarget(&GizmoTarget);
}

void ModelEditor::MoveSelected(int step) {
  IReflected* node = LeftTree.GetSelectedNode();
  // Without a selection, or with a node that has no parent, such as a lone root, there is nothing
  // to reorder.
  IReflected* parent = node ? node->GetParent() : nullptr;
  if (!parent) return;
  const int32_t i = parent->GetChildIndex(node);
  const int32_t j = i + step;
  // The neighbour is fetched before the first store overwrites its place. Moving C up in A, B, C
  // stores C at 1, giving A, C, C, and then B at 2, giving A, C, B.
  IReflected* sibling = parent->GetChild(j);
  // At the first or last child there is no sibling: the parent refuses both stores and the order stays.
  if (!sibling || !parent->SetChild(j, node)) return;
  parent->SetChild(i, sibling);
  // Selecting the node again keeps it selected at its new place, so repeated key presses go on
  // moving the same node.
  SelectNode(node);
}

bool RegisterModelEditor() {
  // The registry builds a prototype of the class to learn its members. The prototype is no window anyone
  // sees, so it does not take the current scene editor's place from a window that already exists.
  ISceneEditor* current = CurrentSceneEditor;
  const bool registered = RegisterSClass<ModelEditor>("ModelEditor");
  if (current) CurrentSceneEditor = current;
  // The skeleton view highlights the node selected in the shown model editor's tree.
  SetSelectedNodeQuery([]() -> IReflected* {
    // The current editor is looked up at each call, so the query follows a change of editor and
    // answers null when there is none.
    return CurrentSceneEditor ? CurrentSceneEditor->GetSelectedNode() : nullptr;
  });
  return registered;
}
