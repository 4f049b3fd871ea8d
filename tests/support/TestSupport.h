// What every test executable shares: assertion reports are recorded and ignored, message boxes answer from
// a queue (the first button when the queue is empty), and tests run in a scratch folder of their own.
#pragma once
#include <string>
#include <vector>

namespace testing_support {

struct RecordedAssertion {
  std::string expression, file;
  int line;
};

// Assertion reports since the last call, oldest first; the record is emptied.
std::vector<RecordedAssertion> TakeAssertions();

// A fresh empty folder under the test's temporary root; removed with its contents when the object dies.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // Path of a file in the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file in the folder (folders on the way are created).
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

// The whole file as bytes; empty when it can't be read.
std::string ReadWholeFile(const std::string& path);
// Replaces the file with these bytes; false when it can't be written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Waits up to `ms` milliseconds for a file to appear (written by another process); true when it did.
bool WaitForFile(const std::string& path, int ms = 15000);

// The bytes of an uncompressed 32-bit TGA, rows from the top; pixels are 0xAARRGGBB, row by row.
inline std::string TgaBytes(int w, int h, const std::vector<unsigned>& pixels) {
  std::string bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, char(w), char(w >> 8), char(h), char(h >> 8), 32, 0x28};
  for (unsigned c : pixels)
    for (int k = 0; k < 4; ++k) bytes.push_back(char(c >> (8 * k)));
  return bytes;
}

// Writes such a TGA; pixel(x, y) gives 0xAARRGGBB.
template <class F>
void WriteTga(const std::string& path, int w, int h, F pixel) {
  std::vector<unsigned> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(pixel(x, y));
  WriteWholeFile(path, TgaBytes(w, h, pixels));
}

// True when a program of that name is on the PATH.
bool HaveTool(const char* name);
// The standard output of a shell command (the tests build it from their own scratch paths only).
std::string RunTool(const std::string& command);

// Changes the current directory for the life of the object.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& dir);
  ~ChangeDir();

 private:
  std::string old_;
};

}  // namespace testing_support
