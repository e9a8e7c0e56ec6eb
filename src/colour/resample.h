// Spectra onto the colour grid (400..700 nm in 10 nm steps), and Akima-spline resampling in general.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colorimetry.h"
#include "sif/band_table.h"

namespace orv {

// Texts of spectra that cannot be resampled.
inline constexpr std::string_view kTooFewSplinePointsMessage = "At least 5 bands are needed to interpolate a spectrum.";
inline constexpr std::string_view kTooFewBandsForColourMessage =
    "A spectrum that does not cover 400 to 700 nm needs at least 31 bands to give a colour.";
inline constexpr std::string_view kSpectrumLengthMessage = "The spectrum and its wavelengths differ in length.";
inline constexpr std::string_view kSplineRejectedPrefix = "The spectrum cannot be interpolated: ";
// What follows kSplineRejectedPrefix. Bands are counted from 0 in the order given; wavelengths in nm.
inline constexpr std::string_view kWavelengthNotFiniteFormat = "the wavelength of band %d is not a number (%s).";
inline constexpr std::string_view kWavelengthRepeatedFormat = "bands %d and %d have the same wavelength (%s nm).";
inline constexpr std::string_view kWavelengthsTooCloseFormat =
    "bands %d and %d are too close in wavelength to tell apart (%s and %s nm).";
inline constexpr std::string_view kValueNotFiniteFormat = "the value of band %d is not a number (%s).";

// Akima spline through the points (x, y), sorted by x first, with three-point end derivatives, evaluated at
// every target (the end pieces are extended beyond the points). False, with `values` untouched and the reason
// in `error`, for fewer than 5 points, lengths that differ, values that are not finite, or points too close
// to tell apart (SplinePointsProblem). A numerical library would quietly build a plain cubic spline for fewer
// than 5 points; a spectrum that short is refused instead.
bool ResampleSpectrum(std::span<const double> x, std::span<const double> y, std::span<const double> targets,
                      std::span<double> values, std::string* error = nullptr);
bool ResampleSpectrum(std::span<const double> x, std::span<const double> y, std::span<const float> targets,
                      std::span<float> values, std::string* error = nullptr);

// Why points with these wavelengths (`x`) and values (`y`; may be empty to judge the wavelengths alone) cannot
// carry a spline, naming the band: a wavelength or value that is not a finite number, two equal wavelengths,
// or two so close that the spline library could not tell them apart (mapped onto [1, 2] by the range of the
// wavelengths they are the same double). Empty when they can. Every reason is refused here, before the
// library sees the points; its own texts never reach the user.
std::string SplinePointsProblem(std::span<const double> x, std::span<const double> y);

// How a band table reaches the 31 colour points. The comparisons with 400, 700 and 1000 nm are exact.
enum class ColourGridCase : int {
  kDirect31 = 1,     // 31 bands at 400..700 nm: point i is band i
  kEvery2nd121 = 2,  // 121 bands at 400..1000 nm: point i is band 2i
  kEvery2nd61 = 3,   // 61 bands at 400..700 nm: point i is band 2i
  kSpline = 4,       // any other table that reaches from 400 nm or below to 700 nm or above: Akima spline
  kFirst31 = 5,      // a table that does not cover 400..700 nm: the first 31 bands as if they were 400..700 nm
};

// The bands that feed the colour points in the fixed cases: point i is band ColourPointStride(c) * i (1 for
// kDirect31 and kFirst31, 2 for the two every-second cases). 0 for the spline, whose points lie between bands.
constexpr int ColourPointStride(ColourGridCase c) {
  switch (c) {
    case ColourGridCase::kDirect31:
    case ColourGridCase::kFirst31:
      return 1;
    case ColourGridCase::kEvery2nd121:
    case ColourGridCase::kEvery2nd61:
      return 2;
    case ColourGridCase::kSpline:
      break;
  }
  return 0;
}

// `first` and `last` are the wavelengths of the first and the last band of the table (not its extremes).
ColourGridCase ClassifyColourBands(float first, float last, std::size_t bandCount);
ColourGridCase ClassifyColourBands(std::span<const float> wavelengths);

// Spectrum (one value per band, band order) onto the 31 colour points. False, with `out` untouched and the
// reason in `error`, when the table cannot give a colour (CheckColourBands) or the spectrum cannot be
// interpolated.
bool ResampleTo31(std::span<const float> spectrum, std::span<const float> wavelengths,
                  std::array<float, kColourPoints>& out, std::string* error = nullptr);
// The same with the wavelengths of a band table.
bool ResampleTo31(std::span<const float> spectrum, const TPixelForReflect& bandTable,
                  std::array<float, kColourPoints>& out, std::string* error = nullptr);

// Empty when spectra of this band table can be turned into colour, else the reason: a spline table of fewer
// than 5 bands or with coincident wavelengths, or a table outside 400..700 nm of fewer than 31 bands.
std::string CheckColourBands(std::span<const float> wavelengths);
std::vector<float> BandWavelengths(const TPixelForReflect& bandTable);

// A band table's way onto the colour grid, prepared once and used for every pixel of an image: the bands the
// colour depends on and, for the spline case, everything about the spline that depends on the wavelengths
// alone. Resample gives exactly the values ResampleTo31 gives, without building a spline object per spectrum.
class ColourGrid {
 public:
  // Working memory of Resample for one thread.
  struct Scratch {
    std::vector<double> y, diff, w, d;
  };

