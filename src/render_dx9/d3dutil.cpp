// Result texts, format names, colour unpacking, the device cursor and the checked release.
#include "render_dx9/d3dutil.h"

#include <cstring>
#include <vector>

#include "engine_base/kLog.h"

// HRESULT is signed, so it is cast to match the unsigned hexadecimal labels. Direct3D's own codes
// are 0x88760000 plus a number: D3DERR_DEVICELOST is number 2152, or 0x868, hence 0x88760868.
// Other codes, success included, give an empty string and not null, so the result can go straight
// into a log call.
const char* D3DErrorName(HRESULT result) {
  switch (static_cast<uint32_t>(result)) {
    case 0x80004005u: return "An undetermined error occurred inside the Direct3D subsystem.";
    case 0x8007000Eu: return "Direct3D could not allocate sufficient memory to complete the call.";
    case 0x80070057u: return "An invalid parameter was passed to the returning function.";
    case 0x8876017Cu: return "Direct3D does not have enough display memory to perform the operation.";
    case 0x88760818u: return "The pixel format of the texture surface is not valid.";
    case 0x88760819u: return "The device does not support a specified texture-blending operation for color values.";
    case 0x8876081Au: return "The device does not support a specified texture-blending argument for color values.";
    case 0x8876081Bu:
      return "The device does not support a specified texture-blending operation for the alpha channel.";
    case 0x8876081Cu:
      return "The device does not support a specified texture-blending argument for the alpha channel.";
    case 0x8876081Du: return "The application is requesting more texture-filtering operations than the device supports.";
    case 0x8876081Eu: return "The current texture filters cannot be used together.";
    case 0x8876081Fu: return "The device does not support the specified texture factor value.";
    case 0x88760821u: return "The currently set render states cannot be used together.";
    case 0x88760822u: return "The device does not support the specified texture filter.";
    case 0x88760826u: return "The current textures cannot be used simultaneously.";
    case 0x88760827u: return "Internal driver error.";
    case 0x88760866u: return "The requested item was not found.";
    case 0x88760867u: return "There is more data available than the specified buffer size can hold.";
    case 0x88760868u: return "The device is lost and cannot be restored at the current time.Rendering is not possible.";
    case 0x88760869u: return "The device cannot be reset.";
    case 0x8876086Au: return "This device does not support the queried technique.";
    case 0x8876086Bu: return "The requested device type is not valid.";
    case 0x8876086Cu: return "The method call is invalid. Method's parameter may have an invalid value.";
    default: return "";
  }
}

// Takes the return value of ChangeDisplaySettings, where 0 is success, 1 asks for a restart and
// negative values are failures. A value without a case, such as -6, gets the general text.
const char* DisplayChangeErrorText(int result) {
  switch (result) {
    case 0: return "The display settings change was successful.";
    case 1: return "The computer must be restarted in order for the graphics mode to work.";
    case -1: return "The display driver failed the specified graphics mode.";
    case -2: return "The graphics mode is not supported.";
    case -3: return "Unable to write settings to the registry.";
    case -4: return "An invalid set of flags was passed in ChangeDisplayMode.";
    case -5: return "An invalid flag, combination of flags, or parameter passed in ChangeDisplayMode.";
    default: return "Unexpected error while ChangeDisplaySettings.";
  }
}

