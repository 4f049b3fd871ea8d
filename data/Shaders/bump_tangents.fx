// Processor-skinned meshes drawn with tangent frames (format 20: position, normal, uv, binormal,
// tangent, in world space): the stage-0 texture lit through the normal map on stage 1 in the frame the
// skinning built.

mat4 ViewProjTM;
vec4 LDir = vec4(0.0, -0.7, -0.7, 1.0);

sampler2D ColorMap : stage 0;
sampler2D NormalMap : stage 1;

vertex TangentVS {
  in vec4 POSITION0;
  in vec3 NORMAL0;
  in vec2 TEXCOORD0;
  in vec3 BINORMAL0;
  in vec3 TANGENT0;
  out vec2 vUV;
  out vec3 vN;
  out vec3 vB;
  out vec3 vT;
  void main() {
    vUV = TEXCOORD0;
    vN = NORMAL0;
    vB = BINORMAL0;
    vT = TANGENT0;
    gl_Position = vec4(POSITION0.xyz, 1.0) * ViewProjTM;
  }
}

fragment TangentFS {
  in vec2 vUV;
  in vec3 vN;
  in vec3 vB;
  in vec3 vT;
  void main() {
    vec3 n = normalize(vN);
    vec3 t = length(vT) > 0.0 ? normalize(vT) : vec3(0.0);
    vec3 b = length(vB) > 0.0 ? normalize(vB) : vec3(0.0);
    vec3 m = texture(NormalMap, vUV).bgr * 2.0 - 1.0;
    vec3 surface = length(t) > 0.0 && length(b) > 0.0 ? normalize(m.x * t + m.y * b + m.z * n) : n;
    float light = 0.35 + 0.65 * max(0.0, dot(surface, -normalize(LDir.xyz)));
    vec4 c = texture(ColorMap, vUV);
    gl_FragColor = vec4(c.rgb * light, c.a);
  }
}

technique Main {
  pass P0 {
    VertexShader = TangentVS;
    FragmentShader = TangentFS;
    CullMode = None;
  }
}
