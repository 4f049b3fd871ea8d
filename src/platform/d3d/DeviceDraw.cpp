// The device's states (render, texture stage, sampler, transforms, viewport, lights) and its draw calls.
#include <algorithm>
#include <cstring>

#include "platform/d3d/Device.h"
#include "platform/d3d/FixedFunction.h"
#include "platform/d3d/ShaderProgram.h"

namespace platform::d3d {

namespace {

constexpr GLenum kUploadUnit = GL_TEXTURE0 + 15;

DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

float BitsFloat(DWORD d) {
  float f;
  std::memcpy(&f, &d, 4);
  return f;
}

GLenum Compare(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum BlendFactor(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum BlendEquation(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// D3DBLEND_BOTHSRCALPHA and D3DBLEND_BOTHINVSRCALPHA set both factors from the source one.
void ResolveBoth(DWORD src, DWORD dst, GLenum* s, GLenum* d) {
  if (src == D3DBLEND_BOTHSRCALPHA) {
    *s = GL_SRC_ALPHA;
    *d = GL_ONE_MINUS_SRC_ALPHA;
  } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
    *s = GL_ONE_MINUS_SRC_ALPHA;
    *d = GL_SRC_ALPHA;
  } else {
    *s = BlendFactor(src);
    *d = BlendFactor(dst);
  }
}

GLenum Address(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

GLenum Mode(D3DPRIMITIVETYPE t) {
  switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

bool VertexCount(D3DPRIMITIVETYPE t, UINT primitives, UINT* count) {
  switch (t) {
    case D3DPT_POINTLIST: *count = primitives; return true;
    case D3DPT_LINELIST: *count = primitives * 2; return true;
    case D3DPT_LINESTRIP: *count = primitives + 1; return true;
    case D3DPT_TRIANGLELIST: *count = primitives * 3; return true;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: *count = primitives + 2; return true;
    default: return false;
  }
}

struct AttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
  UINT bytes;
};

bool AttribFor(BYTE type, AttribFormat* f) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: *f = {1, GL_FLOAT, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_FLOAT2: *f = {2, GL_FLOAT, GL_FALSE, 8}; return true;
    case D3DDECLTYPE_FLOAT3: *f = {3, GL_FLOAT, GL_FALSE, 12}; return true;
    case D3DDECLTYPE_FLOAT4: *f = {4, GL_FLOAT, GL_FALSE, 16}; return true;
    case D3DDECLTYPE_D3DCOLOR: *f = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_UBYTE4: *f = {4, GL_UNSIGNED_BYTE, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_UBYTE4N: *f = {4, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_SHORT2: *f = {2, GL_SHORT, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_SHORT4: *f = {4, GL_SHORT, GL_FALSE, 8}; return true;
    case D3DDECLTYPE_SHORT2N: *f = {2, GL_SHORT, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_SHORT4N: *f = {4, GL_SHORT, GL_TRUE, 8}; return true;
    case D3DDECLTYPE_USHORT2N: *f = {2, GL_UNSIGNED_SHORT, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_USHORT4N: *f = {4, GL_UNSIGNED_SHORT, GL_TRUE, 8}; return true;
    case D3DDECLTYPE_UDEC3: *f = {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_DEC3N: *f = {4, GL_INT_2_10_10_10_REV, GL_TRUE, 4}; return true;
    case D3DDECLTYPE_FLOAT16_2: *f = {2, GL_HALF_FLOAT, GL_FALSE, 4}; return true;
    case D3DDECLTYPE_FLOAT16_4: *f = {4, GL_HALF_FLOAT, GL_FALSE, 8}; return true;
    default: return false;
  }
}

}  // namespace

// ---- Default state ----

void Device::ResetState() {
  MakeCurrent();
  DWORD* rs = renderStates_;
  std::fill(rs, rs + D3DRS_COUNT, 0u);
  rs[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
  rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs[D3DRS_DEBUGMONITORTOKEN] = 0xBAADCAFE;
  rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  rs[D3DRS_COLORWRITEENABLE] = rs[D3DRS_COLORWRITEENABLE1] = rs[D3DRS_COLORWRITEENABLE2] =
      rs[D3DRS_COLORWRITEENABLE3] = 0x0F;
  rs[D3DRS_BLENDOP] = rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  rs[D3DRS_POSITIONDEGREE] = 3;
  rs[D3DRS_NORMALDEGREE] = 1;
  rs[D3DRS_MINTESSELLATIONLEVEL] = rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
  rs[D3DRS_ADAPTIVETESS_W] = FloatBits(1.0f);
  rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;

  for (int s = 0; s < D3DMAX_TEXTURE_STAGES; ++s) {
    DWORD* ts = stageStates_[s];
    std::fill(ts, ts + D3DTSS_COUNT, 0u);
    ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_COLORARG0] = ts[D3DTSS_ALPHAARG0] = ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    ts[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
    DWORD* ss = samplerStates_[s];
    std::fill(ss, ss + D3DSAMP_COUNT, 0u);
    ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    ss[D3DSAMP_MAXANISOTROPY] = 1;
    ApplySampler(static_cast<DWORD>(s));
    textureTm_[s] = Identity();
  }
  world_ = view_ = projection_ = Identity();
  material_ = D3DMATERIAL9{};
  lights_.clear();
  std::memset(clipPlanes_, 0, sizeof(clipPlanes_));
  fvf_ = 0;
  SetVertexDeclaration(nullptr);
  for (int s = 0; s < D3DMAX_TEXTURE_STAGES; ++s) SetTexture(static_cast<DWORD>(s), nullptr);
  for (UINT i = 0; i < streams_.size(); ++i) {
    SetStreamSource(i, nullptr, 0, 0);
    streams_[i].frequency = 1;
  }
  SetIndices(nullptr);
  program_ = nullptr;
  UpdateFramebuffer();
  UINT w = renderTarget_ ? renderTarget_->Width() : 1, h = renderTarget_ ? renderTarget_->Height() : 1;
  viewport_ = D3DVIEWPORT9{0, 0, w, h, 0.0f, 1.0f};
  scissor_ = RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
  for (int s = 1; s < D3DRS_COUNT; ++s) ApplyRenderState(static_cast<D3DRENDERSTATETYPE>(s));
  ApplyViewport();
  ApplyScissor();
}

// ---- Render states ----

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state >= static_cast<DWORD>(D3DRS_COUNT)) return D3DERR_INVALIDCALL;
  renderStates_[state] = value;
  MakeCurrent();
  ApplyRenderState(state);
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value || state >= static_cast<DWORD>(D3DRS_COUNT)) return D3DERR_INVALIDCALL;
  *value = renderStates_[state];
  return D3D_OK;
}

void Device::ApplyRenderState(D3DRENDERSTATETYPE s) {
  const DWORD* rs = renderStates_;
  auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
  switch (s) {
    case D3DRS_ZENABLE: enable(GL_DEPTH_TEST, rs[s] != D3DZB_FALSE); break;
    case D3DRS_FILLMODE:
      glPolygonMode(GL_FRONT_AND_BACK, rs[s] == D3DFILL_POINT ? GL_POINT : rs[s] == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
      break;
    case D3DRS_SHADEMODE: glShadeModel(rs[s] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH); break;
    case D3DRS_ZWRITEENABLE: glDepthMask(rs[s] ? GL_TRUE : GL_FALSE); break;
    case D3DRS_ALPHATESTENABLE: enable(GL_ALPHA_TEST, rs[s] != 0); break;
    case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHAREF: glAlphaFunc(Compare(rs[D3DRS_ALPHAFUNC]), static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f); break;
    case D3DRS_ALPHABLENDENABLE: enable(GL_BLEND, rs[s] != 0); break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA: {
      GLenum cs, cd, as, ad;
      ResolveBoth(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], &cs, &cd);
      GLenum ce = BlendEquation(rs[D3DRS_BLENDOP]), ae = ce;
      if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
        ResolveBoth(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], &as, &ad);
        ae = BlendEquation(rs[D3DRS_BLENDOPALPHA]);
      } else {
        as = cs;
        ad = cd;
      }
      glBlendFuncSeparate(cs, cd, as, ad);
      glBlendEquationSeparate(ce, ae);
      break;
    }
    case D3DRS_CULLMODE:
      // With y flipped in the vertex stage, Direct3D's clockwise triangles are OpenGL's front faces.
      if (rs[s] == D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
      } else {
        glEnable(GL_CULL_FACE);
        glCullFace(rs[s] == D3DCULL_CW ? GL_FRONT : GL_BACK);
      }
      break;
    case D3DRS_ZFUNC: glDepthFunc(Compare(rs[s])); break;
    case D3DRS_DITHERENABLE: enable(GL_DITHER, rs[s] != 0); break;
    case D3DRS_STENCILENABLE: enable(GL_STENCIL_TEST, rs[s] != 0); break;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_TWOSIDEDSTENCILMODE:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
    case D3DRS_CCW_STENCILFUNC: {
      GLint ref = static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xFF);
      GLuint mask = rs[D3DRS_STENCILMASK];
      glStencilFuncSeparate(GL_FRONT, Compare(rs[D3DRS_STENCILFUNC]), ref, mask);
      glStencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                          StencilOp(rs[D3DRS_STENCILPASS]));
      bool two = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
      glStencilFuncSeparate(GL_BACK, Compare(two ? rs[D3DRS_CCW_STENCILFUNC] : rs[D3DRS_STENCILFUNC]), ref, mask);
      glStencilOpSeparate(GL_BACK, StencilOp(two ? rs[D3DRS_CCW_STENCILFAIL] : rs[D3DRS_STENCILFAIL]),
                          StencilOp(two ? rs[D3DRS_CCW_STENCILZFAIL] : rs[D3DRS_STENCILZFAIL]),
                          StencilOp(two ? rs[D3DRS_CCW_STENCILPASS] : rs[D3DRS_STENCILPASS]));
      break;
    }
    case D3DRS_STENCILWRITEMASK: glStencilMask(rs[s]); break;
    case D3DRS_CLIPPLANEENABLE:
      for (int i = 0; i < D3DMAX_CLIP_PLANES; ++i) enable(GL_CLIP_DISTANCE0 + i, (rs[s] >> i) & 1);
      break;
    case D3DRS_POINTSIZE: glPointSize(std::max(1.0f, BitsFloat(rs[s]))); break;
    case D3DRS_COLORWRITEENABLE:
      glColorMask((rs[s] & D3DCOLORWRITEENABLE_RED) != 0, (rs[s] & D3DCOLORWRITEENABLE_GREEN) != 0,
                  (rs[s] & D3DCOLORWRITEENABLE_BLUE) != 0, (rs[s] & D3DCOLORWRITEENABLE_ALPHA) != 0);
      break;
    case D3DRS_SCISSORTESTENABLE: ApplyScissor(); break;
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_DEPTHBIAS: {
      float slope = BitsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
      // Direct3D's bias is in depth units; OpenGL's in steps of a 24-bit depth buffer.
      float bias = BitsFloat(rs[D3DRS_DEPTHBIAS]) * 16777216.0f;
      bool on = slope != 0.0f || bias != 0.0f;
      enable(GL_POLYGON_OFFSET_FILL, on);
      enable(GL_POLYGON_OFFSET_LINE, on);
      enable(GL_POLYGON_OFFSET_POINT, on);
      glPolygonOffset(slope, bias);
      break;
    }
    case D3DRS_MULTISAMPLEANTIALIAS: enable(GL_MULTISAMPLE, rs[s] != 0); break;
    case D3DRS_ANTIALIASEDLINEENABLE: enable(GL_LINE_SMOOTH, rs[s] != 0); break;
    case D3DRS_BLENDFACTOR:
      glBlendColor(((rs[s] >> 16) & 0xFF) / 255.0f, ((rs[s] >> 8) & 0xFF) / 255.0f, (rs[s] & 0xFF) / 255.0f,
                   ((rs[s] >> 24) & 0xFF) / 255.0f);
      break;
    default: break;  // kept for the fixed-function program and for callers reading it back
  }
}

// ---- Samplers and texture stages ----

void Device::ApplySampler(DWORD s) {
  const DWORD* ss = samplerStates_[s];
  GLuint smp = samplers_[s];
  glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, static_cast<GLint>(Address(ss[D3DSAMP_ADDRESSU])));
  glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, static_cast<GLint>(Address(ss[D3DSAMP_ADDRESSV])));
  glSamplerParameteri(smp, GL_TEXTURE_WRAP_R, static_cast<GLint>(Address(ss[D3DSAMP_ADDRESSW])));
  DWORD b = ss[D3DSAMP_BORDERCOLOR];
  float border[4] = {((b >> 16) & 0xFF) / 255.0f, ((b >> 8) & 0xFF) / 255.0f, (b & 0xFF) / 255.0f,
                     ((b >> 24) & 0xFF) / 255.0f};
  glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
  DWORD mag = ss[D3DSAMP_MAGFILTER], min = ss[D3DSAMP_MINFILTER], mip = ss[D3DSAMP_MIPFILTER];
  bool magLinear = mag == D3DTEXF_LINEAR || mag == D3DTEXF_ANISOTROPIC;
  bool minLinear = min == D3DTEXF_LINEAR || min == D3DTEXF_ANISOTROPIC;
  glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  GLint minFilter;
  if (mip == D3DTEXF_NONE)
    minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
  else if (mip == D3DTEXF_POINT)
    minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else
    minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minFilter);
  bool aniso = mag == D3DTEXF_ANISOTROPIC || min == D3DTEXF_ANISOTROPIC;
  float maxAniso = aniso ? static_cast<float>(std::clamp<DWORD>(ss[D3DSAMP_MAXANISOTROPY], 1, d3d_->Caps().MaxAnisotropy)) : 1.0f;
  glSamplerParameterf(smp, GL_TEXTURE_MAX_ANISOTROPY, maxAniso);
  glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, BitsFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
  glSamplerParameterf(smp, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]));
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (type >= static_cast<DWORD>(D3DSAMP_COUNT)) return D3DERR_INVALIDCALL;
  if (sampler >= D3DMAX_TEXTURE_STAGES) return sampler >= 257 && sampler <= 260 ? D3D_OK : D3DERR_INVALIDCALL;
  samplerStates_[sampler][type] = value;
  MakeCurrent();
  ApplySampler(sampler);
  return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (!value || sampler >= D3DMAX_TEXTURE_STAGES || type >= static_cast<DWORD>(D3DSAMP_COUNT))
    return D3DERR_INVALIDCALL;
  *value = samplerStates_[sampler][type];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= D3DMAX_TEXTURE_STAGES || type >= static_cast<DWORD>(D3DTSS_COUNT)) return D3DERR_INVALIDCALL;
  stageStates_[stage][type] = value;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (!value || stage >= D3DMAX_TEXTURE_STAGES || type >= static_cast<DWORD>(D3DTSS_COUNT)) return D3DERR_INVALIDCALL;
  *value = stageStates_[stage][type];
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= D3DMAX_TEXTURE_STAGES) return stage >= 257 && stage <= 260 && !texture ? D3D_OK : D3DERR_INVALIDCALL;
  TextureBase* t = TextureOf(texture);
  if (texture && (!t || !t->Storage().onGpu)) return D3DERR_INVALIDCALL;
  IDirect3DBaseTexture9* old = textures_[stage];
  if (old == texture) return D3D_OK;
  MakeCurrent();
  glActiveTexture(GL_TEXTURE0 + stage);
  for (GLenum target : {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D}) glBindTexture(target, 0);
  if (t) {
    glBindTexture(t->Storage().target, t->Storage().name);
    t->Bind();
  }
  glActiveTexture(kUploadUnit);
  textures_[stage] = texture;
  if (TextureBase* o = TextureOf(old)) o->Unbind();
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (!texture || stage >= D3DMAX_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

// ---- Transforms, viewport, scissor, lights, clip planes ----

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  if (state == D3DTS_VIEW)
    view_ = *matrix;
  else if (state == D3DTS_PROJECTION)
    projection_ = *matrix;
  else if (state == D3DTS_WORLD)
    world_ = *matrix;
  else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
    textureTm_[state - D3DTS_TEXTURE0] = *matrix;
  else if (state > D3DTS_WORLD && state < D3DTS_WORLD + 256)
    return D3D_OK;  // vertex blending matrices: no blending in this pipeline
  else
    return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  if (state == D3DTS_VIEW)
    *matrix = view_;
  else if (state == D3DTS_PROJECTION)
    *matrix = projection_;
  else if (state == D3DTS_WORLD)
    *matrix = world_;
  else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
    *matrix = textureTm_[state - D3DTS_TEXTURE0];
  else
    return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
  if (!viewport || !renderTarget_) return D3DERR_INVALIDCALL;
  UINT w = renderTarget_->Width(), h = renderTarget_->Height();
  // The viewport must lie inside the render target.
  if (viewport->Width == 0 || viewport->Height == 0 || viewport->X + viewport->Width > w ||
      viewport->Y + viewport->Height > h || viewport->MinZ < 0.0f || viewport->MaxZ > 1.0f)
    return D3DERR_INVALIDCALL;
  viewport_ = *viewport;
  MakeCurrent();
  ApplyViewport();
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

void Device::ApplyViewport() {
  // Rows of OpenGL are rows of memory, top first: the viewport keeps Direct3D's numbers.
  glViewport(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y), static_cast<GLsizei>(viewport_.Width),
             static_cast<GLsizei>(viewport_.Height));
  glDepthRange(viewport_.MinZ, viewport_.MaxZ);
}

