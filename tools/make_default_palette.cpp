// Writes the palette the program starts with, data/default.aco, through the program's own swatch writer:
// a row of greys from black to white, twelve hues at full strength, the same hues as light and as dark
// tints, and a few earth and skin tones. Two more palettes go to data/Palette: "Greys.aco" (32 steps from
// black to white) and "Hues.aco" (24 hues in three strengths).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ui/AcoPalette.h"

namespace {

uint32_t Rgb(double r, double g, double b) {
  auto byte = [](double v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255.0)); };
  return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// Hue 0..360, saturation and value 0..1.
uint32_t Hsv(double h, double s, double v) {
  const double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1)), m = v - c;
  double r = 0, g = 0, b = 0;
  if (h < 60) r = c, g = x;
  else if (h < 120) r = x, g = c;
  else if (h < 180) g = c, b = x;
  else if (h < 240) g = x, b = c;
  else if (h < 300) r = x, b = c;
  else r = c, b = x;
  return Rgb(r + m, g + m, b + m);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_default_palette <data folder>\n");
    return 2;
  }
  PaletteColors.Free();
  for (int i = 0; i < 12; ++i) PaletteColors.Add(Rgb(i / 11.0, i / 11.0, i / 11.0));
  for (double v : {1.0, 0.55}) {
    for (int i = 0; i < 12; ++i) PaletteColors.Add(Hsv(30.0 * i, 1.0, v));
  }
  for (int i = 0; i < 12; ++i) PaletteColors.Add(Hsv(30.0 * i, 0.35, 1.0));
  for (uint32_t c : {0xFF8B5A2Bu, 0xFFA0522Du, 0xFFC68642u, 0xFFE0AC69u, 0xFFF1C27Du, 0xFFFFDBACu, 0xFF6B8E23u,
                     0xFF556B2Fu, 0xFF708090u, 0xFF4682B4u, 0xFFB0C4DEu, 0xFF2F4F4Fu})
    PaletteColors.Add(c);
  const std::string path = std::string(argv[1]) + "/default.aco";
  if (!WriteAcoPalette(path.c_str())) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s (%d colours)\n", path.c_str(), int(PaletteColors.NValues));

  PaletteColors.Free();
  for (int i = 0; i < 32; ++i) PaletteColors.Add(Rgb(i / 31.0, i / 31.0, i / 31.0));
  const std::string greys = std::string(argv[1]) + "/Palette/Greys.aco";
  if (!WriteAcoPalette(greys.c_str())) return 1;
  PaletteColors.Free();
  for (double s : {1.0, 0.6, 0.3})
    for (int i = 0; i < 24; ++i) PaletteColors.Add(Hsv(15.0 * i, s, 1.0));
  const std::string hues = std::string(argv[1]) + "/Palette/Hues.aco";
  if (!WriteAcoPalette(hues.c_str())) return 1;
  std::printf("%s, %s\n", greys.c_str(), hues.c_str());
  return 0;
}
