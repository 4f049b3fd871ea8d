// The texture preview windows: the alpha channel of the texture on stage 0 shown as an opaque grey (the
// specular held in the alpha of the normals texture), times the vertex colour. Outside the texture the image is
// black. Screen geometry only (pretransformed pixels).

sampler2D Picture : stage 0 {
  MinFilter = Linear;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Border;
  AddressV = Border;
  BorderColor = 0;
};

vertex PreviewVS {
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

fragment PreviewFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() { gl_FragColor = vec4(vec3(texture(Picture, vUV).a) * vColor.rgb, 1.0); }
}

technique Main {
  pass P0 {
    VertexShader = PreviewVS;
    FragmentShader = PreviewFS;
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = false;
  }
}
