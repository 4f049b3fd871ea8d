// The OpenGL render system in a window of its own, for the benchmarks that time the device's share: a
// scratch data folder (made the current folder) with our shaders and a config naming the painting mode,
// a resource manager and a window of the given size. The first call starts it; later calls answer
// whether it started. Run with SDL_VIDEODRIVER=offscreen (no X server needed).
#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine_base/AppConfig.h"
#include "engine_base/kResourceManager.h"
#include "render_dx9/d3drender.h"

// A scratch data folder `name` under the temporary folder holding our shaders, made the current folder, with
// a resource manager installed for it; answers its path.
inline std::filesystem::path EnterBenchDataFolder(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path data = fs::temp_directory_path() / name;
  fs::create_directories(data / "Shaders");
  fs::copy(fs::path(MORVANE_SOURCE_DIR) / "data" / "Shaders", data / "Shaders",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::current_path(data);
  static ResourceManager resources;
  IRM = &resources;
  return data;
}

inline bool StartOffscreenDevice(const char* prefix, int width, int height) {
  static bool started = false;
  if (!started) {
    const std::filesystem::path data = EnterBenchDataFolder(std::string(prefix) + std::to_string(std::random_device()()));
    std::ofstream(data / "config.txt") << "morvane\n";
    ResetAppModeForTests();
    std::ofstream(data / "window.txt") << "0 0 " << width << " " << height << "\n";
    IRS = RenderSystemDX9::Get();
    IRS->Init(nullptr, nullptr);
    started = true;
  }
  if (!GetD3DDevice()) return false;
  IRS = RenderSystemDX9::Get();
  RenderSystemDX9::Get()->active = true;
  return true;
}
