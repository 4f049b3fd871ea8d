/*
 * Provides window, clipboard, process and file-listing helpers, plus a builder for dialog
 * templates in memory. The template builder appends little-endian words to one byte list: Begin
 * writes the header and must come first, then each AddItem appends a control and raises the count
 * stored in that header. Programs are started from a command line split here into arguments, and
 * documents are handed to the desktop. The remaining functions stand alone and share no state.
 */
#include "comms/cWin32Utils.h"

#include <string>
#include <vector>

#include "platform/win/Clipboard.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"

namespace comms {

namespace {

// UTF-16 code units of an 8-bit text read as UTF-8; bytes outside valid sequences stand for themselves.
std::u16string ToUtf16(const char* text) {
  std::u16string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n;) {
    unsigned c = s[i];
    // The lead byte tells how many bytes follow. C0, C1 and values above F4 cannot start a valid
    // sequence and count as single bytes.
    int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    char32_t cp = c;
    bool ok = extra > 0 && i + extra < n;
    if (ok) {
      // C3 A9 keeps 3 from the lead byte, then (3 << 6) | 0x29 = 0xE9.
      cp = c & (extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07);
      for (int k = 1; k <= extra && ok; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
      // Rejects values written with more bytes than needed, those above 0x10FFFF and the surrogate
      // range, none of which is valid UTF-8.
      if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                 (cp >= 0xD800 && cp <= 0xDFFF)))
        ok = false;
    }
    // Only the one byte is consumed, so the bytes after it get their own chance to start a
    // sequence.
    if (!ok) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 becomes 0xF600 after the subtraction, giving the pair D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

// A Windows command line split into arguments: blanks separate, double quotes group (and are removed),
// a backslash before a quote makes it literal.
std::vector<std::string> SplitCommandLine(const char* line) {
  std::vector<std::string> args;
  if (!line) return args;
  std::string cur;
  // any records that an argument has begun even if it has no characters, so a "" b yields three
  // arguments, the second one empty.
  bool inQuotes = false, any = false;
  for (const char* p = line; *p; ++p) {
    char c = *p;
    // A backslash elsewhere is kept as it stands, so C:\dir passes through unchanged.
    if (c == '\\' && p[1] == '"') {
      cur.push_back('"');
      any = true;
      ++p;
    } else if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any) args.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur.push_back(c);
      any = true;
    }
  }
  if (any) args.push_back(cur);
  return args;
}

bool HasSeparator(const char* s) {
  for (; *s; ++s)
    if (*s == '/' || *s == '\\') return true;
  return false;
}

}  // namespace

void cDialogTemplate::AppendWord(uint32_t v) {
  byte b[2] = {static_cast<byte>(v & 0xFF), static_cast<byte>((v >> 8) & 0xFF)};
  Append(b, 2);
}

void cDialogTemplate::AppendDword(uint32_t v) {
  AppendWord(v & 0xFFFF);
  AppendWord(v >> 16);
}

void cDialogTemplate::Append(const void* bytes, int n) { data.InsertBytes(data.count, static_cast<const byte*>(bytes), n); }

// Writes UTF-16 units and a terminating zero; null is written as an empty text.
void cDialogTemplate::AppendText(const char* text) {
  std::u16string s = ToUtf16(text ? text : "");
  for (char16_t c : s) AppendWord(c);
  AppendWord(0);
}

void cDialogTemplate::Begin(const char* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                            const char* font, int pointSize) {
  data.Clear();
  // The flag announces the point size and font name written at the end of the header, so the two
  // must appear together.
  if (font) style |= DS_SETFONT;
  AppendDword(style);
  AppendDword(exStyle);
  // Sits at byte offset 8, after the two dwords; AddItem counts it up there.
  AppendWord(0);  // item count
  AppendWord(static_cast<uint16_t>(x));
  AppendWord(static_cast<uint16_t>(y));
  AppendWord(static_cast<uint16_t>(cx));
  AppendWord(static_cast<uint16_t>(cy));
  AppendWord(0);  // no menu
  AppendWord(0);  // the standard dialog class
  AppendText(title);
  if (font) {
    AppendWord(static_cast<uint16_t>(pointSize));
    AppendText(font);
  }
}

void cDialogTemplate::AddItem(const char* className, const char* text, DWORD style, DWORD exStyle, int x, int y,
                              int cx, int cy, int id) {
  static const byte zero[3] = {0, 0, 0};
  // Each item must start on a 4-byte boundary: at 50 bytes, two zeros are added first.
  if (data.count % 4) Append(zero, 4 - data.count % 4);
  AppendDword(style);
  AppendDword(exStyle);
  AppendWord(static_cast<uint16_t>(x));
  AppendWord(static_cast<uint16_t>(y));
  AppendWord(static_cast<uint16_t>(cx));
  AppendWord(static_cast<uint16_t>(cy));
  AppendWord(static_cast<uint16_t>(id));
  AppendText(className);
  AppendText(text);
  AppendWord(0);  // no creation data
  // Raises the 16-bit item count in the header, low byte first. The check skips this when there is
  // no complete count field to update.
  if (data.count >= 10) {
    uint32_t n = data.items[8] | (data.items[9] << 8);
    ++n;
    data.items[8] = static_cast<byte>(n & 0xFF);
    data.items[9] = static_cast<byte>((n >> 8) & 0xFF);
  }
}

bool cCopyTextToClipboard(const char* text, HWND /*window*/) { return platform::SetClipboardText(text ? text : ""); }

void cPasteTextFromClipboard(cStr& out, HWND /*window*/) {
  out = "";
  if (!platform::HasClipboardText()) return;
  std::string text = platform::GetClipboardText();
  out = text.c_str();
}

