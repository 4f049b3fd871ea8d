// ShadowManager: the world's dynamic shadows in one light-space map (IShadowManager, ActiveShadowManager).
//
// During a frame casters (models of the model cache with their world matrix, or callbacks that draw
// themselves) and blobs (textured quads from the 4 x 4 cell palette "ShadowPalette.dds") register; the
// scene's owner calls Render once: the light's orthographic view is fitted to the visible ground and the
// registered points by a trapezoid (a projective map of the fitted quadrilateral onto the map), every
// caster is drawn with the shadow variant of its shaders (255) into the R32F target "ShadowMap" with its
// depth surface "ShadowMapZ", the blobs after them, and the lists are emptied.
//
// Encoding: the map's red channel is darkening, cleared to 0 (lit); casters and blobs write the texture
// factor (the complement of the shadow colour) times their stage-0 alpha. A receiver multiplies its colour
// by 1 - red, sampled at its camera-space position times GetShadowTextureTM divided by w.
//
// Sizes: quality 0 a 1024 x 1024 map, 1 512 x 512, 2 to 4 256 x 256; other values keep the map. No map
// exists until one of these (or SetMapSize) ran; Render then only empties the lists.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/IShadowManager.h"
#include "math/Matrix4D.h"
#include "math/Vector2D.h"
#include "math/Vector3D.h"

class ShadowManager : public IShadowManager {
 public:
  ShadowManager();
  ~ShadowManager();

  void Init() override;
  void Render() override;
  void DrawDebug() override {}
  bool AddCaster(int32_t modelId, const Matrix4D& world) override;
  void AddBlob(float x, float y, float z, float dx, float dy, float dz, float width, float length, int32_t cell,
               bool upright, uint32_t color) override;
  void AddCustomCaster(ShadowCasterCallback callback) override;
  // A translucent colour is pre-blended towards white: each channel c becomes (1 - a) + a c.
  void SetShadowColor(uint32_t argb) override;
  uint32_t GetShadowColor() override { return shadowColor_; }
  void SetLightDir(const Vector3D& dir) override { lightDir_ = dir; }
  int32_t GetShadowMap() override { return shadowMapId_; }
  // Camera space -> map texture coordinates (divide by w): camera world x light view x light projection x
  // trapezoid x bias; unchanged while there is no current camera.
  Matrix4D* GetShadowTextureTM() override;
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  void SetMapSize(int32_t width, int32_t height) override;
  void SetQuality(int32_t quality) override;
  int32_t GetQuality() override { return quality_; }
  void SetTrapezoidTM(const Matrix4D& m) override { trapezoidTM_ = m; }
  void SetClipBias(float bias) override { clipBias_ = bias; }
  void AddPoint(float x, float y, float z) override;
  void AddBox(const AABoundBox& box) override;

  // Read-outs for the passes and their tests.
  const std::vector<ShadowCaster>& Casters() const { return casters_; }
  const std::vector<ShadowBlob>& Blobs() const { return blobs_; }
  const std::vector<Vector3D>& Points() const { return points_; }
  int32_t MapWidth() const { return mapWidth_; }
  int32_t MapHeight() const { return mapHeight_; }
  int32_t DepthMap() const { return shadowDepthId_; }
  const Matrix4D& LightViewTM() const { return lightViewTM_; }
  const Matrix4D& LightProjTM() const { return lightProjTM_; }
  const Matrix4D& TrapezoidTM() const { return trapezoidTM_; }
  // The fitted quadrilateral in light clip space, in order around it.
  const Vector2D* Trapezoid() const { return trapezoid_; }
  void SetClipCasters(bool clip) { clipCasters_ = clip; }

  // The texture rectangle of a palette cell: column i mod 4, row i div 4, a quarter each way.
  static void PaletteCell(int32_t cell, float& u, float& v, float& w, float& h);
  // The darkening a caster writes into the red channel for a shadow colour (the complement's red).
  static float Darkening(uint32_t shadowColor);

 private:
  // Fits lightViewTM, lightProjTM and the trapezoid to the current camera; empties the points.
  void FitLight();
  void DrawCasters();
  void DrawBlobs();

  std::vector<ShadowCaster> casters_;
  std::vector<ShadowBlob> blobs_;
  std::vector<Vector3D> points_;
  uint32_t shadowColor_ = 0xFFAAAAAAu;
  int32_t shadowMapId_ = -1;
  int32_t shadowDepthId_ = -1;
  Matrix4D textureTM_ = Matrix4D::identity;
  Matrix4D trapezoidTM_ = Matrix4D::identity;
  bool initialized_ = false;
  int32_t mapWidth_ = 0;
  int32_t mapHeight_ = 0;
  float clipBias_ = 0.0f;
  Matrix4D lightViewTM_ = Matrix4D::identity;
  Matrix4D lightProjTM_ = Matrix4D::identity;
  Vector3D lightDir_;
  bool enabled_ = true;
  bool clipCasters_ = true;
  int32_t quality_ = 100;
  Vector2D trapezoid_[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  int32_t casterShader_ = -2;  // -2 until looked up
  int32_t paletteTexture_ = -2;
};

// The one static manager, built before main (ActiveShadowManager points at it from then on).
ShadowManager& TheShadowManager();
