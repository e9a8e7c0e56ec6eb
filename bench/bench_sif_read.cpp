// Reading spectral image files: opening a 1000 x 1000 x 121 version 1.6 file into memory against a plain
// sequential read of the same file, and one-pixel spectrum reads from memory and from the file.
//
// The program writes its own files into a fresh folder under the system's temporary directory and removes
// the folder at the end. Run it on a quiet machine; the page cache is warmed before anything is timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace {

std::filesystem::path g_memoryFile;  // onDisk = 0: loaded whole by the open
std::filesystem::path g_diskFile;    // the same image with onDisk = 1
constexpr int kLines = 1000, kSamples = 1000, kBands = 121;

// The baseline: the file read from start to end in large pieces into one reused buffer, the least work
// that moves every byte of it from the page cache into the process.
void BM_PlainSequentialRead(benchmark::State& state) {
  std::vector<char> buffer(std::size_t{8} << 20);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const int fd = ::open(g_memoryFile.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) bytes += n;
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Reading the file into memory and nothing else: a fresh block of the file's size, filled by large reads.
// Unlike the streaming read above it pays for the pages a new block needs, as any load into memory must.
void BM_PlainReadIntoNewBlock(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(std::filesystem::file_size(g_memoryFile));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    auto block = std::make_unique_for_overwrite<char[]>(size);
    const int fd = ::open(g_memoryFile.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    ssize_t n;
    while (done < size && (n = ::read(fd, block.get() + done, size - done)) > 0) done += static_cast<std::size_t>(n);
    ::close(fd);
    bytes += static_cast<std::int64_t>(done);
    benchmark::DoNotOptimize(block.get());
    state.PauseTiming();
    block.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainReadIntoNewBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same into one block of the file's size kept from iteration to iteration: its pages are in place, so
// this is the cost of moving the bytes alone, without the first touch of new memory.
void BM_PlainReadIntoReusedBlock(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(std::filesystem::file_size(g_memoryFile));
  auto block = std::make_unique<char[]>(size);  // cleared once here: every page is touched before timing
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const int fd = ::open(g_memoryFile.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    ssize_t n;
    while (done < size && (n = ::read(fd, block.get() + done, size - done)) > 0) done += static_cast<std::size_t>(n);
    ::close(fd);
    bytes += static_cast<std::int64_t>(done);
    benchmark::DoNotOptimize(block.get());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainReadIntoReusedBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The whole open: header and layout checks, allocation, the references and the cube in one read.
void BM_OpenIntoMemory(benchmark::State& state) {
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(g_memoryFile));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    auto opened = orv::SpectralImage::Open(g_memoryFile);
    if (!opened.image) {
      state.SkipWithError("open failed");
      break;
    }
    bytes += size;
    benchmark::DoNotOptimize(opened.image->CountsInMemory());
    state.PauseTiming();  // giving the cube back is not part of opening it
    opened.image.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_OpenIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

std::vector<std::pair<int, int>> Pixels() {
  std::vector<std::pair<int, int>> pixels;
  std::uint32_t x = 12345;
  for (int i = 0; i < 4096; ++i) {
    x = x * 1664525u + 1013904223u;
    pixels.emplace_back(static_cast<int>((x >> 8) % kSamples), static_cast<int>((x >> 20) % kLines));
  }
  return pixels;
}

void ReadSpectra(benchmark::State& state, const orv::SpectralImage& image) {
  const auto pixels = Pixels();
  std::vector<float> reflectance(kBands);
  std::size_t i = 0;
  bool over = false;
  for (auto _ : state) {
    const auto [s, l] = pixels[i++ & 4095];
    if (!image.ReadSpectrum(s, l, reflectance, over)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(reflectance.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_ReadSpectrumFromMemory(benchmark::State& state) {
  static const auto opened = orv::SpectralImage::Open(g_memoryFile);
  ReadSpectra(state, *opened.image);
}
BENCHMARK(BM_ReadSpectrumFromMemory)->Unit(benchmark::kNanosecond);

// One positioned read per pixel.
void BM_ReadSpectrumFromFile(benchmark::State& state) {
  static const auto opened = orv::SpectralImage::Open(g_diskFile);
  ReadSpectra(state, *opened.image);
}
BENCHMARK(BM_ReadSpectrumFromFile)->Unit(benchmark::kNanosecond);

// Keeps the figures of the runs to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end() && run.run_type == Run::RT_Iteration) rates[run.run_name.function_name] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "orvalen-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a scratch folder\n");
    return 1;
  }
  const std::filesystem::path folder = pattern;
  g_memoryFile = folder / "cube.sif";
  g_diskFile = folder / "cube-on-disk.sif";

  orv::SyntheticScanOptions options;
  options.lines = kLines;
  options.samples = kSamples;
  options.bands = kBands;
  std::fprintf(stderr, "writing %s ...\n", g_memoryFile.c_str());
  bool ok = orv::SyntheticScan(options).Write(g_memoryFile) == orv::SifWriteError::kNone;
  ok = ok && std::filesystem::copy_file(g_memoryFile, g_diskFile);
  if (ok) {
    // The same file with the file-backed flag set (header offset 148 after the 8-byte magic).
    std::fstream f(g_diskFile, std::ios::in | std::ios::out | std::ios::binary);
    const std::int32_t one = 1;
    f.seekp(8 + 148);
    f.write(reinterpret_cast<const char*>(&one), 4);
    ok = static_cast<bool>(f);
  }
  int rc = 1;
  if (ok) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double open = reporter.rates["BM_OpenIntoMemory"];
    for (const char* baseline : {"BM_PlainSequentialRead", "BM_PlainReadIntoReusedBlock", "BM_PlainReadIntoNewBlock"}) {
      const double plain = reporter.rates[baseline];
      if (plain > 0 && open > 0)
        std::printf("BM_OpenIntoMemory / %s: %.1f %% (%.0f MB/s vs %.0f MB/s)\n", baseline, 100.0 * open / plain,
                    open / 1e6, plain / 1e6);
    }
    rc = 0;
  } else {
    std::fprintf(stderr, "cannot write the benchmark files\n");
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  benchmark::Shutdown();
  return rc;
}
