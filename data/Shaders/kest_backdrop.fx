// The effect editor's backdrop: a ground quad (format VertexTS) showing its picture on stage 0 times the
// vertex colour, unlit, drawn with depth so that effects pass behind and in front of it; the effect's
// particles blend over it.

mat4 WorldViewProjTM;

sampler2D Backdrop : stage 0 { AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; };

vertex BackdropVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  out vec2 vUV;
  out vec4 vColor;
  void main() {
    vUV = TEXCOORD0;
    vColor = COLOR0;
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
  }
}

fragment BackdropFS {
  in vec2 vUV;
  in vec4 vColor;
  void main() { gl_FragColor = vec4(texture(Backdrop, vUV).rgb * vColor.rgb, 1.0); }
}

technique Main {
  pass P0 {
    VertexShader = BackdropVS;
    FragmentShader = BackdropFS;
    CullMode = None;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
    FillMode = Solid;
  }
}
