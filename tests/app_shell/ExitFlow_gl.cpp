// The exit question through the real message loop and render window: Alt+F4 injected into the queue is
// answered No first (the window stays and the loop goes on drawing, undo records kept), then Yes (the undo
// records are cleared and the process ends with code 0).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app_shell/AppClasses.h"
#include "app_shell/ShellServices.h"
#include "app_shell/AppMain.h"
#include "platform/win/Messages.h"
#include "support/GlRenderFixture.h"

namespace {

int questions = 0, undoClears = 0, frames = 0;

void AltF4() {
  // Alt held, F4 pressed: the key message the window layer makes of it (context bit 29 set).
  platform::PostMessage(IRS->GetHWND(), WM_SYSKEYDOWN, VK_F4, LPARAM(1) | LPARAM(1) << 29);
}

void ReportAtExit() { std::fprintf(stderr, "questions=%d clears=%d frames>1=%d\n", questions, undoClears, frames > 1); }

void ExitFlow() {
  render_test::ScratchData data;
  render_test::StartedRenderSystem();
  QueryExitHandler = &QueryExit;
  ShellServices.IsDocumentModified = [] { return true; };
  ShellServices.ClearUndo = [] { ++undoClears; };
  ShellServices.MsgBoxYesNo = [](const char*, const char*) { return ++questions == 2; };
  // Frame 1: the first close request; frame 2, drawn after it was refused: the second.
  ShellServices.UpdateMouseDrag = [] {
    if (++frames <= 2) AltF4();
  };
  std::atexit(&ReportAtExit);
  RunMainLoop();
  std::exit(3);  // not reached: the window's close ends the process
}

TEST(ExitFlowDeathTest, AltF4AnsweredNoKeepsRunningThenYesEndsWithCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitFlow(), ::testing::ExitedWithCode(0), "questions=2 clears=1 frames>1=1");
}

}  // namespace
