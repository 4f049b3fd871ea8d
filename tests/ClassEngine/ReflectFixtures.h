// Small reflected classes shared by the class-engine tests. Class names are process-wide, so every class
// here has a name of its own (prefix "Tf").
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/Enumerator.h"
#include "ClassEngine/ValueTypes.h"
#include "ClassEngine/XmlNode.h"
#include "platform/win/MessageBox.h"
#include "support/TestSupport.h"

// One member of each common value type, with constructor values that differ from the reset values.
class TfValues : public BaseClass {
  CLASS_ENGINE_CLASS(TfValues)
  int32_t Count = 3;
  float Scale = 0.5f;
  bool On = true;
  uint32_t Tint = 0xFF00FF00;
  _str Name = "box";

  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &Count, "Count");
    RegisterValueMember<_float>(this, &Scale, "Scale");
    RegisterValueMember<_bool>(this, &On, "On");
    RegisterValueMember<_color>(this, &Tint, "Tint");
    RegisterObjectMember<_str>(this, &Name, "Name");
  }
};

class TfInner : public BaseClass {
  CLASS_ENGINE_CLASS(TfInner)
  int32_t A = 1;
  int32_t B = 2;

  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &A, "A");
    RegisterValueMember<_int>(this, &B, "B");
  }
};

// A list element base and two derived classes.
class TfShape : public BaseClass {
  CLASS_ENGINE_CLASS(TfShape)
  _str Label;
  int32_t Size = 1;

  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterObjectMember<_str>(this, &Label, "Label");
    RegisterValueMember<_int>(this, &Size, "Size");
  }
};

class TfCircle : public TfShape {
  CLASS_ENGINE_CLASS(TfCircle)
  float Radius = 1.0f;

  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    LinkParentClass(this, GetPrototype<TfShape>());
    RegisterValueMember<_float>(this, &Radius, "Radius");
  }
};

class TfSquare : public TfShape {
  CLASS_ENGINE_CLASS(TfSquare)
  int32_t Side = 2;

  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    LinkParentClass(this, GetPrototype<TfShape>());
    RegisterValueMember<_int>(this, &Side, "Side");
  }
};

// An owner whose constructor gives its nested object another value than TfInner's own default.
class TfOuter : public BaseClass {
  CLASS_ENGINE_CLASS(TfOuter)
  int32_t X = 0;
  TfInner Inner;
  ClassArray<TfShape> Shapes;
  ClassPtr<TfShape> Pick;

  TfOuter() { Inner.A = 5; }
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &X, "X");
    RegisterObjectMember<TfInner>(this, &Inner, "Inner");
    RegisterObjectMember<ClassArray<TfShape>>(this, &Shapes, "Shapes");
    RegisterObjectMember<ClassPtr<TfShape>>(this, &Pick, "Pick");
  }
};

// Registers the classes that lists create by name.
inline void RegisterFixtureClasses() {
  GetPrototype<TfShape>();
  GetPrototype<TfCircle>();
  GetPrototype<TfSquare>();
  GetPrototype<TfOuter>();
  GetPrototype<TfValues>();
}

// Fixture base: no leftover boxes or answers, and no unexpected assertion reports.
class ReflectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFixtureClasses();
    platform::TakeShownMessageBoxes();
    platform::ClearMessageBoxAnswers();
    testing_support::TakeAssertions();
  }
  void TearDown() override {
    EXPECT_TRUE(testing_support::TakeAssertions().empty());
    platform::ClearMessageBoxAnswers();
  }
};

inline std::string Render(const XmlNode& node) {
  DString out;
  node.Write(out, 0);
  return out.buf ? std::string(out.buf, size_t(out.len)) : std::string();
}

inline std::string Bytes(MemoryBinStream& s) {
  return std::string(reinterpret_cast<const char*>(s.GetData()), size_t(s.GetWritePos()));
}