namespace {

// Every named format of the Direct3D 9 format list, with the prefix; the prefix-less name starts 7
// characters in.
const char* FormatNameWithPrefix(D3DFORMAT format) {
  switch (format) {
// The # operator turns the argument into text as it is written, so the case label and the returned
// name come from the same token and cannot drift apart. Listing a format twice would not compile,
// because case labels must differ.
#define MV_FORMAT_NAME(f) \
  case f: return #f;
    MV_FORMAT_NAME(D3DFMT_UNKNOWN)
    MV_FORMAT_NAME(D3DFMT_R8G8B8)
    MV_FORMAT_NAME(D3DFMT_A8R8G8B8)
    MV_FORMAT_NAME(D3DFMT_X8R8G8B8)
    MV_FORMAT_NAME(D3DFMT_R5G6B5)
    MV_FORMAT_NAME(D3DFMT_X1R5G5B5)
    MV_FORMAT_NAME(D3DFMT_A1R5G5B5)
    MV_FORMAT_NAME(D3DFMT_A4R4G4B4)
    MV_FORMAT_NAME(D3DFMT_R3G3B2)
    MV_FORMAT_NAME(D3DFMT_A8)
    MV_FORMAT_NAME(D3DFMT_A8R3G3B2)
    MV_FORMAT_NAME(D3DFMT_X4R4G4B4)
    MV_FORMAT_NAME(D3DFMT_A2B10G10R10)
    MV_FORMAT_NAME(D3DFMT_A8B8G8R8)
    MV_FORMAT_NAME(D3DFMT_X8B8G8R8)
    MV_FORMAT_NAME(D3DFMT_G16R16)
    MV_FORMAT_NAME(D3DFMT_A2R10G10B10)
    MV_FORMAT_NAME(D3DFMT_A16B16G16R16)
    MV_FORMAT_NAME(D3DFMT_A8P8)
    MV_FORMAT_NAME(D3DFMT_P8)
    MV_FORMAT_NAME(D3DFMT_L8)
    MV_FORMAT_NAME(D3DFMT_A8L8)
    MV_FORMAT_NAME(D3DFMT_A4L4)
    MV_FORMAT_NAME(D3DFMT_V8U8)
    MV_FORMAT_NAME(D3DFMT_L6V5U5)
    MV_FORMAT_NAME(D3DFMT_X8L8V8U8)
    MV_FORMAT_NAME(D3DFMT_Q8W8V8U8)
    MV_FORMAT_NAME(D3DFMT_V16U16)
    MV_FORMAT_NAME(D3DFMT_A2W10V10U10)
    MV_FORMAT_NAME(D3DFMT_UYVY)
    MV_FORMAT_NAME(D3DFMT_YUY2)
    MV_FORMAT_NAME(D3DFMT_DXT1)
    MV_FORMAT_NAME(D3DFMT_DXT2)
    MV_FORMAT_NAME(D3DFMT_DXT3)
    MV_FORMAT_NAME(D3DFMT_DXT4)
    MV_FORMAT_NAME(D3DFMT_DXT5)
    MV_FORMAT_NAME(D3DFMT_D16_LOCKABLE)
    MV_FORMAT_NAME(D3DFMT_D32)
    MV_FORMAT_NAME(D3DFMT_D15S1)
    MV_FORMAT_NAME(D3DFMT_D24S8)
    MV_FORMAT_NAME(D3DFMT_D24X8)
    MV_FORMAT_NAME(D3DFMT_D24X4S4)
    MV_FORMAT_NAME(D3DFMT_D16)
    MV_FORMAT_NAME(D3DFMT_L16)
    MV_FORMAT_NAME(D3DFMT_VERTEXDATA)
    MV_FORMAT_NAME(D3DFMT_INDEX16)
    MV_FORMAT_NAME(D3DFMT_INDEX32)
    MV_FORMAT_NAME(D3DFMT_Q16W16V16U16)
    MV_FORMAT_NAME(D3DFMT_MULTI2_ARGB8)
    MV_FORMAT_NAME(D3DFMT_R16F)
    MV_FORMAT_NAME(D3DFMT_G16R16F)
    MV_FORMAT_NAME(D3DFMT_A16B16G16R16F)
    MV_FORMAT_NAME(D3DFMT_R32F)
    MV_FORMAT_NAME(D3DFMT_G32R32F)
    MV_FORMAT_NAME(D3DFMT_A32B32G32R32F)
    MV_FORMAT_NAME(D3DFMT_CxV8U8)
#undef MV_FORMAT_NAME
    default: return nullptr;
  }
}

}  // namespace

const char* D3DFormatName(D3DFORMAT format, bool withPrefix) {
  // The null test has to come before the offset below, which would otherwise be added to a null
  // pointer. The result points into a string literal, "D3DFMT_A8" or its tail "A8", so callers
  // must not free it.
  const char* name = FormatNameWithPrefix(format);
  if (!name) return "Unknown format";
  return withPrefix ? name : name + std::strlen("D3DFMT_");
}

// The input is packed as 0xAARRGGBB, and dividing by 255 maps each byte to 0..1: 0x80FF4000 gives
// r 1.0, g about 0.251, b 0.0 and a about 0.502. out must not be null; it is returned so the call
// can be used inside an expression.
D3DCOLORVALUE* UnpackColorValue(D3DCOLORVALUE* out, uint32_t color) {
  out->r = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
  out->g = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
  out->b = static_cast<float>(color & 0xFF) / 255.0f;
  out->a = static_cast<float>((color >> 24) & 0xFF) / 255.0f;
  return out;
}

