// Textures, surfaces, vertex and index buffers and vertex declarations of the OpenGL device.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/d3d/Adjugate4.h"
#include "platform/d3d/Device.h"
#include "platform/d3d/PixelFormat.h"

namespace platform::d3d {

// Texture unit used for uploads, so that the eight stage bindings stay untouched.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + 15;

// Builds the answer in a local and copies it out only on success, so a refused format leaves *out
// untouched. out may be null when the caller only wants to know whether the format is supported.
bool GLFormatFor(D3DFORMAT f, bool s3tc, GLFormat* out) {
  GLFormat g;
  // Assigning g replaces the whole struct, swizzle included, so a case must call this after its
  // assignment; the renderable and stencil flags follow the same order.
  auto sw = [&g](GLint r, GLint gg, GLint b, GLint a) {
    g.swizzle[0] = r;
    g.swizzle[1] = gg;
    g.swizzle[2] = b;
    g.swizzle[3] = a;
  };
  switch (f) {
    // The reversed packed type reads a pixel as one word with alpha in the top byte, which is
    // Direct3D's 0xAARRGGBB, so no bytes need swapping before an upload.
    case D3DFMT_A8R8G8B8: g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV}; g.renderable = true; break;
    case D3DFMT_X8R8G8B8:
      // An internal format without alpha makes the sampler return alpha 1, whatever the unused
      // byte in memory holds.
      g = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
      g.renderable = true;
      break;
    case D3DFMT_R8G8B8: g = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}; g.renderable = true; break;
    case D3DFMT_A8B8G8R8: g = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}; g.renderable = true; break;
    case D3DFMT_X8B8G8R8: g = {GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE}; g.renderable = true; break;
    case D3DFMT_R5G6B5: g = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; g.renderable = true; break;
    case D3DFMT_X1R5G5B5: g = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; g.renderable = true; break;
    case D3DFMT_A1R5G5B5: g = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; g.renderable = true; break;
    case D3DFMT_A4R4G4B4: g = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; g.renderable = true; break;
    case D3DFMT_X4R4G4B4: g = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; g.renderable = true; break;
    case D3DFMT_A2R10G10B10: g = {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV}; g.renderable = true; break;
    case D3DFMT_A2B10G10R10: g = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV}; g.renderable = true; break;
    case D3DFMT_G16R16:
      g = {GL_RG16, GL_RG, GL_UNSIGNED_SHORT};
      sw(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
      g.renderable = true;
      break;
    case D3DFMT_A16B16G16R16: g = {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT}; g.renderable = true; break;
    case D3DFMT_A8:
      g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
      // The single channel is stored as red and moved to alpha when sampled, with colour 0. The
      // swizzles here have to give the same channels as DecodeToRgba.
      sw(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
      break;
    case D3DFMT_L8:
      g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
      sw(GL_RED, GL_RED, GL_RED, GL_ONE);
      break;
    case D3DFMT_A8L8:
      g = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
      sw(GL_RED, GL_RED, GL_RED, GL_GREEN);
      break;
    case D3DFMT_L16:
      g = {GL_R16, GL_RED, GL_UNSIGNED_SHORT};
      sw(GL_RED, GL_RED, GL_RED, GL_ONE);
      break;
    case D3DFMT_V8U8:
      // A signed normalised format, so shaders see -1..1, while DecodeToRgba shifts the same bytes
      // to 0..255.
      g = {GL_RG8_SNORM, GL_RG, GL_BYTE};
      sw(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
      break;
    case D3DFMT_R16F:
      g = {GL_R16F, GL_RED, GL_HALF_FLOAT};
      sw(GL_RED, GL_ONE, GL_ONE, GL_ONE);
      g.renderable = true;
      break;
    case D3DFMT_G16R16F:
      g = {GL_RG16F, GL_RG, GL_HALF_FLOAT};
      sw(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
      g.renderable = true;
      break;
    case D3DFMT_A16B16G16R16F: g = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT}; g.renderable = true; break;
    case D3DFMT_R32F:
      g = {GL_R32F, GL_RED, GL_FLOAT};
      sw(GL_RED, GL_ONE, GL_ONE, GL_ONE);
      g.renderable = true;
      break;
    case D3DFMT_G32R32F:
      g = {GL_RG32F, GL_RG, GL_FLOAT};
      sw(GL_RED, GL_GREEN, GL_ONE, GL_ONE);
      g.renderable = true;
      break;
    case D3DFMT_A32B32G32R32F: g = {GL_RGBA32F, GL_RGBA, GL_FLOAT}; g.renderable = true; break;
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      // With driver support the blocks are passed on unchanged. Without it the texture is plain
      // RGBA8 and `compressed` stays unset; Upload, Read and Write recognise that case by a block
      // format whose gl.compressed is false, and convert.
      if (s3tc) {
        // The RGBA variant of DXT1 is chosen so that the transparent palette entry keeps its
        // alpha.
        g.internalFormat = f == D3DFMT_DXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                           : (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                                    : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        g.compressed = true;
      } else {
        g = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
      }
      break;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: g = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT}; break;
    case D3DFMT_D24X8: g = {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT}; break;
    case D3DFMT_D32: g = {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT}; break;
    case D3DFMT_D32F_LOCKABLE: g = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT}; break;
    case D3DFMT_D24S8:
      g = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
      g.stencil = true;
      break;
    case D3DFMT_D24FS8:
      g = {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV};
      g.stencil = true;
      break;
    // This also refuses depth formats without a case above: D15S1, D24X4S4 and D32_LOCKABLE.
    default: return false;
  }
  if (IsDepthFormat(f)) {
    g.depth = true;
    g.renderable = true;
  }
  if (out) *out = g;
  return true;
}

