// Device enumeration and the choice of windowed and full-screen settings, against a Direct3D object whose
// answers each test sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "render_dx9/d3dapp.h"
#include "render_dx9/d3denum.h"

namespace {

// Direct3D object that answers from its public fields, which a test may change between two
// enumerations. Only the HAL type exists, most queries ignore the adapter index, and no device is
// ever created: CreateDevice just records what it was asked for.
class FakeD3D : public IDirect3D9 {
 public:
  // One list for all adapters and formats; the two mode queries filter it by format. The desktop
  // mode is not added to it automatically.
  std::vector<D3DDISPLAYMODE> modes;
  D3DDISPLAYMODE desktop{1280, 1024, 75, D3DFMT_X8R8G8B8};
  D3DCAPS9 caps;
  // Consulted only for depth-stencil usage. The order matters, because the enumerated formats keep
  // it and the picks take the first.
  std::vector<D3DFORMAT> depthFormats{D3DFMT_D16, D3DFMT_D24S8};
  std::vector<D3DMULTISAMPLE_TYPE> multisampleTypes{D3DMULTISAMPLE_NONE};
  // Depth format and multisample type that refuse each other.
  std::vector<std::pair<D3DFORMAT, D3DMULTISAMPLE_TYPE>> refused;
  // Whether the device takes a back-buffer format on an adapter format, windowed or not.
  std::function<bool(D3DFORMAT adapter, D3DFORMAT backBuffer, bool windowed)> acceptType;
  // The number of entries is the number of adapters reported.
  std::vector<const char*> descriptions{"Test adapter"};
  // One creation attempt as it arrived, so a test can check adapter, device type and flags of each
  // try.
  struct Creation {
    UINT adapter;
    D3DDEVTYPE type;
    DWORD flags;
  };
  std::vector<Creation> creations;

  // Hardware transform and lighting without the pure-device bit, so by default hardware and
  // software processing are offered. Interval THREE is left out of the mask and must therefore
  // never appear in a result.
  FakeD3D() {
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                                 D3DPRESENT_INTERVAL_FOUR;
    // In a window any back buffer goes with the desktop format; full screen takes only X8R8G8B8
    // with or without alpha. Capturing this means a later change of desktop is followed.
    acceptType = [this](D3DFORMAT adapter, D3DFORMAT bb, bool windowed) {
      if (windowed) return adapter == desktop.Format;
      return adapter == D3DFMT_X8R8G8B8 && (bb == D3DFMT_X8R8G8B8 || bb == D3DFMT_A8R8G8B8);
    };
  }

