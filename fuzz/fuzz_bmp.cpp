// Fuzz target of the BMP readers (cImageBmp::Decode and cBitmap::LoadBmpFromMemory). Any bytes, taken as a
// BMP file:
//   - decode without crashing, reading only inside the file;
//   - an image that comes back is Rgb8 or Rgba8 of one level whose pixels the file really held;
//   - a bitmap that loads is 24-bit with no more pixels than the file held; a failed load leaves it empty.
#include <cstddef>
#include <cstdint>

#include "comms/cBitmap.h"
#include "comms/cFile.h"
#include "comms/cIO.h"
#include "comms/cImage.h"
#include "comms/cMessage.h"
#include "FuzzSupport.h"
#include "platform/win/Dialog.h"

using namespace comms;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Setup();
  // Warnings are answered at once, as a person pressing Ignore would.
  platform::SetDialogAnswerer([](const platform::ShownDialog&) { return platform::DialogAnswer{kMessageIgnore, {}}; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  cFile file(cFile::CopyBlock{}, data, static_cast<int>(size), "fuzz.bmp");
  cImageBmp codec;
  cImage* image = codec.Decode(&file);
  if (image) {
    using fuzz_support::Check;
    Check(image->format == kImageRgb8 || image->format == kImageRgba8, "8-bit RGB or RGBA");
    Check(image->width > 0 && image->height > 0 && image->depth == 1 && image->levels == 1, "one 2D level");
    Check(int64_t(image->width) * image->height * cImageFormatBytes(image->format) <= int64_t(size),
          "no more pixels than bytes in the file");
  }
  delete image;

  cBitmap bitmap;
  if (bitmap.LoadBmpFromMemory(data, static_cast<int64_t>(size))) {
    using fuzz_support::Check;
    Check(bitmap.Info().bitCount == 24 && bitmap.Width() > 0 && bitmap.Height() > 0, "a 24-bit picture");
    Check(int64_t(bitmap.Width()) * bitmap.Height() * 3 <= int64_t(size), "no more pixels than bytes in the file");
    bitmap.GetPixel(bitmap.Width() - 1, bitmap.Height() - 1);
  } else {
    fuzz_support::Check(bitmap.IsEmpty() && bitmap.Width() == 0, "a failed load leaves the bitmap empty");
  }
  cMessageLog = "";
  platform::TakeShownDialogs();
  return 0;
}
