// The widget GUI's sprite source (WidgetSprites), served by the sprite manager: the widgets sit below this
// library and reach packages only through that small interface, which InstallSpriteManager fills.
#include "math/Vector3D.h"
#include "widgets/WidgetSprites.h"
#include "world/SpriteManager.h"

namespace {

class WidgetSpriteAdapter final : public WidgetSpriteSource {
 public:
  int GetPackageID(const char* name) override { return Manager()->GetPackageID(name); }
  int GetFrameCount(int package) override { return Manager()->GetFrameCount(package); }
  int GetFrameWidth(int package, int frame) override { return Manager()->GetFrameWidth(package, frame); }
  int GetFrameHeight(int package, int frame) override { return Manager()->GetFrameHeight(package, frame); }
  void SetColor(uint32_t argb) override { Manager()->SetColor(argb); }
  void DrawFrameAt(int package, int frame, int x, int y, float z, bool mirrored) override {
    const Vector3D at(float(x), float(y), z);
    Manager()->DrawFrameAt(package, frame, &at, mirrored, 0);
  }
  void Flush(bool withState) override { Manager()->Flush(withState); }

 private:
  static SpriteManager* Manager() { return GetSpriteManagerObject(); }
};

}  // namespace

void InstallWidgetSpriteSource() {
  static WidgetSpriteAdapter adapter;
  WidgetSprites = &adapter;
}
