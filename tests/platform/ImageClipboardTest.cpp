// The image clipboard: inside the process without a display, and on an X display of the test's own (an Xvfb
// started through the shared test support) against a second X client, xclip: our image pasted there as
// "image/bmp" (small, and large enough to go in INCR steps), an image copied there pasted here, and the
// clipboard taken over by it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Clipboard.h"
#include "platform/win/Dib.h"
#include "platform/win/Process.h"
#include "support/TestSupport.h"
#include "support/XSession.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<uint32_t> Pattern(int w, int h, uint32_t seed) {
  std::vector<uint32_t> p(size_t(w) * size_t(h));
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint32_t(i * 2654435761u) ^ seed;
  return p;
}

// Waits for the child while answering clipboard requests, as the message pump does; its exit code or -1.
int WaitServing(pid_t pid, int timeoutMs = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    platform::ServiceClipboardRequests();
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ImageClipboardTest, WithoutADisplayTheImageStaysInTheProcess) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  platform::ResetImageClipboard();
  Bytes dib;
  EXPECT_FALSE(platform::IsClipboardDibAvailable());
  EXPECT_EQ(platform::GetClipboardDib(dib), 0);
  const std::vector<uint32_t> px = Pattern(5, 3, 7);
  const Bytes sent = platform::MakeDib32(px.data(), 5, 3);
  ASSERT_TRUE(platform::SetClipboardDib(sent.data(), sent.size()));
  EXPECT_TRUE(platform::IsClipboardDibAvailable());
  ASSERT_EQ(platform::GetClipboardDib(dib), 1);
  EXPECT_EQ(dib, sent);
  // A block whose header does not fit is refused and the image kept.
  Bytes bad = sent;
  bad.resize(50);
  EXPECT_FALSE(platform::SetClipboardDib(bad.data(), bad.size()));
  ASSERT_EQ(platform::GetClipboardDib(dib), 1);
  EXPECT_EQ(dib, sent);
  platform::ResetImageClipboard();
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

// An X server of the test's own, so the desktop's real clipboard is never touched. It and the xclip clients
// are started through the shared spawn, so they go when the test program goes, however it ends.
class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::IsOnPath("Xvfb") || !platform::IsOnPath("xclip")) GTEST_SKIP() << "Xvfb or xclip is not installed";
    server_ = std::make_unique<testing_support::OwnXServer>(dir / "xvfb.log", "64x64x24");
    if (server_->display().empty()) GTEST_SKIP() << "no Xvfb display could be started";
    const char* display = std::getenv("DISPLAY");
    saved_ = display ? display : "";
    setenv("DISPLAY", server_->display().c_str(), 1);
    displaySet_ = true;
    platform::ResetImageClipboard();
  }
  void TearDown() override {
    for (pid_t p : clients_) {
      kill(p, SIGTERM);
      waitpid(p, nullptr, 0);
    }
    platform::ResetImageClipboard();
    server_.reset();
    if (!displaySet_) return;
    if (!saved_.empty())
      setenv("DISPLAY", saved_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

  // A client on the test's display, its output (both streams) to `output`.
  pid_t Client(const std::vector<std::string>& argv, const std::string& output) {
    return testing_support::Spawn(argv, {{"DISPLAY", server_->display()}}, output);
  }

  // xclip writes the clipboard's "image/bmp" to a file; its exit code.
  int PasteWithXclip(const std::string& file) {
    const pid_t pid = Client({"xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"}, file);
    return pid > 0 ? WaitServing(pid) : -1;
  }
  // xclip takes the clipboard with a file of `target` and serves it until it ends.
  void CopyWithXclip(const std::string& file, const std::string& target = "image/bmp") {
    const std::string log = dir.path() + "/xclip" + std::to_string(clients_.size()) + ".log";
    const pid_t pid = Client({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file}, log);
    ASSERT_GT(pid, 0);
    clients_.push_back(pid);
  }

  testing_support::ScratchDir dir;
  std::unique_ptr<testing_support::OwnXServer> server_;
  std::string saved_;
  bool displaySet_ = false;
  std::vector<pid_t> clients_;
};

TEST_F(X11ClipboardTest, OurImageIsPastedElsewhereAsBmpSmallAndInSteps) {
  // 8 x 4 goes in one reply; 400 x 300 x 4 bytes (480,000) is larger than one step and goes as INCR.
  for (const auto& [w, h] : {std::pair{8, 4}, std::pair{400, 300}}) {
    const std::vector<uint32_t> px = Pattern(w, h, 0x5A5A5A5Au);
    const Bytes dib = platform::MakeDib32(px.data(), w, h);
    ASSERT_TRUE(platform::SetClipboardDib(dib.data(), dib.size()));
    const std::string out = dir.path() + "/pasted.bmp";
    ASSERT_EQ(PasteWithXclip(out), 0) << w;
    const Bytes file = ReadFile(out);
    EXPECT_EQ(file, platform::DibToBmpFile(dib.data(), dib.size())) << w << " x " << h << ": " << file.size() << " bytes";
    // We still own it: our own paste takes it from memory.
    Bytes back;
    ASSERT_EQ(platform::GetClipboardDib(back), 1);
    EXPECT_EQ(back, dib);
  }
}

TEST_F(X11ClipboardTest, AnImageCopiedElsewhereIsPastedHere) {
  for (const auto& [w, h] : {std::pair{3, 2}, std::pair{600, 500}}) {
    const std::vector<uint32_t> px = Pattern(w, h, 0x01020304u);
    const Bytes dib = platform::MakeDib32(px.data(), w, h);
    const Bytes file = platform::DibToBmpFile(dib.data(), dib.size());
    const std::string path = dir.path() + "/copied" + std::to_string(w) + ".bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    CopyWithXclip(path);
    // xclip owns the selection once it has started (until then the clipboard holds the previous image).
    Bytes back;
    int got = 0;
    for (int t = 0; t < 300 && !(got == 1 && back == dib); ++t) {
      got = platform::GetClipboardDib(back);
      if (!(got == 1 && back == dib)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(got, 1) << w;
    EXPECT_EQ(back, dib) << w << " x " << h;
    EXPECT_TRUE(platform::IsClipboardDibAvailable());
  }
}

TEST_F(X11ClipboardTest, ClipboardTakenByAnotherProgramDropsOurImage) {
  const std::vector<uint32_t> px = Pattern(4, 4, 9);
  const Bytes dib = platform::MakeDib32(px.data(), 4, 4);
  ASSERT_TRUE(platform::SetClipboardDib(dib.data(), dib.size()));
  const std::string text = dir.path() + "/text.txt";
  std::ofstream(text) << "plain words";
  CopyWithXclip(text, "UTF8_STRING");
  bool gone = false;
  for (int t = 0; t < 300 && !gone; ++t) {
    gone = !platform::IsClipboardDibAvailable();
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
  Bytes back;
  EXPECT_EQ(platform::GetClipboardDib(back), 0);
  EXPECT_TRUE(back.empty());
}

}  // namespace
