// Particle quads: Vertex2t vertices in world space (position, colour, texture sets 0 and 1) through the
// engine's world x view x projection. Stage 0 holds the particle's picture, stage 1 a second texture whose
// alpha scales the particle's alpha only ("white.tga" and "grey2x2.dds" leave it as it is). Texture
// filtering of stage 0 is the device's (renderers may switch it off).
// Included by ps_Add*.fx, ps_Mod*.fx and ps_selected.fx.

mat4 WorldViewProjTM;

sampler2D Picture : stage 0 {
  AddressU = Clamp;
  AddressV = Clamp;
};

sampler2D AlphaScale : stage 1 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Wrap;
  AddressV = Wrap;
};

common {
  // The picture times the vertex colour, its RGB times `intensity`, its alpha times stage 1's alpha.
  vec4 ParticleColour(vec4 colour, vec2 uv, vec2 uv2, float intensity) {
    vec4 t = texture(Picture, uv) * colour;
    return vec4(clamp(t.rgb * intensity, 0.0, 1.0), t.a * texture(AlphaScale, uv2).a);
  }
}

vertex ParticleVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  in vec2 TEXCOORD1;
  out vec4 vColor;
  out vec2 vUV;
  out vec2 vUV2;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vColor = COLOR0;
    vUV = TEXCOORD0;
    vUV2 = TEXCOORD1;
  }
}
