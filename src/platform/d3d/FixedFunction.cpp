/*
 * Reproduces the Direct3D 9 fixed-function pipeline in OpenGL with one vertex and one fragment
 * shader whose branches are chosen by uniforms, so a state change costs uniform uploads and not a
 * new program. Build must succeed first: it links the pair and stores the uniform locations in
 * loc_. Apply then turns the device's transforms, lights, material, render states and texture
 * stages, plus the vertex declaration, into values for those uniforms, and hands clip planes back
 * to its caller. The integer codes sent by Apply and the comparisons in the shader text form one
 * contract, so a change on either side needs the matching change on the other.
 */
#include "platform/d3d/FixedFunction.h"

#include <cmath>
#include <cstring>

#include "platform/d3d/Device.h"

namespace platform::d3d {

namespace {

// Vertex stage. Pre-transformed vertices skip the matrices and lighting: their pixel position is
// mapped back to clip space and multiplied by w = 1 / p.w, so that the hardware divide cancels out
// and interpolation stays perspective correct. Other vertices are lit in view space, where the eye
// is the origin, which is why the view vector is just -P. Point and spot lights beyond their range
// are skipped, while type 3 has a direction and no falloff. InputTex is indexed by coordinate set,
// but the generator, transform and matrix arrays are indexed by texture stage.
const char* const kVertex = R"(
in vec4 POSITION0;
in vec4 POSITIONT0;
in vec3 NORMAL0;
in vec4 COLOR0;
in vec4 COLOR1;
in vec4 TEXCOORD0;
in vec4 TEXCOORD1;
in vec4 TEXCOORD2;
in vec4 TEXCOORD3;
in vec4 TEXCOORD4;
in vec4 TEXCOORD5;
in vec4 TEXCOORD6;
in vec4 TEXCOORD7;
uniform bool uPretransformed;
uniform mat4 uWorldView;
uniform mat4 uProj;
uniform mat3 uNormalMatrix;
uniform vec4 uViewport;
uniform bool uLighting;
uniform bool uHasNormal;
uniform bool uNormalize;
uniform bool uLocalViewer;
uniform bool uSpecularEnable;
uniform int uDiffuseSrc;
uniform int uAmbientSrc;
uniform int uSpecularSrc;
uniform int uEmissiveSrc;
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatSpecular;
uniform vec4 uMatEmissive;
uniform float uMatPower;
uniform vec4 uGlobalAmbient;
uniform int uLightCount;
uniform int uLightType[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec4 uLightAmbient[8];
uniform vec3 uLightPos[8];
uniform vec3 uLightDir[8];
uniform vec4 uLightAtt[8];
uniform vec3 uLightSpot[8];
uniform int uTexCoordIndex[8];
uniform int uTexGen[8];
uniform int uTexDim[8];
uniform int uTexTransform[8];
uniform mat4 uTexMatrix[8];
out vec4 vTex[8];

// Direct3D pads texture coordinates with 1 after the last component, then zeros, before the transform.
vec4 InputTex(int set) {
  vec4 t;
  if (set == 0) t = TEXCOORD0;
  else if (set == 1) t = TEXCOORD1;
  else if (set == 2) t = TEXCOORD2;
  else if (set == 3) t = TEXCOORD3;
  else if (set == 4) t = TEXCOORD4;
  else if (set == 5) t = TEXCOORD5;
  else if (set == 6) t = TEXCOORD6;
  else t = TEXCOORD7;
  int dim = uTexDim[set];
  if (dim == 1) return vec4(t.x, 1.0, 0.0, 0.0);
  if (dim == 2) return vec4(t.xy, 1.0, 0.0);
  if (dim == 3) return vec4(t.xyz, 1.0);
  return t;
}

vec4 Source(int src, vec4 material) {
  if (src == 1) return COLOR0;
  if (src == 2) return COLOR1;
  return material;
}

void main() {
  vec3 P = vec3(0.0);
  vec3 N = vec3(0.0);
  if (uPretransformed) {
    vec4 p = POSITIONT0;
    float w = p.w != 0.0 ? 1.0 / p.w : 1.0;
    vec2 ndc = vec2((p.x - uViewport.x) / uViewport.z * 2.0 - 1.0, 1.0 - (p.y - uViewport.y) / uViewport.w * 2.0);
    gl_Position = vec4(ndc * w, p.z * w, w);
  } else {
    vec4 pv = uWorldView * vec4(POSITION0.xyz, 1.0);
    P = pv.xyz;
    gl_Position = uProj * pv;
    if (uHasNormal) {
      N = uNormalMatrix * NORMAL0;
      if (uNormalize && dot(N, N) > 0.0) N = normalize(N);
    }
  }
  vec4 diffuse = COLOR0;
  vec4 specular = COLOR1;
  if (uLighting && !uPretransformed) {
    vec4 md = Source(uDiffuseSrc, uMatDiffuse);
    vec4 ma = Source(uAmbientSrc, uMatAmbient);
    vec4 ms = Source(uSpecularSrc, uMatSpecular);
    vec4 me = Source(uEmissiveSrc, uMatEmissive);
    vec3 amb = vec3(0.0);
    vec3 dif = vec3(0.0);
    vec3 spe = vec3(0.0);
    vec3 V = (uLocalViewer && dot(P, P) > 0.0) ? normalize(-P) : vec3(0.0, 0.0, -1.0);
    for (int i = 0; i < 8; ++i) {
      if (i >= uLightCount) break;
      vec3 L;
      float att = 1.0;
      if (uLightType[i] == 3) {
        L = -uLightDir[i];
      } else {
        vec3 d = uLightPos[i] - P;
        float dist = length(d);
        if (dist > uLightAtt[i].x) continue;
        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
        float den = uLightAtt[i].y + uLightAtt[i].z * dist + uLightAtt[i].w * dist * dist;
        att = den > 0.0 ? 1.0 / den : 1.0;
        if (uLightType[i] == 2) {
          float rho = dot(-L, uLightDir[i]);
          float s;
          if (rho > uLightSpot[i].x) s = 1.0;
          else if (rho <= uLightSpot[i].y) s = 0.0;
          else s = pow((rho - uLightSpot[i].y) / max(uLightSpot[i].x - uLightSpot[i].y, 1e-6), uLightSpot[i].z);
          att *= s;
        }
      }
      amb += uLightAmbient[i].rgb * att;
      float nl = max(dot(N, L), 0.0);
      dif += uLightDiffuse[i].rgb * nl * att;
      if (uSpecularEnable && nl > 0.0) {
        vec3 H = normalize(L + V);
        spe += uLightSpecular[i].rgb * pow(max(dot(N, H), 0.0), uMatPower) * att;
      }
    }
    diffuse = vec4(me.rgb + ma.rgb * (uGlobalAmbient.rgb + amb) + md.rgb * dif, md.a);
    specular = vec4(ms.rgb * spe, 0.0);
  }
  gl_FrontColor = clamp(diffuse, 0.0, 1.0);
  gl_FrontSecondaryColor = clamp(specular, 0.0, 1.0);
  for (int s = 0; s < 8; ++s) {
    vec4 t;
    int gen = uTexGen[s];
    if (gen == 1) t = vec4(N, 1.0);
    else if (gen == 2) t = vec4(P, 1.0);
    else if (gen == 3) t = vec4(reflect(dot(P, P) > 0.0 ? normalize(P) : vec3(0.0, 0.0, 1.0), N), 1.0);
    else t = InputTex(uTexCoordIndex[s]);
    if ((uTexTransform[s] & 255) != 0) t = uTexMatrix[s] * t;
    vTex[s] = t;
  }
}
)";

// Fragment stage, running the texture stage cascade. Each stage reads cur, the running result that
// starts as the diffuse colour, and writes its clamped result to cur, or to tmp when the result
// argument is 5. The first stage whose colour op is 1 ends the cascade, whatever its alpha op
// says. Ops 22 and 23 leave the colour unchanged and produce an offset, and for 23 a luminance
// factor, that the next stage consumes; both are reset right after that stage samples. For op 24,
// two inputs of (1, 0.5, 0.5) give 4 * 0.25 = 1, written to alpha as well.
const char* const kFragment = R"(
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform sampler2D uTex2;
uniform sampler2D uTex3;
uniform sampler2D uTex4;
uniform sampler2D uTex5;
uniform sampler2D uTex6;
uniform sampler2D uTex7;
uniform int uTexKind[8];
uniform int uColorOp[8];
uniform int uColorArg0[8];
uniform int uColorArg1[8];
uniform int uColorArg2[8];
uniform int uAlphaOp[8];
uniform int uAlphaArg0[8];
uniform int uAlphaArg1[8];
uniform int uAlphaArg2[8];
uniform int uResultArg[8];
uniform vec4 uTFactor;
uniform vec4 uConstant[8];
uniform vec4 uBumpMatrix[8];
uniform vec2 uBumpLum[8];
uniform int uProjected[8];
uniform bool uSpecularAdd;
in vec4 vTex[8];

vec4 Sample(int s, vec2 uv) {
  if (uTexKind[s] == 0) return vec4(1.0);
  if (s == 0) return texture(uTex0, uv);
  if (s == 1) return texture(uTex1, uv);
  if (s == 2) return texture(uTex2, uv);
  if (s == 3) return texture(uTex3, uv);
  if (s == 4) return texture(uTex4, uv);
  if (s == 5) return texture(uTex5, uv);
  if (s == 6) return texture(uTex6, uv);
  return texture(uTex7, uv);
}

vec4 Arg(int a, vec4 cur, vec4 dif, vec4 spe, vec4 tex, vec4 tmp, vec4 cst) {
  int sel = a & 15;
  vec4 v;
  if (sel == 0) v = dif;
  else if (sel == 1) v = cur;
  else if (sel == 2) v = tex;
  else if (sel == 3) v = uTFactor;
  else if (sel == 4) v = spe;
  else if (sel == 5) v = tmp;
  else v = cst;
  if ((a & 32) != 0) v = v.aaaa;
  if ((a & 16) != 0) v = vec4(1.0) - v;
  return v;
}

vec4 Combine(int op, vec4 a1, vec4 a2, vec4 a0, vec4 cur, vec4 dif, vec4 tex) {
  if (op == 2) return a1;
  if (op == 3) return a2;
  if (op == 4) return a1 * a2;
  if (op == 5) return 2.0 * a1 * a2;
  if (op == 6) return 4.0 * a1 * a2;
  if (op == 7) return a1 + a2;
  if (op == 8) return a1 + a2 - 0.5;
  if (op == 9) return 2.0 * (a1 + a2 - 0.5);
  if (op == 10) return a1 - a2;
  if (op == 11) return a1 + a2 - a1 * a2;
  if (op == 12) return mix(a2, a1, dif.a);
  if (op == 13) return mix(a2, a1, tex.a);
  if (op == 14) return mix(a2, a1, uTFactor.a);
  if (op == 15) return a1 + a2 * (1.0 - tex.a);
  if (op == 16) return mix(a2, a1, cur.a);
  if (op == 18) return vec4(a1.rgb + a1.a * a2.rgb, a1.a);
  if (op == 19) return vec4(a1.rgb * a2.rgb + a1.a, a1.a);
  if (op == 20) return vec4((1.0 - a1.a) * a2.rgb + a1.rgb, a1.a);
  if (op == 21) return vec4((1.0 - a1.rgb) * a2.rgb + a1.a, a1.a);
  if (op == 24) return vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0));
  if (op == 25) return a0 + a1 * a2;
  if (op == 26) return mix(a2, a1, a0);
  return a1;
}

