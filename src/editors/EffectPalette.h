// The effect operator palette: a root group "Create" with twelve category groups, each holding one
// default-constructed node of every particle class it offers, named by its palette label (59 entries).
// Category groups are plain groups to everything but the tree view, which asks them for their icon.
// Entries are made by class name through the class registry; a class not registered is skipped and logged.
#pragma once
#include <cstdint>

#include "scene/BasicNodes.h"

// A palette category: a Group with its own icon frame (of the "kestrune_icons" package).
template <int32_t Icon>
class PaletteStub : public Group {
 public:
  int32_t GetIconIndex() const override { return Icon; }
};

using PEmitterStub = PaletteStub<1>;
using PRenderStub = PaletteStub<2>;
using PInitStub = PaletteStub<3>;
using PPlacerStub = PaletteStub<4>;
using PShooterStub = PaletteStub<5>;
using PVelocityStub = PaletteStub<6>;
using PColorStub = PaletteStub<7>;
using PSizeStub = PaletteStub<8>;
using PTextureStub = PaletteStub<9>;
using PTriggerStub = PaletteStub<10>;
using PTargetStub = PaletteStub<11>;
using PMiscStub = PaletteStub<0>;

struct PaletteEntry {
  const char* label;
  const char* className;
};
struct PaletteCategory {
  const char* name;
  int32_t icon;
  const PaletteEntry* entries;
  int32_t count;
};

// The twelve categories in palette order.
const PaletteCategory* GetPaletteCategories(int32_t* count);
// A new palette (root "Create", reference count 0).
SNode* BuildEffectPalette();
