// Exports of an in-memory image, timed for bench/run_export_bench.sh, which times GDAL writing the same data and
// prints the ratios. Writes a 600 x 500 x 121 synthetic scan (or the size given) into FOLDER, opens it into memory
// and times, as the median of N runs (default 5):
//   envi_reflectance  ExportEnvi(kReflectance): reflectances computed from the cube and written, header included
//   envi_counts       ExportEnvi(kCounts): the version 1.6 file of the image and the header
//   plain_write       the reflectance cube's bytes (already in memory) written to a file, no flush to disk
//   plain_write_sync  the same, then flushed to disk as the exports do before their rename
//   tif_rgb, tif_lab  ExportTiff: the colour of every pixel, Deflate
// and prints one JSON object of seconds. usage: bench_export FOLDER [LINES SAMPLES BANDS] [--runs N]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "colour/colorimetry.h"
#include "image/export_envi.h"
#include "image/export_tiff.h"
#include "platform/file.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace {

double Median(int runs, const std::function<bool()>& job) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!job()) {
      std::fprintf(stderr, "a timed job failed\n");
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

bool PlainWrite(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, bool sync) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = orv::WriteFully(fd, bytes);
  if (sync && ::fsync(fd) != 0) ok = false;
  return ::close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int runs = 5;
  if (auto it = std::find(args.begin(), args.end(), "--runs"); it != args.end() && it + 1 != args.end()) {
    runs = std::max(1, std::atoi((it + 1)->c_str()));
    args.erase(it, it + 2);
  }
  if (args.size() != 1 && args.size() != 4) {
    std::fprintf(stderr, "usage: bench_export FOLDER [LINES SAMPLES BANDS] [--runs N]\n");
    return 2;
  }
  const std::filesystem::path folder = args[0];
  orv::SyntheticScanOptions o;
  o.lines = args.size() == 4 ? std::atoi(args[1].c_str()) : 500;
  o.samples = args.size() == 4 ? std::atoi(args[2].c_str()) : 600;
  o.bands = args.size() == 4 ? std::atoi(args[3].c_str()) : 121;
  if (orv::SyntheticScan(o).Write(folder / "scan.sif") != orv::SifWriteError::kNone) return 1;
  auto opened = orv::SpectralImage::Open(folder / "scan.sif");
  if (!opened.image) return 1;
  const orv::SpectralImage& image = *opened.image;
  orv::ColorimetryTables tables;
  orv::LoadStartupTables(tables, {}, {}, ORVALEN_BENCH_DATA_DIR);
  const orv::AskYesNo yes = [](const std::string&) { return true; };

  const double reflectance = Median(runs, [&] {
    return orv::ExportEnvi(image, folder / "refl.hdr", orv::EnviKind::kReflectance, yes).ok;
  });
  const double counts =
      Median(runs, [&] { return orv::ExportEnvi(image, folder / "raw.hdr", orv::EnviKind::kCounts, yes).ok; });
  std::vector<std::uint8_t> cube(std::filesystem::file_size(folder / "refl"));
  {
    auto f = orv::ReadOnlyFile::Open(folder / "refl");
    if (!f || !f->ReadExactAt(0, cube)) return 1;
  }
  const double plain = Median(runs, [&] { return PlainWrite(folder / "plain", cube, false); });
  const double plainSync = Median(runs, [&] { return PlainWrite(folder / "plain", cube, true); });
  const double rgb = Median(runs, [&] {
    return orv::ExportTiff(image, tables, folder / "rgb.tif", orv::TiffExportKind::kRgb).ok;
  });
  const double lab = Median(runs, [&] {
    return orv::ExportTiff(image, tables, folder / "lab.tif", orv::TiffExportKind::kLab).ok;
  });
  std::printf(
      "{\"lines\": %d, \"samples\": %d, \"bands\": %d, \"runs\": %d, \"envi_reflectance\": %.6f, \"envi_counts\": "
      "%.6f, \"plain_write\": %.6f, \"plain_write_sync\": %.6f, \"tif_rgb\": %.6f, \"tif_lab\": %.6f}\n",
      o.lines, o.samples, o.bands, runs, reflectance, counts, plain, plainSync, rgb, lab);
  return 0;
}
