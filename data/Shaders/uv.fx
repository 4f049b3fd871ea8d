// The UV-mapping tool's model: every polygon in its cluster colour (COLOR0), lit by its normal, which the
// vertex carries packed as a colour (COLOR1: x in blue, y in green, z in red, each c x 127 + 128). Both
// sides are lit alike, so a polygon seen from behind is not dark. World space through WorldViewProjTM.

mat4 WorldViewProjTM;
vec4 LDir = vec4(0.3, -0.6, -0.75, 0.0);
float LAmbient = 0.35;

vertex UvVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec4 COLOR1;
  out vec4 vColor;
  out vec3 vNormal;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vColor = COLOR0;
    vNormal = (COLOR1.bgr * 255.0 - 128.0) / 127.0;
  }
}

fragment UvFS {
  in vec4 vColor;
  in vec3 vNormal;
  void main() {
    float len = length(vNormal);
    vec3 n = len > 0.0 ? vNormal / len : vec3(0.0, 0.0, 1.0);
    float light = LAmbient + (1.0 - LAmbient) * abs(dot(n, normalize(LDir.xyz)));
    gl_FragColor = vec4(vColor.rgb * light, 1.0);
  }
}

technique Main {
  pass P0 {
    VertexShader = UvVS;
    FragmentShader = UvFS;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = LessEqual;
    CullMode = None;
    AlphaBlendEnable = false;
  }
}
