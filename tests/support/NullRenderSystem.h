// A render system for tests: every operation answers its neutral value (false, 0, null, -1, the empty
// text), except that it keeps what tests set and read back (view, projection and world matrices, the
// viewport) and keeps a texture table by name:
//   - GetTextureID (name): the id of the texture with that name (letter case ignored), entered with the
//     next id when new; -1 for a null or empty name. Every call is recorded in TextureRequests.
//   - GetTextureName (id): the name entered under the id; the empty text for a bad id.
// Install it with `IRS = &renderSystem;` and put the previous value back afterwards.
#pragma once
#include <strings.h>

#include <string>
#include <vector>

#include "engine/render_dx9/IRenderSystem.h"

class NullRenderSystem : public IRenderSystem {
 public:
  Matrix4D View = Matrix4D::identity;
  Matrix4D Projection = Matrix4D::identity;
  Matrix4D World = Matrix4D::identity;
  Rct Viewport;
  std::vector<std::string> Textures;         // index = id
  std::vector<std::string> TextureRequests;  // every name asked of GetTextureID, in order

  void SetViewTM(const Matrix4D& m) override { View = m; }
  void SetProjTM(const Matrix4D& m) override { Projection = m; }
  void SetWorldTM(const Matrix4D& m) override { World = m; }
  void ResetWorldTM() override { World = Matrix4D::identity; }
  const Matrix4D& GetViewTM() override { return View; }
  const Matrix4D& GetProjTM() override { return Projection; }
  const Matrix4D& GetWorldTM() override { return World; }
  void SetViewport(const Rct* viewport, float, float, bool) override {
    if (viewport) Viewport = *viewport;
  }
  Rct GetViewport() override { return Viewport; }
  Rct* GetViewport(Rct* out) override {
    if (out) *out = Viewport;
    return out;
  }

  int GetTextureID(const char* name) override {
    TextureRequests.push_back(name ? name : "");
    if (!name || !*name) return -1;
    for (size_t i = 0; i < Textures.size(); ++i)
      if (strcasecmp(Textures[i].c_str(), name) == 0) return int(i);
    Textures.push_back(name);
    return int(Textures.size() - 1);
  }
  const char* GetTextureName(int id) override {
    return id >= 0 && size_t(id) < Textures.size() ? Textures[size_t(id)].c_str() : "";
  }
  int GetNumTextures() override { return int(Textures.size()); }
};
