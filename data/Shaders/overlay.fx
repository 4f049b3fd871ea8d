// Overlays: a world-space quad (Vertex2t) facing the camera, the textures of stages 0 and 1 (each with its
// own scrolling texture set) times the vertex colour, blended over what is below by alpha.

mat4 WorldViewProjTM;

sampler2D Layer0 : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Wrap;
  AddressV = Wrap;
};

sampler2D Layer1 : stage 1 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Wrap;
  AddressV = Wrap;
};

vertex OverlayVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  in vec2 TEXCOORD1;
  out vec4 vColor;
  out vec2 vUV;
  out vec2 vUV2;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vColor = COLOR0;
    vUV = TEXCOORD0;
    vUV2 = TEXCOORD1;
  }
}

fragment OverlayFS {
  in vec4 vColor;
  in vec2 vUV;
  in vec2 vUV2;
  void main() { gl_FragColor = vColor * texture(Layer0, vUV) * texture(Layer1, vUV2); }
}

technique Main {
  pass P0 {
    VertexShader = OverlayVS;
    FragmentShader = OverlayFS;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
