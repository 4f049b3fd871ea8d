// Fixtures of the masking tools' tests: the painted 3 x 3 quad sheet (refined once: 36 faces, 0..3000
// world units in x and y, seen along +z over a 100 x 100 viewport) as the one painted model, frames run
// as the frame routine runs them, and an undo store in a scratch folder whose records the tests read.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine_base/kResourceManager.h"
#include "model/PolyMesh.h"
#include "model/SurfaceFixtures.h"
#include "tool_framework/PenShapes.h"
#include "tool_framework/PenTexels.h"
#include "platform/win/KeyState.h"
#include "support/TestSupport.h"
#include "tool_framework/BasicTool.h"
#include "painting/PaintingServices.h"
#include "tools/PenFixtures.h"
#include "tool_framework/RegionApplication.h"
#include "tool_framework/RegionCollection.h"
#include "tools/UndoFixtures.h"
#include "tool_framework/UndoRecords.h"
#include "tool_framework/UndoStore.h"
#include "tools/masks/FreezeMask.h"

namespace mask_test {

constexpr float kScale = 1000.0f;

class MaskTest : public pen_test::PenStateTest {
 protected:
  void SetUp() override {
    PenStateTest::SetUp();
    {
      testing_support::ChangeDir atRoot(root.path());
      resources = std::make_unique<ResourceManager>();
    }
    atWork = std::make_unique<testing_support::ChangeDir>(work.path());
    previousRm = IRM;
    IRM = resources.get();
    previousHost = SetModelHost(&ThePaintingModelHost());
    undo_test::FakeDisk::Folder = root.path() + "/Undo";
    undo_test::FakeDisk::Base = 100000000000ull;
    undo_test::FakeDisk::Marked = 0;
    previousQuery = SetFreeDiskQuery(&undo_test::FakeDisk::Query);
    DropMakers();
    RegisterUndoMakers();
    CursorOnModel = PenPressed = AltHeld = false;
  }
  void TearDown() override {
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) platform::SetKeyDown(vk, false);
    CursorOnModel = PenPressed = AltHeld = false;
    VertexSnapshots.Reset();
    PolyMesh& m = GetPolyMesh();
    m.ClearBackups();
    m.Clear(true);
    ClearUndo();
    DropMakers();
    SetFreeDiskQuery(previousQuery);
    SetModelHost(previousHost);
    IRM = previousRm;
    atWork.reset();
    PenStateTest::TearDown();
  }

  // The sheet as the painted model, with about `samples` samples per face.
  PolyMesh& Sheet(int32_t samples) {
    return PaintedModelSheet(samples, &pen_);
  }
  // The pen hit at world (x, y) and its region, as the frame routine collects them before the tool.
  void PenAt(float x, float y, float radius) {
    PolyMesh& m = GetPolyMesh();
    int32_t face = -1;
    m.CursorPoint = m.PickRay(Vector3D(x, y, 10.0f), Vector3D(0, 0, -1), face, nullptr);
    m.CursorFace = face;
    m.CursorHit = face >= 0;
    CursorOnModel = face >= 0;
    UpdatePenHit(&m, radius);
    Vector3D n;
    CollectPenRegion(n);
  }
  void Frame(BasicTool& tool, float x, float y, float radius) {
    PenAt(x, y, radius);
    tool.OnFrame();
  }

  static void DropMakers() {
    for (int32_t i = 0; i < UndoMakers.GetAmount(); ++i) delete UndoMakers.Values[i];
    UndoMakers.Free();
  }
  // The undo records pushed so far, each as its bytes (tag first).
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (int32_t k = 0; k < UndoCounter; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "Undo/%08d", k);
      out.push_back(root.Read(name));
    }
    return out;
  }
  // Whether a record is a freeze record (its tag as the store writes it, little-endian).
  static bool IsFreezeRecord(const std::string& record) {
    return record.substr(0, 4) == undo_test::U32(kUndoTagFreeze);
  }

  testing_support::ScratchDir root;
  testing_support::ScratchDir work;

 private:
  std::unique_ptr<ResourceManager> resources;
  std::unique_ptr<testing_support::ChangeDir> atWork;
  IResourceManager* previousRm = nullptr;
  ModelHost* previousHost = nullptr;
  FreeDiskQuery previousQuery = nullptr;
  BasicPenShape pen_;
};

// The freeze tools' settings at their defaults in each test, and put back after it.
class FreezeSettingsTest : public MaskTest {
 protected:
  void SetUp() override {
    MaskTest::SetUp();
    FreezeMode = 0;
    FREEZE_DIFF = 0.8f;
    FREEZE_DETAILS = 2;
    FREEZE_SMOOTH = 1.0f;
    FreezeCtrlState = false;
    PrepareFreezeCondition();
    PrimaryColor = Vector4D(1, 1, 1, 1);
  }
  void TearDown() override {
    FreezeMode = 0;
    FreezeCtrlState = false;
    FREEZE_DIFF = 0.8f;
    FreezeHeightSlope = 800.0f;
    PrimaryColor = Vector4D(1, 1, 1, 1);
    MaskTest::TearDown();
  }
};

// Every sample's mask value, faces in order.
inline std::vector<float> MaskOf(PolyMesh& m) {
  std::vector<float> out;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const FaceRecord& r = m.FaceRecords[f];
    if (r.Samples)
      for (int32_t j = 0; j < r.GridW * r.GridH; ++j) out.push_back(SampleFreeze(m, f, j));
  }
  return out;
}
inline void SetFaceMask(PolyMesh& m, int32_t f, float v) {
  FaceRecord& r = m.FaceRecords[f];
  for (int32_t j = 0; j < r.GridW * r.GridH; ++j) SetSampleFreeze(m, f, j, v);
}

// The target of sample (x, y) of face f, aimed as a walk aims it (face, record, freeze values, sample).
inline StrokeTarget SampleTarget(PolyMesh& m, int32_t f, int32_t x, int32_t y) {
  StrokeTarget t;
  FaceRecord& r = m.FaceRecords[f];
  t.Face = f;
  t.Record = &r;
  t.Freeze = m.FreezeValues.Of(f);
  t.GridX = x;
  t.GridY = y;
  t.Sample = &r.Samples[y * r.GridW + x];
  return t;
}

}  // namespace mask_test
