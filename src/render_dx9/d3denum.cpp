// Device enumeration and the choice of the windowed and full-screen configurations.
#include "render_dx9/d3denum.h"

#include <algorithm>

#include "render_dx9/d3dapp.h"

// Asks Direct3D 9 what each adapter and device type accepts, keeps the answers as nested records,
// and chooses one windowed and one full-screen configuration from them. Enumerate works from the
// top down: display modes, then device types, then BuildCombos, whose Find helpers fill the lists
// of one combination at a time. Candidates lacking a list they need are dropped there, which lets
// the two Pick methods take the front of those lists unchecked. List order is also preference
// order, so reordering a format or kind table changes which configuration is picked. The Pick
// methods need a finished enumeration and store pointers into its records.
DWORD BehaviorFlagsOf(int kind) {
  switch (kind) {
    case SOFTWARE_VP: return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    case MIXED_VP: return D3DCREATE_MIXED_VERTEXPROCESSING;
    case HARDWARE_VP: return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    case PURE_HARDWARE_VP: return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    default: return 0;
  }
}

// Formats with unequal channels report the narrowest one, so a minimum holds for red, green and
// blue alike: R5G6B5 gives 5 and R3G3B2 gives 2.
UINT ColorChannelBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return 5;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return 4;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2: return 2;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: return 10;
    default: return 0;
  }
}

// X formats fall through to 0 because their spare bits hold no alpha; they pass only while the
// required minimum is 0.
UINT AlphaChannelBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8R3G3B2: return 8;
    case D3DFMT_A1R5G5B5: return 1;
    case D3DFMT_A4R4G4B4: return 4;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: return 2;
    default: return 0;
  }
}

UINT DepthBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D32: return 32;
    case D3DFMT_D15S1: return 15;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: return 24;
    case D3DFMT_D16: return 16;
    default: return 0;
  }
}

UINT StencilBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D15S1: return 1;
    case D3DFMT_D24S8: return 8;
    case D3DFMT_D24X4S4: return 4;
    default: return 0;
  }
}

// std::sort needs a strict ordering, so two equal modes must compare false in both directions; the
// final less-than on the refresh rate ensures that. Formats are ordered by their numeric enum
// value, not by depth.
bool CompareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
  if (a.Width != b.Width) return a.Width < b.Width;
  if (a.Height != b.Height) return a.Height < b.Height;
  if (a.Format != b.Format) return a.Format < b.Format;
  return a.RefreshRate < b.RefreshRate;
}

