// Signals of the widget GUI: a list of slots without arguments or result. Connect appends a slot,
// DisconnectAll drops every slot, Fire calls the slots in connection order. A slot may connect or
// disconnect while the signal fires; the firing then still runs the slots that were connected when it began.
// Slots are std::function objects; Functor<C> is a member function bound to its object.
//
// SignalMember lists a widget's signal among its reflected members: setting its text connects the signal to
// the nearest method of that name found from the widget outward, setting its value fires the signal.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/kPropertyMap.h"

class Signal {
 public:
  using Slot = std::function<void()>;

  void Connect(Slot slot);
  void DisconnectAll();
  void Fire();
  int32_t GetNSlots() const { return static_cast<int32_t>(slots_.size()); }

 private:
  // Shared so that a firing keeps the slots it runs alive when they are disconnected meanwhile.
  std::vector<std::shared_ptr<Slot>> slots_;
};

class BaseFunctor {
 public:
  virtual ~BaseFunctor() = default;
  virtual void operator()() = 0;
};

// A member function of C without arguments on an object of C; calling it does nothing while either is null.
template <class C>
class Functor : public BaseFunctor {
 public:
  Functor(C* object, void (C::*function)()) : object_(object), function_(function) {}
  void operator()() override {
    if (object_ && function_) (object_->*function_)();
  }

 private:
  C* object_;
  void (C::*function_)();
};

// A slot calling function on object.
template <class C>
Signal::Slot MakeSlot(C* object, void (C::*function)()) {
  return [f = Functor<C>(object, function)]() mutable { f(); };
}

class SignalMember : public ClassMember {
 public:
  // `owner` is the object that holds `signal`; the member keeps the signal's offset from it.
  SignalMember(const char* memberName, IReflected* owner, Signal* signal);

  // A signal has no text form.
  bool ToString(IReflected*, char*, int32_t) override { return false; }
  // Disconnects the signal, then connects it to the nearest method named by the text (searched from the
  // object outward through its parents' subtrees). False, and no connection, when none is found or the
  // member found is no method.
  bool FromString(IReflected* object, const char* text) override;
  bool Increment(IReflected*) override { return false; }
  bool Decrement(IReflected*) override { return false; }
  bool GetValue(IReflected*, void*) override { return false; }
  // Fires the signal; the value is ignored. False for a null object.
  bool SetValue(IReflected* object, const void* value) override;

  Signal* SignalOf(IReflected* object) const;

 private:
  int32_t offset_ = 0;
};
