// The effect file format: a small reader for top-level declarations, with GLSL code blocks taken as raw
// text (braces counted, comments skipped). Includes are read where they stand, at most kMaxIncludeDepth
// deep. Every count and index of the text is checked before it is used: bad input fails with a message,
// never with a crash.
#include <strings.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/d3d/EffectFormat.h"

namespace platform::d3d {

namespace {

// Turns effect text into an EffectDescription in one forward walk followed by a check of names.
// ParseEffect starts one Parser, which gives each source text its own Lexer and adds what it reads
// to a single shared description, so names are checked for duplicates across included files too.
// Handlers return false on failure and Parser::error keeps the first message, so a caller only has
// to pass the false upwards. References between declarations are checked by Resolve after the
// walk, because a name may be used before it is declared. A failed parse hands back an empty
// description.
constexpr int kMaxIncludeDepth = 16;
// Also bounds an initialiser: NumberList stops past 4096 * 16 = 65536 values, which is room for
// the largest array of 16-component elements.
constexpr UINT kMaxArrayElements = 4096;

// Copies the bits through memcpy because reading a float through an integer pointer would break
// the aliasing rules. 1.0f gives 0x3F800000.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// State names, value names and true/false are compared this way. Type names and the keywords
// technique, pass, vertex, fragment, common, stage and include need their exact case.
bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// ---- Value names ----

struct Named {
  const char* name;
  DWORD value;
};

// The numbers in these tables are Direct3D's own enumerator values, since they are stored as the
// state's value without further mapping.
const Named kCompare[] = {{"Never", 1}, {"Less", 2},    {"Equal", 3},        {"LessEqual", 4},
                          {"Greater", 5}, {"NotEqual", 6}, {"GreaterEqual", 7}, {"Always", 8}};
const Named kBlend[] = {{"Zero", 1},         {"One", 2},           {"SrcColor", 3},        {"InvSrcColor", 4},
                        {"SrcAlpha", 5},     {"InvSrcAlpha", 6},   {"DestAlpha", 7},       {"InvDestAlpha", 8},
                        {"DestColor", 9},    {"InvDestColor", 10}, {"SrcAlphaSat", 11},    {"BothSrcAlpha", 12},
                        {"BothInvSrcAlpha", 13}, {"BlendFactor", 14}, {"InvBlendFactor", 15}};
const Named kBlendOp[] = {{"Add", 1}, {"Subtract", 2}, {"RevSubtract", 3}, {"Min", 4}, {"Max", 5}};
const Named kCull[] = {{"None", 1}, {"CW", 2}, {"CCW", 3}};
const Named kFill[] = {{"Point", 1}, {"Wireframe", 2}, {"Solid", 3}};
const Named kShade[] = {{"Flat", 1}, {"Gouraud", 2}};
const Named kStencilOp[] = {{"Keep", 1},    {"Zero", 2},   {"Replace", 3}, {"IncrSat", 4},
                            {"DecrSat", 5}, {"Invert", 6}, {"Incr", 7},    {"Decr", 8}};
// These are bits, not alternatives: StateValue ORs them together, so Red | Blue gives 1 | 4 = 5.
const Named kColorMask[] = {{"Red", 1}, {"Green", 2}, {"Blue", 4}, {"Alpha", 8}};
// None is 0 here, so a lookup has to report a miss by a null pointer and not by a zero value.
const Named kFilter[] = {{"None", 0}, {"Point", 1}, {"Linear", 2}, {"Anisotropic", 3}};
const Named kAddress[] = {{"Wrap", 1}, {"Mirror", 2}, {"Clamp", 3}, {"Border", 4}, {"MirrorOnce", 5}};

// Picks the name table that StateValue searches. Bool, Int and Float have no table, so the only
// words they accept are true and false.
enum class ValueKind { Bool, Int, Float, Compare, Blend, BlendOp, Cull, Fill, Shade, StencilOp, ColorMask, Filter, Address };

struct StateName {
  const char* name;
  // A plain DWORD lets one struct serve render states and sampler states; Pass and SamplerBlock
  // cast it back to the enumeration they need.
  DWORD state;
  ValueKind kind;
};

// The render states a pass may set; a name not listed here fails the parse. To accept another
// state, add a row with the kind that decides how its value is read and stored.
const StateName kRenderStates[] = {
    {"ZEnable", D3DRS_ZENABLE, ValueKind::Bool},
    {"ZWriteEnable", D3DRS_ZWRITEENABLE, ValueKind::Bool},
    {"ZFunc", D3DRS_ZFUNC, ValueKind::Compare},
    {"AlphaTestEnable", D3DRS_ALPHATESTENABLE, ValueKind::Bool},
    {"AlphaRef", D3DRS_ALPHAREF, ValueKind::Int},
    {"AlphaFunc", D3DRS_ALPHAFUNC, ValueKind::Compare},
    {"AlphaBlendEnable", D3DRS_ALPHABLENDENABLE, ValueKind::Bool},
    {"SrcBlend", D3DRS_SRCBLEND, ValueKind::Blend},
    {"DestBlend", D3DRS_DESTBLEND, ValueKind::Blend},
    {"BlendOp", D3DRS_BLENDOP, ValueKind::BlendOp},
    {"SeparateAlphaBlendEnable", D3DRS_SEPARATEALPHABLENDENABLE, ValueKind::Bool},
    {"SrcBlendAlpha", D3DRS_SRCBLENDALPHA, ValueKind::Blend},
    {"DestBlendAlpha", D3DRS_DESTBLENDALPHA, ValueKind::Blend},
    {"BlendOpAlpha", D3DRS_BLENDOPALPHA, ValueKind::BlendOp},
    {"CullMode", D3DRS_CULLMODE, ValueKind::Cull},
    {"FillMode", D3DRS_FILLMODE, ValueKind::Fill},
    {"ShadeMode", D3DRS_SHADEMODE, ValueKind::Shade},
    {"DitherEnable", D3DRS_DITHERENABLE, ValueKind::Bool},
    {"StencilEnable", D3DRS_STENCILENABLE, ValueKind::Bool},
    {"StencilFunc", D3DRS_STENCILFUNC, ValueKind::Compare},
    {"StencilRef", D3DRS_STENCILREF, ValueKind::Int},
    {"StencilMask", D3DRS_STENCILMASK, ValueKind::Int},
    {"StencilWriteMask", D3DRS_STENCILWRITEMASK, ValueKind::Int},
    {"StencilFail", D3DRS_STENCILFAIL, ValueKind::StencilOp},
    {"StencilZFail", D3DRS_STENCILZFAIL, ValueKind::StencilOp},
    {"StencilPass", D3DRS_STENCILPASS, ValueKind::StencilOp},
    {"TwoSidedStencilMode", D3DRS_TWOSIDEDSTENCILMODE, ValueKind::Bool},
    {"CCW_StencilFunc", D3DRS_CCW_STENCILFUNC, ValueKind::Compare},
    {"CCW_StencilFail", D3DRS_CCW_STENCILFAIL, ValueKind::StencilOp},
    {"CCW_StencilZFail", D3DRS_CCW_STENCILZFAIL, ValueKind::StencilOp},
    {"CCW_StencilPass", D3DRS_CCW_STENCILPASS, ValueKind::StencilOp},
    {"ColorWriteEnable", D3DRS_COLORWRITEENABLE, ValueKind::ColorMask},
    {"ScissorTestEnable", D3DRS_SCISSORTESTENABLE, ValueKind::Bool},
    {"DepthBias", D3DRS_DEPTHBIAS, ValueKind::Float},
    {"SlopeScaleDepthBias", D3DRS_SLOPESCALEDEPTHBIAS, ValueKind::Float},
    {"PointSize", D3DRS_POINTSIZE, ValueKind::Float},
    {"TextureFactor", D3DRS_TEXTUREFACTOR, ValueKind::Int},
    {"BlendFactor", D3DRS_BLENDFACTOR, ValueKind::Int},
    {"FogEnable", D3DRS_FOGENABLE, ValueKind::Bool},
    {"Lighting", D3DRS_LIGHTING, ValueKind::Bool},
    {"MultiSampleAntialias", D3DRS_MULTISAMPLEANTIALIAS, ValueKind::Bool},
    {"AntialiasedLineEnable", D3DRS_ANTIALIASEDLINEENABLE, ValueKind::Bool},
    {"ClipPlaneEnable", D3DRS_CLIPPLANEENABLE, ValueKind::Int},
};

// The sampler states a sampler block may set. Texture is not among them because SamplerBlock
// handles it before this table is searched.
const StateName kSamplerStates[] = {
    {"AddressU", D3DSAMP_ADDRESSU, ValueKind::Address},   {"AddressV", D3DSAMP_ADDRESSV, ValueKind::Address},
    {"AddressW", D3DSAMP_ADDRESSW, ValueKind::Address},   {"BorderColor", D3DSAMP_BORDERCOLOR, ValueKind::Int},
    {"MagFilter", D3DSAMP_MAGFILTER, ValueKind::Filter},  {"MinFilter", D3DSAMP_MINFILTER, ValueKind::Filter},
    {"MipFilter", D3DSAMP_MIPFILTER, ValueKind::Filter},  {"MipMapLodBias", D3DSAMP_MIPMAPLODBIAS, ValueKind::Float},
    {"MaxMipLevel", D3DSAMP_MAXMIPLEVEL, ValueKind::Int}, {"MaxAnisotropy", D3DSAMP_MAXANISOTROPY, ValueKind::Int},
};

// The array is taken by reference so that its length is deduced, and a new row needs no count
// changed elsewhere.
template <size_t N>
const Named* FindNamed(const Named (&table)[N], const std::string& name) {
  for (const Named& n : table)
    if (SameText(name, n.name)) return &n;
  return nullptr;
}

template <size_t N>
const StateName* FindState(const StateName (&table)[N], const std::string& name) {
  for (const StateName& s : table)
    if (SameText(name, s.name)) return &s;
  return nullptr;
}

// ---- Parameter types ----

struct TypeInfo {
  const char* keyword;
  D3DXPARAMETER_CLASS cls;
  D3DXPARAMETER_TYPE type;
  // Both are 0 for textures, samplers and strings, which makes Slots() 0 and leaves their value
  // vector empty.
  UINT rows, columns;
  // Null for textures and strings, which GlslTypeName then reports as having no GLSL name.
  const char* glsl;
};

// A vector is one row of N columns. The combination of class, type, rows and columns must stay
// unique, since GlslTypeName finds the row again from those four alone.
const TypeInfo kTypes[] = {
    {"bool", D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, "bool"},
    {"int", D3DXPC_SCALAR, D3DXPT_INT, 1, 1, "int"},
    {"float", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, "float"},
    {"vec2", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 2, "vec2"},
    {"vec3", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 3, "vec3"},
    {"vec4", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, "vec4"},
    {"ivec2", D3DXPC_VECTOR, D3DXPT_INT, 1, 2, "ivec2"},
    {"ivec3", D3DXPC_VECTOR, D3DXPT_INT, 1, 3, "ivec3"},
    {"ivec4", D3DXPC_VECTOR, D3DXPT_INT, 1, 4, "ivec4"},
    {"bvec2", D3DXPC_VECTOR, D3DXPT_BOOL, 1, 2, "bvec2"},
    {"bvec3", D3DXPC_VECTOR, D3DXPT_BOOL, 1, 3, "bvec3"},
    {"bvec4", D3DXPC_VECTOR, D3DXPT_BOOL, 1, 4, "bvec4"},
    {"mat2", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 2, 2, "mat2"},
    {"mat3", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 3, 3, "mat3"},
    {"mat4", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 4, "mat4"},
    {"texture", D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0, nullptr},
    {"texture2D", D3DXPC_OBJECT, D3DXPT_TEXTURE2D, 0, 0, nullptr},
    {"texture3D", D3DXPC_OBJECT, D3DXPT_TEXTURE3D, 0, 0, nullptr},
    {"textureCube", D3DXPC_OBJECT, D3DXPT_TEXTURECUBE, 0, 0, nullptr},
    {"sampler2D", D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 0, 0, "sampler2D"},
    {"sampler3D", D3DXPC_OBJECT, D3DXPT_SAMPLER3D, 0, 0, "sampler3D"},
    {"samplerCube", D3DXPC_OBJECT, D3DXPT_SAMPLERCUBE, 0, 0, "samplerCube"},
    {"string", D3DXPC_OBJECT, D3DXPT_STRING, 0, 0, nullptr},
};

// The returned pointer refers to the static table, so it stays valid for as long as the program
// runs.
const TypeInfo* FindType(const std::string& keyword) {
  for (const TypeInfo& t : kTypes)
    if (keyword == t.keyword) return &t;
  return nullptr;
}

// ---- Lexer ----

struct Token {
  // End is the default kind, so a Token left untouched by Next means the text has run out.
  enum Kind { End, Ident, Number, String, Punct };
  Kind kind = End;
  // Holds a string without its quotes and with escapes resolved, and a number without its sign or
  // f suffix.
  std::string text;
  int line = 1;
  // The kind is tested as well, so a quoted "{" is not mistaken for an opening brace.
  bool Is(char c) const { return kind == Punct && text.size() == 1 && text[0] == c; }
  bool IsWord(const char* w) const { return kind == Ident && text == w; }
  // true and false in any letter case.
  bool IsBool() const { return kind == Ident && (SameText(text, "true") || SameText(text, "false")); }
};

// Reads tokens on demand from a position and a line count that move together. CaptureBlock
// continues from the same position, so it has to be called directly after Next has returned the
// opening brace.
class Lexer {
 public:
  Lexer(const std::string& text, const std::string& source) : text_(text), source_(source) {}

