/*
 * Builds the dialog template in memory, runs it modally and keeps a working copy of the settings
 * in step with the controls. The chain runs from adapter to device type, window mode, adapter
 * format and back-buffer format, which fills the depth-stencil, vertex-processing and
 * present-interval lists. Depth-stencil format leads on to multisample type and quality, and in
 * full-screen mode adapter format also leads to resolution and refresh rate. Handlers store a
 * choice in the settings before filling the lists that depend on it, so their order matters.
 * Messages reach the object through one file-wide pointer, so one dialog at a time receives them.
 */
#include "render_dx9/d3dsettings.h"

#include <cstdio>
#include <cstring>

#include "render_dx9/d3dutil.h"
#include "platform/win/DialogTemplate.h"

namespace {

// DialogProc is static and the dialog is started with an init parameter of 0, so this pointer is
// its only way to the object. The constructor sets it and the destructor clears it.
DeviceSettingsDialog* g_current = nullptr;

// Item texts are compared only when shorter than this.
constexpr int kMaxItemText = 200;

// Makes one comparable number of a size, so SelectData can find a resolution by its item data.
// 1024 by 768 gives 0x03000400: 768 is 0x300 in the high half, 1024 is 0x400 in the low half. Each
// side must fit in 16 bits, as higher bits are masked off. ResolutionChanged unpacks it.
LPARAM PackSize(UINT width, UINT height) {
  return static_cast<LPARAM>((static_cast<uint32_t>(height & 0xFFFF) << 16) | (width & 0xFFFF));
}

// Direct3D uses a rate of 0 for the adapter's default, so it gets words instead of "0 Hz"; 60
// becomes "60 Hz".
void RefreshRateText(UINT rate, char* out, size_t size) {
  if (rate == 0)
    std::snprintf(out, size, "Default Rate");
  else
    std::snprintf(out, size, "%d Hz", static_cast<int>(rate));
}

// Positions and sizes are in dialog units, not pixels, so the layout scales with the font.
// Controls with id -1 are labels and frames that no code looks up.
std::vector<uint8_t> BuildTemplate() {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  // CBS_SORT is left out, so entries stay in the order they were added and index 0 is the first
  // one the enumeration supplied. SelectFirst depends on that for its fallback.
  constexpr DWORD kCombo = kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
  constexpr DWORD kLabel = kChild | SS_LEFT;
  platform::DialogTemplateBuilder b("Display device settings",
                                    DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 300, 300, 8,
                                    "Sans");
  // Adds a label and its combo box on one line. The label sits 2 units lower to line up with the
  // text in the box, and the combo height of 100 includes the opened drop-down list.
  auto row = [&](const char* label, int id, int y) {
    b.AddItem(DLG_CLASS_STATIC, label, -1, kLabel, 14, y + 2, 84, 8);
    b.AddItem(DLG_CLASS_COMBOBOX, "", id, kCombo, 100, y, 186, 100);
  };
  b.AddItem(DLG_CLASS_BUTTON, "Adapter and device", -1, kChild | BS_GROUPBOX, 7, 7, 286, 48);
  row("Display adapter:", IDC_ADAPTER_COMBO, 18);
  row("Render device:", IDC_DEVICE_COMBO, 34);
  b.AddItem(DLG_CLASS_BUTTON, "Display mode", -1, kChild | BS_GROUPBOX, 7, 60, 286, 96);
  // WS_GROUP starts the radio group here. With BS_AUTORADIOBUTTON, checking one of the two mode
  // buttons clears the other without any code in Proc.
  b.AddItem(DLG_CLASS_BUTTON, "&Windowed", IDC_WINDOW, kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 14, 72,
            80, 12);
  b.AddItem(DLG_CLASS_BUTTON, "&Clip to the device when the window spans monitors", IDC_DEVICECLIP_CHECK,
            kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 100, 72, 186, 12);
  b.AddItem(DLG_CLASS_BUTTON, "&Full screen", IDC_FULLSCREEN, kChild | WS_TABSTOP | BS_AUTORADIOBUTTON, 14, 88, 80,
            12);
  // The radio group ends with the full-screen button.
  b.AddItem(DLG_CLASS_STATIC, "Adapter format:", -1, kLabel | WS_GROUP, 14, 106, 84, 8);
  // This row is written out instead of using the row helper because its label needs WS_GROUP,
  // which the helper does not set.
  b.AddItem(DLG_CLASS_COMBOBOX, "", IDC_ADAPTERFORMAT_COMBO, kCombo, 100, 104, 186, 100);
  row("Resolution:", IDC_RESOLUTION_COMBO, 120);
  row("Refresh rate:", IDC_REFRESHRATE_COMBO, 136);
  b.AddItem(DLG_CLASS_BUTTON, "Device settings", -1, kChild | BS_GROUPBOX, 7, 160, 286, 112);
  row("Back buffer format:", IDC_BACKBUFFERFORMAT_COMBO, 172);
  row("Depth/stencil format:", IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, 188);
  row("Multisample type:", IDC_MULTISAMPLE_COMBO, 204);
  row("Multisample quality:", IDC_MULTISAMPLE_QUALITY_COMBO, 220);
  row("Vertex processing:", IDC_VERTEXPROCESSING_COMBO, 236);
  row("Present interval:", IDC_PRESENTINTERVAL_COMBO, 252);
  b.AddItem(DLG_CLASS_BUTTON, "OK", IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 186, 279, 50, 14);
  b.AddItem(DLG_CLASS_BUTTON, "Cancel", IDCANCEL, kChild | WS_TABSTOP | BS_PUSHBUTTON, 243, 279, 50, 14);
  return b.Bytes();
}

}  // namespace

