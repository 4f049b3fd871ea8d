// Immediate drawing: vertex-coloured lines and polygons, either pretransformed (2D, pixels) or in world
// space (3D, through the engine's world x view x projection). Included by lines.fx and linesZ.fx.

mat4 WorldViewProjTM;

vertex ImmediateVS {
  in vec4 POSITION0;
  in vec4 POSITIONT0;
  in vec4 COLOR0;
  out vec4 vColor;
  void main() {
    if (POSITIONT0.w != 0.0)
      gl_Position = mv_ScreenToClip(POSITIONT0);
    else
      gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vColor = COLOR0;
  }
}

fragment ImmediateFS {
  in vec4 vColor;
  void main() { gl_FragColor = vColor; }
}
