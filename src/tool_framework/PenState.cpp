// The pen-state variables (PenState.h) and the painting services that answer the options and the model
// from them, so that the pen panels, the presets, the cursor ray and the pen engine share one state.
#include "tool_framework/PenState.h"

#include "math/IRenderSystem.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenTexels.h"
#include "simple_widgets/SimpleWidgets.h"
#include "tool_framework/PenHit.h"

float PenRadius = 5.0f;
float PenDepth = 0.5f;
float PenSmooth = 1.0f;
float FocalShift = 0.0f;
float PenOpacity = 1.0f;
float PenSpecOpacity = 1.0f;
float PenSpecular = 1.0f;
bool PenChannels[4] = {true, true, false, false};
float PenAngle = 0.0f;
int32_t PenMode = 0;
int32_t GuideClickCount = 0;
float PenPressure = 0.0f;

// The entries are borrowed pointers: the pen folder owns the pens, so code that edits this list
// must not delete through it.
DynArray<BasicPenShape*, 15> PenList;
BasicPenShape* CurrentPen = nullptr;
int32_t CurrentPenIndex = 0;
std::vector<int32_t> RandomPenSet;
BasicPenShape* CurrentStrip = nullptr;
int32_t CurrentStripIndex = 0;

PolyMesh* PenModel = nullptr;
PolyMesh* PenHitRecord = nullptr;
int32_t StrokeSeed = 1234;
Vector3D PenNormal(0, 1, 0);
float PenReach = 0.0f;
bool PenSpotMode = false;
bool PenCurveValid = false;
Vector3D PenCurveD0, PenCurveD1, PenCurveA;
float PenCurveK3 = 0.0f;
float PenCurveK2 = 0.0f;
float PenCurveD0Len2 = 0.0f;
float CurveTension = 0.85f;
// Ones are the neutral value: a vector multiplied by these signs component by component stays as
// it was.
Vector3D PenAxisSign(1, 1, 1);

// Zero until the frame routine stores the camera axes.
Vector3D PenViewDir, PenViewUp, PenViewRight;

int32_t SymmetryMask = 0;
int32_t SymmetryKind = 0;
Vector3D SymmetryCentre;
int32_t MirrorHitFace[8] = {};

Vector3D CursorPointCopy;
bool IgnoreBackfaces = true;
bool SkipBackfaces = true;

// Restates each initialiser above by hand, so a new variable or a changed default has to be
// entered in both places, or a reset leaves a state that differs from program start. The stroke
// history is declared with the painted model and goes back through the last call.
void ResetPenState() {
  PenRadius = 5.0f;
  PenDepth = 0.5f;
  PenSmooth = 1.0f;
  FocalShift = 0.0f;
  PenOpacity = PenSpecOpacity = PenSpecular = 1.0f;
  PenChannels[0] = PenChannels[1] = true;
  PenChannels[2] = PenChannels[3] = false;
  PenAngle = 0.0f;
  PenMode = GuideClickCount = 0;
  PenPressure = 0.0f;
  PenList.Free();
  // The pointers and indices are cleared together with the list, because an index kept from before
  // would refer to an entry that PenList no longer has.
  CurrentPen = CurrentStrip = nullptr;
  CurrentPenIndex = CurrentStripIndex = 0;
  RandomPenSet.clear();
  PenModel = PenHitRecord = nullptr;
  StrokeSeed = 1234;
  PenNormal = Vector3D(0, 1, 0);
  PenReach = 0.0f;
  PenSpotMode = PenCurveValid = false;
  PenCurveD0 = PenCurveD1 = PenCurveA = Vector3D();
  PenCurveK3 = PenCurveK2 = PenCurveD0Len2 = 0.0f;
  CurveTension = 0.85f;
  PenAxisSign = Vector3D(1, 1, 1);
  PenViewDir = PenViewUp = PenViewRight = Vector3D();
  SymmetryMask = SymmetryKind = 0;
  SymmetryCentre = Vector3D();
  // The loop variable is a reference, so the zero lands in the array itself; entry 0 is cleared as
  // well although no mirror copy uses it.
  for (int32_t& f : MirrorHitFace) f = 0;
  CursorPointCopy = Vector3D();
  IgnoreBackfaces = SkipBackfaces = true;
  ResetPenStrokeState();
}
