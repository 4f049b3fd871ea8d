// The reflection map's backdrop: a screen quad (pretransformed, pixels of the target) of the cloud texture
// times the vertex colour, its texture coordinates drifting past 1 (wrapped); no depth. Also shows the
// reflection target itself for the node's debug view.

sampler2D Clouds : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Wrap;
  AddressV = Wrap;
};

vertex BackdropVS {
  in vec4 POSITIONT0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  out vec4 vColor;
  out vec2 vUV;
  void main() {
    gl_Position = mv_ScreenToClip(POSITIONT0);
    vColor = COLOR0;
    vUV = TEXCOORD0;
  }
}

fragment BackdropFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() { gl_FragColor = vec4((vColor * texture(Clouds, vUV)).rgb, 1.0); }
}

technique Main {
  pass P0 {
    VertexShader = BackdropVS;
    FragmentShader = BackdropFS;
    ZEnable = false;
    ZWriteEnable = false;
    AlphaBlendEnable = false;
    CullMode = None;
  }
}
