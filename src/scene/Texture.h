// Texture: a state node that binds a render-system texture, named by the node's name, to its stage when the
// scene pass reaches it. The id is looked up at the first render (a name the render system cannot find
// resolves to texture 0 and is not retried) and kept until "TexID", "Pixels" or "File" is written or
// ReleaseTexture runs. Destroying the node leaves the render-system texture alone.
// Payload after the SNode part: u16 stage, 28 reserved bytes (zeros), 30 bytes in all.
//
// RenderTarget: renders its subtree into a texture (the colour texture, or its first linked child that is a
// Texture), with its own viewport and an optional clear, then restores the previous target and viewport.
// The texture nodes are not owned. Payload after the SNode part: u32 ClearColor, one byte Clear (5 bytes).
#pragma once
#include <cstdint>

#include "engine/SNode.h"
#include "math/Rct.h"

enum class TextureUsage : int32_t { Unknown, Loadable, Procedural, RenderTarget, Dynamic, DepthStencil };
enum class DepthStencilFormat : int32_t { None, D16Lockable, D32, D15S1, D24S8, D16 };
enum class ColorFormat : int32_t {
  Unknown, ARGB4444, XRGB1555, ARGB8888, RGB565, A8, RGB888, XRGB8888, V8U8, R16F,
  GR16F, ABGR16F, R32F, GR32F, ABGR32F, DXT1, DXT2, DXT3, DXT4, DXT5,
};
// Has no value names: its text form is refused.
enum class TextureMemoryPool : int32_t { Default };

template <>
struct EnumTraits<TextureUsage> {
  static const char* DisplayName();
  static void Fill(EnumValueTable& table);
};
template <>
struct EnumTraits<DepthStencilFormat> {
  static const char* DisplayName();
  static void Fill(EnumValueTable& table);
};
template <>
struct EnumTraits<ColorFormat> {
  static const char* DisplayName();
  static void Fill(EnumValueTable& table);
};
// The colour-format functions the texture node, the surface cache and the texture gluer share.
inline bool ColorFormatToString(const ColorFormat* v, char* buffer, int32_t size) { return EnumToString(v, buffer, size); }
inline bool ColorFormatFromString(ColorFormat* v, const char* text) { return EnumFromString(v, text); }
inline bool ColorFormatNext(ColorFormat* v) { return EnumNext(v); }
inline bool ColorFormatPrev(ColorFormat* v) { return EnumPrev(v); }
template <>
struct EnumTraits<TextureMemoryPool> {
  static const char* DisplayName();
  static void Fill(EnumValueTable& table);
};

class Texture : public SNode {
 public:
  Texture() = default;

  // "TexID", "Stage", "Width", "Height", "ColorFormat", "DepthStencil", "Procedural", "RenderTarget",
  // "MemoryPool", "Usage", "NMips", "Pixels", "File".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "Texture"; }
  uint32_t GetClassID() const override { return MakeClassTag("TXRE"); }
  // Resolve, then bind the id to the stage. Children are not rendered.
  void Render() override;
  // Another Texture with the same name (letter case ignored) and the same stage.
  bool IsSame(const SNode* other) const override;
  void Serialize(OutStream& s) override;
  // Reads the stage, skips the reserved bytes, then ReleaseTexture. False (stage unchanged) when the 30
  // bytes are not all there.
  bool Unserialize(InStream& s) override;

  // Looks the name up when the id is -1 (-1 from the render system becomes 0); nothing without one.
  void Resolve();
  // Deletes the render-system texture and sets the id to -1, so the next render looks the name up again.
  void ReleaseTexture();
  // The node's name becomes the whole text; the id -1.
  void SetFile(const char* path);

  uint16_t Stage = 0;
  int32_t TexID = -1;
};

class RenderTarget : public SNode {
 public:
  RenderTarget() = default;

  // "Clear", "ClearColor".
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "RenderTarget"; }
  uint32_t GetClassID() const override { return MakeClassTag("RTAR"); }
  void Render() override;
  void Serialize(OutStream& s) override;
  // False (values unchanged) when the 5 bytes are not all there.
  bool Unserialize(InStream& s) override;

  // For targets built in code: both textures, viewport 0, 0, 0, 0.
  void SetTarget(Texture* color, Texture* depth);

  Texture* ColorTexture = nullptr;
  Texture* DepthTexture = nullptr;
  Rct Viewport;
  uint32_t ClearColor = 0;
  bool Clear = false;
};

// The n-th child (from 0) among those whose parent is not `node` (links to nodes owned elsewhere); null
// when there are fewer or `node` is null.
SNode* GetLinkedChild(const SNode* node, int32_t n);
