// The tool framework's answers to the painted model and the options (the host classes of
// painting/PaintingServices.h): defined in the library that declares the host classes, over the framework's own
// operations, so that the framework itself knows nothing of the hosts.
#include "painting/PaintingServices.h"

#include <cstring>
#include <string>

#include "math/IRenderSystem.h"
#include "model/PolyMesh.h"
#include "simple_widgets/SimpleWidgets.h"
#include "tool_framework/BasicTool.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenHit.h"
#include "tool_framework/PenImage.h"
#include "tool_framework/PenImages.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenState.h"
#include "tool_framework/PenTexels.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tool_framework/TopoSymmetry.h"
#include "tool_framework/UndoRecords.h"
#include "tool_framework/UndoStore.h"

// ---- the options shell over the pen state ----

namespace {
// Maps a value's name to the global that stores it, so that the getter and the setter share one
// table. Null marks a name without a slot: reading it gives 0 and writing it does nothing.
float* PenValueSlot(OptionsShell::PenValue which) {
  switch (which) {
    case OptionsShell::Radius: return &PenRadius;
    case OptionsShell::Depth: return &PenDepth;
    case OptionsShell::Smooth: return &PenSmooth;
    case OptionsShell::Focal: return &FocalShift;
    case OptionsShell::Opacity: return &PenOpacity;
    case OptionsShell::SpecOpacity: return &PenSpecOpacity;
    case OptionsShell::Specular: return &PenSpecular;
    case OptionsShell::Angle: return &PenAngle;
    default: return nullptr;
  }
}
}  // namespace

float PaintingOptionsShell::GetPenValue(PenValue which) {
  const float* slot = PenValueSlot(which);
  return slot ? *slot : 0.0f;
}

void PaintingOptionsShell::SetPenValue(PenValue which, float value) {
  if (float* slot = PenValueSlot(which)) *slot = value;
}

// Channels cross this interface as exactly 0 or 1: a 7 passed to SetPenChannels is stored as true
// and comes back from here as 1.
void PaintingOptionsShell::GetPenChannels(uint8_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = PenChannels[i] ? 1 : 0;
}

void PaintingOptionsShell::SetPenChannels(const uint8_t channels[4]) {
  for (int i = 0; i < 4; ++i) PenChannels[i] = channels[i] != 0;
}

int PaintingOptionsShell::PenCount() { return PenList.GetAmount(); }

int PaintingOptionsShell::CurrentPen() { return CurrentPenIndex; }

void PaintingOptionsShell::SetCurrentPen(int i) {
  // The index is stored even when it is out of range, while the pointer becomes null: with 5 pens,
  // index 5 leaves CurrentPenIndex at 5 and no current pen. The :: is needed because the method
  // CurrentPen hides the global.
  CurrentPenIndex = i;
  ::CurrentPen = i >= 0 && i < PenList.GetAmount() ? PenList.Values[i] : nullptr;
}

// Hands out the set itself, so a change made through the reference takes effect directly.
std::vector<int32_t>& PaintingOptionsShell::RandomPens() { return RandomPenSet; }

bool PaintingOptionsShell::GetMaterialColorToggle() { return UsePenColor; }

void PaintingOptionsShell::SetMaterialColorToggle(bool on) { UsePenColor = on; }

int PaintingOptionsShell::CurrentStrip() { return CurrentStripIndex; }

void PaintingOptionsShell::SetCurrentStrip(int i) {
  // Index and pointer have to change together: the curve strokes' aspect hook reads both and falls
  // back to 1.0 unless the index is above 0 and the pointer is set.
  CurrentStripIndex = i;
  ::CurrentStrip = StripListEntry(i);
}

// ---- the model host over the pen state ----

float PaintingModelHost::PenJitter() { return CurrentPenSettings().Jitter; }

bool PaintingModelHost::JitterDependsOnPressure() { return CurrentPenSettings().JitterDependsOnPressure; }

float PaintingModelHost::PenRadius() { return ::PenRadius; }

float PaintingModelHost::PenPressure() { return ::PenPressure; }

bool PaintingModelHost::IsLeftButtonDown() { return LeftButtonDown; }

// Reports the stored mouse position rather than asking the system, so it cannot fail.
bool PaintingModelHost::GetCursorClientPos(int32_t& x, int32_t& y) {
  x = MouseX;
  y = MouseY;
  return true;
}

