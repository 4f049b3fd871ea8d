// The shadow pass of every effect that has no file of its own in Shaders\shadows, and of the shadow blobs:
// the caster's silhouette seen through the engine's transforms (the light's view while shadows are drawn),
// written into the shadow map's red channel as darkening: the texture factor (the complement of the
// shadow colour) times the alpha of the stage-0 texture and of the vertex colour. Overlapping casters keep
// the darkest value (blend by maximum), so a blob's soft edge never lightens a caster beneath it.

mat4 WorldViewProjTM;
vec4 TFactor;

sampler2D Cutout : stage 0 {
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex CasterVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  out float vAlpha;
  out vec2 vUV;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vAlpha = COLOR0.a;
    vUV = TEXCOORD0;
  }
}

fragment CasterFS {
  in float vAlpha;
  in vec2 vUV;
  void main() {
    float dark = TFactor.r * texture(Cutout, vUV).a * vAlpha;
    gl_FragColor = vec4(dark, dark, dark, 1.0);
  }
}

technique Main {
  pass P0 {
    VertexShader = CasterVS;
    FragmentShader = CasterFS;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    AlphaBlendEnable = true;
    BlendOp = Max;
    SrcBlend = One;
    DestBlend = One;
    CullMode = None;
  }
}