HRESULT Device::SetScissorRect(const RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  scissor_ = *rect;
  MakeCurrent();
  ApplyScissor();
  return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* rect) {
  if (!rect) return D3DERR_INVALIDCALL;
  *rect = scissor_;
  return D3D_OK;
}

void Device::ApplyScissor() {
  if (!renderStates_[D3DRS_SCISSORTESTENABLE]) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(scissor_.left, scissor_.top, std::max<LONG>(0, scissor_.right - scissor_.left),
            std::max<LONG>(0, scissor_.bottom - scissor_.top));
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  material_ = *material;
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  *material = material_;
  return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  lights_[index].light = *light;
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
  auto it = lights_.find(index);
  if (!light || it == lights_.end()) return D3DERR_INVALIDCALL;
  *light = it->second.light;
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  auto it = lights_.find(index);
  if (it == lights_.end()) {
    // Enabling a light never set makes the default one: white, directional, along +z.
    Light l;
    l.light.Type = D3DLIGHT_DIRECTIONAL;
    l.light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
    l.light.Direction = D3DVECTOR{0, 0, 1};
    it = lights_.emplace(index, l).first;
  }
  it->second.enabled = enable != 0;
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
  auto it = lights_.find(index);
  if (!enable || it == lights_.end()) return D3DERR_INVALIDCALL;
  *enable = it->second.enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane) {
  if (!plane || index >= D3DMAX_CLIP_PLANES) return D3DERR_INVALIDCALL;
  std::memcpy(clipPlanes_[index], plane, sizeof(float) * 4);
  return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane) {
  if (!plane || index >= D3DMAX_CLIP_PLANES) return D3DERR_INVALIDCALL;
  std::memcpy(plane, clipPlanes_[index], sizeof(float) * 4);
  return D3D_OK;
}

