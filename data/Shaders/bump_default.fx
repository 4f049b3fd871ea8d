// Skins blended on the graphics card (packed vertices, format 22). Every bone has three constants in
// BonesArray: the first three columns of its palette matrix, so a point's coordinate c is dot((p, 1), B[3i + c]).
// COLOR0 holds the tangent (rgb) and weight 0 (a); COLOR1 the normal (rgb) and the frame's handedness (a);
// COLOR2 three times the bone indices 0, 1, 2 (b, g, r) and weight 1 (a); the third weight is the rest.
// The skinned positions are in world space; the surface is the stage-0 texture under a fixed light.

mat4 ViewProjTM;
vec4 BonesArray[256];
vec4 LDir = vec4(0.0, -0.7, -0.7, 1.0);

sampler2D ColorMap : stage 0;

vertex SkinVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec4 COLOR1;
  in vec4 COLOR2;
  in vec2 TEXCOORD0;
  out vec2 vUV;
  out vec3 vNormal;
  vec3 BonePoint(int i, vec4 p) { return vec3(dot(p, BonesArray[i]), dot(p, BonesArray[i + 1]), dot(p, BonesArray[i + 2])); }
  vec3 BoneDir(int i, vec3 d) {
    return vec3(dot(d, BonesArray[i].xyz), dot(d, BonesArray[i + 1].xyz), dot(d, BonesArray[i + 2].xyz));
  }
  void main() {
    ivec3 bone = ivec3(floor(COLOR2.bgr * 255.0 + 0.5));
    float w0 = COLOR0.a, w1 = COLOR2.a, w2 = max(0.0, 1.0 - w0 - w1);
    vec4 p = vec4(POSITION0.xyz, 1.0);
    vec3 world = w0 * BonePoint(bone.x, p) + w1 * BonePoint(bone.y, p) + w2 * BonePoint(bone.z, p);
    vec3 n = COLOR1.rgb * 2.0 - 1.0;
    vNormal = w0 * BoneDir(bone.x, n) + w1 * BoneDir(bone.y, n) + w2 * BoneDir(bone.z, n);
    vUV = TEXCOORD0;
    gl_Position = vec4(world, 1.0) * ViewProjTM;
  }
}

fragment SkinFS {
  in vec2 vUV;
  in vec3 vNormal;
  void main() {
    float light = 0.35 + 0.65 * max(0.0, dot(normalize(vNormal), -normalize(LDir.xyz)));
    vec4 c = texture(ColorMap, vUV);
    gl_FragColor = vec4(c.rgb * light, c.a);
  }
}

technique Main {
  pass P0 {
    VertexShader = SkinVS;
    FragmentShader = SkinFS;
    CullMode = None;
  }
}
