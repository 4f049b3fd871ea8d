// IRenderSystem: the render system's interface, reached through the global IRS (null until the render
// system exists; callers test it). Viewport is in pixels (x, y, width, height); matrices follow the
// row-vector convention.
//
// Every texture, shader, vertex buffer, index buffer and font is known by an id (an index into one of the
// render system's tables); -1 means none, and a bad id (negative or beyond its table) makes an operation
// answer its neutral value (false, 0, null, -1 or the empty text) and do nothing else. Colours are
// 0xAARRGGBB words. Texture stages are 0 to 7.
//
// A pure interface of 178 operations in a fixed order (the Reserved ones keep their places). The one
// non-virtual helper, the by-value GetViewport, reads the viewport through the interface's own.
#pragma once
#include <cstdint>

#include "math/Matrix4D.h"
#include "math/Rct.h"

class Matrix3D;
class Vector4D;
class IShader;
class IFont;
class LightSource;
struct ScreenMode;
struct VertexDeclaration;
struct DrawCall;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
struct HWND__;
using HWND = HWND__*;

// Called with a texture's name when a texture is found in the table or loaded.
using TextureNameHook = void (*)(const char* name);

// An object that owns device resources of its own. After a lost or reset device has been restored, the
// render system calls DeviceRestored on every registered client (after its own objects are back); it never
// calls DeviceLost. Clients are registered once and never removed.
class IDeviceClient {
 public:
  virtual void DeviceRestored() = 0;
  virtual void DeviceLost() = 0;

 protected:
  ~IDeviceClient() = default;
};

class IRenderSystem {
 public:
  virtual ~IRenderSystem() = default;

  // --- Device, display and frame ---
  virtual void Init(HINSTANCE instance, HWND window) = 0;
  virtual void Shutdown() = 0;
  virtual bool SetDisplayMode(const ScreenMode* mode) = 0;
  virtual ScreenMode* GetScreenMode(ScreenMode* out) = 0;
  virtual int GetNumDisplayModes() = 0;
  virtual void GetDisplayModeAt(int index, int* width, int* height) = 0;
  virtual void Reserved6() = 0;
  virtual void ClearDevice(uint32_t color, bool target, bool z, bool stencil) = 0;
  virtual int GetFrameCount() = 0;
  virtual void AddDeviceClient(IDeviceClient* client) = 0;
  virtual float GetFPS() = 0;
  virtual void BeginPostEffects(bool on, float exponent, float adaptation, float ignored, float blend) = 0;
  virtual void BindPostEffectTarget() = 0;
  virtual void ApplyPostEffects() = 0;

  // --- Transforms ---
  virtual void SetViewTM(const Matrix4D& m) = 0;
  virtual void SetProjTM(const Matrix4D& m) = 0;
  virtual void SetWorldTM(const Matrix4D& m) = 0;
  virtual void SetWorldViewProjTM(const Matrix4D& m) = 0;
  virtual void ResetWorldTM() = 0;
  virtual void SetTextureTM(const Matrix4D& m, int stage) = 0;
  // Bump record: a row-major 3x3 matrix (elements (0,0) to (1,1) the bump matrix, (2,0) the luminance
  // offset, (2,2) the luminance scale).
  virtual void SetBumpMatrix(const Matrix3D& bump, int stage) = 0;
  // The view and projection matrices kept by the last SetViewTM / SetProjTM.
  virtual const Matrix4D& GetViewTM() = 0;
  virtual const Matrix4D& GetProjTM() = 0;
  virtual const Matrix4D& GetWorldTM() = 0;
  virtual const Matrix4D& GetWorldViewProjTM() = 0;
  virtual const Matrix4D& GetTextureTM(int stage) = 0;
  virtual const Matrix3D& GetBumpMatrix(int stage) = 0;
  virtual bool Reserved27() = 0;
  virtual bool SetCursorPosition(int x, int y, bool immediate) = 0;
  virtual void ShowCursor(bool show) = 0;