// ---- Matrices ----

D3DMATRIX Identity() {
  D3DMATRIX m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Plain row by column product. With row vectors, as Direct3D uses them, the result applies a first
// and then b.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// Divides the adjugate by the determinant. Only a determinant of exactly 0 is refused, and *out is
// then left alone. All of inv is finished before the first write, so out may point to mat itself.
bool Invert(const D3DMATRIX& mat, D3DMATRIX* out) {
  const float* m = &mat.m[0][0];
  float inv[16];
  const float det = platform::Adjugate4(m, inv);
  if (det == 0.0f) return false;
  float* o = &out->m[0][0];
  for (int i = 0; i < 16; ++i) o[i] = inv[i] / det;
  return true;
}

// ---- Lifetime ----

ULONG Lifetime::ReleaseCount() {
  // Two counts decide the lifetime: external_ for the references of callers and bound_ for uses by
  // the device. The object goes when both are 0. A release too many returns 0 and does not wrap
  // the count.
  if (external_ == 0) return 0;
  ULONG n = --external_;
  if (n == 0) {
    // Has to come before Destroy, because the overrides still use members. It also runs when the
    // object stays alive through a binding.
    OnLastRelease();
    // After Destroy the object may be gone, so the return below uses the local n and no member.
    if (bound_ == 0) Destroy();
  }
  return n;
}

void Lifetime::Unbind() {
  // The other way to the end: the last binding goes after the caller has already released. While
  // callers still hold references, unbinding only lowers the count.
  if (bound_ > 0 && --bound_ == 0 && external_ == 0) Destroy();
}

// ---- Texture storage ----

TextureStorage::TextureStorage(Device* dev, D3DRESOURCETYPE t, UINT w, UINT h, UINT d, UINT l, DWORD u, D3DFORMAT f,
                               D3DPOOL p)
    : device(dev), type(t), width(w), height(h), depth(d), levels(l), faces(t == D3DRTYPE_CUBETEXTURE ? 6 : 1),
      usage(u), format(f), pool(p) {
  target = t == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : t == D3DRTYPE_VOLUMETEXTURE ? GL_TEXTURE_3D : GL_TEXTURE_2D;
  // Only volumes have depth; any other type is forced to 1 so that the size sums and level loops
  // do not multiply by a stray value.
  if (t != D3DRTYPE_VOLUMETEXTURE) depth = 1;
  // One lock state per face and level, found at face * levels + level.
  locks_.resize(static_cast<size_t>(faces) * levels);
}

TextureStorage::~TextureStorage() {
  // A storage kept only in memory, or one whose creation failed, has no GL name. Nothing was added
  // to the byte count for it, so nothing is taken off.
  if (name && device) {
    device->MakeCurrent();
    device->TrackTextureBytes(-static_cast<long long>(GpuBytes()));
    glDeleteTextures(1, &name);
  }
}

// Counts bytes in the Direct3D format, also where the driver holds the texture in another one (DXT
// as RGBA8). Example: 4 x 4 A8R8G8B8 with 3 levels is 64 + 16 + 4 = 84 bytes, times 6 for a cube.
size_t TextureStorage::GpuBytes() const {
  size_t total = 0;
  for (UINT l = 0; l < levels; ++l) total += LevelBytes(format, MipSize(width, l), MipSize(height, l)) * MipSize(depth, l);
  return total * faces;
}

// Sets up the memory copy, then the GL texture, then fills the second from the first. It has to
// succeed before the other methods are of use, since it sets hasMemory, onGpu and gl, on which
// they all branch.
HRESULT TextureStorage::Create() {
  if (!GLFormatFor(format, device->HasS3tc(), &gl)) return D3DERR_INVALIDCALL;
  // Render targets and depth textures are written by the GPU, so they get no copy in memory. Lock
  // refuses them for that reason, and Read has to fetch colour targets from GL.
  hasMemory = !(usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && !gl.depth;
  // Textures of other pools live in memory only: they have no GL name, and Upload does nothing for
  // them.
  onGpu = pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED;
  if (hasMemory) {
    memory.type = type;
    memory.format = format;
    memory.width = width;
    memory.height = height;
    memory.depth = depth;
    memory.levels = levels;
    if (!AllocateImage(memory)) return D3DERR_INVALIDCALL;
  }
  if (!onGpu) return D3D_OK;
  device->MakeCurrent();
  // Clears errors left by earlier calls; otherwise the check after the loop would blame this
  // texture for them.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &name);
  glActiveTexture(kUploadUnit);
  glBindTexture(target, name);
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  // GL assumes a much longer chain by default. Without this limit a texture with fewer levels than
  // a full chain would be incomplete under mipmap filtering.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
  if (!gl.depth) glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
  std::vector<uint8_t> zeros;
  for (UINT f = 0; f < faces; ++f) {
    for (UINT l = 0; l < levels; ++l) {
      UINT w = MipSize(width, l), h = MipSize(height, l), d = MipSize(depth, l);
      GLenum t = FaceTarget(f);
      // Compressed levels get their data right here, from the memory copy or from zeros, and so
      // skip UploadAll below. The other levels are only allocated, with a null pointer.
      if (gl.compressed) {
        size_t bytes = LevelBytes(format, w, h);
        const void* data = hasMemory ? memory.At(f, l).bytes.data() : nullptr;
        if (!data) {
          zeros.assign(bytes, 0);
          data = zeros.data();
        }
        glCompressedTexImage2D(t, static_cast<GLint>(l), gl.internalFormat, static_cast<GLsizei>(w),
                               static_cast<GLsizei>(h), 0, static_cast<GLsizei>(bytes), data);
      } else if (type == D3DRTYPE_VOLUMETEXTURE) {
        glTexImage3D(t, static_cast<GLint>(l), static_cast<GLint>(gl.internalFormat), static_cast<GLsizei>(w),
                     static_cast<GLsizei>(h), static_cast<GLsizei>(d), 0, gl.format, gl.type, nullptr);
      } else {
        glTexImage2D(t, static_cast<GLint>(l), static_cast<GLint>(gl.internalFormat), static_cast<GLsizei>(w),
                     static_cast<GLsizei>(h), 0, gl.format, gl.type, nullptr);
      }
    }
  }
  GLenum err = glGetError();
  // One failed level discards the whole texture. name goes back to 0 so that the destructor
  // neither deletes it again nor lowers the byte count, which is raised only after this check.
  if (err != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    name = 0;
    onGpu = false;
    return err == GL_OUT_OF_MEMORY ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_INVALIDCALL;
  }
  device->TrackTextureBytes(static_cast<long long>(GpuBytes()));
  if (hasMemory && !gl.compressed) UploadAll();
  return D3D_OK;
}

void TextureStorage::UploadAll() {
  for (UINT f = 0; f < faces; ++f)
    for (UINT l = 0; l < levels; ++l) Upload(f, l, nullptr);
}

// Sends one level of the memory copy to GL. rect is in pixels of that level, null meaning all of
// it; compressed and volume levels are sent whole and ignore it. Without a GL texture or a memory
// copy the call does nothing.
void TextureStorage::Upload(UINT face, UINT level, const RECT* rect) {
  if (!onGpu || !hasMemory || face >= faces || level >= levels) return;
  device->MakeCurrent();
  const ImageSurface& s = memory.At(face, level);
  glActiveTexture(kUploadUnit);
  glBindTexture(target, name);
  GLenum t = FaceTarget(face);
  if (gl.compressed) {
    // Sending the whole level means the region needs no rounding to blocks, whatever rectangle was
    // locked.
    glCompressedTexSubImage2D(t, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(s.width),
                              static_cast<GLsizei>(s.height), gl.internalFormat, static_cast<GLsizei>(s.bytes.size()),
                              s.bytes.data());
    return;
  }
  if (type == D3DRTYPE_VOLUMETEXTURE) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Row length in pixels together with an alignment of 4 gives the same step as RowPitch, which
    // rounds rows up to 4 bytes.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(s.width));
    glTexSubImage3D(t, static_cast<GLint>(level), 0, 0, 0, static_cast<GLsizei>(s.width),
                    static_cast<GLsizei>(s.height), static_cast<GLsizei>(s.depth), gl.format, gl.type, s.bytes.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return;
  }
  LONG x0 = 0, y0 = 0, x1 = static_cast<LONG>(s.width), y1 = static_cast<LONG>(s.height);
  if (rect) {
    // The far edges are clamped against the near ones just computed, so an inverted rectangle
    // becomes an empty one and is dropped below.
    x0 = std::clamp<LONG>(rect->left, 0, x1);
    y0 = std::clamp<LONG>(rect->top, 0, y1);
    x1 = std::clamp<LONG>(rect->right, x0, x1);
    y1 = std::clamp<LONG>(rect->bottom, y0, y1);
  }
  if (x1 <= x0 || y1 <= y0) return;
  if (IsBlockCompressed(format)) {
    // No block support in the driver: the level is held as RGBA8, converted here.
    x0 &= ~3;
    // The start moves back to a block border, as a changed block can alter all of its 16 pixels: a
    // top of 5 becomes 4.
    y0 &= ~3;
    int w = x1 - x0, h = y1 - y0;
    // The whole level is decoded even for a small rectangle. The row length set below lets GL step
    // through it, and the pointer passed is moved to the first pixel wanted.
    std::vector<Rgba8> all(static_cast<size_t>(s.width) * s.height);
    DecodeToRgba(format, s.bytes.data(), static_cast<int>(s.rowPitch), static_cast<int>(s.width),
                 static_cast<int>(s.height), all.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(s.width));
    glTexSubImage2D(t, static_cast<GLint>(level), x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                    all.data() + static_cast<size_t>(y0) * s.width + x0);
  } else {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(s.width));
    // The pointer stays at the start of the level, and these skips pick out the rectangle. They
    // are state of the context, so they must return to 0 or later uploads would read from the
    // wrong place.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, x0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, y0);
    glTexSubImage2D(t, static_cast<GLint>(level), x0, y0, x1 - x0, y1 - y0, gl.format, gl.type, s.bytes.data());
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Hands out a copy of one level, from memory when there is one and from GL otherwise. It fails for
// depth textures and for storages that have neither, and *out is then unchanged.
bool TextureStorage::Read(UINT face, UINT level, ImageSurface* out) {
  if (face >= faces || level >= levels || !out) return false;
  if (hasMemory) {
    *out = memory.At(face, level);
    return true;
  }
  if (!onGpu || gl.depth) return false;
  device->MakeCurrent();
  ImageSurface s;
  s.width = MipSize(width, level);
  s.height = MipSize(height, level);
  s.depth = MipSize(depth, level);
  s.rowPitch = RowPitch(format, s.width);
  s.slicePitch = static_cast<UINT>(LevelBytes(format, s.width, s.height));
  // Sized for all slices, since GL returns a volume level in one call.
  s.bytes.assign(static_cast<size_t>(s.slicePitch) * s.depth, 0);
  glActiveTexture(kUploadUnit);
  glBindTexture(target, name);
  if (gl.compressed) {
    glGetCompressedTexImage(FaceTarget(face), static_cast<GLint>(level), s.bytes.data());
  } else if (IsBlockCompressed(format)) {
    // The texture is held as RGBA8 here, so its pixels are compressed again. That is lossy: the
    // blocks may differ from those once written.
    std::vector<Rgba8> all(static_cast<size_t>(s.width) * s.height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(FaceTarget(face), static_cast<GLint>(level), GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    EncodeFromRgba(format, all.data(), static_cast<int>(s.width), static_cast<int>(s.height), s.bytes.data(),
                   static_cast<int>(s.rowPitch));
  } else {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(FaceTarget(face), static_cast<GLint>(level), gl.format, gl.type, s.bytes.data());
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  *out = std::move(s);
  return true;
}

// Replaces a whole level. With a memory copy the bytes go there first and are uploaded from it, so
// that both stay equal; otherwise they go straight to GL, and `in` must then have the level's size
// and the texture's format.
void TextureStorage::Write(UINT face, UINT level, const ImageSurface& in) {
  if (face >= faces || level >= levels) return;
  if (hasMemory) {
    ImageSurface& s = memory.At(face, level);
    // Bytes are taken only when their number matches the level, which keeps the copy's size in
    // step with its pitches.
    if (in.bytes.size() == s.bytes.size()) s.bytes = in.bytes;
    Upload(face, level, nullptr);
    return;
  }
  if (!onGpu || gl.depth || in.bytes.empty()) return;
  device->MakeCurrent();
  glActiveTexture(kUploadUnit);
  glBindTexture(target, name);
  GLenum t = FaceTarget(face);
  if (gl.compressed) {
    glCompressedTexSubImage2D(t, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(in.width),
                              static_cast<GLsizei>(in.height), gl.internalFormat, static_cast<GLsizei>(in.bytes.size()),
                              in.bytes.data());
  } else if (IsBlockCompressed(format)) {
    std::vector<Rgba8> all(static_cast<size_t>(in.width) * in.height);
    DecodeToRgba(format, in.bytes.data(), static_cast<int>(in.rowPitch), static_cast<int>(in.width),
                 static_cast<int>(in.height), all.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(t, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(in.width),
                    static_cast<GLsizei>(in.height), GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  } else if (type == D3DRTYPE_VOLUMETEXTURE) {
    glTexSubImage3D(t, static_cast<GLint>(level), 0, 0, 0, static_cast<GLsizei>(in.width),
                    static_cast<GLsizei>(in.height), static_cast<GLsizei>(in.depth), gl.format, gl.type, in.bytes.data());
  } else {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(t, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(in.width),
                    static_cast<GLsizei>(in.height), gl.format, gl.type, in.bytes.data());
  }
}

// Grows one rectangle, in pixels of level 0, to cover every change; null stands for the full
// level. As it is a single box, (0,0)-(4,4) and (8,8)-(16,16) together give (0,0)-(16,16). All
// faces share it.
void TextureStorage::AddDirty(const RECT* rect) {
  RECT r = rect ? *rect : RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  // The first rectangle is taken as it is. Merging it with the unset one would pull in whatever
  // coordinates that holds.
  if (!dirtySet) {
    dirty = r;
    dirtySet = true;
    return;
  }
  dirty.left = std::min(dirty.left, r.left);
  dirty.top = std::min(dirty.top, r.top);
  dirty.right = std::max(dirty.right, r.right);
  dirty.bottom = std::max(dirty.bottom, r.bottom);
}

// Returns a pointer into the memory copy; GL sees the changes only when Unlock uploads them. The
// pointer therefore depends on s.bytes keeping its buffer while the lock lasts.
HRESULT TextureStorage::Lock(UINT face, UINT level, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
  if (!out || face >= faces || level >= levels || type == D3DRTYPE_VOLUMETEXTURE) return D3DERR_INVALIDCALL;
  if (!hasMemory) return D3DERR_INVALIDCALL;
  // Default-pool textures are lockable only when made dynamic (off-screen surfaces always are).
  if (pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC) && !(usage & kUsageAlwaysLockable)) return D3DERR_INVALIDCALL;
  LockState& ls = locks_[face * levels + level];
  // Locks do not nest on one level, but different faces and levels can be locked at the same time.
  if (ls.locked) return D3DERR_INVALIDCALL;
  ImageSurface& s = memory.At(face, level);
  RECT r{0, 0, static_cast<LONG>(s.width), static_cast<LONG>(s.height)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    // Only the left and top edge must lie on a block border, as they set the address. Right and
    // bottom may be uneven, which a level of 5 or 6 pixels needs.
    if (IsBlockCompressed(format) && ((rect->left | rect->top) & 3)) return D3DERR_INVALIDCALL;
    r = *rect;
  }
  size_t offset;
  // Offsets count whole blocks: for DXT1 with left 8 and top 4, that is one rowPitch plus 2 * 8
  // bytes.
  if (IsBlockCompressed(format))
    offset = static_cast<size_t>(r.top / 4) * s.rowPitch + static_cast<size_t>(r.left / 4) * BytesPerBlock(format);
  else
    offset = static_cast<size_t>(r.top) * s.rowPitch + static_cast<size_t>(r.left) * BytesPerPixel(format);
  // The pitch is that of the full level, also when only a part is locked.
  out->Pitch = static_cast<INT>(s.rowPitch);
  out->pBits = s.bytes.data() + offset;
  ls.locked = true;
  ls.rect = r;
  ls.flags = flags;
  if (!(flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE))) {
    // AddDirty works in level 0 pixels, so the rectangle is scaled up: a left edge of 3 in level 2
    // becomes 12.
    RECT top{r.left << level, r.top << level, r.right << level, r.bottom << level};
    AddDirty(&top);
  }
  return D3D_OK;
}

HRESULT TextureStorage::Unlock(UINT face, UINT level) {
  if (face >= faces || level >= levels) return D3DERR_INVALIDCALL;
  LockState& ls = locks_[face * levels + level];
  if (!ls.locked) return D3DERR_INVALIDCALL;
  ls.locked = false;
  // Uploads just the rectangle remembered by Lock. Anything written under a read-only lock stays
  // in memory and is not sent; D3DLOCK_NO_DIRTY_UPDATE does not stop the upload.
  if (!(ls.flags & D3DLOCK_READONLY)) Upload(face, level, &ls.rect);
  return D3D_OK;
}

void TextureStorage::DescribeLevel(UINT level, D3DSURFACE_DESC* desc) const {
  desc->Format = format;
  desc->Type = D3DRTYPE_SURFACE;
  // kUsageAlwaysLockable is a flag of this layer, so it is masked out of what callers see.
  desc->Usage = usage & ~kUsageAlwaysLockable;
  desc->Pool = pool;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->MultiSampleQuality = 0;
  desc->Width = MipSize(width, level);
  desc->Height = MipSize(height, level);
}

// ---- Textures ----

TextureBase::TextureBase(Device* device, std::unique_ptr<TextureStorage> storage)
    : device_(device), storage_(std::move(storage)) {
  // One slot per face and level, filled by SurfaceAt on first use.
  surfaces_.assign(static_cast<size_t>(storage_->faces) * storage_->levels, nullptr);
  // Every texture holds the device while callers hold the texture; ReleaseImpl gives this
  // reference back and OnRevive takes it again.
  device_->AddRef();
  if (storage_->pool == D3DPOOL_DEFAULT) device_->TrackDefaultPool(1);
}

TextureBase::~TextureBase() {
  // The level surfaces belong to the texture. Their AddRef and Release are passed on to it, so a
  // caller who holds a surface keeps the texture alive as well.
  for (SurfaceImpl* s : surfaces_) delete s;
}

ULONG TextureBase::AddRefImpl() { return AddRefCount(); }

ULONG TextureBase::ReleaseImpl() {
  // Copied first, because ReleaseCount can delete this object, and with it device_.
  Device* device = device_;
  ULONG n = ReleaseCount();
  // The device reference goes last: freeing the texture still needs the device.
  if (n == 0) device->Release();
  return n;
}

// The default-pool count follows the references of callers and not the lifetime: a texture that is
// merely still bound is no longer counted.
void TextureBase::OnLastRelease() {
  if (storage_->pool == D3DPOOL_DEFAULT) device_->TrackDefaultPool(-1);
}

// Undoes what the last release gave up, for a texture that survived through its binding and is
// taken again.
void TextureBase::OnRevive() {
  device_->AddRef();
  if (storage_->pool == D3DPOOL_DEFAULT) device_->TrackDefaultPool(1);
}

// Creates the surface on the first request and returns the same one afterwards, without adding a
// reference. Volumes have no surfaces, and a face or level out of range gives null.
SurfaceImpl* TextureBase::SurfaceAt(UINT face, UINT level) {
  if (face >= storage_->faces || level >= storage_->levels || storage_->type == D3DRTYPE_VOLUMETEXTURE) return nullptr;
  SurfaceImpl*& s = surfaces_[face * storage_->levels + level];
  if (!s) s = new SurfaceImpl(device_, this, face, level);
  return s;
}

// The cast needs the runtime type, as it goes from the public interface to the layer's own base.
// It returns null for null and for an object that is not a TextureBase.
TextureBase* TextureOf(IDirect3DBaseTexture9* texture) { return dynamic_cast<TextureBase*>(texture); }

HRESULT Texture2D::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  // The caller receives a reference of its own and has to release it.
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}
HRESULT Texture2D::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= storage_->levels) return D3DERR_INVALIDCALL;
  storage_->DescribeLevel(level, desc);
  return D3D_OK;
}
HRESULT Texture2D::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  // The output pointer is tested first, so a bad call does not create a surface.
  SurfaceImpl* s = surface ? SurfaceAt(0, level) : nullptr;
  if (!s) return D3DERR_INVALIDCALL;
  // This reference is counted on the texture, so releasing the surface is what lets the texture
  // go.
  s->AddRef();
  *surface = s;
  return D3D_OK;
}
HRESULT Texture2D::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  return storage_->Lock(0, level, locked, rect, flags);
}
HRESULT Texture2D::UnlockRect(UINT level) { return storage_->Unlock(0, level); }
HRESULT Texture2D::AddDirtyRect(const RECT* rect) {
  storage_->AddDirty(rect);
  return D3D_OK;
}

HRESULT TextureCube::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}
HRESULT TextureCube::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= storage_->levels) return D3DERR_INVALIDCALL;
  storage_->DescribeLevel(level, desc);
  return D3D_OK;
}
HRESULT TextureCube::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
  // The face serves directly as an index, and SurfaceAt checks its range.
  SurfaceImpl* s = surface ? SurfaceAt(face, level) : nullptr;
  if (!s) return D3DERR_INVALIDCALL;
  s->AddRef();
  *surface = s;
  return D3D_OK;
}
HRESULT TextureCube::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
  return storage_->Lock(face, level, locked, rect, flags);
}
HRESULT TextureCube::UnlockRect(D3DCUBEMAP_FACES face, UINT level) { return storage_->Unlock(face, level); }
// The face is ignored because the storage keeps one dirty rectangle for the whole cube.
HRESULT TextureCube::AddDirtyRect(D3DCUBEMAP_FACES, const RECT* rect) {
  storage_->AddDirty(rect);
  return D3D_OK;
}

