#include "platform/win/MessageBox.h"

#include "platform/font/FaceLoader.h"
#include "platform/win/DialogModel.h"
#include "platform/win/DialogScript.h"
#include "platform/win/DialogTemplate.h"

#include <SDL.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace platform {

namespace {

std::mutex g_mutex;
std::deque<int> g_answers;
std::vector<ShownMessageBox> g_shown;

struct ButtonSet {
  int count;
  SDL_MessageBoxButtonData buttons[3];
};

ButtonSet ButtonsFor(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {2, {{0, IDOK, "OK"}, {0, IDCANCEL, "Cancel"}}};
    case MB_ABORTRETRYIGNORE: return {3, {{0, IDABORT, "Abort"}, {0, IDRETRY, "Retry"}, {0, IDIGNORE, "Ignore"}}};
    case MB_YESNOCANCEL: return {3, {{0, IDYES, "Yes"}, {0, IDNO, "No"}, {0, IDCANCEL, "Cancel"}}};
    case MB_YESNO: return {2, {{0, IDYES, "Yes"}, {0, IDNO, "No"}}};
    case MB_RETRYCANCEL: return {2, {{0, IDRETRY, "Retry"}, {0, IDCANCEL, "Cancel"}}};
    default: return {1, {{0, IDOK, "OK"}}};
  }
}

// The box as a dialog of the dialog layer's windows, which take the keys as they open (the desktop's
// message box does not without a window manager) and keep the application's windows painted behind them:
// the text, wrapped at spaces to lines of at most kWrap characters, above a centred row of buttons. Dialog
// units: 4 across per average character (widened by a ninth for capitals and digits), 8 down per line.
constexpr size_t kWrap = 72;
constexpr size_t kMostLines = 30;
constexpr int kTextField = 0xFFFF;

// The dialog layer's windows belong to the thread that runs the application's windows, the process's first
// thread; a box asked for on another thread (an assertion in a worker) is the desktop's.
bool OnWindowThread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

std::vector<std::string> WrappedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::u32string line;
  auto flush = [&] {
    std::string utf8;
    for (char32_t c : line) AppendUtf8(utf8, c);
    lines.push_back(utf8);
    line.clear();
  };
  for (char32_t c : DecodeUtf8(text)) {
    if (c == U'\r') continue;
    if (c == U'\n') {
      flush();
      continue;
    }
    line.push_back(c);
    if (line.size() > kWrap) {
      const size_t space = line.find_last_of(U' ');
      std::u32string rest;
      if (space != std::u32string::npos && space > 0) {
        rest = line.substr(space + 1);
        line.erase(space);
      }
      flush();
      line = rest;
    }
  }
  flush();
  return lines;
}

// The id the box answers, or -1 when no window of the dialog layer could show it.
int RunMessageBoxWindow(const std::string& text, const std::string& caption, const ButtonSet& set, int def) {
  constexpr int kMargin = 7, kButtonWidth = 50, kButtonHeight = 14, kGap = 4;
  const std::vector<std::string> lines = WrappedLines(text);
  size_t longest = 0;
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    longest = std::max(longest, DecodeUtf8(lines[i]).size());
    joined += (i == 0 ? "" : "\n") + lines[i];
  }
  const int textWidth = static_cast<int>(longest) * 4 * 10 / 9 + 4;
  // A long text (a crash report) scrolls in a read-only field of kMostLines lines instead of growing the box
  // past the screen.
  const bool scrolls = lines.size() > kMostLines;
  const int textHeight = static_cast<int>(scrolls ? kMostLines : lines.size()) * 8 + (scrolls ? 6 : 2);
  const int buttonsWidth = set.count * (kButtonWidth + kGap) - kGap;
  const int width = std::max({textWidth, buttonsWidth, 120}) + 2 * kMargin;
  const int height = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
  DialogTemplateBuilder b(caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, 0, width, height,
                          8, "MS Shell Dlg");
  if (scrolls)
    b.AddItem(DLG_CLASS_EDIT, joined, kTextField, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY,
              kMargin, kMargin, width - 2 * kMargin, textHeight);
  else
    b.AddItem(DLG_CLASS_STATIC, joined, kTextField, WS_CHILD | WS_VISIBLE | SS_LEFT, kMargin, kMargin,
              width - 2 * kMargin, textHeight);
  int x = (width - buttonsWidth) / 2;
  for (int i = 0; i < set.count; ++i) {
    std::string label = set.buttons[i].text;
    // The desktop's boxes mark these letters: Alt and the letter press the button.
    for (const char* marked : {"Yes", "No", "Abort", "Retry", "Ignore"})
      if (label == marked) label = "&" + label;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    b.AddItem(DLG_CLASS_BUTTON, label, set.buttons[i].buttonid, style, x, height - kMargin - kButtonHeight,
              kButtonWidth, kButtonHeight);
    x += kButtonWidth + kGap;
  }
  bool hasCancel = false;
  for (int i = 0; i < set.count; ++i) hasCancel |= set.buttons[i].buttonid == IDCANCEL;
  DialogOptions options;
  options.defaultId = set.buttons[def].buttonid;
  // Esc and the close box: Cancel where the box has it, OK where OK is the only button, nothing otherwise
  // (a question must be answered), as the desktop's boxes do.
  const bool okOnly = set.count == 1 && set.buttons[0].buttonid == IDOK;
  options.command = [&](DialogControls&, int id) { return id != IDCANCEL || hasCancel || okOnly; };
  dialog_detail::Template t;
  if (!dialog_detail::ParseTemplate(b.Bytes().data(), b.Bytes().size(), &t)) return -1;
  dialog_detail::Model model;
  model.Build(t, options, 6, 13, 13);
  const DialogResult r = dialog_detail::RunDialogWindow(model, t, options);
  if (r.id == IDCANCEL && okOnly) return IDOK;
  return r.id;
}

bool HasWindowSystem() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy")) return false;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

int MessageBox(const char* text, const char* caption, UINT type) {
  ButtonSet set = ButtonsFor(type);
  int def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  if (def >= set.count) def = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_shown.push_back({text ? text : "", caption ? caption : "", type});
    if (!g_answers.empty()) {
      int a = g_answers.front();
      g_answers.pop_front();
      return a;
    }
  }
  if (auto answer = TakeScriptedAnswer("message box", std::string("\"") + (caption ? caption : "") + "\"")) {
    std::vector<std::string> labels;
    for (int i = 0; i < set.count; ++i) labels.push_back(set.buttons[i].text);
    const int i = MatchAnswerButton(*answer, labels);
    if (i >= 0) return set.buttons[i].buttonid;
  }
  if (HasWindowSystem()) {
    const int shown = OnWindowThread() ? RunMessageBoxWindow(text ? text : "", caption ? caption : "", set, def) : -1;
    if (shown != -1) return shown;
    set.buttons[def].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    UINT icon = type & 0xF0;
    SDL_MessageBoxData data{};
    data.flags = icon == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                 : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                          : SDL_MESSAGEBOX_INFORMATION;
    data.title = caption ? caption : "";
    data.message = text ? text : "";
    data.numbuttons = set.count;
    data.buttons = set.buttons;
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) == 0 && chosen > 0) return chosen;
  }
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
  return set.buttons[def].buttonid;
}

void QueueMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.push_back(answer);
}

void ClearMessageBoxAnswers() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.clear();
}

std::vector<ShownMessageBox> TakeShownMessageBoxes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<ShownMessageBox> out;
  out.swap(g_shown);
  return out;
}

}  // namespace platform
