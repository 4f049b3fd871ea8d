// The device settings dialog: a modal dialog over a copy of the application's DeviceSettings that offers
// only what the device enumeration found. Choosing an entry in one list refills the lists below it, one
// after the other: every selection posts the list's CBN_SELCHANGE to the dialog, and its handler refills
// and selects in the next lists. On OK the copy is the choice.
//
// Lists and their item data: adapters (the AdapterRecord), device types (the DeviceTypeRecord), adapter
// format, resolution (height in the high 16 bits, width in the low 16), refresh rate, back-buffer format,
// depth-stencil format (0 for "(not used)"), multisample type, multisample quality, vertex-processing kind,
// present interval; all values as they are, formats as D3DFORMAT numbers.
#pragma once
#include <cstdint>
#include <vector>

#include "render_dx9/d3dapp.h"
#include "render_dx9/d3denum.h"
#include "platform/win/DialogProc.h"

// The dialog template and its controls.
constexpr int IDD_SELECTDEVICE = 144;
constexpr int IDC_DEVICE_COMBO = 1000;
constexpr int IDC_ADAPTER_COMBO = 1002;
constexpr int IDC_ADAPTERFORMAT_COMBO = 1003;
constexpr int IDC_RESOLUTION_COMBO = 1004;
constexpr int IDC_MULTISAMPLE_COMBO = 1005;
constexpr int IDC_REFRESHRATE_COMBO = 1006;
constexpr int IDC_BACKBUFFERFORMAT_COMBO = 1007;
constexpr int IDC_DEPTHSTENCILBUFFERFORMAT_COMBO = 1008;
constexpr int IDC_VERTEXPROCESSING_COMBO = 1009;
constexpr int IDC_PRESENTINTERVAL_COMBO = 1010;
constexpr int IDC_MULTISAMPLE_QUALITY_COMBO = 1011;
constexpr int IDC_DEVICECLIP_CHECK = 1012;
constexpr int IDC_WINDOW = 1016;
constexpr int IDC_FULLSCREEN = 1018;

// The texts the lists show for enumeration values.
const char* D3DDevTypeToString(D3DDEVTYPE type);
const char* MultisampleTypeToString(D3DMULTISAMPLE_TYPE type);
const char* VertexProcessingTypeToString(VertexProcessingKind kind);
const char* PresentIntervalToString(UINT interval);

// The in-memory template of dialog IDD_SELECTDEVICE.
const std::vector<uint8_t>& DeviceSettingsDialogTemplate();

class DeviceSettingsDialog {
 public:
  // Keeps the enumeration (not owned), copies the settings and becomes the dialog being shown.
  DeviceSettingsDialog(DeviceEnumeration* enumeration, const DeviceSettings& settings);
  ~DeviceSettingsDialog();
  DeviceSettingsDialog(const DeviceSettingsDialog&) = delete;
  DeviceSettingsDialog& operator=(const DeviceSettingsDialog&) = delete;

  // Runs the dialog: IDOK (the choice is in `settings`), IDCANCEL, or -1 when it cannot be shown.
  INT_PTR ShowDialog(HWND parent);

  // The dialog being shown (the last one constructed and not yet destroyed); null when there is none.
  static DeviceSettingsDialog* Current();

  HWND dialog = nullptr;  // while the dialog shows
  DeviceEnumeration* enumeration;
  DeviceSettings settings;

 private:
  static INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // List operations on a combo box of the dialog.
  void Add(int id, const char* text, LPARAM data);
  void SelectData(int id, LPARAM data);
  void SelectIndex(int id, int index);
  LPARAM SelectedData(int id) const;  // 0 when nothing is selected
  bool SomethingSelected(int id) const;
  int Count(int id) const;
  void Clear(int id);
  bool ContainsText(int id, const char* text) const;
  // Selects index 0 when nothing is selected and the list has entries.
  void SelectFirst(int id);
  // The list becomes one selected, disabled entry.
  void SingleEntry(int id, const char* text, LPARAM data);
  void EnableItem(int id, bool enable);

  void AdapterChanged();
  void DeviceChanged();
  void WindowedFullscreenChanged();
  void AdapterFormatChanged();
  void ResolutionChanged();
  void RefreshRateChanged();
  void BackBufferFormatChanged();
  void DepthStencilFormatChanged();
  void MultisampleTypeChanged();
  void MultisampleQualityChanged();
  void VertexProcessingChanged();
  void PresentIntervalChanged();
  void DeviceClipChanged();
};

// The handler the application installs as DeviceSettingsDialogHandler: shows the dialog over `settings`
// and, on OK, writes the choice back. False on Cancel and when the dialog cannot be shown.
bool ShowDeviceSettingsDialog(D3DApplication* app, HWND window, DeviceEnumeration* enumeration,
                              DeviceSettings* settings);
