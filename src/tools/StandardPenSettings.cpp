#include "tools/StandardPenSettings.h"

#include "tool_framework/ToolMembers.h"
#include "tools/ColorHeightTools.h"
#include "tools/StandardPenStroke.h"

void (*CreateToolPanel)(const char* titleKey, BaseClass* object) = nullptr;
int32_t ActiveColorOperation = 0;

// The pen's instance first: the airbrush's and the colour-change tool's constructors run the pen's, which
// must find it built.
StdPenTool StdPenTool::Instance;
AirbrushTool AirbrushTool::Instance;
ChangeColorTool ChangeColorTool::Instance;

StdPenTool::StdPenTool() {
  Active = false;
  IsAdditive = false;
  PaintsOnlyWhenMoved = false;
  RegisterTool(&Instance, "StdPen");
}

AirbrushTool::AirbrushTool() {
  AirbrushActive = false;
  IsAdditive = true;
  PaintsOnlyWhenMoved = true;
  RegisterTool(&Instance, "Airbrush");
}

void StdPenTool::RegisterMembers() {
  if (!BeginRegistration()) return;
  // The fill tool's process-wide flag: bound by its address, whichever of the two pens shows it.
  RegisterGlobalMember<_bool>(this, &UseInOtherTools, "UseFillParams");
}

ToolIcon StdPenTool::GetIcon() {
  ToolIcon icon;
  icon.Index = 10;
  return icon;
}

ToolIcon AirbrushTool::GetIcon() {
  ToolIcon icon;
  icon.Index = 11;
  return icon;
}

void StdPenTool::BuildParamsPanel(BaseWidget* /*panel*/) {
  if (UseInOtherTools && CreateToolPanel) CreateToolPanel("ADD_PARAMS", this);
}

bool StdPenTool::UsesPenChannel(int group) {
  return ActiveColorOperation == 0 || group == 1;
}

void StdPenTool::OnFrame() {
  StandardPenFrame(*this);
}

void StdPenTool::ApplyToArea(float x, float y, float w, float h) {
  StandardPenArea(*this, x, y, w, h);
}
