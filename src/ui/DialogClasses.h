// Parameter objects of small dialogs of the main window, shown as property panels: the choice of UV
// source (uv_set_class, asked by AskUVSource); and the count of a block-pooled store. (The OBJ reading
// options are the import options dialog's own class, main_window/ImportOptionsDialog.h.)
//
// User-interface thread only.
#pragma once
#include <cstdint>

#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/ValueTypes.h"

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