void main() {
  vec4 dif = gl_Color;
  vec4 spe = gl_SecondaryColor;
  vec4 cur = dif;
  vec4 tmp = vec4(0.0);
  vec2 bump = vec2(0.0);
  float lum = 1.0;
  for (int s = 0; s < 8; ++s) {
    int cop = uColorOp[s];
    if (cop == 1) break;
    vec4 tc = vTex[s];
    int pc = uProjected[s];
    if (pc == 2 && tc.y != 0.0) tc.x /= tc.y;
    else if (pc == 3 && tc.z != 0.0) tc.xy /= tc.z;
    else if (pc == 4 && tc.w != 0.0) tc.xy /= tc.w;
    vec4 tex = Sample(s, tc.xy + bump);
    tex.rgb *= lum;
    bump = vec2(0.0);
    lum = 1.0;
    vec4 cst = uConstant[s];
    vec4 c = Combine(cop, Arg(uColorArg1[s], cur, dif, spe, tex, tmp, cst), Arg(uColorArg2[s], cur, dif, spe, tex, tmp, cst),
                     Arg(uColorArg0[s], cur, dif, spe, tex, tmp, cst), cur, dif, tex);
    int aop = uAlphaOp[s];
    float a = cur.a;
    if (aop != 1) {
      a = Combine(aop, Arg(uAlphaArg1[s], cur, dif, spe, tex, tmp, cst).aaaa, Arg(uAlphaArg2[s], cur, dif, spe, tex, tmp, cst).aaaa,
                  Arg(uAlphaArg0[s], cur, dif, spe, tex, tmp, cst).aaaa, cur, dif, tex).a;
    }
    if (cop == 24) a = c.a;
    if (cop == 22 || cop == 23) {
      bump = vec2(dot(uBumpMatrix[s].xz, tex.rg), dot(uBumpMatrix[s].yw, tex.rg));
      if (cop == 23) lum = clamp(tex.b * uBumpLum[s].x + uBumpLum[s].y, 0.0, 1.0);
      c = cur;
      a = cur.a;
    }
    vec4 r = clamp(vec4(c.rgb, a), 0.0, 1.0);
    if (uResultArg[s] == 5) tmp = r;
    else cur = r;
  }
  if (uSpecularAdd) cur.rgb = clamp(cur.rgb + spe.rgb, 0.0, 1.0);
  gl_FragColor = cur;
}
)";

