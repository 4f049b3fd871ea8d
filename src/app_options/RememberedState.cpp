/*
 * Remembers window places, slider states and folders in lists owned by AppOptions, each entry
 * found by a text key. StoreWindowPos walks a widget tree and updates or creates one entry per
 * named widget. The slider and folder lookups create a missing entry with its start value, so for
 * a non-null key they return an entry, while FindWindowPos may return null.
 */
#include "app_options/RememberedState.h"

#include <cstdio>
#include <cstring>

#include "app_options/AppOptions.h"
#include "simple_widgets/SimpleWidgets.h"

// Clears just the size part; the name, position and switches keep their values.
void WindowPos::Reset(void* data) {
  auto* p = static_cast<WindowPos*>(AsObject(data));
  if (!p) return;
  p->EnableSize = false;
  p->Width = 0;
  p->Height = 0;
}

void WindowPos::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterObjectMember<_str>(this, &WndName, "WndName");
  RegisterValueMember<_bool>(this, &EnableTopmost, "EnableTopmost");
  RegisterValueMember<_bool>(this, &EnablePopup, "EnablePopup");
  RegisterValueMember<_int>(this, &x, "x");
  RegisterValueMember<_int>(this, &y, "y");
  RegisterValueMember<_int>(this, &tpX, "tpX");
  RegisterValueMember<_int>(this, &tpY, "tpY");
  RegisterValueMember<_bool>(this, &EnableSize, "EnableSize");
  RegisterValueMember<_int>(this, &Width, "Width");
  RegisterValueMember<_int>(this, &Height, "Height");
}

void SliderState::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterObjectMember<_str>(this, &ID, "ID");
  RegisterValueMember<_bool>(this, &State, "State");
}

void FolderState::RegisterMembers() {
  if (!BeginRegistration()) return;
  RegisterObjectMember<_str>(this, &ID, "ID");
  RegisterObjectMember<_str>(this, &Folder, "Folder");
}

namespace {

// Float to int toward zero, kept inside the int range for frames thrown far off.
int32_t Truncate(float v) {
  // Written as a negated comparison so that NaN lands here too: NaN gives 0, and -3e9 gives
  // INT32_MIN.
  if (!(v > -2147483520.0f)) return v != v ? 0 : INT32_MIN;
  // 2147483520 is the largest float below 2^31, so the cast below cannot leave the int range.
  if (v >= 2147483520.0f) return INT32_MAX;
  return int32_t(v);
}

template <class T>
T* FirstWithKey(ClonesArray<T>& list, const char* key, _str T::*field) {
  if (!key) return nullptr;
  for (int32_t i = 0; i < list.NValues; ++i) {
    T* e = list.Values[i];
    // The match is exact and case-sensitive, and the first entry wins if a key occurs twice.
    if (e && std::strcmp((e->*field).c_str(), key) == 0) return e;
  }
  return nullptr;
}

}  // namespace

void StoreWindowPos(BaseWidget* widget) {
  if (!widget) return;
  const char* name = widget->Name.c_str();
  // A widget without a name has no key and is not stored, but its children are still visited
  // below.
  if (*name) {
    WindowPos* p = FindWindowPos(name);
    if (!p) {
      p = new WindowPos;
      p->WndName = name;
      p->SetParent(&AppOptions::WPos);
      AppOptions::WPos.Add(p);
    }
    // A panel pushed inside a smaller window and left there keeps the place the user gave it.
    const bool pushed =
        widget->PushedInside && widget->Rect.x == widget->PushedX && widget->Rect.y == widget->PushedY;
    // While the widget sits where it was pushed, the kept position is saved; once it has moved
    // from there, its actual one is.
    p->x = Truncate(pushed ? widget->KeptX : widget->Rect.x);
    p->y = Truncate(pushed ? widget->KeptY : widget->Rect.y);
    p->Width = Truncate(widget->Rect.w);
    p->Height = Truncate(widget->Rect.h);
    p->tpX = Truncate(widget->FloatX);
    p->tpY = Truncate(widget->FloatY);
    p->EnableTopmost = widget->Pinned;
    p->EnablePopup = widget->Floating;
    p->EnableSize = widget->Resizable;
  }
  for (int32_t i = 0; i < widget->SubWidgets.NValues; ++i) StoreWindowPos(widget->SubWidgets.Values[i]);
}

WindowPos* FindWindowPos(const char* name) { return FirstWithKey(AppOptions::WPos, name, &WindowPos::WndName); }

SliderState* FindSliderState(const char* key) {
  if (!key) return nullptr;
  if (SliderState* s = FirstWithKey(AppOptions::SlidersStates, key, &SliderState::ID)) return s;
  auto* s = new SliderState;
  s->ID = key;
  // A slider seen for the first time starts as true, except for these two keys, which start as
  // false.
  s->State = !(std::strcmp(key, "FOCAL_SHIFT") == 0 || std::strcmp(key, "SMOOTH_DEG") == 0);
  s->SetParent(&AppOptions::SlidersStates);
  AppOptions::SlidersStates.Add(s);
  return s;
}

// The default counts just when the entry is created; an existing entry keeps its folder.
FolderState* FindFolderState(const char* key, const char* defaultFolder) {
  if (!key) return nullptr;
  if (FolderState* f = FirstWithKey(AppOptions::FoldersStates, key, &FolderState::ID)) return f;
  auto* f = new FolderState;
  f->ID = key;
  f->Folder = defaultFolder ? defaultFolder : "";
  f->SetParent(&AppOptions::FoldersStates);
  AppOptions::FoldersStates.Add(f);
  return f;
}

void SetRememberedFolder(const char* key, const char* folder) {
  // The assignment is needed for an entry that already existed, where the lookup ignores the
  // folder passed to it. A null folder stores the empty text.
  if (FolderState* f = FindFolderState(key, folder)) f->Folder = folder ? folder : "";
}

void GetRememberedFolder(const char* key, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  // The buffer is input as well as output: it must hold a terminated string, which becomes the
  // folder if the key is new. With a null key it is left as it was.
  FolderState* f = FindFolderState(key, buffer);
  if (!f) return;
  // A folder from a hand-edited file may be longer than the caller's buffer: it is cut, never overrun.
  std::snprintf(buffer, size_t(size), "%s", f->Folder.c_str());
}
