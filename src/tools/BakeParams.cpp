/*
 * Describes the bake settings to the class engine and loads them from a preset. LoadPreset first
 * checks the enumerated texts, then loads into a scratch copy, checks the depths, and copies the
 * result into this object with AssignFrom. The normal-map convention lives outside the object in
 * AppOptions, so it is kept and put back separately when loading fails.
 */
#include "tools/BakeParams.h"

#include <cmath>
#include <cstring>

#include "ClassEngine/Enumerator.h"
#include "ClassEngine/XmlNode.h"
#include "app_options/AppOptions.h"
#include "platform/win/File.h"

namespace {

// The size members and the normal-map convention are stored as the texts of their enumerations.
struct EnumeratedTag {
  const char* tag;
  const char* enumeration;
};
// The tags must equal the names used in RegisterMembers. An enumerated member without a row here
// would skip the check in LoadPreset and take its first choice for an unknown text.
constexpr EnumeratedTag kEnumeratedTags[] = {
    {"TexSizeX", "TEXTURE_SIZE_ENUM"}, {"TexSizeY", "TEXTURE_SIZE_ENUM"}, {"NMAP_EXPORT_TYPE", "NMAPEXPORT_ENUM"}};

}  // namespace

void EnsureBakeEnumerations() {
  Enumerator* sizes = EnumeratorTable::Get("TEXTURE_SIZE_ENUM");
  // Filling an empty enumeration only keeps repeated calls from adding the choices twice. The
  // values are shifts of 512, as Width and Height use them: "2048" has value 2, and 512 << 2 =
  // 2048.
  if (sizes && sizes->GetAmount() == 0) {
    sizes->Add("512", 0);
    sizes->Add("1024", 1);
    sizes->Add("2048", 2);
    sizes->Add("4096", 3);
  }
  Enumerator* conventions = EnumeratorTable::Get("NMAPEXPORT_ENUM");
  if (conventions && conventions->GetAmount() == 0) {
    conventions->Add("NM_3DMAX", 0);
    conventions->Add("NM_MAYA", 1);
  }
}

BakeParams::BakeParams() {
  TexSizeX = TexSizeY = 1;
  InScanDepth = OutScanDepth = 12.0f;
  CreatePadding = true;
}

// One bit of each pair is set: 9 when both options are on, 6 when both are off. The masks given in
// RegisterMembers are matched against these bits.
uint32_t BakeParams::GetMemberMask() { return (UseCurrentLoPolyMesh ? 8u : 4u) + (SmoothMesh ? 1u : 2u); }

void BakeParams::RegisterMembers() {
  if (!BeginRegistration()) return;
  EnsureBakeEnumerations();
  Enumerator* sizes = EnumeratorTable::Get("TEXTURE_SIZE_ENUM");
  // The file filters are the member's extra word: constant texts.
  static char meshFilter[] = "*.obj;*.fbx;*.lwo";
  static char imageFilter[] = "save:*.tga;*.bmp;*.png";
  static char displacementFilter[] = "save:*.tif;*.tga;*.bmp;*.png";
  ::RegisterMember<Delimiter>(this, &D, "D");
  ::RegisterMember<Delimiter>(this, &D, "InputMesh");
  RegisterValueMember<_bool>(this, &UseCurrentLoPolyMesh, "UseCurrentLoPolyMesh");
  ::RegisterMember<_str>(this, &MeshName, "MeshName", meshFilter, 4);
  RegisterValueMember<_bool>(this, &UseOriginalPositions, "UseOriginalPositions", nullptr, 8);
  RegisterValueMember<_bool>(this, &SmoothMesh, "SmoothMesh");
  RegisterValueMember<_bool>(this, &PreservePositionsWhileSmoothing, "PreservePositionsWhileSmoothing", nullptr, 1);
  ::RegisterMember<Delimiter>(this, &D, "D");
  RegisterValueMember<_index>(this, &TexSizeX, "TexSizeX", sizes);
  RegisterValueMember<_index>(this, &TexSizeY, "TexSizeY", sizes);
  RegisterSliderMember(this, &InScanDepth, "InScanDepth", 0.0f, 20.0f, 6.0f);
  RegisterSliderMember(this, &OutScanDepth, "OutScanDepth", 0.0f, 20.0f, 6.0f);
  RegisterValueMember<_bool>(this, &CreatePadding, "CreatePadding");
  ::RegisterMember<Delimiter>(this, &D, "D");
  ::RegisterMember<Delimiter>(this, &D, "OutputTexture");
  ::RegisterMember<_str>(this, &ColorMap, "ColorMap", imageFilter);
  ::RegisterMember<_str>(this, &SpecMap, "SpecMap", imageFilter);
  // Flags the member registered next as static, because its address is the application option and
  // not a field of this object. The line must stay directly before that registration.
  PendingFlags().Static = 1;
  RegisterValueMember<_index>(this, &AppOptions::NMAP_EXPORT_TYPE, "NMAP_EXPORT_TYPE",
                              EnumeratorTable::Get("NMAPEXPORT_ENUM"));
  ::RegisterMember<_str>(this, &TangentNormalMap, "TangentNormalMap", imageFilter);
  RegisterValueMember<_bool>(this, &StoreSpecularToTSNM, "StoreSpecularToTSNM");
  ::RegisterMember<_str>(this, &WorldSpaceNormalMap, "WorldSpaceNormalMap", imageFilter);
  RegisterValueMember<_bool>(this, &StoreSpecularToWSNM, "StoreSpecularToWSNM");
  ::RegisterMember<_str>(this, &DisplcementMap, "DisplcementMap", displacementFilter, 1);
  ::RegisterMember<Delimiter>(this, &D, "DISP_UNAVAILABLE", nullptr, 2);
}

