// Full-screen passes of the post effects: a pretransformed rectangle with its vertex colour and one set of
// texture coordinates; Source is the texture on stage 0, read with bilinear filtering.

sampler2D Source : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex PostVS {
  in vec4 POSITIONT0;
  in vec4 COLOR0;
  in vec4 TEXCOORD0;
  out vec4 vColor;
  out vec2 vUV;
  void main() {
    gl_Position = mv_ScreenToClip(POSITIONT0);
    vColor = COLOR0;
    vUV = TEXCOORD0.xy;
  }
}