  const std::string& Source() const { return source_; }
  int Line() const { return line_; }

  // Runs Next and then rewinds. The line has to be restored with the position, or newlines skipped
  // by the peek would be counted again by the following Next.
  Token Peek() {
    size_t p = pos_;
    int l = line_;
    Token t = Next();
    pos_ = p;
    line_ = l;
    return t;
  }

  Token Next() {
    SkipSpace();
    Token t;
    // Taken after the space is skipped, so an error names the line where the token begins and not
    // where the previous one ended.
    t.line = line_;
    if (pos_ >= text_.size()) return t;
    char c = text_[pos_];
    // The character functions are undefined for negative values, which a plain char above 127 can
    // be, hence the casts to unsigned char here and below.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t b = pos_;
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) ++pos_;
      t.kind = Token::Ident;
      t.text = text_.substr(b, pos_ - b);
      return t;
    }
    // A point starts a number only when a digit follows, as in .5. A leading sign is not part of
    // the token; Parser::Number reads it separately.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && pos_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1])))) {
      size_t b = pos_;
      if (c == '0' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
        pos_ += 2;
        while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      } else {
        // The scan is loose and leaves judgement to Parser::Number: 1.2.3 becomes one token here
        // and is refused there as a bad number.
        while (pos_ < text_.size()) {
          char d = text_[pos_];
          if (std::isdigit(static_cast<unsigned char>(d)) || d == '.') {
            ++pos_;
          } else if ((d == 'e' || d == 'E') && pos_ + 1 < text_.size()) {
            ++pos_;
            // The sign belongs to the exponent, so 1e-3 is one token and not a number followed by
            // a minus.
            if (text_[pos_] == '+' || text_[pos_] == '-') ++pos_;
          } else {
            break;
          }
        }
      }
      t.kind = Token::Number;
      t.text = text_.substr(b, pos_ - b);
      // A float suffix as in C.
      if (pos_ < text_.size() && (text_[pos_] == 'f' || text_[pos_] == 'F')) ++pos_;
      return t;
    }
    if (c == '"') {
      ++pos_;
      t.kind = Token::String;
      while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n') {
        // The character after a backslash is taken as it is: \" gives a quote and \n gives the
        // letter n. A backslash at the end of a line does not continue the text.
        if (text_[pos_] == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] != '\n') ++pos_;
        t.text += text_[pos_++];
      }
      if (pos_ >= text_.size() || text_[pos_] != '"') {
        t.kind = Token::Punct;  // reported by the caller as an unterminated text
        t.text = "\"";
        return t;
      }
      ++pos_;
      return t;
    }
    t.kind = Token::Punct;
    // Punctuation is a single byte, so a multi-byte character outside a string arrives as several
    // tokens.
    t.text = std::string(1, c);
    ++pos_;
    return t;
  }

  // After a '{': the raw text up to the matching '}', which is consumed. False when it never closes.
  bool CaptureBlock(std::string* out, int* firstLine) {
    *firstLine = line_;
    size_t b = pos_;
    // Starts at 1 because the opening brace has already been read. In "{ a { b } c }" it goes to 2
    // at the inner brace, back to 1, and to 0 at the end.
    int depth = 1;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
        // Comments are stepped over so that a brace inside one does not change the depth, but they
        // stay in the captured text.
        pos_ += 2;
        while (pos_ < text_.size() && !(text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')) {
          if (text_[pos_] == '\n') ++line_;
          ++pos_;
        }
        // A comment that runs to the end of the text hides any closing brace, so the block counts
        // as unclosed.
        if (pos_ >= text_.size()) return false;
        pos_ += 2;
      } else if (c == '{') {
        ++depth;
        ++pos_;
      } else if (c == '}') {
        if (--depth == 0) {
          *out = text_.substr(b, pos_ - b);
          ++pos_;
          return true;
        }
        ++pos_;
      } else {
        ++pos_;
      }
    }
    return false;
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
        pos_ += 2;
        while (pos_ + 1 < text_.size() && !(text_[pos_] == '*' && text_[pos_ + 1] == '/')) {
          if (text_[pos_] == '\n') ++line_;
          ++pos_;
        }
        // When the comment never closes, the loop stops at the last character and adding 2 would
        // pass the end. The limit keeps pos_ valid, and the rest of the text counts as comment.
        pos_ = std::min(pos_ + 2, text_.size());
      } else {
        break;
      }
    }
  }

  // Not a copy: the string passed in must outlive the Lexer.
  const std::string& text_;
  std::string source_;
  size_t pos_ = 0;
  int line_ = 1;
};

