// The shadow manager on a recording render system: map sizes per quality, the colour pre-blend, palette
// cells, the per-caster ground clip plane, the receivers' texture matrix, the light fit (every registered
// point lands inside the map), and the pass's bookkeeping (lists emptied, clip planes switched off, the
// shader variant and the render target put back, a degenerate fit keeping the last trapezoid).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine_root/Camera.h"
#include "math/AABoundBox.h"
#include "math/ScalarColor.h"
#include "math/Vector4D.h"
#include "math/rsDraw.h"
#include "support/GlDevice.h"
#include "support/TestSupport.h"
#include "world/ShadowManager.h"
#include "world/WorldTestSupport.h"

namespace {

using world_test::RecordingRenderSystem;

// A camera 300 units up and 400 back, looking at the origin, made current.
struct GroundCamera {
  PerspCamera camera;
  // Taken before the constructor makes its own camera current; the destructor puts it back, even
  // when a test has set the current camera to null meanwhile.
  ICamera* previous = GetCurrentCamera();
  GroundCamera(const Vector3D& eye = Vector3D(0, -400, 300), const Vector3D& at = Vector3D(0, 0, 0),
               bool upsideDown = false) {
    camera.SetPerspective(1.2f, 1.0f, 5000.0f, 4.0f / 3.0f);
    Vector3D dir = at - eye;
    // The view must not be straight up or down, or the cross product with the z axis has no length
    // to normalise. The default eye gives dir (0, 0.8, -0.6), right (1, 0, 0) and up (0, 0.6,
    // 0.8).
    dir.normalize();
    Vector3D right, up;
    right.cross(dir, Vector3D::oZ);
    right.normalize();
    up.cross(right, dir);
    if (upsideDown) {  // rolled half a turn: the ground quad winds the other way round
      // Turning right and up together keeps the axes' handedness; flipping one of them would
      // mirror the view.
      right *= -1.0f;
      up *= -1.0f;
    }
    camera.SetAxes(right, up, dir);
    camera.SetPos(eye);
    SetCurrentCamera(&camera);
  }
  ~GroundCamera() { SetCurrentCamera(previous); }
};

class ShadowManagerTest : public ::testing::Test {
 protected:
  // Declared first so that it outlives the other members: they are destroyed in reverse order, and
  // the shadow manager goes while its render system still exists.
  RecordingRenderSystem rs;
  world_test::UseRenderSystem use{&rs};
  ShadowManager shadows;

