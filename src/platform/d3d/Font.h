// Font objects with the shapes of the Direct3D extension library: D3DXCreateFontA makes an ID3DXFont for a
// device from a face name, a height, a weight and an italic flag. The face is the installed one fontconfig
// matches to the name, weight and slant (platform/font), loaded with FreeType at the font's pixel height.
//
// Heights follow the Win32 convention: negative is the character (em) height in pixels, positive the cell
// height (ascent plus descent); 0 is refused. A font keeps its device alive until it is released. It holds
// no device objects of its own, so OnLostDevice and OnResetDevice have nothing to release or make again.
#pragma once
#include "platform/d3d/D3D9.h"
#include "platform/font/SystemFont.h"

// Weights.
constexpr UINT FW_DONTCARE = 0;
constexpr UINT FW_NORMAL = 400;
constexpr UINT FW_BOLD = 700;
// Precision and quality (the character set constants are those of platform/font/SystemFont.h).
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0;

struct D3DXFONT_DESCA {
  INT Height = 0;
  UINT Width = 0;
  UINT Weight = 0;
  UINT MipLevels = 0;
  BOOL Italic = FALSE;
  BYTE CharSet = 0;
  BYTE OutputPrecision = 0;
  BYTE Quality = 0;
  BYTE PitchAndFamily = 0;
  char FaceName[32] = {};
};

// The metrics of the loaded face in pixels (the fields this layer fills).
struct TEXTMETRICA {
  LONG tmHeight = 0;  // ascent + descent
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmExternalLeading = 0;  // line spacing beyond the height
  LONG tmAveCharWidth = 0;     // of the letters a-z and A-Z
  LONG tmWeight = 0;
  BYTE tmItalic = 0;
};

class ID3DXFont : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT GetDescA(D3DXFONT_DESCA* desc) = 0;
  virtual HRESULT GetTextMetricsA(TEXTMETRICA* metrics) = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

namespace platform {

// D3DERR_INVALIDCALL for a null device or out pointer or a height of 0; D3DXERR_INVALIDDATA when no
// installed face can be loaded.
HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels, BOOL italic,
                        DWORD charSet, DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily,
                        const char* faceName, ID3DXFont** font);

}  // namespace platform
