/*
 * Tests for the message log, the message boxes built on it and the dialog template and layout
 * behind them. The template tests compare raw bytes. The message tests queue answers first, then
 * report a message, then take the shown dialogs and compare them with the returned answer, the log
 * and the exit requests counted by a recording handler. That order matters, because a report
 * returns only once its dialog has been answered. The log outlives a single test, so the checks
 * look at its end and not at the whole text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comms/cMessage.h"
#include "comms/cWin32Utils.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dialog.h"

using namespace comms;

namespace {

std::string Log() { return cGetMessageLog().c_str(); }

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test must come first: the unsigned subtraction would wrap for a tail longer than s,
  // and compare would then throw std::out_of_range.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The attribute numbers count parameters from 1: the format is the third, its arguments start at
// the fourth. It sits on a separate declaration because GCC does not accept it after the
// declarator of a definition.
int Show(int kind, bool exitAllowed, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Passes kind and exitAllowed straight to cShowMessageBox, so tests can report asserts and forbid
// the exit. The va_list is valid only until va_end, so the answer is kept in r first.
int Show(int kind, bool exitAllowed, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = cShowMessageBox(kind, exitAllowed, format, args);
  va_end(args);
  return r;
}

// The ids keep the order of the dialog's controls, so comparing the result with a list checks the
// button order as well.
std::vector<int> EnabledButtons(const platform::ShownDialog& d) {
  std::vector<int> ids;
  for (const auto& c : d.controls)
    if (c.className == "Button" && c.enabled) ids.push_back(c.id);
  return ids;
}

std::string TextOf(const platform::ShownDialog& d, int id) {
  for (const auto& c : d.controls)
    if (c.id == id) return c.text;
  // Keeps a missing control apart from one whose text is empty.
  return "<none>";
}

// Atomic, so the count holds whichever thread calls the handler. The code starts at -1 to differ
// from a real exit code such as 0 or 1.
std::atomic<int> g_exitRequests{0};
std::atomic<int> g_exitCode{-1};
// Only records and returns, so the process lives on and the reporting call can still hand its
// answer to the test.
void RecordExit(int code) {
  ++g_exitRequests;
  g_exitCode = code;
}

class CommsMessages : public ::testing::Test {
 protected:
  // Starts from nothing queued and nothing shown. Taking the shown dialogs and dropping the result
  // empties the list; otherwise dialogs of an earlier test would spoil the size checks.
  void SetUp() override {
    platform::ClearDialogAnswers();
    platform::SetDialogAnswerer(nullptr);
    platform::TakeShownDialogs();
    previous_ = cSetExitRequestHandler(&RecordExit);
    g_exitRequests = 0;
    g_exitCode = -1;
  }
  void TearDown() override {
    platform::ClearDialogAnswers();
    // An answerer may hold references to locals of a finished test body, so it must not stay
    // installed for the next dialog.
    platform::SetDialogAnswerer(nullptr);
    cSetExitRequestHandler(previous_);
  }
  cExitRequestHandler previous_ = nullptr;
};

// UTF-16LE bytes of an ASCII text with its terminator.
std::vector<uint8_t> U16(const char* s) {
  std::vector<uint8_t> out;
  for (; *s; ++s) out.insert(out.end(), {static_cast<uint8_t>(*s), 0});
  // The terminator is written for an empty text too: U16("") gives two zero bytes, which is how
  // the templates below store an empty title.
  out.insert(out.end(), {0, 0});
  return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> Bytes(const cDialogTemplate& t) { return std::vector<uint8_t>(t.Bytes(), t.Bytes() + t.Size()); }

TEST(CommsDialogTemplate, HeaderWithFontAndPaddedItemGoldenBytes) {
  cDialogTemplate t;
  // A font name sets the bit 0x40 in the style, so 0x80C00000 is stored as 0x80C00040, low byte
  // first. The fixed header takes 22 bytes, "AB" 6, the point size 2 and "B" 4, making 34, so two
  // padding bytes bring the item to offset 36.
  t.Begin("AB", 0x80C00000, 0, 1, 2, 30, 40, "B", 9);
  t.AddItem("Button", "OK", 0x50010001, 0, 5, 6, 20, 10, 1);
  const std::vector<uint8_t> want = {
      0x40, 0x00, 0xC0, 0x80,  // style with DS_SETFONT
      0x00, 0x00, 0x00, 0x00,  // extended style
      0x01, 0x00,              // one item
      0x01, 0x00, 0x02, 0x00, 0x1E, 0x00, 0x28, 0x00,  // 1, 2, 30 x 40
      0x00, 0x00, 0x00, 0x00,  // no menu, standard class
      0x41, 0x00, 0x42, 0x00, 0x00, 0x00,  // "AB"
      0x09, 0x00,                          // 9 points
      0x42, 0x00, 0x00, 0x00,              // "B"
      0x00, 0x00,                          // the item starts on a 4-byte boundary
      0x01, 0x00, 0x01, 0x50, 0x00, 0x00, 0x00, 0x00,  // item style, extended style
      0x05, 0x00, 0x06, 0x00, 0x14, 0x00, 0x0A, 0x00,  // 5, 6, 20 x 10
      0x01, 0x00,                                      // id 1
      0x42, 0x00, 0x75, 0x00, 0x74, 0x00, 0x74, 0x00, 0x6F, 0x00, 0x6E, 0x00, 0x00, 0x00,  // "Button"
      0x4F, 0x00, 0x4B, 0x00, 0x00, 0x00,  // "OK"
      0x00, 0x00,                          // no creation data
  };
  EXPECT_EQ(Bytes(t), want);
  EXPECT_TRUE(platform::CheckDialogTemplate(t.Bytes(), static_cast<size_t>(t.Size())));
  // The last two bytes are the item's creation data size, so a template one byte short ends inside
  // a field and must be rejected.
  EXPECT_FALSE(platform::CheckDialogTemplate(t.Bytes(), static_cast<size_t>(t.Size() - 1)));
}

TEST(CommsDialogTemplate, HeaderWithoutFontHasNoFontFields) {
  cDialogTemplate t;
  // With a null font the point size 8 is dropped too: the bytes end after the title, at 22 + 4 =
  // 26.
  t.Begin("A", 0x80C00000, 0x8, 0, 0, 10, 10, nullptr, 8);
  const std::vector<uint8_t> want = {0x00, 0x00, 0xC0, 0x80, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x41, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(t), want);
  // Begin starts over; items are counted in the header.
  t.Begin("A", 0, 0, 0, 0, 10, 10, nullptr, 8);
  t.AddItem("Static", "x", 0, 0, 0, 0, 1, 1, 5);
  t.AddItem("Static", "y", 0, 0, 0, 0, 1, 1, 6);
  // Byte 8 is the low byte of the item count, which follows the two 4-byte style fields.
  EXPECT_EQ(t.Bytes()[8], 2);
  // Texts are UTF-16: "é" (two bytes in UTF-8) is one unit, a lone high byte stands for itself.
  cDialogTemplate u;
  u.Begin("\xC3\xA9\xFF", 0, 0, 0, 0, 0, 0, nullptr, 0);
  std::vector<uint8_t> b = Bytes(u);
  // The title starts at 22: two styles of 4 bytes, the count of 2, four coordinates of 2, and 2
  // each for menu and class.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 22, b.end()), (std::vector<uint8_t>{0xE9, 0x00, 0xFF, 0x00, 0x00, 0x00}));
  cDialogTemplate n;
  n.Begin(nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0);  // a null title is the empty one: the header stays whole
  // 22 bytes of fixed header plus the 2-byte terminator of the empty title.
  EXPECT_EQ(n.Size(), 24);
}

TEST(CommsDialogTemplate, MessageDialogGoldenBytes) {
  cDialogTemplate t;
  cBuildMessageDialogTemplate(t);
  std::vector<uint8_t> header = Cat({
      {0x48, 0x08, 0xCF, 0x86, 0x00, 0x00, 0x05, 0x00, 0x07, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x7C, 0x01, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00},
      U16("Comms Runtime Library"),
      {0x08, 0x00},
      U16("Tahoma"),
      {0x00, 0x00},  // 82 bytes so far: padded to 84
  });
  std::vector<uint8_t> edit = Cat({
      {0x04, 0x08, 0xB1, 0x50, 0x00, 0x00, 0x00, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x6A, 0x00},
      U16("Edit"),
      U16(""),
      {0x00, 0x00},
  });
  std::vector<uint8_t> bar = Cat({
      {0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6B, 0x00},
      U16("msctls_statusbar32"),
      U16(""),
      {0x00, 0x00},
  });
  std::vector<uint8_t> bytes = Bytes(t);
  // Guards the slices below, which would otherwise run past the end of a short template.
  ASSERT_GE(bytes.size(), header.size() + edit.size() + bar.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 84), header);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 84, bytes.begin() + 84 + edit.size()), edit);
  // Rounds up to the next multiple of 4. The edit item is 18 + 10 + 2 + 2 = 32 bytes, so it ends
  // at 116, which is already aligned and stays 116.
  size_t barAt = (84 + edit.size() + 3) & ~size_t(3);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + barAt, bytes.begin() + barAt + bar.size()), bar);
  // The last item: "E&xit", id 105, a visible tab-stop push button of 10 x 10 units.
  std::vector<uint8_t> exit = Cat({
      {0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x69, 0x00},
      U16("Button"),
      U16("E&xit"),
      {0x00, 0x00},
  });
  // No padding follows the last item, so it can be found by counting back from the end. The cast
  // keeps the iterator offset signed.
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(exit.size()), bytes.end()), exit);
  EXPECT_TRUE(platform::CheckDialogTemplate(t.Bytes(), static_cast<size_t>(t.Size())));
}

TEST_F(CommsMessages, LoggedMessagesShowOnlyWithTheNextWarning) {
  cMessage("early %d", 1);
  // cMessage only adds to the log; its text reaches a dialog through the log that the next warning
  // shows.
  EXPECT_TRUE(platform::TakeShownDialogs().empty());
  EXPECT_TRUE(EndsWith(Log(), "early 1\r\n"));
  platform::QueueDialogAnswer(kMessageIgnore);
  EXPECT_EQ(cWarning("warned %s", "here"), kMessageIgnore);
  auto shown = platform::TakeShownDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Comms Runtime Library Warning");
  EXPECT_TRUE(EndsWith(TextOf(shown[0], kMessageLogEdit), "early 1\r\nwarned here\r\n"));
}

TEST_F(CommsMessages, EachMessageEndsWithOneCrLfAndEmptyOnesAddNothing) {
  cMessage("marker");
  cMessage("ends already\r\n");
  EXPECT_TRUE(EndsWith(Log(), "marker\r\nends already\r\n"));
  std::string before = Log();
  cMessage("%s", "");
  EXPECT_EQ(Log(), before);
  cMessage("lf only\n");
  // A lone line feed does not count as a finished line, so the full CR LF is still added after it.
  EXPECT_TRUE(EndsWith(Log(), "lf only\n\r\n"));
  std::string huge(12000, 'h');
  cMessage("%s", huge.c_str());
  // The 9998 characters and the CR LF make 10000: even a text of 12000 keeps its line end.
  EXPECT_TRUE(EndsWith(Log(), std::string(9998, 'h') + "\r\n"));
}

TEST_F(CommsMessages, ButtonsOfferedByKind) {
  struct Case {
    int kind;
    std::vector<int> enabled;
    std::string title;
  };
  const Case cases[] = {
      {kMessageWarning, {kMessageIgnore, kMessageCopy, kMessageExit}, "Comms Runtime Library Warning"},
      {kMessageError, {kMessageCopy, kMessageExit}, "Comms Runtime Library Error"},
      {kMessageAssert,
       {kMessageDebug, kMessageIgnore, kMessageIgnoreAlways, kMessageCopy, kMessageExit},
       "Comms Runtime Library Assert"},
  };
  for (const Case& c : cases) {
    platform::QueueDialogAnswer(kMessageExit);
    // Exit is the one button that the three kinds share, so a single queued answer closes the
    // dialog in each case.
    EXPECT_EQ(Show(c.kind, false, "kind %x", c.kind), kMessageExit);
    auto shown = platform::TakeShownDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(EnabledButtons(shown[0]), c.enabled) << std::hex << c.kind;
    EXPECT_EQ(shown[0].title, c.title);
  }
  EXPECT_EQ(g_exitRequests, 0);  // Exit where it is not allowed only answers
}

TEST_F(CommsMessages, AnswersReachTheReporter) {
  platform::QueueDialogAnswer(kMessageDebug);
  EXPECT_EQ(Show(kMessageAssert, true, "assert 1"), kMessageDebug);
  platform::QueueDialogAnswer(kMessageIgnoreAlways);
  EXPECT_EQ(Show(kMessageAssert, true, "assert 2"), kMessageIgnoreAlways);
  // Buttons a kind does not offer cannot be pressed; Enter, Esc and the close box do nothing.
  platform::QueueDialogAnswer(kMessageDebug);
  platform::QueueDialogAnswer(IDOK);
  platform::QueueDialogAnswer(IDCANCEL);
  platform::QueueDialogAnswer(kMessageIgnore);
  EXPECT_EQ(cWarning("warning"), kMessageIgnore);
  // Two asserts and one warning. The three answers that had no effect were used up inside the
  // warning's dialog and opened no new one.
  EXPECT_EQ(platform::TakeShownDialogs().size(), 3u);
  EXPECT_EQ(g_exitRequests, 0);
}

TEST_F(CommsMessages, ExitAsksTheApplicationToShutDownInsteadOfEndingTheProcess) {
  platform::QueueDialogAnswer(kMessageIgnore);  // not offered for an error
  platform::QueueDialogAnswer(kMessageExit);
  EXPECT_EQ(cError("cannot read %s", "mesh.obj"), kMessageExit);
  EXPECT_EQ(g_exitRequests, 1);
  EXPECT_EQ(g_exitCode, 1);  // an error ends the program with a failure code
  platform::QueueDialogAnswer(kMessageExit);
  EXPECT_EQ(cErrorNoExit("no exit here"), kMessageExit);
  // Still 1: cErrorNoExit returns the same answer as cError but does not call the handler.
  EXPECT_EQ(g_exitRequests, 1);
  platform::QueueDialogAnswer(kMessageExit);
  EXPECT_EQ(cWarning("odd mesh"), kMessageExit);
  EXPECT_EQ(g_exitRequests, 2);
}

TEST_F(CommsMessages, UnattendedMessagesTakeTheDefaultAndNeverExit) {
  EXPECT_EQ(cWarning("nobody there"), kMessageIgnore);
  EXPECT_EQ(Show(kMessageAssert, true, "nobody there either"), kMessageIgnore);
  // The answer and the exit request are separate: an unattended error returns kMessageExit, yet
  // the handler is not called.
  EXPECT_EQ(cError("an error nobody sees"), kMessageExit);
  EXPECT_EQ(g_exitRequests, 0);
  EXPECT_TRUE(EndsWith(Log(), "an error nobody sees\r\n"));
}

TEST_F(CommsMessages, CopyPutsTheWholeLogOnTheClipboardAndKeepsTheDialog) {
  platform::QueueDialogAnswer(kMessageCopy);
  platform::QueueDialogAnswer(kMessageIgnore);
  EXPECT_EQ(cWarning("copy this"), kMessageIgnore);
  std::string log = Log();
  EXPECT_TRUE(EndsWith(log, "copy this\r\n"));
  EXPECT_EQ(platform::GetClipboardText(), log);
  // Two answers but one dialog, since Copy leaves it open for the next answer.
  EXPECT_EQ(platform::TakeShownDialogs().size(), 1u);
}

TEST_F(CommsMessages, AFinishedTextWithPercentSignsIsNotFormattedAgain) {
  const char* path = "C:\\models\\100%s_%n%d.obj";
  platform::QueueDialogAnswer(kMessageIgnore);
  // The path goes in as an argument. If the finished text were used as a format again, its %s, %n
  // and %d would read arguments that do not exist, and %n would write through one.
  EXPECT_EQ(cWarning("%s", path), kMessageIgnore);
  EXPECT_TRUE(EndsWith(Log(), std::string(path) + "\r\n"));
}

// Holds the first dialog open while a second thread reports. The answerer records the first text,
// the main thread then starts the second reporter, and the answerer checks that the log is still
// without the second text before it waits for release. Only after the first answer may the second
// dialog appear.
TEST_F(CommsMessages, TwoReportersAreServedInTurn) {
  // Texts of their own, so that earlier runs in the same log do not count.
  static int run = 0;
  ++run;
  const std::string firstText = "first reporter " + std::to_string(run);
  const std::string secondText = "second reporter " + std::to_string(run);
  std::mutex m;
  std::condition_variable cv;
  bool secondCalling = false, release = false;
  std::vector<std::string> logsSeen;
  platform::SetDialogAnswerer([&](const platform::ShownDialog& d) {
    std::string text = TextOf(d, kMessageLogEdit);
    std::unique_lock<std::mutex> lock(m);
    logsSeen.push_back(text);
    cv.notify_all();
    // Tells the dialogs apart by the end of the shown log: the first ends with the first text, the
    // later one with the second.
    if (EndsWith(text, firstText + "\r\n")) {
      cv.wait(lock, [&] { return secondCalling; });
      // Lets the main thread take the mutex and set release during the sleep.
      lock.unlock();
      // The second reporter is on its way; give it every chance to break in.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(Log().find(secondText), std::string::npos);
      lock.lock();
      cv.wait(lock, [&] { return release; });
      return platform::DialogAnswer{kMessageIgnore, {}};
    }
    return platform::DialogAnswer{kMessageIgnoreAlways, {}};
  });
  int firstAnswer = 0, secondAnswer = 0;
  std::thread first([&] { firstAnswer = cWarning("%s", firstText.c_str()); });
  // Wait until the first message is on show before the second reporter starts.
  {
    std::unique_lock<std::mutex> lock(m);
    // Starting the second thread earlier could let it report first and turn the expected order
    // round. The predicate also covers a notification sent before this wait begins.
    cv.wait(lock, [&] { return !logsSeen.empty(); });
  }
  std::thread second([&] {
    {
      // The flag changes under the mutex so that the answerer cannot test it, miss the
      // notification and then sleep forever.
      std::lock_guard<std::mutex> lock(m);
      secondCalling = true;
    }
    cv.notify_all();
    secondAnswer = Show(kMessageAssert, true, "%s", secondText.c_str());
  });
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  // Both joins must come before the answers are read: these are plain ints written by the threads,
  // which also use locals of this test by reference.
  first.join();
  second.join();
  EXPECT_EQ(firstAnswer, kMessageIgnore);
  EXPECT_EQ(secondAnswer, kMessageIgnoreAlways);
  std::string log = Log();
  // rfind takes the latest occurrence. A missing first text gives npos, the largest value, and
  // fails the comparison.
  EXPECT_LT(log.rfind(firstText), log.rfind(secondText));
  ASSERT_EQ(logsSeen.size(), 2u);
  EXPECT_TRUE(EndsWith(logsSeen[1], firstText + "\r\n" + secondText + "\r\n"));
}

// Controls of a dialog as the layout sees them.
class FakeControls : public platform::DialogControls {
 public:
  std::map<int, RECT> rects;
  std::map<int, bool> enabled;
  // Returns false for a control without a rectangle and leaves *r untouched.
  bool GetRect(int id, RECT* r) const override {
    auto it = rects.find(id);
    if (it == rects.end()) return false;
    *r = it->second;
    return true;
  }
  // Turns position and size into edges; right and bottom lie just outside the control, so right -
  // left gives the width back.
  void MoveControl(int id, int x, int y, int w, int h) override { rects[id] = RECT{x, y, x + w, y + h}; }
  std::string GetText(int) const override { return {}; }
  void SetText(int, const std::string&) override {}
  void ScrollToEnd(int) override {}
  void Enable(int id, bool on) override { enabled[id] = on; }
  // A control never enabled or disabled counts as disabled; the count test keeps at() from
  // throwing.
  bool IsEnabled(int id) const override { return enabled.count(id) && enabled.at(id); }
  void SetTitle(const std::string&) override {}
  void GetClientSize(int* w, int* h) const override { *w = *h = 0; }
};

TEST(CommsMessageDialog, LayoutKeepsButtonsAtFixedPlacesFromTheLeft) {
  FakeControls c;
  c.rects[kMessageStatusBar] = RECT{0, 329, 478, 350};  // 21 pixels high
  cLayoutMessageDialog(c, 478, 350);
  auto is = [&](int id, int x, int y, int w, int h) {
    // operator[] adds a zero rectangle for a control the layout never moved, so that shows up as a
    // failed comparison.
    const RECT& r = c.rects[id];
    EXPECT_EQ(r.left, x) << id;
    EXPECT_EQ(r.top, y) << id;
    EXPECT_EQ(r.right - r.left, w) << id;
    EXPECT_EQ(r.bottom - r.top, h) << id;
  };
  // A margin of 4 on both sides leaves 478 - 8 = 470. The edit ends at 4 + 295 = 299, the buttons
  // start 4 lower at 303 and end at 327, 2 above the status bar's top of 329.
  is(kMessageLogEdit, 4, 4, 470, 295);
  // Each button starts 83 + 4 = 87 after the one before: 4, 91, 178, 265, 352. The last ends at
  // 435, so the row is not stretched to the width of 478.
  is(kMessageDebug, 4, 303, 83, 24);
  is(kMessageIgnore, 91, 303, 83, 24);
  is(kMessageIgnoreAlways, 178, 303, 83, 24);
  is(kMessageCopy, 265, 303, 83, 24);
  is(kMessageExit, 352, 303, 83, 24);
  // Kind 0 offers no buttons, so the five must read as disabled.
  cEnableMessageButtons(c, 0);
  for (int id : {kMessageDebug, kMessageIgnore, kMessageIgnoreAlways, kMessageCopy, kMessageExit})
    EXPECT_FALSE(c.IsEnabled(id)) << id;
}

TEST(CommsMessageDialogDeathTest, ExitWithoutAnApplicationHandlerEndsWithCode1) {
  // This style starts the test binary anew for the child instead of only forking, which matters
  // where other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child process, so the removed handler and the queued answer do not reach
  // the other tests. If cError returned, the child would not exit and the test would fail. The
  // empty pattern accepts any error output.
  EXPECT_EXIT(
      {
        cSetExitRequestHandler(nullptr);
        platform::QueueDialogAnswer(kMessageExit);
        cError("fatal");
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
