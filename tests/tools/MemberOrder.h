// Checks that a reflected object declares the named members, each bound to a process-wide setting, in the
// given panel order.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>

#include "ClassEngine/ClassEngine.h"

namespace tool_test {

inline void ExpectStaticMembersInOrder(BaseClass& object, std::initializer_list<const char*> names) {
  int last = -1;
  for (const char* name : names) {
    MemberDescriptor* m = object.GetMemberByName(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_TRUE(m->IsStatic) << name;
    int at = -1;
    for (int i = 0; i < object.GetAmountOfElements(); ++i)
      if (object.GetMemberAt(i) == m) at = i;
    EXPECT_GT(at, last) << name;
    last = at;
  }
}

}  // namespace tool_test