// ---- Texts ----

const char* D3DDevTypeToString(D3DDEVTYPE type) {
  switch (type) {
    case D3DDEVTYPE_HAL: return "D3DDEVTYPE_HAL";
    case D3DDEVTYPE_REF: return "D3DDEVTYPE_REF";
    case D3DDEVTYPE_SW: return "D3DDEVTYPE_SW";
    default: return "Unknown devType";
  }
}

// The table is indexed by the enumeration value itself, so its order must follow
// D3DMULTISAMPLE_TYPE: NONE is 0, NONMASKABLE is 1, and from 2 on the value equals the sample
// count, so 4 gives "D3DMULTISAMPLE_4_SAMPLES".
const char* MultisampleTypeToString(D3DMULTISAMPLE_TYPE type) {
  static const char* const kTexts[] = {
      "D3DMULTISAMPLE_NONE",        "D3DMULTISAMPLE_NONMASKABLE", "D3DMULTISAMPLE_2_SAMPLES",
      "D3DMULTISAMPLE_3_SAMPLES",   "D3DMULTISAMPLE_4_SAMPLES",   "D3DMULTISAMPLE_5_SAMPLES",
      "D3DMULTISAMPLE_6_SAMPLES",   "D3DMULTISAMPLE_7_SAMPLES",   "D3DMULTISAMPLE_8_SAMPLES",
      "D3DMULTISAMPLE_9_SAMPLES",   "D3DMULTISAMPLE_10_SAMPLES",  "D3DMULTISAMPLE_11_SAMPLES",
      "D3DMULTISAMPLE_12_SAMPLES",  "D3DMULTISAMPLE_13_SAMPLES",  "D3DMULTISAMPLE_14_SAMPLES",
      "D3DMULTISAMPLE_15_SAMPLES",  "D3DMULTISAMPLE_16_SAMPLES"};
  // The unsigned cast turns a negative value into a very large one, so the single upper-bound test
  // below rejects both ends.
  const auto index = static_cast<uint32_t>(type);
  return index < sizeof kTexts / sizeof kTexts[0] ? kTexts[index] : "Unknown Multisample Type";
}

const char* VertexProcessingTypeToString(VertexProcessingKind kind) {
  switch (kind) {
    case SOFTWARE_VP: return "Software VP";
    case MIXED_VP: return "Mixed VP";
    case HARDWARE_VP: return "Hardware VP";
    case PURE_HARDWARE_VP: return "Pure Hardware VP";
    default: return "Unknown VP";
  }
}

// A switch rather than a table, because the interval values are separate flag bits and not
// consecutive numbers.
const char* PresentIntervalToString(UINT interval) {
  switch (interval) {
    case D3DPRESENT_INTERVAL_DEFAULT: return "D3DPRESENT_INTERVAL_DEFAULT";
    case D3DPRESENT_INTERVAL_ONE: return "D3DPRESENT_INTERVAL_ONE";
    case D3DPRESENT_INTERVAL_TWO: return "D3DPRESENT_INTERVAL_TWO";
    case D3DPRESENT_INTERVAL_THREE: return "D3DPRESENT_INTERVAL_THREE";
    case D3DPRESENT_INTERVAL_FOUR: return "D3DPRESENT_INTERVAL_FOUR";
    case D3DPRESENT_INTERVAL_IMMEDIATE: return "D3DPRESENT_INTERVAL_IMMEDIATE";
    default: return "Unknown PresentInterval";
  }
}