  // Constant counts: the fixture owns the object as a plain member, so releasing it must never
  // delete it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 0; }
  UINT GetAdapterCount() override { return static_cast<UINT>(descriptions.size()); }
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
    if (adapter >= descriptions.size()) return D3DERR_INVALIDCALL;
    *id = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(id->Description, sizeof id->Description, "%s", descriptions[adapter]);
    return D3D_OK;
  }
  UINT GetAdapterModeCount(UINT, D3DFORMAT format) override {
    return static_cast<UINT>(std::count_if(modes.begin(), modes.end(),
                                           [&](const D3DDISPLAYMODE& m) { return m.Format == format; }));
  }
  // The index counts only modes of the requested format. With the modes of the Enumeration
  // fixture, index 0 for R5G6B5 passes over the five X8R8G8B8 modes and gives 800 by 600; index 1
  // runs off the end and gives D3DERR_INVALIDCALL.
  HRESULT EnumAdapterModes(UINT, D3DFORMAT format, UINT index, D3DDISPLAYMODE* out) override {
    for (const D3DDISPLAYMODE& m : modes) {
      if (m.Format != format) continue;
      // Compared before it is decremented, so index 2 skips two matching modes and takes the
      // third.
      if (index-- == 0) {
        *out = m;
        return D3D_OK;
      }
    }
    return D3DERR_INVALIDCALL;
  }
  HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
    *mode = desktop;
    return D3D_OK;
  }
  HRESULT CheckDeviceType(UINT, D3DDEVTYPE type, D3DFORMAT adapter, D3DFORMAT bb, BOOL windowed) override {
    // The HAL check comes first, so acceptType is never asked about another device type.
    return type == D3DDEVTYPE_HAL && acceptType(adapter, bb, windowed != FALSE) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT f) override {
    // Everything but depth-stencil usage is accepted, so a back-buffer format can be refused only
    // by acceptType.
    if (!(usage & D3DUSAGE_DEPTHSTENCIL)) return D3D_OK;
    return std::find(depthFormats.begin(), depthFormats.end(), f) != depthFormats.end() ? D3D_OK
                                                                                         : D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT surface, BOOL, D3DMULTISAMPLE_TYPE type,
                                     DWORD* quality) override {
    // A type must be in the list at all, and then must not be refused for this very surface
    // format. A pair naming a depth format thus blocks that format only, while the back buffer
    // still takes the type.
    if (std::find(multisampleTypes.begin(), multisampleTypes.end(), type) == multisampleTypes.end())
      return D3DERR_NOTAVAILABLE;
    for (auto& r : refused)
      if (r.first == surface && r.second == type) return D3DERR_NOTAVAILABLE;
    // The quality pointer may be null. The counts 1 and 2 differ so that a test can tell which
    // type a quality belongs to.
    if (quality) *quality = type == D3DMULTISAMPLE_NONE ? 1 : 2;
    return D3D_OK;
  }
  // Every depth format fits every back buffer, which leaves depthFormats and the minimum bit
  // counts to decide.
  HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
  HRESULT GetDeviceCaps(UINT, D3DDEVTYPE type, D3DCAPS9* out) override {
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    *out = caps;
    return D3D_OK;
  }
  // Fails each time, so the fallback runs through to its last attempt and creations shows the full
  // sequence.
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD flags, D3DPRESENT_PARAMETERS*,
                       IDirect3DDevice9** device) override {
    creations.push_back(Creation{adapter, type, flags});
    *device = nullptr;
    return D3DERR_NOTAVAILABLE;
  }
};

D3DDISPLAYMODE Mode(UINT w, UINT h, UINT rate, D3DFORMAT f = D3DFMT_X8R8G8B8) { return D3DDISPLAYMODE{w, h, rate, f}; }

// Enumerates against the fake. The modes are listed out of order, one of them lies below the 800
// by 600 minimum and one has another format, so filtering and sorting both have work to do.
class Enumeration : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.modes = {Mode(1280, 1024, 75), Mode(640, 480, 60), Mode(1024, 768, 60), Mode(800, 600, 60),
                  Mode(1024, 768, 85), Mode(800, 600, 60, D3DFMT_R5G6B5)};
    e.d3d = &fake;
    e.usesDepthBuffer = true;
    e.minFullscreenWidth = 800;
    e.minFullscreenHeight = 600;
  }
  // First match over all adapters and device types, or null. The pointer leads into e.adapters, so
  // tests look it up again after each Enumerate.
  const FormatCombo* Find(D3DFORMAT adapter, D3DFORMAT bb, bool windowed) const {
    for (const AdapterRecord& a : e.adapters)
      for (const DeviceTypeRecord& t : a.deviceTypes)
        for (const FormatCombo& c : t.formatCombos)
          if (c.adapterFormat == adapter && c.backBufferFormat == bb && c.windowed == windowed) return &c;
    return nullptr;
  }
  FakeD3D fake;
  DeviceEnumeration e;
};

TEST_F(Enumeration, WithoutDirect3DFails) {
  DeviceEnumeration none;
  EXPECT_EQ(none.Enumerate(), E_FAIL);
}

