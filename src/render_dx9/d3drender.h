// RenderSystemDX9: the one implementation of IRenderSystem, standing on D3DApplication (window, device,
// loss and reset). One static object, created on first use by GetRenderSystem (a static initialiser calls
// it, so IRS is set before the application's entry point runs) and destroyed at exit.
//
// It keeps the transforms, the viewport, a few cached states and the texture table as its own fields, so
// that callers can read back what they set; every setter is a thin step to the device. Ids index the
// tables (-1 none); a bad id answers the neutral value without a message. Failed device calls are logged
// with the source name "d3drender.cpp", a source line and the result's text, and the operation goes on.
//
// Texture stages are 0 to 7: an operation given any other stage does nothing (a query answers -1, the
// identity matrix or a zero bump record).
//
// The window procedure turns the window's mouse and key messages into calls on InputRoot, the engine
// widget GUI's input root, when one is set. Mouse coordinates reach it sign-extended from the message's
// 16-bit words, so a position left of or above the client area arrives negative.
#pragma once
#include <cstdint>
#include <source_location>
#include <vector>

#include "math/DrawCall.h"
#include "math/IRenderSystem.h"
#include "render_dx9/d3dapp.h"
#include "math/Matrix3D.h"
#include "math/Matrix4D.h"
#include "math/Rct.h"
#include "math/VertexFormat.h"

class TextureDX9;
class IVertexBuffer;
class IIndexBuffer;

// While set, EndFrame draws the engine widget tree (the application sets it at start-up; a caller that
// ends one frame without the widget GUI clears it around that call).
extern bool EngineGuiEnabled;  // library-private
// Draw calls still allowed in this frame: the main loop sets it before every frame, each device draw
// call counts it down. Starts at 1000000.
extern int32_t DrawBudget;  // library-private
// Cleared when the device's pixel shaders are older than version 2.0 (the device is still accepted); the
// application then tells the user after Init.
extern bool ShaderModel2Supported;

// The render system, constructing it on the first call; IRS is its IRenderSystem part.
IRenderSystem* GetRenderSystem();
// The device (null before Init) and the level-0 surface (or the depth surface of a depth texture) of a
// texture of the table, for the texture, buffer and target code that works below the interface. The
// surface carries a reference the caller releases, except a depth surface; null for a bad id.
IDirect3DDevice9* GetD3DDevice();
IDirect3DSurface9* GetTextureSurface(int id);

class RenderSystemDX9 : public D3DApplication, public IRenderSystem {
 public:
  static constexpr int kStages = 8;

  RenderSystemDX9();
  ~RenderSystemDX9() override;
  RenderSystemDX9(const RenderSystemDX9&) = delete;
  RenderSystemDX9& operator=(const RenderSystemDX9&) = delete;

  // The object GetRenderSystem made (null before).
  static RenderSystemDX9* Get();

  // ---- D3DApplication hooks ----
  // Refuses a pure device, and devices without pixel shaders 1.1 or without vertex shaders 1.1 (unless
  // vertex processing runs in software).
  HRESULT ConfirmDevice(const D3DCAPS9* caps, DWORD behaviorFlags, D3DFORMAT adapterFormat,
                        D3DFORMAT backBufferFormat) override;
  HRESULT OneTimeSceneInit() override;
  HRESULT InitDeviceObjects() override;
  HRESULT RestoreDeviceObjects() override;
  HRESULT InvalidateDeviceObjects() override;
  HRESULT DeleteDeviceObjects() override;
  HRESULT FinalCleanup() override;
  LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- IRenderSystem ----
  using IRenderSystem::GetViewport;

  void Init(HINSTANCE instance, HWND window) override;
  void Shutdown() override;
  bool SetDisplayMode(const ScreenMode* mode) override;
  ScreenMode* GetScreenMode(ScreenMode* out) override;
  int GetNumDisplayModes() override;
  void GetDisplayModeAt(int index, int* width, int* height) override;
  void Reserved6() override;
  void ClearDevice(uint32_t color, bool target, bool z, bool stencil) override;
  int GetFrameCount() override;
  void AddDeviceClient(IDeviceClient* client) override;
  float GetFPS() override;
  void BeginPostEffects(bool on, float exponent, float adaptation, float ignored, float blend) override;
  void BindPostEffectTarget() override;
  void ApplyPostEffects() override;