// The old list goes before the first check, so a run without d3d leaves it empty rather than
// stale. Pointers taken from the earlier records dangle from here on.
HRESULT DeviceEnumeration::Enumerate() {
  adapters.clear();
  if (!d3d) return E_FAIL;
  // Set afresh on each run, replacing whatever the member held. The order carries through to the
  // combinations, so 32-bit X8R8G8B8 is tried first.
  allowedAdapterFormats = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};

  const UINT adapterCount = d3d->GetAdapterCount();
  for (UINT ordinal = 0; ordinal < adapterCount; ++ordinal) {
    AdapterRecord adapter;
    adapter.adapterOrdinal = ordinal;
    d3d->GetAdapterIdentifier(ordinal, 0, &adapter.identifier);

    std::vector<D3DFORMAT> adapterFormats;
    for (D3DFORMAT format : allowedAdapterFormats) {
      const UINT modeCount = d3d->GetAdapterModeCount(ordinal, format);
      for (UINT m = 0; m < modeCount; ++m) {
        D3DDISPLAYMODE mode;
        if (FAILED(d3d->EnumAdapterModes(ordinal, format, m, &mode))) continue;
        // The casts keep the comparison signed, matching the int limits. With the defaults a
        // 640x400 mode is dropped for its height, while a 640x480 R5G6B5 mode stays, since its 5
        // bits just meet the minimum.
        if (static_cast<int>(mode.Width) < minFullscreenWidth || static_cast<int>(mode.Height) < minFullscreenHeight ||
            static_cast<int>(ColorChannelBits(mode.Format)) < minColorChannelBits)
          continue;
        adapter.displayModes.push_back(mode);
        // Each format is entered once, however many modes share it; a duplicate would make
        // BuildCombos produce the same combinations again.
        if (std::find(adapterFormats.begin(), adapterFormats.end(), mode.Format) == adapterFormats.end())
          adapterFormats.push_back(mode.Format);
      }
    }
    // Modes were gathered format by format, so they are sorted only once all are in.
    // PickFullscreenSettings relies on this order: its fallback, the first mode of a format, is
    // thereby the smallest.
    std::sort(adapter.displayModes.begin(), adapter.displayModes.end(), CompareDisplayModes);
    // A window shows on the desktop whatever full-screen modes the display lists (a display may list none
    // large enough): the desktop's own format is always an adapter format.
    D3DDISPLAYMODE desktop;
    // The success test comes first so that desktop is not read after a failed query. A format
    // added here goes last and brings no entry into displayModes, so an adapter can have
    // combinations for a format without a listed mode.
    if (SUCCEEDED(d3d->GetAdapterDisplayMode(ordinal, &desktop)) &&
        std::find(allowedAdapterFormats.begin(), allowedAdapterFormats.end(), desktop.Format) !=
            allowedAdapterFormats.end() &&
        std::find(adapterFormats.begin(), adapterFormats.end(), desktop.Format) == adapterFormats.end())
      adapterFormats.push_back(desktop.Format);

    HRESULT hr = EnumerateDeviceTypes(&adapter, adapterFormats);
    if (FAILED(hr)) return hr;
    // An adapter without a usable device type is left out, so a position in adapters can differ
    // from the Direct3D ordinal. Use adapterOrdinal for device calls.
    if (!adapter.deviceTypes.empty()) adapters.push_back(std::move(adapter));
  }
  return S_OK;
}

HRESULT DeviceEnumeration::EnumerateDeviceTypes(AdapterRecord* adapter, const std::vector<D3DFORMAT>& adapterFormats) {
  // Hardware comes first, so on each adapter its combinations are met before those of the software
  // and reference devices.
  static constexpr D3DDEVTYPE kTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};
  for (D3DDEVTYPE t : kTypes) {
    DeviceTypeRecord type;
    type.adapterOrdinal = adapter->adapterOrdinal;
    type.deviceType = t;
    // A device type whose capabilities cannot be read is passed over without ending the
    // enumeration.
    if (FAILED(d3d->GetDeviceCaps(adapter->adapterOrdinal, t, &type.caps))) continue;
    HRESULT hr = BuildCombos(&type, adapterFormats);
    if (FAILED(hr)) return hr;
    if (!type.formatCombos.empty()) adapter->deviceTypes.push_back(std::move(type));
  }
  return S_OK;
}

// Tries six back-buffer formats, each full screen and windowed, for every adapter format: at most
// 12 combinations per adapter format. A refused check drops only that candidate. If
// requiresWindowed and requiresFullscreen are both set, nothing is produced.
HRESULT DeviceEnumeration::BuildCombos(DeviceTypeRecord* type, const std::vector<D3DFORMAT>& adapterFormats) {
  static constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8,    D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                                     D3DFMT_R5G6B5,      D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
  for (D3DFORMAT adapterFormat : adapterFormats) {
    for (D3DFORMAT backBufferFormat : kBackBufferFormats) {
      if (static_cast<int>(AlphaChannelBits(backBufferFormat)) < minAlphaChannelBits) continue;
      for (int pass = 0; pass < 2; ++pass) {
        const bool isWindowed = pass == 1;
        if (!isWindowed && requiresWindowed) continue;
        if (isWindowed && requiresFullscreen) continue;
        if (FAILED(d3d->CheckDeviceType(type->adapterOrdinal, type->deviceType, adapterFormat, backBufferFormat,
                                        isWindowed ? TRUE : FALSE)))
          continue;
        FormatCombo combo;
        combo.adapterOrdinal = type->adapterOrdinal;
        combo.deviceType = type->deviceType;
        combo.adapterFormat = adapterFormat;
        combo.backBufferFormat = backBufferFormat;
        combo.windowed = isWindowed;
        // Without a depth buffer the format list stays empty on purpose and must not disqualify
        // the combination.
        if (usesDepthBuffer) {
          FindDepthStencilFormats(&combo);
          if (combo.depthStencilFormats.empty()) continue;
        }
        FindMultisampleTypes(&combo);
        if (combo.multisampleTypes.empty()) continue;
        // Must follow both the depth-stencil and the multisample search, because it pairs the
        // entries of those two lists.
        FindConflicts(&combo);
        FindVertexProcessingKinds(*type, &combo);
        if (combo.vertexProcessingKinds.empty()) continue;
        FindPresentIntervals(*type, &combo);
        type->formatCombos.push_back(std::move(combo));
      }
    }
  }
  return S_OK;
}

