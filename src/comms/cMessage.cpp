#include "comms/cMessage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "comms/cText.h"
#include "platform/crash/CrashSignals.h"

namespace comms {

cStr cMessageLog;
const char* const cMessageBanner = "Comms Runtime Library";

namespace {

// How long a reporter waits for the dialog thread to have its dialog ready.
constexpr auto kStartTimeout = std::chrono::seconds(5);
// The dialog's smallest client area, in pixels.
constexpr int kMinClientWidth = 478;
constexpr int kMinClientHeight = 350;

// Everything the reporting threads and the dialog thread share; every field is read and written under
// `mutex`, and `changed` is notified whenever one changes.
struct MessageState {
  std::mutex mutex;
  std::condition_variable changed;
  bool threadStarted = false;
  bool windowReady = false;  // the dialog template is built and can be shown
  int pendingKind = 0;
  bool exitAllowed = false;
  // The button pressed in the dialog; it becomes the answer only once the dialog's window is gone.
  int chosen = 0;
  int answer = 0;
  bool exitRequested = false;
  bool visible = false;
  bool quit = false;
  uint64_t claim = 0;  // counts the messages that claimed the dialog
  uint64_t logGeneration = 0;
  std::string title = cMessageBanner;
  const platform::IconImage* icon = nullptr;
  std::vector<byte> dialogTemplate;
  std::thread thread;

  ~MessageState() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
    }
    changed.notify_all();
    if (thread.joinable()) {
      if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
      } else {
        thread.join();
      }
    }
  }
};

MessageState& State() {
  static MessageState s;
  return s;
}

std::atomic<cExitRequestHandler> g_exitHandler{nullptr};

bool Waiting(int kind) { return (kind & 0x1000) != 0; }

bool IgnoreEnabled(int kind) { return kind == kMessageAssert || kind == kMessageWarning; }

// The answer a message gets when nobody can give one: go on where that is offered, else Exit, which then
// makes no exit request (no one asked for it).
int DefaultAnswer(int kind) { return IgnoreEnabled(kind) ? kMessageIgnore : kMessageExit; }

const char* Suffix(int kind) {
  switch (kind) {
    case kMessageWarning: return " Warning";
    case kMessageError: return " Error";
    case kMessageAssert: return " Assert";
    default: return "";
  }
}

void RequestExit(int code) {
  cExitRequestHandler handler = g_exitHandler.load();
  if (handler) {
    handler(code);
  } else {
    std::exit(code);
  }
}

// Under the lock: the dialog shows its whole log again, scrolled to the end.
void cRefreshMessageText(MessageState& s) { ++s.logGeneration; }

// Under the lock: shows the dialog (the dialog thread opens it for the waiting message).
void cShowMessageWindow(MessageState& s) {
  s.visible = true;
  cRefreshMessageText(s);
}

// Under the lock: hides the dialog unless the next message already waits in it.
void cHideMessageWindow(MessageState& s) {
  if (!Waiting(s.pendingKind)) s.visible = false;
}

// The dialog's commands, on the dialog thread. True ends the dialog (the message is answered).
bool cMessageDialogProc(platform::DialogControls&, int id) {
  MessageState& s = State();
  switch (id) {
    case kMessageCopy: {
      cStr log = cGetMessageLog();
      cCopyTextToClipboard(log.c_str(), nullptr);
      return false;
    }
    case kMessageDebug:
    case kMessageIgnore:
    case kMessageIgnoreAlways:
    case kMessageExit: {
      // The reporter is woken by RunSession after the window is closed: a reporter on the thread that
      // pumps the application's events would otherwise pump them while this thread destroys its window.
      std::lock_guard<std::mutex> lock(s.mutex);
      if (!Waiting(s.pendingKind) || s.answer != 0 || s.chosen != 0) return false;
      s.chosen = id;
      if (id == kMessageExit && s.exitAllowed) s.exitRequested = true;
      return true;
    }
    default:
      // Enter, Esc and the close box do nothing.
      return false;
  }
}

