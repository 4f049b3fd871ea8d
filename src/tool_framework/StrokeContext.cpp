/*
 * Copies the pen-state globals into value objects that a stroke can carry along.
 * StrokeContext::FromPenState calls the other two copies itself, so curve, colour dependence and
 * the remaining settings are read together. A later change to a global does not reach a context
 * already taken, so the pen state must be set up first.
 */
#include "tool_framework/StrokeContext.h"

#include "model/PolyMesh.h"
#include "tool_framework/ItemFolders.h"
#include "tool_framework/PenState.h"
#include "tool_framework/PenTexels.h"

StrokeCurve StrokeCurve::FromPenState() {
  StrokeCurve c;
  c.SpotMode = PenSpotMode;
  c.Valid = PenCurveValid;
  c.Point = PenPoint;
  c.PrevPoint = PenPrevPoint;
  c.D0 = PenCurveD0;
  c.D1 = PenCurveD1;
  c.A = PenCurveA;
  c.K3 = PenCurveK3;
  c.K2 = PenCurveK2;
  c.D0Len2 = PenCurveD0Len2;
  c.Tension = CurveTension;
  return c;
}

ColorDependenceSettings ColorDependenceSettings::FromPenState() {
  ColorDependenceSettings s;
  s.Mode = ColorDependence;
  s.Average = AverageColor;
  s.Distance = ColorDistance;
  s.Reference = PrimaryColor;
  return s;
}

StrokeContext StrokeContext::FromPenState() {
  StrokeContext c;
  c.Radius = PenRadius;
  c.PrevRadius = PenPrevRadius;
  c.CurRadius = PenCurRadius;
  c.Mode = PenMode;
  c.Pressure = PenPressure;
  c.Smooth = PenSmooth;
  // The leading :: is needed: inside the class the bare name means the member, not the global.
  c.StripLength = ::StripLength;
  c.Curve = StrokeCurve::FromPenState();
  c.Depth = PenDepth;
  c.Opacity = PenOpacity;
  c.SpecOpacity = PenSpecOpacity;
  c.Specular = PenSpecular;
  for (int i = 0; i < 4; ++i) c.Channels[i] = PenChannels[i];
  c.AdditiveUsage = AdditivePenUsage;
  c.UsePenColor = ::UsePenColor;
  c.Color = StrokeColor;
  c.Dependence = ColorDependenceSettings::FromPenState();
  c.Modulator = ActiveGlobalModificator;
  c.Pen = CurrentPen;
  c.Strip = CurrentStrip;
  c.StripIndex = CurrentStripIndex;
  // Index 0 stands for no material.
  c.MaterialSet = CurrentMaterialIndex != 0;
  for (int32_t slot = 0; slot < 4; ++slot) c.MaterialImages[slot] = MaterialImageInUse(slot);
  c.SkipBackfaces = ::SkipBackfaces;
  c.ViewDir = PenViewDir;
  // PenModel may be null, and the layer id is then 0.
  c.ModelLayerId = PenModel ? PenModel->CurrentLayerID : 0;
  return c;
}