  // --- Vertex and index buffers ---
  virtual int RegisterVertexFormat(const VertexDeclaration& declaration) = 0;
  virtual void* LockVB(int id, int firstVertex, int count, int* stamp) = 0;
  virtual void* AppendVB(int id, int count, int* first, int* stamp) = 0;
  virtual void UnlockVB(int id) = 0;
  virtual bool IsVBStampValid(int id, int stamp) = 0;
  virtual int FindVB(const char* name) = 0;
  virtual bool Reserved36() = 0;
  virtual int CreateVB(const char* name, int sizeBytes, int vertexFormat, bool dynamic) = 0;
  virtual bool DeleteVB(int id) = 0;
  virtual bool SetVB(int id, int vertexFormat, int stream, int frequency) = 0;
  virtual void* LockIB(int id, int firstIndex, int count, int* stamp) = 0;
  virtual void* AppendIB(int id, int count, int* first, int* stamp) = 0;
  virtual bool IsIBStampValid(int id, int stamp) = 0;
  virtual void UnlockIB(int id) = 0;
  virtual int FindIB(const char* name) = 0;
  virtual bool Reserved45() = 0;
  // indexFormat: 0 for 16-bit indices, 1 for 32-bit.
  virtual int CreateIB(const char* name, int sizeBytes, int indexFormat, bool dynamic) = 0;
  virtual bool DeleteIB(int id) = 0;
  virtual bool SetIB(int id) = 0;

  virtual bool BeginFrame() = 0;
  virtual void EndFrame() = 0;
  // type: a primitive kind (1 point list ... 6 triangle fan; 7 quad list).
  virtual void DrawPrimitive(int firstVertex, int vertexCount, int startIndex, int indexCount, int type) = 0;

  // --- Textures ---
  virtual bool ReloadTextures() = 0;
  virtual void SetStageTexture(int id, int stage) = 0;
  virtual int GetStageTexture(int stage) = 0;
  virtual void BindTransparentTexture(int stage) = 0;
  virtual void BindTexture(int id, int stage, int ignored) = 0;
  virtual int GetBoundTexture(int stage) = 0;
  virtual const char* GetTextureFolder(int id) = 0;
  virtual IShader* GetShader(int id) = 0;
  virtual int GetCurrentShader() = 0;
  virtual bool SaveTexture(int id, const char* path) = 0;
  virtual void CopyTexture(int destination, int source, const Rct* rectangles, int count) = 0;
  virtual void GenerateMipmaps(int id) = 0;
  // The id of the texture with that name (letter case ignored), entering it when it is new (its file is
  // read on first use, so a missing file still gets an id); -1 for a null or empty name.
  virtual int GetTextureID(const char* name) = 0;
  virtual bool ReadRenderTarget(int renderTarget, int systemMemory) = 0;
  virtual int AddTextureFoundHook(TextureNameHook hook) = 0;
  virtual int AddTextureLoadHook(TextureNameHook hook) = 0;
  // Creates the texture, or re-creates in place the one with exactly that name (same id); -1 when the
  // device refuses it (the entry stays, without content).
  virtual int CreateTexture(const char* name, int width, int height, int format, int mipLevels, int pool,
                            bool renderTarget, int depthFormat, bool dynamic) = 0;
  virtual int CreateNormalMap(int id, float amplitude) = 0;
  virtual bool DeleteTexture(int id) = 0;
  virtual void* LockTextureRect(int id, const Rct* rectangle, int* pitch, int level) = 0;
  virtual void* LockTexture(int id, int* pitch, int level) = 0;
  virtual void UnlockTexture(int id, int level) = 0;
  // The texture's name; the empty text for a bad id.
  virtual const char* GetTextureName(int id) = 0;
  virtual int GetTextureFormat(int id) = 0;
  virtual int GetNumTextures() = 0;
  virtual int GetTextureMemorySize(int id) = 0;
  virtual int GetTextureKind(int id) = 0;
  virtual int GetTextureWidth(int id) = 0;
  virtual int GetTextureHeight(int id) = 0;
  virtual int GetTextureMipLevels(int id) = 0;
  virtual uint32_t GetAvailableTextureMem() = 0;

