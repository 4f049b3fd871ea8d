// Halving a texture: the average of four bilinear taps half a source texel around the centre (a 4 x 4
// texel box), times the vertex colour. The brightness measure of the eye adaptation reads the result.
#include "post.fxh"

fragment DowngradeFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() {
    vec2 texel = 1.0 / vec2(textureSize(Source, 0));
    vec4 c = texture(Source, vUV + texel * vec2(-0.5, -0.5)) + texture(Source, vUV + texel * vec2(0.5, -0.5)) +
             texture(Source, vUV + texel * vec2(-0.5, 0.5)) + texture(Source, vUV + texel * vec2(0.5, 0.5));
    gl_FragColor = c * 0.25 * vColor;
  }
}

technique Main {
  pass P0 {
    VertexShader = PostVS;
    FragmentShader = DowngradeFS;
    ZEnable = false;
    ZWriteEnable = false;
    AlphaBlendEnable = false;
    CullMode = None;
  }
}
