#include "main_window/HelpMenu.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine_base/kLog.h"
#include "main_window/MainWindowShared.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "simple_widgets/LocalText.h"
#include "simple_widgets/TextMenu.h"
#include "tools/PickTool.h"
#include "ui/ModalDialog.h"
#include "main_window/MainMenus.h"

void (*HelpMessageHook)(const char* textKey) = nullptr;

namespace {

// The links menu ends at the first unconfigured item, and at this many at most.
constexpr int kMaxLinks = 64;
constexpr int kLinkCode = 256;

// The exit status of the last opener that ended with a failure, taken by the Help header's draw; 0: none.
std::atomic<int> g_failedOpen{0};

// The text of an optional key (the links menu and its items): empty when the table has none.
std::string TextOf(const char* key) {
  const char* t = FindLocalText(key);
  return t ? t : "";
}

void TellUser(const char* key) {
  Logger::Warning("help: %s", GetLocalText(key));
  if (HelpMessageHook) {
    HelpMessageHook(key);
    return;
  }
  MsgBoxOk(GetLocalText(key), GetLocalText("HELP_MENU_CAPTION"));
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= s.size()) return false;
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Hands the target to the desktop's opener; a failure to start is told now, a failing opener later.
void OpenTarget(const std::string& target) {
  const bool started = platform::OpenWithDesktop(target, [](int status) {
    if (status != 0) g_failedOpen.store(status);
  });
  if (!started) TellUser("HELP_NO_OPENER");
}

}  // namespace

bool IsWebAddress(const char* text) {
  if (!text) return false;
  const std::string s(text);
  size_t host = 0;
  if (StartsWithNoCase(s, "https://"))
    host = 8;
  else if (StartsWithNoCase(s, "http://"))
    host = 7;
  else
    return false;
  if (s.size() <= host || s[host] == '/') return false;
  for (unsigned char c : s)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

void BuildHelpMenus(FrameWidget* bar) {
  if (!bar) return;
  PenInterface* target = GetPenInterface();
  TextWidget* header = AddMenuHeader(bar, "HELP", nullptr);
  header->AddCallback(kWidgetDraw, Callback(target, &PenInterface::ReportHelpOpenFailure));
  TextMenu* help = AddDropList(header);
  static const char* const kItems[] = {"READ_MANUAL", "COMMUNITY", "CHECK_UPDATES", "ABOUT"};
  for (int code = 0; code < 4; ++code)
    AddMenuItem(help, kItems[code], "")->AddCallback(514, Callback(target, &PenInterface::HelpCommand, code));

  const std::string title = TextOf("@ADV_MENU1");
  if (title.empty() || title[0] == '@') return;
  TextMenu* links = AddDropList(AddMenuHeader(bar, title.c_str(), nullptr));
  for (int i = 0; i < kMaxLinks; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "@ADG_ITEM%d", i);
    const std::string item = TextOf(key);
    if (item.empty() || item[0] == '@') break;
    AddMenuItem(links, item.c_str(), "")->AddCallback(514, Callback(target, &PenInterface::HelpCommand, kLinkCode + i));
  }
}

bool PenInterface::HelpCommand(CallbackArg code) {
  if (code == 3) {
    ShowModalDialog(GetLocalText("ABOUT_TEXT"), GetLocalText("ABOUT"), {"Ok"}, 0, nullptr, nullptr);
    return true;
  }
  if (code == 0) {
    std::error_code error;
    const std::string path = platform::ResolvePath(kManualFile);
    if (!std::filesystem::is_regular_file(path, error)) {
      TellUser("HELP_NO_MANUAL");
      return true;
    }
    OpenTarget(std::filesystem::absolute(path, error).string());
    return true;
  }
  std::string address;
  if (code == 1) {
    address = TextOf("FORUM_URL");
  } else if (code == 2) {
    address = TextOf("UPDATE_URL");
  } else if (code >= kLinkCode && code < kLinkCode + kMaxLinks) {
    char key[32];
    std::snprintf(key, sizeof key, "@ADV_URL%d", int(code - kLinkCode));
    address = TextOf(key);
  } else {
    return true;
  }
  // Only web addresses leave the program: a key without a text, a file name or a command is refused.
  if (!IsWebAddress(address.c_str())) {
    TellUser("HELP_BAD_ADDRESS");
    return true;
  }
  OpenTarget(address);
  return true;
}

bool PenInterface::ReportHelpOpenFailure() {
  const int status = g_failedOpen.exchange(0);
  if (status == 0) return false;
  Logger::Warning("help: the desktop opener ended with status %d", status);
  // Drawn inside the frame: a passing notice, never a modal box.
  if (HelpMessageHook)
    HelpMessageHook("HELP_OPEN_FAILED");
  else if (ShowHudMessageHook)
    ShowHudMessageHook(GetLocalText("HELP_OPEN_FAILED"), 3000);
  return false;
}
