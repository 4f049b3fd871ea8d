// TerrainEditor: an editor node for the ground, a HUD dialog whose members (shown in the object inspector)
// are the parameters of a terrain brush and of a procedural ground. It follows the mouse over the ground
// with an outline of the brush (a circle or a turned square laid on the ground) and, in "Objects" mode, a
// left click scatters instances of the template models kept under its child group "ObjectTypes" over the
// square under the brush; it draws the scattered instances itself. It reaches the ground only through
// ActiveTerrain; without one it draws nothing, picks nothing and scatters nothing.
//
// Of the ground commands only "DisturbPerlin" acts (the terrain rebuilds everything); the Perlin, height
// and decay parameters and the "Texture", "Facture" and "Trees" modes are stored and shown only. In
// "Height" mode the buttons set a raise (+10) or lower (-10) rate that nothing reads yet.
//
// Input (every handler answers false, not handled; Alt held blocks both buttons): the left button, the
// mouse movement and the left release through Dialog's handlers; the right button's press and release and
// the wheel through the three operations the editor adds, which its input-dispatch entry points call.
// The brush outline and one click's scatter are bounded for huge radii (see kMaxBrushSteps,
// kMaxScatterPerClick). Scattered instances live as long as the node and are not saved.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/kTypeTraits.h"
#include "math/Matrix4D.h"
#include "hud/HudNode.h"

enum class BrushForm : int32_t { Square = 1, Round = 2 };
enum class TerrainEditMode : int32_t { Unknown = 0, Height = 1, Texture = 2, Facture = 3, Trees = 4, Objects = 5 };

// Type names "enum_BrushForm" and "enum_TerrainEditMode".
template <>
struct EnumTraits<BrushForm> {
  static const char* DisplayName() { return "BrushForm"; }
  static void Fill(EnumValueTable& table);
};
template <>
struct EnumTraits<TerrainEditMode> {
  static const char* DisplayName() { return "TerrainEditMode"; }
  static void Fill(EnumValueTable& table);
};

// Like every enumeration's value traits, except that a text is read only as a name of the table (any
// letter case): a number or an unknown name is refused and leaves the value unchanged.
template <class E>
struct NamedOnlyEnumTraits {
  static const char* TypeName() {
    static const std::string name = std::string("enum_") + EnumTraits<E>::DisplayName();
    return name.c_str();
  }
  static int32_t TypeCode() {
    static const int32_t code = NextRuntimeTypeCode();
    return code;
  }
  static bool ToString(const E& v, char* buffer, int32_t size) {
    return GetEnumValueTable<E>().ValueToName(static_cast<int32_t>(v), buffer, size);
  }
  static bool FromString(E& v, const char* text) {
    const EnumValueTable& t = GetEnumValueTable<E>();
    if (!text) return false;
    for (int32_t i = 0; i < t.GetNValues(); ++i)
      if (EqualsIgnoringCase(t.GetName(i), text)) {
        v = static_cast<E>(t.GetValue(i));
        return true;
      }
    return false;
  }
  static bool Increment(E& v) { return Step(v, true); }
  static bool Decrement(E& v) { return Step(v, false); }

 private:
  static bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
      if (Lower(*a) != Lower(*b)) return false;
    return *a == *b;
  }
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
  static bool Step(E& v, bool up) {
    int32_t n = static_cast<int32_t>(v);
    const EnumValueTable& t = GetEnumValueTable<E>();
    if (!(up ? t.NextValue(&n) : t.PrevValue(&n))) return false;
    v = static_cast<E>(n);
    return true;
  }
};
template <>
struct ValueTraits<BrushForm> : NamedOnlyEnumTraits<BrushForm> {};
template <>
struct ValueTraits<TerrainEditMode> : NamedOnlyEnumTraits<TerrainEditMode> {};

class TerrainEditor : public Dialog {
 public:
  // The largest number of steps along a side of the square outline: radii up to half of it draw one step
  // per world unit, larger ones longer steps, so a huge radius still ends.
  static constexpr int32_t kMaxBrushSteps = 8192;
  // The most instances one click scatters (R * R / 10000 reaches it at a radius of about 3162).
  static constexpr int32_t kMaxScatterPerClick = 1000;

  struct PlacedObject {
    Matrix4D world;
    int32_t templateIndex = 0;
  };

  TerrainEditor();
  ~TerrainEditor() override;
  // Dialog's members, then the class name and the editor's own members and commands.
  void Expose(PropertyMap* map) override;
  const char* GetClassName() const override { return "TerrainEditor"; }
  uint32_t GetClassID() const override { return MakeClassTag("TERG"); }
  // Finds or makes the "ObjectTypes" group, then (with a ground) the brush and the placed instances.
  void Render() override;

  bool OnLButtonDown(int x, int y) override;
  bool OnMouseMove(int x, int y, int state) override;
  bool OnLButtonUp(int x, int y) override;
  // The second button's press and release, and the wheel (delta in wheel units, 120 a notch).
  virtual bool OnSecondButtonDown(int x, int y);
  virtual bool OnSecondButtonUp(int x, int y);
  virtual bool OnWheel(int delta);

  // The input entry points of a HUD control, routed to the handlers above.
  bool mouse_lb_down(int x, int y) override { return OnLButtonDown(x, y); }
  bool mouse_move(int x, int y, int state) override { return OnMouseMove(x, y, state); }
  bool mouse_lb_up(int x, int y) override { return OnLButtonUp(x, y); }
  bool mouse_rb_down(int x, int y) override { return OnSecondButtonDown(x, y); }
  bool mouse_rb_up(int x, int y) override { return OnSecondButtonUp(x, y); }
  bool mouse_wheel(int delta) override { return OnWheel(delta); }

  // The terrain rebuilds its bounds, geometry and surfaces everywhere.
  void DisturbPerlin();
  void ResetGround() {}
  void FlattenValleys() {}
  void AccentSlopes() {}

  void DrawBrush();
  // Scatters instances of the templates over the square under the brush: one per started 10000 square
  // units of R * R (i = 0, 1, ... while i < R * R / 10000), none when R * R / 10000 is below 1.
  void Scatter();

  float PerlinShiftX = 17.0f;
  float PerlinShiftY = 80.0f;
  float PerlinScaleX = 0.001f;
  float PerlinScaleY = 0.001f;
  float HeightShift = 0.0f;
  float HeightScale = 300.0f;
  float ZeroGroundLevel = 0.0f;
  TerrainEditMode EditMode = TerrainEditMode::Trees;
  float BrushRadius = 500.0f;
  uint32_t BrushColor = 0xFFFF3333;
  ::BrushForm BrushForm = ::BrushForm::Square;
  float BrushDecay = 0.01f;
  float BrushRotation = 0.0f;
  float BrushPosX = 0.0f, BrushPosY = 0.0f, BrushPosZ = 0.0f;
  bool BrushOnGround = false;
  float HeightRate = 0.0f;
  SNode* ObjectTypes = nullptr;
  std::vector<PlacedObject> PlacedObjects;
};