  // --- Shaders ---
  virtual int GetShaderID(const char* name) = 0;
  virtual const char* GetShaderName(int id) = 0;
  virtual bool SetShaderTechnique(int id, int technique) = 0;
  virtual int GetNumShaderParams(int id) = 0;
  virtual int GetShaderNumPasses(int id) = 0;
  virtual int FindShaderParam(int id, const char* name) = 0;
  virtual bool SetShaderVectorA(int id, int parameter, const Vector4D* value) = 0;
  virtual bool SetShaderVectorArray(int id, int parameter, const Vector4D* values, int count) = 0;
  virtual bool SetShaderVectorB(int id, int parameter, const Vector4D* value) = 0;
  virtual bool SetShaderMatrix(int id, int parameter, const Matrix4D* value) = 0;
  virtual bool SetShaderInt(int id, int parameter, int value) = 0;
  virtual bool SetShaderFloat(int id, int parameter, float value) = 0;
  virtual bool SetShaderBool(int id, int parameter, bool value) = 0;
  virtual bool ResetShaders() = 0;
  virtual void SetShader(int id, int pass) = 0;
  virtual void CommitShaderParams(bool commit) = 0;
  virtual bool Reserved99() = 0;
  virtual void SetShaderVariant(int variant) = 0;
  virtual int GetShaderVariant() = 0;
  virtual void SetShaderFlag102(bool flag) = 0;
  virtual bool GetShaderFlag102() = 0;
  virtual void SetShaderConst(int index, float value) = 0;
  virtual float GetShaderConst(int index) = 0;

  // --- Targets, viewport and render states ---
  virtual bool SetClipPlane(int index, const float plane[4]) = 0;
  virtual bool SetRenderTarget(int colorTexture, int depthTexture) = 0;
  virtual bool RestoreRenderTarget() = 0;
  // Pushes two colour textures drawn into at once, the fragment stage's outputs 0 and 1 (the depth choice
  // as SetRenderTarget's); RestoreRenderTarget pops the pair as one entry. Both must be of one size and
  // differ. All or nothing: false, with nothing pushed and the targets as they were, when an id is bad, the
  // device draws into one target only, or it refuses the pair.
  virtual bool SetRenderTargetPair(int colorTexture, int secondColorTexture, int depthTexture) = 0;
  // The colour targets the device draws into at once (1 when it draws into one only).
  virtual int GetRenderTargetCount() = 0;
  virtual void SetViewport(const Rct* viewport, float minZ, float maxZ, bool clip) = 0;
  // The current viewport rectangle, written to `out`; answers `out`.
  virtual Rct* GetViewport(Rct* out) = 0;
  // The same by value.
  Rct GetViewport() {
    Rct r;
    GetViewport(&r);
    return r;
  }
  virtual void SetTextureFactor(uint32_t color) = 0;
  virtual uint32_t GetTextureFactor() = 0;
  virtual void SetAlphaRef(uint32_t value) = 0;
  virtual void EnableZ(bool enable) = 0;
  virtual void EnableZWrite(bool enable) = 0;
  virtual void EnableDither(bool enable) = 0;
  virtual void EnableTextureFiltering(bool enable) = 0;
  virtual void SetWireframe(bool wireframe) = 0;
  virtual void SetColorConst(int value) = 0;
  virtual int GetColorConst() = 0;
  // Enables the user clip planes whose bits are set in mask (bit i plane i, as SetClipPlane numbers them)
  // and disables the others; 0 turns clipping off. Planes are in clip space for effects with their own
  // vertex code, in world space for the fixed-function pipeline.
  virtual void SetClipPlaneEnable(uint32_t mask) = 0;
  virtual bool Reserved122() = 0;
  virtual bool Reserved123() = 0;
  virtual void Reserved124() = 0;
  virtual void Reserved125() = 0;
  virtual int Reserved126() = 0;

