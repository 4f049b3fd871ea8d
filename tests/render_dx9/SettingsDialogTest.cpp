// The device settings dialog over an enumeration made by hand: the lists each choice fills, what OK and
// Cancel give back, and the texts of enumeration values. The dialog is driven through the dialog layer's
// answerer, which also reads the lists while the dialog shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render_dx9/d3dapp.h"
#include "render_dx9/d3dsettings.h"

namespace {

// The default format is that of the first adapter's desktop, so a mode in another format has to
// name it.
D3DDISPLAYMODE Mode(UINT w, UINT h, UINT rate, D3DFORMAT f = D3DFMT_X8R8G8B8) { return D3DDISPLAYMODE{w, h, rate, f}; }

// Answers only the desktop mode of each adapter, counting the references taken on it.
class DesktopD3D : public IDirect3D9 {
 public:
  // The two desktops differ in size, rate and format, so a value read from the wrong adapter shows
  // up in the lists.
  D3DDISPLAYMODE desktops[2] = {Mode(1280, 1024, 75), Mode(1600, 1200, 60, D3DFMT_R5G6B5)};
  // Counts from 0 instead of a COM object's usual 1, because the fixture owns the object and
  // Release does not delete it. A balanced run ends at 0 again.
  int refs = 0;

  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  UINT GetAdapterCount() override { return 2; }
  // This and the other failing queries mean that the dialog has to take its lists from the
  // enumeration; the desktop mode is the one thing it can get from here.
  HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9*) override { return D3DERR_NOTAVAILABLE; }
  UINT GetAdapterModeCount(UINT, D3DFORMAT) override { return 0; }
  HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*) override { return D3DERR_NOTAVAILABLE; }
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter > 1 || !mode) return D3DERR_INVALIDCALL;
    *mode = desktops[adapter];
    return D3D_OK;
  }
  HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3DERR_NOTAVAILABLE; }
  HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override { return D3DERR_NOTAVAILABLE; }
  HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
    return D3DERR_NOTAVAILABLE;
  }
};

// Builds a combination whose lists are alike for all callers except for the present intervals, so
// the tests can compute what a list should hold from the arguments.
FormatCombo Combo(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBuffer, bool windowed) {
  FormatCombo c;
  c.adapterOrdinal = adapter;
  c.deviceType = type;
  c.adapterFormat = adapterFormat;
  c.backBufferFormat = backBuffer;
  c.windowed = windowed;
  c.depthStencilFormats = {D3DFMT_D16, D3DFMT_D24S8};
  c.multisampleTypes = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES};
  // Runs parallel to multisampleTypes and gives the number of quality levels of the type at the
  // same index: 1 lists just "0", and 3 lists "0", "1" and "2".
  c.multisampleQualities = {1, 3};
  // With D24S8 chosen, two samples must disappear from the multisample list; D16 has no conflict
  // and keeps both types.
  c.conflicts = {DepthMultisampleConflict{D3DFMT_D24S8, D3DMULTISAMPLE_2_SAMPLES}};
  c.vertexProcessingKinds = {HARDWARE_VP, SOFTWARE_VP};
  // Windowed combinations offer IMMEDIATE and DEFAULT, full-screen ones DEFAULT and TWO, so the
  // interval list tells which kind is in use.
  c.presentIntervals = windowed ? std::vector<UINT>{D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT}
                                : std::vector<UINT>{D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_TWO};
  return c;
}

// One step of a dialog run: checks made while the dialog shows, then the answer.
using Step = std::function<platform::DialogAnswer()>;

class SettingsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    enumeration.d3d = &d3d;
    enumeration.usesDepthBuffer = true;
    // Sized before references and pointers to the records are taken; growing the vector later
    // would leave those in the settings dangling.
    enumeration.adapters.resize(2);
    AdapterRecord& first = enumeration.adapters[0];
    first.adapterOrdinal = 0;
    std::strcpy(first.identifier.Description, "First adapter");
    // The list holds the cases the dialog must sort out: a resolution with two rates, one with
    // rate 0 (shown as "Default Rate"), and 800 by 600 a second time in another format.
    first.displayModes = {Mode(800, 600, 60), Mode(1024, 768, 60), Mode(1024, 768, 75), Mode(1280, 1024, 60),
                          Mode(1280, 1024, 0), Mode(800, 600, 60, D3DFMT_R5G6B5)};
    first.deviceTypes.resize(1);
    DeviceTypeRecord& hal = first.deviceTypes[0];
    hal.deviceType = D3DDEVTYPE_HAL;
    // The windowed back buffers list A8R8G8B8 first: the dialog still prefers X8R8G8B8.
    hal.formatCombos = {Combo(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, true),
                        Combo(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true),
                        Combo(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false),
                        Combo(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, false),
                        Combo(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false)};
    AdapterRecord& second = enumeration.adapters[1];
    second.adapterOrdinal = 1;
    std::strcpy(second.identifier.Description, "Second adapter");
    second.displayModes = {Mode(1600, 1200, 60, D3DFMT_R5G6B5)};
    second.deviceTypes.resize(1);
    second.deviceTypes[0].deviceType = D3DDEVTYPE_REF;
    // The second adapter has a single, windowed combination, so choosing it has to rule out full
    // screen.
    second.deviceTypes[0].formatCombos = {Combo(1, D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DFMT_R5G6B5, true)};

    // The blocks point into the enumeration instead of holding copies. A test that changes the
    // enumeration's vectors must therefore set these pointers again.
    DeviceSettingsBlock& w = settings.windowed;
    w.adapter = &first;
    w.deviceType = &hal;
    // This is the A8R8G8B8 combination. Accepting the dialog without touching anything moves the
    // block to index 1, the preferred X8R8G8B8.
    w.formatCombo = &hal.formatCombos[0];
    w.displayMode = d3d.desktops[0];
    w.depthStencilFormat = D3DFMT_D16;
    w.vertexProcessing = SOFTWARE_VP;
    w.presentInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    w.width = 640;
    w.height = 480;
    DeviceSettingsBlock& f = settings.fullscreen;
    f.adapter = &first;
    f.deviceType = &hal;
    // Index 2 is the first full-screen combination; with the mode below it decides what is
    // selected when a test switches to full screen.
    f.formatCombo = &hal.formatCombos[2];
    f.displayMode = Mode(1024, 768, 75);
    f.depthStencilFormat = D3DFMT_D24S8;
    f.vertexProcessing = HARDWARE_VP;
    settings.IsWindowed = true;

    platform::ClearDialogAnswers();
    platform::TakeShownDialogs();
  }
  // Takes away the answerer that Run installed, which refers to that call's local variables.
  void TearDown() override {
    platform::SetDialogAnswerer(nullptr);
    platform::ClearDialogAnswers();
  }

  // Runs the dialog through the handler the application calls; each step runs when the dialog waits for
  // its next answer. Steps left over fail the test; a dialog still waiting after the last step is cancelled.
  bool Run(std::vector<Step> steps) {
    // Counts the steps used. The answerer changes it through its reference while the handler runs,
    // so it can be compared with the number of steps afterwards.
    size_t next = 0;
    platform::SetDialogAnswerer([&](const platform::ShownDialog&) {
      // The step runs while the dialog is open, so its checks can read the live controls before
      // the answer it returns changes them. A step whose answer the dialog ignores is simply
      // followed by the next one.
      if (next < steps.size()) return steps[next++]();
      ADD_FAILURE() << "the dialog asked for more answers than the test has";
      // Cancelling here lets the modal call return, so a test with too few steps fails instead of
      // waiting for good.
      return platform::DialogAnswer{IDCANCEL, {}};
    });
    const bool accepted = ShowDeviceSettingsDialog(nullptr, nullptr, &enumeration, &settings);
    EXPECT_EQ(next, steps.size()) << "steps left over";
    return accepted;
  }

  // There is a current dialog just while one is running, so this handle and the helpers below are
  // meant for use inside steps; otherwise it is null.
  static HWND Dialog() {
    DeviceSettingsDialog* d = DeviceSettingsDialog::Current();
    return d ? d->dialog : nullptr;
  }
  // Reads the list through the same messages an application would send. If the count is CB_ERR
  // (-1), the loop does not run and the result is empty.
  static std::vector<std::string> Entries(int id) {
    std::vector<std::string> out;
    const LRESULT n = platform::SendDlgItemMessage(Dialog(), id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      // The length excludes the terminator. CB_GETLBTEXT writes one as well, and it lands on the
      // string's own final null character, so no extra room is needed.
      std::string text(static_cast<size_t>(platform::SendDlgItemMessage(Dialog(), id, CB_GETLBTEXTLEN, i, 0)), '\0');
      platform::SendDlgItemMessage(Dialog(), id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
      out.push_back(text);
    }
    return out;
  }
  static std::string Selected(int id) {
    const LRESULT at = platform::SendDlgItemMessage(Dialog(), id, CB_GETCURSEL, 0, 0);
    // CB_ERR is negative and must be caught before it is used as an index.
    if (at < 0) return "(none)";
    const std::vector<std::string> all = Entries(id);
    return all[static_cast<size_t>(at)];
  }
  static bool Enabled(int id) { return platform::IsWindowEnabled(platform::GetDlgItem(Dialog(), id)); }
  static bool Checked(int id) { return platform::IsDlgButtonChecked(Dialog(), id) == BST_CHECKED; }
  // An answer without text: it clicks a button, and on a combo box it opens the list, which then
  // asks for an answer of its own.
  static platform::DialogAnswer Press(int id) { return platform::DialogAnswer{id, {}}; }
  // Enters the entry's text into the combo box it presses, so the choice is made and notified in
  // one step, without opening a list. A text that matches no entry would change nothing.
  static platform::DialogAnswer Choose(int id, const std::string& entry) { return platform::DialogAnswer{id, {{id, entry}}}; }

  DesktopD3D d3d;
  DeviceEnumeration enumeration;
  DeviceSettings settings;
};

