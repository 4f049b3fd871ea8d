// Import of brush tips from ABR files (versions 1, 2 and 6) as images for image pens.
//
// In: an ABR file (all integers big-endian). Out: every tip that carries an 8-bit sample becomes a square
// 32-bit TGA image "<prefix>_%03d.tga", numbered in tip order from 000, of side e = the sample's diagonal
// (truncated) so that the tip fits when rotated: the tip stands upright in the middle, its value as grey
// on opaque black. The prefix is the output folder followed by the ABR file's name without extension, or
// the ABR file's own path without extension when no folder is given.
//
// The returned count is the number of tip records met (versions 1 and 2 count the tips without a sample,
// which write no file, so the caller tries every number below the count and drops those it cannot load).
//
// Every read stays inside the file. A tip whose bounds make no image (empty, inverted or larger than the
// side limit) is skipped, keeping its number, and reading goes on with the next tip. A file that ends early
// stops the import there: the count then covers the records read whole. An over-long string length or a
// version 6 sub-version other than 1 and 2 stops the import with a message. Each image is written to a
// temporary file that then replaces the target, so a failed write leaves no half image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class AbrReader {
 public:
  // How a tip's sample went.
  enum class TipResult { Written, Skipped, Truncated };

  // Reads the whole file; false (with error set) when it cannot be opened or read. The prefix becomes the
  // path without its extension.
  bool LoadFile(const char* abrPath);
  // Writes the tips; returns count.
  int Convert(const char* outputFolder);
  void ReadV12(int version);
  void ReadV6();
  // Reads one sample of w x h bytes at the read position and writes its image.
  TipResult WriteTip(int w, int h, bool compressed);

  // Big-endian reads at the read position; false (and nothing read) when the data ends first.
  bool ReadU16(int32_t& value);
  bool ReadU32(int32_t& value);
  // A length of 7-bit groups, least significant first, at most five bytes; false for a longer one or one
  // holding the byte 0xFF (malformed), with error set.
  bool ReadVarint(int32_t& value);
  bool Skip(int64_t n);

  int32_t count = 0;
  std::vector<uint8_t> data;
  int32_t pos = 0;
  int32_t fileIndex = 0;
  std::string path;
  // The first problem met, for the message; empty when the file read cleanly.
  std::string error;
  // Tips with a side above this are skipped (the image holds the diagonal squared, four bytes a pixel).
  int32_t maxSide = 5000;
  // Names of the images written, in order.
  std::vector<std::string> written;

 private:
  void Fail(const std::string& what);
};

// Converts one ABR file; returns the number of tips (0 when the file cannot be read or has an unknown
// version). The reason a file was refused or cut short is logged and, when asked for, returned in error.
int ConvertAbrToTga(const char* abrPath, const char* outputFolder, std::string* error = nullptr);