HRESULT TextureVolume::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}
HRESULT TextureVolume::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
  if (!desc || level >= storage_->levels) return D3DERR_INVALIDCALL;
  desc->Format = storage_->format;
  desc->Type = D3DRTYPE_VOLUME;
  desc->Usage = storage_->usage;
  desc->Pool = storage_->pool;
  desc->Width = MipSize(storage_->width, level);
  desc->Height = MipSize(storage_->height, level);
  // Depth shrinks with the level like width and height: 16 slices are 4 at level 2.
  desc->Depth = MipSize(storage_->depth, level);
  return D3D_OK;
}

// ---- Surfaces ----

SurfaceImpl::SurfaceImpl(Device* device, TextureBase* container, UINT face, UINT level)
    : device_(device), kind_(Kind::TextureLevel), container_(container), face_(face), level_(level), refs_(0) {}

SurfaceImpl::SurfaceImpl(Device* device, std::unique_ptr<TextureStorage> storage, bool implicit)
    : device_(device), kind_(implicit ? Kind::Implicit : Kind::Standalone), own_(std::move(storage)) {
  // A standalone surface holds the device and counts in its pool, like a texture. An implicit one
  // does neither and keeps its callers in implicitRefs_, with refs_ at 0.
  if (kind_ == Kind::Standalone) {
    device_->AddRef();
    if (own_->pool == D3DPOOL_DEFAULT) device_->TrackDefaultPool(1);
  } else {
    refs_ = 0;
  }
}

