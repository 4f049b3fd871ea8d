// Image files against the plain file system: writing and reading back a layered PSD of four 4096 x 4096
// layers, and a 4096 x 4096 float TIFF, each next to one fwrite and one fread of a file of the same size.
// Target: each file format within twice the plain file's time. Files go to the current folder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "imagefiles/TiffImage.h"
#include "imagefiles/psd_Image.h"

namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 4;

int64_t FileSize(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const int64_t n = std::ftell(f);
  std::fclose(f);
  return n;
}

// One fwrite of n bytes, then one fread of them.
void PlainWriteRead(benchmark::State& state, int64_t n) {
  std::vector<uint8_t> bytes(size_t(n), 0x5A);
  std::vector<uint8_t> back(bytes.size());
  for (auto _ : state) {
    std::FILE* f = std::fopen("plain.bin", "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    f = std::fopen("plain.bin", "rb");
    benchmark::DoNotOptimize(std::fread(back.data(), 1, back.size(), f));
    std::fclose(f);
  }
  std::remove("plain.bin");
  state.SetBytesProcessed(state.iterations() * n * 2);
}

void FillLayers(psd_Image& image) {
  image.width = kSide;
  image.height = kSide;
  std::vector<uint32_t> argb(size_t(kSide) * kSide);
  for (int l = 0; l < kLayers; ++l) {
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = uint32_t(i * 2654435761u) ^ uint32_t(l);
    image.AddLayerFromArgb(argb.data(), ("Layer " + std::to_string(l)).c_str());
  }
}

int64_t PsdSize() {
  psd_Image image;
  FillLayers(image);
  image.Write("size.psd");
  const int64_t n = FileSize("size.psd");
  std::remove("size.psd");
  return n;
}

void BM_PsdFourLayers(benchmark::State& state) {
  psd_Image image;
  FillLayers(image);
  for (auto _ : state) {
    if (!image.Write("layers.psd")) state.SkipWithError("write failed");
    psd_Image back;
    if (!back.Read("layers.psd") || back.layers.GetAmount() != kLayers) state.SkipWithError("read failed");
  }
  const int64_t n = FileSize("layers.psd");
  std::remove("layers.psd");
  state.SetBytesProcessed(state.iterations() * n * 2);
}

void BM_PlainSameSizeAsPsd(benchmark::State& state) { PlainWriteRead(state, PsdSize()); }

void BM_TiffFloat(benchmark::State& state) {
  TiffImage image;
  image.Create(kSide, kSide, 1, 32);
  float* samples = reinterpret_cast<float*>(image.GetPixels());
  for (int64_t i = 0; i < int64_t(kSide) * kSide; ++i) samples[i] = float(i % 9973) * 0.001f;
  for (auto _ : state) {
    if (!image.Write("disp.tiff")) state.SkipWithError("write failed");
    TiffImage back;
    if (!back.Read("disp.tiff")) state.SkipWithError("read failed");
  }
  const int64_t n = FileSize("disp.tiff");
  std::remove("disp.tiff");
  state.SetBytesProcessed(state.iterations() * n * 2);
}

void BM_PlainSameSizeAsTiff(benchmark::State& state) {
  TiffImage image;
  image.Create(kSide, kSide, 1, 32);
  image.Write("size.tiff");
  const int64_t n = FileSize("size.tiff");
  std::remove("size.tiff");
  PlainWriteRead(state, n);
}

}  // namespace

BENCHMARK(BM_PsdFourLayers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSameSizeAsPsd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSameSizeAsTiff)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
