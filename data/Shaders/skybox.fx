// The sky box: the model's cube seen through the view's rotation only (no translation, so the camera is
// always at its centre) and pushed to the far plane; the gradient texture on stage 0 gives its colour.
// Drawn without depth test or depth writes, first in the frame, so everything drawn later covers it.

mat4 ViewTM;
mat4 ProjTM;

sampler2D Gradient : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex SkyVS {
  in vec4 POSITION0;
  in vec2 TEXCOORD0;
  out vec2 vUV;
  void main() {
    vec4 eye = vec4(POSITION0.xyz, 0.0) * ViewTM;
    vec4 clip = vec4(eye.xyz, 1.0) * ProjTM;
    gl_Position = vec4(clip.xy, clip.w * 0.99999, clip.w);
    vUV = TEXCOORD0;
  }
}

fragment SkyFS {
  in vec2 vUV;
  void main() { gl_FragColor = vec4(texture(Gradient, vUV).rgb, 1.0); }
}

technique Main {
  pass P0 {
    VertexShader = SkyVS;
    FragmentShader = SkyFS;
    ZEnable = false;
    ZWriteEnable = false;
    AlphaBlendEnable = false;
    CullMode = None;
  }
}
