// IRenderSystem: the render system's interface, reached through the global IRS (null until the render
// system exists; callers test it). Viewport is in pixels (x, y, width, height); matrices follow the
// row-vector convention.
//
// Every texture, shader, vertex buffer, index buffer and font is known by an id (an index into one of the
// render system's tables); -1 means none, and a bad id (negative or beyond its table) makes an operation
// answer its neutral value (false, 0, null, -1 or the empty text) and do nothing else. Colours are
// 0xAARRGGBB words. Texture stages are 0 to 7.
//
// The operations keep the order of the interface (the Reserved ones keep their places). Apart from the
// three the whole system relies on (GetViewport, GetViewTM, GetProjTM), each has a neutral default that does
// nothing and answers the neutral value, so a partial implementation (a test double, a headless tool) only
// overrides what it provides.
#pragma once
#include <cstdint>

#include "math/Matrix4D.h"
#include "math/Rct.h"

class Matrix3D;
class Vector4D;
class IShader;
class IFont;
class IDeviceClient;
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

class IRenderSystem {
 public:
  virtual ~IRenderSystem() = default;

  // --- Device, display and frame ---
  virtual void Init(HINSTANCE instance, HWND window);
  virtual void Shutdown();
  virtual bool SetDisplayMode(const ScreenMode* mode);
  virtual ScreenMode* GetScreenMode(ScreenMode* out);
  virtual int GetNumDisplayModes();
  virtual void GetDisplayModeAt(int index, int* width, int* height);
  virtual void Reserved6();
  virtual void ClearDevice(uint32_t color, bool target, bool z, bool stencil);
  virtual int GetFrameCount();
  virtual void AddDeviceClient(IDeviceClient* client);
  virtual float GetFPS();
  virtual void BeginPostEffects(bool on, float exponent, float adaptation, float ignored, float blend);
  virtual void BindPostEffectTarget();
  virtual void ApplyPostEffects();

  // --- Transforms ---
  virtual void SetViewTM(const Matrix4D& m);
  virtual void SetProjTM(const Matrix4D& m);
  virtual void SetWorldTM(const Matrix4D& m);
  virtual void SetWorldViewProjTM(const Matrix4D& m);
  virtual void ResetWorldTM();
  virtual void SetTextureTM(const Matrix4D& m, int stage);
  // Bump record: a row-major 3x3 matrix (elements (0,0) to (1,1) the bump matrix, (2,0) the luminance
  // offset, (2,2) the luminance scale).
  virtual void SetBumpMatrix(const Matrix3D& bump, int stage);
  // The view and projection matrices kept by the last SetViewTM / SetProjTM.
  virtual const Matrix4D& GetViewTM() = 0;
  virtual const Matrix4D& GetProjTM() = 0;
  virtual const Matrix4D& GetWorldTM();
  virtual const Matrix4D& GetWorldViewProjTM();
  virtual const Matrix4D& GetTextureTM(int stage);
  virtual const Matrix3D& GetBumpMatrix(int stage);
  virtual bool Reserved27();
  virtual bool SetCursorPosition(int x, int y, bool immediate);
  virtual void ShowCursor(bool show);

  // --- Vertex and index buffers ---
  virtual int RegisterVertexFormat(const VertexDeclaration& declaration);
  virtual void* LockVB(int id, int firstVertex, int count, int* stamp);
  virtual void* AppendVB(int id, int count, int* first, int* stamp);
  virtual void UnlockVB(int id);
  virtual bool IsVBStampValid(int id, int stamp);
  virtual int FindVB(const char* name);
  virtual bool Reserved36();
  virtual int CreateVB(const char* name, int sizeBytes, int vertexFormat, bool dynamic);
  virtual bool DeleteVB(int id);
  virtual bool SetVB(int id, int vertexFormat, int stream, int frequency);
  virtual void* LockIB(int id, int firstIndex, int count, int* stamp);
  virtual void* AppendIB(int id, int count, int* first, int* stamp);
  virtual bool IsIBStampValid(int id, int stamp);
  virtual void UnlockIB(int id);
  virtual int FindIB(const char* name);
  virtual bool Reserved45();
  // indexFormat: 0 for 16-bit indices, 1 for 32-bit.
  virtual int CreateIB(const char* name, int sizeBytes, int indexFormat, bool dynamic);
  virtual bool DeleteIB(int id);
  virtual bool SetIB(int id);

  virtual bool BeginFrame();
  virtual void EndFrame();
  // type: a primitive kind (1 point list ... 6 triangle fan; 7 quad list).
  virtual void DrawPrimitive(int firstVertex, int vertexCount, int startIndex, int indexCount, int type);

  // --- Textures ---
  virtual bool ReloadTextures();
  virtual void SetStageTexture(int id, int stage);
  virtual int GetStageTexture(int stage);
  virtual void BindTransparentTexture(int stage);
  virtual void BindTexture(int id, int stage, int ignored);
  virtual int GetBoundTexture(int stage);
  virtual const char* GetTextureFolder(int id);
  virtual IShader* GetShader(int id);
  virtual int GetCurrentShader();
  virtual bool SaveTexture(int id, const char* path);
  virtual void CopyTexture(int destination, int source, const Rct* rectangles, int count);
  virtual void GenerateMipmaps(int id);
  // The id of the texture with that name (letter case ignored), entering it when it is new; -1 for an
  // empty name or a texture that cannot be entered.
  virtual int GetTextureID(const char* name);
  virtual bool ReadRenderTarget(int renderTarget, int systemMemory);
  virtual int AddTextureFoundHook(TextureNameHook hook);
  virtual int AddTextureLoadHook(TextureNameHook hook);
  virtual int CreateTexture(const char* name, int width, int height, int format, int mipLevels, int pool,
                            bool renderTarget, int depthFormat, bool dynamic);
  virtual int CreateNormalMap(int id, float amplitude);
  virtual bool DeleteTexture(int id);
  virtual void* LockTextureRect(int id, const Rct* rectangle, int* pitch, int level);
  virtual void* LockTexture(int id, int* pitch, int level);
  virtual void UnlockTexture(int id, int level);
  // The texture's name; the empty text for a bad id.
  virtual const char* GetTextureName(int id);
  virtual int GetTextureFormat(int id);
  virtual int GetNumTextures();
  virtual int GetTextureMemorySize(int id);
  virtual int GetTextureKind(int id);
  virtual int GetTextureWidth(int id);
  virtual int GetTextureHeight(int id);
  virtual int GetTextureMipLevels(int id);
  virtual uint32_t GetAvailableTextureMem();

