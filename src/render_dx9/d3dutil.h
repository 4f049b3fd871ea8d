// Small routines the whole render system shares: the text of a Direct3D result code (written into the log
// after every failed device call), the text of a display-mode change result, the name of a Direct3D pixel
// format, a packed colour as four floats, the copy of a window cursor into the device cursor, the checked
// release of a Direct3D object, and the comparison of resource names.
#pragma once
#include <cstdint>

#include "platform/d3d/D3D9.h"
#include "platform/win/Cursor.h"

// The description of a Direct3D result; "" for any code outside the known failures (success included).
const char* D3DErrorName(HRESULT result);

// The description of a ChangeDisplaySettings result.
const char* DisplayChangeErrorText(int result);

// The name of a Direct3D 9 format constant ("D3DFMT_A8R8G8B8", or "A8R8G8B8" without the prefix);
// "Unknown format" for a value that names no format.
const char* D3DFormatName(D3DFORMAT format, bool withPrefix);

// out := (red, green, blue, alpha) of an 0xAARRGGBB colour, each in 0..1. Returns out.
D3DCOLORVALUE* UnpackColorValue(D3DCOLORVALUE* out, uint32_t color);

// Makes a window cursor the device cursor (A8R8G8B8 image, hot spot of the cursor). With `overlay` a small
// 12 x 5 mark is drawn into its top-left corner. S_OK, or E_FAIL / the device's result on failure.
HRESULT CopyCursorToDevice(IDirect3DDevice9* device, HCURSOR cursor, bool overlay);

// Releases a Direct3D object and clears the pointer. A count left over means the object is still held
// somewhere else: it is logged as "Invalid D3D object refcount: %d". Returns that count (0 for null).
ULONG ReleaseD3DObjectChecked(IUnknown* object);
template <class T>
ULONG ReleaseD3D(T*& object) {
  if (!object) return 0;
  IUnknown* held = object;
  object = nullptr;
  return ReleaseD3DObjectChecked(held);
}

// True when two names are equal with ASCII letters compared without case (buffer, effect and texture
// names are looked up this way).
bool NameEqualNoCase(const char* a, const char* b);
