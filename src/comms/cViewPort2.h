// cViewPort2: a pannable, zoomable 2D view onto a software bitmap. World y points up; the transform maps
// world points to bitmap pixels (row vectors, p' = (x, y, 1) · M): Translate(-pan) · Scale(1, -1) ·
// Scale(zoom, zoom) · Translate(width / 2, height / 2). The middle button pans, Alt with the right button
// and the wheel zoom (kept in 0.1 .. 10), Home resets. Shapes drawn at once or kept in 32 batch layers
// drawn in layer order (they stay until cleared).
#pragma once
#include <cstdint>

#include "comms/cBitmap.h"
#include "comms/cList.h"
#include "comms/cMatrix.h"
#include "comms/cStr.h"
#include "platform/win/Dialog.h"

namespace comms {

struct cBounds;

class cViewPort2 {
 public:
  class BatchShape {
   public:
    virtual ~BatchShape() = default;
    virtual void Draw(cViewPort2& view) = 0;
  };
  class BatchRect : public BatchShape {
   public:
    void Draw(cViewPort2& view) override;
    cColor colour;
    cVec2 a, b;
  };
  class BatchCircle : public BatchShape {
   public:
    void Draw(cViewPort2& view) override;
    cColor colour;
    cVec2 centre;
    float radius = 0;
    bool worldRadius = false;
  };
  class BatchRound : public BatchCircle {
   public:
    void Draw(cViewPort2& view) override;
  };
  class BatchSphere : public BatchCircle {
   public:
    void Draw(cViewPort2& view) override;
  };
  class BatchLine : public BatchShape {
   public:
    void Draw(cViewPort2& view) override;
    cColor colour;
    cVec2 a, b;
  };
  class BatchStr : public BatchShape {
   public:
    void Draw(cViewPort2& view) override;
    cStr text;
    cVec2 position;
  };
  class BatchStrCentered : public BatchStr {
   public:
    void Draw(cViewPort2& view) override;
  };

  static constexpr int kBatchLayers = 32;

  cViewPort2();
  ~cViewPort2();
  cViewPort2(const cViewPort2&) = delete;
  cViewPort2& operator=(const cViewPort2&) = delete;

  void ResetView();
  void UpdateTransform();
  // Ignored unless both are positive.
  void Resize(int width, int height);
  // (0, 0) when the transform cannot be inverted.
  cVec2 ScreenToWorld(float x, float y) const;
  cVec2 WorldToScreen(const cVec2& p) const;
  void Pan(int dx, int dy);
  void Zoom(int a, int b);
  // Fits the box's x and y extents (those larger than 0.001) inside the bitmap less `margin` pixels.
  void FitBounds(const cBounds& box, int margin);
  bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  void DrawLine(const cVec2& a, const cVec2& b, const cColor& colour);
  void DrawRect(const cVec2& a, const cVec2& b, const cColor& colour);
  void DrawCircle(const cVec2& centre, float radius, const cColor& colour, bool worldRadius);
  void DrawRound(const cVec2& centre, float radius, const cColor& colour, bool worldRadius);
  void DrawSphere(const cVec2& centre, float radius, const cColor& colour, bool worldRadius);
  void DrawTriangle(const cVec2& a, const cVec2& b, const cVec2& c, const cColor& colour);
  void DrawStr(const char* text, const cVec2& position);
  void DrawStrCentered(const char* text, const cVec2& position);

  // The layer must be 0..31; shapes for others are dropped.
  void AddRect(const cVec2& a, const cVec2& b, const cColor& colour, int layer);
  void AddCircle(const cVec2& centre, float radius, const cColor& colour, bool worldRadius, int layer);
  void AddRound(const cVec2& centre, float radius, const cColor& colour, bool worldRadius, int layer);
  void AddSphere(const cVec2& centre, float radius, const cColor& colour, bool worldRadius, int layer);
  void AddLine(const cVec2& a, const cVec2& b, const cColor& colour, int layer);
  void AddStr(const char* text, const cVec2& position, int layer);
  void AddStrCentered(const char* text, const cVec2& position, int layer);
  void DrawBatches();
  void ClearBatches();
  int BatchCount(int layer) const { return layer >= 0 && layer < kBatchLayers ? layers[layer].Count() : 0; }

  cBitmap bitmap;
  cVec2 pan;
  float zoom = 1;
  cMat3 transform;

 private:
  int PixelRadius(float radius, bool worldRadius) const;
  void AddShape(BatchShape* shape, int layer);
  cList<BatchShape*> layers[kBatchLayers];
};

}  // namespace comms
