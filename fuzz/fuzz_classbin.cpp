// Fuzz target of the object binary reader (BaseClass::LoadBin with the list and pointer forms), which reads
// the binary records of reflected objects. Any bytes, read into an object with value members, a nested
// object, a list of derived classes and a pointer:
//   - read without crashing, without an assertion report and without a message box;
//   - a list never receives an element that is not of its element class;
//   - when they read, the object written out reads again and writes out the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ClassEngine/BinStream.h"
#include "ClassEngine/ClassArray.h"
#include "ClassEngine/ClassEngine.h"
#include "ClassEngine/Enumerator.h"
#include "ClassEngine/ValueTypes.h"
#include "FuzzSupport.h"
#include "platform/win/MessageBox.h"

namespace {

class FzPart : public BaseClass {
  CLASS_ENGINE_CLASS(FzPart)
  _str Label;
  int32_t Weight = 0;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterObjectMember<_str>(this, &Label, "Label");
    RegisterValueMember<_int>(this, &Weight, "Weight");
  }
};

class FzWheel : public FzPart {
  CLASS_ENGINE_CLASS(FzWheel)
  float Radius = 0.0f;
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    LinkParentClass(this, GetPrototype<FzPart>());
    RegisterValueMember<_float>(this, &Radius, "Radius");
  }
};

class FzOther : public BaseClass {
  CLASS_ENGINE_CLASS(FzOther)
  int32_t N = 0;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &N, "N");
  }
};

class FzInner : public BaseClass {
  CLASS_ENGINE_CLASS(FzInner)
  uint32_t Tint = 0;
  bool On = false;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_color>(this, &Tint, "Tint");
    RegisterValueMember<_bool>(this, &On, "On");
  }
};

class FzRoot : public BaseClass {
  CLASS_ENGINE_CLASS(FzRoot)
  int32_t Count = 0;
  float Scale = 0.0f;
  bool Flag = false;
  _str Name;
  int32_t Mode = 0;
  FzInner Inner;
  ClassArray<FzPart> Parts;
  ClassPtr<FzPart> Main;
  bool IsReflected() override { return true; }
  void RegisterMembers() override {
    if (!BeginRegistration()) return;
    RegisterValueMember<_int>(this, &Count, "Count");
    RegisterValueMember<_float>(this, &Scale, "Scale");
    RegisterValueMember<_bool>(this, &Flag, "Flag");
    RegisterObjectMember<_str>(this, &Name, "Name");
    Enumerator* modes = EnumeratorTable::Get("FZ_MODES");
    if (modes->GetAmount() == 0) {
      modes->Add("Off", 0);
      modes->Add("On", 1);
    }
    RegisterValueMember<_index>(this, &Mode, "Mode", modes);
    RegisterObjectMember<FzInner>(this, &Inner, "Inner");
    RegisterObjectMember<ClassArray<FzPart>>(this, &Parts, "Parts");
    RegisterObjectMember<ClassPtr<FzPart>>(this, &Main, "Main");
  }
};

std::string Written(FzRoot& root) {
  MemoryBinStream out;
  root.SaveBin(&root, nullptr, &out, nullptr, nullptr);
  return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetWritePos()));
}

bool Read(FzRoot& root, const void* data, size_t size) {
  MemoryBinStream in;
  in.Write(data, int32_t(size));
  return root.LoadBin(&root, nullptr, &in, nullptr);
}

void CheckElements(FzRoot& root) {
  for (int32_t i = 0; i < root.Parts.GetAmount(); ++i)
    fuzz_support::Check(dynamic_cast<FzPart*>(static_cast<BaseClass*>(root.Parts[i])) != nullptr,
                        "list elements are of the element class");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  GetPrototype<FzPart>();
  GetPrototype<FzWheel>();
  GetPrototype<FzOther>();
  GetPrototype<FzRoot>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_support::Check;
  if (size > (1u << 20)) return 0;
  platform::ClearMessageBoxAnswers();

  FzRoot root;
  bool ok = Read(root, data, size);
  CheckElements(root);
  Check(platform::TakeShownMessageBoxes().empty(), "no message box while reading");
  if (!ok) return 0;

  std::string first = Written(root);
  FzRoot again;
  Check(Read(again, first.data(), first.size()), "written record reads again");
  Check(Written(again) == first, "record reads back to the same bytes");
  return 0;
}
