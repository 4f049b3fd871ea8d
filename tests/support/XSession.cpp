#include "support/XSession.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/win/Process.h"
#include "support/TestSupport.h"

extern char** environ;

namespace testing_support {

using namespace std::chrono_literals;

pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& output, int fd3) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (!env.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
  }
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
  // The child goes when the test program goes, however it ends (a crash, a timeout's kill): an X server or
  // a program left behind would hold its display and its files for good. setpriv sets the parent-death
  // signal and execs the child in its place; the signal comes when the thread that spawned the child ends,
  // so a long-lived child is spawned from the test's main thread.
  static const bool withDeathSignal = platform::IsOnPath("setpriv");
  std::vector<std::string> command;
  if (withDeathSignal) command = {"setpriv", "--pdeathsig", "TERM", "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  std::vector<char*> args, envp;
  for (const auto& a : command) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

OwnXServer::OwnXServer(const std::string& logPath, const std::string& screen) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  // -noreset: by default the server starts over whenever its last client leaves, and a program connecting in
  // that moment is refused ("x11 not available"); a probe's or xdotool's short connection could end just then.
  pid_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {}, logPath,
               fds[1]);
  ::close(fds[1]);
  std::string number;
  char c;
  while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

OwnXServer::~OwnXServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    WaitFor(pid_, 5000ms);
  }
}

OwnXVideo::OwnXVideo(const std::string& logPath) : server_(logPath) {
  if (server_.display().empty()) return;
  while (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ++earlierStarts_;
  }
  for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    environment_[name] = {value != nullptr, value ? value : ""};
  }
  ::setenv("DISPLAY", server_.display().c_str(), 1);
  ::unsetenv("SDL_VIDEODRIVER");
  started_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!started_) error_ = SDL_GetError();
}

OwnXVideo::~OwnXVideo() {
  // The window layer starts the subsystem again for a window it makes on this server: every start goes
  // down with the server, before another test's server is started.
  if (started_)
    while (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  for (const auto& [name, value] : environment_) {
    if (value.first) ::setenv(name.c_str(), value.second.c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  for (int i = 0; i < earlierStarts_; ++i) SDL_InitSubSystem(SDL_INIT_VIDEO);
}

int RunXClient(const std::string& display, const std::vector<std::string>& argv, const std::string& outputFile,
               std::string* out) {
  const pid_t pid = Spawn(argv, {{"DISPLAY", display}}, outputFile);
  const int code = pid > 0 ? WaitFor(pid, std::chrono::milliseconds(20000)) : -1;
  if (out) *out = ReadWholeFile(outputFile);
  return code;
}

std::string FindWindowByTitle(const std::string& display, const std::string& titlePattern,
                              const std::string& outputFile) {
  std::string out;
  if (RunXClient(display, {"xdotool", "search", "--name", "^" + titlePattern + "$"}, outputFile, &out) != 0) return {};
  return out.substr(0, out.find('\n'));
}

Picture ReadPpm(const std::string& bytes) {
  Picture p;
  std::istringstream in(bytes);
  std::string magic;
  int maxValue = 0;
  in >> magic >> p.width >> p.height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255 || p.width <= 0 || p.height <= 0) return Picture{};
  p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
  in.read(p.rgb.data(), std::streamsize(p.rgb.size()));
  if (size_t(in.gcount()) != p.rgb.size()) return Picture{};
  return p;
}

}  // namespace testing_support
