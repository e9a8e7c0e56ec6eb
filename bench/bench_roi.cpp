// A region over a whole 1000 x 1000 x 121 in-memory image, colour on (every pixel's L*a*b*, the mean
// spectrum, the colour of the mean and the spread), against streaming the cube once (the memory bound: every
// count read and added, nothing else). The NumPy peer of the same statistics is bench/peers/roi_numpy.py.
//
// The image is written to a fresh file under the system's temporary directory, opened into memory and the
// file removed again. Run it on a quiet machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "colour/colorimetry.h"
#include "image/roi_statistics.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace {

constexpr int kLines = 1000, kSamples = 1000, kBands = 121;
std::unique_ptr<orv::SpectralImage> g_image;
orv::ColorimetryTables* g_tables = nullptr;

void BM_StreamCubeOnce(benchmark::State& state) {
  const auto* counts = g_image->CountsInMemory();
  const std::size_t n = static_cast<std::size_t>(kLines) * kSamples * kBands;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += counts[i];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n * 2));
}
BENCHMARK(BM_StreamCubeOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// Argument: threads (0: one per processor).
void Region(benchmark::State& state, bool colour) {
  const auto g = orv::RoiGeometryOf(*g_image);
  orv::Roi roi = orv::BeginRoi(g, 0, 0, orv::kRoiRectangle);
  orv::ReleaseRoi(roi, g, kSamples - 1, kLines - 1);
  orv::RoiStatistics st;
  for (auto _ : state) {
    orv::EvaluateRoi(*g_image, roi,
                     {.edgeIncluded = false, .colour = colour, .threads = static_cast<unsigned>(state.range(0))},
                     *g_tables, st);
    benchmark::DoNotOptimize(st.mean.data());
  }
  state.counters["n"] = static_cast<double>(st.n);
}
void BM_RegionColourOn(benchmark::State& state) { Region(state, true); }
void BM_RegionColourOff(benchmark::State& state) { Region(state, false); }
BENCHMARK(BM_RegionColourOn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RegionColourOff)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  const auto dir = std::filesystem::temp_directory_path() / ("orvalen_bench_roi_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  orv::SyntheticScanOptions o;
  o.lines = kLines;
  o.samples = kSamples;
  o.bands = kBands;
  const auto file = dir / "scan.sif";
  if (orv::SyntheticScan(o).Write(file) != orv::SifWriteError::kNone) return 1;
  g_image = orv::SpectralImage::Open(file).image;
  std::filesystem::remove_all(dir);
  if (!g_image) return 1;
  orv::ColorimetryTables tables;  // the built-in weights
  g_tables = &tables;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
