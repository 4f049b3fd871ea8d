// Pens edited in the image editor; see PenConnector.h.
#include "pens/PenConnector.h"

#include <cstring>
#include <string>
#include <vector>

#include "math/IRenderSystem.h"
#include "export/ExchangeFile.h"
#include "imagefiles/psd_Image.h"
#include "tool_framework/PenImage.h"
#include "platform/win/Path.h"
#include "tool_framework/ItemFolders.h"
#include "pens/PenLists.h"
#include "tool_framework/PenState.h"

namespace {

// The pen, freed and loaded again from its (rewritten) file.
void Reload(BasicPenShape* pen) {
  pen->FreeImage();
  pen->LoadImage();
}

// A pattern pen of the lists that uses the pen file: reloaded, its previews dropped.
void RefreshIfUsing(BasicPenShape* shape, const char* penFile) {
  auto* pen = dynamic_cast<PatternPen*>(shape);
  if (!pen || std::strcmp(pen->Image.FileName.c_str(), penFile) != 0) return;
  Reload(pen);
  for (int* id : {&pen->ReliefPreviewID, &pen->ColorPreviewID}) {
    if (*id != -1 && IRS) IRS->DeleteTexture(*id);
    *id = -1;
  }
}

// The whole file checked before LoadPsd takes anything of it: readable to its end, RGB of 8 bits, the
// four pen layers present and the colour layer with its transparency. The size is the file's own (an
// edited pen may have been resized); a file that cannot even be read fails the check with its message.
bool ExchangeFileIsWhole(const char* path, int width, int height) {
  psd_Image probe;
  if (probe.Read(path)) {
    width = probe.width;
    height = probe.height;
  }
  ExchangeFile file;
  return file.Read(path, width, height, {"EraseMask", "Specular", "HeightMap", "Color"},
                   {"EraseMask", "Specular", "HeightMap"});
}

}  // namespace

void PenConnector::OnFileChanged() {
  PenImage image;
  image.Load(penFile.c_str());
  const std::string psd = platform::ResolvePath(fileName.c_str());
  if (ExchangeFileIsWhole(psd.c_str(), image.Width, image.Height)) image.LoadPsd(psd.c_str());
  // A rejected PSD leaves what the pen file held, written back unchanged; no texels, no file.
  image.SaveMclp(penFile.c_str());

  if (BasicPenShape* strip = GetBoundCurrentStrip()) Reload(strip);
  if (BasicPenShape* pen = GetBoundCurrentPen()) Reload(pen);
  for (int i = 0; i < PenList.GetAmount(); ++i)
    if (PenList[i]) RefreshIfUsing(PenList[i], penFile.c_str());
  const int32_t strips = StripListSize();
  for (int32_t i = 0; i < strips; ++i)
    if (BasicPenShape* strip = StripListEntry(i)) RefreshIfUsing(strip, penFile.c_str());
}

bool EditPenInImageEditor(BasicPenShape* shape) {
  auto* pen = dynamic_cast<PatternPen*>(shape);
  if (!pen) return false;
  pen->LoadImage();
  if (!pen->Image.SavePsd(kPenExchangeFile)) return false;
  auto* connector = new PenConnector;
  connector->penFile = pen->Image.FileName.c_str();
  OpenInPsdEditor(kPenLinkId, connector, kPenExchangeFile);
  return true;
}
