// Tree billboard leaves (format 2): every vertex sits at its branch tip (POSITION0) and is spread by its
// second texture pair along the camera's right and up axes, so the leaves always face the viewer. The leaf
// atlas on stage 0 is drawn as it is; the vertex colour's blue holds the leaf's height within the crown,
// which lightens the upper leaves.
// Pass 0 draws the opaque part of the leaves with depth writes; pass 1 blends their soft fringe over it.

mat4 ViewTM;
mat4 ViewProjTM;

sampler2D Leaves : stage 0 { AddressU = Clamp; AddressV = Clamp; MinFilter = Linear; MagFilter = Linear; };

vertex LeafVS {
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

fragment LeafOpaqueFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() {
    vec4 c = texture(Leaves, vUV);
    if (c.a < 0.5) discard;
    float light = 0.55 + 0.6 * vColor.b;
    gl_FragColor = vec4(c.rgb * light, 1.0);
  }
}

fragment LeafFringeFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() {
    vec4 c = texture(Leaves, vUV);
    if (c.a >= 0.5 || c.a < 0.05) discard;
    float light = 0.55 + 0.6 * vColor.b;
    gl_FragColor = vec4(c.rgb * light, c.a * 2.0);
  }
}

technique Main {
  pass Opaque {
    VertexShader = LeafVS;
    FragmentShader = LeafOpaqueFS;
    CullMode = None;
    ZEnable = true;
    ZWriteEnable = true;
  }
  pass Fringe {
    VertexShader = LeafVS;
    FragmentShader = LeafFringeFS;
    CullMode = None;
    ZEnable = true;
    ZWriteEnable = false;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