// ---- Vertex input ----

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) {
  if (!elements || !decl) return D3DERR_INVALIDCALL;
  *decl = nullptr;
  std::vector<D3DVERTEXELEMENT9> list;
  for (int i = 0;; ++i) {
    if (i >= MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;
    const D3DVERTEXELEMENT9& e = elements[i];
    if (e.Stream == 0xFF) break;
    AttribFormat f;
    if (e.Stream >= 16 || !AttribFor(e.Type, &f) || e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex > 15)
      return D3DERR_INVALIDCALL;
    list.push_back(e);
  }
  *decl = new VertexDeclImpl(this, std::move(list));
  return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
  auto* d = dynamic_cast<VertexDeclImpl*>(decl);
  if (decl && !d) return D3DERR_INVALIDCALL;
  if (d == decl_) return D3D_OK;
  if (d) d->Bind();
  if (decl_) decl_->Unbind();
  decl_ = d;
  if (d) fvf_ = 0;
  return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) {
  if (!decl) return D3DERR_INVALIDCALL;
  *decl = decl_;
  if (decl_) decl_->AddRef();
  return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
  SetVertexDeclaration(nullptr);
  fvf_ = fvf;
  return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = fvf_;
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  if (stream >= streams_.size()) return D3DERR_INVALIDCALL;
  auto* b = dynamic_cast<VertexBufferImpl*>(buffer);
  if (buffer && !b) return D3DERR_INVALIDCALL;
  Stream& s = streams_[stream];
  if (b != s.buffer) {
    if (b) b->Bind();
    if (s.buffer) s.buffer->Unbind();
    s.buffer = b;
  }
  s.offset = offset;
  s.stride = stride;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
  if (stream >= streams_.size() || !buffer || !offset || !stride) return D3DERR_INVALIDCALL;
  const Stream& s = streams_[stream];
  *buffer = s.buffer;
  if (s.buffer) s.buffer->AddRef();
  *offset = s.offset;
  *stride = s.stride;
  return D3D_OK;
}

HRESULT Device::SetStreamSourceFreq(UINT stream, UINT setting) {
  if (stream >= streams_.size()) return D3DERR_INVALIDCALL;
  streams_[stream].frequency = setting == 0 ? 1 : setting;
  return D3D_OK;
}

HRESULT Device::GetStreamSourceFreq(UINT stream, UINT* setting) {
  if (stream >= streams_.size() || !setting) return D3DERR_INVALIDCALL;
  *setting = streams_[stream].frequency;
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
  auto* b = dynamic_cast<IndexBufferImpl*>(buffer);
  if (buffer && !b) return D3DERR_INVALIDCALL;
  if (b == indices_) return D3D_OK;
  if (b) b->Bind();
  if (indices_) indices_->Unbind();
  indices_ = b;
  return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = indices_;
  if (indices_) indices_->AddRef();
  return D3D_OK;
}

void Device::SetProgram(ShaderProgram* program) { program_ = program && program->Valid() ? program : nullptr; }

const std::vector<D3DVERTEXELEMENT9>* Device::CurrentElements() {
  if (decl_) return &decl_->Elements();
  if (!fvf_) return nullptr;
  auto it = fvfElements_.find(fvf_);
  if (it == fvfElements_.end()) it = fvfElements_.emplace(fvf_, ElementsForFvf(fvf_, nullptr)).first;
  return &it->second;
}

// ---- Drawing ----

HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, bool indexed, INT baseVertex, UINT start,
                     const void* upVertices, UINT upStride, const void* upIndices, D3DFORMAT upIndexFormat,
                     UINT upVertexCount) {
  if (!inScene_) return D3DERR_INVALIDCALL;
  UINT count = 0;
  if (!VertexCount(type, primitiveCount, &count)) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  const std::vector<D3DVERTEXELEMENT9>* elements = CurrentElements();
  if (!elements || elements->empty()) return D3DERR_INVALIDCALL;
  bool up = upVertices != nullptr;
  if (up && upStride == 0) return D3DERR_INVALIDCALL;
  MakeCurrent();

  // Every stream the elements read must be set and hold the vertices the draw reaches.
  UINT lastVertex = indexed ? upVertexCount : start + count;  // for indexed draws: min index + vertex count
  if (!up) {
    for (const D3DVERTEXELEMENT9& e : *elements) {
      const Stream& s = streams_[e.Stream];
      AttribFormat f;
      AttribFor(e.Type, &f);
      if (!s.buffer) return D3DERR_INVALIDCALL;
      long long first = indexed ? static_cast<long long>(baseVertex) : 0;
      long long end = s.offset + (first + static_cast<long long>(lastVertex) - 1) * s.stride + e.Offset + f.bytes;
      bool perInstance = (s.frequency & D3DSTREAMSOURCE_INSTANCEDATA) != 0;
      if (!perInstance && (first < 0 || end > static_cast<long long>(s.buffer->Size()))) return D3DERR_INVALIDCALL;
    }
  }

  ShaderProgram* program = program_ ? program_ : &fixed_->Program();
  glUseProgram(program->Name());
  float planes[D3DMAX_CLIP_PLANES][4] = {};
  if (!program_) {
    fixed_->Apply(*this, *elements, planes);
  } else {
    for (int i = 0; i < D3DMAX_CLIP_PLANES; ++i)
      if ((renderStates_[D3DRS_CLIPPLANEENABLE] >> i) & 1) std::memcpy(planes[i], clipPlanes_[i], sizeof(planes[i]));
  }
  program->ApplyConventions(static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height), planes);

  if (up) {
    UINT vertices = indexed ? upVertexCount : count;
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices) * upStride, upVertices, GL_STREAM_DRAW);
  }
  BindVertexAttributes(*elements, up ? static_cast<const uint8_t*>(upVertices) : nullptr, upStride);

  GLsizei instances = 1;
  if ((streams_[0].frequency & D3DSTREAMSOURCE_INDEXEDDATA) && indexed && !up)
    instances = static_cast<GLsizei>(std::max<UINT>(1, streams_[0].frequency & 0x3FFFFFFF));
  GLenum mode = Mode(type);
  if (indexed) {
    GLenum indexType;
    UINT indexSize;
    if (up) {
      indexType = upIndexFormat == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
      indexSize = upIndexFormat == D3DFMT_INDEX32 ? 4 : 2;
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo_);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * indexSize, upIndices, GL_STREAM_DRAW);
      glDrawElements(mode, static_cast<GLsizei>(count), indexType, nullptr);
    } else {
      if (!indices_) return D3DERR_INVALIDCALL;
      indexType = indices_->Format() == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
      indexSize = indices_->Format() == D3DFMT_INDEX32 ? 4 : 2;
      if (static_cast<unsigned long long>(start + count) * indexSize > indices_->Size()) return D3DERR_INVALIDCALL;
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->Name());
      glDrawElementsInstancedBaseVertex(mode, static_cast<GLsizei>(count), indexType,
                                        reinterpret_cast<const void*>(static_cast<uintptr_t>(start) * indexSize),
                                        instances, baseVertex);
    }
  } else {
    glDrawArraysInstanced(mode, up ? 0 : static_cast<GLint>(start), static_cast<GLsizei>(count), instances);
  }
  if (up) {
    // Drawing from caller memory leaves stream 0 (and the indices) unset, as Direct3D does.
    SetStreamSource(0, nullptr, 0, 0);
    if (indexed) SetIndices(nullptr);
  }
  return D3D_OK;
}