// ---- Parser ----

class Parser {
 public:
  Parser(const EffectIncludeReader& include, EffectDescription* out) : include_(include), out_(out) {}

  // Runs once for the main text and again, nested, for each #include. It returns true only when
  // the text ends between declarations; the first failing one stops it.
  bool ParseSource(const std::string& text, const std::string& source, int depth) {
    Lexer lex(text, source);
    for (;;) {
      Token t = lex.Next();
      if (t.kind == Token::End) return true;
      // Each handler is entered with its first token already consumed and reads through its own
      // end. Stray semicolons are accepted, so a code block may be followed by one.
      bool ok;
      if (t.Is('#'))
        ok = Directive(lex, depth);
      else if (t.IsWord("technique"))
        ok = Technique(lex);
      else if (t.IsWord("vertex") || t.IsWord("fragment") || t.IsWord("common"))
        ok = Code(lex, t);
      else if (t.kind == Token::Ident && FindType(t.text))
        ok = Parameter(lex, *FindType(t.text), &out_->parameters, false);
      else if (t.Is(';'))
        ok = true;
      else
        ok = Fail(&lex, t.line, "unexpected '" + t.text + "' at the top level");
      if (!ok) return false;
    }
  }

  // Checks made once every file is read: names a pass or a sampler refers to.
  bool Resolve() {
    for (const EffectParameter& p : out_->parameters) {
      // A sampler without a texture name is left to use whatever its stage holds, so there is
      // nothing to look up.
      if (!p.IsSampler() || p.texture.empty()) continue;
      const EffectParameter* t = FindParameter(p.texture);
      if (!t || !t->IsTexture())
        return Fail(nullptr, 0, "sampler " + p.name + " binds " + p.texture + ", which is not a texture parameter");
    }
    for (const EffectTechnique& t : out_->techniques)
      for (const EffectPass& p : t.passes) {
        // A pass with neither shader uses the fixed-function pipeline; comparing the two empty()
        // results catches the case where just one is named.
        if (p.vertexShader.empty() != p.fragmentShader.empty())
          return Fail(nullptr, 0, "pass " + p.name + " of technique " + t.name +
                                      " needs both a vertex and a fragment shader, or neither");
        if (!p.vertexShader.empty() && !out_->FindCode(EffectCode::Vertex, p.vertexShader))
          return Fail(nullptr, 0, "pass " + p.name + " of technique " + t.name + ": no vertex block " + p.vertexShader);
        if (!p.fragmentShader.empty() && !out_->FindCode(EffectCode::Fragment, p.fragmentShader))
          return Fail(nullptr, 0,
                      "pass " + p.name + " of technique " + t.name + ": no fragment block " + p.fragmentShader);
      }
    return true;
  }