// Turns the smallest client size into a window size with the window's own styles, then moves only
// the edge being dragged so the opposite one stays put. With left 100, right 250 and a minimum
// width of 200, dragging the left edge sets left to 50. Dragging the top or bottom edge alone
// leaves the width as it is.
void cKeepMinWindowSize(HWND window, int edge, RECT* rect, int minClientWidth, int minClientHeight) {
  if (!rect) return;
  RECT min{0, 0, minClientWidth, minClientHeight};
  platform::AdjustWindowRectEx(&min, static_cast<DWORD>(platform::GetWindowLongPtr(window, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(platform::GetWindowLongPtr(window, GWL_EXSTYLE)));
  int minWidth = min.right - min.left, minHeight = min.bottom - min.top;
  if (rect->right - rect->left < minWidth) {
    if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT) rect->right = rect->left + minWidth;
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) rect->left = rect->right - minWidth;
  }
  if (rect->bottom - rect->top < minHeight) {
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) rect->top = rect->bottom - minHeight;
    if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT)
      rect->bottom = rect->top + minHeight;
  }
}

// Centres on the reference window, or on the screen when it is null, then clamps. An 800 wide
// window over a reference from 1000 to 1400 gets x = 800; on a 1280 wide screen that is pulled
// back to 480. A window larger than the screen starts at 0.
void cCenterWindow(HWND window, HWND reference) {
  RECT w;
  if (!platform::GetWindowRect(window, &w)) return;
  int screenWidth = platform::GetSystemMetrics(SM_CXSCREEN);
  int screenHeight = platform::GetSystemMetrics(SM_CYSCREEN);
  RECT r{0, 0, screenWidth, screenHeight};
  if (reference) platform::GetWindowRect(reference, &r);
  int width = w.right - w.left, height = w.bottom - w.top;
  int x = (r.right - r.left - width) / 2 + r.left;
  int y = (r.bottom - r.top - height) / 2 + r.top;
  // Kept on the display: never left of or above it, and not past its far edge when it fits.
  if (x < 0) {
    x = 0;
  } else if (screenWidth > 0 && x + width > screenWidth) {
    x = screenWidth - width < 0 ? 0 : screenWidth - width;
  }
  if (y < 0) {
    y = 0;
  } else if (screenHeight > 0 && y + height > screenHeight) {
    y = screenHeight - height < 0 ? 0 : screenHeight - height;
  }
  platform::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Tries in order an existing program file, a bare name found on the path, and an existing document
// or folder for the desktop to open. "explore" accepts only what exists and goes to the desktop.
// Returns -1 when nothing fits, otherwise what StartProcess answers.
int cShellRun(const cShellRunParams& params) {
  if (!params.file || !*params.file) return -1;
  bool open = !params.verb || cStrEqualNoCase(params.verb, "open");
  bool explore = params.verb && cStrEqualNoCase(params.verb, "explore");
  if (!open && !explore) return -1;

  std::string resolved = platform::ResolvePath(params.file);
  DWORD attributes = platform::GetFileAttributes(params.file);
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  bool folder = exists && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  // A name without a slash would be searched on the path; "./" ties it to the current folder.
  std::string program = resolved.find('/') == std::string::npos ? "./" + resolved : resolved;
  std::vector<std::string> argv;
  if (open && exists && !folder && platform::IsOnPath(program)) {
    argv = {program};
  } else if (open && !exists && !HasSeparator(params.file) && platform::IsOnPath(params.file)) {
    argv = {params.file};
  } else if (exists) {
    // A document or a folder opens in the desktop's program for it.
    argv = {"xdg-open", resolved};
  } else {
    return -1;
  }
  // Parameters are meant for a program and are not passed on when the desktop opens a document.
  if (argv[0] != "xdg-open")
    for (std::string& a : SplitCommandLine(params.parameters)) argv.push_back(std::move(a));

  // The working folder holds for the start only; the current folder is ours again before returning.
  std::string before;
  if (params.directory && *params.directory) {
    before = platform::GetCurrentDirectory();
    if (!platform::SetCurrentDirectory(params.directory)) return -1;
  }
  int result = platform::StartProcess(argv, params.wait != 0);
  // before is filled only when a folder was given, so an empty text means there is nothing to
  // restore.
  if (!before.empty()) platform::SetCurrentDirectory(before.c_str());
  return result;
}

// Empties the list first, so a false result leaves it empty. False means the folder is not a
// directory or the search found no first entry.
bool cListFiles(cList<cFileEntry>& out, const cStr& folder, const cStr& extension) {
  out.Clear();
  DWORD attributes = platform::GetFileAttributes(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // The folder is searched where it is; the current folder is never changed.
  cStr pattern(folder);
  pattern.AppendPath(cStrConcat("*.", extension.c_str()).c_str());
  WIN32_FIND_DATAA found;
  HANDLE h = platform::FindFirstFile(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    // A folder can match the pattern too, for example one named "old.obj".
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    cFileEntry e;
    e.name = found.cFileName;
    out.Add(e);
  } while (platform::FindNextFile(h, &found));
  platform::FindClose(h);
  for (cFileEntry& e : out) {
    e.path = folder;
    int n = folder.Length();
    // Adds a separator only when the folder does not already end in one; an empty folder gets one
    // as well.
    if (n == 0 || (folder[n - 1] != '\\' && folder[n - 1] != '/')) e.path += '\\';
    e.path += e.name;
  }
  return true;
}

cStr cStrConcat(const char* a, const char* b) {
  cStr s(a);
  s += b;
  return s;
}

int cStrLength(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

}  // namespace comms