  int CountCreated(const char* name) const {
    int n = 0;
    for (const auto& c : rs.Created) n += c.name == name;
    return n;
  }
};

TEST_F(ShadowManagerTest, QualityPicksTheMapSizeAndRepeatsCreateNothing) {
  EXPECT_EQ(shadows.GetQuality(), 100);
  shadows.Init();
  EXPECT_TRUE(rs.Created.empty()) << "quality 100 makes no map";
  EXPECT_EQ(shadows.GetShadowMap(), -1);

  struct Step {
    int quality;
    int side;        // expected map side after the call
    size_t created;  // textures created so far
  };
  // A change of size makes a map and a depth surface, a repeated size makes nothing. Quality 7 is
  // stored but keeps the 512 map it finds, and 3 and 4 share the 256 map of quality 2. Three sizes
  // thus give six textures, of which the first two pairs are deleted.
  const Step steps[] = {{1, 512, 2}, {1, 512, 2}, {7, 512, 2}, {0, 1024, 4}, {2, 256, 6}, {3, 256, 6}, {4, 256, 6}};
  for (const Step& s : steps) {
    shadows.SetQuality(s.quality);
    EXPECT_EQ(shadows.GetQuality(), s.quality);
    EXPECT_EQ(shadows.MapWidth(), s.side) << "quality " << s.quality;
    EXPECT_EQ(shadows.MapHeight(), s.side) << "quality " << s.quality;
    EXPECT_EQ(rs.Created.size(), s.created) << "quality " << s.quality;
  }
  const world_test::CreatedTexture& map = rs.Created[0];
  EXPECT_EQ(map.name, "ShadowMap");
  EXPECT_EQ(map.format, 12) << "R32F";
  EXPECT_EQ(map.mipLevels, 1);
  EXPECT_TRUE(map.renderTarget);
  EXPECT_EQ(map.depthFormat, 0);
  const world_test::CreatedTexture& depth = rs.Created[1];
  EXPECT_EQ(depth.name, "ShadowMapZ");
  EXPECT_NE(depth.depthFormat, 0) << "a depth-stencil surface";
  EXPECT_EQ(depth.width, 512);
  // Each resize deletes the old pair, and a new map is cleared to 0 (lit) once.
  EXPECT_EQ(rs.Deleted.size(), 4u);
  EXPECT_EQ(rs.Clears.size(), 3u);
  for (uint32_t c : rs.Clears) EXPECT_EQ(c, 0u);
  EXPECT_NE(shadows.GetShadowMap(), -1);
}

TEST_F(ShadowManagerTest, TranslucentShadowColourIsBlendedTowardsWhite) {
  struct Case {
    uint32_t given, stored;
  };
  // A channel c with alpha a becomes c * a + 255 * (1 - a): black at 0x80 / 255 gives about 127,
  // 0x7F. Full alpha leaves the colour alone and zero alpha gives white. The comparison below
  // allows one step for rounding.
  const Case cases[] = {{0x80000000u, 0x807F7F7Fu}, {0xFFAAAAAAu, 0xFFAAAAAAu}, {0x00123456u, 0x00FFFFFFu}};
  for (const Case& c : cases) {
    shadows.SetShadowColor(c.given);
    EXPECT_EQ(shadows.GetShadowColor() >> 24, c.stored >> 24);
    EXPECT_TRUE(testing_support::NearColour(shadows.GetShadowColor(), c.stored, testing_support::kRgbChannels, 1))
        << std::hex << c.given;
  }
  // An opaque grey of 0xAA lets through 0xAA / 255 of the light and takes away the rest, 0xFF -
  // 0xAA = 0x55.
  EXPECT_NEAR(ShadowManager::Darkening(0xFFAAAAAAu), 0x55 / 255.0f, 1e-6f);
}

TEST_F(ShadowManagerTest, PaletteCellsAreQuartersInRowOrder) {
  struct Case {
    int cell;
    float u, v;
  };
  // The column is cell % 4 and the row cell / 4, times a quarter: cell 6 is column 2, row 1, so
  // (0.5, 0.25).
  const Case cases[] = {{0, 0, 0}, {3, 0.75f, 0}, {5, 0.25f, 0.25f}, {6, 0.5f, 0.25f}, {15, 0.75f, 0.75f}};
  for (const Case& c : cases) {
    float u, v, w, h;
    ShadowManager::PaletteCell(c.cell, u, v, w, h);
    EXPECT_FLOAT_EQ(u, c.u) << c.cell;
    EXPECT_FLOAT_EQ(v, c.v) << c.cell;
    EXPECT_FLOAT_EQ(w, 0.25f);
    EXPECT_FLOAT_EQ(h, 0.25f);
  }
}

TEST_F(ShadowManagerTest, RegistrationFollowsTheEnabledFlag) {
  Matrix4D at = Matrix4D::identity;
  at.translation(10, 20, 30);
  // The instance path is copied when the caster is added, so the pop that follows does not empty
  // it.
  PushInstanceID(77);
  EXPECT_TRUE(shadows.AddCaster(3, at));
  PopInstanceID();
  EXPECT_FALSE(shadows.AddCaster(-1, at)) << "no model";
  ASSERT_EQ(shadows.Casters().size(), 1u);
  EXPECT_EQ(shadows.Casters()[0].path.count, 1);
  EXPECT_EQ(shadows.Casters()[0].path.ids[0], 77);
  EXPECT_EQ(shadows.Casters()[0].frame, rs.Frame);
  ASSERT_EQ(shadows.Points().size(), 1u);
  EXPECT_FLOAT_EQ(shadows.Points()[0].z, 30.0f);

  shadows.AddBlob(1, 2, 3, 0, 0, 1, 4, 5, 6, true, 0xFF000000u);
  ASSERT_EQ(shadows.Blobs().size(), 1u);
  EXPECT_EQ(shadows.Blobs()[0].cellAndFlag, 6u | 0x80000000u);
  shadows.AddBox(AABoundBox(Vector3D(0, 0, 0), Vector3D(1, 2, 3)));
  // One point from the caster, one from the blob and eight box corners make ten. The corners start
  // at index 2, and the first four of them have x = 0, which puts x = 1 at index 6.
  EXPECT_EQ(shadows.Points().size(), 10u);
  EXPECT_FLOAT_EQ(shadows.Points()[2].x, 0.0f) << "x varies slowest";
  EXPECT_FLOAT_EQ(shadows.Points()[6].x, 1.0f);

  shadows.SetEnabled(false);
  EXPECT_FALSE(shadows.AddCaster(3, at));
  shadows.AddBlob(1, 2, 3, 0, 0, 1, 4, 5, 6, false, 0);
  shadows.AddCustomCaster([](ShadowCaster*) {});
  shadows.AddPoint(0, 0, 0);
  EXPECT_EQ(shadows.Casters().size(), 1u);
  EXPECT_EQ(shadows.Blobs().size(), 1u);
  EXPECT_EQ(shadows.Points().size(), 10u);
}

TEST_F(ShadowManagerTest, WithoutMapOrCameraRenderOnlyEmptiesTheLists) {
  GroundCamera camera;
  shadows.AddCaster(3, Matrix4D::identity);
  shadows.AddPoint(1, 2, 3);
  shadows.Render();  // quality 100: no map
  EXPECT_TRUE(shadows.Casters().empty());
  EXPECT_TRUE(shadows.Points().empty()) << "points never pile up while no fit runs";
  EXPECT_TRUE(rs.Targets.empty());

  shadows.SetQuality(2);
  SetCurrentCamera(nullptr);
  shadows.AddCaster(3, Matrix4D::identity);
  shadows.Render();
  EXPECT_TRUE(shadows.Casters().empty());
  EXPECT_TRUE(rs.Flushed.empty());
}

// Light clip space -> map, then the world plane the recorded clip-space plane stands for.
Plane WorldPlaneOf(const std::vector<float>& clip, const Matrix4D& viewProj) {
  float w[4];
  // Points are row vectors, so a point p goes to p * M, and the clip plane c measures it as p * (M
  // * c). Multiplying the matrix by the plane as a column therefore brings the plane back to world
  // space without an inverse.
  for (int j = 0; j < 4; ++j)
    w[j] = viewProj.m[j][0] * clip[0] + viewProj.m[j][1] * clip[1] + viewProj.m[j][2] * clip[2] +
           viewProj.m[j][3] * clip[3];
  Plane p(w[0], w[1], w[2], w[3]);
  // Planes that differ by a positive factor are the same plane; dividing by the normal's length
  // makes them comparable.
  const float len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  return Plane(p.a / len, p.b / len, p.c / len, p.d / len);
}

TEST_F(ShadowManagerTest, CastersOnOrBelowTheGroundAreClippedAtItLoweredByTheBias) {
  auto ground = world_test::Flat(5.0f);
  world_test::UseTerrain useGround(&ground);
  world_test::RecordingModelCache cache;
  world_test::UseModelCache useCache(&cache);
  GroundCamera camera;
  shadows.SetQuality(1);
  shadows.SetClipBias(2.0f);
  struct Case {
    float z;
    Plane expected;
  };
  // Ground 5 less the bias of 2 puts the cut at z = 3, and the side with z - 3 >= 0 is kept. The
  // caster at 5.5 stands above the ground and gets a plane that keeps z up to 10000, which cuts
  // nothing here.
  const Case cases[] = {{5.0f, Plane(0, 0, 1, -3)}, {-20.0f, Plane(0, 0, 1, -3)}, {5.5f, Plane(0, 0, -1, 10000)}};
  for (const Case& c : cases) {
    Matrix4D at = Matrix4D::identity;
    at.translation(30, 40, c.z);
    shadows.AddCaster(9, at);
  }
  rs.ClipPlanes.clear();
  shadows.Render();
  // Render fits these matrices, so they must be read after it. The order of the product is fixed:
  // light view, light projection, then trapezoid.
  Matrix4D viewProj = shadows.LightViewTM();
  viewProj *= shadows.LightProjTM();
  viewProj *= shadows.TrapezoidTM();
  ASSERT_EQ(rs.ClipPlanes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rs.ClipPlanes[i].first, 0);
    const Plane p = WorldPlaneOf(rs.ClipPlanes[i].second, viewProj);
    const Plane& e = cases[i].expected;
    const float len = std::sqrt(e.a * e.a + e.b * e.b + e.c * e.c);
    EXPECT_NEAR(p.a, e.a / len, 1e-3f) << i;
    EXPECT_NEAR(p.b, e.b / len, 1e-3f) << i;
    EXPECT_NEAR(p.c, e.c / len, 1e-3f) << i;
    // The distance is compared in proportion to its size: the tolerance is 0.003 for 3 and 10 for
    // 10000, where float error is larger.
    EXPECT_NEAR(p.d / std::max(1.0f, std::fabs(e.d)), e.d / len / std::max(1.0f, std::fabs(e.d)), 1e-3f) << i;
  }
  ASSERT_EQ(cache.Starts.size(), 3u);
  EXPECT_EQ(cache.Draws, 3);
  EXPECT_EQ(cache.Starts[0].instance, 0) << "no skin key";
  // The pass leaves clipping off, the variant it found and the default target.
  ASSERT_FALSE(rs.ClipMasks.empty());
  EXPECT_EQ(rs.ClipMasks.front(), 1u);
  EXPECT_EQ(rs.ClipMasks.back(), 0u);
  EXPECT_EQ(rs.VariantsSet, (std::vector<int>{255, 0}));
  EXPECT_EQ(rs.Factor, ~shadows.GetShadowColor());
  EXPECT_EQ(rs.Restores, int(rs.Targets.size()));
  EXPECT_TRUE(shadows.Casters().empty());
}