  std::string error;

 private:
  // Returns false so that a caller can report and leave in one statement. A null lexer is for
  // errors found after reading, when no line is known.
  bool Fail(Lexer* lex, int line, const std::string& message) {
    // The first message wins, so an error found inside an included file is not replaced while the
    // failure travels outwards.
    if (error.empty())
      error = lex ? lex->Source() + "(" + std::to_string(line) + "): error: " + message : "error: " + message;
    return false;
  }

  // The token is consumed even when it is the wrong one, which does no harm because a mismatch
  // ends the parse.
  bool Expect(Lexer& lex, char c, const std::string& where) {
    Token t = lex.Next();
    if (t.Is(c)) return true;
    return Fail(&lex, t.line, std::string("expected '") + c + "' " + where + (t.kind == Token::End ? " before the end" : ", found '" + t.text + "'"));
  }

  bool ExpectIdent(Lexer& lex, Token* t, const std::string& what) {
    *t = lex.Next();
    if (t->kind == Token::Ident) return true;
    return Fail(&lex, t->line, "expected " + what);
  }

  const EffectParameter* FindParameter(const std::string& name) const {
    for (const EffectParameter& p : out_->parameters)
      if (p.name == name) return &p;
    return nullptr;
  }

  // Comparing from position 0 works for names shorter than three characters too: they simply do
  // not match. GLSL reserves the gl_ prefix for itself.
  static bool ReservedName(const std::string& name) {
    return name.compare(0, 3, "mv_") == 0 || name.compare(0, 3, "gl_") == 0;
  }

