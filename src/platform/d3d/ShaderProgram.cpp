/*
 * Turns a pair of GLSL sources into a linked OpenGL program that follows Direct3D conventions.
 * Build wraps the vertex source so that a generated main() runs the caller's and then converts its
 * position, and afterwards asks the linked program for its inputs and uniforms and stores their
 * locations. The lookups read those tables without calling OpenGL. ApplyConventions fills the two
 * uniforms that the wrapper added, so it needs a successful Build and the program in use.
 */
#include "platform/d3d/ShaderProgram.h"

#include <cstdlib>
#include <cstring>

namespace platform::d3d {

namespace {

// The position in this table is the usage number, which is also the first index of attributes_;
// reordering it would feed inputs from the wrong vertex elements.
const char* const kUsageNames[14] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",   "PSIZE",
                                     "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                     "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};

// The #define renames the caller's main() so the epilogue can supply the real one; #line makes
// compiler messages count from the caller's own first line.
const char* const kVertexPrologue =
    "#version 330 compatibility\n"
    "uniform vec4 mv_PixelOffset;\n"
    "uniform vec4 mv_ClipPlanes[6];\n"
    "out float gl_ClipDistance[6];\n"
    "#define main mv_UserMain\n"
    "#line 1\n";

// Direct3D clip space to OpenGL's: rows of memory are rows of OpenGL, so y flips; Direct3D puts pixel
// centres on integer coordinates, OpenGL half a pixel further, so geometry moves by half a pixel.
const char* const kVertexEpilogue =
    "\n#undef main\n"
    "void main() {\n"
    "  mv_UserMain();\n"
    "  vec4 p = gl_Position;\n"
    "  for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(mv_ClipPlanes[i], p);\n"
    "  gl_Position = vec4(p.x + mv_PixelOffset.x * p.w, -p.y + mv_PixelOffset.y * p.w, p.z, p.w);\n"
    "}\n";

const char* const kFragmentPrologue =
    "#version 330 compatibility\n"
    "#line 1\n";

GLuint Compile(GLenum stage, const std::string& source, std::string* log) {
  GLuint s = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // One byte at least, so there is a buffer even when the driver reports no log.
    std::string text2(static_cast<size_t>(len > 0 ? len : 1), '\0');
    glGetShaderInfoLog(s, len, nullptr, text2.data());
    if (log) *log += (stage == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + std::string(text2.c_str());
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// "TEXCOORD3" -> usage 5, index 3.
bool ParseSemantic(const char* name, int* usage, int* index) {
  for (int u = 0; u < 14; ++u) {
    size_t n = std::strlen(kUsageNames[u]);
    if (std::strncmp(name, kUsageNames[u], n) != 0) continue;
    const char* rest = name + n;
    // A digit must follow at once: this is how "POSITIONT0" fails against "POSITION" and goes on
    // to match its own entry.
    if (*rest < '0' || *rest > '9') continue;
    char* end = nullptr;
    long i = std::strtol(rest, &end, 10);
    // Trailing characters are refused, and the limit of 15 keeps the index inside the 16 columns
    // of attributes_.
    if (*end || i < 0 || i > 15) continue;
    *usage = u;
    *index = static_cast<int>(i);
    return true;
  }
  return false;
}

}  // namespace

const char* UsageName(BYTE usage) { return usage < 14 ? kUsageNames[usage] : nullptr; }

ShaderProgram::~ShaderProgram() {
  if (program_) glDeleteProgram(program_);
}

bool ShaderProgram::Build(const std::string& vertexSource, const std::string& fragmentSource, std::string* log) {
  if (program_) glDeleteProgram(program_);
  program_ = 0;
  uniforms_.clear();
  for (auto& row : attributes_)
    for (GLint& a : row) a = -1;
  if (log) log->clear();

  // Both stages are compiled even if the first fails, so the log carries the errors of both.
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertexPrologue + vertexSource + kVertexEpilogue, log);
  GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentPrologue + fragmentSource, log);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // The shaders are still attached, so OpenGL only marks them here and frees them along with the
  // program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::string text(static_cast<size_t>(len > 0 ? len : 1), '\0');
    glGetProgramInfoLog(p, len, nullptr, text.data());
    if (log) *log += "link: " + std::string(text.c_str());
    glDeleteProgram(p);
    return false;
  }
  program_ = p;

  GLint count = 0;
  glGetProgramiv(p, GL_ACTIVE_ATTRIBUTES, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[128];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveAttrib(p, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type, name);
    int usage, index;
    // Built-in inputs and other names that are not a usage plus index are passed over; their slots
    // stay -1.
    if (ParseSemantic(name, &usage, &index)) attributes_[usage][index] = glGetAttribLocation(p, name);
  }
  glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    Uniform u;
    glGetActiveUniform(p, static_cast<GLuint>(i), sizeof(name), nullptr, &u.size, &u.type, name);
    u.location = glGetUniformLocation(p, name);
    std::string n = name;
    // OpenGL reports an array as "name[0]"; the suffix goes so that Location finds it by its plain
    // name.
    if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
    // Built-in uniforms and the wrapper's own are kept out of the list callers see.
    if (n.compare(0, 3, "mv_") == 0 || n.compare(0, 3, "gl_") == 0) continue;
    u.name = n;
    uniforms_.push_back(u);
  }
  pixelOffset_ = glGetUniformLocation(p, "mv_PixelOffset");
  clipPlanes_ = glGetUniformLocation(p, "mv_ClipPlanes");
  return true;
}

GLint ShaderProgram::Location(const std::string& name) const {
  for (const Uniform& u : uniforms_)
    if (u.name == name) return u.location;
  return -1;
}

GLint ShaderProgram::AttributeLocation(BYTE usage, BYTE usageIndex) const {
  if (usage >= 14 || usageIndex >= 16) return -1;
  return attributes_[usage][usageIndex];
}

void ShaderProgram::ApplyConventions(float viewportWidth, float viewportHeight, const float planes[][4]) {
  // Clip space is 2 units wide, so half a pixel is 1/width: for 800 pixels, 0.00125. The shader
  // multiplies it by w so that it survives the perspective divide.
  if (pixelOffset_ >= 0)
    glUniform4f(pixelOffset_, viewportWidth > 0 ? 1.0f / viewportWidth : 0.0f,
                viewportHeight > 0 ? 1.0f / viewportHeight : 0.0f, 0.0f, 0.0f);
  // Reads 24 floats, so `planes` must have six rows; an all-zero row gives distance 0, which clips
  // nothing.
  if (clipPlanes_ >= 0) glUniform4fv(clipPlanes_, 6, &planes[0][0]);
}

}  // namespace platform::d3d