  void SetViewTM(const Matrix4D& m) override;
  void SetProjTM(const Matrix4D& m) override;
  void SetWorldTM(const Matrix4D& m) override;
  void SetWorldViewProjTM(const Matrix4D& m) override;
  void ResetWorldTM() override;
  void SetTextureTM(const Matrix4D& m, int stage) override;
  void SetBumpMatrix(const Matrix3D& bump, int stage) override;
  const Matrix4D& GetViewTM() override;
  const Matrix4D& GetProjTM() override;
  const Matrix4D& GetWorldTM() override;
  const Matrix4D& GetWorldViewProjTM() override;
  const Matrix4D& GetTextureTM(int stage) override;
  const Matrix3D& GetBumpMatrix(int stage) override;
  bool Reserved27() override;
  bool SetCursorPosition(int x, int y, bool immediate) override;
  void ShowCursor(bool show) override;

  int RegisterVertexFormat(const VertexDeclaration& declaration) override;
  void* LockVB(int id, int firstVertex, int count, int* stamp) override;
  void* AppendVB(int id, int count, int* first, int* stamp) override;
  void UnlockVB(int id) override;
  bool IsVBStampValid(int id, int stamp) override;
  int FindVB(const char* name) override;
  bool Reserved36() override;
  int CreateVB(const char* name, int sizeBytes, int vertexFormat, bool dynamic) override;
  bool DeleteVB(int id) override;
  bool SetVB(int id, int vertexFormat, int stream, int frequency) override;
  void* LockIB(int id, int firstIndex, int count, int* stamp) override;
  void* AppendIB(int id, int count, int* first, int* stamp) override;
  bool IsIBStampValid(int id, int stamp) override;
  void UnlockIB(int id) override;
  int FindIB(const char* name) override;
  bool Reserved45() override;
  int CreateIB(const char* name, int sizeBytes, int indexFormat, bool dynamic) override;
  bool DeleteIB(int id) override;
  bool SetIB(int id) override;

  bool BeginFrame() override;
  void EndFrame() override;
  void DrawPrimitive(int firstVertex, int vertexCount, int startIndex, int indexCount, int type) override;

  bool ReloadTextures() override;
  void SetStageTexture(int id, int stage) override;
  int GetStageTexture(int stage) override;
  void BindTransparentTexture(int stage) override;
  void BindTexture(int id, int stage, int ignored) override;
  int GetBoundTexture(int stage) override;
  const char* GetTextureFolder(int id) override;
  IShader* GetShader(int id) override;
  int GetCurrentShader() override;
  bool SaveTexture(int id, const char* path) override;
  void CopyTexture(int destination, int source, const Rct* rectangles, int count) override;
  void GenerateMipmaps(int id) override;
  int GetTextureID(const char* name) override;
  bool ReadRenderTarget(int renderTarget, int systemMemory) override;
  int AddTextureFoundHook(TextureNameHook hook) override;
  int AddTextureLoadHook(TextureNameHook hook) override;
  int CreateTexture(const char* name, int width, int height, int format, int mipLevels, int pool,
                    bool renderTarget, int depthFormat, bool dynamic) override;
  int CreateNormalMap(int id, float amplitude) override;
  bool DeleteTexture(int id) override;
  void* LockTextureRect(int id, const Rct* rectangle, int* pitch, int level) override;
  void* LockTexture(int id, int* pitch, int level) override;
  void UnlockTexture(int id, int level) override;
  const char* GetTextureName(int id) override;
  int GetTextureFormat(int id) override;
  int GetNumTextures() override;
  int GetTextureMemorySize(int id) override;
  int GetTextureKind(int id) override;
  int GetTextureWidth(int id) override;
  int GetTextureHeight(int id) override;
  int GetTextureMipLevels(int id) override;
  uint32_t GetAvailableTextureMem() override;