SurfaceImpl::~SurfaceImpl() = default;

// Three ways to count: a texture level passes the call to its texture, an implicit surface has a
// count of its own that controls nothing, and a standalone surface manages its life with refs_,
// bound_ and released_.
ULONG SurfaceImpl::AddRef() {
  switch (kind_) {
    case Kind::TextureLevel: return container_->AddRefImpl();
    case Kind::Implicit: return ++implicitRefs_;
    default: break;
  }
  // A standalone surface released by the caller but still bound (a render target) taken again: it holds
  // the device again, as before its release.
  if (refs_ == 0 && released_) {
    released_ = false;
    device_->AddRef();
    if (own_->pool == D3DPOOL_DEFAULT) device_->TrackDefaultPool(1);
  }
  return ++refs_;
}

ULONG SurfaceImpl::Release() {
  switch (kind_) {
    case Kind::TextureLevel: return container_->ReleaseImpl();
    case Kind::Implicit:
      // Reaching 0 does not delete an implicit surface; its life is not governed by callers'
      // references.
      if (implicitRefs_ > 0) --implicitRefs_;
      return implicitRefs_;
    default: break;
  }
  // Returns early when nothing is held, so a surface kept only by a binding does not give up its
  // device reference twice.
  if (refs_ == 0) return 0;
  ULONG n = --refs_;
  if (n == 0) {
    // Kept in a local, since `delete this` below ends access to device_.
    Device* device = device_;
    if (own_->pool == D3DPOOL_DEFAULT) device->TrackDefaultPool(-1);
    // Marks that the caller is done, so that Unbind may delete the surface and AddRef knows to
    // take the device again.
    released_ = true;
    if (bound_ == 0) delete this;
    // Comes after the deletion, because the storage's destructor still needs the device to free
    // its GL texture.
    device->Release();
  }
  return n;
}