TEST_F(Enumeration, ModesBelowTheMinimumAreLeftOutAndTheRestSorted) {
  ASSERT_EQ(e.Enumerate(), S_OK);
  ASSERT_EQ(e.adapters.size(), 1u);
  const std::vector<D3DDISPLAYMODE>& modes = e.adapters[0].displayModes;
  for (const D3DDISPLAYMODE& m : modes) EXPECT_FALSE(m.Width == 640 && m.Height == 480);
  // Six modes are listed and 640 by 480 is dropped, which leaves five: 800 by 600 in two formats,
  // 1024 by 768 at 60 and 85, then 1280 by 1024.
  ASSERT_EQ(modes.size(), 5u);
  // Width, height, format, refresh rate.
  EXPECT_EQ(modes[0].Width, 800u);
  EXPECT_EQ(modes[0].Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(modes[1].Format, D3DFMT_R5G6B5);
  EXPECT_EQ(modes[2].RefreshRate, 60u);
  EXPECT_EQ(modes[3].RefreshRate, 85u);
  EXPECT_EQ(modes[4].Width, 1280u);
  // The fake has modes for only two of these four formats; the list is the enumeration's own and
  // does not depend on what the display offers.
  EXPECT_EQ(e.allowedAdapterFormats,
            (std::vector<D3DFORMAT>{D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10}));
}

// Kinds are expected from the fastest to the slowest: pure hardware, hardware, mixed, software.
// Software needs no capability, mixed needs both the request and hardware support, and each kind
// must pass the callback if there is one.
TEST_F(Enumeration, VertexProcessingKindsFollowTheCapabilities) {
  struct Case {
    DWORD devCaps;
    bool mixed;
    ConfirmDeviceFunc confirm;
    std::vector<VertexProcessingKind> expected;
  };
  // Refuses one kind only, so the others must survive although the device has the pure-device bit.
  ConfirmDeviceFunc noPure = [](const D3DCAPS9*, VertexProcessingKind k, D3DFORMAT, D3DFORMAT) {
    return k != PURE_HARDWARE_VP;
  };
  ConfirmDeviceFunc none = [](const D3DCAPS9*, VertexProcessingKind, D3DFORMAT, D3DFORMAT) { return false; };
  const DWORD hw = D3DDEVCAPS_HWTRANSFORMANDLIGHT, pure = D3DDEVCAPS_PUREDEVICE;
  // In the fifth row the pure-device bit stands without hardware transform and lighting, and with
  // mixed processing requested, yet only software remains: the other three kinds all rest on the
  // hardware bit.
  const Case cases[] = {
      {hw, false, nullptr, {HARDWARE_VP, SOFTWARE_VP}},
      {hw, true, nullptr, {HARDWARE_VP, MIXED_VP, SOFTWARE_VP}},
      {hw | pure, false, nullptr, {PURE_HARDWARE_VP, HARDWARE_VP, SOFTWARE_VP}},
      {hw | pure, true, noPure, {HARDWARE_VP, MIXED_VP, SOFTWARE_VP}},
      {pure, true, nullptr, {SOFTWARE_VP}},
      {0, false, nullptr, {SOFTWARE_VP}},
  };
  for (const Case& c : cases) {
    fake.caps.DevCaps = c.devCaps;
    e.usesMixedVertexProcessing = c.mixed;
    e.confirmCallback = c.confirm;
    // The same object is enumerated again for every row. Old results must be replaced, since Find
    // returns the first match and would otherwise report an earlier row.
    ASSERT_EQ(e.Enumerate(), S_OK);
    const FormatCombo* combo = Find(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->vertexProcessingKinds, c.expected) << std::hex << c.devCaps << " mixed " << c.mixed;
  }
  // A device every kind of which is refused offers nothing.
  fake.caps.DevCaps = hw;
  e.confirmCallback = none;
  ASSERT_EQ(e.Enumerate(), S_OK);
  // With no processing kind left the combination is dropped, and the device type and the adapter
  // go with it.
  EXPECT_TRUE(e.adapters.empty());
}

TEST_F(Enumeration, WindowedCombinationsNeverOfferSlowPresentIntervals) {
  ASSERT_EQ(e.Enumerate(), S_OK);
  const FormatCombo* windowed = Find(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true);
  const FormatCombo* full = Find(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false);
  ASSERT_NE(windowed, nullptr);
  ASSERT_NE(full, nullptr);
  // TWO and FOUR are in the capability mask but are offered only full screen. DEFAULT appears in
  // both lists although the mask has no bit for it.
  EXPECT_EQ(windowed->presentIntervals,
            (std::vector<UINT>{D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE}));
  EXPECT_EQ(full->presentIntervals,
            (std::vector<UINT>{D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE,
                               D3DPRESENT_INTERVAL_TWO, D3DPRESENT_INTERVAL_FOUR}));
  fake.caps.PresentationIntervals = 0;
  ASSERT_EQ(e.Enumerate(), S_OK);
  // DEFAULT has the value 0, so no capability bit can stand for it; it stays available even when
  // the device reports no interval.
  EXPECT_EQ(Find(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true)->presentIntervals,
            std::vector<UINT>{D3DPRESENT_INTERVAL_DEFAULT});
}

TEST_F(Enumeration, DepthFormatsMultisamplesAndConflicts) {
  fake.depthFormats = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D32};
  fake.multisampleTypes = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES};
  // D16 alone refuses two samples; the back buffer and the other depth formats accept them.
  fake.refused = {{D3DFMT_D16, D3DMULTISAMPLE_2_SAMPLES}};
  e.minDepthBits = 16;
  e.minStencilBits = 0;
  ASSERT_EQ(e.Enumerate(), S_OK);
  const FormatCombo* c = Find(D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false);
  ASSERT_NE(c, nullptr);
  // D15S1 has 15 depth bits: below the minimum.
  EXPECT_EQ(c->depthStencilFormats, (std::vector<D3DFORMAT>{D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D32}));
  EXPECT_EQ(c->multisampleTypes, (std::vector<D3DMULTISAMPLE_TYPE>{D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES}));
  // Runs parallel to multisampleTypes: 1 for no multisampling and 2 for two samples, as the fake
  // answers.
  EXPECT_EQ(c->multisampleQualities, (std::vector<DWORD>{1, 2}));
  // The refused pair is recorded as a conflict, while D16 and two samples each stay in their own
  // list, since each is still usable with another partner.
  ASSERT_EQ(c->conflicts.size(), 1u);
  EXPECT_EQ(c->conflicts[0].depthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(c->conflicts[0].multisampleType, D3DMULTISAMPLE_2_SAMPLES);

  // Stencil required: only D24S8 is left.
  e.minStencilBits = 4;
  ASSERT_EQ(e.Enumerate(), S_OK);
  // D24S8 has 8 stencil bits, enough for the 4 required; D16 and D32 have none, and D15S1 fails on
  // both counts.
  EXPECT_EQ(Find(D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false)->depthStencilFormats,
            std::vector<D3DFORMAT>{D3DFMT_D24S8});
  // No depth format at all: no combination.
  fake.depthFormats.clear();
  ASSERT_EQ(e.Enumerate(), S_OK);
  // A depth buffer is requested by the fixture, so a combination without any depth format is
  // useless and the adapter disappears with its last one.
  EXPECT_TRUE(e.adapters.empty());
}

