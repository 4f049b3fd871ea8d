// Smooth-shaded meshes in VertexN (position, normal, texture coordinates), as the progressive-mesh view
// draws them: the texture on stage 0 lit by one fixed directional light with a soft ambient.

mat4 WorldTM;
mat4 WorldViewProjTM;
vec4 LDir = vec4(-0.4, -0.3, -0.85, 0.0);

sampler2D Diffuse : stage 0 { AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; };

vertex SmoothVS {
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

fragment SmoothFS {
  in vec2 vUV;
  in vec3 vN;
  void main() {
    vec3 n = length(vN) > 0.0 ? normalize(vN) : vec3(0.0, 0.0, 1.0);
    float light = 0.35 + 0.65 * max(0.0, dot(n, -normalize(LDir.xyz)));
    gl_FragColor = vec4(texture(Diffuse, vUV).rgb * light, 1.0);
  }
}

technique Main {
  pass P0 {
    VertexShader = SmoothVS;
    FragmentShader = SmoothFS;
    CullMode = None;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    AlphaBlendEnable = false;
    FillMode = Solid;
  }
}