// Shows the dialog for the waiting message until it is answered.
void RunSession(MessageState& s, std::unique_lock<std::mutex>& lock) {
  std::vector<byte> bytes = s.dialogTemplate;
  int kind = s.pendingKind;
  uint64_t claim = s.claim;
  platform::DialogOptions options;
  options.title = s.title;
  options.texts[kMessageLogEdit] = cMessageLog.c_str();
  for (int id : {kMessageDebug, kMessageIgnore, kMessageIgnoreAlways, kMessageCopy, kMessageExit}) {
    bool on = id == kMessageDebug || id == kMessageIgnoreAlways ? kind == kMessageAssert
              : id == kMessageIgnore                             ? IgnoreEnabled(kind)
                                                                 : Waiting(kind);
    if (!on) options.disabled.push_back(id);
  }
  // Enter and an unattended run press Ignore where it is offered; an error has no default button.
  options.defaultId = IgnoreEnabled(kind) ? kMessageIgnore : 0;
  options.minClientWidth = kMinClientWidth;
  options.minClientHeight = kMinClientHeight;
  options.fixedPitch = {kMessageLogEdit};
  options.colors[kMessageLogEdit] = platform::DialogOptions::Colors{0xFFFFFF, 0x000000};
  options.icon = s.icon;
  options.layout = &cLayoutMessageDialog;
  options.command = &cMessageDialogProc;
  uint64_t shown = 0;
  std::string title = s.title;
  options.idle = [&s, &shown, &title](platform::DialogControls& c) {
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.quit) return true;
    if (shown != s.logGeneration) {
      shown = s.logGeneration;
      c.SetText(kMessageLogEdit, cMessageLog.c_str());
      c.ScrollToEnd(kMessageLogEdit);
    }
    if (title != s.title) {
      title = s.title;
      c.SetTitle(title);
    }
    cEnableMessageButtons(c, s.pendingKind);
    return false;
  };
  lock.unlock();
  platform::DialogBoxIndirect(bytes.data(), bytes.size(), options);
  lock.lock();
  // The window is closed: the reporter gets the button pressed, or, when the dialog ended without one (it
  // could not be shown, or nobody was there to answer), the default answer rather than waiting on.
  if (!s.quit && s.claim == claim && Waiting(s.pendingKind) && s.answer == 0) {
    s.answer = s.chosen ? s.chosen : DefaultAnswer(s.pendingKind);
    s.changed.notify_all();
  }
  s.chosen = 0;
}

void cMessageThread() {
  MessageState& s = State();
  cDialogTemplate t;
  cBuildMessageDialogTemplate(t);
  bool ready = platform::CheckDialogTemplate(t.Bytes(), static_cast<size_t>(t.Size()));
  std::unique_lock<std::mutex> lock(s.mutex);
  if (ready) {
    s.dialogTemplate.assign(t.Bytes(), t.Bytes() + t.Size());
    s.windowReady = true;
    s.changed.notify_all();
    for (;;) {
      s.changed.wait(lock, [&] { return s.quit || (s.visible && Waiting(s.pendingKind) && s.answer == 0); });
      if (s.quit) break;
      RunSession(s, lock);
    }
  }
  s.windowReady = false;
  s.threadStarted = false;
  s.changed.notify_all();
}

// No dialog: the message joins the log and stderr, and the default answer is taken.
int Unattended(int kind, const char* format, va_list args) {
  cStr text;
  va_list copy;
  va_copy(copy, args);
  text.FormatV(format, copy);
  va_end(copy);
  cMessage("%s", text.c_str());
  std::fprintf(stderr, "%s%s: %s\n", cMessageBanner, Suffix(kind), text.c_str());
  return DefaultAnswer(kind);
}

}  // namespace

cStr cGetMessageLog() {
  MessageState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return cMessageLog;
}

void cMessageV(const char* format, va_list args) {
  cStr text;
  va_list copy;
  va_copy(copy, args);
  text.FormatV(format, copy);
  va_end(copy);
  MessageState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    cMessageLog += text;
    if (!text.IsEmpty() && !cStrEqualNoCase(cMessageLog.Right(2).c_str(), "\r\n")) cMessageLog += "\r\n";
    cRefreshMessageText(s);
  }
  s.changed.notify_all();
}

void cMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  cMessageV(format, args);
  va_end(args);
}

int cWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int answer = cShowMessageBox(kMessageWarning, true, format, args);
  va_end(args);
  return answer;
}

int cError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int answer = cShowMessageBox(kMessageError, true, format, args);
  va_end(args);
  return answer;
}

int cErrorNoExit(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int answer = cShowMessageBox(kMessageError, false, format, args);
  va_end(args);
  return answer;
}

namespace {
thread_local cWarningCapture* t_capture = nullptr;
}  // namespace

cWarningCapture::cWarningCapture() : outer_(t_capture) { t_capture = this; }

cWarningCapture::~cWarningCapture() { t_capture = outer_; }

cWarningCapture* cWarningCapture::Current() { return t_capture; }

void cWarningCapture::Keep(const cStr& text) {
  if (first_.IsEmpty()) first_ = text;
}

cStr cWarningCapture::Reason() const {
  std::string text = first_.c_str();
  // "cClass::Operation(): " or "cClass: " in front of the message.
  const size_t colon = text.find(": ");
  if (colon != std::string::npos && text.size() > 1 && text[0] == 'c' && text.find(' ') > colon &&
      text.find('"') > colon)
    text.erase(0, colon + 2);
  return cStr(text.c_str());
}