TEST_F(Enumeration, WindowedOrFullScreenRequirementsLeaveTheOtherOut) {
  e.requiresWindowed = true;
  ASSERT_EQ(e.Enumerate(), S_OK);
  EXPECT_EQ(Find(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false), nullptr);
  EXPECT_NE(Find(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true), nullptr);
  // Taken back before the opposite requirement is set, so that only one of them holds in each
  // enumeration.
  e.requiresWindowed = false;
  e.requiresFullscreen = true;
  ASSERT_EQ(e.Enumerate(), S_OK);
  EXPECT_NE(Find(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false), nullptr);
  EXPECT_EQ(Find(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true), nullptr);
}

// The colour figure is that of the narrowest channel, so R3G3B2 gives 2. Formats the functions do
// not cover give 0, D16_LOCKABLE among them. The behaviour flags are Direct3D's creation bits:
// 0x50 is hardware processing, 0x40, together with the pure-device bit, 0x10. The last call passes
// a number that is no processing kind and gets 0.
TEST(ChannelBits, Tables) {
  EXPECT_EQ(ColorChannelBits(D3DFMT_X8R8G8B8), 8u);
  EXPECT_EQ(ColorChannelBits(D3DFMT_A1R5G5B5), 5u);
  EXPECT_EQ(ColorChannelBits(D3DFMT_X4R4G4B4), 4u);
  EXPECT_EQ(ColorChannelBits(D3DFMT_R3G3B2), 2u);
  EXPECT_EQ(ColorChannelBits(D3DFMT_A2R10G10B10), 10u);
  EXPECT_EQ(ColorChannelBits(D3DFMT_L8), 0u);
  EXPECT_EQ(AlphaChannelBits(D3DFMT_A8R3G3B2), 8u);
  EXPECT_EQ(AlphaChannelBits(D3DFMT_A1R5G5B5), 1u);
  EXPECT_EQ(AlphaChannelBits(D3DFMT_A2B10G10R10), 2u);
  EXPECT_EQ(AlphaChannelBits(D3DFMT_X8R8G8B8), 0u);
  EXPECT_EQ(DepthBits(D3DFMT_D32), 32u);
  EXPECT_EQ(DepthBits(D3DFMT_D24X4S4), 24u);
  EXPECT_EQ(DepthBits(D3DFMT_D16_LOCKABLE), 0u);
  EXPECT_EQ(StencilBits(D3DFMT_D15S1), 1u);
  EXPECT_EQ(StencilBits(D3DFMT_D24S8), 8u);
  EXPECT_EQ(StencilBits(D3DFMT_D24X8), 0u);
  EXPECT_EQ(BehaviorFlagsOf(SOFTWARE_VP), 0x20u);
  EXPECT_EQ(BehaviorFlagsOf(MIXED_VP), 0x80u);
  EXPECT_EQ(BehaviorFlagsOf(HARDWARE_VP), 0x40u);
  EXPECT_EQ(BehaviorFlagsOf(PURE_HARDWARE_VP), 0x50u);
  EXPECT_EQ(BehaviorFlagsOf(4), 0u);
}