TEST_F(SettingsDialog, InAWindowTheModeListsHoldTheDesktopModeAsSingleDisabledEntries) {
  const bool accepted = Run({[] {
    EXPECT_EQ(Entries(IDC_ADAPTER_COMBO), (std::vector<std::string>{"First adapter", "Second adapter"}));
    EXPECT_EQ(Selected(IDC_ADAPTER_COMBO), "First adapter");
    EXPECT_EQ(Entries(IDC_DEVICE_COMBO), (std::vector<std::string>{"D3DDEVTYPE_HAL"}));
    EXPECT_TRUE(Checked(IDC_WINDOW));
    EXPECT_FALSE(Checked(IDC_FULLSCREEN));
    EXPECT_TRUE(Enabled(IDC_WINDOW));
    EXPECT_TRUE(Enabled(IDC_FULLSCREEN));
    EXPECT_TRUE(Enabled(IDC_DEVICECLIP_CHECK));
    EXPECT_FALSE(Checked(IDC_DEVICECLIP_CHECK));
    // Three lists follow one pattern in a window: a single entry taken from the desktop mode,
    // selected, and disabled because a window cannot change the mode.
    const struct {
      int id;
      const char* entry;
    } single[] = {{IDC_ADAPTERFORMAT_COMBO, "D3DFMT_X8R8G8B8"},
                  {IDC_RESOLUTION_COMBO, "1280 by 1024"},
                  {IDC_REFRESHRATE_COMBO, "75 Hz"}};
    for (const auto& s : single) {
      EXPECT_EQ(Entries(s.id), std::vector<std::string>{s.entry}) << s.id;
      EXPECT_EQ(Selected(s.id), s.entry) << s.id;
      EXPECT_FALSE(Enabled(s.id)) << s.id;
    }
    // The resolution's item data: height in the high word, width in the low one.
    EXPECT_EQ(platform::SendDlgItemMessage(Dialog(), IDC_RESOLUTION_COMBO, CB_GETITEMDATA, 0, 0),
              (1024 << 16) | 1280);
    // Entries come in the order of the enumeration's windowed combinations; the preference for
    // X8R8G8B8 affects the selection, not the order.
    EXPECT_EQ(Entries(IDC_BACKBUFFERFORMAT_COMBO),
              (std::vector<std::string>{"D3DFMT_A8R8G8B8", "D3DFMT_X8R8G8B8"}));
    EXPECT_EQ(Selected(IDC_BACKBUFFERFORMAT_COMBO), "D3DFMT_X8R8G8B8");
    EXPECT_EQ(Entries(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO), (std::vector<std::string>{"D3DFMT_D16", "D3DFMT_D24S8"}));
    EXPECT_EQ(Selected(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO), "D3DFMT_D16");
    EXPECT_EQ(Entries(IDC_MULTISAMPLE_COMBO),
              (std::vector<std::string>{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_2_SAMPLES"}));
    // No multisampling is selected, and that type has one quality level, so the quality list holds
    // just "0".
    EXPECT_EQ(Entries(IDC_MULTISAMPLE_QUALITY_COMBO), (std::vector<std::string>{"0"}));
    EXPECT_EQ(Entries(IDC_VERTEXPROCESSING_COMBO), (std::vector<std::string>{"Hardware VP", "Software VP"}));
    EXPECT_EQ(Selected(IDC_VERTEXPROCESSING_COMBO), "Software VP");
    EXPECT_EQ(Entries(IDC_PRESENTINTERVAL_COMBO),
              (std::vector<std::string>{"D3DPRESENT_INTERVAL_IMMEDIATE", "D3DPRESENT_INTERVAL_DEFAULT"}));
    EXPECT_EQ(Selected(IDC_PRESENTINTERVAL_COMBO), "D3DPRESENT_INTERVAL_IMMEDIATE");
    return Press(IDOK);
  }});
  ASSERT_TRUE(accepted);
  // OK takes the preferred back buffer over the one the settings held.
  EXPECT_TRUE(settings.IsWindowed);
  EXPECT_EQ(settings.windowed.formatCombo, &enumeration.adapters[0].deviceTypes[0].formatCombos[1]);
  EXPECT_EQ(settings.windowed.depthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(settings.windowed.vertexProcessing, SOFTWARE_VP);
  // The adapter's display format was read on a reference that was given back.
  EXPECT_EQ(d3d.refs, 0);
}

// Steps run from the top: two samples and quality 2 are set first, then the back buffer changes,
// then the depth format. The checks after that show which choices a rebuilt list may keep and
// which it must drop.
TEST_F(SettingsDialog, ChoicesInTheLowerListsAreKeptAndConflictingMultisamplingIsLeftOut) {
  const bool accepted = Run({
      [] { return Choose(IDC_MULTISAMPLE_COMBO, "D3DMULTISAMPLE_2_SAMPLES"); },
      [] {
        // Three quality levels for two samples are listed as 0 to 2, since a quality is an index
        // below the number of levels.
        EXPECT_EQ(Entries(IDC_MULTISAMPLE_QUALITY_COMBO), (std::vector<std::string>{"0", "1", "2"}));
        return Choose(IDC_MULTISAMPLE_QUALITY_COMBO, "2");
      },
      [] { return Choose(IDC_VERTEXPROCESSING_COMBO, "Hardware VP"); },
      [] { return Choose(IDC_PRESENTINTERVAL_COMBO, "D3DPRESENT_INTERVAL_DEFAULT"); },
      [] { return Choose(IDC_BACKBUFFERFORMAT_COMBO, "D3DFMT_A8R8G8B8"); },
      [] {
        // The depth format that cannot be multisampled leaves only NONE, and the quality starts again at 0.
        return Choose(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, "D3DFMT_D24S8");
      },
      [] {
        EXPECT_EQ(Entries(IDC_MULTISAMPLE_COMBO), (std::vector<std::string>{"D3DMULTISAMPLE_NONE"}));
        EXPECT_EQ(Entries(IDC_MULTISAMPLE_QUALITY_COMBO), (std::vector<std::string>{"0"}));
        return Press(IDC_DEVICECLIP_CHECK);
      },
      [] { return Press(IDOK); },
  });
  ASSERT_TRUE(accepted);
  const DeviceSettingsBlock& w = settings.windowed;
  // Choosing the depth format comes after this choice and must not put the back buffer back to the
  // preferred X8R8G8B8.
  EXPECT_EQ(w.formatCombo->backBufferFormat, D3DFMT_A8R8G8B8);
  EXPECT_EQ(w.depthStencilFormat, D3DFMT_D24S8);
  EXPECT_EQ(w.multisampleType, D3DMULTISAMPLE_NONE);
  // Quality 2 was chosen for two samples; with that type gone it would be out of range for NONE,
  // which has one level.
  EXPECT_EQ(w.multisampleQuality, 0u);
  EXPECT_EQ(w.vertexProcessing, HARDWARE_VP);
  EXPECT_EQ(w.presentInterval, D3DPRESENT_INTERVAL_DEFAULT);
  // Pressed once from clear, as the first test of the fixture finds the box, so it must come back
  // set.
  EXPECT_TRUE(w.deviceClip);
}

// Switching to full screen loads the other settings block, so the expected selections are those
// SetUp put into settings.fullscreen and not the desktop mode.
TEST_F(SettingsDialog, FullScreenListsTheAdapterModesAndOKKeepsTheChosenOne) {
  const bool accepted = Run({
      [] { return Press(IDC_FULLSCREEN); },
      [] {
        EXPECT_TRUE(Checked(IDC_FULLSCREEN));
        EXPECT_FALSE(Checked(IDC_WINDOW));
        EXPECT_FALSE(Enabled(IDC_DEVICECLIP_CHECK));
        // Adapter formats of the full-screen combinations, each once.
        EXPECT_EQ(Entries(IDC_ADAPTERFORMAT_COMBO), (std::vector<std::string>{"D3DFMT_X8R8G8B8", "D3DFMT_R5G6B5"}));
        // Six modes become three entries: the R5G6B5 mode is left out because another adapter
        // format is selected, and the two rates of 1024 by 768 and of 1280 by 1024 share one entry
        // each.
        EXPECT_EQ(Entries(IDC_RESOLUTION_COMBO),
                  (std::vector<std::string>{"800 by 600", "1024 by 768", "1280 by 1024"}));
        EXPECT_EQ(Selected(IDC_RESOLUTION_COMBO), "1024 by 768");
        // Rates are those of the selected resolution, so the second 60 Hz mode at another size
        // adds nothing.
        EXPECT_EQ(Entries(IDC_REFRESHRATE_COMBO), (std::vector<std::string>{"60 Hz", "75 Hz"}));
        EXPECT_EQ(Selected(IDC_REFRESHRATE_COMBO), "75 Hz");
        for (int id : {IDC_ADAPTERFORMAT_COMBO, IDC_RESOLUTION_COMBO, IDC_REFRESHRATE_COMBO}) EXPECT_TRUE(Enabled(id));
        // Of the three full-screen combinations, the two whose adapter format is X8R8G8B8 count
        // here, in the order of the enumeration; the R5G6B5 one is left out.
        EXPECT_EQ(Entries(IDC_BACKBUFFERFORMAT_COMBO),
                  (std::vector<std::string>{"D3DFMT_X8R8G8B8", "D3DFMT_A8R8G8B8"}));
        EXPECT_EQ(Entries(IDC_PRESENTINTERVAL_COMBO),
                  (std::vector<std::string>{"D3DPRESENT_INTERVAL_DEFAULT", "D3DPRESENT_INTERVAL_TWO"}));
        return Choose(IDC_RESOLUTION_COMBO, "1280 by 1024");
      },
      [] {
        // A new resolution rebuilds the rates: 75 Hz is gone, and the mode with rate 0 appears as
        // "Default Rate".
        EXPECT_EQ(Entries(IDC_REFRESHRATE_COMBO), (std::vector<std::string>{"60 Hz", "Default Rate"}));
        return Choose(IDC_REFRESHRATE_COMBO, "Default Rate");
      },
      [] { return Press(IDOK); },
  });
  ASSERT_TRUE(accepted);
  EXPECT_FALSE(settings.IsWindowed);
  const DeviceSettingsBlock& f = settings.fullscreen;
  EXPECT_EQ(f.displayMode.Width, 1280u);
  EXPECT_EQ(f.displayMode.Height, 1024u);
  // The text "Default Rate" must turn back into 0, the value Direct3D takes as the adapter's
  // default.
  EXPECT_EQ(f.displayMode.RefreshRate, 0u);
  EXPECT_EQ(f.displayMode.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(f.formatCombo, &enumeration.adapters[0].deviceTypes[0].formatCombos[2]);
  EXPECT_EQ(f.depthStencilFormat, D3DFMT_D24S8);
  // The windowed block keeps what the dialog chose for it while it was the active one.
  EXPECT_EQ(settings.windowed.formatCombo, &enumeration.adapters[0].deviceTypes[0].formatCombos[1]);
}

TEST_F(SettingsDialog, ADeviceWithoutWindowedCombinationsForcesFullScreen) {
  std::vector<FormatCombo>& combos = enumeration.adapters[0].deviceTypes[0].formatCombos;
  // Removes the two windowed combinations. The rest move to the front, so the former index 2 is
  // now index 0 and both blocks need new pointers before the dialog reads them.
  combos.erase(combos.begin(), combos.begin() + 2);
  settings.windowed.formatCombo = nullptr;
  settings.fullscreen.formatCombo = &combos[0];
  const bool accepted = Run({[] {
    EXPECT_FALSE(Enabled(IDC_WINDOW));
    EXPECT_TRUE(Checked(IDC_FULLSCREEN));
    EXPECT_EQ(Entries(IDC_RESOLUTION_COMBO), (std::vector<std::string>{"800 by 600", "1024 by 768", "1280 by 1024"}));
    return Press(IDC_WINDOW);  // disabled: not pressable
  },
                             [] { return Press(IDOK); }});
  ASSERT_TRUE(accepted);
  // settings.IsWindowed was still true when the dialog opened, so the change came from the dialog
  // and not from the test.
  EXPECT_FALSE(settings.IsWindowed);
}

TEST_F(SettingsDialog, WithoutADepthBufferTheDepthListShowsNotUsedDisabled) {
  // The depth formats stay in the combinations; this flag alone makes the dialog ignore them.
  enumeration.usesDepthBuffer = false;
  const bool accepted = Run({[] {
    EXPECT_EQ(Entries(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO), (std::vector<std::string>{"(not used)"}));
    EXPECT_EQ(Selected(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO), "(not used)");
    EXPECT_FALSE(Enabled(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO));
    // Multisampling still follows: no depth format conflicts with any type.
    EXPECT_EQ(Entries(IDC_MULTISAMPLE_COMBO),
              (std::vector<std::string>{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_2_SAMPLES"}));
    return Press(IDOK);
  }});
  ASSERT_TRUE(accepted);
  EXPECT_EQ(settings.windowed.depthStencilFormat, D3DFMT_D16);  // not touched
}

// One choice at the top must refill everything below it: the device, the format, the desktop mode
// and the combination all come from the second adapter, although the settings began on the first.
TEST_F(SettingsDialog, AnotherAdapterBringsItsDevicesAndDesktopFormat) {
  const bool accepted = Run({
      [] { return Choose(IDC_ADAPTER_COMBO, "Second adapter"); },
      [] {
        EXPECT_EQ(Entries(IDC_DEVICE_COMBO), (std::vector<std::string>{"D3DDEVTYPE_REF"}));
        EXPECT_EQ(Entries(IDC_ADAPTERFORMAT_COMBO), (std::vector<std::string>{"D3DFMT_R5G6B5"}));
        // Only full-screen combinations are missing: the full-screen radio cannot be chosen.
        EXPECT_FALSE(Enabled(IDC_FULLSCREEN));
        return Press(IDOK);
      },
  });
  ASSERT_TRUE(accepted);
  EXPECT_EQ(settings.windowed.adapter, &enumeration.adapters[1]);
  EXPECT_EQ(settings.windowed.deviceType, &enumeration.adapters[1].deviceTypes[0]);
  // The format comes from GetAdapterDisplayMode for adapter 1, so this fails if the first
  // adapter's X8R8G8B8 desktop is still in place.
  EXPECT_EQ(settings.windowed.displayMode.Format, D3DFMT_R5G6B5);
  EXPECT_EQ(settings.windowed.formatCombo, &enumeration.adapters[1].deviceTypes[0].formatCombos[0]);
  EXPECT_EQ(d3d.refs, 0);
}

TEST_F(SettingsDialog, CancelGivesNothingBackWhateverWasChosen) {
  // A copy of the settings is enough for the comparison, as its pointers still refer to the same
  // enumeration.
  const DeviceSettings before = settings;
  const bool accepted = Run({
      [] { return Press(IDC_FULLSCREEN); },
      [] { return Choose(IDC_RESOLUTION_COMBO, "800 by 600"); },
      [] { return Press(IDCANCEL); },
  });
  EXPECT_FALSE(accepted);
  // Both the mode switch and the new resolution were made before the cancel, so the dialog has to
  // work on its own copy until OK.
  EXPECT_TRUE(settings.IsWindowed);
  EXPECT_EQ(settings.fullscreen.displayMode.Width, before.fullscreen.displayMode.Width);
  EXPECT_EQ(settings.windowed.formatCombo, before.windowed.formatCombo);
  // The current dialog must be cleared on the way out, or later messages would go to a window that
  // no longer exists.
  EXPECT_EQ(DeviceSettingsDialog::Current(), nullptr);
}

// The first press opens the list as a second dialog, which takes the next step's answer. The id
// after kFirstListEntryId is index 1 of the windowed intervals, which is DEFAULT.
TEST_F(SettingsDialog, AListOpenedByItsButtonChoosesAnEntry) {
  const bool accepted = Run({
      [] { return Press(IDC_PRESENTINTERVAL_COMBO); },
      [] { return Press(platform::kFirstListEntryId + 1); },
      [] { return Press(IDOK); },
  });
  ASSERT_TRUE(accepted);
  EXPECT_EQ(settings.windowed.presentInterval, D3DPRESENT_INTERVAL_DEFAULT);
  const std::vector<platform::ShownDialog> shown = platform::TakeShownDialogs();
  // The settings dialog and the list it opened; returning to the settings dialog for OK is not
  // recorded again.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].title, "Present interval");
}

TEST_F(SettingsDialog, TheDialogShowsEveryControlOfItsTemplate) {
  EXPECT_TRUE(platform::CheckDialogTemplate(DeviceSettingsDialogTemplate().data(), DeviceSettingsDialogTemplate().size()));
  // One cancelled run is enough, because the controls are recorded when the dialog is shown; the
  // result is of no interest here.
  Run({[] { return Press(IDCANCEL); }});
  const std::vector<platform::ShownDialog> shown = platform::TakeShownDialogs();
  ASSERT_EQ(shown.size(), 1u);
  std::vector<int> ids;
  for (const platform::ShownDialogControl& c : shown[0].controls)
    if (c.id < 0xFF00) ids.push_back(c.id);  // labels and group boxes have ids of the dialog layer
  // The order is that of the items in the template, not of the numbers, so moving an item there
  // means changing this list.
  EXPECT_EQ(ids, (std::vector<int>{1002, 1000, 1016, 1012, 1018, 1003, 1004, 1006, 1007, 1008, 1005, 1011, 1009,
                                   1010, IDOK, IDCANCEL}));
}

TEST_F(SettingsDialog, WithoutAnEnumerationTheDialogIsNotShown) {
  // With no enumeration there is nothing to fill the lists from. ShowDialog reports this as -1,
  // and the handler turns it into false, so its caller sees the same as for a cancel.
  DeviceSettingsDialog dialog(nullptr, settings);
  EXPECT_EQ(dialog.ShowDialog(nullptr), -1);
  EXPECT_FALSE(ShowDeviceSettingsDialog(nullptr, nullptr, nullptr, &settings));
}

TEST(SettingsDialogTexts, EnumerationValuesAndUnknownOnes) {
  struct Case {
    const char* got;
    const char* expected;
  };
  // Each table has its known values and one outside them. Sample counts from 2 to 16 share a
  // pattern, so 2, 9 and 16 stand for the range and 17 is just past it. Present intervals are
  // single bits: 3 would be ONE and TWO together and has no name.
  const Case cases[] = {
      {D3DDevTypeToString(D3DDEVTYPE_HAL), "D3DDEVTYPE_HAL"},
      {D3DDevTypeToString(D3DDEVTYPE_REF), "D3DDEVTYPE_REF"},
      {D3DDevTypeToString(D3DDEVTYPE_SW), "D3DDEVTYPE_SW"},
      {D3DDevTypeToString(D3DDEVTYPE_NULLREF), "Unknown devType"},
      {MultisampleTypeToString(D3DMULTISAMPLE_NONE), "D3DMULTISAMPLE_NONE"},
      {MultisampleTypeToString(D3DMULTISAMPLE_NONMASKABLE), "D3DMULTISAMPLE_NONMASKABLE"},
      {MultisampleTypeToString(static_cast<D3DMULTISAMPLE_TYPE>(2)), "D3DMULTISAMPLE_2_SAMPLES"},
      {MultisampleTypeToString(static_cast<D3DMULTISAMPLE_TYPE>(9)), "D3DMULTISAMPLE_9_SAMPLES"},
      {MultisampleTypeToString(static_cast<D3DMULTISAMPLE_TYPE>(16)), "D3DMULTISAMPLE_16_SAMPLES"},
      {MultisampleTypeToString(static_cast<D3DMULTISAMPLE_TYPE>(17)), "Unknown Multisample Type"},
      {VertexProcessingTypeToString(SOFTWARE_VP), "Software VP"},
      {VertexProcessingTypeToString(MIXED_VP), "Mixed VP"},
      {VertexProcessingTypeToString(HARDWARE_VP), "Hardware VP"},
      {VertexProcessingTypeToString(PURE_HARDWARE_VP), "Pure Hardware VP"},
      {VertexProcessingTypeToString(static_cast<VertexProcessingKind>(4)), "Unknown VP"},
      {PresentIntervalToString(0), "D3DPRESENT_INTERVAL_DEFAULT"},
      {PresentIntervalToString(1), "D3DPRESENT_INTERVAL_ONE"},
      {PresentIntervalToString(2), "D3DPRESENT_INTERVAL_TWO"},
      {PresentIntervalToString(4), "D3DPRESENT_INTERVAL_THREE"},
      {PresentIntervalToString(8), "D3DPRESENT_INTERVAL_FOUR"},
      {PresentIntervalToString(0x80000000u), "D3DPRESENT_INTERVAL_IMMEDIATE"},
      {PresentIntervalToString(3), "Unknown PresentInterval"},
  };
  // Compares the characters, as two equal texts need not share an address.
  for (const Case& c : cases) EXPECT_STREQ(c.got, c.expected);
}

// The application's device command shows this dialog: a cancel leaves the application's settings alone.
TEST(SettingsDialogHandler, IsTheApplicationsDeviceDialog) {
  // Just the handler's address is compared, so no dialog opens. Giving the application another
  // default handler would fail here.
  EXPECT_EQ(DeviceSettingsDialogHandler, &ShowDeviceSettingsDialog);
}

}  // namespace
