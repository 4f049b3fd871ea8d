// Bloom, bright pass: the scene shrunk to the first bloom texture, keeping only what is brighter than
// BrightThreshold (rescaled to 0..1), times the vertex colour.
#include "post.fxh"

float BrightThreshold = 0.6;

fragment BrightFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() {
    // Four bilinear taps half a source texel around the centre: a 4 x 4 texel box.
    vec2 texel = 1.0 / vec2(textureSize(Source, 0));
    vec3 c = texture(Source, vUV + texel * vec2(-0.5, -0.5)).rgb + texture(Source, vUV + texel * vec2(0.5, -0.5)).rgb +
             texture(Source, vUV + texel * vec2(-0.5, 0.5)).rgb + texture(Source, vUV + texel * vec2(0.5, 0.5)).rgb;
    c *= 0.25;
    vec3 bright = max(c - vec3(BrightThreshold), vec3(0.0)) / (1.0 - BrightThreshold);
    gl_FragColor = vec4(bright * vColor.rgb, 1.0);
  }
}

technique Main {
  pass P0 {
    VertexShader = PostVS;
    FragmentShader = BrightFS;
    ZEnable = false;
    ZWriteEnable = false;
    AlphaBlendEnable = false;
    CullMode = None;
  }
}