// A format must pass two separate checks: that it exists as a depth-stencil surface under the
// adapter format, and that it works with this back-buffer format. The table starts with D16, so
// that is what FillFromCombo takes when the limits and the device allow it. With minStencilBits at
// 8 only D24S8 can remain.
void DeviceEnumeration::FindDepthStencilFormats(FormatCombo* combo) {
  static constexpr D3DFORMAT kDepthFormats[] = {D3DFMT_D16,   D3DFMT_D15S1,   D3DFMT_D24X8,
                                                D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
  for (D3DFORMAT f : kDepthFormats) {
    if (static_cast<int>(DepthBits(f)) < minDepthBits || static_cast<int>(StencilBits(f)) < minStencilBits) continue;
    if (FAILED(d3d->CheckDeviceFormat(combo->adapterOrdinal, combo->deviceType, combo->adapterFormat,
                                      D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f)))
      continue;
    if (FAILED(d3d->CheckDepthStencilMatch(combo->adapterOrdinal, combo->deviceType, combo->adapterFormat,
                                           combo->backBufferFormat, f)))
      continue;
    combo->depthStencilFormats.push_back(f);
  }
}

void DeviceEnumeration::FindMultisampleTypes(FormatCombo* combo) {
  // The range runs from D3DMULTISAMPLE_NONE (0) to 16 samples, so plain rendering comes first in
  // the list when the device accepts it.
  for (UINT t = 0; t <= 16; ++t) {
    auto type = static_cast<D3DMULTISAMPLE_TYPE>(t);
    DWORD quality = 0;
    if (FAILED(d3d->CheckDeviceMultiSampleType(combo->adapterOrdinal, combo->deviceType, combo->backBufferFormat,
                                               combo->windowed ? TRUE : FALSE, type, &quality)))
      continue;
    // Both lists grow together to keep their indexes matched. The stored number is a count of
    // quality levels: a count of 4 permits qualities 0 to 3.
    combo->multisampleTypes.push_back(type);
    combo->multisampleQualities.push_back(quality);
  }
}

// Clashing pairs are only recorded; the combination stays in the list, and neither Pick method
// consults the conflicts.
void DeviceEnumeration::FindConflicts(FormatCombo* combo) {
  for (D3DFORMAT depth : combo->depthStencilFormats) {
    for (D3DMULTISAMPLE_TYPE type : combo->multisampleTypes) {
      if (FAILED(d3d->CheckDeviceMultiSampleType(combo->adapterOrdinal, combo->deviceType, depth,
                                                 combo->windowed ? TRUE : FALSE, type, nullptr)))
        combo->conflicts.push_back(DepthMultisampleConflict{depth, type});
    }
  }
}

// Kinds are offered from fastest to most general, as the first accepted one becomes the setting.
// Software processing is offered whatever the capabilities say, so only a refusing callback can
// leave the list empty, and BuildCombos then drops the combination.
void DeviceEnumeration::FindVertexProcessingKinds(const DeviceTypeRecord& type, FormatCombo* combo) {
  auto offer = [&](VertexProcessingKind kind) {
    if (!confirmCallback || confirmCallback(&type.caps, kind, combo->adapterFormat, combo->backBufferFormat))
      combo->vertexProcessingKinds.push_back(kind);
  };
  if (type.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
    if (type.caps.DevCaps & D3DDEVCAPS_PUREDEVICE) offer(PURE_HARDWARE_VP);
    offer(HARDWARE_VP);
    if (usesMixedVertexProcessing) offer(MIXED_VP);
  }
  offer(SOFTWARE_VP);
}

void DeviceEnumeration::FindPresentIntervals(const DeviceTypeRecord& type, FormatCombo* combo) {
  static constexpr UINT kIntervals[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                        D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                        D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};
  for (UINT interval : kIntervals) {
    // Direct3D 9 allows intervals of two to four refreshes in full-screen mode only.
    if (combo->windowed && (interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
                            interval == D3DPRESENT_INTERVAL_FOUR))
      continue;
    // D3DPRESENT_INTERVAL_DEFAULT is 0, so the mask test could not match it and it is admitted by
    // name. This also guarantees that the list is never empty.
    if (interval == D3DPRESENT_INTERVAL_DEFAULT || (type.caps.PresentationIntervals & interval))
      combo->presentIntervals.push_back(interval);
  }
}

// ---- The choice of configurations ----

namespace {

// With both requirements set every device type is skipped, as none is hardware and reference at
// once, and the pick returns false.
bool Skipped(const DeviceTypeRecord& type, bool requireHAL, bool requireREF) {
  return (requireHAL && type.deviceType != D3DDEVTYPE_HAL) || (requireREF && type.deviceType != D3DDEVTYPE_REF);
}

// Values every pick takes from the chosen combination.
void FillFromCombo(DeviceSettingsBlock* block, FormatCombo* combo, bool usesDepthBuffer) {
  block->formatCombo = combo;
  if (usesDepthBuffer && !combo->depthStencilFormats.empty())
    block->depthStencilFormat = combo->depthStencilFormats.front();
  // front and back need non-empty lists; BuildCombos keeps no combination without multisample
  // types and vertex-processing kinds.
  block->firstMultisampleType = combo->multisampleTypes.front();
  block->lastMultisampleType = combo->multisampleTypes.back();
  block->multisampleType = combo->multisampleTypes.front();
  block->multisampleQuality = 0;
  block->vertexProcessing = combo->vertexProcessingKinds.front();
}

}  // namespace

// Nothing in settings changes until a combination is found, so a false result leaves the previous
// configuration in place.
bool D3DApplication::PickWindowedSettings(bool requireHAL, bool requireREF) {
  if (!d3d) return false;
  D3DDISPLAYMODE desktop;
  d3d->GetAdapterDisplayMode(0, &desktop);

  // A windowed combination shows on the desktop as it is: its adapter format must be the desktop's. Any
  // back-buffer format the device accepts for it will do (the present parameters ask for X8R8G8B8 whatever
  // the combination says); one equal to the adapter format on a hardware device is best.
  AdapterRecord* bestAdapter = nullptr;
  DeviceTypeRecord* bestType = nullptr;
  FormatCombo* best = nullptr;
  bool done = false;
  for (AdapterRecord& adapter : enumeration.adapters) {
    for (DeviceTypeRecord& type : adapter.deviceTypes) {
      if (Skipped(type, requireHAL, requireREF)) continue;
      for (FormatCombo& combo : type.formatCombos) {
        if (!combo.windowed || combo.adapterFormat != desktop.Format) continue;
        const bool hal = combo.deviceType == D3DDEVTYPE_HAL;
        const bool matching = combo.backBufferFormat == combo.adapterFormat;
        // A candidate wins if it is the first, if it brings hardware where the best has none, or
        // if it is hardware with equal formats. On an X8R8G8B8 desktop, A8R8G8B8 may be held
        // first; X8R8G8B8 then replaces it and ends the search.
        if (!best || (best->deviceType != D3DDEVTYPE_HAL && hal) || (hal && matching)) {
          bestAdapter = &adapter;
          bestType = &type;
          best = &combo;
          if (hal && matching) {
            done = true;
            break;
          }
        }
      }
      // A break leaves one loop only, so done is tested again at each level.
      if (done) break;
    }
    if (done) break;
  }
  if (!best) return false;

  settings.IsWindowed = true;
  DeviceSettingsBlock& block = settings.windowed;
  block.adapter = bestAdapter;
  block.deviceType = bestType;
  block.displayMode = desktop;
  RECT client;
  if (window && platform::GetClientRect(window, &client)) {
    block.width = client.right - client.left;
    block.height = client.bottom - client.top;
  } else {
    block.width = block.height = 0;
  }
  FillFromCombo(&block, best, enumeration.usesDepthBuffer);
  // The list starts with the immediate interval where the device reports it, otherwise with the
  // default one.
  block.presentInterval = best->presentIntervals.front();
  return true;
}

bool D3DApplication::PickFullscreenSettings(bool requireHAL, bool requireREF) {
  if (!d3d) return false;
  AdapterRecord* bestAdapter = nullptr;
  DeviceTypeRecord* bestType = nullptr;
  FormatCombo* best = nullptr;
  D3DDISPLAYMODE bestDesktop;
  bool done = false;
  for (AdapterRecord& adapter : enumeration.adapters) {
    D3DDISPLAYMODE desktop;
    d3d->GetAdapterDisplayMode(adapter.adapterOrdinal, &desktop);
    for (DeviceTypeRecord& type : adapter.deviceTypes) {
      if (Skipped(type, requireHAL, requireREF)) continue;
      for (FormatCombo& combo : type.formatCombos) {
        if (combo.windowed) continue;
        const bool hal = combo.deviceType == D3DDEVTYPE_HAL;
        const bool desktopFormat = combo.adapterFormat == desktop.Format;
        const bool matching = combo.backBufferFormat == combo.adapterFormat;
        const bool perfect = hal && desktopFormat && matching;
        // The first test also guards bestDesktop, which is unset until something is held. It is
        // kept with best because each adapter has its own desktop format. On an R5G6B5 desktop a
        // hardware X8R8G8B8 combination may be held first; one with the R5G6B5 adapter format
        // replaces it, and an R5G6B5 back buffer on top of that ends the search.
        if (!best || (best->deviceType != D3DDEVTYPE_HAL && hal) ||
            (hal && desktopFormat && best->adapterFormat != bestDesktop.Format) || perfect) {
          bestAdapter = &adapter;
          bestType = &type;
          best = &combo;
          bestDesktop = desktop;
          if (perfect) {
            done = true;
            break;
          }
        }
      }
      if (done) break;
    }
    if (done) break;
  }
  if (!best) return false;

  // The desktop's mode when the adapter lists it; else the desktop's size at the highest rate; else a mode of
  // the desktop's width; else the first mode of the format.
  const D3DDISPLAYMODE* held = nullptr;
  for (const D3DDISPLAYMODE& mode : bestAdapter->displayModes) {
    // The mode has to agree with the adapter format of the chosen combination, so modes of other
    // formats do not count even at the desktop's size.
    if (mode.Format != best->adapterFormat) continue;
    if (mode.Width == bestDesktop.Width && mode.Height == bestDesktop.Height &&
        mode.RefreshRate == bestDesktop.RefreshRate) {
      held = &mode;
      break;
    }
    if (mode.Width == bestDesktop.Width && mode.Height == bestDesktop.Height &&
        (!held || mode.RefreshRate > held->RefreshRate)) {
      held = &mode;
    } else if (mode.Width == bestDesktop.Width) {
      held = &mode;
    } else if (!held) {
      held = &mode;
    }
  }

  settings.IsWindowed = false;
  DeviceSettingsBlock& block = settings.fullscreen;
  block.adapter = bestAdapter;
  block.deviceType = bestType;
  // held stays null when the adapter lists no mode of this format, as can happen when the format
  // came from the desktop alone; the desktop's own mode then serves.
  block.displayMode = held ? *held : bestDesktop;
  FillFromCombo(&block, best, enumeration.usesDepthBuffer);
  block.presentInterval = D3DPRESENT_INTERVAL_DEFAULT;
  return true;
}
