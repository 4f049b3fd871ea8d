// Result texts, format names, colour unpacking and the engine's pixel-format mapping.
#include <gtest/gtest.h>

#include <string>

#include "render_dx9/d3dtexture.h"
#include "render_dx9/d3dutil.h"

namespace {

// Texts are compared to the last character, since they are what a reader of a report sees. The
// first two codes are the general E_FAIL and E_OUTOFMEMORY, the others Direct3D's own.
TEST(D3DErrorName, KnownCodesGiveTheirTexts) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0x80004005u, "An undetermined error occurred inside the Direct3D subsystem."},
      {0x8007000Eu, "Direct3D could not allocate sufficient memory to complete the call."},
      {0x8876017Cu, "Direct3D does not have enough display memory to perform the operation."},
      {0x8876081Du, "The application is requesting more texture-filtering operations than the device supports."},
      {0x88760827u, "Internal driver error."},
      {0x88760868u, "The device is lost and cannot be restored at the current time.Rendering is not possible."},
      {0x88760869u, "The device cannot be reset."},
      {0x8876086Cu, "The method call is invalid. Method's parameter may have an invalid value."},
  };
  // The codes are written unsigned and cast, because HRESULT is signed and a failure has its top
  // bit set.
  for (const Case& c : cases) EXPECT_STREQ(D3DErrorName(static_cast<HRESULT>(c.code)), c.text) << std::hex << c.code;
}

// The answer is an empty string and not null, so a caller can print it unchecked.
// D3DERR_WASSTILLDRAWING has a name in Direct3D but is treated like an unlisted code.
TEST(D3DErrorName, SuccessAndUnlistedCodesAreEmpty) {
  EXPECT_STREQ(D3DErrorName(S_OK), "");
  EXPECT_STREQ(D3DErrorName(S_FALSE), "");
  EXPECT_STREQ(D3DErrorName(D3DERR_WASSTILLDRAWING), "");
  EXPECT_STREQ(D3DErrorName(static_cast<HRESULT>(0x88760820u)), "");
}

// The arguments are results of the Win32 display-settings change: 0 is success, 1 asks for a
// restart and negative values are errors. Values without a text of their own, here -6 and 2, share
// the general one.
TEST(DisplayChangeErrorText, EveryResultHasItsText) {
  EXPECT_STREQ(DisplayChangeErrorText(0), "The display settings change was successful.");
  EXPECT_STREQ(DisplayChangeErrorText(1), "The computer must be restarted in order for the graphics mode to work.");
  EXPECT_STREQ(DisplayChangeErrorText(-2), "The graphics mode is not supported.");
  EXPECT_STREQ(DisplayChangeErrorText(-5),
               "An invalid flag, combination of flags, or parameter passed in ChangeDisplayMode.");
  EXPECT_STREQ(DisplayChangeErrorText(-6), "Unexpected error while ChangeDisplaySettings.");
  EXPECT_STREQ(DisplayChangeErrorText(2), "Unexpected error while ChangeDisplaySettings.");
}

// The flag only decides whether "D3DFMT_" stands in front. UNKNOWN is the name of a real
// enumerator and differs from the "Unknown format" given for values without a name.
TEST(D3DFormatName, NamesWithAndWithoutPrefix) {
  EXPECT_STREQ(D3DFormatName(D3DFMT_DXT5, false), "DXT5");
  EXPECT_STREQ(D3DFormatName(D3DFMT_DXT5, true), "D3DFMT_DXT5");
  EXPECT_STREQ(D3DFormatName(D3DFMT_A8R8G8B8, true), "D3DFMT_A8R8G8B8");
  EXPECT_STREQ(D3DFormatName(D3DFMT_X8R8G8B8, false), "X8R8G8B8");
  EXPECT_STREQ(D3DFormatName(D3DFMT_D24S8, false), "D24S8");
  EXPECT_STREQ(D3DFormatName(D3DFMT_A32B32G32R32F, false), "A32B32G32R32F");
  EXPECT_STREQ(D3DFormatName(D3DFMT_CxV8U8, true), "D3DFMT_CxV8U8");
  EXPECT_STREQ(D3DFormatName(D3DFMT_UNKNOWN, false), "UNKNOWN");
}

