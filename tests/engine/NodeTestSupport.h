// Shared by the scene-node tests: a fresh node pool per test, a log captured in a scratch folder, small node
// classes registered once per process, and the disposal of trees read from streams.
#pragma once
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/kPropertyMap.h"
#include "engine/NodePool.h"
#include "engine/NodeStream.h"
#include "engine/EngineLogCapture.h"
#include "engine/SNode.h"
#include "engine/kClassRegistry.h"
#include "engine_base/kLog.h"
#include "engine_base/kStream.h"
#include "math/Vector3D.h"
#include "support/TestSupport.h"

namespace node_test {

// A group-like node of its own class.
class TGroup : public SNode {
 public:
  const char* GetClassName() const override { return "TGroup"; }
  uint32_t GetClassID() const override { return MakeClassTag("TGRP"); }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("TGroup", this); }
};

// A node with fields of every basic kind in its payload.
class TItem : public SNode {
 public:
  const char* GetClassName() const override { return "TItem"; }
  uint32_t GetClassID() const override { return MakeClassTag("TITM"); }
  void Expose(PropertyMap* map) override {
    map->SetSNodeClass("TItem", this);
    map->AddIntField("Count", &count);
    map->AddFloatField("Weight", &weight);
    map->AddULongField("Tint", &tint, "color");
    map->Add(new Property<TItem, const char*>(
        "Label", nullptr, [](TItem& t) { return t.label.c_str(); },
        [](TItem& t, const char* s) { t.label = s ? s : ""; }));
  }
  void Serialize(OutStream& s) override {
    SNode::Serialize(s);
    s << count << weight << tint << label.c_str();
    WriteVector3D(s, position);
  }
  bool Unserialize(InStream& s) override {
    if (!SNode::Unserialize(s)) return false;
    s >> count >> weight >> tint;
    ReadString(s, label);
    ReadVector3D(s, position);
    return true;
  }

  int32_t count = 0;
  float weight = 0.0f;
  uint32_t tint = 0;
  std::string label;
  Vector3D position;
};

// Writes two words after the node's part but reads back only the first.
class TShort : public SNode {
 public:
  const char* GetClassName() const override { return "TShort"; }
  uint32_t GetClassID() const override { return MakeClassTag("TSHO"); }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("TShort", this); }
  void Serialize(OutStream& s) override {
    SNode::Serialize(s);
    s << first << uint32_t(0xDEADBEEF);
  }
  bool Unserialize(InStream& s) override {
    if (!SNode::Unserialize(s)) return false;
    s >> first;
    return true;
  }
  uint32_t first = 0;
};

// Writes one word after the node's part but reads two.
class TGreedy : public SNode {
 public:
  const char* GetClassName() const override { return "TGreedy"; }
  uint32_t GetClassID() const override { return MakeClassTag("TGRD"); }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("TGreedy", this); }
  void Serialize(OutStream& s) override {
    SNode::Serialize(s);
    s << first;
  }
  bool Unserialize(InStream& s) override {
    if (!SNode::Unserialize(s)) return false;
    s >> first >> second;
    return true;
  }
  uint32_t first = 0;
  uint32_t second = 77;
};

// A class no registry knows: written like any node, skipped when read.
class TStranger : public SNode {
 public:
  const char* GetClassName() const override { return "TStranger"; }
  uint32_t GetClassID() const override { return MakeClassTag("ZZZZ"); }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("TStranger", this); }
};

// Named like the engine's group class, with its tag, but never registered here.
class NamedGroup : public SNode {
 public:
  const char* GetClassName() const override { return "Group"; }
  uint32_t GetClassID() const override { return MakeClassTag("GRUP"); }
  void Expose(PropertyMap* map) override { map->SetSNodeClass("Group", this); }
};

// Script classes: a panel with a title, a label with a text, and a label class derived from it.
class TPanel : public SNode {
 public:
  const char* GetClassName() const override { return "TPanel"; }
  void Expose(PropertyMap* map) override {
    map->SetSNodeClass("TPanel", this);
    map->Add(new Property<TPanel, const char*>(
        "Title", nullptr, [](TPanel& p) { return p.title.c_str(); },
        [](TPanel& p, const char* s) { p.title = s ? s : ""; }));
    map->AddIntField("Width", &width);
  }
  std::string title;
  int32_t width = 0;
};

