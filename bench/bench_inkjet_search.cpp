// The per-pixel search of the ink-jet conversion alone: building the search structure, and one pixel's nearest
// entry or whole conversion for random 8-bit L*a*b* colours, with the grid, the k-d tree and the table walk.
// The table is the one of bench/peers/inkjet_bench_data.py: 1,600 entries (C, M in 10 levels, Y, K in 4) from
// a three-band subtractive printer model.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "inkjet/lab_to_cmyk.h"

namespace orv {
namespace {

// Entries come out with C outermost and K innermost, 10 x 10 x 4 x 4 = 1600 of them, each one's
// L*a*b* computed from a subtractive ink model.
TColorDataArray PrinterTable() {
  const double absorb[4][3] = {{0.90, 0.25, 0.05}, {0.10, 0.85, 0.20}, {0.02, 0.10, 0.88}, {0.92, 0.92, 0.90}};
  const double paper[3] = {0.90, 0.91, 0.88};
  const double m[3][3] = {
      {0.4360747, 0.3850649, 0.1430804}, {0.2225045, 0.7168786, 0.0606169}, {0.0139322, 0.0971045, 0.7141733}};
  const double white[3] = {0.9642, 1.0, 0.8249};
  const int levels4[4] = {0, 33, 67, 100};
  TColorDataArray t;
  for (int ci = 0; ci < 10; ++ci)
    for (int mi = 0; mi < 10; ++mi)
      for (int y : levels4)
        for (int k : levels4) {
          // C and M take ten levels over 0..100, rounded: ci = 4 gives lround(44.4) = 44.
          const int c = static_cast<int>(std::lround(100.0 * ci / 9)), mg = static_cast<int>(std::lround(100.0 * mi / 9));
          const double ink[4] = {c / 100.0, mg / 100.0, y / 100.0, k / 100.0};
          double rgb[3];
          for (int band = 0; band < 3; ++band) {
            rgb[band] = paper[band];
            // Each ink removes its share of a band's light: with full K alone, band 0 keeps 0.90 x
            // (1 - 0.92) = 0.072.
            for (int i = 0; i < 4; ++i) rgb[band] *= 1.0 - ink[i] * absorb[i][band];
          }
          double f[3];
          for (int r = 0; r < 3; ++r) {
            // Row r of m turns the three band values into one tristimulus value, scaled by
            // white[r].
            const double v = (m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2]) / white[r];
            // The CIE L*a*b* function: cube root above (6/29)^3, about 0.008856, and a straight
            // line below it.
            f[r] = v > std::pow(6.0 / 29, 3) ? std::cbrt(v) : v / (3 * std::pow(6.0 / 29, 2)) + 4.0 / 29;
          }
          TColorData e;
          // Entries are laid in rows of 40 by their index: entry 41 is row 1, column 1.
          e.Row = static_cast<int>(t.size()) / 40;
          e.Column = static_cast<int>(t.size()) % 40;
          e.C = c, e.M = mg, e.Y = y, e.K = k;
          e.L = 116 * f[1] - 16;
          e.a = 500 * (f[0] - f[1]);
          e.b = 200 * (f[1] - f[2]);
          t.push_back(e);
        }
  return t;
}

// Random 8-bit TIFF colours, decoded as the converter decodes them.
std::vector<std::array<double, 3>> RandomColours() {
  std::mt19937 rng(10);
  // 65536 colours, a power of two, so the loops can pick one by masking with size - 1.
  std::vector<std::array<double, 3>> v(1 << 16);
  // L* from 0..255 scaled to 0..100; a* and b* shifted by 128 to -128..127.
  for (auto& c : v)
    c = {static_cast<double>(rng() % 256) / 255.0 * 100.0, static_cast<double>(static_cast<int>(rng() % 256) - 128),
         static_cast<double>(static_cast<int>(rng() % 256) - 128)};
  return v;
}

void BM_Build(benchmark::State& state) {
  const TColorDataArray table = PrinterTable();
  ConversionParams p;
  // Two arguments, each 0 or 1: search kind and interpolation, four runs in all.
  p.interpolation = state.range(1) != 0;
  for (auto _ : state) {
    LabToCmyk c(table, p, static_cast<SearchKind>(state.range(0)));
    benchmark::DoNotOptimize(c.search());
  }
  // One more converter after the timed loop, whose mean candidate list lengths are reported as
  // counters.
  LabToCmyk c(table, p, static_cast<SearchKind>(state.range(0)));
  const auto [nearest, within] = c.MeanCandidates();
  state.counters["nearestList"] = nearest;
  state.counters["radiusList"] = within;
}
BENCHMARK(BM_Build)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"kind", "interp"})->Unit(benchmark::kMillisecond);

void BM_Nearest(benchmark::State& state) {
  LabToCmyk c(PrinterTable(), ConversionParams{}, static_cast<SearchKind>(state.range(0)));
  const auto colours = RandomColours();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& q = colours[i++ & (colours.size() - 1)];
    benchmark::DoNotOptimize(c.Nearest(q[0], q[1], q[2]));
  }
  state.SetItemsProcessed(state.iterations());
}
// Kinds 0, 1 and 2, whereas the build benchmark covers only 0 and 1.
BENCHMARK(BM_Nearest)->ArgName("kind")->DenseRange(0, 2);

void BM_ConvertInterpolation(benchmark::State& state) {
  ConversionParams p;
  p.interpolation = true;
  p.reproducibility = true;
  LabToCmyk c(PrinterTable(), p, static_cast<SearchKind>(state.range(0)));
  const auto colours = RandomColours();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& q = colours[i++ & (colours.size() - 1)];
    benchmark::DoNotOptimize(c.Convert(q[0], q[1], q[2]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertInterpolation)->ArgName("kind")->DenseRange(0, 2);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
