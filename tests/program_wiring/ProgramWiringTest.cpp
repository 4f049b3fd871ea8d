// The program's own wiring (the function `main` calls) leaves no service slot empty, except the slots that
// wait for subsystems not built yet, named in the one list below; each later change that builds one of them
// removes its entries. `morvane --check-wiring` reports the same slots and fails while any is empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "program_wiring/ProgramWiring.h"
#include "app_shell/ShellServices.h"
#include "support/TestSupport.h"
#include "tool_framework/BasicTool.h"

namespace {

// The slots of subsystems not built yet (none now). Physics, the engine's other editors and the tree generator
// have no slot of the program.
const std::set<std::string> kNotBuiltYet = {
};

class ProgramWiring : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WireProgram(); }
};

TEST_F(ProgramWiring, EverySlotIsFilledExceptThoseOfSubsystemsNotBuiltYet) {
  for (const std::string& name : EmptyServiceSlots())
    EXPECT_EQ(kNotBuiltYet.count(name), 1u) << "empty service slot: " << name;
}

// A subsystem that gets built fills its slots: its entries must then leave the list, so that the list never
// excuses a slot that is filled, nor one the registry does not know.
TEST_F(ProgramWiring, TheNotBuiltListNamesOnlyKnownSlotsThatAreStillEmpty) {
  const std::vector<std::string> empty = EmptyServiceSlots();
  std::set<std::string> known;
  for (const ServiceSlot& slot : ProgramServiceSlots()) known.insert(slot.Name);
  for (const std::string& name : kNotBuiltYet) {
    EXPECT_EQ(known.count(name), 1u) << name << " is not a slot of the registry";
    EXPECT_NE(std::find(empty.begin(), empty.end(), name), empty.end()) << name << " is filled now: drop it";
  }
}

TEST_F(ProgramWiring, SlotNamesAreUniqueAndWiringAgainChangesNothing) {
  std::set<std::string> names;
  for (const ServiceSlot& slot : ProgramServiceSlots()) EXPECT_TRUE(names.insert(slot.Name).second) << slot.Name;
  const std::vector<std::string> before = EmptyServiceSlots();
  WireProgram();
  EXPECT_EQ(EmptyServiceSlots(), before);
}

// The registry reads the slots as they are now: one emptied after the wiring is reported by its name.
TEST_F(ProgramWiring, AnEmptiedSlotIsReportedByName) {
  const auto saved = ShellServices.GetCurrentTool;
  ShellServices.GetCurrentTool = nullptr;
  const std::vector<std::string> empty = EmptyServiceSlots();
  ShellServices.GetCurrentTool = saved;
  EXPECT_NE(std::find(empty.begin(), empty.end(), "ShellServices.GetCurrentTool"), empty.end());
  EXPECT_EQ(LogEmptyServiceSlots(), int(kNotBuiltYet.size()));
}

// The real program checks its wiring without a window: one line per empty slot, exit code 1 while any is
// empty, 0 once every slot is filled (the subsystems not built yet excepted).
TEST(CheckWiringCommand, PrintsTheEmptySlotsAndFailsWhileAnyIsEmpty) {
  ASSERT_TRUE(std::filesystem::exists(MORVANE_EXECUTABLE));
  testing_support::ScratchDir dir;
  const std::string out = testing_support::RunTool("cd '" + dir.path() + "' && env -u DISPLAY '" +
                                                   std::string(MORVANE_EXECUTABLE) + "' --check-wiring; echo exit=$?");
  for (const std::string& name : kNotBuiltYet)
    EXPECT_NE(out.find("empty service slot: " + name + "\n"), std::string::npos) << name << "\n" << out;
  EXPECT_NE(out.find(std::to_string(kNotBuiltYet.size()) + " of "), std::string::npos) << out;
  EXPECT_NE(out.find(kNotBuiltYet.empty() ? "exit=0" : "exit=1"), std::string::npos) << out;
}

}  // namespace
