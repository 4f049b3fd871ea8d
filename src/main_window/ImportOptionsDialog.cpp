#include "main_window/ImportOptionsDialog.h"

#include <initializer_list>

#include "ClassEngine/Enumerator.h"
#include "math/IRenderSystem.h"
#include "model/ModelHost.h"
#include "model/PolyMesh.h"
#include "simple_widgets/LocalText.h"
#include "ui/ModalDialog.h"

float AskAboutUV_class::AutoSmoothLimitAngle = 30.0f;

namespace {

// What the last confirmed dialog chose, offered again by the next one. The resolution is remembered only
// when the user moved it away from what was offered (0: never): otherwise each import offers what it
// proposes for its own model, and a large model's resolution is not carried over to a small one.
int32_t RememberedSizeX = 2, RememberedSizeY = 2;
float RememberedResolution = 0.0f;
// The resolution the import proposes for the model being asked about (0: none, the slider's default).
float ProposedResolution = 0.0f;

// The side of the texture size list's entry; indices outside the list (a hand-edited value) are kept inside
// 512 .. 4096.
int32_t TextureSide(int32_t index) { return 512 << (index < 0 ? 0 : index > 3 ? 3 : index); }

void FillWhenEmpty(const char* name, std::initializer_list<const char*> items) {
  Enumerator* e = EnumeratorTable::Get(name);
  if (!e || e->GetAmount() > 0) return;
  int32_t value = 0;
  for (const char* item : items) e->Add(item, value++);
}

// Makes the painted model's render textures w x h unless they are that size already; the model halves the
// size while the device cannot make them.
void ApplyRenderTextureSize(int32_t w, int32_t h) {
  PolyMesh& m = GetPolyMesh();
  const int32_t currentW = m.RenderTexW > 0 ? m.RenderTexW : 2048, currentH = m.RenderTexH > 0 ? m.RenderTexH : 2048;
  if (w == currentW && h == currentH) return;
  if (IRS) {
    if (m.NormalsRT != -1) IRS->DeleteTexture(m.NormalsRT);
    if (m.ColorsRT != -1) IRS->DeleteTexture(m.ColorsRT);
  }
  m.NormalsRT = m.ColorsRT = -1;
  m.RenderTexW = w;
  m.RenderTexH = h;
  m.CreateRenderTargets();
}

}  // namespace

void AskAboutUV_class::RegisterMembers() {
  if (!BeginRegistration()) return;
  ::RegisterMember<Delimiter>(this, &Header, "OBJ_READING_HEADER");
  RegisterSliderMember(this, &MeshResolution, "MESH_RESOLUTION", 0.3f, 20.0f, 4.0f);
  RegisterValueMember<_index>(this, &TextureSizeX, "TEXTURE_SIZE_X", EnumeratorTable::Get("TEXTURE_SIZE_ENUM"));
  RegisterValueMember<_index>(this, &TextureSizeY, "TEXTURE_SIZE_Y", EnumeratorTable::Get("TEXTURE_SIZE_ENUM"));
  RegisterValueMember<_index>(this, &UvMappingType, "UV_MAPPING_TYPE", EnumeratorTable::Get("UV_MAPPING_ENUM"));
  RegisterValueMember<_index>(this, &SmoothMethod, "SMOOTH_METHOD", EnumeratorTable::Get("SMOOTH_METHOD_ENUM"));
  RegisterValueMember<_bool>(this, &SmoothObject, "SMOOTH_OBJECT");
  RegisterValueMember<_bool>(this, &PreservePositions, "PRESERVE_POSITIONS");
  RegisterValueMember<_bool>(this, &AutoSmoothGroups, "AUTO_SMOOTH_GROUPS");
  PendingFlags().Static = 1;
  RegisterSliderMember(this, &AutoSmoothLimitAngle, "AUTO_SMOOTH_LIMIT_ANGLE", 0.0f, 180.0f, 30.0f);
}

int AskObjImportOptions(float* uvMapping, bool* smoothGroups, float* limitAngle, bool* preservePositions) {
  FillWhenEmpty("TEXTURE_SIZE_ENUM", {"512", "1024", "2048", "4096"});
  FillWhenEmpty("UV_MAPPING_ENUM", {"REMAIN_UV", "REMAIN_CLUSTERS", "FULL_UNWRAP"});
  FillWhenEmpty("SMOOTH_METHOD_ENUM", {"SUBDIVISION", "ADAPTIVE_SUBDIV"});

  AskAboutUV_class options;
  // The proposal is one of the three treatments; anything else (not a number, out of range) proposes the first.
  const float proposed = uvMapping ? *uvMapping : 0.0f;
  options.UvMappingType = proposed >= 0.0f && proposed < 3.0f ? int32_t(proposed) : 0;
  options.TextureSizeX = RememberedSizeX;
  options.TextureSizeY = RememberedSizeY;
  const float offered = RememberedResolution > 0   ? RememberedResolution
                        : ProposedResolution > 0 ? ProposedResolution
                                                 : 4.0f;
  options.MeshResolution = offered;
  const int button = ShowModalDialog(GetLocalText("REMAIN_UV_MAPPING"), GetLocalText("OBJ_READING"), {"Ok", "Cancel"},
                                     1, &options, nullptr);
  int result = -1;
  if (button == 1) {
    RememberedSizeX = options.TextureSizeX;
    RememberedSizeY = options.TextureSizeY;
    if (options.MeshResolution != offered) RememberedResolution = options.MeshResolution;
    ApplyRenderTextureSize(TextureSide(options.TextureSizeX), TextureSide(options.TextureSizeY));
    result = (options.UvMappingType + 1) + 8 * (options.SmoothObject ? 1 : 0) + 32 * options.SmoothMethod;
  }
  if (uvMapping) *uvMapping = options.MeshResolution;
  if (smoothGroups) *smoothGroups = options.AutoSmoothGroups;
  if (limitAngle) *limitAngle = AskAboutUV_class::AutoSmoothLimitAngle;
  if (preservePositions) *preservePositions = options.PreservePositions;
  return result;
}

void AskImportOptionsThroughDialog(int32_t uvDefault, ImportOptions& options) {
  float value = float(uvDefault);
  bool groups = false, preserve = false;
  float angle = 30.0f;
  ProposedResolution = options.MeshResolution;
  const int result = AskObjImportOptions(&value, &groups, &angle, &preserve);
  ProposedResolution = 0.0f;
  options.Cancel = result < 0;
  if (options.Cancel) return;
  options.UvMapping = (result & 7) - 1;
  options.SmoothObject = (result & 8) != 0;
  options.AdaptiveSubdiv = (result >> 5) == 1;
  options.MeshResolution = value;
  options.AutoSmoothGroups = groups;
  options.AutoSmoothLimitAngle = angle;
  options.PreservePositions = preserve;
}

void OfferedImportTextureSize(int32_t& w, int32_t& h) {
  w = TextureSide(RememberedSizeX);
  h = TextureSide(RememberedSizeY);
}
