// The painted model's shaders. Cells (vertex: position, normal, u and v with v flipped) read stage 0
// "ColorsRT" (rgb colour, alpha coverage), stage 1 "NormalsRT" (rgb the packed normal, alpha specular) and
// stage 2 "chess.dds", shown where nothing covers the surface. LDir is the light direction, LDiffuse its
// intensity, LAmbient the ambient term. ColorConst carries 65536 / the render-target size per axis.
// The "_v" variants (sculpting) shade with the vertex normals, which move with the vertices.

mat4 WorldViewProjTM;
vec4 ColorConst;
vec4 LDir = vec4(0.0, -0.7, -0.7, 1.0);
float LDiffuse = 1.0;
float LAmbient = 0.3;
sampler2D ColorMap : stage 0;
sampler2D NormalMap : stage 1;
sampler2D Chess : stage 2 { AddressU = Wrap; AddressV = Wrap; };

common {
  vec3 SurfaceColor(vec2 uv, vec2 chessUv) {
    vec4 c = texture(ColorMap, uv);
    vec3 chess = texture(Chess, chessUv).rgb;
    return mix(chess, c.rgb, c.a);
  }
  // The normal target stores x, y, z in the colour word's bytes 0, 1, 2 (blue, green, red). A frozen sample's
  // normal is stored shortened (to 0.3 of its length when fully frozen), which is what draws the freeze mask
  // darker: only a normal longer than 1 (rounding of the stored bytes) is brought back to unit length.
  vec3 StoredNormal(vec2 uv) {
    vec3 n = texture(NormalMap, uv).bgr * 2.0 - 1.0;
    return n / max(length(n), 1.0);
  }
  float Specular(vec2 uv) { return texture(NormalMap, uv).a; }
  float Lambert(vec3 n) { return abs(dot(n, normalize(LDir.xyz))) * LDiffuse + LAmbient; }
}

vertex CellVS {
  in vec4 POSITION0;
  in vec3 NORMAL0;
  in vec2 TEXCOORD0;
  out vec2 vUv;
  out vec3 vNormal;
  out vec3 vPos;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vUv = TEXCOORD0;
    vNormal = NORMAL0;
    vPos = POSITION0.xyz;
  }
}

fragment ShadedFS {
  in vec2 vUv; in vec3 vNormal; in vec3 vPos;
  void main() {
    vec3 n = StoredNormal(vUv);
    float light = Lambert(n);
    vec3 c = SurfaceColor(vUv, vUv * 16.0);
    gl_FragColor = vec4(c * light + vec3(Specular(vUv) * 0.25 * pow(max(light - LAmbient, 0.0), 8.0)), 1.0);
  }
}

fragment ShadedVertexFS {
  in vec2 vUv; in vec3 vNormal; in vec3 vPos;
  void main() {
    vec3 c = SurfaceColor(vUv, vUv * 16.0);
    gl_FragColor = vec4(c * Lambert(normalize(vNormal)), 1.0);
  }
}

fragment SkyFS {
  in vec2 vUv; in vec3 vNormal; in vec3 vPos;
  void main() {
    vec3 n = StoredNormal(vUv);
    vec3 sky = mix(vec3(0.35, 0.3, 0.25), vec3(0.75, 0.85, 1.0), n.y * 0.5 + 0.5);
    gl_FragColor = vec4(SurfaceColor(vUv, vUv * 16.0) * (sky * LDiffuse + LAmbient), 1.0);
  }
}

fragment SkyVertexFS {
  in vec2 vUv; in vec3 vNormal; in vec3 vPos;
  void main() {
    vec3 n = normalize(vNormal);
    vec3 sky = mix(vec3(0.35, 0.3, 0.25), vec3(0.75, 0.85, 1.0), n.y * 0.5 + 0.5);
    gl_FragColor = vec4(SurfaceColor(vUv, vUv * 16.0) * (sky * LDiffuse + LAmbient), 1.0);
  }
}

fragment LowFS {
  in vec2 vUv; in vec3 vNormal; in vec3 vPos;
  void main() {
    float light = Lambert(StoredNormal(vUv)) * 0.5 + 0.5;
    gl_FragColor = vec4(SurfaceColor(vUv, vUv * 16.0) * light, 1.0);
  }
}

fragment LowVertexFS {
  in vec2 vUv; in vec3 vNormal; in vec3 vPos;
  void main() {
    float light = Lambert(normalize(vNormal)) * 0.5 + 0.5;
    gl_FragColor = vec4(SurfaceColor(vUv, vUv * 16.0) * light, 1.0);
  }
}

fragment NoShadeFS {
  in vec2 vUv; in vec3 vNormal; in vec3 vPos;
  void main() { gl_FragColor = vec4(SurfaceColor(vUv, vUv * 16.0), 1.0); }
}

fragment SpecularFS {
  in vec2 vUv; in vec3 vNormal; in vec3 vPos;
  void main() { gl_FragColor = vec4(vec3(Specular(vUv)), 1.0); }
}

fragment ReliefFS {
  in vec2 vUv; in vec3 vNormal; in vec3 vPos;
  void main() { gl_FragColor = vec4(vec3(0.8) * Lambert(StoredNormal(vUv)), 1.0); }
}

fragment ReliefVertexFS {
  in vec2 vUv; in vec3 vNormal; in vec3 vPos;
  void main() { gl_FragColor = vec4(vec3(0.8) * Lambert(normalize(vNormal)), 1.0); }
}

fragment WireFS {
  in vec2 vUv; in vec3 vNormal; in vec3 vPos;
  void main() { gl_FragColor = vec4(1.0, 1.0, 0.0, 1.0); }
}

// Texture-space passes: a vertex (format 15) sits at its texture position, V upwards; COLOR0 is the
// colour word with the coverage as alpha, COLOR1 the packed normal with the specular as alpha.
vertex TexelVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec4 COLOR1;
  in vec2 TEXCOORD0;
  out vec4 vColor;
  out vec4 vNormal;
  void main() {
    gl_Position = vec4(TEXCOORD0.x * 2.0 - 1.0, TEXCOORD0.y * 2.0 - 1.0, 0.0, 1.0);
    vColor = COLOR0;
    vNormal = COLOR1;
  }
}

fragment TexelColorFS {
  in vec4 vColor; in vec4 vNormal;
  void main() { gl_FragColor = vColor; }
}

fragment TexelNormalFS {
  in vec4 vColor; in vec4 vNormal;
  void main() { gl_FragColor = vNormal; }
}

// Both at once: the normal into the first target, the colour into the second.
fragment TexelBothFS {
  in vec4 vColor; in vec4 vNormal;
  void main() {
    gl_FragData[0] = vNormal;
    gl_FragData[1] = vColor;
  }
}