TEST_F(ShadowManagerTest, ReceiverMatrixIsCameraWorldThroughLightAndTrapezoidToTexture) {
  GroundCamera camera;
  shadows.SetQuality(1);
  shadows.AddCaster(2, Matrix4D::identity);
  shadows.Render();
  Matrix4D expected = camera.camera.GetWorldTM();
  expected *= shadows.LightViewTM();
  expected *= shadows.LightProjTM();
  expected *= shadows.TrapezoidTM();
  // Maps x from -1..1 to 0..1 and turns y over, since texture rows run downwards: clip point (-1,
  // 1) lands on (0, 0). Depth passes through unchanged.
  const Matrix4D bias(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
  expected *= bias;
  const Matrix4D& got = *shadows.GetShadowTextureTM();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], expected.m[r][c], 1e-5f * (1 + std::fabs(expected.m[r][c])));
  // Without a camera the matrix stays as it was.
  SetCurrentCamera(nullptr);
  EXPECT_EQ(std::memcmp(shadows.GetShadowTextureTM(), &got, sizeof(Matrix4D)), 0);
}

// Every registered point and the visible ground's corners land inside the map after the fit.
TEST_F(ShadowManagerTest, EveryFittedPointLiesInsideTheMap) {
  struct View {
    Vector3D eye, at, light;
    bool upsideDown;
  };
  // The last view repeats the first with the camera rolled half a turn, so the winding of the
  // ground quadrilateral is the one thing that changes between them.
  const View views[] = {
      {Vector3D(0, -400, 300), Vector3D(0, 0, 0), Vector3D(-0.5f, -0.1f, -0.5f), false},
      {Vector3D(200, 100, 80), Vector3D(0, 0, 0), Vector3D(0.3f, 0.7f, -1.0f), false},
      {Vector3D(-50, -50, 600), Vector3D(10, 0, 0), Vector3D(0, 0, -1), false},  // vertical light
      {Vector3D(0, -400, 300), Vector3D(0, 0, 0), Vector3D(-0.5f, -0.1f, -0.5f), true},
  };
  for (const View& v : views) {
    GroundCamera camera(v.eye, v.at, v.upsideDown);
    shadows.SetQuality(1);
    shadows.SetLightDir(v.light);
    std::vector<Vector3D> points = {Vector3D(0, 0, 0), Vector3D(40, -30, 60), Vector3D(-80, 20, 5)};
    for (const Vector3D& p : points) {
      Matrix4D at = Matrix4D::identity;
      at.translation(p);
      shadows.AddCaster(1, at);
    }
    shadows.Render();
    Matrix4D toMap = shadows.LightViewTM();
    toMap *= shadows.LightProjTM();
    toMap *= shadows.TrapezoidTM();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(toMap.m[r][c]));
    for (const Vector3D& p : points) {
      Vector4D q(p.x, p.y, p.z, 1.0f);
      q.mul(toMap);
      // The sign of w must be known before dividing: a point behind the light's projection could
      // otherwise divide into the allowed range and pass.
      ASSERT_GT(q.w, 0.0f);
      EXPECT_LE(std::fabs(q.x / q.w), 1.0f + 1e-4f) << p.x << " " << p.y << " " << p.z;
      EXPECT_LE(std::fabs(q.y / q.w), 1.0f + 1e-4f) << p.x << " " << p.y << " " << p.z;
      EXPECT_GE(q.z, 0.0f);
      EXPECT_LE(q.z, q.w) << "no caster is cut by the map's depth range";
    }
  }
}

