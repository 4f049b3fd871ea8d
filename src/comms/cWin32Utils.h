// Small Win32 services of the comms runtime: an in-memory dialog-template builder, plain-text clipboard
// copy and paste, the minimum-size rule for a window being resized, centring a window, starting a program
// or document and optionally waiting for it, and listing the files of one extension in a folder.
#pragma once
#include <cstdint>

#include "comms/cList.h"
#include "comms/cStr.h"
#include "platform/win/Dialog.h"

namespace comms {

// One Win32 in-memory dialog template (DLGTEMPLATE followed by DLGITEMTEMPLATE items), little-endian,
// strings as zero-terminated UTF-16 converted from the 8-bit texts (UTF-8; a byte that is not part of a
// valid sequence stands for itself).
class cDialogTemplate {
 public:
  // Empties the buffer and writes the header; a font name adds DS_SETFONT, the point size and the face.
  void Begin(const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, const char* font,
             int pointSize);
  // Pads with zero bytes to a multiple of 4, writes one item, counts it in the header.
  void AddItem(const char* className, const char* text, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
               int id);
  void Append(const void* bytes, int n);
  // The text as UTF-16 with its terminator (a null text as the empty one).
  void AppendText(const char* text);

  const byte* Bytes() const { return data.items; }
  int Size() const { return data.count; }

  cList<byte> data{32};

 private:
  void AppendWord(uint32_t v);
  void AppendDword(uint32_t v);
};

// Puts the text on the clipboard (an empty text empties it); false when the clipboard cannot be reached.
bool cCopyTextToClipboard(const char* text, HWND window);
// The clipboard's text, or the empty text.
void cPasteTextFromClipboard(cStr& out, HWND window);
// For WM_SIZING: moves the dragged edges so the window keeps at least the given client size.
void cKeepMinWindowSize(HWND window, int edge, RECT* rect, int minClientWidth, int minClientHeight);
// Centres the window on the reference window, or on the screen without one, keeping it on the display.
void cCenterWindow(HWND window, HWND reference);

struct cShellRunParams {
  const char* verb = nullptr;  // null or "open" runs a program or opens a document; "explore" a folder
  const char* file = nullptr;
  const char* parameters = nullptr;  // split into arguments as a Windows command line is; never a shell
  const char* directory = nullptr;   // the program's working folder
  int32_t show = 1;
  byte wait = 0;
  int32_t waitStep = 100;
};
// Without wait: 0 once started. With wait: the program's exit code. -1 when it cannot be started.
int cShellRun(const cShellRunParams& params);

struct cFileEntry {
  cStr path;
  cStr name;
};
// The files (not folders) of the folder whose names end in "." and the extension (ignoring case); paths
// are the folder, a backslash and the name. False when the folder is missing or holds none.
bool cListFiles(cList<cFileEntry>& out, const cStr& folder, const cStr& extension);

cStr cStrConcat(const char* a, const char* b);
int cStrLength(const char* text);

}  // namespace comms
