// Writes an in-memory Win32 dialog template (DLGTEMPLATE followed by its DLGITEMTEMPLATE items), the bytes
// DialogBoxIndirect and DialogBoxIndirectParam read: little-endian fields, texts as zero-terminated UTF-16,
// every item starting on a 4-byte boundary of the template. Coordinates are dialog units.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Dialog.h"

// The combo box class atom (the others are in Dialog.h).
constexpr WORD DLG_CLASS_COMBOBOX = 0x0085;

namespace platform {

class DialogTemplateBuilder {
 public:
  // pointSize > 0 adds DS_SETFONT and the face to the header.
  DialogTemplateBuilder(const std::string& title, DWORD style, int x, int y, int cx, int cy, int pointSize = 0,
                        const std::string& face = std::string());

  // An item of a predefined class (DLG_CLASS_*), or of a class given by name.
  void AddItem(WORD classAtom, const std::string& text, int id, DWORD style, int x, int y, int cx, int cy);
  void AddItem(const std::string& className, const std::string& text, int id, DWORD style, int x, int y, int cx,
               int cy);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int ItemCount() const { return count_; }

 private:
  void Word(WORD v);
  void Dword(DWORD v);
  void Text(const std::string& utf8);
  void ItemHeader(DWORD style, int x, int y, int cx, int cy, int id);
  void Finish();

  std::vector<uint8_t> bytes_;
  int count_ = 0;
};

}  // namespace platform
