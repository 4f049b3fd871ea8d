// FBX files are parsed in the reader process: whatever the reader does (crash, hang, fail, answer with a reply
// cut short or counting more than it holds, or never start), loading the file gives the reader's usual warning
// and no mesh, and no reader process is left behind, running or unreaped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "comms/cIO.h"
#include "comms/cMesh.h"
#include "comms/cMessage.h"
#include "platform/fbx/FbxHelper.h"
#include "platform/fbx/FbxReply.h"
#include "support/TestSupport.h"

using namespace comms;

namespace {

const std::string kFixtures = (std::filesystem::path(MORVANE_TESTS_DIR) / "data/mesh").string();

std::string Log() { return cGetMessageLog().c_str(); }

// True when this process has no child, running or ended and not waited for.
bool NoChildLeft() {
  errno = 0;
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// The reader's stand-in that fails on request; the real reader and its limits again afterwards. Readers that
// end by themselves run under the program's own time limit, so that a slow start (a loaded machine, a sanitizer
// build) is never taken for a hang; a reader that never ends is stopped by whatever limit it is given, so those
// cases get a short one.
class FbxReaderProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    limits_ = platform::fbx::GetHelperLimits();
    platform::fbx::SetHelperPath(MORVANE_FAKE_FBX_READER);
  }
  void TearDown() override {
    platform::fbx::SetHelperLimits(limits_);
    platform::fbx::SetHelperPath(MORVANE_FBX_HELPER);
  }

  // The time limit readers get from now on: the program's own, or one second for readers that never end.
  void UseTimeLimit(bool shortLimit) {
    platform::fbx::HelperLimits limits = limits_;
    if (shortLimit) limits.baseSeconds = 1;
    platform::fbx::SetHelperLimits(limits);
  }

  // Loads the bytes as an FBX file: the warning given, empty when the file loaded.
  std::string LoadFails(const std::string& bytes) {
    const std::string path = dir_ / "model.fbx";
    dir_.Write("model.fbx", bytes);
    const size_t mark = Log().size();
    std::unique_ptr<cMesh> mesh(cIO::LoadMesh(path.c_str()));
    EXPECT_FALSE(mesh);
    EXPECT_TRUE(NoChildLeft());
    const std::string said = Log().substr(mark);
    const std::string lead = "cMeshFbx::Decode(): Can't read file \"" + path + "\": ";
    const size_t at = said.find(lead);
    if (at == std::string::npos) return "(no warning) " + said;
    const size_t end = said.find_first_of("\r\n", at);
    return said.substr(at + lead.size(), end == std::string::npos ? std::string::npos : end - at - lead.size());
  }

  testing_support::ScratchDir dir_;
  platform::fbx::HelperLimits limits_;
};

std::string Fake(const std::string& command) { return "; FBX fake-reader: " + command + "\n"; }

}  // namespace

TEST_F(FbxReaderProcess, AReaderThatCrashesHangsOrFailsMakesTheFileUnreadable) {
  const struct {
    const char* command;
    bool neverEnds;
    const char* warning;
  } cases[] = {
      {"segv", false, "the FBX reader crashed on the file (signal 11 (SIGSEGV))."},
      {"abort", false, "the FBX reader crashed on the file (signal 6 (SIGABRT))."},
      {"hang", true, "the FBX reader took longer than 1 seconds and was stopped."},
      {"close-and-hang", true, "the FBX reader took longer than 1 seconds and was stopped."},
      {"exit 3", false, "the FBX reader failed on the file (exit code 3)."},
      {"exit 0", false, "the FBX reader ended without a reply."},
  };
  for (const auto& c : cases) {
    UseTimeLimit(c.neverEnds);
    EXPECT_EQ(LoadFails(Fake(c.command)), c.warning) << c.command;
  }
}

TEST_F(FbxReaderProcess, RepliesCutShortOrCountingTooMuchMakeTheFileUnreadable) {
  // A real reply, from the real reader.
  platform::fbx::SetHelperPath(MORVANE_FBX_HELPER);
  const std::string fixture = kFixtures + "/fbx_per_polygon.fbx";
  std::string reply, error;
  ASSERT_TRUE(platform::fbx::RunHelper(fixture, std::filesystem::file_size(fixture), 1, reply, error)) << error;
  platform::fbx::SetHelperPath(MORVANE_FAKE_FBX_READER);

  std::string huge = reply;
  huge[13] = huge[14] = huge[15] = huge[16] = char(0xFF);  // the count of materials
  const struct {
    const char* what;
    std::string reply;
    const char* warning;  // how the warning begins
  } cases[] = {
      // Cut inside a count or inside the items: which of the two depends on where the half falls.
      {"cut short", reply.substr(0, reply.size() / 2), "the FBX reader's reply is malformed: it "},
      {"huge counts", huge, "the FBX reader's reply is malformed: it counts more materials than it holds."},
      {"garbage", "Segmentation fault (core dumped)\n", "the FBX reader's reply is malformed: it is no reply."},
  };
  for (const auto& c : cases) {
    const std::string warning = LoadFails(Fake("reply") + c.reply);
    EXPECT_EQ(warning.rfind(c.warning, 0), 0u) << c.what << ": " << warning;
  }
  // The same reply whole loads.
  dir_.Write("whole.fbx", Fake("reply") + reply);
  std::unique_ptr<cMesh> mesh(cIO::LoadMesh((dir_ / "whole.fbx").c_str()));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetPolygonCount(), 3);
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(FbxReaderProcess, AReplyLargerThanTheLimitIsNotTaken) {
  platform::fbx::HelperLimits small = platform::fbx::GetHelperLimits();
  small.maxReplyBytes = 64;
  platform::fbx::SetHelperLimits(small);
  EXPECT_EQ(LoadFails(Fake("reply") + std::string(65, 'x')), "the FBX reader's reply is larger than 64 bytes.");
}

TEST_F(FbxReaderProcess, AReaderThatCannotStartMakesTheFileUnreadable) {
  const std::string missing = dir_ / "no-reader";
  platform::fbx::SetHelperPath(missing);
  EXPECT_EQ(LoadFails(Fake("exit 0")),
            "the FBX reader \"" + missing + "\" cannot be started: No such file or directory.");
}

TEST_F(FbxReaderProcess, TheReaderIsFoundBesideTheRunningProgram) {
  platform::fbx::SetHelperPath("");
  EXPECT_EQ(platform::fbx::HelperPath(),
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "morvane_fbx").string());
}