// The bytes are built on the first call and kept for the rest of the program, so the returned
// reference stays valid.
const std::vector<uint8_t>& DeviceSettingsDialogTemplate() {
  static const std::vector<uint8_t> bytes = BuildTemplate();
  return bytes;
}

// ---- The dialog object ----

DeviceSettingsDialog::DeviceSettingsDialog(DeviceEnumeration* enumerationIn, const DeviceSettings& settingsIn)
    : enumeration(enumerationIn), settings(settingsIn) {
  g_current = this;
}

// The test keeps an older dialog from clearing the pointer after a newer one has taken it over.
DeviceSettingsDialog::~DeviceSettingsDialog() {
  if (g_current == this) g_current = nullptr;
}

DeviceSettingsDialog* DeviceSettingsDialog::Current() { return g_current; }

// Blocks until Proc ends the dialog, and returns the id given to EndDialog, IDOK or IDCANCEL. The
// object must stay alive for the whole call, since messages arrive through g_current.
INT_PTR DeviceSettingsDialog::ShowDialog(HWND parent) {
  if (!enumeration) return -1;
  const std::vector<uint8_t>& bytes = DeviceSettingsDialogTemplate();
  const INT_PTR result =
      platform::DialogBoxIndirectParam(nullptr, bytes.data(), bytes.size(), parent, &DialogProc, 0);
  // The window is gone by now, so the handle is dropped and no stale one stays behind.
  dialog = nullptr;
  return result;
}

// Returns FALSE when no object is registered, which leaves the message to the default dialog
// handling.
INT_PTR DeviceSettingsDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return g_current ? g_current->Proc(window, message, wParam, lParam) : FALSE;
}

// Returns TRUE for messages handled here and FALSE to let the dialog manager do its default work.
INT_PTR DeviceSettingsDialog::Proc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // Must come first, because the list operations below address their controls through this
      // handle.
      dialog = window;
      for (AdapterRecord& adapter : enumeration->adapters)
        Add(IDC_ADAPTER_COMBO, adapter.identifier.Description, reinterpret_cast<LPARAM>(&adapter));
      const DeviceSettingsBlock& block = settings.Active();
      // The adapter of the chosen format combination takes precedence; the block's own ordinal is
      // used when no combination has been chosen yet.
      const UINT ordinal = block.formatCombo ? block.formatCombo->adapterOrdinal : block.AdapterOrdinal();
      for (AdapterRecord& adapter : enumeration->adapters)
        if (adapter.adapterOrdinal == ordinal) {
          SelectData(IDC_ADAPTER_COMBO, reinterpret_cast<LPARAM>(&adapter));
          break;
        }
      // Does nothing if the loop above found the adapter. Otherwise it picks the first one, so
      // that the chain of list updates still starts.
      SelectFirst(IDC_ADAPTER_COMBO);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      // Both buttons end the dialog with their own id, which becomes the result of ShowDialog.
      // Nothing is copied or undone here, as the handlers have already changed the working copy.
      if (id == IDOK || id == IDCANCEL) {
        platform::EndDialog(window, id);
        return TRUE;
      }
      // Reached both by the user's choices and by the messages SelectIndex posts, so the two take
      // the same path.
      if (code == CBN_SELCHANGE) {
        switch (id) {
          case IDC_ADAPTER_COMBO: AdapterChanged(); break;
          case IDC_DEVICE_COMBO: DeviceChanged(); break;
          case IDC_ADAPTERFORMAT_COMBO: AdapterFormatChanged(); break;
          case IDC_RESOLUTION_COMBO: ResolutionChanged(); break;
          case IDC_REFRESHRATE_COMBO: RefreshRateChanged(); break;
          case IDC_BACKBUFFERFORMAT_COMBO: BackBufferFormatChanged(); break;
          case IDC_DEPTHSTENCILBUFFERFORMAT_COMBO: DepthStencilFormatChanged(); break;
          case IDC_MULTISAMPLE_COMBO: MultisampleTypeChanged(); break;
          case IDC_MULTISAMPLE_QUALITY_COMBO: MultisampleQualityChanged(); break;
          case IDC_VERTEXPROCESSING_COMBO: VertexProcessingChanged(); break;
          case IDC_PRESENTINTERVAL_COMBO: PresentIntervalChanged(); break;
          default: break;
        }
      }
      if (id == IDC_DEVICECLIP_CHECK && code == BN_CLICKED) DeviceClipChanged();
      // The auto radio button has changed its check state before this notification arrives, so the
      // handler can read the new mode from the button.
      if (id == IDC_WINDOW || id == IDC_FULLSCREEN) WindowedFullscreenChanged();
      return TRUE;
    }
    default: return FALSE;
  }
}

