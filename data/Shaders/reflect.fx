// The curve tool's tube: a translucent, shiny tube around the curve that shows the stroke's width and
// depth. Lit from the viewer with a bright rim where the surface turns away, so its shape reads over the
// painted model; blended over the scene and tested against its depth.
mat4 WorldViewProjTM;
mat4 WorldViewTM;

vertex ReflectVS {
  in vec4 POSITION0;
  in vec3 NORMAL0;
  in vec2 TEXCOORD0;
  out vec3 vNormal;
  out vec2 vUV;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vNormal = (vec4(NORMAL0, 0.0) * WorldViewTM).xyz;
    vUV = TEXCOORD0;
  }
}

fragment ReflectFS {
  in vec3 vNormal;
  in vec2 vUV;
  void main() {
    vec3 n = normalize(vNormal + vec3(0.0, 0.0, 1e-6));
    float facing = abs(n.z);
    float rim = pow(1.0 - facing, 3.0);
    // Faint bands along the tube (one per unit of radius-weighted length) show its direction.
    float band = 0.9 + 0.1 * step(0.5, fract(vUV.x));
    vec3 base = vec3(0.35, 0.55, 0.95) * (0.35 + 0.65 * facing) * band;
    gl_FragColor = vec4(base + vec3(rim), 0.45 + 0.4 * rim);
  }
}

technique Main {
  pass P0 {
    VertexShader = ReflectVS;
    FragmentShader = ReflectFS;
    ZEnable = true;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
