// Wire frames of meshes drawn as they are (collision meshes, geometry gizmos): every edge in one colour,
// WireColor (set by the program; opaque light blue until then), over everything (no depth test).
mat4 WorldViewProjTM;
vec4 WireColor = vec4(0.4, 0.66, 0.78, 1.0);

vertex WireVS {
  in vec4 POSITION0;
  void main() { gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM; }
}

fragment WireFS {
  void main() { gl_FragColor = WireColor; }
}

technique Main {
  pass P0 {
    VertexShader = WireVS;
    FragmentShader = WireFS;
    FillMode = Wireframe;
    CullMode = None;
    ZEnable = false;
    ZWriteEnable = false;
    AlphaBlendEnable = false;
    AlphaTestEnable = false;
  }
}