// ---- List operations ----

void DeviceSettingsDialog::Add(int id, const char* text, LPARAM data) {
  const LRESULT index = platform::SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (index >= 0) platform::SendDlgItemMessage(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

// Windows sends CBN_SELCHANGE for user choices but not for CB_SETCURSEL, so it is posted by hand.
// Posting instead of calling lets the current handler finish first, and the next one runs from the
// message loop and reads whatever is selected at that time.
void DeviceSettingsDialog::SelectIndex(int id, int index) {
  platform::SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  platform::PostMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(platform::GetDlgItem(dialog, id)));
}

// Selects the first entry with this item data. Without a match the selection stays as it was and
// nothing is posted, so callers follow up with SelectFirst to get a fallback.
void DeviceSettingsDialog::SelectData(int id, LPARAM data) {
  const int count = Count(id);
  for (int i = 0; i < count; ++i)
    if (platform::SendDlgItemMessage(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
      SelectIndex(id, i);
      return;
    }
}

// A result of 0 is ambiguous for lists of plain values, where 0 can be a real entry, such as
// quality 0 or the default refresh rate. Those callers check SomethingSelected first, while the
// pointer lists can test for null.
LPARAM DeviceSettingsDialog::SelectedData(int id) const {
  const LRESULT index = platform::SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
  if (index < 0) return 0;
  return platform::SendDlgItemMessage(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

bool DeviceSettingsDialog::SomethingSelected(int id) const {
  return platform::SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0) >= 0;
}

int DeviceSettingsDialog::Count(int id) const {
  return static_cast<int>(platform::SendDlgItemMessage(dialog, id, CB_GETCOUNT, 0, 0));
}

void DeviceSettingsDialog::Clear(int id) { platform::SendDlgItemMessage(dialog, id, CB_RESETCONTENT, 0, 0); }

// An exact, case-sensitive comparison used to keep duplicates out while a list is being filled.
bool DeviceSettingsDialog::ContainsText(int id, const char* text) const {
  const int count = Count(id);
  for (int i = 0; i < count; ++i) {
    const LRESULT length = platform::SendDlgItemMessage(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // The reported length leaves out the terminating zero, so at most 199 characters plus the zero
    // fit the buffer. Errors and longer items are passed over and never count as a match.
    if (length < 0 || length >= kMaxItemText) continue;
    char item[kMaxItemText];
    platform::SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    if (std::strcmp(item, text) == 0) return true;
  }
  return false;
}

// Clearing a list also clears its selection, so after a refill this acts just when SelectData
// found no match. An empty list posts nothing, and the chain stops there.
void DeviceSettingsDialog::SelectFirst(int id) {
  if (!SomethingSelected(id) && Count(id) > 0) SelectIndex(id, 0);
}

// Selecting the entry still posts the change message, so the lists that depend on this one are
// refilled even though the user cannot open it.
void DeviceSettingsDialog::SingleEntry(int id, const char* text, LPARAM data) {
  Clear(id);
  Add(id, text, data);
  SelectIndex(id, 0);
  EnableItem(id, false);
}

void DeviceSettingsDialog::EnableItem(int id, bool enable) {
  platform::EnableWindow(platform::GetDlgItem(dialog, id), enable);
}

// ---- The cascade ----

void DeviceSettingsDialog::AdapterChanged() {
  auto* adapter = reinterpret_cast<AdapterRecord*>(SelectedData(IDC_ADAPTER_COMBO));
  if (!adapter) return;
  DeviceSettingsBlock& block = settings.Active();
  block.adapter = adapter;
  // A window shares the desktop's format, so the windowed block takes over the format the chosen
  // adapter uses now. If the query fails, the former format stays. AddRef and Release hold the
  // interface for the duration of the query.
  if (settings.IsWindowed && enumeration->d3d) {
    IDirect3D9* d3d = enumeration->d3d;
    d3d->AddRef();
    D3DDISPLAYMODE desktop;
    if (SUCCEEDED(d3d->GetAdapterDisplayMode(adapter->adapterOrdinal, &desktop)))
      settings.windowed.displayMode.Format = desktop.Format;
    d3d->Release();
  }
  Clear(IDC_DEVICE_COMBO);
  for (DeviceTypeRecord& type : adapter->deviceTypes)
    Add(IDC_DEVICE_COMBO, D3DDevTypeToString(type.deviceType), reinterpret_cast<LPARAM>(&type));
  // The format combination still belongs to the previous choice, because BackBufferFormatChanged
  // replaces it later. Its device type is therefore looked for on the new adapter, so changing
  // from one adapter to another keeps HAL selected if both have it.
  const D3DDEVTYPE wanted = block.formatCombo ? block.formatCombo->deviceType : block.DeviceType();
  for (DeviceTypeRecord& type : adapter->deviceTypes)
    if (type.deviceType == wanted) {
      SelectData(IDC_DEVICE_COMBO, reinterpret_cast<LPARAM>(&type));
      break;
    }
  SelectFirst(IDC_DEVICE_COMBO);
}

// A mode button is enabled if the device type has at least one format combination for that mode.
void DeviceSettingsDialog::DeviceChanged() {
  auto* type = reinterpret_cast<DeviceTypeRecord*>(SelectedData(IDC_DEVICE_COMBO));
  if (!type) return;
  settings.Active().deviceType = type;
  bool windowedPossible = false, fullscreenPossible = false;
  for (const FormatCombo& combo : type->formatCombos) {
    if (combo.windowed)
      windowedPossible = true;
    else
      fullscreenPossible = true;
  }
  EnableItem(IDC_WINDOW, windowedPossible);
  EnableItem(IDC_FULLSCREEN, fullscreenPossible);
  // Windowed stays checked only if it was wanted and is possible. If the settings ask for a window
  // but all combinations are full-screen, Full screen is checked and the call below switches the
  // settings over.
  platform::CheckRadioButton(dialog, IDC_WINDOW, IDC_FULLSCREEN,
                             settings.IsWindowed && windowedPossible ? IDC_WINDOW : IDC_FULLSCREEN);
  // Called directly because CheckRadioButton sends no click notification.
  WindowedFullscreenChanged();
}

// Takes the mode from the radio buttons and makes that mode's settings block the active one.
// Adapter and device type are stored again because the earlier handlers may have written them to
// the other block.
void DeviceSettingsDialog::WindowedFullscreenChanged() {
  auto* adapter = reinterpret_cast<AdapterRecord*>(SelectedData(IDC_ADAPTER_COMBO));
  auto* type = reinterpret_cast<DeviceTypeRecord*>(SelectedData(IDC_DEVICE_COMBO));
  if (!adapter || !type) return;
  if (platform::IsDlgButtonChecked(dialog, IDC_WINDOW) == BST_CHECKED) {
    settings.IsWindowed = true;
    settings.windowed.adapter = adapter;
    settings.windowed.deviceType = type;
    EnableItem(IDC_DEVICECLIP_CHECK, true);
    platform::CheckDlgButton(dialog, IDC_DEVICECLIP_CHECK, settings.windowed.deviceClip ? BST_CHECKED : BST_UNCHECKED);
    // A window has no display mode of its own to choose, so format, size and rate are shown as
    // fixed, disabled entries. Their change messages still arrive: the format one continues the
    // chain, while the resolution and refresh-rate handlers return at once in windowed mode.
    const D3DDISPLAYMODE& mode = settings.windowed.displayMode;
    char text[64];
    SingleEntry(IDC_ADAPTERFORMAT_COMBO, D3DFormatName(mode.Format, true), static_cast<LPARAM>(mode.Format));
    std::snprintf(text, sizeof text, "%d by %d", static_cast<int>(mode.Width), static_cast<int>(mode.Height));
    SingleEntry(IDC_RESOLUTION_COMBO, text, PackSize(mode.Width, mode.Height));
    RefreshRateText(mode.RefreshRate, text, sizeof text);
    SingleEntry(IDC_REFRESHRATE_COMBO, text, static_cast<LPARAM>(mode.RefreshRate));
  } else {
    settings.IsWindowed = false;
    settings.fullscreen.adapter = adapter;
    settings.fullscreen.deviceType = type;
    EnableItem(IDC_DEVICECLIP_CHECK, false);
    Clear(IDC_ADAPTERFORMAT_COMBO);
    for (const FormatCombo& combo : type->formatCombos) {
      if (combo.windowed) continue;
      const char* name = D3DFormatName(combo.adapterFormat, true);
      // Several combinations can share an adapter format and differ in the back buffer, so each
      // name is added once.
      if (!ContainsText(IDC_ADAPTERFORMAT_COMBO, name))
        Add(IDC_ADAPTERFORMAT_COMBO, name, static_cast<LPARAM>(combo.adapterFormat));
    }
    SelectData(IDC_ADAPTERFORMAT_COMBO, static_cast<LPARAM>(settings.fullscreen.displayMode.Format));
    SelectFirst(IDC_ADAPTERFORMAT_COMBO);
    // Undoes the disabling that SingleEntry did in windowed mode.
    EnableItem(IDC_ADAPTERFORMAT_COMBO, true);
    EnableItem(IDC_RESOLUTION_COMBO, true);
    EnableItem(IDC_REFRESHRATE_COMBO, true);
  }
}

// Fills the back-buffer list in both modes, and the resolution list in full-screen mode only.
void DeviceSettingsDialog::AdapterFormatChanged() {
  auto* adapter = reinterpret_cast<AdapterRecord*>(SelectedData(IDC_ADAPTER_COMBO));
  auto* type = reinterpret_cast<DeviceTypeRecord*>(SelectedData(IDC_DEVICE_COMBO));
  if (!adapter || !type || !SomethingSelected(IDC_ADAPTERFORMAT_COMBO)) return;
  const auto format = static_cast<D3DFORMAT>(SelectedData(IDC_ADAPTERFORMAT_COMBO));
  char text[64];
  if (!settings.IsWindowed) {
    // Stored before the lists are filled, because the back-buffer filter below and
    // ResolutionChanged both read the format from the settings.
    settings.fullscreen.displayMode.Format = format;
    Clear(IDC_RESOLUTION_COMBO);
    for (const D3DDISPLAYMODE& mode : adapter->displayModes) {
      if (mode.Format != format) continue;
      std::snprintf(text, sizeof text, "%d by %d", static_cast<int>(mode.Width), static_cast<int>(mode.Height));
      // Modes of one size differ in refresh rate: 1024 by 768 at 60 and at 75 Hz gives one entry
      // here, and ResolutionChanged lists the two rates.
      if (!ContainsText(IDC_RESOLUTION_COMBO, text)) Add(IDC_RESOLUTION_COMBO, text, PackSize(mode.Width, mode.Height));
    }
    const D3DDISPLAYMODE& current = settings.fullscreen.displayMode;
    SelectData(IDC_RESOLUTION_COMBO, PackSize(current.Width, current.Height));
    SelectFirst(IDC_RESOLUTION_COMBO);
  }
  Clear(IDC_BACKBUFFERFORMAT_COMBO);
  const D3DFORMAT activeFormat = settings.Active().displayMode.Format;
  for (const FormatCombo& combo : type->formatCombos) {
    if (combo.windowed != settings.IsWindowed || combo.adapterFormat != activeFormat) continue;
    const char* name = D3DFormatName(combo.backBufferFormat, true);
    if (!ContainsText(IDC_BACKBUFFERFORMAT_COMBO, name))
      Add(IDC_BACKBUFFERFORMAT_COMBO, name, static_cast<LPARAM>(combo.backBufferFormat));
  }
  // Prefers X8R8G8B8 if it is offered, otherwise the first format in the list.
  SelectData(IDC_BACKBUFFERFORMAT_COMBO, static_cast<LPARAM>(D3DFMT_X8R8G8B8));
  SelectFirst(IDC_BACKBUFFERFORMAT_COMBO);

  // DeviceChanged enabled the Windowed button for any windowed combination; this narrows it to
  // those that match the windowed display format. If none does, the button is disabled and a
  // windowed choice is moved to full screen.
  bool windowedPossible = false;
  for (const FormatCombo& combo : type->formatCombos)
    if (combo.windowed && combo.adapterFormat == settings.windowed.displayMode.Format) windowedPossible = true;
  if (!windowedPossible) {
    EnableItem(IDC_WINDOW, false);
    if (settings.IsWindowed) {
      platform::CheckRadioButton(dialog, IDC_WINDOW, IDC_FULLSCREEN, IDC_FULLSCREEN);
      WindowedFullscreenChanged();
    }
  }
}

// Splits the packed size, stores it and lists the rates the adapter offers for exactly this format
// and size. For 0x03000400 the low half gives width 1024 and the high half gives height 768.
void DeviceSettingsDialog::ResolutionChanged() {
  auto* adapter = reinterpret_cast<AdapterRecord*>(SelectedData(IDC_ADAPTER_COMBO));
  if (!adapter || !SomethingSelected(IDC_RESOLUTION_COMBO) || settings.IsWindowed) return;
  const auto packed = static_cast<uint32_t>(SelectedData(IDC_RESOLUTION_COMBO));
  D3DDISPLAYMODE& current = settings.fullscreen.displayMode;
  current.Width = packed & 0xFFFF;
  current.Height = packed >> 16;
  Clear(IDC_REFRESHRATE_COMBO);
  char text[64];
  for (const D3DDISPLAYMODE& mode : adapter->displayModes) {
    if (mode.Format != current.Format || mode.Width != current.Width || mode.Height != current.Height) continue;
    RefreshRateText(mode.RefreshRate, text, sizeof text);
    if (!ContainsText(IDC_REFRESHRATE_COMBO, text))
      Add(IDC_REFRESHRATE_COMBO, text, static_cast<LPARAM>(mode.RefreshRate));
  }
  // Keeps the former rate if the new size supports it, otherwise takes the first one listed.
  SelectData(IDC_REFRESHRATE_COMBO, static_cast<LPARAM>(current.RefreshRate));
  SelectFirst(IDC_REFRESHRATE_COMBO);
}

void DeviceSettingsDialog::RefreshRateChanged() {
  if (settings.IsWindowed || !SomethingSelected(IDC_REFRESHRATE_COMBO)) return;
  settings.fullscreen.displayMode.RefreshRate = static_cast<UINT>(SelectedData(IDC_REFRESHRATE_COMBO));
}

// Finds the combination that matches mode, adapter format and back-buffer format, and fills the
// lists that depend on it. Without a match the settings and lists stay as they are.
void DeviceSettingsDialog::BackBufferFormatChanged() {
  auto* type = reinterpret_cast<DeviceTypeRecord*>(SelectedData(IDC_DEVICE_COMBO));
  if (!type || !SomethingSelected(IDC_ADAPTERFORMAT_COMBO) || !SomethingSelected(IDC_BACKBUFFERFORMAT_COMBO)) return;
  const auto adapterFormat = static_cast<D3DFORMAT>(SelectedData(IDC_ADAPTERFORMAT_COMBO));
  const auto backBufferFormat = static_cast<D3DFORMAT>(SelectedData(IDC_BACKBUFFERFORMAT_COMBO));
  FormatCombo* found = nullptr;
  for (FormatCombo& combo : type->formatCombos)
    if (combo.windowed == settings.IsWindowed && combo.adapterFormat == adapterFormat &&
        combo.backBufferFormat == backBufferFormat) {
      found = &combo;
      break;
    }
  if (!found) return;
  DeviceSettingsBlock& block = settings.Active();
  // Must be set before the depth-stencil and multisample handlers run, since they read their
  // options from it. It points into the enumeration, which has to outlive the settings that hold
  // it.
  block.formatCombo = found;

  if (enumeration->usesDepthBuffer) {
    Clear(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO);
    for (D3DFORMAT format : found->depthStencilFormats)
      Add(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, D3DFormatName(format, true), static_cast<LPARAM>(format));
    SelectData(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, static_cast<LPARAM>(block.depthStencilFormat));
    SelectFirst(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO);
  } else {
    // The placeholder is selected like a real entry, so DepthStencilFormatChanged still runs and
    // fills the multisample list.
    SingleEntry(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, "(not used)", 0);
  }

  Clear(IDC_VERTEXPROCESSING_COMBO);
  for (VertexProcessingKind kind : found->vertexProcessingKinds)
    Add(IDC_VERTEXPROCESSING_COMBO, VertexProcessingTypeToString(kind), static_cast<LPARAM>(kind));
  SelectData(IDC_VERTEXPROCESSING_COMBO, static_cast<LPARAM>(block.vertexProcessing));
  SelectFirst(IDC_VERTEXPROCESSING_COMBO);

  Clear(IDC_PRESENTINTERVAL_COMBO);
  for (UINT interval : found->presentIntervals)
    Add(IDC_PRESENTINTERVAL_COMBO, PresentIntervalToString(interval), static_cast<LPARAM>(interval));
  SelectData(IDC_PRESENTINTERVAL_COMBO, static_cast<LPARAM>(block.presentInterval));
  SelectFirst(IDC_PRESENTINTERVAL_COMBO);
}

// Offers the multisample types that can be used with the chosen depth-stencil format. If the
// conflicts pair D24S8 with 4 samples, choosing D24S8 leaves the 4-sample entry out.
void DeviceSettingsDialog::DepthStencilFormatChanged() {
  DeviceSettingsBlock& block = settings.Active();
  const FormatCombo* combo = block.formatCombo;
  if (!combo || !SomethingSelected(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO)) return;
  const auto depth = static_cast<D3DFORMAT>(SelectedData(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO));
  // Without a depth buffer the selected value is just the placeholder's 0, so the stored format is
  // left alone.
  if (enumeration->usesDepthBuffer) block.depthStencilFormat = depth;
  Clear(IDC_MULTISAMPLE_COMBO);
  for (D3DMULTISAMPLE_TYPE type : combo->multisampleTypes) {
    bool conflicting = false;
    for (const DepthMultisampleConflict& conflict : combo->conflicts)
      if (conflict.depthStencilFormat == depth && conflict.multisampleType == type) conflicting = true;
    if (!conflicting) Add(IDC_MULTISAMPLE_COMBO, MultisampleTypeToString(type), static_cast<LPARAM>(type));
  }
  SelectData(IDC_MULTISAMPLE_COMBO, static_cast<LPARAM>(block.multisampleType));
  SelectFirst(IDC_MULTISAMPLE_COMBO);
}

void DeviceSettingsDialog::MultisampleTypeChanged() {
  DeviceSettingsBlock& block = settings.Active();
  const FormatCombo* combo = block.formatCombo;
  if (!combo || !SomethingSelected(IDC_MULTISAMPLE_COMBO)) return;
  const auto type = static_cast<D3DMULTISAMPLE_TYPE>(SelectedData(IDC_MULTISAMPLE_COMBO));
  block.multisampleType = type;
  DWORD levels = 0;
  // The two vectors run in parallel: the quality count at index i belongs to the type at index i.
  // Checking both sizes keeps the index in range if one is shorter.
  for (size_t i = 0; i < combo->multisampleTypes.size() && i < combo->multisampleQualities.size(); ++i)
    if (combo->multisampleTypes[i] == type) {
      levels = combo->multisampleQualities[i];
      break;
    }
  Clear(IDC_MULTISAMPLE_QUALITY_COMBO);
  char text[16];
  // The stored number is a count of levels, so 3 levels give the choices 0, 1 and 2. A former
  // quality of 2 falls back to 0 when the new type has only 2 levels.
  for (DWORD quality = 0; quality < levels; ++quality) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(quality));
    Add(IDC_MULTISAMPLE_QUALITY_COMBO, text, static_cast<LPARAM>(quality));
  }
  SelectData(IDC_MULTISAMPLE_QUALITY_COMBO, static_cast<LPARAM>(block.multisampleQuality));
  SelectFirst(IDC_MULTISAMPLE_QUALITY_COMBO);
}

void DeviceSettingsDialog::MultisampleQualityChanged() {
  if (!SomethingSelected(IDC_MULTISAMPLE_QUALITY_COMBO)) return;
  settings.Active().multisampleQuality = static_cast<DWORD>(SelectedData(IDC_MULTISAMPLE_QUALITY_COMBO));
}

void DeviceSettingsDialog::VertexProcessingChanged() {
  if (!SomethingSelected(IDC_VERTEXPROCESSING_COMBO)) return;
  settings.Active().vertexProcessing = static_cast<VertexProcessingKind>(SelectedData(IDC_VERTEXPROCESSING_COMBO));
}

// Values go through LPARAM and back to UINT unchanged, even D3DPRESENT_INTERVAL_IMMEDIATE with its
// top bit set.
void DeviceSettingsDialog::PresentIntervalChanged() {
  if (!SomethingSelected(IDC_PRESENTINTERVAL_COMBO)) return;
  settings.Active().presentInterval = static_cast<UINT>(SelectedData(IDC_PRESENTINTERVAL_COMBO));
}

// The setting exists for windows only, so it goes to the windowed block; the check box is disabled
// in full-screen mode.
void DeviceSettingsDialog::DeviceClipChanged() {
  settings.windowed.deviceClip = platform::IsDlgButtonChecked(dialog, IDC_DEVICECLIP_CHECK) == BST_CHECKED;
}

// ---- The application's handler ----

bool ShowDeviceSettingsDialog(D3DApplication*, HWND window, DeviceEnumeration* enumeration, DeviceSettings* settings) {
  if (!enumeration || !settings) return false;
  DeviceSettingsDialog dialog(enumeration, *settings);
  if (dialog.ShowDialog(window) != IDOK) return false;
  *settings = dialog.settings;
  return true;
}
