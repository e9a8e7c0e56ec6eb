// Plastic classification speed. One program, two measures, each printed as one JSON line:
//   bench_plastic blobs [--runs N]      blob analysis of a noisy 1000 x 1000 class picture (the picture of
//                                       bench/peers/blobs_scipy.py: the same hash per pixel)
//   bench_plastic apply FILE PROGRAM_FOLDER [--engine kq|ev|ev2] [--runs N]
//                                       Apply Model without a mask on FILE (opened into memory before the clock
//                                       starts) with the engine and automatic calibration of PROGRAM_FOLDER
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plastic/apply_model.h"
#include "plastic/blobs.h"
#include "plastic/engine_classifier.h"
#include "plastic/prediction_engine.h"
#include "sif/spectral_image.h"

namespace {

// A fixed mixing function of the pixel index, so each pixel's value is the same on every run with
// no generator state to carry.
std::uint64_t SplitMix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Half the pixels masked, the rest of class 0..3 at random.
orv::ClassMap NoisyPicture(int width, int height) {
  orv::ClassMap m;
  m.samples = width;
  m.lines = height;
  // Widened before multiplying so large pictures cannot overflow int.
  m.classes.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < m.classes.size(); ++i) {
    const std::uint64_t h = SplitMix64(i);
    // A low byte below 128, half of its 256 values, masks the pixel; otherwise bits 8 and 9 give
    // class 0 to 3.
    m.classes[i] = (h & 0xFF) < 128 ? orv::kMaskedPixel : static_cast<std::int32_t>((h >> 8) & 3);
  }
  return m;
}

// CPU time of the whole process across all its threads; set against wall time it shows how much of
// the work ran in parallel.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Takes a copy to sort; with an even count it picks the upper middle, index 2 of 4. main keeps
// runs at least 1, so v is never empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int RunBlobs(int runs) {
  const orv::ClassMap picture = NoisyPicture(1000, 1000);
  std::vector<double> seconds, cpu;
  std::size_t blobs = 0;
  std::uint64_t checksum = 0;
  for (int r = 0; r < runs; ++r) {
    orv::ClassMap m = picture;  // copied outside the clock
    const double c0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const orv::BlobAnalysis a = orv::AnalyseBlobs(m, 4);
    const auto t1 = std::chrono::steady_clock::now();
    cpu.push_back(CpuSeconds() - c0);
    seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    // Blob count and checksum keep only the last run's values.
    blobs = a.blobs.size();
    checksum = 0;
    // The checksum is read from m after the analysis; each class is weighted by i % 7 + 1, so the
    // sum depends on where classes lie as well as on how many there are.
    for (std::size_t i = 0; i < m.classes.size(); ++i)
      checksum += static_cast<std::uint64_t>(m.classes[i] + 2) * (i % 7 + 1);
  }
  std::printf("{\"measure\":\"blobs\",\"width\":1000,\"height\":1000,\"runs\":%d,\"seconds\":%.6f,\"cpu\":%.6f,"
              "\"blobs\":%zu,\"checksum\":%llu}\n",
              runs, Median(seconds), Median(cpu), blobs, static_cast<unsigned long long>(checksum));
  return 0;
}

int RunApply(const char* file, const char* folder, const std::string& key, int runs) {
  auto opened = orv::SpectralImage::Open(file);
  if (!opened.image) {
    std::fprintf(stderr, "cannot open %s\n", file);
    return 1;
  }
  const auto item = orv::EngineItemOfKey(key);
  orv::PredictionEngine engine(folder);
  // Checked in order, so an unknown key stops before an engine is selected and a failed selection
  // before loading.
  if (!item || !engine.SelectEngine(*item) || !engine.InitAndLoadAutomatic() || !engine.engineReady()) {
    std::fprintf(stderr, "engine %s not ready: %s\n", key.c_str(), engine.message().c_str());
    return 1;
  }
  orv::EngineClassifier classifier(engine);
  std::vector<double> seconds, cpu;
  orv::ApplyModelResult r;
  for (int i = 0; i < runs; ++i) {
    const double c0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    // No mask is passed; the result of the last run is what the JSON reports.
    r = orv::ApplyModel(*opened.image, nullptr, classifier);
    const auto t1 = std::chrono::steady_clock::now();
    cpu.push_back(CpuSeconds() - c0);
    seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    // A failed run ends the program at once, before any JSON is printed.
    if (!r.ok) {
      std::fprintf(stderr, "%s\n", r.error.c_str());
      return 1;
    }
  }
  // Computed in double so the pixel count cannot overflow int.
  const double pixels = static_cast<double>(opened.image->samples()) * opened.image->lines();
  std::string counts;
  for (std::size_t k = 0; k < r.counts.size(); ++k) counts += (k ? "," : "") + std::to_string(r.counts[k]);
  std::printf("{\"measure\":\"apply\",\"engine\":\"%s\",\"pixels\":%.0f,\"bands\":%d,\"runs\":%d,"
              "\"seconds\":%.6f,\"cpu\":%.6f,\"pixelsPerSecond\":%.1f,\"counts\":[%s],\"unclassified\":%lld}\n",
              key.c_str(), pixels, opened.image->bands(), runs, Median(seconds), Median(cpu), pixels / Median(seconds),
              counts.c_str(), static_cast<long long>(r.unclassified));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Options are looked for from argv[2] on, and only with a value after them; --runs below 1 or
  // not a number becomes 1.
  int runs = 9;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  std::string engine = "ev";
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--engine") == 0) engine = argv[i + 1];
  if (argc >= 2 && std::strcmp(argv[1], "blobs") == 0) return RunBlobs(runs);
  // apply needs FILE and PROGRAM_FOLDER, so at least four arguments; anything else prints usage
  // and returns 2.
  if (argc >= 4 && std::strcmp(argv[1], "apply") == 0) return RunApply(argv[2], argv[3], engine, runs);
  std::fprintf(stderr, "usage: bench_plastic blobs [--runs N] | apply FILE PROGRAM_FOLDER [--engine E] [--runs N]\n");
  return 2;
}