// Reinterprets the bits of a DWORD as a float, because Direct3D passes float-valued states through
// DWORD slots: 0x3F800000 becomes 1.0, not 1065353216.0. Copying the bytes avoids the undefined
// behaviour of a pointer cast between the two types.
float Bits(DWORD v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Unpacks a D3DCOLOR, which keeps alpha in the top byte, into the red, green, blue, alpha order
// that the shaders expect. 0x80FF0000 gives {1, 0, 0, 0.502}.
void ColorOf(DWORD argb, float out[4]) {
  out[0] = ((argb >> 16) & 0xFF) / 255.0f;
  out[1] = ((argb >> 8) & 0xFF) / 255.0f;
  out[2] = (argb & 0xFF) / 255.0f;
  out[3] = ((argb >> 24) & 0xFF) / 255.0f;
}

// Returns how many components a vertex element type supplies, which InputTex needs to place the
// padding 1. A FLOAT2 pair (0.25, 0.5) becomes (0.25, 0.5, 1, 0), so a 2D translation takes effect
// from the third row of the texture matrix. Types not listed count as four components and get no
// padding.
int DimensionOf(BYTE type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: return 1;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_FLOAT16_2: return 2;
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N: return 3;
    default: return 4;
  }
}

}  // namespace

// Returns false with loc_ untouched if the program can't be built, the build step having been
// given log for its messages. On success every location is looked up by name, so renaming a
// uniform in the shader text without changing its string here yields -1, and OpenGL silently
// ignores uploads to -1. An array's plain name gives the location of its first element, from which
// Apply uploads all eight.
bool FixedFunction::Build(std::string* log) {
  if (!program_.Build(kVertex, kFragment, log)) return false;
  auto L = [this](const char* n) { return glGetUniformLocation(program_.Name(), n); };
  Locations& l = loc_;
  l.pretransformed = L("uPretransformed");
  l.worldView = L("uWorldView");
  l.proj = L("uProj");
  l.normalMatrix = L("uNormalMatrix");
  l.viewport = L("uViewport");
  l.lighting = L("uLighting");
  l.hasNormal = L("uHasNormal");
  l.normalize = L("uNormalize");
  l.localViewer = L("uLocalViewer");
  l.specularEnable = L("uSpecularEnable");
  l.diffuseSrc = L("uDiffuseSrc");
  l.ambientSrc = L("uAmbientSrc");
  l.specularSrc = L("uSpecularSrc");
  l.emissiveSrc = L("uEmissiveSrc");
  l.matDiffuse = L("uMatDiffuse");
  l.matAmbient = L("uMatAmbient");
  l.matSpecular = L("uMatSpecular");
  l.matEmissive = L("uMatEmissive");
  l.matPower = L("uMatPower");
  l.globalAmbient = L("uGlobalAmbient");
  l.lightCount = L("uLightCount");
  l.lightType = L("uLightType");
  l.lightDiffuse = L("uLightDiffuse");
  l.lightSpecular = L("uLightSpecular");
  l.lightAmbient = L("uLightAmbient");
  l.lightPos = L("uLightPos");
  l.lightDir = L("uLightDir");
  l.lightAtt = L("uLightAtt");
  l.lightSpot = L("uLightSpot");
  l.texCoordIndex = L("uTexCoordIndex");
  l.texGen = L("uTexGen");
  l.texDim = L("uTexDim");
  l.texTransform = L("uTexTransform");
  l.texMatrix = L("uTexMatrix");
  l.colorOp = L("uColorOp");
  l.colorArg0 = L("uColorArg0");
  l.colorArg1 = L("uColorArg1");
  l.colorArg2 = L("uColorArg2");
  l.alphaOp = L("uAlphaOp");
  l.alphaArg0 = L("uAlphaArg0");
  l.alphaArg1 = L("uAlphaArg1");
  l.alphaArg2 = L("uAlphaArg2");
  l.resultArg = L("uResultArg");
  l.texKind = L("uTexKind");
  l.tfactor = L("uTFactor");
  l.constants = L("uConstant");
  l.bumpMatrix = L("uBumpMatrix");
  l.bumpLum = L("uBumpLum");
  l.projected = L("uProjected");
  l.specularAdd = L("uSpecularAdd");
  // glUniform calls act on the current program, so it has to be bound before the sampler units are
  // set. It is still bound when this method returns.
  glUseProgram(program_.Name());
  for (int i = 0; i < 8; ++i) {
    // Index 4 is the digit in "uTex0", so the loop walks through uTex0 to uTex7 and ties each
    // sampler to the texture unit of the same number. Sampler values persist in the program, so
    // Apply doesn't set them again.
    char name[8] = "uTex0";
    name[4] = static_cast<char>('0' + i);
    l.samplers[i] = L(name);
    if (l.samplers[i] >= 0) glUniform1i(l.samplers[i], i);
  }
  return true;
}

