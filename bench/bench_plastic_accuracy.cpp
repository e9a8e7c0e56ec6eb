// Held-out accuracy of the three prediction engines on a plastics scan, and the pixels for scikit-learn's LDA
// and PLS-DA to be judged on the same ground (bench/run_plastic_accuracy.sh runs both).
//
//   bench_plastic_accuracy BIN_DIR WORK_DIR [LINES [NOISE]]
//
// Writes a plastics scan of 320 x LINES (default 800) pixels, with NOISE times the detector noise of the
// installation's sample (default 1), into WORK_DIR, trains each family on the 7 x 7 centre
// rectangles of the 16 reference flakes (the first two rows of cells, as the installation's calibrations are
// trained), and classifies every flake pixel of the other rows (edge pixels included: a pixel belongs to the
// polymer that covers at least half of it) through the engine libraries of BIN_DIR, as Apply Model does. Writes
// WORK_DIR/train.csv and test.csv (class, then the spectral line on 1000..1600 nm in 5 nm steps, the line every
// engine was given) and prints one line per family: "family accuracy right total".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plastic/calibration.h"
#include "plastic/engine_trainer.h"
#include "plastic/plastic_sample.h"
#include "plastic/prediction_engine.h"
#include "sif/spectral_image.h"

namespace fs = std::filesystem;
using namespace orv;

namespace {

void WriteCsv(const fs::path& path, const std::vector<std::int32_t>& labels, const std::vector<double>& lines,
              std::size_t length) {
  std::ofstream out(path);
  char buf[32];
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out << labels[i];
    for (std::size_t j = 0; j < length; ++j) {
      std::snprintf(buf, sizeof buf, ",%.17g", lines[i * length + j]);
      out << buf;
    }
    out << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_plastic_accuracy BIN_DIR WORK_DIR [LINES [NOISE]]\n");
    return 2;
  }
  const fs::path bin = argv[1], work = argv[2];
  PlasticSampleOptions options;
  options.lines = argc > 3 ? std::atoi(argv[3]) : 800;
  options.samples = 320;
  options.noise = argc > 4 ? static_cast<float>(std::atof(argv[4])) : 1.0f;
  fs::create_directories(work / "program");
  const PlasticSample scene(options);
  if (scene.Write(work / "accuracy.sif") != SifWriteError::kNone) return 1;
  const auto image = SpectralImage::Open(work / "accuracy.sif").image;
  if (!image) return 1;

  TrainingRequest request;
  request.regions = scene.ReferenceRegions();
  std::string why;
  const auto set = CollectTrainingSet(*image, request, &why);
  if (!set) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  const std::size_t length = set->axis.size();
  WriteCsv(work / "train.csv", set->labels, set->lines, length);

  for (const std::string_view lib : {"libkqpredeng.so", "libevpredeng.so", "libevpredeng2.so"}) {
    std::error_code ec;
    fs::remove(work / "program" / lib, ec);
    fs::create_symlink(bin / lib, work / "program" / lib);
  }
  const CalibrationFamily families[] = {CalibrationFamily::kKq, CalibrationFamily::kEv, CalibrationFamily::kEv2};
  std::vector<std::int32_t> testLabels;
  std::vector<double> testLines;
  std::vector<float> spectrum(static_cast<std::size_t>(image->bands()));
  for (int item = 0; item < 3; ++item) {
    const auto calibration = FitCalibration(families[item], *set, &why);
    if (!calibration) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return 1;
    }
    const fs::path file = work / "program" / (std::string(CalibrationFamilyKey(families[item])) + ".xml");
    std::ofstream(file, std::ios::binary) << CalibrationXml(*calibration);
    PredictionEngine engine(work / "program");
    if (!engine.SelectEngine(item) || engine.InitAndLoad(file) != 0 || !engine.engineReady() ||
        !engine.SetupImageElaboration(*image, &why)) {
      std::fprintf(stderr, "engine %d: %s %s\n", item, engine.message().c_str(), why.c_str());
      return 1;
    }
    long right = 0, total = 0;
    for (int l = 2 * PlasticSample::kCell; l < image->lines(); ++l)
      for (int s = 0; s < image->samples(); ++s) {
        const int truth = scene.MaterialAt(s, l);
        if (truth == kPlasticBelt) continue;
        bool over = false;
        if (!image->ReadSpectrum(s, l, spectrum, over) || !engine.SetSpectralLine(spectrum)) return 1;
        double value = 0.0;
        right += engine.ClassifySpectrum(value) == truth;
        ++total;
        if (item == 0) {
          testLabels.push_back(truth);
          testLines.insert(testLines.end(), engine.spectralLine().begin(), engine.spectralLine().end());
        }
      }
    std::printf("%s %.6f %ld %ld\n", std::string(CalibrationFamilyKey(families[item])).c_str(),
                static_cast<double>(right) / static_cast<double>(total), right, total);
  }
  WriteCsv(work / "test.csv", testLabels, testLines, length);
  return 0;
}
