// The post-effect composite onto the back buffer: the scene (stage 0) plus its bloom (stage 1), with a gain
// from the eye adaptation. TFactor carries the adapted scene colour: a dark scene is brightened and a bright
// one darkened toward Exposure, by AdaptationStrength. The vertex alpha blends the result over what the
// back buffer holds.
#include "post.fxh"

sampler2D Bloom : stage 1 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vec4 TFactor = {1, 1, 1, 1};
float BloomScale = 0.6;
float Exposure = 0.5;
float AdaptationStrength = 0.5;

fragment CompositeFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() {
    vec3 scene = texture(Source, vUV).rgb;
    vec3 bloom = texture(Bloom, vUV).rgb;
    float seen = max(dot(TFactor.rgb, vec3(0.299, 0.587, 0.114)), 0.05);
    float gain = mix(1.0, clamp(Exposure / seen, 0.5, 2.0), AdaptationStrength);
    gl_FragColor = vec4((scene + bloom * BloomScale) * gain, vColor.a);
  }
}

technique Main {
  pass P0 {
    VertexShader = PostVS;
    FragmentShader = CompositeFS;
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
