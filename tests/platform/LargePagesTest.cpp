// The restart with large pages asks for them only where the system gives them on request, and never
// twice: a table of huge-page modes and tunables already set, and the running test itself (started
// through the same restart) holding the tunable when the system's mode asked for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/LargePages.h"

namespace {

struct TunablesCase {
  const char* mode;
  const char* tunables;
  const char* expected;
};

TEST(LargePagesTest, RestartsOnlyWhereLargePagesAreOnRequestAndNotAskedYet) {
  const TunablesCase cases[] = {
      {"always [madvise] never\n", nullptr, "glibc.malloc.hugetlb=1"},
      {"always [madvise] never\n", "", "glibc.malloc.hugetlb=1"},
      // Other tunables are kept.
      {"always [madvise] never\n", "glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      // Set already, either way: no restart (and so no restart loop).
      {"always [madvise] never\n", "glibc.malloc.hugetlb=1", ""},
      {"always [madvise] never\n", "glibc.malloc.hugetlb=0", ""},
      {"always [madvise] never\n", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0", ""},
      // Every process has them anyway, or none may.
      {"[always] madvise never\n", nullptr, ""},
      {"always madvise [never]\n", nullptr, ""},
      // No such system setting.
      {nullptr, nullptr, ""},
  };
  for (const TunablesCase& c : cases)
    EXPECT_EQ(platform::LargePageTunables(c.mode, c.tunables), c.expected)
        << (c.mode ? c.mode : "(none)") << " / " << (c.tunables ? c.tunables : "(unset)");
}

TEST(LargePagesTest, TheRestartedProcessHoldsTheTunable) {
  std::ifstream modeFile("/sys/kernel/mm/transparent_hugepage/enabled");
  if (!modeFile) GTEST_SKIP() << "the system has no huge-page setting";
  const std::string mode((std::istreambuf_iterator<char>(modeFile)), std::istreambuf_iterator<char>());
  if (mode.find("[madvise]") == std::string::npos) GTEST_SKIP() << "huge pages are not given on request here";
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  ASSERT_NE(tunables, nullptr);
  EXPECT_NE(std::string(tunables).find("glibc.malloc.hugetlb="), std::string::npos) << tunables;
}

}  // namespace
