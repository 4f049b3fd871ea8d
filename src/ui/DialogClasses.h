// Parameter objects of two small dialogs of the main window, shown as property panels: the OBJ reading
// options (AskAboutUV_class) and the choice of UV source (uv_set_class, asked by AskUVSource); and the
// count of a block-pooled store.
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"

// The OBJ reading options. The enumerators "TEXTURE_SIZE_ENUM", "UV_MAPPING_ENUM" and
// "SMOOTH_METHOD_ENUM" are filled by the reading dialog; the limit angle is one value for the process.
class AskAboutUV_class : public BaseClass {
 public:
  CLASS_ENGINE_CLASS(AskAboutUV_class)
  Delimiter Header;
  int32_t UV_MAPPING_TYPE = 0;
  int32_t TEXTURE_SIZE_X = 0;
  int32_t TEXTURE_SIZE_Y = 0;
  float MESH_RESOLUTION = 1.0f;
  int32_t SMOOTH_METHOD = 0;
  bool SMOOTH_OBJECT = false;
  bool PRESERVE_POSITIONS = false;
  bool AUTO_SMOOTH_GROUPS = false;
  static float AUTO_SMOOTH_LIMIT_ANGLE;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

// The UV source of a model: "UV_CURRENT" (0) or "UV_ORIGINAL" (1) of "UV_SOURCE_ENUM".
class uv_set_class : public BaseClass {
 public:
  CLASS_ENGINE_CLASS(uv_set_class)
  int32_t UV_SOURCE = 1;

  bool IsReflected() override { return true; }
  void RegisterMembers() override;
};

// Results of AskUVSource: the chosen source index minus one, or kUVSourceCancelled.
constexpr int kUVSourceCurrent = -1;
constexpr int kUVSourceOriginal = 0;
constexpr int kUVSourceCancelled = -2;
// Asks which UV set to use (starting at the original one); Cancel (or the application quitting) answers
// kUVSourceCancelled, never a source.
int AskUVSource();

// Live elements of a store kept in blocks of 64 elements: blocks x 64 - free elements.
inline int32_t PooledCount(int32_t blockCount, int32_t freeCount) { return blockCount * 64 - freeCount; }