bool BakeParams::LoadPreset(const char* path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Any path whose attributes cannot be queried counts as missing, so the current settings stay
  // and the caller sees success.
  if (platform::GetFileAttributes(path) == INVALID_FILE_ATTRIBUTES) return true;
  XmlNode root;
  if (!root.ReadFromFile(path)) return fail(std::string(path) + ": not a readable XML file");
  EnsureBakeEnumerations();
  // The member loader maps a text outside an enumeration to its first choice without a word: such a value
  // is refused here instead.
  for (int32_t i = 0; i < root.GetNSubNodes(); ++i) {
    XmlNode* node = root.GetSubNode(i);
    for (const EnumeratedTag& t : kEnumeratedTags) {
      if (!node || std::strcmp(node->GetTag(), t.tag) != 0) continue;
      Enumerator* e = EnumeratorTable::Get(t.enumeration);
      // The value -1 stands for a text that is not among the choices.
      if (!e || e->GetValueByStr(node->GetValue()) == -1)
        return fail(std::string(path) + ": " + t.tag + " \"" + node->GetValue() + "\" is not one of its choices");
    }
  }
  // Read into a copy, so that nothing changes unless the whole file reads.
  RegisterMembers();
  BakeParams read;
  // Starting from the current settings instead of the defaults lets an element absent from the
  // file keep its present value.
  read.AssignFrom(*this);
  // Load writes this option straight into AppOptions, past the scratch copy, so its old value is
  // needed to undo a failed load.
  const int32_t convention = AppOptions::NMAP_EXPORT_TYPE;
  LoadErrors errors;
  const bool loaded = read.Load(&root, AsData(&read), &errors, nullptr);
  const float depths[2] = {read.InScanDepth, read.OutScanDepth};
  bool depthsOk = true;
  // Zero is accepted, and the slider's upper end of 20 is not checked here.
  for (float d : depths) depthsOk = depthsOk && std::isfinite(d) && d >= 0.0f;
  if (!loaded || !depthsOk) {
    AppOptions::NMAP_EXPORT_TYPE = convention;
    std::string why = std::string(path) + ": ";
    if (!loaded)
      why += errors.Text.buf && *errors.Text.buf ? errors.Text.buf : "an element or value could not be read";
    else
      why += "a scan depth is negative or not a number";
    return fail(why);
  }
  AssignFrom(read);
  return true;
}

// LoadPreset depends on this list twice, to seed the scratch copy and to take over its result. A
// new setting must be added here, or a loaded value for it would be lost without an error.
void BakeParams::AssignFrom(const BakeParams& o) {
  UseCurrentLoPolyMesh = o.UseCurrentLoPolyMesh;
  MeshName = o.MeshName;
  UseOriginalPositions = o.UseOriginalPositions;
  SmoothMesh = o.SmoothMesh;
  PreservePositionsWhileSmoothing = o.PreservePositionsWhileSmoothing;
  TexSizeX = o.TexSizeX;
  TexSizeY = o.TexSizeY;
  InScanDepth = o.InScanDepth;
  OutScanDepth = o.OutScanDepth;
  CreatePadding = o.CreatePadding;
  ColorMap = o.ColorMap;
  SpecMap = o.SpecMap;
  TangentNormalMap = o.TangentNormalMap;
  StoreSpecularToTSNM = o.StoreSpecularToTSNM;
  WorldSpaceNormalMap = o.WorldSpaceNormalMap;
  StoreSpecularToWSNM = o.StoreSpecularToWSNM;
  DisplcementMap = o.DisplcementMap;
}
