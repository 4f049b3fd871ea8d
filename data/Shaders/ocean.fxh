// The water's shared code. A patch vertex carries its world position (the world matrix is the identity),
// the water colour with the depth in alpha, and its place in the cell. Stage 0 is a 3D noise that ripples
// the surface (scrolling with Time, faster with BoilingCoef), stage 1 the reflection map sampled at the
// pixel's own screen position (camera-space position x TextureTM1 / w), stage 2 the shadow map (red =
// darkening, camera-space position x TextureTM2 / w). A missing map is bound as transparent black: no
// reflection (its alpha weighs it), no shadow.

mat4 WorldViewProjTM;
mat4 WorldViewTM;
mat4 TextureTM1;
mat4 TextureTM2;
float Time;
float Waterline = 0.0;
float BoilingCoef = 0.0;

sampler3D Noise : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Wrap;
  AddressV = Wrap;
  AddressW = Wrap;
};
sampler2D Reflection : stage 1 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D ShadowMap : stage 2 {
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex OceanVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  out vec4 vColor;
  out vec4 vReflect;
  out vec4 vShadow;
  out vec3 vNoise;
  void main() {
    vec4 p = vec4(POSITION0.xyz, 1.0);
    gl_Position = p * WorldViewProjTM;
    vec4 eye = p * WorldViewTM;
    vReflect = eye * TextureTM1;
    vShadow = eye * TextureTM2;
    vColor = COLOR0;
    vNoise = vec3(POSITION0.xy / 256.0, Time * (0.02 + 0.1 * BoilingCoef));
  }
}

common {
  // Ripple offset of the reflection lookup, in texture units.
  vec2 Ripple(sampler3D n, vec3 at, float amount) {
    vec3 s = texture(n, at).rgb - 0.5;
    return s.xy * amount;
  }
  vec3 WaterColour(vec4 base, vec4 reflectAt, vec4 shadowAt, vec2 ripple, sampler2D refl, sampler2D shadow) {
    vec4 r = texture(refl, reflectAt.xy / reflectAt.w + ripple);
    float dark = texture(shadow, shadowAt.xy / shadowAt.w).r;
    vec3 c = mix(base.rgb, r.rgb, 0.6 * r.a);
    return c * (1.0 - clamp(dark, 0.0, 1.0));
  }
}

fragment OceanFS {
  in vec4 vColor;
  in vec4 vReflect;
  in vec4 vShadow;
  in vec3 vNoise;
  void main() {
    vec2 ripple = Ripple(Noise, vNoise, 0.02);
    gl_FragColor = vec4(WaterColour(vColor, vReflect, vShadow, ripple, Reflection, ShadowMap), vColor.a);
  }
}

fragment OceanLowFS {
  in vec4 vColor;
  in vec4 vReflect;
  in vec4 vShadow;
  in vec3 vNoise;
  void main() {
    gl_FragColor = vec4(WaterColour(vColor, vReflect, vShadow, vec2(0.0), Reflection, ShadowMap), vColor.a);
  }
}
