#include "engine/kClassRegistry.h"

#include <string>

#include "engine/MemberBinding.h"
#include "engine/MemberLookup.h"
#include "engine/SNode.h"
#include "engine_base/kLog.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kXMLParser.h"

namespace {

// Script elements nested deeper than this are not loaded (each level is one recursion).
constexpr int32_t kMaxScriptDepth = 256;

SClassRegistry* g_Registry = nullptr;

// At exit the member lists are freed; the registry and its prototypes stay, so that destructors running
// after this one still find a registry.
struct RegistryCleanup {
  ~RegistryCleanup() {
    if (g_Registry) g_Registry->ClearMemberLists();
  }
};

void (*g_ClassLibraries[3])() = {};

void RunClassLibrary(ClassLibrary library) {
  if (auto work = g_ClassLibraries[int(library)]) work();
}

}  // namespace

SClassRegistry::~SClassRegistry() { ClearMemberLists(); }

void SClassRegistry::ClearMemberLists() {
  for (auto& e : entries_) e->members.Clear();
}

const SClassEntry* SClassRegistry::EntryByName(const char* name) const {
  if (!name) return nullptr;
  for (const auto& e : entries_)
    if (EqualsIgnoreCase(e->className, name)) return e.get();
  return nullptr;
}

const SClassEntry* SClassRegistry::EntryById(uint32_t classID) const {
  for (const auto& e : entries_)
    if (e->classID == classID) return e.get();
  return nullptr;
}

bool SClassRegistry::Register(const char* name, SClassCreator creator) {
  if (!creator || !name) return false;
  if (CreatorByName(name)) {
    Logger::Error("Class %s has already been registered.", name);
    return false;
  }
  IReflected* prototype = creator();
  if (!prototype) return false;
  uint32_t classID = prototype->GetClassID();
  if (classID != 0) {
    if (const SClassEntry* holder = EntryById(classID); holder && holder->creator) {
      Logger::Error("Class ID for class %s has been already used by class: %s", name, holder->className);
      delete prototype;
      return false;
    }
  }
  auto entry = std::make_unique<SClassEntry>();
  entry->className = name;
  entry->classID = classID;
  entry->creator = creator;
  entry->prototype = prototype;
  SClassEntry* added = entry.get();
  entries_.push_back(std::move(entry));
  prototype->Expose(&added->members);
  return true;
}

SClassCreator SClassRegistry::CreatorByName(const char* name) const {
  const SClassEntry* e = EntryByName(name);
  return e ? e->creator : nullptr;
}

IReflected* SClassRegistry::PrototypeByName(const char* name) const {
  const SClassEntry* e = EntryByName(name);
  return e ? e->prototype : nullptr;
}

PropertyMap* SClassRegistry::GetPropertyMap(const char* name) const {
  const SClassEntry* e = EntryByName(name);
  return e ? const_cast<PropertyMap*>(&e->members) : nullptr;
}

const char* SClassRegistry::NameById(uint32_t classID) const {
  const SClassEntry* e = EntryById(classID);
  return e ? e->className : nullptr;
}

SClassCreator SClassRegistry::CreatorById(uint32_t classID) const {
  const SClassEntry* e = EntryById(classID);
  return e ? e->creator : nullptr;
}

IReflected* SClassRegistry::CreateFromScript(const char* scriptName, IReflected* object) {
  IResourceManager* rm = IRM ? IRM : GetResourceManager();
  int32_t index = rm->FindResource(scriptName);
  if (index < 0) return nullptr;
  int32_t size = 0;
  const char* text = rm->ReadResource(index, &size);
  if (!text) return nullptr;

  XMLElement root;
  XMLTreeParser parser(&root);
  bool parsed = parser.Parse(text);
  rm->FreeResourceData(index);
  // A script that does not parse builds nothing: half a tree would make half an object.
  if (parsed && !object) {
    SClassCreator create = CreatorByName(root.name.c_str());
    object = create ? create() : nullptr;
  }
  if (!parsed || !object) {
    Logger::Error("Could not create object from script: %s", scriptName ? scriptName : "");
    return nullptr;
  }

  // Members and children in one pass; then the bindings once more, now that the nodes they name later in
  // the script exist. A second full pass would add every unnamed child twice.
  std::vector<Loaded> loaded;
  Load(object, &root, &loaded, 0);
  for (const Loaded& l : loaded)
    if (const SClassEntry* e = EntryByName(l.element->name.c_str())) Bind(*e, l.object, l.element);

  if (auto* resource = dynamic_cast<IResource*>(object)) rm->BindResource(index, resource);
  return object;
}

bool SClassRegistry::LoadFromXML(IReflected* object, XMLElement* element) { return Load(object, element, nullptr, 0); }

