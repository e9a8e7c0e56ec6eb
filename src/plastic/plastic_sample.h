// A deterministic synthetic near-infrared scan of plastic flakes (PP, PE, PET, PS) lying on a dark conveyor belt,
// for the installation's sample, the engines' automatic calibrations, tests and benchmarks.
//
// The flakes lie in cells of kCell x kCell pixels, one irregular flake per cell, centred within a few pixels of
// the cell's centre. Each polymer's reflectance carries its C-H overtone and combination bands (second overtones
// near 1140-1215 nm, combinations near 1390-1440 nm, first overtones from 1660 nm up) on a scattering baseline
// that varies from flake to flake, as does the thickness that scales the bands. The belt reflects about 3 %, so
// the default threshold mask (5 % at 950 nm) removes it. The first two rows of cells hold the polymers in a fixed
// order, the other rows are drawn from the seed (with some empty cells).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plastic/engine_trainer.h"
#include "sif/band_table.h"
#include "sif/sif_file.h"
#include "sif/sif_header.h"

namespace orv {

struct PlasticSampleOptions {
  int lines = 240;
  int samples = 320;
  int bands = 250;
  float firstNm = 900.0f;
  float stepNm = 3.2f;
  std::uint32_t seed = 1;
  float noise = 1.0f;  // scales the detector noise (a couple of counts at 1)
};

inline constexpr int kPlasticPolymers = 4;
inline constexpr std::string_view kPlasticPolymerNames[kPlasticPolymers] = {"PP", "PE", "PET", "PS"};
inline constexpr int kPlasticBelt = -1;

class PlasticSample {
 public:
  static constexpr int kCell = 40;          // pixels per cell, both ways
  static constexpr int kReferenceHalf = 3;  // reference rectangles: the cell centre +- 3 pixels (7 x 7)

  // Options must be valid (see Validate); invalid ones are clamped into range.
  explicit PlasticSample(const PlasticSampleOptions& options);
  // Empty when the options describe a writable image, else what is wrong with them.
  static std::string Validate(const PlasticSampleOptions& options);

  const PlasticSampleOptions& options() const { return options_; }
  const SifHeader& header() const { return header_; }
  const TPixelForReflect& bandTable() const { return bandTable_; }

  // The polymer (0 PP, 1 PE, 2 PET, 3 PS) covering most of pixel (s, l), or kPlasticBelt.
  int MaterialAt(int s, int l) const;
  // The polymer of the flake of cell (column, row), or kPlasticBelt for an empty cell.
  int CellPolymer(int column, int row) const;
  // Reflectance of the scene at pixel (s, l) and band b, before counts and noise.
  float SceneReflectance(int s, int l, int b) const;
  // Rectangles wholly inside the flakes of the first two rows of cells, named by polymer, in cell order (so the
  // classes appear as PP, PE, PET, PS). Empty when the image is too small for them.
  std::vector<TrainingRegion> ReferenceRegions() const;

  SifWriteError Write(const std::filesystem::path& path) const;
  // Line l of counts, samples x bands values.
  void Line(int l, std::span<std::uint16_t> out) const;

 private:
  struct Flake {
    int polymer = kPlasticBelt;
    double cx = 0, cy = 0, radius = 0, phase2 = 0, phase3 = 0;
    double thickness = 1, level = 0.6, slope = 0;
  };
  const Flake& FlakeOfCell(int column, int row) const;
  double Coverage(const Flake& f, double x, double y) const;

  PlasticSampleOptions options_;
  SifHeader header_;
  TPixelForReflect bandTable_;
  TReflVisDati whiteCoeff_;
  std::vector<std::uint16_t> darkRef_, whiteRef_;
  int columns_ = 0, rows_ = 0;
  std::vector<Flake> flakes_;                 // columns_ x rows_
  std::vector<float> absorbance_;             // per polymer, per band
  std::vector<float> beltReflectance_;        // per band
};

}  // namespace orv
