#include "widgets/WidgetLibrary.h"

#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "render_dx9/IInputDispatcher.h"
#include "hud/HudNode.h"
#include "widgets/Buttons.h"
#include "widgets/CheckButton.h"
#include "widgets/ColorDialog.h"
#include "widgets/ExtendedEdit.h"
#include "widgets/FileDialog.h"
#include "widgets/ListWidget.h"
#include "widgets/MainFrame.h"
#include "widgets/NodeGizmos.h"
#include "widgets/NodeTree.h"
#include "widgets/NumericEdit.h"
#include "widgets/ObjectInspector.h"
#include "widgets/RampEdit.h"
#include "widgets/RTSController.h"
#include "widgets/Slider.h"
#include "widgets/TrackEdit.h"
#include "widgets/WidgetGizmos.h"

namespace {

// A class that cannot be registered (its name taken) is named in the log; nothing goes to the standard
// output, which belongs to whoever started the program.
template <class T>
void Reg(const char* name) {
  if (!RegisterSClass<T>(name)) Logger::Warning("The widget class %s could not be registered", name);
}

}  // namespace

void RegisterWidgetClasses() {
  // The order is fixed; classes of the other widget libraries (camera controllers, node tree, palettes,
  // browsers, the editor shell and editors) take their places in it as they are built.
  Reg<Window>("Window");
  Reg<FrameWindow>("FrameWindow");
  Reg<MainFrame>("MainFrame");
  Reg<Label>("Label");
  Reg<Slider>("Slider");
  Reg<EditBox>("EditBox");
  Reg<ComboWidget>("ComboWidget");
  Reg<CheckButton>("CheckButton");
  Reg<ListWidget>("ListWidget");
  Reg<ScrollBox>("ScrollBox");
  Reg<Button>("Button");
  Reg<RadioButton>("RadioButton");
  Reg<RadioGroup>("RadioGroup");
  Reg<Ratchet>("Ratchet");
  Reg<IntEditBox>("IntEditBox");
  Reg<FloatEditBox>("FloatEditBox");
  Reg<Progress>("Progress");
  Reg<ObjectInspector>("ObjectInspector");
  Reg<BoolPropEditor>("BoolPropEditor");
  Reg<MethodButton>("MethodButton");
  Reg<ColorBox>("ColorBox");
  Reg<FileBrowser>("FileBrowser");
  Reg<RTSController>("RTSController");
  Reg<ScaleTool>("ScaleTool");
  Reg<WeightEdit>("WeightEdit");
  Reg<ColorRampEdit>("ColorRampEdit");
  Reg<AlphaRampEdit>("AlphaRampEdit");
  RegisterChartClasses();
  Reg<ExtendedEdit>("ExtendedEdit");
  Reg<PaletteSample>("PaletteSample");
  Reg<ResourceBrowser>("ResourceBrowser");
  Reg<ColorPicker>("ColorPicker");
  Reg<NodeTree>("NodeTree");
  RegisterNodeGizmoClasses();
}

void InstallWidgetLibrary() {
  InstallClassLibrary(ClassLibrary::Widgets, &RegisterWidgetClasses);
  // The HUD nodes the widgets stand on join the scene-class list.
  InstallHudLibrary();
  InputRoot = GetMainFrame();
  if (!ColorBoxDialog) ColorBoxDialog = &ChooseColorBox;
  SetFileDialogBackend(&PlatformFileDialog);
  SetMainFrameRenderer(&DrawMainFrame);
}
