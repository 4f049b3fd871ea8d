// Merged billboard meshes (format 2): every vertex sits at its billboard's centre (POSITION0) and is spread
// by its second texture pair along the camera's right and up axes, so the leaves always face the viewer.
// The stage-0 texture times the vertex colour, cut out by alpha.

mat4 ViewTM;
mat4 ViewProjTM;

sampler2D Leaves : stage 0 { AddressU = Clamp; AddressV = Clamp; };

vertex ImpostorVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  in vec2 TEXCOORD1;
  out vec4 vColor;
  out vec2 vUV;
  void main() {
    vec3 right = vec3(ViewTM[0].x, ViewTM[0].y, ViewTM[0].z);
    vec3 up = vec3(ViewTM[1].x, ViewTM[1].y, ViewTM[1].z);
    vec3 p = POSITION0.xyz + right * TEXCOORD1.x + up * TEXCOORD1.y;
    gl_Position = vec4(p, 1.0) * ViewProjTM;
    vColor = COLOR0;
    vUV = TEXCOORD0;
  }
}

fragment ImpostorFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() {
    vec4 c = vColor * texture(Leaves, vUV);
    if (c.a < 0.5) discard;
    gl_FragColor = c;
  }
}

technique Main {
  pass P0 {
    VertexShader = ImpostorVS;
    FragmentShader = ImpostorFS;
    CullMode = None;
  }
}
