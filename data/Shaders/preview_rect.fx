// The rectangle transform tool's preview: the captured colour (stage 0, alpha = specular) lit through the
// captured relief's normals (stage 1, alpha = weight) on the screen quad. LDir is the light in the quad's
// frame, LDir2 the highlight direction, LDiffuse the light's strength. Pretransformed pixels only.

vec4 LDir;
vec4 LDir2;
float LDiffuse = 1.0;

sampler2D ColorMap : stage 0 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

sampler2D NormalMap : stage 1 {
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

vertex PreviewRectVS {
  in vec4 POSITIONT0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  out vec4 vColor;
  out vec2 vUV;
  void main() {
    gl_Position = mv_ScreenToClip(POSITIONT0);
    vColor = COLOR0;
    vUV = TEXCOORD0;
  }
}

fragment PreviewRectFS {
  in vec4 vColor;
  in vec2 vUV;
  void main() {
    vec4 c = texture(ColorMap, vUV);
    vec4 n4 = texture(NormalMap, vUV);
    vec3 n = normalize(n4.xyz * 2.0 - 1.0);
    float diffuse = clamp(dot(n, normalize(LDir.xyz)), 0.0, 1.0) * LDiffuse;
    vec3 h = normalize(LDir2.xyz + vec3(0.0, 0.0, -1.0));
    float highlight = pow(clamp(dot(n, -h), 0.0, 1.0), 16.0) * c.a;
    vec3 lit = c.rgb * (0.35 + 0.65 * diffuse) + vec3(highlight);
    gl_FragColor = vec4(lit, n4.a) * vColor;
  }
}

technique Main {
  pass P0 {
    VertexShader = PreviewRectVS;
    FragmentShader = PreviewRectFS;
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
  }
}
