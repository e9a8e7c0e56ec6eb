// Single-pixel colour conversions: what one readout costs, and what the reconstruction's prepared forms save
// (the spline built from the library per spectrum against the prepared spline; the display power function
// against the encoder's step table).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "colour/colorimetry.h"
#include "colour/reconstruction.h"
#include "colour/resample.h"

namespace orv {
namespace {

// The built-in weights with an sRGB-like display (its primaries and white, gamma 2.2), loaded from a file as
// the workstation loads its own.
ColorimetryTables SrgbTables() {
  // The process id in the name keeps two runs at once from writing the same temporary display
  // file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("orvalen_bench_display_" + std::to_string(::getpid()));
  {
    // The stream lives in its own block so it is closed, and its text flushed, before
    // LoadDisplayModel reads the file.
    std::ofstream out(file);
    out << "[CHROMA]\nXR=0.64\nYR=0.33\nXG=0.30\nYG=0.60\nXB=0.15\nYB=0.06\nXBi=0.3127\nYBi=0.3290\n"
           "[GAMMA]\nGmR=2.2\nGaR=1\nOfR=0\nGmG=2.2\nGaG=1\nOfG=0\nGmB=2.2\nGaB=1\nOfB=0\n";
  }
  ColorimetryTables t;
  const DisplayLoadResult loaded = t.LoadDisplayModel(file);
  // The file is removed before the status is checked, so it is gone even on the failing path that
  // exits.
  std::filesystem::remove(file);
  // Without a display model nothing here can run, so any other status prints the loader's message
  // and exits with 1.
  if (loaded.status != DisplayLoadStatus::kLoaded) {
    std::fprintf(stderr, "display model: %s\n", loaded.message.c_str());
    std::exit(1);
  }
  return t;
}

// Only the wavelengths are set, rising evenly from first: Bands(380, 5, 81) runs 380 to 780 and
// Bands(400, 5, 121) runs 400 to 1000.
TPixelForReflect Bands(float first, float step, int n) {
  TPixelForReflect t(n);
  for (int i = 0; i < n; ++i) t[i].wavelength = first + step * static_cast<float>(i);
  return t;
}

// The fixed seed gives the same count spectra, values in 0.02..0.95, on every run, so timings
// compare like for like.
std::vector<std::vector<float>> Spectra(int n, int count) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0.02f, 0.95f);
  std::vector<std::vector<float>> s(count, std::vector<float>(n));
  for (auto& v : s)
    for (float& x : v) x = u(rng);
  return s;
}

void GetLabValue(benchmark::State& state, const TPixelForReflect& bands) {
  const ColorimetryTables tables = SrgbTables();
  const auto spectra = Spectra(static_cast<int>(bands.size()), 64);
  std::size_t i = 0;
  for (auto _ : state) {
    // Masking with 63 walks the 64 spectra in turn (i = 65 reads spectrum 1); it needs the count
    // to stay a power of two.
    benchmark::DoNotOptimize(GetLabValueS(spectra[i++ & 63], bands, true, tables));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetLabValueS_121Bands(benchmark::State& state) { GetLabValue(state, Bands(400, 5, 121)); }
void BM_GetLabValueS_Spline81Bands(benchmark::State& state) { GetLabValue(state, Bands(380, 5, 81)); }

void BM_LibrarySpline81Bands(benchmark::State& state) {
  const std::vector<float> w = BandWavelengths(Bands(380, 5, 81));
  const auto spectra = Spectra(81, 64);
  std::array<float, kColourPoints> out{};
  std::size_t i = 0;
  for (auto _ : state) {
    ResampleTo31(spectra[i++ & 63], w, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PreparedSpline81Bands(benchmark::State& state) {
  const std::vector<float> w = BandWavelengths(Bands(380, 5, 81));
  const auto spectra = Spectra(81, 64);
  // The grid and its scratch are made once, outside the clock, so only Resample is timed; the same
  // scratch is reused by every call.
  const ColourGrid grid = *ColourGrid::Make(w);
  ColourGrid::Scratch scratch = grid.MakeScratch();
  float out[kColourPoints];
  std::size_t i = 0;
  for (auto _ : state) {
    grid.Resample(spectra[i++ & 63].data(), out, scratch);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

// 1024 triples, each component uniform on 0.5..100 with seed 9, shared by both display benchmarks.
std::vector<Xyz> SomeXyz() {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(0.5f, 100.0f);
  std::vector<Xyz> v(1024);
  for (Xyz& x : v) x = {u(rng), u(rng), u(rng)};
  return v;
}

void BM_XyzToDisplayColour(benchmark::State& state) {
  const ColorimetryTables tables = SrgbTables();
  const auto xyz = SomeXyz();
  std::size_t i = 0;
  for (auto _ : state) {
    const Xyz& x = xyz[i++ & 1023];
    benchmark::DoNotOptimize(XyzToDisplayColour(x.X, x.Y, x.Z, tables.display()));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DisplayEncoder(benchmark::State& state) {
  const ColorimetryTables tables = SrgbTables();
  // The encoder is built once before the loop; on the same triples as BM_XyzToDisplayColour, the
  // difference between the two is the encode path alone.
  const DisplayEncoder encoder(tables.display());
  const auto xyz = SomeXyz();
  std::size_t i = 0;
  for (auto _ : state) {
    const Xyz& x = xyz[i++ & 1023];
    benchmark::DoNotOptimize(encoder.Encode(x.X, x.Y, x.Z));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_GetLabValueS_121Bands);
BENCHMARK(BM_GetLabValueS_Spline81Bands);
BENCHMARK(BM_LibrarySpline81Bands);
BENCHMARK(BM_PreparedSpline81Bands);
BENCHMARK(BM_XyzToDisplayColour);
BENCHMARK(BM_DisplayEncoder);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