  int GetShaderID(const char* name) override;
  const char* GetShaderName(int id) override;
  bool SetShaderTechnique(int id, int technique) override;
  int GetNumShaderParams(int id) override;
  int GetShaderNumPasses(int id) override;
  int FindShaderParam(int id, const char* name) override;
  bool SetShaderVectorA(int id, int parameter, const Vector4D* value) override;
  bool SetShaderVectorArray(int id, int parameter, const Vector4D* values, int count) override;
  bool SetShaderVectorB(int id, int parameter, const Vector4D* value) override;
  bool SetShaderMatrix(int id, int parameter, const Matrix4D* value) override;
  bool SetShaderInt(int id, int parameter, int value) override;
  bool SetShaderFloat(int id, int parameter, float value) override;
  bool SetShaderBool(int id, int parameter, bool value) override;
  bool ResetShaders() override;
  void SetShader(int id, int pass) override;
  void CommitShaderParams(bool commit) override;
  bool Reserved99() override;
  void SetShaderVariant(int variant) override;
  int GetShaderVariant() override;
  void SetShaderFlag102(bool flag) override;
  bool GetShaderFlag102() override;
  void SetShaderConst(int index, float value) override;
  float GetShaderConst(int index) override;

  bool SetClipPlane(int index, const float plane[4]) override;
  bool SetRenderTarget(int colorTexture, int depthTexture) override;
  bool RestoreRenderTarget() override;
  bool SetRenderTargetPair(int colorTexture, int secondColorTexture, int depthTexture) override;
  int GetRenderTargetCount() override;
  void SetViewport(const Rct* viewport, float minZ, float maxZ, bool clip) override;
  Rct* GetViewport(Rct* out) override;
  void SetTextureFactor(uint32_t color) override;
  uint32_t GetTextureFactor() override;
  void SetAlphaRef(uint32_t value) override;
  void EnableZ(bool enable) override;
  void EnableZWrite(bool enable) override;
  void EnableDither(bool enable) override;
  void EnableTextureFiltering(bool enable) override;
  void SetWireframe(bool wireframe) override;
  void SetColorConst(int value) override;
  int GetColorConst() override;
  void SetClipPlaneEnable(uint32_t mask) override;
  bool Reserved122() override;
  bool Reserved123() override;
  void Reserved124() override;
  void Reserved125() override;
  int Reserved126() override;

  void AddDirectionalLight(LightSource* light, int* lightIndex) override;
  void AddPointLight(LightSource* light, int* lightIndex) override;
  void AddSpotLight(LightSource* light, int* lightIndex) override;
  void SetFog(uint32_t color, float start, float end, float density, int mode) override;
  void DisableFog() override;
  void ResetLights() override;
  void SetMaterial(uint32_t ambient, uint32_t diffuse, uint32_t specular, uint32_t emissive, float power) override;
  float GetFloatParam134() override;
  void SetFloatParam135(float value) override;
  int GetFontID(const char* name) override;
  void Reserved137() override;
  void Reserved138() override;
  void Reserved139() override;
  void Reserved140() override;
  void Reserved141() override;
  void Reserved142() override;
  void Reserved143() override;
  void Reserved144() override;
  void Reserved145() override;
  void Reserved146() override;
  void Reserved147() override;
  void Reserved148() override;
  void Reserved149() override;
  void Reserved150() override;
  void Reserved151() override;
  void Reserved152() override;
  void Reserved153() override;
  void Reserved154() override;
  void Reserved155() override;

  int DiscardStaticBuffers() override;
  DrawCall* AllocDrawCall() override;
  void FlushDrawCalls() override;
  int32_t SaveScreenshot(const char* path) override;
  int32_t SaveScreenshotAlt(const char* path) override;
  void SetFloatOverride161(float seconds) override;
  void ClearFloatOverride162() override;
  bool GetFloatOverride163(float* out) override;
  int32_t DeviceOption164() override;
  int32_t DeviceOption165() override;
  bool IsDeviceOption166() override;
  int32_t DeviceOption167() override;
  int32_t DeviceOption168() override;
  bool IsDeviceOption169() override;
  bool GetDisplayMode(int* width, int* height, int* bits, int* refresh) override;
  int32_t SetDeviceOverride171(int refresh) override;
  void ClearDeviceOverride172() override;
  bool GetDeviceOverride173(int* out) override;
  HWND GetHWND() override;
  void AddDisplayMode(int width, int height, int refresh) override;
  void SetDrawBudget(int32_t drawCalls) override;
  int32_t GetDrawBudget() override;
  void EnableEngineGui(bool enable) override;
  bool IsEngineGuiEnabled() override;
  bool TakeDeviceReset() override;

