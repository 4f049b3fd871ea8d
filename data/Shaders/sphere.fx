// The tools' point markers: a small sphere in the texture factor (the marker's colour), lit by a fixed
// light from the viewer so it reads as round, tested against the scene's depth.
mat4 WorldViewProjTM;
mat4 WorldViewTM;
vec4 TFactor;

vertex SphereVS {
  in vec4 POSITION0;
  in vec3 NORMAL0;
  out float vShade;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vec3 n = normalize((vec4(NORMAL0, 0.0) * WorldViewTM).xyz + vec3(0.0, 0.0, 1e-6));
    vShade = 0.5 + 0.5 * abs(n.z);
  }
}

fragment SphereFS {
  in float vShade;
  void main() { gl_FragColor = vec4(TFactor.rgb * vShade, TFactor.a); }
}

technique Main {
  pass P0 {
    VertexShader = SphereVS;
    FragmentShader = SphereFS;
    ZEnable = true;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