class TLabel : public SNode {
 public:
  const char* GetClassName() const override { return "TLabel"; }
  void Expose(PropertyMap* map) override {
    map->SetSNodeClass("TLabel", this);
    ExposeLabel(map);
  }
  std::string text;
  int32_t size = 0;

 protected:
  void ExposeLabel(PropertyMap* map) {
    map->Add(new Property<TLabel, const char*>(
        "Text", nullptr, [](TLabel& l) { return l.text.c_str(); },
        [](TLabel& l, const char* s) { l.text = s ? s : ""; }));
    map->AddIntField("Size", &size);
  }
};

class TFancyLabel : public TLabel {
 public:
  const char* GetClassName() const override { return "TFancyLabel"; }
  void Expose(PropertyMap* map) override {
    map->SetSNodeClass("TLabel", this);
    ExposeLabel(map);
    map->SetClass("TFancyLabel", this);
    map->AddIntField("Glow", &glow);
  }
  int32_t glow = 0;
};

// Registers the classes above (but TStranger and NamedGroup) once per process.
inline void RegisterTestNodeClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterSClass<TGroup>("TGroup");
  RegisterSClass<TItem>("TItem");
  RegisterSClass<TShort>("TShort");
  RegisterSClass<TGreedy>("TGreedy");
  RegisterSClass<TPanel>("TPanel");
  RegisterSClass<TLabel>("TLabel");
  RegisterSClass<TFancyLabel>("TFancyLabel");
}

// A fresh process-wide node pool for the life of the object (the test classes are registered before it, so
// their prototypes stay in the process's own pool).
class FreshNodePool {
 public:
  FreshNodePool() {
    RegisterTestNodeClasses();
    previous_ = SetNodePool(pool_ = new NodePool);
  }
  ~FreshNodePool() {
    SetNodePool(previous_);
    delete pool_;
  }
  FreshNodePool(const FreshNodePool&) = delete;
  FreshNodePool& operator=(const FreshNodePool&) = delete;
  NodePool* get() const { return pool_; }

 private:
  NodePool* pool_;
  NodePool* previous_;
};

// The log written to a scratch folder from construction on.
class CapturedLog {
 public:
  CapturedLog() {
    testing_support::ChangeDir cd(dir_.path());
    Logger::Open();
  }
  std::string Text() const { return dir_.Read("log.txt"); }
  bool Has(const std::string& text) const { return Text().find(text) != std::string::npos; }

 private:
  engine_test::LogPlaceGuard place_;  // made before the scratch folder, gone after it
  testing_support::ScratchDir dir_;
};

// Every node reachable from the root through child links, each once.
inline std::vector<SNode*> NodesOf(SNode* root) {
  std::vector<SNode*> all;
  std::unordered_set<SNode*> seen;
  std::vector<SNode*> todo;
  if (root) todo.push_back(root);
  while (!todo.empty()) {
    SNode* n = todo.back();
    todo.pop_back();
    if (!seen.insert(n).second) continue;
    all.push_back(n);
    for (SNode* c : n->children) todo.push_back(c);
  }
  return all;
}

// Frees a tree made with new (read from a stream, cloned).
inline void DeleteTree(SNode* root) {
  for (SNode* n : NodesOf(root)) delete n;
}

// What a stream writer produced.
class BytesOut : public OutStream {
 public:
  uint32_t OnWrite(const void* data, uint32_t n) override {
    bytes.append(static_cast<const char*>(data), n);
    return n;
  }
  std::string bytes;
};

inline SNode* ReadBytes(const std::string& bytes) {
  MemInStream in(reinterpret_cast<const unsigned char*>(bytes.data()), int32_t(bytes.size()));
  return ReadNodeStream(in);
}

inline std::string Written(SNode& root) {
  BytesOut out;
  root.WriteNodeStream(out);
  return out.bytes;
}

}  // namespace node_test
