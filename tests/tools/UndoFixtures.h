// The undo store's test fixture: a resource manager rooted in a scratch folder while the current directory
// is another scratch folder (the store must write under the root and never change the current directory),
// the painting library's model host, an injected free-space query and a freshly registered set of makers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine_base/kResourceManager.h"
#include "support/TestSupport.h"
#include "painting/PaintingServices.h"
#include "tool_framework/UndoRecords.h"
#include "tool_framework/UndoStore.h"

namespace undo_test {

// Free space the injected query answers: `Base` plus the bytes deleted from the undo folder since `Mark`.
struct FakeDisk {
  static inline uint64_t Base = 100000000000ull;
  static inline int64_t Marked = 0;
  static inline std::string Folder;

  static int64_t FolderBytes() {
    int64_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Folder, ec))
      if (e.is_regular_file()) total += int64_t(e.file_size());
    return total;
  }
  static void Mark(uint64_t base) {
    Base = base;
    Marked = FolderBytes();
  }
  static uint64_t Query(const char*) {
    const int64_t freed = Marked - FolderBytes();
    return Base + uint64_t(freed > 0 ? freed : 0);
  }
};

class UndoStoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      testing_support::ChangeDir atRoot(root.path());
      resources = std::make_unique<ResourceManager>();
    }
    atWork = std::make_unique<testing_support::ChangeDir>(work.path());
    previousRm = IRM;
    IRM = resources.get();
    previousHost = SetModelHost(&ThePaintingModelHost());
    FakeDisk::Folder = root.path() + "/Undo";
    FakeDisk::Base = 100000000000ull;
    FakeDisk::Marked = 0;
    previousQuery = SetFreeDiskQuery(&FakeDisk::Query);
    previousCommit = CommitSurfaceEditHook;
    DropMakers();
    RegisterUndoMakers();
  }
  void TearDown() override {
    ClearUndo();
    DropMakers();
    CommitSurfaceEditHook = previousCommit;
    SetFreeDiskQuery(previousQuery);
    SetModelHost(previousHost);
    IRM = previousRm;
    atWork.reset();
  }

  static void DropMakers() {
    for (int32_t i = 0; i < UndoMakers.GetAmount(); ++i) delete UndoMakers.Values[i];
    UndoMakers.Free();
  }
  std::string RecordFile(int k) const {
    char name[16];
    std::snprintf(name, sizeof name, "%08d", k);
    return root.path() + "/Undo/" + name;
  }
  bool RecordExists(int k) const { return std::filesystem::exists(RecordFile(k)); }
  std::string RecordBytes(int k) const {
    char name[16];
    std::snprintf(name, sizeof name, "Undo/%08d", k);
    return root.Read(name);
  }
  // Pushes a record of the given bytes (tag included).
  static bool PushBytes(const std::string& bytes) {
    MemoryBinStream s;
    s.Write(bytes.data(), int32_t(bytes.size()));
    return PushUndo(s);
  }

  testing_support::ScratchDir root;
  testing_support::ScratchDir work;
  std::unique_ptr<ResourceManager> resources;
  std::unique_ptr<testing_support::ChangeDir> atWork;
  IResourceManager* previousRm = nullptr;
  ModelHost* previousHost = nullptr;
  FreeDiskQuery previousQuery = nullptr;
  void (*previousCommit)() = nullptr;
};

// Little-endian bytes of a 32-bit value / a float, for golden records written in the tests.
inline std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
  return s;
}
inline std::string F32(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return U32(v);
}

}  // namespace undo_test