  // --- Lights, fog, material ---
  virtual void AddDirectionalLight(LightSource* light, int* lightIndex) = 0;
  virtual void AddPointLight(LightSource* light, int* lightIndex) = 0;
  virtual void AddSpotLight(LightSource* light, int* lightIndex) = 0;
  virtual void SetFog(uint32_t color, float start, float end, float density, int mode) = 0;
  virtual void DisableFog() = 0;
  virtual void ResetLights() = 0;
  virtual void SetMaterial(uint32_t ambient, uint32_t diffuse, uint32_t specular, uint32_t emissive, float power) = 0;
  virtual float GetFloatParam134() = 0;
  virtual void SetFloatParam135(float value) = 0;
  virtual int GetFontID(const char* name) = 0;
  virtual void Reserved137() = 0;
  virtual void Reserved138() = 0;
  virtual void Reserved139() = 0;
  virtual void Reserved140() = 0;
  virtual void Reserved141() = 0;
  virtual void Reserved142() = 0;
  virtual void Reserved143() = 0;
  virtual void Reserved144() = 0;
  virtual void Reserved145() = 0;
  virtual void Reserved146() = 0;
  virtual void Reserved147() = 0;
  virtual void Reserved148() = 0;
  virtual void Reserved149() = 0;
  virtual void Reserved150() = 0;
  virtual void Reserved151() = 0;
  virtual void Reserved152() = 0;
  virtual void Reserved153() = 0;
  virtual void Reserved154() = 0;
  virtual void Reserved155() = 0;

  // --- Queue, screenshots, device options ---
  virtual int DiscardStaticBuffers() = 0;
  virtual DrawCall* AllocDrawCall() = 0;
  virtual void FlushDrawCalls() = 0;
  virtual int32_t SaveScreenshot(const char* path) = 0;
  virtual int32_t SaveScreenshotAlt(const char* path) = 0;
  virtual void SetFloatOverride161(float seconds) = 0;
  virtual void ClearFloatOverride162() = 0;
  virtual bool GetFloatOverride163(float* out) = 0;
  virtual int32_t DeviceOption164() = 0;
  virtual int32_t DeviceOption165() = 0;
  virtual bool IsDeviceOption166() = 0;
  virtual int32_t DeviceOption167() = 0;
  virtual int32_t DeviceOption168() = 0;
  virtual bool IsDeviceOption169() = 0;
  virtual bool GetDisplayMode(int* width, int* height, int* bits, int* refresh) = 0;
  virtual int32_t SetDeviceOverride171(int refresh) = 0;
  virtual void ClearDeviceOverride172() = 0;
  virtual bool GetDeviceOverride173(int* out) = 0;
  virtual HWND GetHWND() = 0;
  virtual void AddDisplayMode(int width, int height, int refresh) = 0;

  // --- Frame policy the application sets ---
  // Draw calls still allowed in this frame: the main loop sets it before every frame, each device draw call
  // counts it down, and with none left a draw is skipped.
  virtual void SetDrawBudget(int32_t drawCalls) = 0;
  virtual int32_t GetDrawBudget() = 0;
  // Whether EndFrame draws the engine widget tree (the application turns it on at start-up; a caller that
  // ends one frame without the widget GUI turns it off around that call).
  virtual void EnableEngineGui(bool enable) = 0;
  virtual bool IsEngineGuiEnabled() = 0;
  // True once after each successful reset of the device (the answer clears it): the caller lays its views
  // out again, since a reset device may have another size and has lost its buffers.
  virtual bool TakeDeviceReset() = 0;
};

// Set once by the render system when it is made; everything below the render system reaches it only here.
inline IRenderSystem* IRS = nullptr;
