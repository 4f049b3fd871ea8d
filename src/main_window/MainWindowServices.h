// Hands the main window's services to the libraries below it, which reach the main window only through
// hooks they declare: the tool framework's panel rows, the pen channels' pattern saving and the material
// folder's reader of pattern files. Called once at start-up, next to InstallPaintingServices.
#pragma once

void InstallMainWindowServices();