void SurfaceImpl::Bind() {
  // Binding one level binds the whole texture, so the texture outlives its caller's release while
  // the level is in use.
  if (kind_ == Kind::TextureLevel)
    container_->Bind();
  else
    ++bound_;
}

void SurfaceImpl::Unbind() {
  if (kind_ == Kind::TextureLevel) {
    container_->Unbind();
    return;
  }
  // Deletes only a standalone surface that its caller has already given up; otherwise Release does
  // it later.
  if (bound_ > 0 && --bound_ == 0 && released_ && kind_ == Kind::Standalone) delete this;
}

HRESULT SurfaceImpl::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  Storage().DescribeLevel(level_, desc);
  return D3D_OK;
}

HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  return Storage().Lock(face_, level_, locked, rect, flags);
}

HRESULT SurfaceImpl::UnlockRect() { return Storage().Unlock(face_, level_); }

// `framebuffer` is a GL binding point and not an object name, so the right framebuffer must be
// bound before. index picks the colour attachment and has no effect for depth formats, which go to
// the depth or the combined depth and stencil attachment.
void SurfaceImpl::Attach(GLenum framebuffer, int index) {
  TextureStorage& s = Storage();
  GLenum attachment = s.gl.depth ? (s.gl.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT)
                                 : GLenum(GL_COLOR_ATTACHMENT0 + index);
  glFramebufferTexture2D(framebuffer, attachment, s.FaceTarget(face_), s.name, static_cast<GLint>(level_));
}

