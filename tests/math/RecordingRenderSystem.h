// A render system for the drawing tests: it records, in order, the calls that drawing makes and keeps a
// copy of every draw (the vertex bytes and indices appended to the shared buffers, the bound shader and
// textures). Shader ids come from a name table; textures made with CreateTexture get a lockable store of
// 32-bit rows; SaveTexture writes a small file so that a saved texture exists on disk.
//
// Install it with ScopedRenderSystem, which puts the previous IRS back.
#pragma once
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "math/VertexFormat.h"
#include "platform/win/Path.h"
#include "support/NullRenderSystem.h"

class RecordingRenderSystem : public NullRenderSystem {
 public:
  struct Draw {
    int firstVertex = 0, vertexCount = 0, startIndex = 0, indexCount = 0, type = 0;
    int format = -1;
    int shader = -1, pass = -1;
    int textures[2] = {-1, -1};
    std::vector<uint8_t> vertices;  // the bytes appended for this draw
    std::vector<uint16_t> indices;  // the indices appended for this draw

    int Stride() const { return GetVertexStride(static_cast<VertexFormat>(format)); }
    float Float(int vertex, int offset) const {
      float f;
      std::memcpy(&f, vertices.data() + size_t(vertex) * Stride() + offset, 4);
      return f;
    }
    uint32_t Word(int vertex, int offset) const {
      uint32_t w;
      std::memcpy(&w, vertices.data() + size_t(vertex) * Stride() + offset, 4);
      return w;
    }
  };

  std::vector<std::string> Calls;  // operation names in order ("GetShaderID linesZ.fx", "EnableZ 1" ...)
  std::vector<Draw> Draws;
  std::map<std::string, int> ShaderIds;  // answers of GetShaderID; -1 for other names
  struct Texture {
    std::string name;
    int width = 0, height = 0, format = 0;
    std::vector<uint8_t> bits;  // rows of width * 4 bytes
  };
  std::vector<Texture> Created;  // textures of CreateTexture, id = kCreatedBase + index
  static constexpr int kCreatedBase = 1000;
  bool RefuseCreateTexture = false;
  bool RefuseAppend = false;  // the shared buffers have no room
  std::map<std::string, std::pair<int, int>> TextureSizes;  // sizes answered for GetTextureID names

  int GetShaderID(const char* name) override {
    Calls.push_back(std::string("GetShaderID ") + name);
    auto it = ShaderIds.find(name);
    return it == ShaderIds.end() ? -1 : it->second;
  }
  void EnableZ(bool on) override { Calls.push_back(std::string("EnableZ ") + (on ? "1" : "0")); }
  void EnableZWrite(bool on) override { Calls.push_back(std::string("EnableZWrite ") + (on ? "1" : "0")); }
  void SetShader(int id, int pass) override {
    Calls.push_back("SetShader " + std::to_string(id));
    shader_ = id;
    pass_ = pass;
  }
  void BindTexture(int id, int stage, int) override {
    Calls.push_back("BindTexture " + std::to_string(id) + " " + std::to_string(stage));
    if (id >= 0 && stage >= 0 && stage < 2) bound_[stage] = id;
  }
  void CommitShaderParams(bool) override { Calls.push_back("CommitShaderParams"); }
  int FindVB(const char*) override { return 3; }
  int FindIB(const char*) override { return 4; }
  bool SetVB(int, int format, int, int) override {
    Calls.push_back("SetVB " + std::to_string(format));
    format_ = format;
    return true;
  }
  bool SetIB(int) override {
    Calls.push_back("SetIB");
    return true;
  }
  void* AppendVB(int, int count, int* first, int*) override {
    Calls.push_back("AppendVB " + std::to_string(count));
    if (RefuseAppend) return nullptr;
    vb_.assign(size_t(count) * size_t(GetVertexStride(static_cast<VertexFormat>(format_))), 0xCD);
    *first = 0;
    return vb_.data();
  }
  void* AppendIB(int, int count, int* first, int*) override {
    Calls.push_back("AppendIB " + std::to_string(count));
    ib_.assign(size_t(count), 0);
    *first = 0;
    return ib_.data();
  }
  void UnlockVB(int) override { Calls.push_back("UnlockVB"); }
  void UnlockIB(int) override { Calls.push_back("UnlockIB"); }
  void DrawPrimitive(int firstVertex, int vertexCount, int startIndex, int indexCount, int type) override {
    Calls.push_back("DrawPrimitive " + std::to_string(vertexCount) + " " + std::to_string(indexCount) + " " +
                    std::to_string(type));
    Draw d;
    d.firstVertex = firstVertex;
    d.vertexCount = vertexCount;
    d.startIndex = startIndex;
    d.indexCount = indexCount;
    d.type = type;
    d.format = format_;
    d.shader = shader_;
    d.pass = pass_;
    d.textures[0] = bound_[0];
    d.textures[1] = bound_[1];
    d.vertices = vb_;
    d.indices = indexCount > 0 ? ib_ : std::vector<uint16_t>();
    Draws.push_back(std::move(d));
  }

