// The draw-call queue and the one device draw call of the render system.
//
// Callers that draw many objects per frame queue records (AllocDrawCall); FlushDrawCalls sorts them by
// (shader, texture of stage 0) and walks them in that order, setting only what differs from the record
// drawn before: shader and pass, world transform, vertex buffer and format, index buffer, stage textures.
// The first record is compared with a record in its reset state. The queue is flushed at the end of every
// frame, when it is full, before a dynamic buffer wraps, and on request.
//
// DrawPrimitive draws from the buffers, format, shader and textures bound at that moment. Each device draw
// has its own BeginScene/EndScene and costs one unit of DrawBudget; with the budget spent, draws of the
// rest of the frame do nothing.
#include <algorithm>

#include "render_dx9/d3drender.h"

namespace {

// What the first record of a flush is compared with: every field in its reset state.
const DrawCall kNothingSet{};

// Draw type of a list of four-vertex quads: two triangles each.
constexpr int kQuadList = 7;

bool DrawnBefore(const DrawCall* a, const DrawCall* b) {
  if (a->shader != b->shader) return a->shader < b->shader;
  return a->textures[0] < b->textures[0];
}

// Device primitive type and primitive count of a draw of n vertices (or indices, when indexed).
void Primitives(int type, int n, D3DPRIMITIVETYPE* d3dType, int* count) {
  switch (type) {
    case 1: *d3dType = D3DPT_POINTLIST; *count = n; break;
    case 2: *d3dType = D3DPT_LINELIST; *count = n >> 1; break;
    case 3: *d3dType = D3DPT_LINESTRIP; *count = n - 1; break;
    case 4: *d3dType = D3DPT_TRIANGLELIST; *count = n / 3; break;
    case 5: *d3dType = D3DPT_TRIANGLESTRIP; *count = n - 2; break;
    case 6: *d3dType = D3DPT_TRIANGLEFAN; *count = n - 2; break;
    // Indexed quads: their index list holds six indices (two triangles) per quad.
    case kQuadList: *d3dType = D3DPT_TRIANGLELIST; *count = n / 3; break;
    default: *d3dType = D3DPT_POINTLIST; *count = 0; break;
  }
}

}  // namespace

DrawCall* RenderSystemDX9::AllocDrawCall() {
  if (drawCallCount_ >= kMaxDrawCalls) FlushDrawCalls();
  DrawCall* record = &drawCalls_[drawCallCount_++];
  // Every record starts from its reset state: nothing its previous user wrote reaches this draw.
  record->Init();
  record->textureFactor = textureFactor_;
  return record;
}

void RenderSystemDX9::FlushDrawCalls() {
  if (!drawOrderSorted_) {
    drawOrderCount_ = std::min(drawCallCount_, int32_t(kMaxDrawCalls));
    for (int i = 0; i < drawOrderCount_; ++i) drawOrder_[i] = &drawCalls_[i];
    if (drawOrderCount_ >= 2) std::sort(drawOrder_, drawOrder_ + drawOrderCount_, DrawnBefore);
    drawOrderSorted_ = true;
  }

  // A quad list drawn without indices leaves "Quads" as the device's index buffer.
  bool quadsBound = false;
  for (int i = 0; i < drawOrderCount_; ++i) {
    const DrawCall& rec = *drawOrder_[i];
    const DrawCall& prev = i > 0 ? *drawOrder_[i - 1] : kNothingSet;
    const bool newShader = rec.shader != prev.shader;

    // The record's texture factor first: committing the shader's parameters reads it (an effect's TFactor).
    SetTextureFactor(rec.textureFactor);
    if (newShader) SetShader(rec.shader, rec.pass);
    if (rec.hasWorld) {
      SetWorldTM(rec.world);
      if (!newShader) CommitShaderParams(true);  // only the transform-dependent parameters
    }
    if (newShader) CommitShaderParams(false);
    if (rec.vertexBuffer != prev.vertexBuffer || rec.vertexFormat != prev.vertexFormat)
      SetVB(rec.vertexBuffer, rec.vertexFormat, 0, 1);
    if (rec.indexBuffer != prev.indexBuffer || quadsBound) SetIB(rec.indexBuffer);
    for (int s = 0; s < kStages; ++s) {
      // Through the table, so that GetBoundTexture tells what the stage holds.
      if ((rec.textures[s] != prev.textures[s] || newShader) && rec.textures[s] >= 0)
        BindTexture(rec.textures[s], s, 0);
    }
    if (rec.hasShaderVector) SetShaderVectorB(rec.shader, rec.shaderVectorParam, &rec.shaderVector);

    const int passes = GetShaderNumPasses(rec.shader);
    if (passes == 1) {
      DrawPrimitive(rec.firstVertex, rec.vertexCount, rec.startIndex, rec.indexCount, rec.primitiveType);
    } else {
      for (int p = 0; p < passes; ++p) {
        SetShader(rec.shader, p);
        CommitShaderParams(false);
        DrawPrimitive(rec.firstVertex, rec.vertexCount, rec.startIndex, rec.indexCount, rec.primitiveType);
      }
    }
    quadsBound = rec.indexCount == 0 && rec.primitiveType == kQuadList;
  }

  drawCallCount_ = 0;
  drawOrderCount_ = 0;
  drawOrderSorted_ = false;
}

void RenderSystemDX9::DrawPrimitive(int firstVertex, int vertexCount, int startIndex, int indexCount, int type) {
  // Negative counts or starts (a record whose caller left them unset) draw nothing and cost nothing.
  if (vertexCount <= 0 || indexCount < 0 || DrawBudget <= 0) return;
  if (indexCount > 0 ? startIndex < 0 : (type != kQuadList && firstVertex < 0)) return;
  --DrawBudget;

  bool indexed = true;
  D3DPRIMITIVETYPE d3dType = D3DPT_POINTLIST;
  int primitives = 0;
  if (indexCount > 0) {
    Primitives(type, indexCount, &d3dType, &primitives);
  } else if (type != kQuadList) {
    indexed = false;
    Primitives(type, vertexCount, &d3dType, &primitives);
  } else {
    // Quads without indices: through the shared quad index list, two triangles per four vertices.
    static int quads = -1;
    if (quads < 0) quads = FindIB("Quads");
    SetIB(quads);
    startIndex = 0;
    d3dType = D3DPT_TRIANGLELIST;
    primitives = vertexCount / 2;
  }

  for (int s = 0; s < kStages; ++s)
    if (stageTexture_[s] != 0) IRS->BindTexture(stageTexture_[s], s, 0);

  if (!device || RenderShutdown || primitives <= 0) return;
  HRESULT hr = device->BeginScene();
  if (FAILED(hr)) LogFailure(1962, hr);
  if (indexed) {
    hr = device->DrawIndexedPrimitive(d3dType, firstVertex, 0, UINT(vertexCount), UINT(startIndex), UINT(primitives));
    if (FAILED(hr)) LogFailure(1970, hr);
  } else {
    hr = device->DrawPrimitive(d3dType, UINT(firstVertex), UINT(primitives));
    if (FAILED(hr)) LogFailure(1974, hr);
  }
  hr = device->EndScene();
  if (FAILED(hr)) LogFailure(1976, hr);
}