// Converts a Windows cursor to an A8R8G8B8 surface and hands that to the device. GetIconInfo makes
// copies of the cursor's bitmaps that the caller has to delete, so after it succeeds each failure
// leaves through break to the shared cleanup, never by a direct return.
HRESULT CopyCursorToDevice(IDirect3DDevice9* device, HCURSOR cursor, bool overlay) {
  if (!device || !cursor) return E_FAIL;
  ICONINFO info;
  if (!platform::GetIconInfo(cursor, &info)) return E_FAIL;
  HRESULT result = E_FAIL;
  HDC dc = nullptr;
  IDirect3DSurface9* surface = nullptr;
  std::vector<uint32_t> mask, color;
  BITMAP bm;
  // GetIconInfo gives no colour bitmap for a black-and-white cursor; both of its halves are then
  // in hbmMask.
  const bool monochrome = info.hbmColor == nullptr;
  do {
    if (platform::GetObject(info.hbmMask, sizeof(BITMAP), &bm) == 0) break;
    const UINT width = static_cast<UINT>(bm.bmWidth);
    const UINT maskHeight = static_cast<UINT>(bm.bmHeight);
    // A monochrome cursor's mask holds the AND half above the XOR half.
    const UINT height = monochrome ? maskHeight / 2 : maskHeight;
    if (width == 0 || height == 0) break;
    result = device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &surface, nullptr);
    if (FAILED(result)) break;
    // The surface call left a success code in result. It is set back to a failure so that the
    // breaks for the DC and the bitmap reads below do not report success.
    result = E_FAIL;
    dc = platform::CreateCompatibleDC(nullptr);
    if (!dc) break;
    BITMAPINFO bmi;
    bmi.bmiHeader.biWidth = static_cast<LONG>(width);
    bmi.bmiHeader.biHeight = static_cast<LONG>(maskHeight);
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    // The mask buffer covers the full bitmap height, both halves for a monochrome cursor: 32x64
    // entries for a 32x32 cursor.
    mask.assign(static_cast<size_t>(width) * maskHeight, 0);
    if (platform::GetDIBits(dc, info.hbmMask, 0, maskHeight, mask.data(), &bmi, DIB_RGB_COLORS) == 0) break;
    if (!monochrome) {
      bmi.bmiHeader.biHeight = static_cast<LONG>(height);
      color.assign(static_cast<size_t>(width) * height, 0);
      if (platform::GetDIBits(dc, info.hbmColor, 0, height, color.data(), &bmi, DIB_RGB_COLORS) == 0) break;
    }
    D3DLOCKED_RECT locked;
    result = surface->LockRect(&locked, nullptr, 0);
    if (FAILED(result)) break;
    static constexpr WORD kMark[5] = {0xCCC0, 0xA2A0, 0xA4A0, 0xA2A0, 0xCCC0};
    // The bitmaps are read bottom up: row y from the top is buffer row (rows - 1 - y).
    for (UINT y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
      for (UINT x = 0; x < width; ++x) {
        // For a 32x32 monochrome cursor maskHeight is 64, so at y = 0 the AND value comes from
        // buffer row 63 and the XOR value from row 31. A colour cursor takes its colour from the
        // second buffer, at row height - 1 - y.
        uint32_t m = mask[static_cast<size_t>(width) * (maskHeight - 1 - y) + x];
        uint32_t c = monochrome ? mask[static_cast<size_t>(width) * (maskHeight - 1 - (y + height)) + x]
                                : color[static_cast<size_t>(width) * (height - 1 - y) + x];
        // A set mask pixel becomes fully transparent, whatever its colour value. Otherwise the
        // pixel is made opaque by forcing the top byte to 0xFF, so alpha stored in the colour
        // bitmap has no effect.
        uint32_t texel = m != 0 ? 0u : (0xFF000000u | c);
        // Each kMark word is one row, read from the highest bit: x = 0 tests bit 15 and x = 11
        // tests bit 4. The OR turns a transparent texel into opaque grey 0xFF808080 and leaves a
        // white one white. The size tests come first and keep the index into kMark below 5.
        if (overlay && x < 12 && y < 5 && (kMark[y] & (1u << (15 - x)))) texel |= 0xFF808080u;
        row[x] = texel;
      }
    }
    surface->UnlockRect();
    // Direct3D copies the surface into its own cursor buffer, so the surface can be released
    // below. It has to be unlocked before this call.
    result = device->SetCursorProperties(info.xHotspot, info.yHotspot, surface);
  } while (false);
  // Reached on success and on failure alike. hbmColor is null for a monochrome cursor, and dc is
  // null when an earlier step failed.
  if (info.hbmMask) platform::DeleteObject(info.hbmMask);
  if (info.hbmColor) platform::DeleteObject(info.hbmColor);
  if (dc) platform::DeleteDC(dc);
  ReleaseD3D(surface);
  // Other success codes are folded into S_OK.
  return FAILED(result) ? result : S_OK;
}

// Meant for an object whose last reference the caller holds: Release returns the count that
// remains, and anything but 0 is logged as an error. The count is reported and not corrected. An
// object that others still share needs a plain Release, as the level surface in
// TextureDX9::KeepContents does. Null counts as already released and gives 0.
ULONG ReleaseD3DObjectChecked(IUnknown* object) {
  if (!object) return 0;
  ULONG left = object->Release();
  if (left != 0) Logger::Error("Invalid D3D object refcount: %d", static_cast<int>(left));
  return left;
}

// Only the letters A to Z are folded, by arithmetic and without the locale, so other bytes must
// match exactly. Neither pointer may be null.
bool NameEqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = char(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = char(cb - 'A' + 'a');
    // This test also handles different lengths: for "Tex" and "texA" the fourth step compares the
    // terminator with 'a' and returns false. Past this point the characters are equal, so a
    // terminator in one string means both have ended.
    if (ca != cb) return false;
    if (!ca) return true;
  }
}