// 19 and 0x12345678 are no Direct3D formats; the other four are, but the function leaves them out.
// The fallback text stays the same with the prefix asked for.
TEST(D3DFormatName, UndefinedAndLeftOutValuesAreUnknownFormat) {
  for (bool prefix : {false, true}) {
    EXPECT_STREQ(D3DFormatName(static_cast<D3DFORMAT>(19), prefix), "Unknown format");
    EXPECT_STREQ(D3DFormatName(static_cast<D3DFORMAT>(0x12345678), prefix), "Unknown format");
    EXPECT_STREQ(D3DFormatName(D3DFMT_R8G8_B8G8, prefix), "Unknown format");
    EXPECT_STREQ(D3DFormatName(D3DFMT_G8R8_G8B8, prefix), "Unknown format");
    EXPECT_STREQ(D3DFormatName(D3DFMT_D32F_LOCKABLE, prefix), "Unknown format");
    EXPECT_STREQ(D3DFormatName(D3DFMT_D24FS8, prefix), "Unknown format");
  }
}

// The packed value holds alpha in the top byte, then red, green and blue. 0x80FF0000 therefore
// gives alpha 128/255 and red 1, and the function returns the pointer it filled.
TEST(UnpackColorValue, ChannelsInRedGreenBlueAlphaOrder) {
  D3DCOLORVALUE v;
  EXPECT_EQ(UnpackColorValue(&v, 0x80FF0000u), &v);
  EXPECT_FLOAT_EQ(v.r, 1.0f);
  EXPECT_FLOAT_EQ(v.g, 0.0f);
  EXPECT_FLOAT_EQ(v.b, 0.0f);
  EXPECT_FLOAT_EQ(v.a, 128.0f / 255.0f);
  // Three different channels, so an exchange of any two would show; pure red alone could not
  // reveal green and blue swapped.
  UnpackColorValue(&v, 0x00336699u);
  EXPECT_FLOAT_EQ(v.r, 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(v.g, 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(v.b, 0x99 / 255.0f);
  EXPECT_FLOAT_EQ(v.a, 0.0f);
}

// Covers the engine numbers 0 to 19 without a gap. Each number must lead to its Direct3D format
// and back to itself, so no two engine formats may share one.
TEST(ColorFormatMapping, EveryEngineFormatMapsBothWays) {
  struct Case {
    int format;
    D3DFORMAT d3d;
    const char* name;
  };
  const Case cases[] = {
      {0, D3DFMT_UNKNOWN, "Unknown"},       {1, D3DFMT_A4R4G4B4, "ARGB4444"},
      {2, D3DFMT_X1R5G5B5, "XRGB1555"},     {3, D3DFMT_A8R8G8B8, "ARGB8888"},
      {4, D3DFMT_R5G6B5, "RGB565"},         {5, D3DFMT_A8, "A8"},
      {6, D3DFMT_R8G8B8, "RGB888"},         {7, D3DFMT_X8R8G8B8, "XRGB8888"},
      {8, D3DFMT_V8U8, "V8U8"},             {9, D3DFMT_R16F, "R16F"},
      {10, D3DFMT_G16R16F, "GR16F"},        {11, D3DFMT_A16B16G16R16F, "ABGR16F"},
      {12, D3DFMT_R32F, "R32F"},            {13, D3DFMT_G32R32F, "GR32F"},
      {14, D3DFMT_A32B32G32R32F, "ABGR32F"}, {15, D3DFMT_DXT1, "DXT1"},
      {16, D3DFMT_DXT2, "DXT2"},            {17, D3DFMT_DXT3, "DXT3"},
      {18, D3DFMT_DXT4, "DXT4"},            {19, D3DFMT_DXT5, "DXT5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorFormatToD3D(c.format), c.d3d) << c.format;
    EXPECT_EQ(D3DToColorFormat(c.d3d), c.format) << c.name;
    EXPECT_STREQ(ColorFormatName(c.format), c.name);
  }
}

TEST(ColorFormatMapping, FormatsWithoutAnEngineNameAreNeverReportedAsAnother) {
  // Several of these are close to a mapped format: A1R5G5B5 differs from X1R5G5B5 only in its
  // alpha bit, and A8B8G8R8 from A8R8G8B8 only in channel order. Taking one for the other would
  // misread the pixels, so CF_Unknown is required.
  for (D3DFORMAT f : {D3DFMT_A1R5G5B5, D3DFMT_X4R4G4B4, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A8B8G8R8, D3DFMT_G16R16,
                      D3DFMT_A16B16G16R16, D3DFMT_D24S8})
    EXPECT_EQ(D3DToColorFormat(f), CF_Unknown) << D3DFormatName(f, true);
  // -1 and 20 lie just outside the valid range on either side, 1000 far beyond it; each must give
  // D3DFMT_UNKNOWN.
  for (int outside : {-1, 20, 1000})
    EXPECT_EQ(ColorFormatToD3D(outside), D3DFMT_UNKNOWN) << outside;
}

}  // namespace
