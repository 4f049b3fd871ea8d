// The nl* least-squares layer: rows, locked variables, accumulation and failure on singular systems.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/sparse/nl.h"

namespace {

// One context per test, deleted at the end.
struct NlContextFixture : ::testing::Test {
  // Null until Begin runs, so TearDown deletes nothing for a test that never made a context.
  NLContext context = nullptr;
  // Sets the size and the least-squares mode before opening NL_SYSTEM, and leaves the system open:
  // the test next sets and locks its variables, opens NL_MATRIX for the rows, and closes NL_SYSTEM
  // itself before solving.
  void Begin(int n) {
    context = nlNewContext();
    nlSolverParameteri(NL_NB_VARIABLES, n);
    nlSolverParameteri(NL_LEAST_SQUARES, NL_TRUE);
    nlBegin(NL_SYSTEM);
  }
  void TearDown() override {
    if (context) nlDeleteContext(context);
  }
};

TEST_F(NlContextFixture, OverdeterminedLineFitMatchesClosedForm) {
  // y = a x + b fitted through five points; variable 2 is the constant 1, locked.
  const double xs[] = {0, 1, 2, 3, 4}, ys[] = {1.1, 2.9, 5.2, 7.1, 8.8};
  Begin(3);
  nlSetVariable(2, 1.0);
  nlLockVariable(2);
  nlBegin(NL_MATRIX);
  for (int i = 0; i < 5; ++i) {
    nlBegin(NL_ROW);
    nlCoefficient(0, xs[i]);
    nlCoefficient(1, 1.0);
    // The row reads a x + b - y = 0; locking variable 2 at 1 turns its coefficient into the
    // constant term.
    nlCoefficient(2, -ys[i]);
    nlEnd(NL_ROW);
  }
  nlEnd(NL_MATRIX);
  nlEnd(NL_SYSTEM);
  ASSERT_TRUE(nlSolve());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < 5; ++i) { sx += xs[i]; sy += ys[i]; sxx += xs[i] * xs[i]; sxy += xs[i] * ys[i]; }
  // Normal equations of the fit: sx = 10, sy = 25.1, sxx = 30, sxy = 69.8, so a = (349 - 251) /
  // (150 - 100) = 1.96 and b = (25.1 - 19.6) / 5 = 1.1.
  const double a = (5 * sxy - sx * sy) / (5 * sxx - sx * sx), b = (sy - a * sx) / 5;
  EXPECT_NEAR(nlGetVariable(0), a, 1e-9);
  EXPECT_NEAR(nlGetVariable(1), b, 1e-9);
  EXPECT_EQ(nlGetVariable(2), 1.0);
}

TEST_F(NlContextFixture, LockedVariablesKeepTheirValuesAndDriveTheOthers) {
  // x0 - x1 = 0 and x1 - x2 = 0 with x0 = 2 and x2 = 4 locked: x1 = 3.
  Begin(3);
  nlSetVariable(0, 2.0);
  nlSetVariable(2, 4.0);
  nlLockVariable(0);
  nlLockVariable(2);
  EXPECT_TRUE(nlVariableIsLocked(0));
  EXPECT_FALSE(nlVariableIsLocked(1));
  nlBegin(NL_MATRIX);
  nlBegin(NL_ROW); nlCoefficient(0, 1); nlCoefficient(1, -1); nlEnd(NL_ROW);
  nlBegin(NL_ROW); nlCoefficient(1, 1); nlCoefficient(2, -1); nlEnd(NL_ROW);
  nlEnd(NL_MATRIX);
  nlEnd(NL_SYSTEM);
  ASSERT_TRUE(nlSolve());
  EXPECT_EQ(nlGetVariable(0), 2.0);
  // The rows ask for x1 = 2 and x1 = 4 at once; least squares settles on the midpoint.
  EXPECT_NEAR(nlGetVariable(1), 3.0, 1e-12);
  EXPECT_EQ(nlGetVariable(2), 4.0);
}

TEST_F(NlContextFixture, AVariableNamedTwiceInARowAddsUp) {
  // (1 + 1) x0 - x1 = 0 with x1 = 6 locked: x0 = 3.
  Begin(2);
  nlSetVariable(1, 6.0);
  nlLockVariable(1);
  nlBegin(NL_MATRIX);
  // The two entries for variable 0 are not adjacent; if the later replaced the earlier, x0 would
  // be 6.
  nlBegin(NL_ROW); nlCoefficient(0, 1); nlCoefficient(1, -1); nlCoefficient(0, 1); nlEnd(NL_ROW);
  nlEnd(NL_MATRIX);
  nlEnd(NL_SYSTEM);
  ASSERT_TRUE(nlSolve());
  EXPECT_NEAR(nlGetVariable(0), 3.0, 1e-12);
}

TEST_F(NlContextFixture, SingularSystemFailsAndKeepsValues) {
  // x0 - x1 = 0 alone leaves both free: no unique solution.
  Begin(2);
  nlSetVariable(0, 7.0);
  nlSetVariable(1, -2.0);
  nlBegin(NL_MATRIX);
  nlBegin(NL_ROW); nlCoefficient(0, 1); nlCoefficient(1, -1); nlEnd(NL_ROW);
  nlEnd(NL_MATRIX);
  nlEnd(NL_SYSTEM);
  // The normal matrix is [1 -1; -1 1], whose determinant is 0.
  EXPECT_FALSE(nlSolve());
  EXPECT_EQ(nlGetVariable(0), 7.0);
  EXPECT_EQ(nlGetVariable(1), -2.0);
}

TEST_F(NlContextFixture, FreeVariableInNoRowFails) {
  Begin(2);
  nlSetVariable(1, 5.0);
  nlLockVariable(1);
  nlSetVariable(0, 9.0);
  // With no rows, nothing constrains variable 0, although variable 1 is locked.
  nlBegin(NL_MATRIX);
  nlEnd(NL_MATRIX);
  nlEnd(NL_SYSTEM);
  EXPECT_FALSE(nlSolve());
  EXPECT_EQ(nlGetVariable(0), 9.0);
}

TEST_F(NlContextFixture, OutOfRangeIndicesAreIgnored) {
  Begin(1);
  nlSetVariable(5, 1.0);
  nlLockVariable(-1);
  // Reads 0 and not the 1 passed above, so the write was dropped.
  EXPECT_EQ(nlGetVariable(5), 0.0);
  EXPECT_FALSE(nlVariableIsLocked(-1));
}

TEST(NlContext, CurrentContextIsPerThread) {
  NLContext mine = nlNewContext();
  // Starts as non-null, so the null checked below must come from the other thread.
  NLContext seen = mine;
  std::thread other([&] { seen = nlGetCurrent(); });
  other.join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(nlGetCurrent(), mine);
  nlDeleteContext(mine);
  EXPECT_EQ(nlGetCurrent(), nullptr);
}

}  // namespace