  bool Directive(Lexer& lex, int depth) {
    Token d = lex.Next();
    if (!d.IsWord("include")) return Fail(&lex, d.line, "unknown directive '#" + d.text + "'");
    Token name = lex.Next();
    if (name.kind != Token::String || name.text.empty())
      return Fail(&lex, name.line, "#include needs a file name in double quotes");
    // The main text has depth 0, so 16 levels of includes are allowed below it. This is also what
    // stops a file that includes itself.
    if (depth + 1 > kMaxIncludeDepth) return Fail(&lex, name.line, "includes nested too deep at " + name.text);
    std::string text;
    // An empty reader is tested first because calling an empty std::function throws.
    if (!include_ || !include_(name.text, &text)) return Fail(&lex, name.line, "cannot open include file " + name.text);
    // The included text is parsed in place, before the rest of the including file. The local
    // string lives until the nested call returns, as its Lexer requires. Including a file twice
    // parses it twice, so a named declaration in it then fails as a duplicate.
    return ParseSource(text, name.text, depth + 1);
  }

  bool Code(Lexer& lex, const Token& kind) {
    EffectCode code;
    code.kind = kind.text == "vertex" ? EffectCode::Vertex : kind.text == "fragment" ? EffectCode::Fragment : EffectCode::Common;
    code.source = lex.Source();
    // Common blocks have no name and may occur several times. A vertex and a fragment block may
    // share a name, since FindCode compares the kind as well.
    if (code.kind != EffectCode::Common) {
      Token name;
      if (!ExpectIdent(lex, &name, "the name of the " + kind.text + " block")) return false;
      if (out_->FindCode(code.kind, name.text))
        return Fail(&lex, name.line, kind.text + " block " + name.text + " is defined twice");
      code.name = name.text;
    }
    if (!Expect(lex, '{', "to open the " + kind.text + " block")) return false;
    // Remembered before the capture, which moves the line count on to the end of the text when the
    // block is not closed; the error should point at the opening.
    int start = lex.Line();
    if (!lex.CaptureBlock(&code.text, &code.line)) return Fail(&lex, start, "the " + kind.text + " block is not closed");
    out_->code.push_back(std::move(code));
    return true;
  }

