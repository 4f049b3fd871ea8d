// The painting library's services to the layers below it. The painted model, the options and the
// application shell declare what they need of the pens, layers and tools (ModelHost, OptionsShell,
// ShellServices); this library answers through the two host classes below, one instance each, and the
// program installs them once at start-up.
//
// Each part of the library overrides in these classes the operations it owns; what is not overridden keeps
// the base class's least behaviour.
#pragma once
#include "app/options/OptionsShell.h"
#include "model/ModelHost.h"

class PaintingModelHost : public ModelHost {
 public:
};

class PaintingOptionsShell : public OptionsShell {
 public:
};

PaintingModelHost& ThePaintingModelHost();
PaintingOptionsShell& ThePaintingOptionsShell();

// Installs both hosts and the painting library's hooks of the application shell. Tests that need the
// painting services call it too; calling it again changes nothing.
void InstallPaintingServices();
