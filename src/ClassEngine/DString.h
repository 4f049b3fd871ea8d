// DString: the class engine's growable, zero-terminated character string.
//
// {buf, len, capacity}: buf is null for a string that never held text; otherwise buf[len] is 0 and
// len < capacity. The block comes from the string pool, with capacity as its size, and grows by the pool's
// size classes: a need of n bytes (terminator included) takes 8, 16, 32, 64 or 128 bytes (strictly above
// n for the first four), otherwise n rounded up to 16; beyond 512 bytes it grows by half plus 128 so that
// texts built by repeated appends grow geometrically.
//
// Formatting operations render into a 4096-byte buffer and cut their result to 4095 characters.
#pragma once
#include <cstdint>

class DString {
 public:
  char* buf = nullptr;
  int32_t len = 0;
  int32_t capacity = 0;

  DString() = default;
  DString(const char* text) { Assign(text); }
  DString(const DString& other) { Assign(other); }
  DString(DString&& other) noexcept;
  DString& operator=(const DString& other);
  DString& operator=(DString&& other) noexcept;
  ~DString() { Free(); }

  // Ensures a block of at least n bytes (n counts the terminator).
  void Reserve(int32_t n);

  // A copy of the text; null changes nothing, the empty text releases the block.
  void Assign(const char* text);
  // The other string's text, or no block when it has none.
  void Assign(const DString& other);
  // The number written with "%d".
  void AssignInt(int32_t value);

  // Appends a copy of the text (null appends nothing), of the other string's text, or of the number
  // written with "%d".
  void Add(const char* text);
  void Add(const DString& other);
  void Add(int32_t value);
  // Appends the formatted text (printf conventions), cut to 4095 characters.
  void AddFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Replaces every occurrence of `from` by `to`, left to right; the search goes on after the inserted text,
  // so a replacement that contains `from` is not replaced again. An empty or null `from` changes nothing.
  void Replace(const char* from, const char* to);
  // Replace by the expansion of the format (cut to 4095 characters). Formats and results of 4000 characters
  // or more are reported as violated preconditions. Plain substitutions pass a format without directives
  // (often ""), so the format is not checked at compile time.
  void ReplaceFormat(const char* from, const char* dst, ...);

  // Return the block to the pool; all fields become 0.
  void Clear() { Free(); }
  void Free();

  // The whole content of the file becomes the text; false (and an empty string) when it cannot be read.
  bool ReadFromFile(const char* path);
  // Writes the len characters, without terminator, to the file. The bytes go to a sibling file that then
  // replaces the target, so a failed write leaves the old file as it was; false on any failure.
  bool WriteToFile(const char* path) const;

 private:
  bool Holds(const char* p) const;
};