  // --- Shaders ---
  virtual int GetShaderID(const char* name);
  virtual const char* GetShaderName(int id);
  virtual bool SetShaderTechnique(int id, int technique);
  virtual int GetNumShaderParams(int id);
  virtual int GetShaderNumPasses(int id);
  virtual int FindShaderParam(int id, const char* name);
  virtual bool SetShaderVectorA(int id, int parameter, const Vector4D* value);
  virtual bool SetShaderVectorArray(int id, int parameter, const Vector4D* values, int count);
  virtual bool SetShaderVectorB(int id, int parameter, const Vector4D* value);
  virtual bool SetShaderMatrix(int id, int parameter, const Matrix4D* value);
  virtual bool SetShaderInt(int id, int parameter, int value);
  virtual bool SetShaderFloat(int id, int parameter, float value);
  virtual bool SetShaderBool(int id, int parameter, bool value);
  virtual bool ResetShaders();
  virtual void SetShader(int id, int pass);
  virtual void CommitShaderParams(bool commit);
  virtual bool Reserved99();
  virtual void SetShaderVariant(int variant);
  virtual int GetShaderVariant();
  virtual void SetShaderFlag102(bool flag);
  virtual bool GetShaderFlag102();
  virtual void SetShaderConst(int index, float value);
  virtual float GetShaderConst(int index);

  // --- Targets, viewport and render states ---
  virtual bool SetClipPlane(int index, const float plane[4]);
  virtual bool SetRenderTarget(int colorTexture, int depthTexture);
  virtual bool RestoreRenderTarget();
  virtual void SetViewport(const Rct* viewport, float minZ, float maxZ, bool clip);
  // The current viewport rectangle, by value.
  virtual Rct GetViewport() = 0;
  // The current viewport rectangle, written to `out`; answers `out`.
  virtual Rct* GetViewport(Rct* out);
  virtual void SetTextureFactor(uint32_t color);
  virtual uint32_t GetTextureFactor();
  virtual void SetAlphaRef(uint32_t value);
  virtual void EnableZ(bool enable);
  virtual void EnableZWrite(bool enable);
  virtual void EnableDither(bool enable);
  virtual void EnableTextureFiltering(bool enable);
  virtual void SetWireframe(bool wireframe);
  virtual void SetColorConst(int value);
  virtual int GetColorConst();
  virtual void Reserved121();
  virtual bool Reserved122();
  virtual bool Reserved123();
  virtual void Reserved124();
  virtual void Reserved125();
  virtual int Reserved126();

  // --- Lights, fog, material ---
  virtual void AddDirectionalLight(LightSource* light, int* lightIndex);
  virtual void AddPointLight(LightSource* light, int* lightIndex);
  virtual void AddSpotLight(LightSource* light, int* lightIndex);
  virtual void SetFog(uint32_t color, float start, float end, float density, int mode);
  virtual void DisableFog();
  virtual void ResetLights();
  virtual void SetMaterial(uint32_t ambient, uint32_t diffuse, uint32_t specular, uint32_t emissive, float power);
  virtual float GetFloatParam134();
  virtual void SetFloatParam135(float value);
  virtual int GetFontID(const char* name);
  virtual void Reserved137();
  virtual void Reserved138();
  virtual void Reserved139();
  virtual void Reserved140();
  virtual void Reserved141();
  virtual void Reserved142();
  virtual void Reserved143();
  virtual void Reserved144();
  virtual void Reserved145();
  virtual void Reserved146();
  virtual void Reserved147();
  virtual void Reserved148();
  virtual void Reserved149();
  virtual void Reserved150();
  virtual void Reserved151();
  virtual void Reserved152();
  virtual void Reserved153();
  virtual void Reserved154();
  virtual void Reserved155();

  // --- Queue, screenshots, device options ---
  virtual int DiscardStaticBuffers();
  virtual DrawCall* AllocDrawCall();
  virtual void FlushDrawCalls();
  virtual int32_t SaveScreenshot(const char* path);
  virtual int32_t SaveScreenshotAlt(const char* path);
  virtual void SetFloatOverride161(float seconds);
  virtual void ClearFloatOverride162();
  virtual bool GetFloatOverride163(float* out);
  virtual int32_t DeviceOption164();
  virtual int32_t DeviceOption165();
  virtual bool IsDeviceOption166();
  virtual int32_t DeviceOption167();
  virtual int32_t DeviceOption168();
  virtual bool IsDeviceOption169();
  virtual bool GetDisplayMode(int* width, int* height, int* bits, int* refresh);
  virtual int32_t SetDeviceOverride171(int refresh);
  virtual void ClearDeviceOverride172();
  virtual bool GetDeviceOverride173(int* out);
  virtual HWND GetHWND();
  virtual void AddDisplayMode(int width, int height, int refresh);
};

extern IRenderSystem* IRS;