// ---- Settings choice ----

class Picks : public Enumeration {
 protected:
  // The base set-up fills the fake's modes. The application has an enumeration of its own, which
  // needs the same object and limits again; the inherited e is not used by these tests.
  void SetUp() override {
    Enumeration::SetUp();
    app.d3d = &fake;
    app.enumeration.d3d = &fake;
    app.enumeration.usesDepthBuffer = true;
    app.enumeration.minFullscreenWidth = 800;
    app.enumeration.minFullscreenHeight = 600;
  }
  void TearDown() override {
    app.d3d = nullptr;  // not owned
  }
  D3DApplication app;
};

// The fake accepts any back buffer on the desktop format, so the match with X8R8G8B8 is the choice
// of the pick. Depth format, processing kind, interval and multisampling are each the first entry
// of the combination's list, and the display mode is the desktop's.
TEST_F(Picks, WindowedPickTakesTheDesktopFormatWithAMatchingBackBuffer) {
  ASSERT_EQ(app.enumeration.Enumerate(), S_OK);
  ASSERT_TRUE(app.PickWindowedSettings(false, false));
  const DeviceSettingsBlock& w = app.settings.windowed;
  EXPECT_TRUE(app.settings.IsWindowed);
  ASSERT_NE(w.formatCombo, nullptr);
  EXPECT_TRUE(w.formatCombo->windowed);
  EXPECT_EQ(w.formatCombo->adapterFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(w.formatCombo->backBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(w.displayMode.Width, 1280u);
  EXPECT_EQ(w.depthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(w.vertexProcessing, HARDWARE_VP);
  EXPECT_EQ(w.presentInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
  EXPECT_EQ(w.multisampleType, D3DMULTISAMPLE_NONE);
}

// A device that takes only X8R8G8B8 as a windowed back buffer on a 32-bit desktop still runs in a window.
TEST_F(Picks, DeviceWithOnlyA32BitWindowedBackBufferStartsWindowed) {
  // Both modes accept one single combination, so the choice between window and full screen depends
  // on startFullscreen alone.
  fake.acceptType = [](D3DFORMAT adapter, D3DFORMAT bb, bool windowed) {
    if (windowed) return adapter == D3DFMT_X8R8G8B8 && bb == D3DFMT_X8R8G8B8;
    return adapter == D3DFMT_X8R8G8B8 && bb == D3DFMT_X8R8G8B8;
  };
  ASSERT_EQ(app.enumeration.Enumerate(), S_OK);
  ASSERT_EQ(app.ChooseInitialD3DSettings(), S_OK);
  EXPECT_TRUE(app.settings.IsWindowed);
  ASSERT_NE(app.settings.windowed.formatCombo, nullptr);
  EXPECT_EQ(app.settings.windowed.formatCombo->backBufferFormat, D3DFMT_X8R8G8B8);
  // Asked to start full screen, it does.
  app.startFullscreen = true;
  ASSERT_EQ(app.ChooseInitialD3DSettings(), S_OK);
  EXPECT_FALSE(app.settings.IsWindowed);
}

// A display that lists no mode large enough for full screen still gives a window on the desktop.
TEST_F(Picks, ADisplayWithoutLargeModesStillRunsInAWindow) {
  // Both listed modes are below 800 by 600, so the adapter is kept with an empty mode list. The
  // width of 1024 can then come only from the desktop mode.
  fake.desktop = Mode(1024, 768, 0);
  fake.modes = {Mode(0, 0, 0), Mode(640, 480, 60)};
  ASSERT_EQ(app.enumeration.Enumerate(), S_OK);
  ASSERT_EQ(app.enumeration.adapters.size(), 1u);
  EXPECT_TRUE(app.enumeration.adapters[0].displayModes.empty());
  ASSERT_EQ(app.ChooseInitialD3DSettings(), S_OK);
  EXPECT_TRUE(app.settings.IsWindowed);
  EXPECT_EQ(app.settings.windowed.displayMode.Width, 1024u);
}

TEST_F(Picks, NoWindowedCombinationFallsBackToFullScreenAndNothingFails) {
  // Only full screen is possible, so the windowed pick returns false and the initial choice goes
  // on to the full-screen one.
  fake.acceptType = [](D3DFORMAT adapter, D3DFORMAT bb, bool windowed) {
    return !windowed && adapter == D3DFMT_X8R8G8B8 && bb == D3DFMT_X8R8G8B8;
  };
  ASSERT_EQ(app.enumeration.Enumerate(), S_OK);
  EXPECT_FALSE(app.PickWindowedSettings(false, false));
  ASSERT_EQ(app.ChooseInitialD3DSettings(), S_OK);
  EXPECT_FALSE(app.settings.IsWindowed);

  // With every combination refused both picks fail, and the initial choice reports its own error
  // code instead of a general failure.
  fake.acceptType = [](D3DFORMAT, D3DFORMAT, bool) { return false; };
  ASSERT_EQ(app.enumeration.Enumerate(), S_OK);
  EXPECT_EQ(app.ChooseInitialD3DSettings(), APPERR_NOCOMPATIBLEDEVICES);
}

// The first argument demands a hardware device, the second the reference device. The fake has only
// HAL, so the first demand is met and the second fails in a window and full screen alike.
TEST_F(Picks, RequiringTheReferenceDeviceFindsNothingOnAHardwareOnlyAdapter) {
  ASSERT_EQ(app.enumeration.Enumerate(), S_OK);
  EXPECT_TRUE(app.PickWindowedSettings(true, false));
  EXPECT_FALSE(app.PickWindowedSettings(false, true));
  EXPECT_FALSE(app.PickFullscreenSettings(false, true));
}

// An exact desktop mode, rate included, wins. Otherwise the last mode of the desktop's width is
// taken, and without one the first mode of the list. Because the list is sorted, the last means
// the greatest height and then the highest rate: in the second case 1280 by 1024 at 70 beats both
// 1280 by 960 and the rate of 60.
TEST_F(Picks, FullScreenModeFollowsTheDesktop) {
  struct Case {
    const char* what;
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE expected;
  };
  const Case cases[] = {
      {"desktop mode listed",
       {Mode(1024, 768, 60), Mode(1280, 1024, 60), Mode(1280, 1024, 75), Mode(1280, 1024, 85), Mode(1600, 1200, 60)},
       Mode(1280, 1024, 75)},
      {"desktop size at other rates: the last 1280 wide",
       {Mode(1280, 960, 60), Mode(1280, 1024, 60), Mode(1280, 1024, 70), Mode(1600, 1200, 60)},
       Mode(1280, 1024, 70)},
      {"only the width listed: the last of them",
       {Mode(1024, 768, 60), Mode(1280, 720, 60), Mode(1280, 800, 60), Mode(1600, 1200, 60)},
       Mode(1280, 800, 60)},
      {"nothing 1280 wide: the first", {Mode(1024, 768, 60), Mode(1600, 1200, 60)}, Mode(1024, 768, 60)},
  };
  for (const Case& c : cases) {
    fake.modes = c.modes;
    ASSERT_EQ(app.enumeration.Enumerate(), S_OK);
    ASSERT_TRUE(app.PickFullscreenSettings(false, false)) << c.what;
    const D3DDISPLAYMODE& m = app.settings.fullscreen.displayMode;
    EXPECT_EQ(m.Width, c.expected.Width) << c.what;
    EXPECT_EQ(m.Height, c.expected.Height) << c.what;
    EXPECT_EQ(m.RefreshRate, c.expected.RefreshRate) << c.what;
    EXPECT_FALSE(app.settings.IsWindowed);
    // Full screen takes the default interval, where the windowed pick above takes the immediate
    // one.
    EXPECT_EQ(app.settings.fullscreen.presentInterval, D3DPRESENT_INTERVAL_DEFAULT);
    // The back buffer equal to the adapter format is preferred.
    EXPECT_EQ(app.settings.fullscreen.formatCombo->backBufferFormat, D3DFMT_X8R8G8B8);
  }
}

// The description of the second adapter marks it for analysis, which moves creation to adapter 1
// with the reference type, whatever adapter the settings chose. The fake refuses each attempt, so
// all three appear in creations, one for each processing kind.
TEST_F(Picks, DeviceCreationTriesHardwareMixedThenSoftwareOnTheAnalysisAdapter) {
  fake.descriptions = {"Test adapter", "Test adapter (PerfHUD)", "Third adapter"};
  ASSERT_EQ(app.enumeration.Enumerate(), S_OK);
  ASSERT_EQ(app.ChooseInitialD3DSettings(), S_OK);
  EXPECT_EQ(app.Initialize3DEnvironment(), E_FAIL);
  EXPECT_EQ(app.device, nullptr);
  ASSERT_EQ(fake.creations.size(), 3u);
  const DWORD flags[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING,
                         D3DCREATE_SOFTWARE_VERTEXPROCESSING};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fake.creations[i].adapter, 1u);
    EXPECT_EQ(fake.creations[i].type, D3DDEVTYPE_REF);
    EXPECT_EQ(fake.creations[i].flags, flags[i]);
  }
  // Without such an adapter: adapter 0, hardware device type.
  fake.descriptions = {"Test adapter", "Another adapter"};
  // Emptied so that the next count of 3 covers the second run only. Nothing is enumerated again,
  // so the changed descriptions take effect because the adapters are looked through at each device
  // creation.
  fake.creations.clear();
  EXPECT_EQ(app.Initialize3DEnvironment(), E_FAIL);
  ASSERT_EQ(fake.creations.size(), 3u);
  EXPECT_EQ(fake.creations[0].adapter, 0u);
  EXPECT_EQ(fake.creations[0].type, D3DDEVTYPE_HAL);
}

}  // namespace