// Uploads the whole uniform set on each call, with no tracking of what changed. The program from
// Build must already be current, since nothing here binds it. The elements decide which vertex
// inputs count as present, and clipPlanes must have room for D3DMAX_CLIP_PLANES rows, all of which
// are overwritten.
void FixedFunction::Apply(Device& d, const std::vector<D3DVERTEXELEMENT9>& elements, float clipPlanes[][4]) {
  const Locations& l = loc_;
  bool pretransformed = false, hasNormal = false, hasColor0 = false, hasColor1 = false;
  // Coordinate sets that the declaration doesn't mention keep a dimension of 2.
  int texDim[8] = {2, 2, 2, 2, 2, 2, 2, 2};
  for (const D3DVERTEXELEMENT9& e : elements) {
    if (e.Usage == D3DDECLUSAGE_POSITIONT) pretransformed = true;
    if (e.Usage == D3DDECLUSAGE_NORMAL && e.UsageIndex == 0) hasNormal = true;
    if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0) hasColor0 = true;
    if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 1) hasColor1 = true;
    // Indexed by usage index, meaning the coordinate set and not the stage. The bound keeps a
    // larger usage index from writing past the array.
    if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < 8) texDim[e.UsageIndex] = DimensionOf(e.Type);
  }
  const DWORD* rs = d.renderStates_;
  glUniform1i(l.pretransformed, pretransformed);

  D3DMATRIX worldView = Multiply(d.world_, d.view_);
  // Direct3D multiplies row vectors and stores rows, while GLSL multiplies column vectors and
  // stores columns. The two differences cancel, so the matrix is uploaded without a transpose and
  // world times view still applies world first.
  glUniformMatrix4fv(l.worldView, 1, GL_FALSE, &worldView.m[0][0]);
  glUniformMatrix4fv(l.proj, 1, GL_FALSE, &d.projection_.m[0][0]);
  D3DMATRIX inv;
  // A singular world-view matrix, such as one with a zero scale on an axis, has no inverse;
  // normals then pass through unrotated instead of using undefined values.
  if (!Invert(worldView, &inv)) inv = Identity();
  float n3[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) n3[r * 3 + c] = inv.m[r][c];
  // Normals go through the inverse transpose: uploaded transposed, GLSL applies (W V)^-T to them.
  glUniformMatrix3fv(l.normalMatrix, 1, GL_TRUE, n3);
  const D3DVIEWPORT9& vp = d.viewport_;
  // Read by the pre-transformed path only. With a viewport of 800 by 600 at the origin, pixel
  // (400, 300) maps to (0, 0), and y = 0 maps to +1 because Direct3D counts rows downwards from
  // the top.
  glUniform4f(l.viewport, static_cast<float>(vp.X), static_cast<float>(vp.Y), static_cast<float>(vp.Width),
              static_cast<float>(vp.Height));

  bool lighting = rs[D3DRS_LIGHTING] != 0;
  glUniform1i(l.lighting, lighting);
  glUniform1i(l.hasNormal, hasNormal);
  glUniform1i(l.normalize, rs[D3DRS_NORMALIZENORMALS] != 0);
  glUniform1i(l.localViewer, rs[D3DRS_LOCALVIEWER] != 0);
  glUniform1i(l.specularEnable, rs[D3DRS_SPECULARENABLE] != 0);
  // One render state feeds two uniforms: specularEnable controls the highlight computed per lit
  // vertex, and specularAdd controls adding the secondary colour after the texture stages, which
  // also happens for unlit vertices.
  glUniform1i(l.specularAdd, rs[D3DRS_SPECULARENABLE] != 0);
  // Chooses where a material colour comes from, as 0 for the material, 1 for COLOR0 and 2 for
  // COLOR1, the codes tested by Source in the vertex shader. With D3DRS_COLORVERTEX off the answer
  // is the material for all four colours.
  auto source = [&](D3DRENDERSTATETYPE s) {
    DWORD v = rs[D3DRS_COLORVERTEX] ? rs[s] : D3DMCS_MATERIAL;
    // Falls back to the material when the declaration lacks the requested colour, so that the
    // shader doesn't read an attribute the vertices never supply. Out-of-range values fall back
    // too.
    if ((v == D3DMCS_COLOR1 && !hasColor0) || (v == D3DMCS_COLOR2 && !hasColor1) || v > 2) v = D3DMCS_MATERIAL;
    return static_cast<GLint>(v);
  };
  glUniform1i(l.diffuseSrc, source(D3DRS_DIFFUSEMATERIALSOURCE));
  glUniform1i(l.ambientSrc, source(D3DRS_AMBIENTMATERIALSOURCE));
  glUniform1i(l.specularSrc, source(D3DRS_SPECULARMATERIALSOURCE));
  glUniform1i(l.emissiveSrc, source(D3DRS_EMISSIVEMATERIALSOURCE));
  const D3DMATERIAL9& m = d.material_;
  glUniform4fv(l.matDiffuse, 1, &m.Diffuse.r);
  glUniform4fv(l.matAmbient, 1, &m.Ambient.r);
  glUniform4fv(l.matSpecular, 1, &m.Specular.r);
  glUniform4fv(l.matEmissive, 1, &m.Emissive.r);
  glUniform1f(l.matPower, m.Power);
  float ambient[4];
  ColorOf(rs[D3DRS_AMBIENT], ambient);
  glUniform4fv(l.globalAmbient, 1, ambient);

  // Lights: the enabled ones in index order, in view space.
  GLint type[8] = {};
  // Zero-filled because all eight slots are uploaded even when fewer lights are active; the shader
  // stops at uLightCount.
  float diffuse[8][4] = {}, specular[8][4] = {}, amb[8][4] = {}, pos[8][3] = {}, dir[8][3] = {}, att[8][4] = {},
        spot[8][3] = {};
  int count = 0;
  for (const auto& [index, entry] : d.lights_) {
    // Disabled lights take no slot, so the active ones are packed from slot 0. Once eight are
    // collected, the remaining lights are ignored, as the shader arrays hold no more.
    if (!entry.enabled || count == 8) continue;
    const D3DLIGHT9& li = entry.light;
    type[count] = static_cast<GLint>(li.Type);
    // Each copy moves four floats, the red, green, blue and alpha of a D3DCOLORVALUE.
    std::memcpy(diffuse[count], &li.Diffuse, 16);
    std::memcpy(specular[count], &li.Specular, 16);
    std::memcpy(amb[count], &li.Ambient, 16);
    // Lights are given in world space, so only the view matrix applies, not world times view. The
    // translation row is added to positions but not to directions.
    const D3DMATRIX& v = d.view_;
    for (int c = 0; c < 3; ++c) {
      pos[count][c] = li.Position.x * v.m[0][c] + li.Position.y * v.m[1][c] + li.Position.z * v.m[2][c] + v.m[3][c];
      dir[count][c] = li.Direction.x * v.m[0][c] + li.Direction.y * v.m[1][c] + li.Direction.z * v.m[2][c];
    }
    // The shader uses the direction in dot products as a unit vector, so its length must be 1 even
    // if the input isn't normalised or the view matrix scales. A zero direction stays zero,
    // avoiding a division by zero.
    float len = std::sqrt(dir[count][0] * dir[count][0] + dir[count][1] * dir[count][1] + dir[count][2] * dir[count][2]);
    if (len > 0)
      for (float& c : dir[count]) c /= len;
    // Range comes first, then the constant, linear and quadratic terms. With factors 1, 0 and
    // 0.25, a light at distance 2 is scaled by 1 / (1 + 0 + 1) = 0.5.
    att[count][0] = li.Range;
    att[count][1] = li.Attenuation0;
    att[count][2] = li.Attenuation1;
    att[count][3] = li.Attenuation2;
    // Theta and Phi are full cone angles, so half of each is compared with the angle from the
    // axis. Cosines shrink as angles grow: inside the inner cone means above the first value,
    // outside the outer cone means at or below the second. For cones of 60 and 120 degrees these
    // are 0.866 and 0.5, and a cosine of 0.683 lies halfway, giving 0.5 raised to Falloff.
    spot[count][0] = std::cos(li.Theta * 0.5f);
    spot[count][1] = std::cos(li.Phi * 0.5f);
    spot[count][2] = li.Falloff;
    ++count;
  }
  glUniform1i(l.lightCount, count);
  glUniform1iv(l.lightType, 8, type);
  glUniform4fv(l.lightDiffuse, 8, &diffuse[0][0]);
  glUniform4fv(l.lightSpecular, 8, &specular[0][0]);
  glUniform4fv(l.lightAmbient, 8, &amb[0][0]);
  glUniform3fv(l.lightPos, 8, &pos[0][0]);
  glUniform3fv(l.lightDir, 8, &dir[0][0]);
  glUniform4fv(l.lightAtt, 8, &att[0][0]);
  glUniform3fv(l.lightSpot, 8, &spot[0][0]);

  GLint coordIndex[8], gen[8], transform[8], projected[8], kind[8];
  GLint cop[8], ca0[8], ca1[8], ca2[8], aop[8], aa0[8], aa1[8], aa2[8], result[8];
  float constants[8][4], bump[8][4], lum[8][2];
  for (int s = 0; s < 8; ++s) {
    const DWORD* ts = d.stageStates_[s];
    // This state packs two values: the coordinate set in the low bits and the generation mode in
    // the high word. D3DTSS_TCI_CAMERASPACEPOSITION | 1 yields set 1 and mode 2, and the shader
    // then uses the view-space position and disregards the set.
    coordIndex[s] = static_cast<GLint>(ts[D3DTSS_TEXCOORDINDEX] & 7);
    DWORD g = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
    gen[s] = g == D3DTSS_TCI_CAMERASPACENORMAL ? 1
             : g == D3DTSS_TCI_CAMERASPACEPOSITION ? 2
             : g == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR ? 3
                                                          : 0;
    DWORD tf = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
    // The low byte is the component count, where zero means that the texture matrix isn't applied.
    transform[s] = static_cast<GLint>(tf & 0xFF);
    // The count also names the divisor: D3DTTFF_COUNT3 | D3DTTFF_PROJECTED gives 3, so the
    // fragment shader divides x and y by z. The divide is done per fragment because interpolating
    // already divided coordinates would distort the texture.
    projected[s] = (tf & D3DTTFF_PROJECTED) ? static_cast<GLint>(tf & 0xFF) : 0;
    TextureBase* tex = TextureOf(d.textures_[s]);
    // Stages with no texture, a texture that isn't two-dimensional, or one whose storage isn't on
    // the GPU get 0, and Sample then returns opaque white instead of reading the unit.
    kind[s] = tex && tex->Storage().type == D3DRTYPE_TEXTURE && tex->Storage().onGpu ? 1 : 0;
    cop[s] = static_cast<GLint>(ts[D3DTSS_COLOROP]);
    ca0[s] = static_cast<GLint>(ts[D3DTSS_COLORARG0]);
    ca1[s] = static_cast<GLint>(ts[D3DTSS_COLORARG1]);
    ca2[s] = static_cast<GLint>(ts[D3DTSS_COLORARG2]);
    aop[s] = static_cast<GLint>(ts[D3DTSS_ALPHAOP]);
    aa0[s] = static_cast<GLint>(ts[D3DTSS_ALPHAARG0]);
    aa1[s] = static_cast<GLint>(ts[D3DTSS_ALPHAARG1]);
    aa2[s] = static_cast<GLint>(ts[D3DTSS_ALPHAARG2]);
    result[s] = static_cast<GLint>(ts[D3DTSS_RESULTARG]);
    ColorOf(ts[D3DTSS_CONSTANT], constants[s]);
    // Stored in the order 00, 01, 10, 11, which the shader relies on: the u offset uses components
    // x and z, the v offset y and w.
    bump[s][0] = Bits(ts[D3DTSS_BUMPENVMAT00]);
    bump[s][1] = Bits(ts[D3DTSS_BUMPENVMAT01]);
    bump[s][2] = Bits(ts[D3DTSS_BUMPENVMAT10]);
    bump[s][3] = Bits(ts[D3DTSS_BUMPENVMAT11]);
    lum[s][0] = Bits(ts[D3DTSS_BUMPENVLSCALE]);
    lum[s][1] = Bits(ts[D3DTSS_BUMPENVLOFFSET]);
  }
  glUniform1iv(l.texCoordIndex, 8, coordIndex);
  glUniform1iv(l.texGen, 8, gen);
  glUniform1iv(l.texDim, 8, texDim);
  glUniform1iv(l.texTransform, 8, transform);
  // Reads eight matrices in a row starting at the first, so textureTm_ must stay a contiguous
  // array with one plain matrix per stage.
  glUniformMatrix4fv(l.texMatrix, 8, GL_FALSE, &d.textureTm_[0].m[0][0]);
  glUniform1iv(l.projected, 8, projected);
  glUniform1iv(l.texKind, 8, kind);
  glUniform1iv(l.colorOp, 8, cop);
  glUniform1iv(l.colorArg0, 8, ca0);
  glUniform1iv(l.colorArg1, 8, ca1);
  glUniform1iv(l.colorArg2, 8, ca2);
  glUniform1iv(l.alphaOp, 8, aop);
  glUniform1iv(l.alphaArg0, 8, aa0);
  glUniform1iv(l.alphaArg1, 8, aa1);
  glUniform1iv(l.alphaArg2, 8, aa2);
  glUniform1iv(l.resultArg, 8, result);
  float tfactor[4];
  ColorOf(rs[D3DRS_TEXTUREFACTOR], tfactor);
  glUniform4fv(l.tfactor, 1, tfactor);
  glUniform4fv(l.constants, 8, &constants[0][0]);
  glUniform4fv(l.bumpMatrix, 8, &bump[0][0]);
  glUniform2fv(l.bumpLum, 8, &lum[0][0]);

  // User clip planes are given in world space to the fixed-function pipeline: moved into clip space
  // through the inverse of world x view x projection. Pre-transformed vertices are not clipped by them.
  D3DMATRIX wvp = Multiply(worldView, d.projection_);
  D3DMATRIX wvpInv;
  bool invertible = Invert(wvp, &wvpInv);
  DWORD enabled = rs[D3DRS_CLIPPLANEENABLE];
  for (int i = 0; i < D3DMAX_CLIP_PLANES; ++i) {
    // Every row is cleared before the tests below, so a plane that is disabled or can't be
    // transformed comes back as zeros, not as whatever the caller's array held.
    for (int j = 0; j < 4; ++j) clipPlanes[i][j] = 0.0f;
    if (pretransformed || !invertible || !(enabled & (1u << i))) continue;
    const float* p = d.clipPlanes_[i];
    for (int j = 0; j < 4; ++j)
      clipPlanes[i][j] = wvpInv.m[j][0] * p[0] + wvpInv.m[j][1] * p[1] + wvpInv.m[j][2] * p[2] + wvpInv.m[j][3] * p[3];
  }
}

}  // namespace platform::d3d
