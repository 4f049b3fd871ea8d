#include "platform/win/MessageBox.h"

#include "platform/win/DialogScript.h"

#include <SDL.h>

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
