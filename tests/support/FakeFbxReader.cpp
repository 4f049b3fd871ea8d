// A stand-in for the FBX reader executable that misbehaves on request, for the tests of the importer's
// handling of its reader process. It takes the reader's command line; a file that opens with
// "; FBX fake-reader: " names what to do:
//   segv | abort          crash
//   hang                  never end
//   close-and-hang        close the output, then never end
//   exit N                end with code N, writing nothing
//   reply                 write the rest of the file after the first line as the reply, and end with 0
// Any other file goes to the real reader.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fbx_reader/FbxReader.h"

int main(int argc, char** argv) {
  if (argc != 9) return platform::fbx::RunReader(argc, argv);
  std::ifstream in(argv[8], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string mark = "; FBX fake-reader: ";
  if (bytes.rfind(mark, 0) != 0) return platform::fbx::RunReader(argc, argv);
  const size_t eol = bytes.find('\n');
  const std::string command =
      bytes.substr(mark.size(), eol == std::string::npos ? std::string::npos : eol - mark.size());
  if (command == "segv") {
    // Straight to the default action, past any handler a sanitizer installed.
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
  }
  if (command == "abort") std::abort();
  if (command == "close-and-hang") ::close(STDOUT_FILENO);
  if (command == "hang" || command == "close-and-hang")
    for (;;) ::pause();
  if (command.rfind("exit ", 0) == 0) return std::atoi(command.c_str() + 5);
  if (command == "reply" && eol != std::string::npos) {
    const std::string reply = bytes.substr(eol + 1);
    return ::write(STDOUT_FILENO, reply.data(), reply.size()) == ssize_t(reply.size()) ? 0 : 1;
  }
  return 100;
}
