// A deterministic synthetic scan that looks like a real one: a chart of 24 coloured patches with smooth
// reflectance spectra, a grey ramp and a background, seen through 12-bit counts with dark (~200) and white
// (~3800) references that drift a little across the line, and mild noise. Tests, benchmarks and the sample
// file of the installation are made with it. The same options give the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/lab_triple.h"
#include "sif/band_table.h"
#include "sif/sif_file.h"
#include "sif/sif_header.h"

namespace orv {

struct SyntheticScanOptions {
  int version = kSifVersion16;  // 14, 15 or 16
  bool lab = false;             // an L*a*b* image (dataType 1), version 1.6 only
  bool onDisk = false;          // header flag: open file-backed, version 1.6 only
  int lines = 300;
  int samples = 400;
  int bands = 121;
  float firstNm = 400.0f;
  float stepNm = 5.0f;
  std::uint32_t seed = 1;
};

class SyntheticScan {
 public:
  // Options must be valid (see Validate); invalid ones are clamped into range.
  explicit SyntheticScan(const SyntheticScanOptions& options);

  // Empty when the options describe a writable image, else what is wrong with them.
  static std::string Validate(const SyntheticScanOptions& options);

  const SyntheticScanOptions& options() const { return options_; }
  const SifHeader& header() const { return header_; }
  const TPixelForReflect& bandTable() const { return bandTable_; }
  const TReflVisDati& whiteCoeff() const { return whiteCoeff_; }
  const std::vector<std::uint16_t>& darkRef() const { return darkRef_; }
  const std::vector<std::uint16_t>& whiteRef() const { return whiteRef_; }

  std::size_t LineBytes() const;
  std::uint64_t DataBytes() const;
  // Line l of the image data (counts or L*a*b* records), LineBytes() bytes.
  void Line(int l, std::span<std::uint8_t> out) const;
  // The whole image data (for small images).
  std::vector<std::uint8_t> Data() const;
  // The complete file as it is written (for small images: tests and fuzz seeds).
  std::vector<std::uint8_t> FileBytes() const;
  // Writes the file line by line through SifWriter.
  SifWriteError Write(const std::filesystem::path& path) const;

  // The reflectance the scene has at pixel (s, l) and wavelength nm, before counts and noise.
  float SceneReflectance(int s, int l, float nm) const;
  // L*a*b* (D65-like daylight, 2 degree observer) of the scene's spectrum at pixel (s, l), without noise.
  LabTriple SceneLab(int s, int l) const;

 private:
  int MaterialAt(int s, int l, float* rampValue) const;

  SyntheticScanOptions options_;
  SifHeader header_;
  TPixelForReflect bandTable_;
  TReflVisDati whiteCoeff_;
  std::vector<std::uint16_t> darkRef_;
  std::vector<std::uint16_t> whiteRef_;
  std::vector<float> materialReflectance_;  // per material, per band
  std::vector<LabTriple> materialLab_;      // per material
};

}  // namespace orv
