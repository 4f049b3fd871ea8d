// Device enumeration: what the machine offers before the device is created. Every adapter with its usable
// display modes, every device type of each adapter with its capabilities, and every combination of adapter
// format, back-buffer format and windowed or full-screen use that the device type accepts, each with its
// depth-stencil formats, multisample types, vertex-processing kinds and present intervals.
//
// DeviceSettings is the configuration chosen from that list (one windowed and one full-screen block); its
// record pointers point into the enumeration and stay valid until the next Enumerate.
#pragma once
#include <vector>

#include "platform/d3d/D3D9.h"

enum VertexProcessingKind : int {
  SOFTWARE_VP = 0,
  MIXED_VP = 1,
  HARDWARE_VP = 2,
  PURE_HARDWARE_VP = 3,
};

// Device-creation behaviour flags of a kind: 0x20, 0x80, 0x40, 0x50 (hardware and pure device); 0 for any
// other value.
DWORD BehaviorFlagsOf(int kind);

// Decides whether a format combination offers a vertex-processing kind; null accepts every kind.
using ConfirmDeviceFunc = bool (*)(const D3DCAPS9* caps, VertexProcessingKind kind, D3DFORMAT adapterFormat,
                                   D3DFORMAT backBufferFormat);

// Bits per channel of the formats the enumeration weighs; 0 for every other format.
UINT ColorChannelBits(D3DFORMAT format);
UINT AlphaChannelBits(D3DFORMAT format);
UINT DepthBits(D3DFORMAT format);
UINT StencilBits(D3DFORMAT format);

// Order of display modes: width, then height, then format, then refresh rate, ascending. True when a
// comes before b.
bool CompareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b);

// A depth-stencil format and multisample type that cannot be used together.
struct DepthMultisampleConflict {
  D3DFORMAT depthStencilFormat = D3DFMT_UNKNOWN;
  D3DMULTISAMPLE_TYPE multisampleType = D3DMULTISAMPLE_NONE;
};

struct FormatCombo {
  UINT adapterOrdinal = 0;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
  bool windowed = false;
  std::vector<D3DFORMAT> depthStencilFormats;
  std::vector<D3DMULTISAMPLE_TYPE> multisampleTypes;
  std::vector<DWORD> multisampleQualities;  // parallel to multisampleTypes
  std::vector<DepthMultisampleConflict> conflicts;
  std::vector<VertexProcessingKind> vertexProcessingKinds;
  std::vector<UINT> presentIntervals;
};

struct DeviceTypeRecord {
  UINT adapterOrdinal = 0;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  D3DCAPS9 caps;
  std::vector<FormatCombo> formatCombos;
};

struct AdapterRecord {
  UINT adapterOrdinal = 0;
  D3DADAPTER_IDENTIFIER9 identifier;
  std::vector<D3DDISPLAYMODE> displayModes;  // sorted by CompareDisplayModes
  std::vector<DeviceTypeRecord> deviceTypes;
};

class DeviceEnumeration {
 public:
  // Lists adapters, modes, device types and format combinations (replacing an earlier list). The adapter
  // formats are those of the kept display modes and the desktop's own format (windows need no listed
  // mode). E_FAIL without d3d; the failure of a device query inside a combination is returned as it is.
  HRESULT Enumerate();

  IDirect3D9* d3d = nullptr;
  std::vector<AdapterRecord> adapters;
  ConfirmDeviceFunc confirmCallback = nullptr;
  int minFullscreenWidth = 640;
  int minFullscreenHeight = 480;
  int minColorChannelBits = 5;
  int minAlphaChannelBits = 0;
  int minDepthBits = 15;
  int minStencilBits = 0;
  bool usesDepthBuffer = false;
  bool usesMixedVertexProcessing = false;
  bool requiresWindowed = false;
  bool requiresFullscreen = false;
  std::vector<D3DFORMAT> allowedAdapterFormats;

 private:
  HRESULT EnumerateDeviceTypes(AdapterRecord* adapter, const std::vector<D3DFORMAT>& adapterFormats);
  HRESULT BuildCombos(DeviceTypeRecord* type, const std::vector<D3DFORMAT>& adapterFormats);
  void FindDepthStencilFormats(FormatCombo* combo);
  void FindMultisampleTypes(FormatCombo* combo);
  void FindConflicts(FormatCombo* combo);
  void FindVertexProcessingKinds(const DeviceTypeRecord& type, FormatCombo* combo);
  void FindPresentIntervals(const DeviceTypeRecord& type, FormatCombo* combo);
};

// One configuration: the records it was chosen from and the values taken from them. deviceClip, width and
// height are used by the windowed block only (the back-buffer size of the window).
struct DeviceSettingsBlock {
  AdapterRecord* adapter = nullptr;
  DeviceTypeRecord* deviceType = nullptr;
  FormatCombo* formatCombo = nullptr;
  D3DDISPLAYMODE displayMode;
  D3DFORMAT depthStencilFormat = D3DFMT_UNKNOWN;
  D3DMULTISAMPLE_TYPE firstMultisampleType = D3DMULTISAMPLE_NONE;
  D3DMULTISAMPLE_TYPE lastMultisampleType = D3DMULTISAMPLE_NONE;
  D3DMULTISAMPLE_TYPE multisampleType = D3DMULTISAMPLE_NONE;
  DWORD multisampleQuality = 0;
  VertexProcessingKind vertexProcessing = SOFTWARE_VP;
  UINT presentInterval = D3DPRESENT_INTERVAL_DEFAULT;
  bool deviceClip = false;
  int width = 0;
  int height = 0;

  UINT AdapterOrdinal() const { return adapter ? adapter->adapterOrdinal : 0; }
  D3DDEVTYPE DeviceType() const { return deviceType ? deviceType->deviceType : D3DDEVTYPE_HAL; }
  D3DFORMAT AdapterFormat() const { return formatCombo ? formatCombo->adapterFormat : displayMode.Format; }
  D3DFORMAT BackBufferFormat() const { return formatCombo ? formatCombo->backBufferFormat : D3DFMT_UNKNOWN; }
};

struct DeviceSettings {
  bool IsWindowed = true;
  DeviceSettingsBlock windowed;
  DeviceSettingsBlock fullscreen;

  // The windowed block while IsWindowed is set, else the full-screen block.
  DeviceSettingsBlock& Active() { return IsWindowed ? windowed : fullscreen; }
  const DeviceSettingsBlock& Active() const { return IsWindowed ? windowed : fullscreen; }
};
