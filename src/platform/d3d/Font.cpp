/*
 * Turns a font request into a fontconfig pattern, loads a face from it at a pixel size and hands
 * that face to a reference-counted object. The loading that can fail comes before the object is
 * constructed, so a font handed out has a face. Its descriptor repeats the request, while its
 * metrics are measured on the loaded face, except weight and italic, which are copied from the
 * request.
 */
#include "platform/d3d/Font.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/font/FaceLoader.h"

namespace platform {

namespace {

// A fontconfig pattern for a family with a weight and slant. The family's special characters are escaped,
// so a face name can only ever name a family.
std::string FacePattern(const char* faceName, UINT weight, bool italic) {
  std::string pattern;
  for (const char* p = faceName && *faceName ? faceName : "sans-serif"; *p; ++p) {
    if (*p == '\\' || *p == '-' || *p == ':' || *p == ',') pattern.push_back('\\');
    pattern.push_back(*p);
  }
  // FW_DONTCARE adds no weight term. Otherwise the limits lie midway between the hundreds, so 400
  // gives regular and 600 gives demibold.
  if (weight != FW_DONTCARE) {
    const char* name = weight <= 150   ? "thin"
                       : weight <= 250 ? "extralight"
                       : weight <= 350 ? "light"
                       : weight <= 450 ? "regular"
                       : weight <= 550 ? "medium"
                       : weight <= 650 ? "demibold"
                       : weight <= 750 ? "bold"
                       : weight <= 850 ? "extrabold"
                                       : "black";
    pattern += ":weight=";
    pattern += name;
  }
  if (italic) pattern += ":slant=italic";
  return pattern;
}

class FontImpl final : public ID3DXFont {
 public:
  FontImpl(IDirect3DDevice9* device, const D3DXFONT_DESCA& desc, std::unique_ptr<FontFace> face)
      : device_(device), desc_(desc), face_(std::move(face)) {
    device_->AddRef();
  }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    // The count was copied to a local first because no member may be read after the delete.
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must release it.
    device_->AddRef();
    *device = device_;
    return D3D_OK;
  }
  HRESULT GetDescA(D3DXFONT_DESCA* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }
  HRESULT GetTextMetricsA(TEXTMETRICA* metrics) override {
    if (!metrics) return D3DERR_INVALIDCALL;
    *metrics = TEXTMETRICA{};
    metrics->tmAscent = face_->Ascent();
    metrics->tmDescent = face_->Descent();
    metrics->tmHeight = metrics->tmAscent + metrics->tmDescent;
    // Clamped because a face's line height can be less than ascent plus descent: 18 against 20
    // gives 0, not -2.
    metrics->tmExternalLeading = std::max(0, face_->LineHeight() - metrics->tmHeight);
    static constexpr char32_t kLetters[] = U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Adding half of 52 rounds to nearest: a total width of 390 gives 416 / 52 = 8.
    metrics->tmAveCharWidth = (face_->TextWidth(kLetters) + 26) / 52;
    metrics->tmWeight = static_cast<LONG>(desc_.Weight);
    metrics->tmItalic = desc_.Italic ? 1 : 0;
    return D3D_OK;
  }
  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }

 private:
  // Private, so the object is destroyed through Release, which also returns the device reference
  // taken in the constructor.
  ~FontImpl() override { device_->Release(); }

  // Starts at 1, the reference the creator owns.
  ULONG refs_ = 1;
  IDirect3DDevice9* device_;
  D3DXFONT_DESCA desc_;
  std::unique_ptr<FontFace> face_;
};

}  // namespace

HRESULT D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels, BOOL italic,
                        DWORD charSet, DWORD outputPrecision, DWORD quality, DWORD pitchAndFamily,
                        const char* faceName, ID3DXFont** font) {
  if (!font) return D3DERR_INVALIDCALL;
  *font = nullptr;
  if (!device || height == 0) return D3DERR_INVALIDCALL;
  const std::string pattern = FacePattern(faceName, weight, italic != FALSE);
  const int pixels = height < 0 ? -height : height;
  std::unique_ptr<FontFace> face = FontFace::Load(pattern.c_str(), pixels);
  if (!face) return D3DXERR_INVALIDDATA;
  // A positive height is the cell: the em is made smaller until ascent and descent fit in it.
  if (height > 0) {
    const int cell = face->Ascent() + face->Descent();
    if (cell > height) {
      // One proportional step: height 20 with a cell of 24 reloads at 400 / 24 = 16. The minimum
      // of 1 keeps the division from giving size 0.
      face = FontFace::Load(pattern.c_str(), std::max(1, pixels * pixels / cell));
      if (!face) return D3DXERR_INVALIDDATA;
    }
  }
  D3DXFONT_DESCA desc;
  desc.Height = height;
  desc.Width = width;
  desc.Weight = weight;
  desc.MipLevels = mipLevels;
  desc.Italic = italic;
  desc.CharSet = static_cast<BYTE>(charSet);
  desc.OutputPrecision = static_cast<BYTE>(outputPrecision);
  desc.Quality = static_cast<BYTE>(quality);
  desc.PitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Copies at most 31 characters; the zeroed array supplies the terminator. The face was matched
  // with the full name.
  if (faceName) std::strncpy(desc.FaceName, faceName, sizeof desc.FaceName - 1);
  *font = new FontImpl(device, desc, std::move(face));
  return D3D_OK;
}

}  // namespace platform
