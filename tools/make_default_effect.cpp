// Writes the effect played while an attached effect's own file cannot be found,
// "Models\Effects\default.c2m": an empty Model (no emitter yet), in the node stream format.
// Usage: make_default_effect <output file>.
#include <cstdio>

#include "engine/kStream.h"
#include "scene/Model.h"
#include "scene/SceneLibrary.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_default_effect <output file>\n");
    return 2;
  }
  InstallSceneLibrary();
  RegisterSceneClasses();
  Model model;
  model.SetName("default");
  FOutStream out;
  if (!out.OpenFile(argv[1]) || !model.WriteNodeStream(out) || !out.CloseFile()) {
    std::fprintf(stderr, "could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
