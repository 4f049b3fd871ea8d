#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fbx/FbxKit.h"
#include "platform/fbx/FbxReply.h"
#include "fbx_reader/FbxReader.h"

// Address-space limits cannot be used with the address sanitizer, which reserves terabytes of address space
// for its shadow memory; its builds run the reader with the processor-time limit only.
#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_READER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_READER_ASAN 1
#endif
#endif

namespace platform::fbx {

namespace {

bool ReadFile(const std::string& path, std::vector<char>& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  bytes.resize(size_t(size));
  in.seekg(0);
  return size == 0 || bool(in.read(bytes.data(), size));
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// A whole decimal number from 1 to 2^40; 0 when the text is not one.
unsigned long long Number(const char* text) {
  if (!text || !*text) return 0;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || *end || text[0] == '-' || v == 0 || v > (1ull << 40)) return 0;
  return v;
}

int Usage() {
  std::fprintf(stderr, "usage: morvane_fbx --format binary|ascii --cpu-seconds N --memory-mib N -- FILE\n");
  return 2;
}

}  // namespace

std::string ReadFileToReply(const std::string& path, int format) {
  std::vector<char> bytes;
  if (!ReadFile(path, bytes)) return EncodeRefusalReply("the file cannot be opened");
  KFbxSdkManager* manager = KFbxSdkManager::Create();
  std::string error;
  KFbxNode* root = ParseFbx(bytes.data(), bytes.size(), format, *manager, error);
  std::string reply = root ? EncodeSceneReply(root) : EncodeRefusalReply(error);
  manager->Destroy();
  return reply;
}

int RunReader(int argc, char** argv) {
  // Ends with the program that started it, should that end first.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 9 || std::strcmp(argv[1], "--format") != 0 || std::strcmp(argv[3], "--cpu-seconds") != 0 ||
      std::strcmp(argv[5], "--memory-mib") != 0 || std::strcmp(argv[7], "--") != 0)
    return Usage();
  const int format = std::strcmp(argv[2], "binary") == 0 ? 0 : std::strcmp(argv[2], "ascii") == 0 ? 1 : -1;
  const unsigned long long cpuSeconds = Number(argv[4]);
  const unsigned long long memoryMiB = Number(argv[6]);
  if (format < 0 || !cpuSeconds || !memoryMiB || !*argv[8]) return Usage();

  // The limits first, before any byte of the file is read. A crash on a hostile file is expected here and
  // worth no core file.
  const rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds + 1)};
  const rlimit core{0, 0};
  if (::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_CORE, &core) != 0) return 1;
#ifndef MORVANE_READER_ASAN
  const rlimit memory{rlim_t(memoryMiB) << 20, rlim_t(memoryMiB) << 20};
  if (::setrlimit(RLIMIT_AS, &memory) != 0) return 1;
#endif

  // The reply gets the standard output to itself: anything the parsing library prints goes to the error
  // output instead.
  const int out = ::dup(STDOUT_FILENO);
  if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
  const std::string reply = ReadFileToReply(argv[8], format);
  const bool written = WriteAll(out, reply);
  ::close(out);
  return written ? 0 : 1;
}

}  // namespace platform::fbx