bool SClassRegistry::AcceptsObject(const SClassEntry& entry, IReflected* object) const {
  // The object's own listing names its class and every base whose members it starts with; field offsets
  // of the element's class are valid in the object only then.
  PropertyMap own;
  object->Expose(&own);
  return own.IsClassOrBase(entry.className);
}

bool SClassRegistry::Load(IReflected* object, XMLElement* element, std::vector<Loaded>* loaded, int32_t depth) {
  if (!object || !element) return false;
  const SClassEntry* entry = EntryByName(element->name.c_str());
  if (!entry || !entry->creator) return false;
  if (!AcceptsObject(*entry, object)) {
    Logger::Warning("Script element %s does not apply to an object of class %s", element->name.c_str(),
                    object->GetClassName());
    return false;
  }
  if (loaded) loaded->push_back({object, element});

  // A value beginning with "<=" names a binding, not a value: the member keeps its own until the link
  // carries one.
  for (ClassMember* m : entry->members.members) {
    XMLElement* a = element->FindAttribute(m->name.c_str());
    if (a && a->value.compare(0, 2, "<=") != 0) m->FromString(object, a->value.c_str());
  }

  Bind(*entry, object, element);

  if (depth + 1 >= kMaxScriptDepth) {
    if (element->firstChild) Logger::Warning("Script elements nested deeper than %d levels are ignored", kMaxScriptDepth);
    return true;
  }
  for (XMLElement* c = element->firstChild; c; c = c->next) {
    IReflected* child = nullptr;
    if (XMLElement* nameAttr = c->FindAttribute("name")) {
      for (int32_t i = 0; i < object->GetNChildren() && !child; ++i) {
        IReflected* existing = object->GetChild(i);
        if (existing && EqualsIgnoreCase(existing->GetName(), nameAttr->value.c_str())) child = existing;
      }
    }
    if (!child) {
      SClassCreator create = CreatorByName(c->name.c_str());
      child = create ? create() : nullptr;
      // An object the parent did not take in has no owner: it is not kept.
      if (child && (!object->AddChild(child) || object->GetChildIndex(child) < 0)) {
        delete child;
        child = nullptr;
      }
    }
    Load(child, c, loaded, depth + 1);
  }
  return true;
}

namespace {

// Only values are bound: a link to or from a method or a signal would run it on every refresh.
bool IsDataMember(const ClassMember* m) { return m->typeCode != kTypeCodeMethod && m->typeCode != kTypeCodeSignal; }

}  // namespace

void SClassRegistry::Bind(const SClassEntry& entry, IReflected* object, XMLElement* element) {
  if (!object) return;
  for (XMLElement* a = element->firstAttribute; a; a = a->next) {
    const std::string& v = a->value;
    if (v.size() < 2 || v[0] != '<' || v[1] != '=') continue;
    bool bothWays = v.size() >= 3 && v[2] == '>';
    const char* sourceName = v.c_str() + (bothWays ? 3 : 2);
    ClassMember* target = entry.members.FindMember(a->name.c_str());
    if (!target || !IsDataMember(target)) continue;
    IReflected* source = nullptr;
    ClassMember* sourceMember = nullptr;
    if (!FindNodeMember(object, sourceName, &source, &sourceMember) || !source || !sourceMember) continue;
    if (!IsDataMember(sourceMember)) continue;
    PropertyBinder* binder = GetPropertyBinder();
    binder->Bind(source, sourceMember, object, target);
    if (bothWays) binder->Bind(object, target, source, sourceMember);
  }
}

SClassRegistry* GetClassRegistry() {
  static RegistryCleanup cleanup;
  if (!g_Registry) g_Registry = new SClassRegistry;
  return g_Registry;
}

void InstallClassLibrary(ClassLibrary library, void (*registerClasses)()) {
  g_ClassLibraries[int(library)] = registerClasses;
}

void ForceLinkSceneClasses() { RunClassLibrary(ClassLibrary::Scene); }
void ForceLinkParticleClasses() { RunClassLibrary(ClassLibrary::Particles); }
void ForceLinkWidgetClasses() { RunClassLibrary(ClassLibrary::Widgets); }

SNode* MakeRegisteredNode(const char* className, const char* name) {
  SClassCreator create = GetClassRegistry()->CreatorByName(className);
  SNode* node = create ? dynamic_cast<SNode*>(create()) : nullptr;
  if (node) node->SetName(name);
  return node;
}

void SetRegisteredMember(SNode* node, const char* className, const char* member, const char* text) {
  PropertyMap* map = GetClassRegistry()->GetPropertyMap(className);
  ClassMember* m = map ? map->FindMember(member) : nullptr;
  if (m) m->FromString(node, text);
}

bool RunRegisteredMethod(SNode* node, const char* className, const char* member) {
  PropertyMap* map = GetClassRegistry()->GetPropertyMap(className);
  ClassMember* m = map ? map->FindMember(member) : nullptr;
  return m && m->typeCode == kTypeCodeMethod && m->SetValue(node, nullptr);
}
