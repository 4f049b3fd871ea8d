// The comms gizmos and render meshes: vertex colour, blended by its alpha, over the scene (no depth test),
// seen from both sides. Takes screen points (pretransformed) and world-space coloured triangles.

mat4 ViewProjTM;

vertex ManipulatorVS {
  in vec4 POSITION0;
  in vec4 POSITIONT0;
  in vec4 COLOR0;
  out vec4 vColor;
  void main() {
    if (POSITIONT0.w != 0.0)
      gl_Position = mv_ScreenToClip(POSITIONT0);
    else
      gl_Position = vec4(POSITION0.xyz, 1.0) * ViewProjTM;
    vColor = COLOR0;
  }
}

fragment ManipulatorFS {
  in vec4 vColor;
  void main() { gl_FragColor = vColor; }
}

technique Main {
  pass P0 {
    VertexShader = ManipulatorVS;
    FragmentShader = ManipulatorFS;
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
