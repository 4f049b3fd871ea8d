// The pen colour slots and the first fill of the pen lists, on temporary folders; the screen helpers of the
// pen cursor on plain matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "PenTestSupport.h"
#include "app_services/TexImage.h"
#include "app_options/OptionsShell.h"
#include "app_options/Presets.h"
#include "layers/ColorOperations.h"
#include "tool_framework/ItemFolders.h"
#include "pens/PenCursor.h"
#include "tool_framework/PenImages.h"
#include "pens/PenLists.h"
#include "tool_framework/PenTexels.h"
#include "support/TestSupport.h"
#include "painting/PaintingServices.h"
#include "tool_framework/PenState.h"
#include "ui/ColorPickerHook.h"
#include "ui/PenChannels.h"
#include "widgets/FileDialog.h"

namespace {

namespace fs = std::filesystem;

// Exact equality, with no tolerance: the tests put float literals in and expect the same bits
// back. A detour through 8-bit channels would already turn 0.1f into another value and fail.
bool Same(const Vector4D& a, const Vector4D& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
bool Same(const Vector3D& a, const Vector3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The elements are deleted first and the list emptied after, so that a list which outlives the
// test keeps no dangling pointers.
template <class T>
void DestroyList(DynArray<T*, 15>& list) {
  for (int i = 0; i < list.GetAmount(); ++i) delete list[i];
  list.Free();
}

// Runs each test inside its own temporary folder, with the directory tree that InitPenLists scans.
// The lists and folder objects are globals, and InitPenLists leaves a filled PenList alone, so
// whatever one test left behind would turn the next test's fill into a no-op. The destructor
// therefore empties them all.
class PenLists : public pen_test::PenFixture {
 protected:
  testing_support::ScratchDir dir;
  // Must stay below dir: it takes dir's path when it is built, and members are destroyed in
  // reverse order, so it ends before the folder object does.
  testing_support::ChangeDir into{dir.path()};

  PenLists() {
    ResetPenState();
    // Also creates the parents. The "rocks" subfolder accounts for the second entry that the first
    // test expects in PenFolder.
    fs::create_directories(dir / "textures/patterns/rocks");
    fs::create_directories(dir / "textures/strips");
    fs::create_directories(dir / "patterns");
  }
  ~PenLists() override {
    DestroyList(PenList);
    DestroyList(StripList);
    DestroyList(MaterialList);
    ResetPenState();
    // The materials were deleted just above, so a pointer to one of them must not survive into the
    // next test.
    CurrentMaterial = nullptr;
    CurrentMaterialIndex = 0;
    PenFolder.folders.DeleteElements();
    StripFolder.folders.DeleteElements();
    MaterialsFolder.folders.DeleteElements();
    ThePresetsManager().Presets.DeleteElements();
  }
};

TEST_F(PenLists, FirstFillScansTheThreeFoldersMakesTheColourOperationsAndAppendsThePresets) {
  // A preset saved earlier: AddCurrent writes "Presets.xml" in the data folder.
  ASSERT_TRUE(ThePresetsManager().AddCurrent());
  // Only the list in memory is dropped and the saved file stays, so the preset counted below can
  // only have been read back from disk.
  ThePresetsManager().Presets.DeleteElements();
  ColorShaderList.Free();

  InitPenLists();
  EXPECT_EQ(PenList.GetAmount(), 6);  // the radial pens of the root
  EXPECT_EQ(PenFolder.FolderCount(), 2);  // "default" and "rocks"
  EXPECT_EQ(PenFolder.current, 0);
  // The constructor left the strips and patterns folders empty, so the single entry in each of
  // these two lists does not come from an image file placed there.
  EXPECT_EQ(StripList.GetAmount(), 1);
  EXPECT_EQ(MaterialList.GetAmount(), 1);
  EXPECT_EQ(ColorShaderList.GetAmount(), 9);
  EXPECT_EQ(ThePresetsManager().Presets.GetAmount(), 1);

  // A second call must add nothing. If it appended again, the counts would become 12, 18 and 2.
  InitPenLists();
  EXPECT_EQ(PenList.GetAmount(), 6);
  EXPECT_EQ(ColorShaderList.GetAmount(), 9);
  EXPECT_EQ(ThePresetsManager().Presets.GetAmount(), 1);
}

// A single pen in the list is enough to stop the whole fill: the colour operations are not made
// and the folders are not scanned either. The fixture's destructor deletes the pen added here.
TEST_F(PenLists, AFilledPenListIsLeftAsItIs) {
  ColorShaderList.Free();
  PenList.Add(new SimplePen);
  InitPenLists();
  EXPECT_EQ(PenList.GetAmount(), 1);
  EXPECT_EQ(ColorShaderList.GetAmount(), 0);
  EXPECT_EQ(PenFolder.FolderCount(), 0);
}

TEST_F(PenLists, StripCountHookCountsThePlainPen) {
  InitPenLists();
  // The hook has to agree with StripList, which holds one entry after a first fill over an empty
  // strips folder.
  EXPECT_EQ(StripListSize(), 1);
}

// --- Colour slots ---

struct SlotCase {
  int slot;
  bool primaryChanges, secondaryChanges;
};
// GoogleTest finds this by argument-dependent lookup and names a failing case "slot 254" instead
// of dumping the struct's bytes.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << "slot " << c.slot; }

// A picker over the pen slots (its swatches 0 and 1 follow PrimaryColor and SecondaryColor, as the main
// window's does) shows what SetPenColor writes, with no copy of its own to keep in step.
class PenColorSlots : public ::testing::TestWithParam<SlotCase> {
 protected:
  ColorPickerState picker;
  Vector3D swatch(int i) const { return picker.GetSwatch(i); }

  PenColorSlots() {
    picker.Reset();
    // White and black both differ from the colours the tests write, so a slot that was never
    // written cannot pass for a written one.
    PrimaryColor = Vector4D(1, 1, 1, 1);
    SecondaryColor = Vector4D(0, 0, 0, 1);
  }
  ~PenColorSlots() override {
    // The two colours are globals; putting the starting values back keeps these tests from
    // influencing others.
    PrimaryColor = Vector4D(1, 1, 1, 1);
    SecondaryColor = Vector4D(0, 0, 0, 1);
  }
};

TEST_P(PenColorSlots, OnlySlotsZeroAndOneAreWritten) {
  const SlotCase c = GetParam();
  SetPenColor(c.slot, 0.1f, 0.2f, 0.3f, 0.4f);
  const Vector4D set(0.1f, 0.2f, 0.3f, 0.4f);
  // Comparing the result of Same with the flag checks both directions: the right slot took the
  // colour, and the other one did not.
  EXPECT_EQ(Same(PrimaryColor, set), c.primaryChanges);
  EXPECT_EQ(Same(SecondaryColor, set), c.secondaryChanges);
  if (c.primaryChanges) EXPECT_EQ(PrimaryColor.x, 0.1f);  // blue first, as a packed colour's byte 0
  for (int i = 0; i < 4; ++i) {
    // Swatches 2 and 3 must not show the colour in any case. For slot 1, for example, shown is
    // true at i = 1 alone. Swatches hold three values, so the fourth one, 0.4, is left out of the
    // comparison.
    const bool shown = (i == 0 && c.primaryChanges) || (i == 1 && c.secondaryChanges);
    EXPECT_EQ(Same(swatch(i), Vector3D(0.1f, 0.2f, 0.3f)), shown) << "swatch " << i;
  }
}

// Slots 2 and 3 exist as swatches in the picker but are no pen slots; 254 and -1 lie outside both
// ranges. None of the four may write anything.
INSTANTIATE_TEST_SUITE_P(Slots, PenColorSlots,
                         ::testing::Values(SlotCase{0, true, false}, SlotCase{1, false, true},
                                           SlotCase{2, false, false}, SlotCase{3, false, false},
                                           SlotCase{254, false, false}, SlotCase{-1, false, false}));

// A plain TEST_F on a parameterised fixture works as long as the body does not call GetParam,
// which has no value here.
TEST_F(PenColorSlots, TheOptionsColourSlotGoesToThePenSlot) {
  ThePaintingOptionsShell().SetColorSlot(1, 0.5f, 0.25f, 0.75f, 1.0f);
  EXPECT_TRUE(Same(SecondaryColor, Vector4D(0.5f, 0.25f, 0.75f, 1.0f)));
  EXPECT_TRUE(Same(swatch(1), Vector3D(0.5f, 0.25f, 0.75f)));
}

// The options' and the presets' live colours, the picker's swatches and the strokes' slots are one state:
// a colour written through any of them is read back through every other.
TEST_F(PenColorSlots, LiveColoursPickerSwatchesAndPenSlotsAreOneState) {
  PaintingOptionsShell& shell = ThePaintingOptionsShell();
  const float live[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  shell.SetLiveColor(0, live);
  EXPECT_TRUE(Same(PrimaryColor, Vector4D(0.2f, 0.4f, 0.6f, 0.8f)));
  EXPECT_TRUE(Same(swatch(0), Vector3D(0.2f, 0.4f, 0.6f)));

  // SetSwatch passes three values, so the fourth one of SecondaryColor remains the 1 that the
  // constructor gave it.
  picker.SetSwatch(1, 0.9f, 0.1f, 0.3f);
  float back[4];
  shell.GetLiveColor(1, back);
  EXPECT_TRUE(Same(SecondaryColor, Vector4D(0.9f, 0.1f, 0.3f, 1.0f))) << "the slot's fourth value stays";
  EXPECT_TRUE(Same(Vector4D(back[0], back[1], back[2], back[3]), SecondaryColor));
}

// --- The image of a material slot ---

class MaterialSlotBrowse : public pen_test::PenFixture {
 protected:
  // These three are static because the lambdas installed in the constructor capture nothing and
  // can reach only static state. They outlive a single test, hence the clearing at the start of
  // the constructor.
  static inline std::string answer;
  static inline std::vector<FileDialogRequest> requests;
  static inline int saves = 0;
  MtlImages material;

  MaterialSlotBrowse() {
    answer.clear();
    requests.clear();
    saves = 0;
    SetFileDialogBackend([](const FileDialogRequest& request, std::string* chosen) {
      // Recorded before the answer is looked at, so a cancelled dialog counts as a request too.
      requests.push_back(request);
      // An empty answer plays the user who cancels the dialog.
      if (answer.empty()) return false;
      *chosen = answer;
      return true;
    });
    PenPatterns.SaveAllPatterns = [] { ++saves; };
  }
  ~MaterialSlotBrowse() override {
    // Both hooks are global, so they are taken out again before the next test.
    SetFileDialogBackend(nullptr);
    PenPatterns.SaveAllPatterns = nullptr;
  }
};

TEST_F(MaterialSlotBrowse, AChosenImageReplacesTheSlotsImageAndTheMaterialsAreSaved) {
  // Sixteen bytes are 2 x 2 pixels of 4 bytes each. The fill 0x10 differs from the new image's
  // 0x80, which lets the pixel check below tell the two apart.
  const int old = renderSystem.AddImage("old.tga", 2, 2, 3, 4, std::vector<uint8_t>(16, 0x10));
  material.images[2] = new TexImage;
  material.images[2]->CopyFromTexture(old, false);
  material.imageNames[2] = "old.tga";
  testing_support::ScratchDir dir;
  // The file on disk is empty. The pixels come from the image registered under the same path two
  // lines further down.
  dir.Write("new.tga", "");
  answer = dir / "new.tga";
  renderSystem.AddImage(answer.c_str(), 2, 2, 3, 4, std::vector<uint8_t>(16, 0x80));

  BrowseImageFile(material, 2);
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].filters.size(), 1u);
  EXPECT_EQ(requests[0].filters[0].second, "*.tga;*.bmp;*.png;*.jpg;*.dds");
  EXPECT_EQ(requests[0].defaultExt, "jpg");
  EXPECT_EQ(std::string(material.imageNames[2].c_str()), answer);
  EXPECT_EQ(renderSystem.Store.count(old), 0u);  // the old image's texture is gone
  ASSERT_NE(material.images[2], nullptr);
  EXPECT_EQ(material.images[2]->GetWidth(), 2);
  EXPECT_EQ(material.images[2]->GetPixels()[0] & 0xFF, 0x80u);
  EXPECT_EQ(saves, 1);
}

TEST_F(MaterialSlotBrowse, CancelOrABadSlotChangesNothingButStillSaves) {
  BrowseImageFile(material, 1);
  EXPECT_EQ(material.images[1], nullptr);
  // From here on the dialog would return a choice, so only the slot check can keep slots 4 and -1
  // from opening it. The request count therefore stays at the one from slot 1, while each of the
  // three calls saves.
  answer = "x.tga";
  BrowseImageFile(material, 4);
  BrowseImageFile(material, -1);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(saves, 3);
}

// --- Screen helpers ---

TEST(PerspectiveScale, OrthographicUniformScaleGivesScaleTimesRootThree) {
  Matrix4D m;
  m.scaling(2.0f);
  m.m[3][0] = 5.0f;  // a translation changes nothing
  // Three axes of length 2 give sqrt(4 + 4 + 4) = 3.464, which is 2 times the root of 3.
  EXPECT_NEAR(PerspectiveScale(1, 2, 3, m), 2.0f * std::sqrt(3.0f), 1e-5f);
}

TEST(PerspectiveScale, PerspectiveGivesTheInverseW) {
  Matrix4D m = Matrix4D::identity;
  m.m[2][3] = 1.0f;  // w = z
  // Without this zero the constant 1 would remain in w. For z = 4 that gives w = 5 and a result of
  // 0.2 instead of 0.25.
  m.m[3][3] = 0.0f;
  EXPECT_FLOAT_EQ(PerspectiveScale(0, 0, 4, m), 0.25f);
}

}  // namespace
