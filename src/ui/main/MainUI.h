// The builder of the painting tool's main user interface: the right-hand column with its selectors, the
// quick panel, the colour picker, the tool column, the two top bars with the menus, and the texture
// preview windows. The per-frame routine calls it on its first frame and whenever the interface must be
// rebuilt; every call rebuilds everything below the main column.
//
// User-interface thread only.
#pragma once

void BuildMainUI();

// Set by whatever changes what the interface shows (the language, the options, an imported mesh, a loaded
// document, an image plane); the per-frame routine rebuilds the interface on its next frame and clears it.
extern bool RebuildUIRequest;
