// The freeze tool (see FreezeTool.h).
#include "tools/masks/FreezeTool.h"

#include <string>
#include <vector>

#include "ClassEngine/BinStream.h"
#include "app_services/MainWindowUtils.h"
#include "engine_base/kLog.h"
#include "math/Rct.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "tool_framework/PenState.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/StandardPenSettings.h"
#include "tool_framework/UndoRecords.h"
#include "tools/masks/FreezeMask.h"
#include "ui/ModalDialog.h"

namespace {

constexpr int kFreezeIcon = 19;
// The strength the area application is given.
constexpr float kAreaStrength = 3.0f;

void ShowMessageBox(const char* key) { MsgBoxOk(GetModelHost().GetLocalText(key), ""); }

// Shift is read at each call, so a stroke can change between freezing and smoothing from frame to
// frame, while ApplyToArea calls this once and keeps one operation for the whole area. Ctrl plays
// no part here; OnFrame passes its state on through FreezeCtrlState.
PenTexelCallback CurrentTexelOperation() { return IsShiftDown() ? &SmoothFreezeTexel : &FreezeTexel; }

}  // namespace

void (*FreezeToolMessage)(const char* key) = &ShowMessageBox;

// Returns a reference into the model view, so the hot key and the menu command flip the view's own
// flag and the tool holds no copy that could drift from it.
bool& ShowFreeze() { return GetModelView().ViewModeShading; }

// A float twin of FREEZE_DETAILS, because the panel slider writes through a float pointer.
// AddPenControls loads it and OnFrame writes it back, cut to a whole number.
float FreezeTool::DetailsSlider = 2.0f;
FreezeTool FreezeTool::Instance;

FreezeTool::FreezeTool() {
  Active = false;
  RegisterTool(&Instance, "FreezeTool");
}

// The position of an entry in FREEZE_COMMAND_ENUM is the value RunPendingCommand switches on:
// entry 0 does nothing, entry 3 inverts, entry 6 sharpens. Inserting or reordering entries means
// renumbering those cases.
void FreezeTool::RegisterMembers() {
  FillToolEnumerator("FREEZE_MODE_ENUM", {"FREEZE_BY_PEN_MSG", "FREEZE_TOP_POINTS_MSG", "FREEZE_BOTTOM_POINTS_MSG",
                                          "FREEZE_BY_COLOR_MSG", "FREEZE_BY_INVERSE_COLOR_MSG"});
  FillToolEnumerator("FREEZE_COMMAND_ENUM",
                     {"MENU_FREEZE_SELECT", "MENU_FREEZE_CURRENT_CONDITION", "MENU_UNFREEZE_ALL", "MENU_INVERT_FREEZE",
                      "MENU_TOGGLE_FREEZE_VIEW", "MENU_BLUR_FREEZE", "MENU_SHARPEN_FREEZE"});
  if (!BeginRegistration()) return;
  RegisterGlobalIndex(this, &FreezeMode, "FREEZE_MODE", "FREEZE_MODE_ENUM");
  RegisterGlobalIndex(this, &FreezeCommand, "", "FREEZE_COMMAND_ENUM");
  RegisterDelimiterRow(this, &Separator, "2");
  RegisterStoreRestoreMembers(this, "STORE_FREEZE", "RESTORE_FREEZE", "FreezeMask");
}

ToolIcon FreezeTool::GetIcon() {
  ToolIcon icon;
  icon.Index = kFreezeIcon;
  return icon;
}

bool FreezeTool::OnKey(int key) {
  if (key != 13) return false;
  FreezeByCondition(GetPolyMesh());
  return true;
}

bool FreezeTool::OnHotKey(int key) {
  const uint8_t k = uint8_t(key);
  if (k == 0x44 && IsCtrlDown()) {
    UnfreezeAll(GetPolyMesh());
    return true;
  }
  if (k == 0x49 && IsCtrlDown() && IsShiftDown()) {
    InvertFreeze(GetPolyMesh());
    return true;
  }
  if (k == 0x90) {
    ShowFreeze() = !ShowFreeze();
    return true;
  }
  return false;
}

// The command arrives as a plain member value, not as a call, so OnFrame polls it here.
// FilterFreeze serves two entries: a positive amount for blurring, a negative one for sharpening.
void FreezeTool::RunPendingCommand() {
  PolyMesh& m = GetPolyMesh();
  switch (FreezeCommand) {
    case 1: FreezeByCondition(m); break;
    case 2: UnfreezeAll(m); break;
    case 3: InvertFreeze(m); break;
    case 4: ShowFreeze() = !ShowFreeze(); break;
    case 5: FilterFreeze(m, 1.0f); break;
    case 6: FilterFreeze(m, -0.5f); break;
    default: break;
  }
  // Clearing the value makes a command run once; left set, an invert or a toggle would repeat on
  // every frame. Values without a case are cleared too.
  FreezeCommand = 0;
}

