#include "tools/StandardPenSettings.h"

#include "tools/StandardPenStroke.h"

bool FillParamsInOtherTools = false;
// The stroke and the area application of StandardPenStroke.cpp unless a caller installs others.
void (*StandardPenStroke)(StdPenTool& tool) = &StandardPenFrame;
void (*StandardPenAreaFill)(StdPenTool& tool, float x, float y, float w, float h) = &StandardPenArea;
void (*CreateToolPanel)(const char* titleKey, BaseClass* object) = nullptr;
int32_t (*ActiveColorOperation)() = nullptr;

// The pen's instance first: the airbrush's constructor runs the pen's, which must find it built.
StdPenTool StdPenTool::Instance;
AirbrushTool AirbrushTool::Instance;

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
  RegisterValueMember<_bool>(this, &FillParamsInOtherTools, "UseFillParams");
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
  if (FillParamsInOtherTools && CreateToolPanel) CreateToolPanel("ADD_PARAMS", this);
}

bool StdPenTool::UsesPenChannel(int group) {
  const int32_t operation = ActiveColorOperation ? ActiveColorOperation() : 0;
  return operation == 0 || group == 1;
}

void StdPenTool::OnFrame() {
  if (StandardPenStroke) StandardPenStroke(*this);
}

void StdPenTool::ApplyToArea(float x, float y, float w, float h) {
  if (StandardPenAreaFill) StandardPenAreaFill(*this, x, y, w, h);
}
