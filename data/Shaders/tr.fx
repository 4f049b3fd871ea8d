// Tree branch tubes (format 20: position, normal, uv, side vector, axis tangent): the bark on stage 0 lit by
// one directional light with a sky-and-ground ambient, so the trunk reads round from every side.

mat4 WorldTM;
mat4 WorldViewProjTM;
vec4 LDir = vec4(-0.4, -0.3, -0.85, 0.0);

sampler2D Bark : stage 0 { AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; };

vertex BarkVS {
  in vec4 POSITION0;
  in vec3 NORMAL0;
  in vec2 TEXCOORD0;
  out vec2 vUV;
  out vec3 vN;
  void main() {
    vUV = TEXCOORD0;
    vN = (vec4(NORMAL0, 0.0) * WorldTM).xyz;
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
  }
}

fragment BarkFS {
  in vec2 vUV;
  in vec3 vN;
  void main() {
    vec3 n = length(vN) > 0.0 ? normalize(vN) : vec3(0.0, 0.0, 1.0);
    float sun = max(0.0, dot(n, -normalize(LDir.xyz)));
    float sky = 0.35 + 0.15 * n.z;
    vec4 c = texture(Bark, vUV);
    gl_FragColor = vec4(c.rgb * (sky + 0.75 * sun), 1.0);
  }
}

technique Main {
  pass P0 {
    VertexShader = BarkVS;
    FragmentShader = BarkFS;
    CullMode = None;
    ZEnable = true;
    ZWriteEnable = true;
  }
}
