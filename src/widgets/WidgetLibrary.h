// The widget library's start-up: registers the engine widget classes with the class registry (through the
// widget force-link work), makes the main frame the input root and installs its drawing as the render
// system's main-frame renderer. The program calls it once before the
// default scene is built.
#pragma once

void InstallWidgetLibrary();
// The registrations, in their fixed order, each result written to standard output as "%d".
void RegisterWidgetClasses();
