// SClassRegistry: the process-wide table of the engine's reflected classes (scene nodes, particle classes,
// widgets, editors). A class is registered under its name with a creator; the registry asks a first object of
// the class (the prototype, kept for the whole run) for its four-character class id and its member list.
// Objects are then created by class name (scripts, the widget toolkit, the default scene) or by class id
// (node streams, the clone fallback), and a class's members are known without an object.
//
// Names compare ignoring letter case; lookups search in registration order and the first match wins. The
// registry also builds objects from XML scripts: the root element names the class, attributes set members
// by name, attributes whose value begins with "<=" bind data members (never methods or signals) to data
// members of other objects of the tree ("<=>" both ways), and nested elements create children or find them
// by name.
//
// Registration pattern: each class has a creator (a new object by its default constructor, nothing else) and
// a registration function next to it. The registration functions are run by one force-link function per
// class library, which the root runs when it builds its default scene; a second run reports every class as
// already registered and changes nothing. A library installs its force-link work with InstallClassLibrary
// when it is linked into the program; until then its force-link function registers nothing and its class
// names create nothing.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/kPropertyMap.h"

class SNode;
class XMLElement;

using SClassCreator = IReflected* (*)();

struct SClassEntry {
  // The registration text (not copied).
  const char* className = nullptr;
  uint32_t classID = 0;
  SClassCreator creator = nullptr;
  // Filled once by the prototype's Expose.
  PropertyMap members;
  IReflected* prototype = nullptr;
};

class SClassRegistry {
 public:
  SClassRegistry() = default;
  // Clears the member lists; prototypes are kept.
  ~SClassRegistry();
  SClassRegistry(const SClassRegistry&) = delete;
  SClassRegistry& operator=(const SClassRegistry&) = delete;

  // Refuses a null creator, a name already registered ("Class %s has already been registered.") and a
  // non-zero class id already held by another class ("Class ID for class %s has been already used by class:
  // %s"); both are logged as errors.
  bool Register(const char* name, SClassCreator creator);

  SClassCreator CreatorByName(const char* name) const;
  IReflected* PrototypeByName(const char* name) const;
  PropertyMap* GetPropertyMap(const char* name) const;
  const char* NameById(uint32_t classID) const;
  SClassCreator CreatorById(uint32_t classID) const;

  // Reads the script through the resource manager, parses it and loads it into the object (or into a new
  // object of the class the root element names). Null (with "Could not create object from script: %s") when
  // the script cannot be found, read or parsed, or no object could be made for it. A reloadable object is
  // bound to the script's resource.
  IReflected* CreateFromScript(const char* scriptName, IReflected* object);
  // Sets the object's members from the element's attributes, makes the element's bindings and loads its
  // child elements into children found by name or newly created. False for a null object, a class name
  // that is not registered, or an object that is not of the element's class (nor derived from it), whose
  // members would be reached at the wrong places.
  bool LoadFromXML(IReflected* object, XMLElement* element);

  int32_t GetNClasses() const { return static_cast<int32_t>(entries_.size()); }
  // Frees every class's member list (at exit); the classes stay registered.
  void ClearMemberLists();

 private:
  struct Loaded {
    IReflected* object;
    XMLElement* element;
  };
  const SClassEntry* EntryByName(const char* name) const;
  const SClassEntry* EntryById(uint32_t classID) const;
  bool Load(IReflected* object, XMLElement* element, std::vector<Loaded>* loaded, int32_t depth);
  bool AcceptsObject(const SClassEntry& entry, IReflected* object) const;
  void Bind(const SClassEntry& entry, IReflected* object, XMLElement* element);

  std::vector<std::unique_ptr<SClassEntry>> entries_;
};

// The registry, created on first use.
SClassRegistry* GetClassRegistry();

// Registration helpers for a class T default-constructible and derived from IReflected.
template <class T>
IReflected* CreateSClass() {
  return new T;
}
template <class T>
bool RegisterSClass(const char* name) {
  return GetClassRegistry()->Register(name, &CreateSClass<T>);
}

// A node of a class registered by another library, named; null while the class is not registered.
SNode* MakeRegisteredNode(const char* className, const char* name);
// Sets a member of a registered class by its text form; nothing when the class or member is unknown.
void SetRegisteredMember(SNode* node, const char* className, const char* member, const char* text);
// Runs a method member (kind "method") of a registered class on the node; false when the class or member is
// unknown or the node is not of that class.
bool RunRegisteredMethod(SNode* node, const char* className, const char* member);

// The class libraries that register through force-link functions.
enum class ClassLibrary { Scene, Particles, Widgets };
// Installs a library's force-link work (the calls of its classes' registration functions); null removes it.
void InstallClassLibrary(ClassLibrary library, void (*registerClasses)());
// Run the installed work of the scene, particle and widget libraries; nothing while none is installed.
void ForceLinkSceneClasses();
void ForceLinkParticleClasses();
void ForceLinkWidgetClasses();
