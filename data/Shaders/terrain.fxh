// The ground's patches (Vertex2t: position, colour, texture set 0): the stage-0 ground texture times the
// vertex colour. Included by the terrain effects.

mat4 WorldViewProjTM;
mat4 WorldViewTM;

sampler2D Ground : stage 0 { AddressU = Wrap; AddressV = Wrap; MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; };

vertex GroundVS {
  in vec4 POSITION0;
  in vec4 COLOR0;
  in vec2 TEXCOORD0;
  out vec4 vColor;
  out vec2 vUV;
  out vec4 vView;
  void main() {
    gl_Position = vec4(POSITION0.xyz, 1.0) * WorldViewProjTM;
    vView = vec4(POSITION0.xyz, 1.0) * WorldViewTM;
    vColor = COLOR0;
    vUV = TEXCOORD0;
  }
}