  // One number, with an optional sign; true/false as 1/0.
  bool Number(Lexer& lex, double* value, bool* isInteger) {
    Token t = lex.Next();
    // The sign is a separate token, so a space may stand between it and the digits.
    double sign = 1.0;
    if (t.Is('-') || t.Is('+')) {
      if (t.Is('-')) sign = -1.0;
      t = lex.Next();
    }
    *isInteger = true;
    if (t.IsBool()) {
      *value = SameText(t.text, "true") ? 1.0 : 0.0;
      return true;
    }
    if (t.kind != Token::Number) return Fail(&lex, t.line, "expected a number, found '" + t.text + "'");
    const char* b = t.text.data();
    const char* e = b + t.text.size();
    // A bare 0x has length 2 and falls through to the decimal branch, where only its 0 is read and
    // the leftover x makes it a bad number.
    if (t.text.size() > 2 && (t.text[1] == 'x' || t.text[1] == 'X')) {
      uint64_t u = 0;
      auto r = std::from_chars(b + 2, e, u, 16);
      // Hexadecimal values are limited to 32 bits, which a double holds exactly, so colours such
      // as 0xFF00FF00 lose nothing on the way.
      if (r.ec != std::errc() || r.ptr != e || u > 0xFFFFFFFFull) return Fail(&lex, t.line, "bad number " + t.text);
      *value = sign * static_cast<double>(u);
      return true;
    }
    double d = 0;
    // from_chars ignores the locale, so the decimal separator is a point on any system. Whether
    // the number is whole is judged by its spelling: 2 is, but 2.0 and 2e0 are not, so those are
    // refused as an array size or stage.
    auto r = std::from_chars(b, e, d);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(d)) return Fail(&lex, t.line, "bad number " + t.text);
    *isInteger = t.text.find_first_of(".eE") == std::string::npos;
    *value = sign * d;
    return true;
  }

  // Numbers of an initialiser: a single value, a brace list (nested braces flattened) or TYPE(list).
  bool NumberList(Lexer& lex, std::vector<double>* values, int depth = 0) {
    Token t = lex.Peek();
    if (t.Is('{')) {
      // The outermost list has depth 0, so four levels of braces are accepted and a fifth fails.
      // This bounds the recursion on hostile or broken input.
      if (depth >= 4) return Fail(&lex, t.line, "lists of values nested too deep");
      lex.Next();
      // An empty list adds no values here; the count check in Initialiser refuses it if nothing
      // else supplies them.
      if (lex.Peek().Is('}')) {
        lex.Next();
        return true;
      }
      for (;;) {
        if (!NumberList(lex, values, depth + 1)) return false;
        Token s = lex.Next();
        if (s.Is('}')) return true;
        if (!s.Is(',')) return Fail(&lex, s.line, "expected ',' or '}' in a list of values");
        if (values->size() > kMaxArrayElements * 16) return Fail(&lex, s.line, "too many values");
      }
    }
    // The type name only introduces the group: its numbers are appended to the same flat list, and
    // Initialiser compares the total with what the parameter needs. true and false are not type
    // names and go on to Number.
    if (t.kind == Token::Ident && FindType(t.text)) {
      lex.Next();
      if (!Expect(lex, '(', "after " + t.text)) return false;
      for (;;) {
        double v;
        bool integer;
        if (!Number(lex, &v, &integer)) return false;
        values->push_back(v);
        Token s = lex.Next();
        if (s.Is(')')) return true;
        if (!s.Is(',')) return Fail(&lex, s.line, "expected ',' or ')' in " + t.text + "(...)");
        if (values->size() > 16) return Fail(&lex, s.line, "too many values in " + t.text + "(...)");
      }
    }
    double v;
    bool integer;
    if (!Number(lex, &v, &integer)) return false;
    values->push_back(v);
    return true;
  }

  bool Initialiser(Lexer& lex, EffectParameter* p, int line) {
    if (p->type == D3DXPT_STRING) {
      Token s = lex.Next();
      if (s.kind != Token::String) return Fail(&lex, s.line, "the value of string " + p->name + " must be a text in double quotes");
      p->text = s.text;
      return true;
    }
    if (!p->Numeric()) return Fail(&lex, line, p->name + " cannot have a value");
    std::vector<double> values;
    if (!NumberList(lex, &values)) return false;
    UINT slots = p->Slots();
    // One value fills the whole parameter: vec4 v = 1 gives 1, 1, 1, 1. For a matrix this sets
    // each component, unlike GLSL's mat4(1.0), which sets the diagonal.
    if (values.size() == 1 && slots > 1) values.assign(slots, values[0]);
    if (values.size() != slots)
      return Fail(&lex, line, p->name + " needs " + std::to_string(slots) + " values, has " + std::to_string(values.size()));
    // Writes into slots that Parameter has already allocated, so that allocation must stay ahead
    // of the initialiser.
    for (UINT i = 0; i < slots; ++i) {
      // Integers may be given as signed or unsigned 32-bit values, and -1 and 0xFFFFFFFF store the
      // same bits. The step through int64_t is needed because converting a negative double
      // straight to an unsigned type is undefined. A fraction is cut off for int, so 1.5 stores 1.
      double v = values[i];
      if (p->type == D3DXPT_FLOAT)
        p->value[i] = FloatBits(static_cast<float>(v));
      else if (p->type == D3DXPT_BOOL)
        p->value[i] = v != 0.0 ? 1u : 0u;
      else if (v < -2147483648.0 || v > 4294967295.0)
        return Fail(&lex, line, "value out of range for int " + p->name);
      else
        p->value[i] = static_cast<uint32_t>(static_cast<int64_t>(v));
    }
    return true;
  }

  bool Annotations(Lexer& lex, std::vector<EffectParameter>* out) {
    // Annotations are optional, so their absence is a success with nothing consumed.
    if (!lex.Peek().Is('<')) return true;
    lex.Next();
    for (;;) {
      Token t = lex.Next();
      if (t.Is('>')) return true;
      const TypeInfo* type = t.kind == Token::Ident ? FindType(t.text) : nullptr;
      // Of the object types only strings are allowed; textures and samplers are refused as
      // annotations.
      if (!type || (type->cls == D3DXPC_OBJECT && type->type != D3DXPT_STRING))
        return Fail(&lex, t.line, "expected an annotation type (bool, int, float, vecN, string) or '>'");
      // Each annotation is read as a full declaration with its own semicolon, for example < string
      // Name = "x"; int Order = 2; >. The last argument forbids arrays and annotations of
      // annotations.
      if (!Parameter(lex, *type, out, true)) return false;
    }
  }

  bool SamplerBlock(Lexer& lex, EffectParameter* p) {
    for (;;) {
      Token name = lex.Next();
      if (name.Is('}')) return true;
      if (name.kind != Token::Ident) return Fail(&lex, name.line, "expected a sampler state or '}'");
      if (!Expect(lex, '=', "after " + name.text)) return false;
      if (SameText(name.text, "Texture")) {
        Token tex;
        if (!ExpectIdent(lex, &tex, "a texture parameter")) return false;
        // Only the name is kept, because the texture may be declared further down; Resolve checks
        // it later.
        p->texture = tex.text;
      } else {
        const StateName* s = FindState(kSamplerStates, name.text);
        if (!s) return Fail(&lex, name.line, "unknown sampler state " + name.text);
        DWORD v;
        if (!StateValue(lex, s->kind, name.text, &v)) return false;
        auto st = static_cast<D3DSAMPLERSTATETYPE>(s->state);
        // Setting a state again overwrites its earlier value, so the list holds one entry for each
        // state and keeps the position of the first.
        bool replaced = false;
        for (auto& e : p->samplerStates)
          if (e.first == st) {
            e.second = v;
            replaced = true;
          }
        if (!replaced) p->samplerStates.emplace_back(st, v);
      }
      if (!Expect(lex, ';', "after a sampler state")) return false;
    }
  }

  // TYPE was read: NAME [ '[' N ']' ] [ ':' stage N ] [ <annotations> ] [ '=' value ] [ { sampler states } ] ';'
  bool Parameter(Lexer& lex, const TypeInfo& type, std::vector<EffectParameter>* list, bool annotation) {
    Token name;
    if (!ExpectIdent(lex, &name, std::string("a name after ") + type.keyword)) return false;
    if (ReservedName(name.text)) return Fail(&lex, name.line, "names beginning mv_ or gl_ are reserved: " + name.text);
    // Only the list being filled is searched, so an annotation may have the same name as a
    // parameter or as an annotation of another object.
    for (const EffectParameter& q : *list)
      if (q.name == name.text) return Fail(&lex, name.line, name.text + " is declared twice");
    // Built as a local and added to the list only after the final semicolon, so a sampler counting
    // those before it does not count itself.
    EffectParameter p;
    p.name = name.text;
    p.cls = type.cls;
    p.type = type.type;
    p.rows = type.rows;
    p.columns = type.columns;
    // t is the next token, not yet consumed. It has to be peeked again after each optional part
    // that is read, or the later tests would look at a stale token.
    Token t = lex.Peek();
    if (t.Is('[')) {
      lex.Next();
      double n;
      bool integer;
      if (annotation || !p.Numeric()) return Fail(&lex, t.line, "only numeric parameters can be arrays");
      if (!Number(lex, &n, &integer)) return false;
      if (!integer || n < 1 || n > kMaxArrayElements)
        return Fail(&lex, t.line, "array size of " + p.name + " must be 1 to " + std::to_string(kMaxArrayElements));
      // float a[1] stores 1 and remains an array, while 0 marks a parameter declared without
      // brackets.
      p.elements = static_cast<UINT>(n);
      if (!Expect(lex, ']', "after the array size")) return false;
      t = lex.Peek();
    }
    // Has to follow the array size, which Slots() depends on. A numeric parameter without an
    // initialiser keeps these zeros.
    p.value.assign(p.Slots(), 0u);
    if (t.Is(':')) {
      lex.Next();
      Token w = lex.Next();
      if (!p.IsSampler() || !w.IsWord("stage")) return Fail(&lex, w.line, "only samplers take ': stage N'");
      double n;
      bool integer;
      if (!Number(lex, &n, &integer)) return false;
      if (!integer || n < 0 || n >= D3DMAX_TEXTURE_STAGES) return Fail(&lex, w.line, "stage must be 0 to 7");
      p.stage = static_cast<int>(n);
      t = lex.Peek();
    } else if (p.IsSampler()) {
      // Without a stage, a sampler takes the number of samplers declared before it: the third one
      // gets stage 2. Those with an explicit stage are counted too, so after a single sampler on
      // stage 5 the next gets stage 1.
      int samplers = 0;
      for (const EffectParameter& q : *list)
        if (q.IsSampler()) ++samplers;
      if (samplers >= D3DMAX_TEXTURE_STAGES) return Fail(&lex, name.line, "sampler " + p.name + " needs ': stage N'");
      p.stage = samplers;
    }
    // An annotation skips this step, so a '<' after its name fails at the semicolon check instead
    // of opening a nested list.
    if (!annotation) {
      if (!Annotations(lex, &p.annotations)) return false;
      t = lex.Peek();
    }
    if (t.Is('=')) {
      lex.Next();
      if (!Initialiser(lex, &p, t.line)) return false;
      t = lex.Peek();
    }
    if (t.Is('{')) {
      lex.Next();
      if (!p.IsSampler()) return Fail(&lex, t.line, "only samplers take a block of sampler states");
      if (!SamplerBlock(lex, &p)) return false;
    }
    if (!Expect(lex, ';', "after the declaration of " + p.name)) return false;
    list->push_back(std::move(p));
    return true;
  }

  bool StateValue(Lexer& lex, ValueKind kind, const std::string& state, DWORD* out) {
    Token t = lex.Peek();
    // Words are looked up in the table for the kind, while true and false go on to Number and
    // become 1 and 0, as in ZWriteEnable = false.
    if (t.kind == Token::Ident && !t.IsBool()) {
      const Named* n = nullptr;
      switch (kind) {
        case ValueKind::Compare: n = FindNamed(kCompare, t.text); break;
        case ValueKind::Blend: n = FindNamed(kBlend, t.text); break;
        case ValueKind::BlendOp: n = FindNamed(kBlendOp, t.text); break;
        case ValueKind::Cull: n = FindNamed(kCull, t.text); break;
        case ValueKind::Fill: n = FindNamed(kFill, t.text); break;
        case ValueKind::Shade: n = FindNamed(kShade, t.text); break;
        case ValueKind::StencilOp: n = FindNamed(kStencilOp, t.text); break;
        case ValueKind::Filter: n = FindNamed(kFilter, t.text); break;
        case ValueKind::Address: n = FindNamed(kAddress, t.text); break;
        case ValueKind::ColorMask: {
          DWORD mask = 0;
          for (;;) {
            // The first word was only peeked at, so this loop reads it again along with those
            // after each '|'.
            Token w = lex.Next();
            const Named* c = w.kind == Token::Ident ? FindNamed(kColorMask, w.text) : nullptr;
            if (!c) return Fail(&lex, w.line, "expected Red, Green, Blue or Alpha for " + state);
            mask |= c->value;
            if (!lex.Peek().Is('|')) break;
            lex.Next();
          }
          *out = mask;
          return true;
        }
        // Kinds without a table leave n null, so a word given to them is reported as not being a
        // value of the state.
        default: break;
      }
      if (!n) return Fail(&lex, t.line, "'" + t.text + "' is not a value of " + state);
      lex.Next();
      *out = n->value;
      return true;
    }
    double v;
    bool integer;
    if (!Number(lex, &v, &integer)) return false;
    // Direct3D passes float states as the bits of a float in a DWORD, so DepthBias = 1 has to be
    // stored as 0x3F800000 and not as 1.
    if (kind == ValueKind::Float) {
      *out = FloatBits(static_cast<float>(v));
      return true;
    }
    // States with named values take a plain number as well, stored as it stands: CullMode = 1 is
    // the same as CullMode = None. A negative value wraps, so -1 sets all 32 bits of a mask.
    if (!integer || v < -2147483648.0 || v > 4294967295.0) return Fail(&lex, t.line, "expected a whole number for " + state);
    *out = static_cast<DWORD>(static_cast<int64_t>(v));
    return true;
  }

  bool Pass(Lexer& lex, EffectTechnique* technique) {
    Token name;
    if (!ExpectIdent(lex, &name, "a pass name")) return false;
    // Pass names need to be unique only within their own technique.
    for (const EffectPass& q : technique->passes)
      if (q.name == name.text) return Fail(&lex, name.line, "pass " + name.text + " is declared twice");
    EffectPass pass;
    pass.name = name.text;
    if (!Annotations(lex, &pass.annotations)) return false;
    if (!Expect(lex, '{', "to open pass " + pass.name)) return false;
    for (;;) {
      Token s = lex.Next();
      if (s.Is('}')) break;
      if (s.kind != Token::Ident) return Fail(&lex, s.line, "expected a state of pass " + pass.name + " or '}'");
      if (!Expect(lex, '=', "after " + s.text)) return false;
      // FragmentShader and PixelShader are two spellings for the same field, so if both are given
      // the later one counts. The block named here need not have been read yet.
      if (SameText(s.text, "VertexShader") || SameText(s.text, "FragmentShader") || SameText(s.text, "PixelShader")) {
        Token code;
        if (!ExpectIdent(lex, &code, "the name of a code block")) return false;
        (SameText(s.text, "VertexShader") ? pass.vertexShader : pass.fragmentShader) = code.text;
      } else {
        const StateName* st = FindState(kRenderStates, s.text);
        if (!st) return Fail(&lex, s.line, "unknown render state " + s.text);
        DWORD v;
        if (!StateValue(lex, st->kind, s.text, &v)) return false;
        auto rs = static_cast<D3DRENDERSTATETYPE>(st->state);
        // As in a sampler block, a repeated state replaces the earlier value, leaving one entry
        // for each state.
        bool replaced = false;
        for (auto& e : pass.states)
          if (e.first == rs) {
            e.second = v;
            replaced = true;
          }
        if (!replaced) pass.states.emplace_back(rs, v);
      }
      if (!Expect(lex, ';', "after a pass state")) return false;
    }
    // The semicolon after the closing brace is optional; it is consumed here because the
    // technique's loop accepts only 'pass' or '}'.
    if (lex.Peek().Is(';')) lex.Next();
    technique->passes.push_back(std::move(pass));
    return true;
  }

  bool Technique(Lexer& lex) {
    Token name;
    if (!ExpectIdent(lex, &name, "a technique name")) return false;
    for (const EffectTechnique& q : out_->techniques)
      if (q.name == name.text) return Fail(&lex, name.line, "technique " + name.text + " is declared twice");
    EffectTechnique technique;
    technique.name = name.text;
    if (!Annotations(lex, &technique.annotations)) return false;
    if (!Expect(lex, '{', "to open technique " + technique.name)) return false;
    for (;;) {
      Token t = lex.Next();
      if (t.Is('}')) break;
      if (!t.IsWord("pass")) return Fail(&lex, t.line, "expected 'pass' or '}' in technique " + technique.name);
      if (!Pass(lex, &technique)) return false;
    }
    // An empty technique is refused, so a technique in a parsed description has at least one pass.
    if (technique.passes.empty()) return Fail(&lex, name.line, "technique " + technique.name + " has no pass");
    if (lex.Peek().Is(';')) lex.Next();
    out_->techniques.push_back(std::move(technique));
    return true;
  }

  // Held by reference, so the reader must outlive the Parser; ParseEffect keeps both within one
  // call.
  const EffectIncludeReader& include_;
  EffectDescription* out_;
};

}  // namespace