TEST_F(ShadowManagerTest, AFitWithNoAreaKeepsTheLastTrapezoid) {
  GroundCamera camera;
  shadows.SetQuality(1);
  shadows.AddCaster(1, Matrix4D::identity);
  shadows.Render();
  // Copied by value, because the next Render may write to the matrix the accessor refers to. The
  // first pass is needed to have a fitted trapezoid to keep.
  const Matrix4D kept = shadows.TrapezoidTM();
  // A light along the ground sees the visible ground edge-on: its quadrilateral has no area.
  shadows.SetLightDir(Vector3D(1, 0, 0));
  shadows.AddCaster(1, Matrix4D::identity);
  shadows.Render();
  EXPECT_EQ(std::memcmp(&shadows.TrapezoidTM(), &kept, sizeof(Matrix4D)), 0);
}

TEST_F(ShadowManagerTest, BlobsDrawUnderTheGroundPlaneClipWithThePaletteAndLeaveClippingOff) {
  GroundCamera camera;
  shadows.SetQuality(2);
  // There is no terrain and no caster here; the blob alone has to make the pass run.
  shadows.AddBlob(0, 0, 0, 1, 0, 0, 10, 20, 0, false, 0xFFFFFFFFu);
  shadows.Render();
  ASSERT_FALSE(rs.ClipPlanes.empty());
  Matrix4D viewProj = shadows.LightViewTM();
  viewProj *= shadows.LightProjTM();
  viewProj *= shadows.TrapezoidTM();
  const Plane p = WorldPlaneOf(rs.ClipPlanes.back().second, viewProj);
  EXPECT_NEAR(p.c, 1.0f, 1e-3f);
  EXPECT_NEAR(p.d, 0.0f, 0.05f) << "within a twentieth of a unit";
  bool palette = false;
  for (const std::string& t : rs.TextureRequests) palette |= t == "ShadowPalette.dds";
  EXPECT_TRUE(palette);
  EXPECT_EQ(rs.ClipMasks.back(), 0u);
  EXPECT_TRUE(shadows.Blobs().empty());
}

}  // namespace
