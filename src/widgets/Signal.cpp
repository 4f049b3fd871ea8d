/*
 * Runs lists of callbacks and lets a reflected text property wire them up.
 * SignalMember::FromString looks up a method by name and connects a slot that invokes it through
 * SetValue; firing the signal later runs that slot.
 */
#include "widgets/Signal.h"

#include "engine/MemberLookup.h"

void Signal::Connect(Slot slot) {
  // An empty std::function is dropped here, since calling one in Fire would throw.
  if (slot) slots_.push_back(std::make_shared<Slot>(std::move(slot)));
}

void Signal::DisconnectAll() { slots_.clear(); }

void Signal::Fire() {
  if (slots_.empty()) return;
  std::vector<std::shared_ptr<Slot>> running = slots_;
  for (const auto& s : running) (*s)();
}

SignalMember::SignalMember(const char* memberName, IReflected* owner, Signal* signal) : ClassMember(memberName) {
  typeName = "signal";
  typeCode = kTypeCodeSignal;
  // Storing an offset instead of the pointer lets one member description serve other objects of
  // the same class through SignalOf.
  offset_ = static_cast<int32_t>(reinterpret_cast<const char*>(signal) - reinterpret_cast<const char*>(owner));
}

Signal* SignalMember::SignalOf(IReflected* object) const {
  return object ? reinterpret_cast<Signal*>(reinterpret_cast<char*>(object) + offset_) : nullptr;
}

bool SignalMember::FromString(IReflected* object, const char* text) {
  Signal* signal = SignalOf(object);
  if (!signal) return false;
  signal->DisconnectAll();
  IReflected* target = nullptr;
  ClassMember* member = nullptr;
  if (!FindNodeMember(object, text, &target, &member) || !target || !member) return false;
  // Only commands: a signal connected to a value member would write it, to another signal would loop.
  if (member->typeCode != kTypeCodeMethod) return false;
  signal->Connect([target, member] { member->SetValue(target, nullptr); });
  return true;
}

bool SignalMember::SetValue(IReflected* object, const void*) {
  Signal* signal = SignalOf(object);
  if (!signal) return false;
  signal->Fire();
  return true;
}
