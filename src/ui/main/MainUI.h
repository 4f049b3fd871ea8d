// The builder of the painting tool's main user interface: the right-hand column with its selectors, the
// quick panel, the colour picker, the tool column, the two top bars with the menus, and the texture
// preview windows. The per-frame routine calls it on its first frame and whenever the interface must be
// rebuilt; every call rebuilds everything below the main column.
//
// User-interface thread only.
#pragma once

void BuildMainUI();
