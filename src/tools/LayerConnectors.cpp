// Layers through the image editor; see LayerConnectors.h.
#include "tools/LayerConnectors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine_base/kLog.h"
#include "math/IRenderSystem.h"
#include "export/ExchangeFile.h"
#include "export/ExportDriver.h"
#include "export/LayerImages.h"
#include "imagefiles/psd_Image.h"
#include "math/Rct.h"
#include "model/ModelDescriptions.h"
#include "model/PolyMesh.h"
#include "platform/win/File.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "tool_framework/RegionApplication.h"

namespace {

// The blend mode index a file written with this colour operation carries back unchanged.
int32_t BlendInFile(int32_t colorOp) { return psd_BlendModeFromKey(psd_BlendKeyFromMode(colorOp)); }

// The exchange file's path, with "Temp" made when missing.
std::string PrepareExchangeFile(const char* relativeName) {
  const std::string folder = LinkedFilePath("Temp");
  platform::CreateDirectory(platform::ResolvePath(folder).c_str());
  return LinkedFilePath(relativeName);
}

// Adds a PSD layer from an exchange image and, unless `guide`, a LayerData entry that takes the image.
bool AddLayer(psd_Image& psd, ClassArray<LayerData>& entries, const OneLayerInfo& layer, uint32_t* image) {
  if (!image || !psd.AddLayerFromArgb(image, layer.Name.c_str())) {
    delete[] image;
    return false;
  }
  psd.GetLayer(psd.layers.GetAmount() - 1)->blendMode = layer.ColorOp;
  auto* entry = new LayerData;
  entry->Name = layer.Name.c_str();
  entry->LayerID = layer.LayerID;
  entry->Image = image;
  entry->SentBlend = BlendInFile(layer.ColorOp);
  entries.Add(entry);
  return true;
}

bool WriteExchange(const psd_Image& psd, const std::string& path) {
  if (psd.Write(platform::ResolvePath(path).c_str())) return true;
  Logger::Warning("The exchange file %s could not be written; the image editor is not started", path.c_str());
  return false;
}

// Texture-space export of every layer (layerId < 0) or of one layer under the wireframe guide.
void ExportTextureLayers(int32_t layerId, int32_t linkId) {
  PolyMesh& m = GetPolyMesh();
  psd_Image psd;
  psd.width = m.RenderTexW;
  psd.height = m.RenderTexH;
  if (psd.width <= 0 || psd.height <= 0) return;
  auto connector = std::make_unique<LayersConnector>();
  connector->Width = psd.width;
  connector->Height = psd.height;
  if (layerId >= 0) {
    std::unique_ptr<uint32_t[]> wire(BuildWireframeImage());
    if (!wire) {
      platform::MessageBox("Not enough memory!", "Critical error!", MB_OK);
      return;
    }
    if (!psd.AddLayerFromArgb(wire.get(), "Wireframe")) return;
  }
  for (int32_t i = 0; i < m.Layers.GetAmount(); ++i) {
    const OneLayerInfo* L = m.Layers[i];
    if (!L || (layerId >= 0 && L->LayerID != layerId)) continue;
    AddLayer(psd, connector->Layers, *L, RenderLayerColor(m, L->LayerID, UseSourceUV));
  }
  const std::string path = PrepareExchangeFile(kLayersExchangeFile);
  if (!WriteExchange(psd, path)) return;
  OpenInPsdEditor(linkId, connector.release(), kLayersExchangeFile);
}

// The entry a PSD layer goes to: the last exported layer of its name; a new name makes a new model layer
// once, remembered by the connector (with no image: every pixel of the first read is taken). Null when the
// model can take no new layer: that layer of the file is left out.
LayerData* EntryFor(ClassArray<LayerData>& entries, PolyMesh& m, const std::string& name) {
  LayerData* found = nullptr;
  for (int32_t i = 0; i < entries.GetAmount(); ++i)
    if (entries[i] && name == entries[i]->Name.c_str()) found = entries[i];
  if (found) return found;
  const int32_t id = m.NewLayer(false);
  if (id < 0) return nullptr;
  OneLayerInfo* info = m.FindOrAddLayer(id);
  if (info) info->Name = name.c_str();
  auto* entry = new LayerData;
  entry->Name = name.c_str();
  entry->LayerID = id;
  entry->SentBlend = BlendInFile(info ? info->ColorOp : 0);
  entries.Add(entry);
  return entry;
}

// Backs up every face of the model for the layer (a read-back may give any face a record of it), so that
// the whole read-back is one surface undo step.
void BackUpLayer(PolyMesh& m, int32_t layerId) {
  const int32_t current = m.CurrentLayerID;
  m.CurrentLayerID = layerId;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) m.TouchFaceLayer(f);
  m.CurrentLayerID = current;
}

