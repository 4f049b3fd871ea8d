// The real program installs the static terrain renderer at start-up, keeps the device's vertex formats in
// their order, and still draws and quits cleanly.
#include <gtest/gtest.h>

#include "app/milestone/EditorShellSession.h"

namespace {

using EditorShellTerrain = milestone::EditorShellSession;

TEST_F(EditorShellTerrain, StartUpLogsTheTerrainRendererInstalled) {
  Start({});
  EXPECT_NE(Log().find("Terrain renderer installed: 128 x 128 tiles, 21845 quadtree nodes"), std::string::npos)
      << Log();
  // Built before the render system, the terrain leaves the device's vertex formats in their order.
  EXPECT_EQ(Log().find("Vertex format 0 registered as"), std::string::npos) << Log();
  EXPECT_EQ(Quit(), 0) << Log();
}

}  // namespace