  // nullopt, with the reason, for a table that cannot give a colour.
  static std::optional<ColourGrid> Make(std::span<const float> wavelengths, std::string* error = nullptr);

  ColourGridCase gridCase() const { return case_; }
  int bandCount() const { return bandCount_; }
  // The bands the colour depends on, in increasing order. For the fixed cases these are the 31 point bands.
  const std::vector<int>& neededBands() const { return neededBands_; }
  // Band of colour point i for the fixed cases (unused for the spline).
  const std::array<int, kColourPoints>& pointBands() const { return pointBands_; }

  Scratch MakeScratch() const;
  // `spectrum` is indexed by band; only neededBands() are read. False (out untouched) when the spline meets a
  // value that is not finite; the fixed cases always succeed. ResampleTo31 refuses a spectrum with such a
  // value anywhere, so a caller whose spectra may hold one checks the other bands itself.
  bool Resample(const float* spectrum, float* out31, Scratch& scratch) const;

 private:
  ColourGrid() = default;
  void PrepareSpline(std::span<const float> wavelengths);

  ColourGridCase case_ = ColourGridCase::kDirect31;
  int bandCount_ = 0;
  std::vector<int> neededBands_;
  std::array<int, kColourPoints> pointBands_{};

  // Spline geometry over the points sorted by wavelength (index k).
  std::vector<int> order_;                      // band of sorted point k
  std::vector<double> x_;                       // wavelength of sorted point k
  int yLo_ = 0, yHi_ = 0;                       // sorted points whose values are read
  int nodeLo_ = 0, nodeHi_ = 0;                 // nodes whose derivatives are needed
  std::array<int, kColourPoints> interval_{};   // spline piece of each colour point
  std::array<double, kColourPoints> offset_{};  // colour point minus the left node of its piece
};

}  // namespace orv

namespace orv {

// An Akima spline through points of fixed x onto fixed targets, prepared once for many spectra of one band table:
// Resample gives exactly the values ResampleSpectrum gives for the same points and targets, without building a
// spline object per spectrum (the container's union runs it for every pixel of an image).
class AkimaGrid {
 public:
  // nullopt, with the reason, when the x values cannot carry a spline (fewer than 5, not finite, too close).
  static std::optional<AkimaGrid> Make(std::span<const double> x, std::span<const double> targets,
                                       std::string* error = nullptr);
  std::size_t pointCount() const { return x_.size(); }
  std::size_t targetCount() const { return interval_.size(); }
  // `y` holds one value per point in the order x was given; false (out untouched) for a value that is not finite.
  bool Resample(std::span<const float> y, std::span<double> out) const;

 private:
  AkimaGrid() = default;
  std::vector<int> order_;  // given index of sorted point k
  std::vector<double> x_;   // sorted
  std::vector<int> interval_;
  std::vector<double> offset_;
};

}  // namespace orv