  // The texture object of an id; null for a bad id.
  TextureDX9* TextureAt(int id) const;

 private:
  static bool ValidStage(int stage) { return stage >= 0 && stage < kStages; }
  bool ValidTexture(int id) const { return id >= 0 && static_cast<size_t>(id) < textures_.size(); }
  // Logs a failed device call under its fixed number: source "d3drender.cpp", that number, the result's
  // text. The numbers stay the same from build to build, so a log line names its call in every version.
  static void LogFailure(int line, HRESULT result);
  // Logs a failed device call that has no fixed number: the source file and line of the call itself, so
  // the log never names a line of one file under the name of another.
  static void LogFailureHere(HRESULT result, std::source_location where = std::source_location::current());
  // The back buffer's size from the present parameters, as the viewport rectangle.
  Rct BackBufferRect() const;
  // Takes the device's own back buffer and depth buffer (releasing the ones held first).
  void TakeDefaultSurfaces();
  void ReleaseDefaultSurfaces();

  // The tables of effects, vertex and index buffers, vertex formats and fonts, at the places where the
  // device-object hooks and the destructor handle them.
  void RegisterStandardVertexFormats();
  void CreateSharedBuffers();
  void RestoreEffectsBuffersFonts();
  void FillQuadsIndexBuffer();
  void InvalidateEffectsBuffersFonts();
  void DeleteEffectsBuffersFonts();
  void DestroyEffectsBuffersFonts();

  bool initialized_ = false;
  Matrix4D view_ = Matrix4D::identity;
  Matrix4D projection_ = Matrix4D::identity;
  Matrix4D world_ = Matrix4D::identity;
  Matrix4D worldViewProj_ = Matrix4D::identity;
  Matrix4D textureTM_[kStages];
  Matrix3D bump_[kStages];
  int32_t frameCount_ = 0;
  int32_t stageTexture_[kStages] = {};
  int32_t colorConst_ = 0;
  bool shaderFlag102_ = true;
  Rct viewport_;
  float minZ_ = 0.0f;
  float maxZ_ = 1.0f;
  bool worldIsIdentity_ = false;
  float fogDensity_ = 2e-5f;
  uint32_t fogColor_ = 0;
  float fogStart_ = 0.0f;
  float fogEnd_ = 0.0f;
  float fogMode_ = 0.0f;
  std::vector<TextureDX9*> textures_;
  std::vector<IDeviceClient*> deviceClients_;
  int32_t boundTexture_[kStages];
  float fps_ = 0.0f;
  IDirect3DSurface9* defaultColorSurface_ = nullptr;
  IDirect3DSurface9* defaultDepthSurface_ = nullptr;
  uint32_t textureFactor_ = 0xFFFFFFFFu;
  uint32_t clipPlaneMask_ = 0;  // the device's clip-plane enable state as last set here
  std::vector<TextureNameHook> textureFoundHooks_;
  std::vector<TextureNameHook> textureLoadHooks_;
  int32_t transparentTexture_ = -1;

  // ---- Shader table (d3drender_shaders.cpp) ----
  bool ValidShader(int id) const;
  // The id that SetShader and the mapped parameter setters use under the variant switch.
  int MapShaderVariant(int id) const;
  // Device-object steps of the shader table, in the order of the hooks above.
  void RestoreShaders();
  void InvalidateShaders();
  void DeleteShaders();
  void DestroyShaders();

  std::vector<IShader*> shaders_;
  std::vector<int32_t> lowVariant_;     // per shader: its low-quality variant, -1 none
  std::vector<int32_t> shadowVariant_;  // per shader: its shadow-pass variant, -1 none
  int32_t currentShader_ = -1;
  int32_t currentPass_ = 0;
  int32_t shaderVariant_ = 0;  // 0 the effects asked for, 255 their shadow variants, others their low ones
  float shaderConst_[4] = {};