// ---- Buffers ----

BufferBase::BufferBase(Device* device, GLenum target, UINT size, DWORD usage, D3DPOOL pool)
    : device_(device), target_(target), size_(size), usage_(usage), pool_(pool) {
  device_->AddRef();
  if (pool_ == D3DPOOL_DEFAULT) device_->TrackDefaultPool(1);
}

BufferBase::~BufferBase() {
  // Staging memory is still held here only if the buffer goes while locked; it returns to the
  // device with the size it was taken for.
  if (staging_) device_->GiveStaging(std::move(staging_), size_);
  if (name_) {
    device_->MakeCurrent();
    glDeleteBuffers(1, &name_);
  }
}

HRESULT BufferBase::Create() {
  // A new buffer holds zeros. The zeros of a static buffer come from calloc, whose large blocks are fresh
  // pages that reading does not make resident.
  std::unique_ptr<void, void (*)(void*)> zeros(nullptr, std::free);
  const void* initial = nullptr;
  // Two kinds of buffer: a shadowed one keeps a full copy in memory_ for its whole life, while the
  // other has none and borrows staging memory for each lock.
  if (Shadowed()) {
    memory_.assign(size_, 0);
    initial = memory_.data();
  } else {
    zeros.reset(std::calloc(size_, 1));
    if (!zeros) return E_OUTOFMEMORY;
    initial = zeros.get();
  }
  device_->MakeCurrent();
  // Old errors are cleared so that the check below sees only those of this buffer.
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenBuffers(1, &name_);
  // The copy targets are used for all transfers, so that the vertex and index buffer bindings used
  // for drawing are not disturbed.
  glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
  glBufferData(GL_COPY_WRITE_BUFFER, size_, initial, (usage_ & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  GLenum err = glGetError();
  // The GL name is kept on failure; the destructor deletes it.
  if (err != GL_NO_ERROR) return err == GL_OUT_OF_MEMORY ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_INVALIDCALL;
  return D3D_OK;
}

// Fetches bytes [from, to) of the GL buffer to the same offsets in staging. An empty or reversed
// range does nothing, and LockImpl relies on that when a lock does not extend one of the sides.
void BufferBase::ReadBack(UINT from, UINT to) {
  if (from >= to) return;
  device_->MakeCurrent();
  glBindBuffer(GL_COPY_READ_BUFFER, name_);
  glGetBufferSubData(GL_COPY_READ_BUFFER, from, to - from, staging_.get() + from);
}

ULONG BufferBase::ReleaseImpl() {
  // Same order as for textures: the device pointer is saved before this object can go, and the
  // device is released last.
  Device* device = device_;
  ULONG n = ReleaseCount();
  if (n == 0) device->Release();
  return n;
}

void BufferBase::OnLastRelease() {
  if (pool_ == D3DPOOL_DEFAULT) device_->TrackDefaultPool(-1);
}

void BufferBase::OnRevive() {
  device_->AddRef();
  if (pool_ == D3DPOOL_DEFAULT) device_->TrackDefaultPool(1);
}

// Returns a pointer to the requested bytes in the memory copy or in staging; nothing reaches GL
// until UnlockImpl. A size of 0 means up to the end of the buffer.
HRESULT BufferBase::LockImpl(UINT offset, UINT size, void** data, DWORD flags) {
  if (!data || offset > size_) return D3DERR_INVALIDCALL;
  if (size == 0) size = size_ - offset;
  // Compared with what is left after offset and not as offset + size, a sum that could wrap around
  // for large sizes.
  if (size > size_ - offset) return D3DERR_INVALIDCALL;
  if (locked_) {
    // A second lock before the unlock widens the range sent at the unlock.
    UINT end = std::max(lockOffset_ + lockSize_, offset + size);
    UINT start = std::min(lockOffset_, offset);
    // Example: with 0 to 16 locked, a lock of 32 to 48 widens the range to 0 to 48. The first call
    // gets 0 to 0 and does nothing; the second fills 16 to 48.
    if (!Shadowed()) {
      // The widened range is sent whole: its new parts (the gap between the two ranges too) are filled
      // from the buffer; what the caller wrote into the first range stays.
      ReadBack(start, lockOffset_);
      ReadBack(lockOffset_ + lockSize_, end);
    }
    lockOffset_ = start;
    lockSize_ = end - lockOffset_;
    // A discard asked for by any of the locks holds for the unlock, and one lock that may write is
    // enough to end the read-only state.
    lockFlags_ |= flags & D3DLOCK_DISCARD;
    if (!(flags & D3DLOCK_READONLY)) lockFlags_ &= ~D3DLOCK_READONLY;
  } else {
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size;
    lockFlags_ = flags;
    if (!Shadowed()) {
      // Taken at the full size of the buffer, so that an offset in staging equals the offset in
      // the buffer and a later lock can widen the range without moving pointers already handed
      // out.
      staging_ = device_->TakeStaging(size_);
      if (!staging_) {
        // Clears the lock again, so that the failed call does not leave the buffer locked without
        // memory behind it.
        locked_ = false;
        return E_OUTOFMEMORY;
      }
      // Read even for a discard: the unlock sends the whole range back, so bytes the caller does
      // not write must already hold their old values.
      ReadBack(offset, offset + size);
    }
  }
  *data = (Shadowed() ? memory_.data() : staging_.get()) + offset;
  return D3D_OK;
}

// A single unlock ends all locks made since the last one and sends their joint range once.
HRESULT BufferBase::UnlockImpl() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  if (!Shadowed()) {
    // The locked range goes back as it is now; the rest of the buffer is unchanged (a discard of a static
    // buffer gives up nothing the copy would have kept).
    if (!(lockFlags_ & D3DLOCK_READONLY) && lockSize_ > 0) {
      device_->MakeCurrent();
      glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
      glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, staging_.get() + lockOffset_);
    }
    // Returned after a read-only lock too, so an unlocked buffer holds no staging memory. Pointers
    // from the lock are no longer valid after this.
    device_->GiveStaging(std::move(staging_), size_);
    return D3D_OK;
  }
  if (lockFlags_ & D3DLOCK_READONLY) return D3D_OK;
  device_->MakeCurrent();
  glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
  // A discard sends all of memory_ and not just the locked range, because the new store keeps
  // nothing of the old one.
  if (lockFlags_ & D3DLOCK_DISCARD) {
    // A fresh store, so that draws still reading the old content are not waited for.
    glBufferData(GL_COPY_WRITE_BUFFER, size_, memory_.data(), GL_DYNAMIC_DRAW);
  } else if (lockSize_ > 0) {
    glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset_, lockSize_, memory_.data() + lockOffset_);
  }
  return D3D_OK;
}

