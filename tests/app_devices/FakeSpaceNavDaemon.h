// A stand-in for the 3D mouse daemon on a socket of its own (SPNAV_SOCKET points at it while it lives): it
// accepts one client, never answers its requests (so the client settles on the first protocol, whose
// events are eight 32-bit words), and sends motion and button events when the test says. Kill closes the
// connection and the socket, as a daemon that died.
#pragma once
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "support/TestSupport.h"

class FakeSpaceNavDaemon {
 public:
  FakeSpaceNavDaemon() {
    path_ = dir_.path() + "/spnav.sock";
    listen_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 1);
    setenv("SPNAV_SOCKET", path_.c_str(), 1);
    acceptor_ = std::thread([this] { client_ = accept(listen_, nullptr, nullptr); });
  }
  ~FakeSpaceNavDaemon() {
    Kill();
    unsetenv("SPNAV_SOCKET");
  }
  // After the client connected: waits for the accept.
  bool Accepted() {
    if (acceptor_.joinable()) acceptor_.join();
    return client_ >= 0;
  }
  // Raw axis values as the daemon sends them (full deflection about 350).
  void Motion(int x, int y, int z, int rx, int ry, int rz) { Send({0, x, y, z, rx, ry, rz, 16}); }
  // Button `number` (0-based) pressed or released.
  void Button(int number, bool press) { Send({press ? 1 : 2, number, 0, 0, 0, 0, 0, 0}); }
  void Kill() {
    if (listen_ >= 0) shutdown(listen_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    if (client_ >= 0) close(client_);
    if (listen_ >= 0) close(listen_);
    client_ = listen_ = -1;
  }

 private:
  void Send(std::initializer_list<int32_t> words) {
    int32_t data[8] = {};
    int i = 0;
    for (int32_t w : words) data[i++] = w;
    if (Accepted()) (void)!write(client_, data, sizeof data);
  }
  testing_support::ScratchDir dir_;
  std::string path_;
  int listen_ = -1, client_ = -1;
  std::thread acceptor_;
};

// SPNAV_SOCKET at a path where nothing listens, while it lives.
struct NoSpaceNavDaemon {
  testing_support::ScratchDir dir;
  NoSpaceNavDaemon() { setenv("SPNAV_SOCKET", (dir.path() + "/none.sock").c_str(), 1); }
  ~NoSpaceNavDaemon() { unsetenv("SPNAV_SOCKET"); }
};
