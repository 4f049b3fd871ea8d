// A render system that records, in order, the calls scene nodes make of it, each as one line of text
// ("SetMaterial FF000001 FF000002 FF000003 0 2.5"), and answers with what a test sets up: shader and
// texture lookups, whether a render-target switch is accepted, the shared buffers and their stamps.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "math/DrawCall.h"
#include "support/NullRenderSystem.h"

// Turns the drawing calls of a node under test into text: an override formats its arguments
// through Record, which appends one line to Calls, so a test can check both values and order.
// Answers are fixed numbers or come from public fields that a test sets before the node runs. The
// stamp queries, GetCurrentShader, GetBoundTexture and RegisterVertexFormat answer without adding
// a line. Memory handed out by the append calls and by AllocDrawCall belongs to this object, so a
// test can inspect afterwards what the node wrote there.
class CallLogRenderSystem : public NullRenderSystem {
 public:
  std::vector<std::string> Calls;
  int ShaderLookup = -1;     // answer of GetShaderID
  bool AcceptTarget = true;  // answer of SetRenderTarget
  bool StampsValid = false;  // answer of IsIBStampValid / IsVBStampValid
  // Holds the latest append only: AppendIB and AppendVB both refill it, so a pointer from one must
  // not be used after the other is called.
  std::vector<unsigned char> Appended;
  std::vector<DrawCall> Draws;

  // AllocDrawCall returns pointers into Draws; the reserve keeps them valid for the first 64
  // calls, while a 65th may move the elements.
  CallLogRenderSystem() { Draws.reserve(64); }

  // The attribute counts the hidden this as argument 1, hence 2 and 3. Text beyond 255 characters
  // is cut off.
  void Record(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Calls.push_back(line);
  }

  void SetMaterial(uint32_t a, uint32_t d, uint32_t s, uint32_t e, float p) override {
    Record("SetMaterial %X %X %X %X %g", a, d, s, e, p);
  }
  int GetShaderID(const char* name) override {
    Record("GetShaderID %s", name);
    return ShaderLookup;
  }
  void SetShader(int id, int pass) override { Record("SetShader %d %d", id, pass); }
  int GetTextureID(const char* name) override {
    Record("GetTextureID %s", name);
    return NullRenderSystem::GetTextureID(name);
  }
  void BindTexture(int id, int stage, int) override { Record("BindTexture %d %d", id, stage); }
  bool DeleteTexture(int id) override {
    Record("DeleteTexture %d", id);
    return true;
  }
  void SetBumpMatrix(const Matrix3D& m, int stage) override {
    Bump = m;
    Record("SetBumpMatrix %d", stage);
  }
  bool SetRenderTarget(int color, int depth) override {
    Record("SetRenderTarget %d %d", color, depth);
    return AcceptTarget;
  }
  bool RestoreRenderTarget() override {
    Record("RestoreRenderTarget");
    return true;
  }
  void SetViewport(const Rct* r, float minZ, float maxZ, bool clip) override {
    Record("SetViewport %g %g %g %g %g %g %d", r->x, r->y, r->w, r->h, minZ, maxZ, int(clip));
    NullRenderSystem::SetViewport(r, minZ, maxZ, clip);
  }
  void ClearDevice(uint32_t color, bool target, bool z, bool stencil) override {
    Record("ClearDevice %X %d %d %d", color, int(target), int(z), int(stencil));
  }
  // Logs the index as it was on entry, then turns -1 into 0. A node that keeps its index thus logs
  // -1 the first time and 0 the next.
  void AddDirectionalLight(LightSource*, int* index) override {
    Record("AddDirectionalLight %d", *index);
    if (*index == -1) *index = 0;
  }
  // Unlike the directional case, the index is left alone, so a light starting at -1 logs -1 again
  // on later calls.
  void AddPointLight(LightSource*, int* index) override { Record("AddPointLight %d", *index); }
  void AddSpotLight(LightSource*, int* index) override { Record("AddSpotLight %d", *index); }
  // Only the translation row goes into the line; the whole matrix is kept in World.
  void SetWorldTM(const Matrix4D& m) override {
    World = m;
    Record("SetWorldTM %g %g %g", m.m[3][0], m.m[3][1], m.m[3][2]);
  }
  void ResetWorldTM() override {
    World = Matrix4D::identity;
    Record("ResetWorldTM");
  }

  // Shared buffers: vertex buffer 7, index buffer 9.
  int FindVB(const char* name) override {
    Record("FindVB %s", name);
    return 7;
  }
  int FindIB(const char* name) override {
    Record("FindIB %s", name);
    return 9;
  }
  bool SetVB(int id, int format, int stream, int frequency) override {
    Record("SetVB %d %d %d %d", id, format, stream, frequency);
    return true;
  }
  bool IsIBStampValid(int, int) override { return StampsValid; }
  bool IsVBStampValid(int, int) override { return StampsValid; }
  // Indices take 2 bytes each, so a count of 6 gives 12 zeroed bytes.
  void* AppendIB(int id, int count, int* first, int* stamp) override {
    Record("AppendIB %d %d", id, count);
    *first = 100;
    *stamp = 5;
    Appended.assign(size_t(count) * 2, 0);
    return Appended.data();
  }
  // Reserves 64 bytes per vertex whatever the format, so 4 vertices give 256 bytes; a caller's
  // stride must not exceed 64.
  void* AppendVB(int id, int count, int* first, int* stamp) override {
    Record("AppendVB %d %d", id, count);
    *first = 200;
    *stamp = 6;
    Appended.assign(size_t(count) * 64, 0);
    return Appended.data();
  }
  void UnlockIB(int id) override { Record("UnlockIB %d", id); }
  void UnlockVB(int id) override { Record("UnlockVB %d", id); }
  int GetCurrentShader() override { return 3; }
  // The answer depends on the stage, so stage 2 gives 12 and mixed-up stages show.
  int GetBoundTexture(int stage) override { return 10 + stage; }
  DrawCall* AllocDrawCall() override {
    Record("AllocDrawCall");
    Draws.emplace_back();
    return &Draws.back();
  }
  int RegisterVertexFormat(const VertexDeclaration&) override { return 4; }
  int CreateVB(const char* name, int size, int format, bool) override {
    Record("CreateVB %s %d %d", name, size, format);
    return 1;
  }
  int CreateIB(const char* name, int size, int format, bool) override {
    Record("CreateIB %s %d %d", name, size, format);
    return 2;
  }
};
