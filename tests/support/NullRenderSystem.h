// A render system for tests: every operation answers its neutral value (false, 0, null, -1, the empty
// text), except that it keeps what tests set and read back (view, projection and world matrices, the
// viewport, the draw budget and the widget GUI's switch) and keeps a texture table by name:
//   - GetTextureID (name): the id of the texture with that name (letter case ignored), entered with the
//     next id when new; -1 for a null or empty name. Every call is recorded in TextureRequests.
//   - GetTextureName (id): the name entered under the id; the empty text for a bad id.
// Install it with `IRS = &renderSystem;` and put the previous value back afterwards. A test double that
// needs more derives from it and overrides what it provides.
#pragma once
#include <strings.h>

#include <string>
#include <vector>

#include "math/IRenderSystem.h"
#include "math/Matrix3D.h"

// Lets code that calls the render system run without a device. The few stored values are public
// members, so a test can preset or inspect them directly as well as through the setters and
// getters. Outside those, setters drop their arguments and getters answer constants, so a value
// set there does not come back.
class NullRenderSystem : public IRenderSystem {
 public:
  using IRenderSystem::GetViewport;

  // The three matrices start as identity, so code that reads one before setting it gets a usable
  // transform.
  Matrix4D View = Matrix4D::identity;
  Matrix4D Projection = Matrix4D::identity;
  Matrix4D World = Matrix4D::identity;
  // Gives GetBumpMatrix something to return by reference. SetBumpMatrix does not write it, so it
  // stays all zeros unless a test assigns it.
  Matrix3D Bump{0, 0, 0, 0, 0, 0, 0, 0, 0};
  Rct Viewport;
  // Starts high, and no method here counts it down; it changes only through SetDrawBudget or a
  // direct assignment.
  int32_t FrameDrawBudget = 1000000;
  bool EngineGui = false;
  // The methods only append to this, so an id stays valid and keeps its name for the life of the
  // object.
  std::vector<std::string> Textures;         // index = id
  // Also holds repeated names, and an empty text for a null or empty one, so its length is the
  // number of calls.
  std::vector<std::string> TextureRequests;  // every name asked of GetTextureID, in order

  void SetViewTM(const Matrix4D& m) override { View = m; }
  void SetProjTM(const Matrix4D& m) override { Projection = m; }
  void SetWorldTM(const Matrix4D& m) override { World = m; }
  void ResetWorldTM() override { World = Matrix4D::identity; }
  // The getters return references to the members, so a reference held across a later SetViewTM
  // shows the new matrix. Copy it to save and restore the old one.
  const Matrix4D& GetViewTM() override { return View; }
  const Matrix4D& GetProjTM() override { return Projection; }
  const Matrix4D& GetWorldTM() override { return World; }
  // A null viewport leaves the stored one as it was. The two floats and the flag are not kept.
  void SetViewport(const Rct* viewport, float, float, bool) override {
    if (viewport) Viewport = *viewport;
  }
  // Returns the caller's own pointer, so a null argument gives a null result and nothing is
  // written.
  Rct* GetViewport(Rct* out) override {
    if (out) *out = Viewport;
    return out;
  }

  // Ids are given out from 0 in order of first request. Asking for "rock", "sand" and "ROCK"
  // answers 0, 1 and 0, leaves two entries in Textures and three in TextureRequests.
  int GetTextureID(const char* name) override {
    // Recorded before any check, so that requests answered with -1 can be seen by a test too.
    TextureRequests.push_back(name ? name : "");
    if (!name || !*name) return -1;
    for (size_t i = 0; i < Textures.size(); ++i)
      if (strcasecmp(Textures[i].c_str(), name) == 0) return int(i);
    // The spelling of the first request is the one kept, and the one GetTextureName later gives
    // back.
    Textures.push_back(name);
    return int(Textures.size() - 1);
  }
  // The pointer belongs to the string in Textures. Adding a texture can move the strings, so don't
  // hold it across a GetTextureID call that may enter a new name.
  const char* GetTextureName(int id) override {
    return id >= 0 && size_t(id) < Textures.size() ? Textures[size_t(id)].c_str() : "";
  }
  // Counts names entered in the table, one more than the highest id given out.
  int GetNumTextures() override { return int(Textures.size()); }

