// Bloom, blur pass: sixteen bilinear taps in a 4 x 4 pattern two source texels apart, each weighted by the
// vertex colour (the render system draws with 0xFF101010, one sixteenth each, so the taps average).
#include "post.fxh"

fragment BlurFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() {
    vec2 texel = 1.0 / vec2(textureSize(Source, 0));
    vec3 sum = vec3(0.0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) sum += texture(Source, vUV + texel * (vec2(x, y) * 2.0 - 3.0)).rgb;
    gl_FragColor = vec4(sum * vColor.rgb, 1.0);
  }
}

technique Main {
  pass P0 {
    VertexShader = PostVS;
    FragmentShader = BlurFS;
    ZEnable = false;
    ZWriteEnable = false;
    AlphaBlendEnable = false;
    CullMode = None;
  }
}