  int CreateTexture(const char* name, int width, int height, int format, int, int, bool, int, bool) override {
    Calls.push_back(std::string("CreateTexture ") + name);
    if (RefuseCreateTexture) return -1;
    Texture t;
    t.name = name;
    t.width = width;
    t.height = height;
    t.format = format;
    t.bits.assign(size_t(width) * height * 4, 0xAB);
    Created.push_back(std::move(t));
    return kCreatedBase + int(Created.size()) - 1;
  }
  Texture* CreatedTexture(int id) {
    const int i = id - kCreatedBase;
    return i >= 0 && size_t(i) < Created.size() ? &Created[size_t(i)] : nullptr;
  }
  void* LockTexture(int id, int* pitch, int) override {
    Texture* t = CreatedTexture(id);
    if (!t) return nullptr;
    *pitch = t->width * 4;
    return t->bits.data();
  }
  void UnlockTexture(int id, int) override { Calls.push_back("UnlockTexture " + std::to_string(id)); }
  bool SaveTexture(int id, const char* path) override {
    Calls.push_back(std::string("SaveTexture ") + path);
    Texture* t = CreatedTexture(id);
    if (!t) return false;
    std::ofstream out(platform::ResolvePath(path), std::ios::binary);
    out << "texture " << t->name;
    return bool(out);
  }
  int GetTextureID(const char* name) override {
    Calls.push_back(std::string("GetTextureID ") + (name ? name : ""));
    return NullRenderSystem::GetTextureID(name);
  }
  int GetTextureWidth(int id) override {
    if (Texture* t = CreatedTexture(id)) return t->width;
    auto it = TextureSizes.find(GetTextureName(id));
    return it == TextureSizes.end() ? 0 : it->second.first;
  }
  int GetTextureHeight(int id) override {
    if (Texture* t = CreatedTexture(id)) return t->height;
    auto it = TextureSizes.find(GetTextureName(id));
    return it == TextureSizes.end() ? 0 : it->second.second;
  }

  // The calls whose text begins with `prefix`.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& c : Calls)
      if (c.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }

 private:
  int format_ = -1;
  int shader_ = -1, pass_ = -1;
  int bound_[2] = {-1, -1};
  std::vector<uint8_t> vb_;
  std::vector<uint16_t> ib_;
};

class ScopedRenderSystem {
 public:
  explicit ScopedRenderSystem(IRenderSystem* rs) : previous_(IRS) { IRS = rs; }
  ~ScopedRenderSystem() { IRS = previous_; }
  ScopedRenderSystem(const ScopedRenderSystem&) = delete;
  ScopedRenderSystem& operator=(const ScopedRenderSystem&) = delete;

 private:
  IRenderSystem* previous_;
};