// The blend operation follows the file only where the user changed the layer's mode there.
void TakeBlend(PolyMesh& m, LayerData& entry, int32_t fileBlend) {
  if (fileBlend == entry.SentBlend) return;
  if (OneLayerInfo* info = m.FindOrAddLayer(entry.LayerID)) info->ColorOp = fileBlend;
  entry.SentBlend = fileBlend;
}

// The pixels read for a layer that had no reference image become its reference.
void KeepAsReference(LayerData& entry, const std::vector<uint32_t>& pixels) {
  if (entry.Image) return;
  entry.Image = new (std::nothrow) uint32_t[pixels.size()];
  if (entry.Image) std::copy(pixels.begin(), pixels.end(), entry.Image);
}

}  // namespace

int32_t IntMin(int32_t a, int32_t b) { return a < b ? a : b; }

bool ImagesEqual(const uint32_t* a, const uint32_t* b, int32_t count) {
  if (!a || !b) return a == b;
  for (int32_t i = 0; i < count; ++i) {
    if (a[i] < 0x01000000u && b[i] < 0x01000000u) continue;
    if (a[i] != b[i]) return false;
  }
  return true;
}

void DrawLineClipped(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float /*width*/, uint32_t colour, uint32_t* pixels,
                     int32_t stride, int32_t clipX0, int32_t clipY0, int32_t clipX1, int32_t clipY1) {
  if (!pixels) return;
  const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  for (int64_t i = 0; i <= steps; ++i) {
    const int64_t x = steps ? x0 + dx * i / steps : x0;
    const int64_t y = steps ? y0 + dy * i / steps : y0;
    if (x < clipX0 || x >= clipX1 || y < clipY0 || y >= clipY1) continue;
    pixels[y * stride + x] = colour;
  }
}

uint32_t* BuildWireframeImage() {
  PolyMesh& m = GetPolyMesh();
  const int32_t w = m.RenderTexW, h = m.RenderTexH;
  if (w <= 0 || h <= 0) return nullptr;
  auto* image = new (std::nothrow) uint32_t[size_t(w) * size_t(h)]();
  if (!image) return nullptr;
  for (int32_t f = 0; f < m.FaceRecords.GetAmount(); ++f) {
    const int32_t n = m.CountFaceEntries(f);
    int32_t px = 0, py = 0;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t c = m.FaceEntry(f, k);
      if (c < 0 || c >= m.Corners.GetAmount()) break;
      const CornerUV uv = m.Corners.UVOf(c, UseSourceUV);
      const float u = uv.U, v = uv.V;
      const int32_t x = int32_t(float(w) * u), y = int32_t(float(h) * (1.0f - v));
      if (k > 0) DrawLineClipped(px, py, x, y, 2.0f, 0xFF808080u, image, w, 0, 0, w, h);
      px = x;
      py = y;
    }
  }
  return image;
}

void ExportAllLayersToEditor() { ExportTextureLayers(-1, kLayersLinkId); }

void ExportCurrentLayerToEditor(int32_t layerId) { ExportTextureLayers(layerId < 0 ? 0 : layerId, kCurrentLayerLinkId); }

