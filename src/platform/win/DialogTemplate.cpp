/*
 * Serialises a dialog into one growing byte vector, strictly front to back. The constructor writes
 * the header; each AddItem then appends an item through ItemHeader, its class and text, and
 * Finish. Fields have no stored offsets, so the order of the writes is the format. Only the item
 * count is rewritten in place.
 */
#include "platform/win/DialogTemplate.h"

#include "platform/font/FaceLoader.h"

namespace platform {

namespace {

// The header's item count is the WORD at byte 8 (after style and extended style).
constexpr size_t kCountOffset = 8;

}  // namespace

DialogTemplateBuilder::DialogTemplateBuilder(const std::string& title, DWORD style, int x, int y, int cx, int cy,
                                             int pointSize, const std::string& face) {
  // The flag must agree with the fields below: a reader expects a point size and face after the
  // title exactly when it is set, so the caller's own bit is overridden.
  if (pointSize > 0) style |= DS_SETFONT;
  else style &= ~DS_SETFONT;
  Dword(style);
  Dword(0);  // extended style
  Word(0);   // item count, patched by every AddItem
  Word(static_cast<WORD>(x));
  Word(static_cast<WORD>(y));
  Word(static_cast<WORD>(cx));
  Word(static_cast<WORD>(cy));
  Word(0);  // no menu
  Word(0);  // the predefined dialog class
  Text(title);
  if (pointSize > 0) {
    Word(static_cast<WORD>(pointSize));
    Text(face);
  }
}

void DialogTemplateBuilder::Word(WORD v) {
  bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void DialogTemplateBuilder::Dword(DWORD v) {
  Word(static_cast<WORD>(v & 0xFFFF));
  Word(static_cast<WORD>(v >> 16));
}

void DialogTemplateBuilder::Text(const std::string& utf8) {
  for (char32_t c : DecodeUtf8(utf8)) {
    if (c == 0) break;  // a text ends at its first zero
    if (c >= 0x10000) {
      // Surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D then 0xDE00.
      c -= 0x10000;
      Word(static_cast<WORD>(0xD800 + (c >> 10)));
      Word(static_cast<WORD>(0xDC00 + (c & 0x3FF)));
    } else {
      Word(static_cast<WORD>(c));
    }
  }
  Word(0);
}

// Padding goes before an item, not after it, so the last one ends unpadded: an item ending at byte
// 54 puts the next at 56.
void DialogTemplateBuilder::ItemHeader(DWORD style, int x, int y, int cx, int cy, int id) {
  while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  Dword(style);
  Dword(0);  // extended style
  Word(static_cast<WORD>(x));
  Word(static_cast<WORD>(y));
  Word(static_cast<WORD>(cx));
  Word(static_cast<WORD>(cy));
  Word(static_cast<WORD>(id));
}

void DialogTemplateBuilder::Finish() {
  ++count_;
  bytes_[kCountOffset] = static_cast<uint8_t>(count_ & 0xFF);
  bytes_[kCountOffset + 1] = static_cast<uint8_t>((count_ >> 8) & 0xFF);
  Word(0);  // no creation data
}

void DialogTemplateBuilder::AddItem(WORD classAtom, const std::string& text, int id, DWORD style, int x, int y, int cx,
                                    int cy) {
  ItemHeader(style, x, y, cx, cy, id);
  // 0xFFFF tells the reader that an atom follows, not a class name.
  Word(0xFFFF);
  Word(classAtom);
  Text(text);
  Finish();
}

void DialogTemplateBuilder::AddItem(const std::string& className, const std::string& text, int id, DWORD style, int x,
                                    int y, int cx, int cy) {
  ItemHeader(style, x, y, cx, cy, id);
  Text(className);
  Text(text);
  Finish();
}

}  // namespace platform
