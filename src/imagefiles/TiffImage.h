// TiffImage: the small raster image through which displacement maps leave as ".tif" (16-bit samples) and
// ".tiff" (32-bit float samples) files and come back, and through which the bake stores its displacement
// output. One interleaved pixel buffer, rows top to bottom, read and written row by row through libtiff.
//
// Samples: 8 bits unsigned, 16 bits unsigned in the machine's byte order, 32 bits an IEEE single float.
//
// Written files: one strip per row, no compression, contiguous samples (planar configuration 1),
// photometric 2 (RGB) for 3 samples per pixel and 1 (black is zero) otherwise, sample format 3 (float)
// for 32 bits. Compressed files are read (libtiff decodes the strips); what the buffer cannot hold is
// refused with a line in the log and leaves the image empty: tiled files, separate sample planes, depths
// other than 8, 16 and 32 (32 only as float, 8 and 16 only as integers), scanlines longer than the row,
// sizes past what the file can hold. libtiff's own errors and warnings go to the log too.
//
// Write never leaves a half file: the whole file is made in memory and put in place by a temporary file
// and a rename, so a failed write leaves any old file as it was.
#pragma once
#include <cstddef>
#include <cstdint>

class TiffImage {
 public:
  TiffImage() = default;
  ~TiffImage() { Free(); }
  TiffImage(const TiffImage&) = delete;
  TiffImage& operator=(const TiffImage&) = delete;

  // Frees the pixels; width, height, samples per pixel and bits per sample become 0.
  void Free();
  // Makes a zero-filled image (an image holding pixels is freed first). False, the image empty, for sizes
  // of zero or less, a depth other than 8, 16 or 32, a buffer past 2 GiB or a failed allocation.
  bool Create(int width, int height, int samplesPerPixel, int bitsPerSample);

  // Replaces the image by the file's contents; false, the image empty and the reason logged, when the file
  // cannot be opened or read or is one of the kinds refused above.
  bool Read(const char* path);
  // The same from a whole file already in memory (Read's decoder; the fuzz target feeds it).
  bool ReadFromMemory(const void* bytes, size_t size);
  // Writes the image; false (logged) for an empty image or a file that could not be made or put in place.
  bool Write(const char* path) const;

  uint8_t* GetPixels() const { return pixels; }
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetBitsPerSample() const { return bitsPerSample; }
  int GetSamplesPerPixel() const { return samplesPerPixel; }
  int GetRowBytes() const { return rowBytes; }
  int GetPixelBytes() const { return pixelBytes; }

  // The sample at (x, y) in channel c, as 0..1 for 8 and 16 bits and as stored for floats; 0 without
  // pixels. x and y are clamped to the image, a channel past the last reads channel 0.
  float GetSample(int x, int y, int channel) const;
  // Bilinear sample at (u, v) in 0..1 (v = 0 at the first row; texel centres at (i + 0.5) / size),
  // clamped to the border rows and columns, no wrap-around.
  float SampleBilinear(float u, float v, int channel) const;

 private:
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int samplesPerPixel = 0;
  int bitsPerSample = 0;
  int rowBytes = 0;
  int pixelBytes = 0;

  friend struct TiffImageReader;
};
