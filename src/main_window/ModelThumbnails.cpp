// The sample-model pictures (see ModelThumbnails.h).
#include "main_window/ModelThumbnails.h"

#include <algorithm>
#include <string>
#include <vector>

#include "math/IRenderSystem.h"
#include "layers/LayersPanel.h"
#include "main_window/MainWindowShared.h"
#include "model/PolyMesh.h"
#include "platform/win/File.h"
#include "simple_widgets/PanelWidget.h"
#include "simple_widgets/TextWidget.h"
#include "main_window/FileCommands.h"
#include "main_window/ImagePlane.h"
#include "main_window/PanelRows.h"

FrameWidget* ThumbnailWindow = nullptr;
const bool kThumbnailWindowTracked = TrackWidgetPointer(ThumbnailWindow);
DynArray<int32_t> ThumbnailTextures;

namespace {

constexpr const char* kThumbnailFolder = "Textures\\thumbnails\\";
constexpr const char* kSampleFolder = "Samples\\";
constexpr int kLargestPicture = 256;
// The row of pictures takes at most this share of the viewport's width.
constexpr double kRowShare = 0.7;
constexpr int kBorder = 4;

PenInterface* Pen() { return GetPenInterface(); }

// A chosen sample is being imported (its options question may be up): an interface built anew meanwhile (a
// resized window) offers no row behind the question.
bool g_importingSample = false;

std::vector<std::string> PictureFiles() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = platform::FindFirstFile((std::string(kThumbnailFolder) + "*.dds").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (platform::FindNextFile(h, &found));
  platform::FindClose(h);
  return names;
}

// "Textures\thumbnails\head.dds" -> "head".
std::string Stem(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

void ShowModelThumbnails() {
  FreeModelThumbnails();
  if (g_importingSample) return;
  const std::vector<std::string> files = PictureFiles();
  const int n = int(files.size());
  if (n == 0) return;
  const Rct view = WidgetViewport();
  const int W = int(view.w), H = int(view.h);
  const int s = std::min(kLargestPicture, int(W * kRowShare / n));
  const int bodyW = s * n + 2 * kBorder, bodyH = s + 2 * kBorder + 1;

  const float columnX = MainColumn ? MainColumn->Rect.x : 0.0f;
  FrameWidget* window = CreateClosableFrame(
      Rct(float((W - bodyW) / 2) - columnX, float((H - bodyH) / 2), float(bodyW), float(FrameTitleHeight)),
      "SELECT_MODEL", nullptr, true);
  ThumbnailWindow = window;
  if (MainColumn)
    MainColumn->AddSubWidget(window);
  else
    AddActiveWidget(window);

  auto* body = new FrameWidget;
  body->Rect = Rct(0, float(FrameTitleHeight), float(bodyW), float(bodyH));
  window->AddSubWidget(body);

  for (int i = 0; i < n; ++i) {
    auto* picture = new DrawTexRect;
    picture->Rect = Rct(float(i * s + kBorder), float(kBorder), float(s), float(s));
    picture->AddCallback(kWidgetDraw, Callback(Pen(), &PenInterface::HighlightOnHover, 0xFFFFFFFFu, 0xFFC0C0C0u));
    picture->AddCallback(514, Callback(Pen(), &PenInterface::LoadSampleModel, i));
    const int id = IRS ? IRS->GetTextureID((std::string(kThumbnailFolder) + files[size_t(i)]).c_str()) : -1;
    picture->Textures[0] = id;
    ThumbnailTextures.Add(id);
    body->AddSubWidget(picture);
  }
}

void FreeModelThumbnails() {
  if (IRS)
    for (int32_t i = 0; i < ThumbnailTextures.GetAmount(); ++i)
      if (ThumbnailTextures[i] != -1) IRS->DeleteTexture(ThumbnailTextures[i]);
  ThumbnailTextures.Free();
  // A rebuild of the interface deletes the window with the rest of the column: touch it only while it lives.
  if (ThumbnailWindow && SeekW(ThumbnailWindow)) ThumbnailWindow->Visible = false;
}

bool PenInterface::LoadSampleModel(CallbackArg index) {
  if (index < 0 || index >= ThumbnailTextures.GetAmount() || !IRS) return true;
  if (!MayReplaceWork("SELECT_MODEL")) return true;
  const std::string path = kSampleFolder + Stem(IRS->GetTextureName(ThumbnailTextures[int32_t(index)])) + ".obj";
  FreeModelThumbnails();
  TheLayersPanel().Hide();
  g_importingSample = true;
  if (path.find("plane1x1") != std::string::npos)
    ImportImagePlane();
  else
    GetPolyMesh().ImportMesh(path.c_str());
  g_importingSample = false;
  // Cancelled or failed: still no model, so the row is offered again, as every interface built without a
  // model offers it.
  if (GetPolyMesh().Vertices.GetAmount() == 0) ShowModelThumbnails();
  return true;
}