void ExportProjectionToEditor() {
  PolyMesh& m = GetPolyMesh();
  if (!IRS) return;
  Rct viewport;
  IRS->GetViewport(&viewport);
  const int32_t w = int32_t(viewport.w), h = int32_t(viewport.h);
  if (w <= 0 || h <= 0) return;
  auto connector = std::make_unique<LayersZConnector>();
  connector->Width = w;
  connector->Height = h;
  connector->ViewProj = IRS->GetWorldViewProjTM();
  TexelMap map;
  BuildTexelMap(m, map, w, h);
  psd_Image psd;
  psd.width = w;
  psd.height = h;
  for (int32_t i = 0; i < m.Layers.GetAmount(); ++i) {
    const OneLayerInfo* L = m.Layers[i];
    if (L) AddLayer(psd, connector->Layers, *L, GetLayerImage(m, map, L->LayerID));
  }
  std::unique_ptr<uint32_t[]> light(GetLightmapImage(m, map));
  if (light && psd.AddLayerFromArgb(light.get(), "Lightmap")) {
    psd_Layer* L = psd.GetLayer(psd.layers.GetAmount() - 1);
    L->blendMode = 2;
    L->locked = 1;
  }
  light.reset();
  connector->Depth = map.depth;
  map.depth = nullptr;
  map.Clear();
  const std::string path = PrepareExchangeFile(kLayersDepthExchangeFile);
  if (!WriteExchange(psd, path)) return;
  OpenInPsdEditor(kLayersDepthLinkId, connector.release(), kLayersDepthExchangeFile);
}

void LayersConnector::OnFileChanged() {
  ExchangeFile file;
  const std::string path = platform::ResolvePath(fileName.c_str());
  // Layers deleted in the editor are no error: they change nothing.
  if (!file.Read(path.c_str(), Width, Height, {}, {"Wireframe"})) return;
  PolyMesh& m = GetPolyMesh();
  std::vector<LayerData*> targets;
  for (const ExchangeLayer& layer : file.layers) targets.push_back(EntryFor(Layers, m, layer.name));
  CommitTouchedVertices();
  for (LayerData* entry : targets)
    if (entry) BackUpLayer(m, entry->LayerID);
  for (size_t i = 0; i < file.layers.size(); ++i) {
    if (!targets[i]) continue;
    const ExchangeLayer& layer = file.layers[i];
    LayerData& entry = *targets[i];
    LoadLayerColor(m, entry.LayerID, UseSourceUV, layer.pixels.data(), file.width, file.height, entry.Image);
    TakeBlend(m, entry, layer.blendMode);
    KeepAsReference(entry, layer.pixels);
  }
  m.PushSurfaceUndo();
}

void LayersZConnector::OnFileChanged() {
  ExchangeFile file;
  const std::string path = platform::ResolvePath(fileName.c_str());
  if (!Depth || !file.Read(path.c_str(), Width, Height, {}, {"Lightmap"})) return;
  PolyMesh& m = GetPolyMesh();
  std::vector<LayerData*> targets;
  for (const ExchangeLayer& layer : file.layers) {
    LayerData* entry = EntryFor(Layers, m, layer.name);
    const bool changed = entry && (!entry->Image || !ImagesEqual(layer.pixels.data(), entry->Image, Width * Height));
    targets.push_back(changed ? entry : nullptr);
  }
  CommitTouchedVertices();
  for (LayerData* entry : targets)
    if (entry) BackUpLayer(m, entry->LayerID);
  for (size_t i = 0; i < file.layers.size(); ++i) {
    if (!targets[i]) continue;
    const ExchangeLayer& layer = file.layers[i];
    LayerData& entry = *targets[i];
    LayerDepthSource source;
    source.layerId = entry.LayerID;
    source.width = Width;
    source.height = Height;
    source.viewProj = ViewProj;
    source.depth = Depth;
    source.newImage = layer.pixels.data();
    source.oldImage = entry.Image;
    source.imageWidth = file.width;
    source.imageHeight = file.height;
    LoadLayerDepth(m, source);
    TakeBlend(m, entry, layer.blendMode);
    KeepAsReference(entry, layer.pixels);
  }
  m.PushSurfaceUndo();
}