bool PaintingModelHost::ProjectToScreen(Vector3D& point) {
  // Without a render system the point stays untouched and the caller gets false; otherwise the
  // point is overwritten with its projection. The fat lines' projection hook passes this result
  // on.
  if (!IRS) return false;
  ::ProjectToScreen(point);
  return true;
}

// ---- the painted model's tool services ----

void PaintingModelHost::SelectToolByName(const char* name) {
  // The base class handles the name first, then the framework's own selection runs; the qualified
  // calls keep this override from calling itself.
  ModelHost::SelectToolByName(name);
  ::SelectToolByName(name);
}

void PaintingModelHost::ResetToolsModelData() {
  for (int32_t i = 0; i < ToolList.GetAmount(); ++i) ToolList[i]->ResetModelData();
}

// Pairs with ResumeToolEdit. Each asks for the current tool anew, so the tool must not change
// between the two, or AfterSave would reach a tool that never got BeforeSave. Both need a current
// tool.
void PaintingModelHost::ConcludeToolEdit() { GetCurrentTool()->BeforeSave(); }

void PaintingModelHost::ResumeToolEdit() { GetCurrentTool()->AfterSave(); }

bool PaintingModelHost::IsSculptTool() {
  BasicTool* tool = GetCurrentTool();
  // An exact, case-sensitive match, so renaming the tool would make this answer false.
  return std::strcmp(tool->Name.c_str(), "SculptTool") == 0;
}

bool PaintingModelHost::PicksHiddenFaces() { return GetCurrentTool()->IncludesHiddenFaces(); }

void PaintingModelHost::NotifyToolsCellsChanged() { NotifyToolsModelChanged(); }

int32_t PaintingModelHost::GetToolCount() { return ToolList.GetAmount(); }

uint32_t PaintingModelHost::GetToolDocTag(int32_t tool) {
  BasicTool* t = GetToolAt(tool);
  // 0 stands for an index without a tool; the block functions below skip such an index and leave
  // the stream alone.
  return t ? t->GetDocBlockTag() : 0;
}

void PaintingModelHost::WriteToolDocBlock(int32_t tool, MemoryBinStream& out) {
  if (BasicTool* t = GetToolAt(tool)) t->WriteDocBlock(out);
}

void PaintingModelHost::ReadToolDocBlock(int32_t tool, MemoryBinStream& in) {
  if (BasicTool* t = GetToolAt(tool)) t->ReadDocBlock(in);
}

// Without the :: the call would find this method again and recurse without end; the same holds for
// the other forwarders that share a name with their target.
void PaintingOptionsShell::RebuildToolPanel() { ::RebuildToolPanel(); }

// ---- the model host: what the painted model's clear asks of the region engine ----

void PaintingModelHost::ClearCachedBuffers() { ::ClearCachedBuffers(); }

// The model was emptied: the snapshots of an edit in progress point at vertices that are gone, and the
// edit count starts again.
void PaintingModelHost::ClearTouchedVertices() {
  ResetVertexSnapshots();
  SurfaceEditCount = 0;
}

// ---- the painted model's undo services ----

void PaintingModelHost::PopUndo() { ::PopUndo(); }
void PaintingModelHost::ClearUndo() { ::ClearUndo(); }
bool PaintingModelHost::IsDocumentModified() { return ::DocumentModified; }
void PaintingModelHost::SetDocumentModified(bool modified) { ::DocumentModified = modified; }

// ---- the painted model's undo step ----

void PaintingModelHost::WriteSurfaceUndoStep(PolyMesh& model) { WriteSurfaceUndo(model); }

// ---- the options' view of the pen, strip and material lists ----

