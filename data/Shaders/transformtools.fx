// The move gizmo's arrows: the arrow model in the texture factor (the axis colour), lit by a fixed light
// from the viewer so the cone reads as round, drawn over the scene.
mat4 WorldViewProjTM;
mat4 WorldViewTM;
vec4 TFactor;

vertex ToolVS {
  in vec4 POSITION0;
  in vec3 NORMAL0;
  out float vShade;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vec3 n = normalize((vec4(NORMAL0, 0.0) * WorldViewTM).xyz + vec3(0.0, 0.0, 1e-6));
    vShade = 0.6 + 0.4 * abs(n.z);
  }
}

fragment ToolFS {
  in float vShade;
  void main() { gl_FragColor = vec4(TFactor.rgb * vShade, TFactor.a); }
}

technique Main {
  pass P0 {
    VertexShader = ToolVS;
    FragmentShader = ToolFS;
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
