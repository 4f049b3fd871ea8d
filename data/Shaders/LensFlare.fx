// Lens flare elements: pretransformed quads (pixels, VertexTnL) of the element texture on stage 0 times
// the element's colour, whose alpha carries the flare's fade; added to what is below, depth ignored.

sampler2D Element : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex FlareVS {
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

fragment FlareFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() { gl_FragColor = vColor * texture(Element, vUV); }
}

technique Main {
  pass P0 {
    VertexShader = FlareVS;
    FragmentShader = FlareFS;
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = One;
  }
}
