// Floating side panels of the main window (the presets panel, the navigator): a frame with a caption bar
// above it by which it is dragged, a pin button, optionally a resize grip, that closes by itself once the
// cursor has left it unless it is pinned. The layout callbacks that keep such panels in step are members of
// PenInterface (MainWindowShared.h).
//
// User-interface thread only.
#pragma once

class FrameWidget;

// The side panel made last (the palette window and the colour picker set it too).
extern FrameWidget* CurrentSidePanel;

// `name` is the key under which the panel's position and pinned state are saved; `captionKey` the text key
// of its caption. A resizable panel keeps its width within minWidth .. maxWidth and its height within
// minHeight .. maxHeight. The panel is added to MainColumn (a top-level widget while there is none).
FrameWidget* CreateSidePanel(const char* name, const char* captionKey, float x, float y, float w, float h,
                             bool resizable, int minWidth, int maxWidth, int minHeight, int maxHeight);