void Device::BindVertexAttributes(const std::vector<D3DVERTEXELEMENT9>& elements, const uint8_t* upData, UINT upStride) {
  ShaderProgram* program = program_ ? program_ : &fixed_->Program();
  for (GLuint a : enabledAttributes_) {
    glDisableVertexAttribArray(a);
    glVertexAttribDivisor(a, 0);
  }
  enabledAttributes_.clear();
  if (!program_) {
    // Values read by the fixed-function program where the vertex has no such element.
    GLint c0 = program->AttributeLocation(D3DDECLUSAGE_COLOR, 0), c1 = program->AttributeLocation(D3DDECLUSAGE_COLOR, 1);
    GLint n = program->AttributeLocation(D3DDECLUSAGE_NORMAL, 0);
    if (c0 >= 0) glVertexAttrib4f(static_cast<GLuint>(c0), 1, 1, 1, 1);
    if (c1 >= 0) glVertexAttrib4f(static_cast<GLuint>(c1), 0, 0, 0, 0);
    if (n >= 0) glVertexAttrib4f(static_cast<GLuint>(n), 0, 0, 0, 1);
  }
  for (const D3DVERTEXELEMENT9& e : elements) {
    GLint loc = program->AttributeLocation(e.Usage, e.UsageIndex);
    if (loc < 0) continue;
    AttribFormat f;
    if (!AttribFor(e.Type, &f)) continue;
    uintptr_t offset;
    GLsizei stride;
    GLuint divisor = 0;
    if (upData) {
      if (e.Stream != 0) continue;
      glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
      offset = e.Offset;
      stride = static_cast<GLsizei>(upStride);
    } else {
      const Stream& s = streams_[e.Stream];
      if (!s.buffer) continue;
      glBindBuffer(GL_ARRAY_BUFFER, s.buffer->Name());
      offset = static_cast<uintptr_t>(s.offset) + e.Offset;
      stride = static_cast<GLsizei>(s.stride);
      if (s.frequency & D3DSTREAMSOURCE_INSTANCEDATA) divisor = std::max<UINT>(1, s.frequency & 0x3FFFFFFF);
    }
    GLuint l = static_cast<GLuint>(loc);
    glEnableVertexAttribArray(l);
    glVertexAttribPointer(l, f.size, f.type, f.normalized, stride, reinterpret_cast<const void*>(offset));
    glVertexAttribDivisor(l, divisor);
    enabledAttributes_.push_back(l);
  }
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  return Draw(type, primitiveCount, false, 0, startVertex, nullptr, 0, nullptr, D3DFMT_UNKNOWN, 0);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                     UINT startIndex, UINT primitiveCount) {
  return Draw(type, primitiveCount, true, baseVertexIndex, startIndex, nullptr, 0, nullptr, D3DFMT_UNKNOWN,
              minVertexIndex + numVertices);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData, UINT vertexStride) {
  if (!vertexData) return D3DERR_INVALIDCALL;
  return Draw(type, primitiveCount, false, 0, 0, vertexData, vertexStride, nullptr, D3DFMT_UNKNOWN, 0);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                       UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                       const void* vertexData, UINT vertexStride) {
  if (!vertexData || !indexData || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  return Draw(type, primitiveCount, true, 0, 0, vertexData, vertexStride, indexData, indexFormat,
              minVertexIndex + numVertices);
}

}  // namespace platform::d3d