HRESULT VertexBufferImpl::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

HRESULT VertexBufferImpl::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = D3DFMT_VERTEXDATA;
  desc->Type = D3DRTYPE_VERTEXBUFFER;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Size = size_;
  desc->FVF = fvf_;
  return D3D_OK;
}

HRESULT IndexBufferImpl::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

HRESULT IndexBufferImpl::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = format_;
  desc->Type = D3DRTYPE_INDEXBUFFER;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Size = size_;
  return D3D_OK;
}

// ---- Vertex declarations ----

VertexDeclImpl::VertexDeclImpl(Device* device, std::vector<D3DVERTEXELEMENT9> elements)
    : device_(device), elements_(std::move(elements)) {
  // Held until the caller's last release, where Release gives it back, and taken again by
  // OnRevive.
  device_->AddRef();
}

// Declarations belong to no pool, so there is no count to lower; the device reference is handled
// in Release.
void VertexDeclImpl::OnLastRelease() {}

void VertexDeclImpl::OnRevive() { device_->AddRef(); }

ULONG VertexDeclImpl::Release() {
  // Saved because ReleaseCount may delete the declaration.
  Device* device = device_;
  ULONG n = ReleaseCount();
  if (n == 0) device->Release();
  return n;
}

HRESULT VertexDeclImpl::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