  // ---- Render targets and post effects (d3drender_targets.cpp) ----
 public:
  // The millisecond clock of the post effects' time constants: GetTickCount unless replaced (tests use one
  // of their own; null puts GetTickCount back). Returns the previous clock.
  using PostEffectClock = DWORD (*)();
  static PostEffectClock SetPostEffectClock(PostEffectClock clock);
  // The most colour targets GetRenderTargetCount may answer (a device that draws into more still answers
  // this; 0 or less: no limit), so that tests can run the paths of a device that draws into one target.
  // Returns the previous limit.
  static int LimitRenderTargets(int count);

 private:
  struct RenderTargetEntry {
    int32_t color;  // texture id
    int32_t depth;  // texture id above 0, 0 the device's own depth buffer, below 0 none
    int32_t second = -1;  // texture id of the second colour target, -1 none
  };
  struct HeldSurfaces;
  // The surfaces of a stack entry, or of the empty stack (null entry).
  void SurfacesOf(const RenderTargetEntry* entry, HeldSurfaces& out) const;
  // Sets on the device what differs between the surfaces of two entries; false if the device refused any.
  bool ChangeSurfaces(const HeldSurfaces& from, const HeldSurfaces& to);
  // The size of the screen mode (GetScreenMode); false when it cannot be read.
  bool ScreenSize(int* width, int* height);
  void CreatePostEffectTextures();

  std::vector<RenderTargetEntry> targetStack_;  // empty: the device's own back buffer and depth buffer
  int32_t postEffectsOn_ = 0;
  int32_t postBackbuffer_ = -1;
  int32_t postDepth_ = -1;
  float postExponent_ = 0.0f;
  float postAdaptation_ = 0.0f;
  float postBlend_ = 0.6f;

  // ---- Vertex and index buffers, vertex formats (d3drender_buffers.cpp); draw-call queue
  // (d3drender_draw.cpp) ----
 public:
  static constexpr int kMaxDrawCalls = 16384;
  // A registered vertex format: its declaration, the fixed-function code that describes it (0 when none
  // does) and the device declaration (null without a device).
  struct VertexFormatEntry {
    int32_t id = -1;
    VertexDeclaration declaration;
    uint32_t fvf = 0;
    IDirect3DVertexDeclaration9* object = nullptr;
  };
  // The objects of an id; null for a bad id.
  IVertexBuffer* VertexBufferAt(int id) const;
  IIndexBuffer* IndexBufferAt(int id) const;
  const VertexFormatEntry* VertexFormatAt(int id) const;
  int GetNumVertexFormats() const { return int(vertexFormats_.size()); }

 private:
  // Device-object steps of the buffer and vertex-format tables, in the order of the hooks above.
  void RestoreBuffers();
  void InvalidateBuffers();
  void DeleteBuffers();
  void DestroyBuffers();

  std::vector<VertexFormatEntry> vertexFormats_;
  std::vector<IVertexBuffer*> vertexBuffers_;
  std::vector<IIndexBuffer*> indexBuffers_;
  DrawCall drawCalls_[kMaxDrawCalls];       // built in their reset state
  DrawCall* drawOrder_[kMaxDrawCalls] = {};
  int32_t drawOrderCount_ = 0;
  int32_t drawCallCount_ = 0;
  bool drawOrderSorted_ = false;

  // ---- Display modes, device options, screenshots and fonts (d3drender_display.cpp) ----
 public:
  // The font object of an id; null for a bad id.
  IFont* FontAt(int id) const;

 private:
  // Changes the desktop to the smallest listed mode covering width x height and lays the window over the
  // screen; false when no mode covers it or the desktop refuses the change.
  bool ChangeDesktopResolution(int width, int height);
  // Device-object steps of the font table, in the order of the hooks above.
  void RestoreFonts();
  void InvalidateFonts();
  void ReleaseFonts();
  void DestroyFonts();
  // Writes the whole screen's last frame into an image file; 0 or the failing result.
  int32_t SaveScreen(const char* path, D3DXIMAGE_FILEFORMAT format);

  std::vector<D3DDISPLAYMODE> displayModes_;  // built on first use, never rebuilt
  std::vector<IFont*> fonts_;
  bool timeOverrideOn_ = false;
  float timeOverride_ = 0.0f;  // seconds
  bool refreshOverrideOn_ = false;
  int32_t refreshOverride_ = 0;  // Hz
  bool backBufferOption_ = false;  // switched by DeviceOption167 / DeviceOption168, read by nothing else
};
