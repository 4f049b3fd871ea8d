// Crop strips (Vertex2t quads): the blade texture times the vertex tint, cut out where the texture's alpha
// is below one half; both faces drawn.

mat4 WorldViewProjTM;

sampler2D Blades : stage 0 { AddressU = Wrap; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; MipFilter = None; };

vertex FieldVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  out vec4 vColor;
  out vec2 vUV;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vColor = COLOR0;
    vUV = TEXCOORD0;
  }
}

fragment FieldFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() {
    vec4 t = texture(Blades, vUV);
    if (t.a < 0.5) discard;
    gl_FragColor = vec4(vColor.rgb * t.rgb, 1.0);
  }
}

technique Main {
  pass P0 {
    VertexShader = FieldVS;
    FragmentShader = FieldFS;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    AlphaBlendEnable = false;
    CullMode = None;
  }
}