// The count includes the end marker and is written in either case, so a caller can pass null
// elements to learn the size, then call again with an array of that many entries. Three stored
// elements report 4.
HRESULT VertexDeclImpl::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
  if (!count) return D3DERR_INVALIDCALL;
  *count = static_cast<UINT>(elements_.size() + 1);
  if (elements) {
    std::copy(elements_.begin(), elements_.end(), elements);
    // The marker is not part of elements_ and is added only in the copy handed out.
    elements[elements_.size()] = D3DDECL_END();
  }
  return D3D_OK;
}

// Translates a fixed vertex format code into elements of stream 0. Fields are packed without gaps
// in the order in which Direct3D lays them out, so the order of the steps below fixes the offsets.
std::vector<D3DVERTEXELEMENT9> ElementsForFvf(DWORD fvf, UINT* stride) {
  std::vector<D3DVERTEXELEMENT9> e;
  WORD offset = 0;
  // Places an element at the current offset and then moves the offset past it, so each call
  // depends on those before it.
  auto add = [&](BYTE type, BYTE usage, BYTE index, WORD bytes) {
    e.push_back(D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
    offset = static_cast<WORD>(offset + bytes);
  };
  // Indexed by the number of floats, 1 to 4; entry 0 is a filler.
  static const BYTE floatTypes[5] = {0, D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4};
  DWORD pos = fvf & D3DFVF_POSITION_MASK;
  if (pos == D3DFVF_XYZRHW) {
    add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0, 16);
  } else if (pos == D3DFVF_XYZW) {
    add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0, 16);
  } else if (pos >= D3DFVF_XYZ) {
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
    // The codes with weights are 2 apart, so D3DFVF_XYZB3 gives (0x00A - 0x006) / 2 + 1 = 3.
    int betas = pos == D3DFVF_XYZ ? 0 : static_cast<int>((pos - D3DFVF_XYZB1) / 2 + 1);
    // With either flag the last 4-byte slot holds packed blend indices and no weight, so there is
    // one weight fewer.
    bool lastIsIndices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
    int weights = lastIsIndices ? betas - 1 : betas;
    if (weights > 0) {
      int w = std::min(weights, 4);
      add(floatTypes[w], D3DDECLUSAGE_BLENDWEIGHT, 0, static_cast<WORD>(4 * w));
      // One element holds at most four floats. A fifth weight gets no element, but its 4 bytes are
      // stepped over so that the following fields keep their places.
      if (weights > 4) offset = static_cast<WORD>(offset + 4 * (weights - 4));
    }
    if (lastIsIndices && betas > 0)
      add((fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0, 4);
  }
  if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
  if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
  if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
  if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
  int sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  for (int i = 0; i < sets && i < 8; ++i) {
    // Two bits for each set, starting at bit 16, so set 1 uses bits 18 and 19. The codes do not
    // follow the number of floats, hence the mapping; code 0 means two floats.
    DWORD code = (fvf >> (16 + 2 * i)) & 3;
    int n = code == D3DFVF_TEXTUREFORMAT1 ? 1 : code == D3DFVF_TEXTUREFORMAT3 ? 3 : code == D3DFVF_TEXTUREFORMAT4 ? 4 : 2;
    add(floatTypes[n], D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i), static_cast<WORD>(4 * n));
  }
  // The offset behind the last field is the vertex size: position, normal and one set of two
  // coordinates give 12 + 12 + 8 = 32.
  if (stride) *stride = offset;
  return e;
}

}  // namespace platform::d3d