  // Everything else: the neutral answer.
  void Init(HINSTANCE, HWND) override {}
  void Shutdown() override {}
  bool SetDisplayMode(const ScreenMode*) override { return false; }
  // Hands back the caller's structure unwritten, so its contents are whatever the caller put
  // there.
  ScreenMode* GetScreenMode(ScreenMode* out) override { return out; }
  int GetNumDisplayModes() override { return 0; }
  // The sizes are zeroed for any index, so a caller that ignores the mode count of 0 still doesn't
  // read uninitialised values.
  void GetDisplayModeAt(int, int* width, int* height) override {
    if (width) *width = 0;
    if (height) *height = 0;
  }
  void Reserved6() override {}
  void ClearDevice(uint32_t, bool, bool, bool) override {}
  // Stays at 0 even after EndFrame, so code that waits for the count to advance would not finish.
  int GetFrameCount() override { return 0; }
  void AddDeviceClient(IDeviceClient*) override {}
  float GetFPS() override { return 0; }
  void BeginPostEffects(bool, float, float, float, float) override {}
  void BindPostEffectTarget() override {}
  void ApplyPostEffects() override {}
  void SetWorldViewProjTM(const Matrix4D&) override {}
  void SetTextureTM(const Matrix4D&, int) override {}
  void SetBumpMatrix(const Matrix3D&, int) override {}
  // Identity whatever has been set: it is not the product of World, View and Projection, and
  // SetWorldViewProjTM has no effect on it.
  const Matrix4D& GetWorldViewProjTM() override { return Matrix4D::identity; }
  const Matrix4D& GetTextureTM(int) override { return Matrix4D::identity; }
  const Matrix3D& GetBumpMatrix(int) override { return Bump; }
  bool Reserved27() override { return false; }
  bool SetCursorPosition(int, int, bool) override { return false; }
  void ShowCursor(bool) override {}
  int RegisterVertexFormat(const VertexDeclaration&) override { return -1; }
  // The buffer locks return null and leave their int outputs unwritten, so a caller must test the
  // pointer before using either.
  void* LockVB(int, int, int, int*) override { return nullptr; }
  void* AppendVB(int, int, int*, int*) override { return nullptr; }
  void UnlockVB(int) override {}
  bool IsVBStampValid(int, int) override { return false; }
  int FindVB(const char*) override { return -1; }
  bool Reserved36() override { return false; }
  // No buffer is made and the name is not remembered, which agrees with FindVB answering -1
  // afterwards.
  int CreateVB(const char*, int, int, bool) override { return -1; }
  bool DeleteVB(int) override { return false; }
  bool SetVB(int, int, int, int) override { return false; }
  void* LockIB(int, int, int, int*) override { return nullptr; }
  void* AppendIB(int, int, int*, int*) override { return nullptr; }
  bool IsIBStampValid(int, int) override { return false; }
  void UnlockIB(int) override {}
  int FindIB(const char*) override { return -1; }
  bool Reserved45() override { return false; }
  int CreateIB(const char*, int, int, bool) override { return -1; }
  bool DeleteIB(int) override { return false; }
  bool SetIB(int) override { return false; }
  // Reports that no frame was begun, so code that draws only after a true result skips its
  // drawing.
  bool BeginFrame() override { return false; }
  void EndFrame() override {}
  void DrawPrimitive(int, int, int, int, int) override {}
  bool ReloadTextures() override { return false; }
  void SetStageTexture(int, int) override {}
  // Answers -1 even after SetStageTexture; a test that checks bindings has to override both.
  int GetStageTexture(int) override { return -1; }
  void BindTransparentTexture(int) override {}
  void BindTexture(int, int, int) override {}
  int GetBoundTexture(int) override { return -1; }
  // An empty literal rather than null, so the result can be used as a C string without a check.
  const char* GetTextureFolder(int) override { return ""; }
  IShader* GetShader(int) override { return nullptr; }
  int GetCurrentShader() override { return -1; }
  bool SaveTexture(int, const char*) override { return false; }
  void CopyTexture(int, int, const Rct*, int) override {}
  void GenerateMipmaps(int) override {}
  bool ReadRenderTarget(int, int) override { return false; }
  // The hook is neither stored nor called, so GetTextureID does not go through it.
  int AddTextureFoundHook(TextureNameHook) override { return -1; }
  int AddTextureLoadHook(TextureNameHook) override { return -1; }
  // Does not enter the name in Textures: a later GetTextureID with that name adds it then, as a
  // new entry.
  int CreateTexture(const char*, int, int, int, int, int, bool, int, bool) override { return -1; }
  int CreateNormalMap(int, float) override { return -1; }
  // Refuses for every id, and the entry stays in Textures, so later ids don't shift.
  bool DeleteTexture(int) override { return false; }
  void* LockTextureRect(int, const Rct*, int*, int) override { return nullptr; }
  // Null with the pitch unwritten, as for the buffer locks.
  void* LockTexture(int, int*, int) override { return nullptr; }
  void UnlockTexture(int, int) override {}
  int GetTextureFormat(int) override { return 0; }
  int GetTextureMemorySize(int) override { return 0; }
  int GetTextureKind(int) override { return 0; }
  // Width and height are 0 even for an id that GetTextureID gave out, so code that divides by them
  // needs its own guard or an override here.
  int GetTextureWidth(int) override { return 0; }
  int GetTextureHeight(int) override { return 0; }
  int GetTextureMipLevels(int) override { return 0; }
  uint32_t GetAvailableTextureMem() override { return 0; }
  // Shader names have no table, unlike texture names: each lookup fails and nothing is recorded.
  int GetShaderID(const char*) override { return -1; }
  const char* GetShaderName(int) override { return ""; }
  bool SetShaderTechnique(int, int) override { return false; }
  int GetNumShaderParams(int) override { return 0; }
  int GetShaderNumPasses(int) override { return 0; }
  int FindShaderParam(int, const char*) override { return -1; }
  bool SetShaderVectorA(int, int, const Vector4D*) override { return false; }
  bool SetShaderVectorArray(int, int, const Vector4D*, int) override { return false; }
  bool SetShaderVectorB(int, int, const Vector4D*) override { return false; }
  bool SetShaderMatrix(int, int, const Matrix4D*) override { return false; }
  bool SetShaderInt(int, int, int) override { return false; }
  bool SetShaderFloat(int, int, float) override { return false; }
  bool SetShaderBool(int, int, bool) override { return false; }
  bool ResetShaders() override { return false; }
  void SetShader(int, int) override {}
  void CommitShaderParams(bool) override {}
  bool Reserved99() override { return false; }
  void SetShaderVariant(int) override {}
  // Always 0, whatever SetShaderVariant was given.
  int GetShaderVariant() override { return 0; }
  void SetShaderFlag102(bool) override {}
  bool GetShaderFlag102() override { return false; }
  void SetShaderConst(int, float) override {}
  float GetShaderConst(int) override { return 0; }
  bool SetClipPlane(int, const float*) override { return false; }
  bool SetRenderTarget(int, int) override { return false; }
  bool RestoreRenderTarget() override { return false; }
  bool SetRenderTargetPair(int, int, int) override { return false; }
  // One rather than zero, unlike the other counts that are not stored.
  int GetRenderTargetCount() override { return 1; }
  void SetTextureFactor(uint32_t) override {}
  uint32_t GetTextureFactor() override { return 0; }
  void SetAlphaRef(uint32_t) override {}
  void EnableZ(bool) override {}
  void EnableZWrite(bool) override {}
  void EnableDither(bool) override {}
  void EnableTextureFiltering(bool) override {}
  void SetWireframe(bool) override {}
  void SetColorConst(int) override {}
  int GetColorConst() override { return 0; }
  void SetClipPlaneEnable(uint32_t) override {}
  bool Reserved122() override { return false; }
  bool Reserved123() override { return false; }
  void Reserved124() override {}
  void Reserved125() override {}
  int Reserved126() override { return 0; }
  // The light is not kept and the int output is not written, so a caller should initialise that
  // int beforehand.
  void AddDirectionalLight(LightSource*, int*) override {}
  void AddPointLight(LightSource*, int*) override {}
  void AddSpotLight(LightSource*, int*) override {}
  void SetFog(uint32_t, float, float, float, int) override {}
  void DisableFog() override {}
  void ResetLights() override {}
  void SetMaterial(uint32_t, uint32_t, uint32_t, uint32_t, float) override {}
  float GetFloatParam134() override { return 0; }
  void SetFloatParam135(float) override {}
  int GetFontID(const char*) override { return -1; }
  void Reserved137() override {}
  void Reserved138() override {}
  void Reserved139() override {}
  void Reserved140() override {}
  void Reserved141() override {}
  void Reserved142() override {}
  void Reserved143() override {}
  void Reserved144() override {}
  void Reserved145() override {}
  void Reserved146() override {}
  void Reserved147() override {}
  void Reserved148() override {}
  void Reserved149() override {}
  void Reserved150() override {}
  void Reserved151() override {}
  void Reserved152() override {}
  void Reserved153() override {}
  void Reserved154() override {}
  void Reserved155() override {}
  int DiscardStaticBuffers() override { return 0; }
  // Callers must test for null before filling in the draw call.
  DrawCall* AllocDrawCall() override { return nullptr; }
  void FlushDrawCalls() override {}
  int32_t SaveScreenshot(const char*) override { return -1; }
  int32_t SaveScreenshotAlt(const char*) override { return -1; }
  void SetFloatOverride161(float) override {}
  void ClearFloatOverride162() override {}
  // False means that the float was not written.
  bool GetFloatOverride163(float*) override { return false; }
  int32_t DeviceOption164() override { return -1; }
  int32_t DeviceOption165() override { return -1; }
  bool IsDeviceOption166() override { return false; }
  int32_t DeviceOption167() override { return -1; }
  int32_t DeviceOption168() override { return -1; }
  bool IsDeviceOption169() override { return false; }
  // Leaves all four outputs untouched, while GetDisplayModeAt writes zeros.
  bool GetDisplayMode(int*, int*, int*, int*) override { return false; }
  int32_t SetDeviceOverride171(int) override { return -1; }
  void ClearDeviceOverride172() override {}
  bool GetDeviceOverride173(int*) override { return false; }
  HWND GetHWND() override { return nullptr; }
  void AddDisplayMode(int, int, int) override {}
  // Stored as given, with no limit: zero and negative budgets read back unchanged.
  void SetDrawBudget(int32_t drawCalls) override { FrameDrawBudget = drawCalls; }
  int32_t GetDrawBudget() override { return FrameDrawBudget; }
  void EnableEngineGui(bool enable) override { EngineGui = enable; }
  bool IsEngineGuiEnabled() override { return EngineGui; }
  // No reset is ever reported, so code that rebuilds its resources after one isn't exercised
  // unless a test overrides this.
  bool TakeDeviceReset() override { return false; }
};