// The pending command, the Ctrl state and the details value are handled before the early return,
// so menu commands and slider changes take effect even when the pen is off the model or not
// pressed.
void FreezeTool::OnFrame() {
  RunPendingCommand();
  FreezeCtrlState = IsCtrlDown();
  const int32_t details = int32_t(DetailsSlider);
  // The fraction is dropped first, then the result is held within 1..10: 7.9 gives 7, 0.7 gives 0
  // and then 1.
  FREEZE_DETAILS = details < 1 ? 1 : (details > 10 ? 10 : details);
  if (!CursorOnModel || !PenPressed || AltHeld) return;
  // The stroke's undo step is the surface record of the faces it touched: their backups keep the mask as it
  // was, so a second record of the whole mask would only add an undo step that changes nothing.
  PrepareFreezeCondition();
  ApplyToPenRegionSymmetric(CurrentTexelOperation(), true);
}

// The region is collected and the freeze condition prepared before any texel is visited, the same
// preparation OnFrame makes for a stroke.
void FreezeTool::ApplyToArea(float x, float y, float w, float h) {
  const Rct area(x, y, w, h);
  CollectRectRegion(area);
  PrepareFreezeCondition();
  const PenTexelCallback operation = CurrentTexelOperation();
  // Samples facing away from the viewer are frozen too.
  const bool facing = IgnoreBackfaces;
  // IgnoreBackfaces is shared state, so it is changed only around this one call and then put back;
  // otherwise later pen work would run with the altered setting.
  IgnoreBackfaces = false;
  ApplyToRectRegionSymmetric(operation, area, kAreaStrength, true);
  IgnoreBackfaces = facing;
}

void FreezeTool::BuildParamsPanel(BaseWidget* /*panel*/) {
  if (CreateToolPanel) CreateToolPanel("FREEZE_MENU", this);
}

void FreezeTool::AddPenControls() {
  const ToolPanelHooks& hooks = ToolPanelServices;
  if (hooks.AddRadiusSliders) hooks.AddRadiusSliders();
  // Must come before the slider is bound: OnFrame copies DetailsSlider over FREEZE_DETAILS, so a
  // stale slider value would replace the current setting.
  DetailsSlider = float(FREEZE_DETAILS);
  struct Row {
    const char* key;
    const char* hint;
    float* value;
    float lower, upper;
  };
  const Row rows[3] = {{"FREEZE_DIFF", "FREEZE_DIFF_HINT", &FREEZE_DIFF, 0.0f, 1.0f},
                       {"FREEZE_DETAILS", "FREEZE_DETAILS_HINT", &DetailsSlider, 1.0f, 10.0f},
                       {"FREEZE_SMOOTH", "FREEZE_SMOOTH_HINT", &FREEZE_SMOOTH, 0.0f, 1.0f}};
  for (const Row& r : rows) {
    if (hooks.AddSliderHeader) hooks.AddSliderHeader(r.key);
    if (hooks.AddPanelSlider) hooks.AddPanelSlider(r.key, r.hint, 180, r.value, r.lower, r.upper);
  }
}

// The index can be ignored because GetCommandCount answers 1.
void FreezeTool::RunCommand(int /*index*/) { UnfreezeAll(GetPolyMesh()); }

void FreezeTool::GetDataNames(_str& name, _str& extension) {
  name = "FreezeMask";
  extension = "friz";
}

// The mask is first written to memory and the file is opened only after that succeeds, so a
// refused mask leaves an existing file at the path untouched.
void FreezeTool::SaveData(const char* path) {
  MemoryBinStream bytes;
  std::string error;
  if (!WriteFreezeMaskFile(bytes, GetPolyMesh(), &error)) {
    Logger::Warning("The freeze mask was not saved to %s: %s", path ? path : "", error.c_str());
    if (FreezeToolMessage) FreezeToolMessage("FREEZE_GRID_TOO_LARGE");
    return;
  }
  FileWriteBinStream out(path);
  if (!out.IsOpened()) {
    Logger::Warning("The freeze mask file %s could not be created", path ? path : "");
    return;
  }
  out.Write(bytes.GetData(), bytes.Size());
  // Close reports whether the data was written, so its result is checked rather than left to the
  // destructor.
  if (!out.Close()) Logger::Warning("The freeze mask file %s could not be written", path ? path : "");
}

bool FreezeTool::LoadData(const char* path) {
  FileReadBinStream in(path);
  if (!in.IsOpened()) return false;
  const int32_t size = in.Size();
  // A size of zero or less becomes an empty buffer, which is still handed to the parser to judge.
  std::vector<uint8_t> data(size_t(size > 0 ? size : 0));
  if (size > 0 && in.Read(data.data(), size) != size) return false;
  PolyMesh& m = GetPolyMesh();
  FreezeMaskFile file;
  std::string error;
  // Parsing fills `file` and applying it is a separate step, reached only when the whole file was
  // accepted.
  if (!ParseFreezeMaskFile(data.data(), int64_t(data.size()), m, file, &error)) {
    Logger::Warning("Freeze mask file %s refused: %s", path ? path : "", error.c_str());
    return false;
  }
  ApplyFreezeMaskFile(m, file);
  return true;
}