// Names are compared with exact case. The pointer refers into the code vector, so adding another
// block may invalidate it.
const EffectCode* EffectDescription::FindCode(EffectCode::Kind kind, const std::string& name) const {
  for (const EffectCode& c : code)
    if (c.kind == kind && c.name == name) return &c;
  return nullptr;
}

bool ParseEffect(const std::string& text, const std::string& sourceName, const EffectIncludeReader& include,
                 EffectDescription* out, std::string* errors) {
  *out = EffectDescription();
  Parser parser(include, out);
  // The names are checked only if the whole text was read, since a partly filled description would
  // give misleading errors.
  bool ok = parser.ParseSource(text, sourceName, 0) && parser.Resolve();
  // On success the error text is cleared, so a message left from an earlier call does not remain.
  // The caller may pass null when it does not want the text.
  if (errors) *errors = ok ? std::string() : parser.error;
  // Drops whatever was read before the error, so a caller cannot use a half-filled description by
  // mistake.
  if (!ok) *out = EffectDescription();
  return ok;
}

// The array size is not considered: for vec4 a[8] the answer is "vec4", and the caller has to add
// the brackets itself.
const char* GlslTypeName(const EffectParameter& p) {
  for (const TypeInfo& t : kTypes)
    if (t.cls == p.cls && t.type == p.type && t.rows == p.rows && t.columns == p.columns) return t.glsl;
  return nullptr;
}

}  // namespace platform::d3d
