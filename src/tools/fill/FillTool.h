// The fill tool: one click fills the connected region of similar colour around the cursor (FillRegion.h)
// with the pen's colour, specular and depth, smooths it (Shift or "FillWithSmooth") or writes it into the
// freeze mask ("FillWithFreeze"); an area selection fills a screen area. The distortion chosen in its panel
// shapes the fill through the fill modulator (FillModulator.h), and, with "UseInOtherTools", the drawing
// strokes of the other tools too.
//
// One global instance ("FillTool", order 11, icon 13). Its settings are the process-wide variables of
// FillSettings.h bound to its reflected members, so presets and the standard pen see the same values. The
// click is read from PenPressed in OnFrame; a press fills once.
//
// After a fill, also one cancelled at the long-fill question, the pen radius, pen shape, stroke colour and
// the active modulator are as they were before it. User-interface thread only.
#pragma once
#include <cstdint>

#include "tool_framework/BasicTool.h"
#include "tool_framework/ToolMembers.h"

class FillTool : public BasicTool {
  TOOL_CLASS(FillTool)
  bool Active = false;

  static FillTool Instance;
  FillTool();

  bool IsReflected() override { return true; }
  bool GetSaveFlag() override { return false; }
  void RegisterMembers() override;
  uint32_t GetMemberMask() override;
  // Loads keep DistortionType inside the list: a value past it would add a pattern every frame.
  bool Load(XmlNode* node, void* data, LoadErrors* errors, void* extra) override;
  bool LoadBin(void* data, void* extra, BinStream* in, Enumerator* strings) override;

  float GetOrder() override { return 11.0f; }
  const char* GetNameKey() override { return "FILL_TOOL"; }
  const char* GetHintKey() override { return "FILL_TOOL_HINT"; }
  const char* GetWorkHintKey() override { return "FILL_TOOL_WORK_HINT"; }
  ToolIcon GetIcon() override;
  bool OnKey(int) override { return false; }
  bool IsActive() override { return Active; }
  void Activate() override;
  void Deactivate() override;
  void OnFrame() override;
  void BuildParamsPanel(BaseWidget* panel) override;
  void AddPenControls() override;
  bool CursorShowsMaterial() override { return true; }
  bool CursorShowsPenPreview() override { return true; }
  bool CursorShowsDepthProfile() override { return false; }
  bool CursorShowsGenericProfile() override { return true; }
  bool UsesStrips() override { return false; }
  void ApplyToArea(float x, float y, float w, float h) override;
  void GetDataNames(_str& name, _str& extension) override;
  void SaveData(const char* path) override;
  bool LoadData(const char* path) override;

  // The click fill at the cursor of the painted model (what OnFrame runs for a press over the model).
  void ClickFill();

  // The pen mode saved at activation.
  int32_t SavedPenMode = 0;
};

class PolyMesh;
// The treatment of every texel of FillRegion (the click fill's painting pass): smoothed, written into the
// mask (FillWithFreeze) or painted with the pen through the active modulator; in line mode with the colour
// gradient along the pen's line. The faces are not recomposed here. Painting and mask writing without the
// line gradient, with no pattern or one that evaluates on several threads, is spread over the processors
// (platform::ParallelFor) with the same result as one thread; smoothing reads the neighbours as the pass
// leaves them and stays on the calling thread.
void PaintFillRegion(PolyMesh& model, bool smoothing, bool colourOrSpecular, bool lineMode);
// The threads the painting pass spreads a region of that many entries over (1: the calling thread alone).
int32_t FillPaintWorkers(int32_t regionEntries);

// Refreshes the preview ball of the fill tool's panel; installed by the preview (null: no preview). The fill
// tests run without it, so their frames leave FillMatrix alone; InstallPaintingServices fills it.
extern void (*RefreshFillPreview)();