namespace {

// A string without a buffer becomes empty, since a std::string must not be built from a null
// pointer.
std::string Text(const _str& s) { return s.buf ? s.buf : ""; }

// The range is checked before the list is indexed. Null covers both an index outside the list and
// a shape that is not a pattern, so callers need one test. Pens and strips share the list type and
// thus this helper.
PatternPen* PatternAt(DynArray<BasicPenShape*, 15>& list, int i) {
  return i >= 0 && i < list.GetAmount() ? dynamic_cast<PatternPen*>(list[i]) : nullptr;
}

// The relief preview; an image pen's image is loaded for it and freed again unless it was loaded already.
int PreviewOf(DynArray<BasicPenShape*, 15>& list, int i) {
  if (i < 0 || i >= list.GetAmount()) return -1;
  BasicPenShape* pen = list[i];
  PatternPen* pattern = dynamic_cast<PatternPen*>(pen);
  // Loads only when there is neither a preview nor an image in memory. Texels that were already
  // there leave this false, so the free below cannot take an image that is in use.
  const bool load = pattern && pen->ReliefPreviewID == -1 && !pattern->Image.Texels;
  if (load) pen->LoadImage();
  // Has to run between the load and the free, while the texels it may need are present.
  const int id = pen->GetReliefPreview();
  if (load) pen->FreeImage();
  return id;
}

}  // namespace

bool PaintingOptionsShell::PenIsPattern(int i) { return PatternAt(PenList, i) != nullptr; }

std::string PaintingOptionsShell::PenName(int i) {
  PatternPen* pen = PatternAt(PenList, i);
  // The name is the image's file name; it is empty for a bad index and for pens that are not
  // patterns.
  return pen ? Text(pen->Image.FileName) : std::string();
}

int PaintingOptionsShell::PenPreview(int i) { return PreviewOf(PenList, i); }

void PaintingOptionsShell::FreePenImage(int i) {
  if (i >= 0 && i < PenList.GetAmount()) PenList[i]->FreeImage();
}

void PaintingOptionsShell::LoadPenImage(int i) {
  if (i >= 0 && i < PenList.GetAmount()) PenList[i]->LoadImage();
}

void PaintingOptionsShell::FreeAllPenImages() { ::FreeAllPenImages(); }

int PaintingOptionsShell::StripCount() { return StripList.GetAmount(); }

bool PaintingOptionsShell::StripIsPattern(int i) { return PatternAt(StripList, i) != nullptr; }

std::string PaintingOptionsShell::StripName(int i) {
  PatternPen* strip = PatternAt(StripList, i);
  return strip ? Text(strip->Image.FileName) : std::string();
}

int PaintingOptionsShell::StripPreview(int i) { return PreviewOf(StripList, i); }

void PaintingOptionsShell::FreeStripImage(int i) {
  if (i >= 0 && i < StripList.GetAmount()) StripList[i]->FreeImage();
}

void PaintingOptionsShell::LoadStripImage(int i) {
  if (i >= 0 && i < StripList.GetAmount()) StripList[i]->LoadImage();
}

int PaintingOptionsShell::MaterialCount() { return MaterialList.GetAmount(); }

int PaintingOptionsShell::MaterialPreview(int i) {
  return i >= 0 && i < MaterialList.GetAmount() ? MaterialList[i]->preview : -1;
}

// An empty list gives -1, whatever index is still stored.
int PaintingOptionsShell::CurrentMaterial() { return MaterialList.GetAmount() > 0 ? CurrentMaterialIndex : -1; }

void PaintingOptionsShell::SelectMaterial(int i) {
  if (i < 0 || i >= MaterialList.GetAmount()) return;
  // Must run before the index is updated, because it compares against the old one. Going from
  // material 2 to 5 frees the images of 2; choosing 2 again frees nothing and only repeats the
  // load.
  if (::CurrentMaterial && i != CurrentMaterialIndex) ::CurrentMaterial->FreeImages();
  CurrentMaterialIndex = i;
  ::CurrentMaterial = MaterialList[i];
  ::CurrentMaterial->LoadImages();
}

// ---- the symmetry partners of the topological symmetry ----

void PaintingModelHost::FindSymmetryPartners(PolyMesh& model, DynArray<int32_t, 15>& partners) {
  const int32_t faces = model.FaceRecords.GetAmount();
  // Appends one entry per face in face order without clearing the list, so entry f belongs to face
  // f only if the list came in empty.
  for (int32_t f = 0; f < faces; ++f) {
    const SymmetryPartner* p = FindSymmetryPartner(f);
    // A partner beyond the model's faces counts as none: with 100 faces, partner 99 is kept and
    // 100 becomes -1.
    partners.Add(p && p->Face < faces ? p->Face : -1);
  }
}
