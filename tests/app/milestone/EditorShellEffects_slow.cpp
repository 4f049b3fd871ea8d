// The bare editor shell plays an effect file: the model editor's `L` loads the default effect through the
// dialog answers, its billboards show on screen and move from frame to frame, and Alt+F4 ends the program
// with code 0.
#include <gtest/gtest.h>

#include "app/milestone/EditorShellSession.h"

namespace {

class EditorShellEffects : public milestone::EditorShellSession {
 protected:
  // The pixels of the box that are warm and bright: the default effect's orange billboards, added over
  // the view.
  static int WarmPixels(const milestone::Picture& p, const Box& box) {
    int n = 0;
    for (int y = box.y0; y <= box.y1; ++y)
      for (int x = box.x0; x <= box.x1; ++x) {
        const uint32_t c = p.At(x, y);
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        if (r > 120 && r > b + 40 && g > b) ++n;
      }
    return n;
  }
};

TEST_F(EditorShellEffects, LoadedDefaultEffectPutsMovingParticlesOnScreen) {
  Start({"Models/Effects/default.c2m"});
  const milestone::Picture before = Shot();
  ASSERT_GT(before.width, 0);
  Key("L");
  // Two pictures a few frames apart differ around the emitter, in the billboards' colour.
  Box moved;
  int warm = 0;
  const bool playing = Eventually(
      [&] {
        const milestone::Picture a = Shot();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const milestone::Picture b = Shot();
        if (a.width == 0 || a.width != b.width || a.height != b.height) return false;
        moved = Changed(a, b, 0, 0, a.width, a.height, 8);
        warm = moved.empty() ? 0 : WarmPixels(a, moved) + WarmPixels(b, moved);
        return moved.count > 50 && warm > 20;
      },
      std::chrono::milliseconds(30000));
  EXPECT_TRUE(playing) << "changed " << moved.count << ", warm " << warm << "\n" << Log();
  EXPECT_EQ(Log().find("Could not load model"), std::string::npos) << Log();
  EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