int cShowMessageBox(int kind, bool exitAllowed, const char* format, va_list args) {
  if (kind == kMessageWarning && t_capture) {
    cStr text;
    va_list copy;
    va_copy(copy, args);
    text.FormatV(format, copy);
    va_end(copy);
    cMessage("%s%s: %s", cMessageBanner, Suffix(kind), text.c_str());
    t_capture->Keep(text);
    return kMessageIgnore;
  }
  MessageState& s = State();
  if (!cStartMessageThread()) return Unattended(kind, format, args);
  std::unique_lock<std::mutex> lock(s.mutex);
  // Waiting for the dialog and claiming it are one step under the lock: two reporters never both claim it.
  s.changed.wait(lock, [&] { return !Waiting(s.pendingKind) || !s.threadStarted; });
  if (!s.threadStarted) {
    lock.unlock();
    return Unattended(kind, format, args);
  }
  s.pendingKind = kind;
  ++s.claim;
  s.answer = 0;
  s.chosen = 0;
  s.exitAllowed = exitAllowed;
  s.exitRequested = false;
  lock.unlock();

  cMessageV(format, args);

  lock.lock();
  bool wasVisible = s.visible;
  s.title = std::string(cMessageBanner) + Suffix(kind);
  cShowMessageWindow(s);
  s.changed.notify_all();
  // Bounded by the dialog thread: should it end, the reporter takes the default answer.
  s.changed.wait(lock, [&] { return s.answer != 0 || !s.threadStarted; });
  int answer = s.answer ? s.answer : DefaultAnswer(kind);
  bool exit = s.answer && s.exitRequested;
  s.answer = 0;
  s.exitRequested = false;
  s.title = cMessageBanner;
  s.pendingKind = 0;
  if (!wasVisible || answer == kMessageDebug) cHideMessageWindow(s);
  lock.unlock();
  s.changed.notify_all();
  if (exit) RequestExit(1);
  return answer;
}

void cSetMessageIcon(const platform::IconImage* icon) {
  cStartMessageThread();
  MessageState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.icon = icon;
}

bool cStartMessageThread() {
  MessageState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.threadStarted) {
    if (s.thread.joinable()) s.thread.join();  // a finished dialog thread: it only had to return
    s.threadStarted = true;
    try {
      s.thread = platform::StartCrashSafeThread(cMessageThread);
    } catch (const std::system_error&) {
      s.threadStarted = false;
      return false;
    }
  }
  return s.changed.wait_for(lock, kStartTimeout, [&] { return s.windowReady || !s.threadStarted; }) &&
         s.windowReady;
}

cExitRequestHandler cSetExitRequestHandler(cExitRequestHandler handler) { return g_exitHandler.exchange(handler); }

void cBuildMessageDialogTemplate(cDialogTemplate& t) {
  constexpr DWORD kDialogStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU |
                                 WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_CENTER | DS_FIXEDSYS;
  constexpr DWORD kEditStyle =
      WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE;
  constexpr DWORD kButtonStyle = WS_VISIBLE | WS_TABSTOP;
  t.Begin(cMessageBanner, kDialogStyle, WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, 0, 0, 380, 260, "Tahoma", 8);
  t.AddItem("Edit", "", kEditStyle, 0, 0, 0, 10, 10, kMessageLogEdit);
  t.AddItem("msctls_statusbar32", "", WS_VISIBLE, 0, 0, 0, 0, 0, kMessageStatusBar);
  t.AddItem("Button", "&Debug", kButtonStyle, 0, 0, 0, 10, 10, kMessageDebug);
  t.AddItem("Button", "&Ignore", kButtonStyle, 0, 0, 0, 10, 10, kMessageIgnore);
  t.AddItem("Button", "Ignore &Always", kButtonStyle, 0, 0, 0, 10, 10, kMessageIgnoreAlways);
  t.AddItem("Button", "&Copy", kButtonStyle, 0, 0, 0, 10, 10, kMessageCopy);
  t.AddItem("Button", "E&xit", kButtonStyle, 0, 0, 0, 10, 10, kMessageExit);
}

void cLayoutMessageDialog(platform::DialogControls& c, int width, int height) {
  RECT bar;
  int h = c.GetRect(kMessageStatusBar, &bar) ? bar.bottom - bar.top : 0;
  c.MoveControl(kMessageLogEdit, 4, 4, width - 8, height - h - 34);
  int y = height - h - 26;
  c.MoveControl(kMessageExit, 352, y, 83, 24);
  c.MoveControl(kMessageCopy, 265, y, 83, 24);
  c.MoveControl(kMessageIgnoreAlways, 178, y, 83, 24);
  c.MoveControl(kMessageIgnore, 91, y, 83, 24);
  c.MoveControl(kMessageDebug, 4, y, 83, 24);
}

void cEnableMessageButtons(platform::DialogControls& c, int kind) {
  c.Enable(kMessageDebug, kind == kMessageAssert);
  c.Enable(kMessageIgnore, IgnoreEnabled(kind));
  c.Enable(kMessageIgnoreAlways, kind == kMessageAssert);
  c.Enable(kMessageCopy, Waiting(kind));
  c.Enable(kMessageExit, Waiting(kind));
}

}  // namespace comms
