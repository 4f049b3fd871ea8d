// The image clipboard: inside the process without a display, and on an X display of the test's own (an Xvfb
// it starts) against a second X client, xclip: our image pasted there as "image/bmp" (small, and large
// enough to go in INCR steps), an image copied there pasted here, and the clipboard taken over by it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Clipboard.h"
#include "platform/win/Dib.h"
#include "platform/win/Process.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<uint32_t> Pattern(int w, int h, uint32_t seed) {
  std::vector<uint32_t> p(size_t(w) * size_t(h));
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint32_t(i * 2654435761u) ^ seed;
  return p;
}

// Runs argv with stdout into `outFile` (when given); the child's id, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outFile = "") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!outFile.empty()) posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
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

// An Xvfb of the test's own, so the desktop's real clipboard is never touched.
class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::IsOnPath("Xvfb") || !platform::IsOnPath("xclip")) GTEST_SKIP() << "Xvfb or xclip is not installed";
    const char* display = std::getenv("DISPLAY");
    saved_ = display ? display : "";
    for (int n = 90 + int(getpid() % 400); n < 1000 && server_ <= 0; n += 7) {
      if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) continue;
      if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
      const std::string name = ":" + std::to_string(n);
      const pid_t pid = Spawn({"Xvfb", name, "-nolisten", "tcp", "-screen", "0", "64x64x24"}, "/dev/null");
      if (pid <= 0) continue;
      for (int t = 0; t < 500; ++t) {
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) {
          server_ = pid;
          break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (server_ > 0) {
        setenv("DISPLAY", name.c_str(), 1);
      } else {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    if (server_ <= 0) GTEST_SKIP() << "no Xvfb display could be started";
    platform::ResetImageClipboard();
  }
  void TearDown() override {
    for (pid_t p : clients_) {
      kill(p, SIGTERM);
      waitpid(p, nullptr, 0);
    }
    platform::ResetImageClipboard();
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    if (!saved_.empty())
      setenv("DISPLAY", saved_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

  // xclip writes the clipboard's "image/bmp" to a file; its exit code.
  int PasteWithXclip(const std::string& file) {
    const pid_t pid = Spawn({"xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"}, file);
    return pid > 0 ? WaitServing(pid) : -1;
  }
  // xclip takes the clipboard with a file of `target` and serves it until it ends.
  void CopyWithXclip(const std::string& file, const std::string& target = "image/bmp") {
    const std::string log = dir.path() + "/xclip" + std::to_string(clients_.size()) + ".log";
    const pid_t pid = Spawn({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file}, log);
    ASSERT_GT(pid, 0);
    clients_.push_back(pid);
  }

  testing_support::ScratchDir dir;
  pid_t server_ = -1;
  std::string saved_;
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
