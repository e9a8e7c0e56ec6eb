// Reconstruction of the displayed image (mode L*a*b*) of a large scan on all processors, next to the two
// bounds it cannot beat: streaming the same cube once through a trivial per-pixel sum on as many threads
// (in memory), and reading the file once from start to end (file-backed).
//
// Environment:
//   ORVALEN_BENCH_SIF         a counts image held in memory (default: a 1000 x 1000 x 121 synthetic scan made
//                             in the temporary folder)
//   ORVALEN_BENCH_SIF_ONDISK  the same image with the file-backed flag (default: made alongside)
//   ORVALEN_TABLES_DIR        folder of the colour tables (default: the build's bin/ folder)
//   ORVALEN_BENCH_RGB_OUT     when set, the RGB buffer of the in-memory reconstruction is written there
//                             (rows of paddedSamples blue-green-red pixels) for comparison with a peer
// bench/run_reconstruction_bench.sh runs it with a peer and prints the ratios.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "colour/colorimetry.h"
#include "colour/reconstruction.h"
#include "colour/rgb_buffer.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

std::filesystem::path EnvPath(const char* name, const std::filesystem::path& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::filesystem::path(v) : fallback;
}

std::filesystem::path ScanPath(bool onDisk) {
  const char* var = onDisk ? "ORVALEN_BENCH_SIF_ONDISK" : "ORVALEN_BENCH_SIF";
  const std::filesystem::path made =
      std::filesystem::path(DefaultTemporaryFolder()) / (onDisk ? "bench_recon_ondisk.sif" : "bench_recon.sif");
  const std::filesystem::path path = EnvPath(var, made);
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(path.parent_path());
    SyntheticScanOptions o;
    o.lines = 1000;
    o.samples = 1000;
    o.bands = 121;
    o.onDisk = onDisk;
    if (SyntheticScan(o).Write(path) != SifWriteError::kNone) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  }
  return path;
}

const SpectralImage& Image(bool onDisk) {
  static std::unique_ptr<SpectralImage> images[2];
  std::unique_ptr<SpectralImage>& image = images[onDisk ? 1 : 0];
  if (!image) {
    image = SpectralImage::Open(ScanPath(onDisk)).image;
    if (!image) {
      std::fprintf(stderr, "cannot open %s\n", ScanPath(onDisk).c_str());
      std::exit(1);
    }
  }
  return *image;
}

const ColorimetryTables& Tables() {
  static const ColorimetryTables tables = [] {
    ColorimetryTables t;
    const std::filesystem::path folder = EnvPath("ORVALEN_TABLES_DIR", ProgramFolder().parent_path() / "bin");
    const StartupTablesResult r = LoadStartupTables(t, {}, {}, folder);
    for (const TableMessage& m : r.messages) std::fprintf(stderr, "%s (%s)\n", m.text.c_str(), folder.c_str());
    return t;
  }();
  return tables;
}

void Reconstruct(benchmark::State& state, bool onDisk) {
  const SpectralImage& image = Image(onDisk);
  const ColorimetryTables& tables = Tables();
  RgbBuffer buffer;
  RgbBufferRequest request;
  request.samples = image.samples();
  request.lines = image.lines();
  if (!PrepareRgbBuffer(buffer, request).ok) {
    state.SkipWithError("no RGB buffer");
    return;
  }
  ReconstructionSettings settings;
  settings.lowerPriority = false;
  settings.workers = static_cast<unsigned>(state.range(0));  // 0: one per processor
  for (auto _ : state) {
    const ReconstructionResult r = ReconstructRgb(image, tables, buffer, settings);
    if (r.status != ReconstructionStatus::kCompleted) {
      state.SkipWithError(r.message.c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * image.samples() * image.lines());
  state.counters["workers"] = settings.workers != 0 ? settings.workers : ProcessorCount();
  if (const char* out = std::getenv("ORVALEN_BENCH_RGB_OUT"); out && *out && !onDisk) {
    std::ofstream f(out, std::ios::binary);
    f.write(reinterpret_cast<const char*>(buffer.memory().data()), static_cast<std::streamsize>(buffer.size()));
  }
}

void BM_ReconstructInMemory(benchmark::State& state) { Reconstruct(state, false); }
void BM_ReconstructFromFile(benchmark::State& state) { Reconstruct(state, true); }

// The memory bound: every count of the cube read once, summed per pixel, one byte per pixel written, on as
// many threads as the reconstruction uses and with lines handed out the same way. The sum is vectorised as
// far as the processor allows, so that it is limited by memory alone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default"), optimize("O3")))
#endif
void SumLine(const std::uint16_t* line, int samples, int bands, std::uint8_t* out) {
  for (int s = 0; s < samples; ++s) {
    const std::uint16_t* px = line + static_cast<std::size_t>(s) * bands;
    std::uint32_t sum = 0;
    for (int b = 0; b < bands; ++b) sum += px[b];
    out[s] = static_cast<std::uint8_t>(sum);
  }
}

void BM_CubeSumInMemory(benchmark::State& state) {
  const SpectralImage& image = Image(false);
  const std::uint16_t* cube = image.CountsInMemory();
  const std::size_t lineValues = static_cast<std::size_t>(image.samples()) * image.bands();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(image.samples()) * image.lines());
  const unsigned workers = ProcessorCount();
  for (auto _ : state) {
    std::atomic<int> next{0};
    {
      std::vector<std::jthread> threads;
      for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
          for (int l; (l = next.fetch_add(1)) < image.lines();)
            SumLine(cube + static_cast<std::size_t>(l) * lineValues, image.samples(), image.bands(),
                    out.data() + static_cast<std::size_t>(l) * image.samples());
        });
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * image.samples() * image.lines());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(lineValues * 2) * image.lines());
}

// The file bound: the whole file read once from start to end in 1 MiB pieces.
void BM_SequentialFileRead(benchmark::State& state) {
  const SpectralImage& image = Image(true);
  std::optional<ReadOnlyFile> file = ReadOnlyFile::Open(image.sourcePath());
  if (!file) {
    state.SkipWithError("cannot open the file");
    return;
  }
  std::vector<std::uint8_t> block(1 << 20);
  std::uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (;;) {
      const std::optional<std::size_t> n = file->ReadAt(total, block);
      if (!n || *n == 0) break;
      total += *n;
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * image.samples() * image.lines());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total));
}

BENCHMARK(BM_ReconstructInMemory)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_CubeSumInMemory)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReconstructFromFile)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SequentialFileRead)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
