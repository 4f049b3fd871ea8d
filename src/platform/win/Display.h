// Display settings with the Win32 shapes: the desktop's mode, the list of modes of the primary display,
// the mode change, and the desktop work area.
//
// The desktop resolution is never changed here: a change to the mode the desktop already has succeeds, and
// a change to any other mode answers DISP_CHANGE_BADMODE, so callers take their "mode not supported" path.
#pragma once
#include <cstdint>

#include "platform/win/Window.h"

struct DEVMODEA {
  char dmDeviceName[32] = {};
  WORD dmSpecVersion = 0;
  WORD dmDriverVersion = 0;
  WORD dmSize = sizeof(DEVMODEA);
  WORD dmDriverExtra = 0;
  DWORD dmFields = 0;
  DWORD dmBitsPerPel = 0;
  DWORD dmPelsWidth = 0;
  DWORD dmPelsHeight = 0;
  DWORD dmDisplayFlags = 0;
  DWORD dmDisplayFrequency = 0;
};

constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;

constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFF;
constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFE;

constexpr DWORD CDS_UPDATEREGISTRY = 0x00000001;
constexpr DWORD CDS_TEST = 0x00000002;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;

constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_RESTART = 1;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr LONG DISP_CHANGE_NOTUPDATED = -3;
constexpr LONG DISP_CHANGE_BADFLAGS = -4;
constexpr LONG DISP_CHANGE_BADPARAM = -5;

constexpr UINT SPI_GETWORKAREA = 0x0030;

namespace platform {

// Mode `index` of the primary display (deviceName null), or its current mode for ENUM_CURRENT_SETTINGS
// and ENUM_REGISTRY_SETTINGS. Fills width, height, bits per pixel and frequency (0 when the display does not
// report one) and sets dmFields. False past the last mode or without a display.
bool EnumDisplaySettings(const char* deviceName, DWORD index, DEVMODEA* mode);
// Null (or a mode equal to the current one in every field that dmFields names) answers
// DISP_CHANGE_SUCCESSFUL without changing anything; other modes DISP_CHANGE_BADMODE.
LONG ChangeDisplaySettings(DEVMODEA* mode, DWORD flags);
// SPI_GETWORKAREA: the primary display's usable area (without panels) into a RECT at `param`.
bool SystemParametersInfo(UINT action, UINT uiParam, void* param, UINT winIni);

}  // namespace platform
