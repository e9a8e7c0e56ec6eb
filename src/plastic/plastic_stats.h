// The figures of a classified image: class colours, the sample name and pixel area, the memo lines, the pie
// values and the confidence histogram.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct SifHeader;

// Class of a pixel in a class map: 0, 1, ... a class of the model; these two are no class.
inline constexpr std::int32_t kUnclassifiedPixel = -1;  // the engine gave no usable answer: white, not counted
inline constexpr std::int32_t kMaskedPixel = -2;        // kept off by the mask: black, never classified

// The picture's colour of a class, bytes blue, green, red: 0 red, 1 green, 2 yellow, 3 blue, masked black, any
// other (unclassified included) white.
std::array<std::uint8_t, 3> ClassColourBgr(std::int32_t cls);

// The classes of an image's pixels, line after line (pixel (s, l) at l * samples + s).
struct ClassMap {
  int samples = 0;
  int lines = 0;
  std::vector<std::int32_t> classes;

  std::int32_t at(int s, int l) const {
    return classes[static_cast<std::size_t>(l) * static_cast<std::size_t>(samples) + static_cast<std::size_t>(s)];
  }
  // Pixels per class 0 .. classCount - 1 (other values are not counted).
  std::vector<std::int64_t> Counts(int classCount) const;
  std::size_t CountOf(std::int32_t cls) const;
  // The class picture: rows of samples * 3 bytes, top line first, bytes in the order blue, green, red.
  std::vector<std::uint8_t> PictureBgr() const;
};

// The sample name in an image window caption: the caption split at every "[" and "]", blanks at the start of
// each piece dropped and empty pieces left out; the second piece when there are two or more, else the caption.
std::string SampleNameFromCaption(std::string_view caption);

// cm² per pixel: (widthMm / samples) * (lengthMm / lines) / 100, a lengthMm of 0 or less taken as widthMm.
// 0 for an image without samples or lines.
double AreaPerPixel(const SifHeader& header);

// The class names shown: the plastic names of the system configuration when there are exactly as many as
// classes, else the engine's.
std::vector<std::string> ResolveClassNames(const std::vector<std::string>& engineNames,
                                           const std::vector<std::string>& configNames);

// A class's memo line: name + ": " + percent + "%  (" + count + "/" + total + " px);  " + area + "cm²"; an
// unnamed class starts with its number (i + 1) and a blank, and in the corrected form (counts taken from the
// picture) its text after the total is " px); " with a single blank.
std::string MemoLine(int index, std::string_view name, std::int64_t count, std::int64_t total, double percent,
                     double area, bool corrected);

// Share of a count in percent and pie value (count * 1000 / total, halves to even); both 0 when total is 0.
double SharePercent(std::int64_t count, std::int64_t total);
std::int64_t PieValue(std::int64_t count, std::int64_t total);

struct PlasticStatistics {
  std::vector<std::int64_t> counts;
  std::int64_t total = 0;
  std::vector<double> percent;
  std::vector<double> area;
  std::vector<std::int64_t> pie;
  std::vector<std::string> memo;
};
PlasticStatistics ComputePlasticStatistics(std::span<const std::int64_t> counts, const std::vector<std::string>& names,
                                           double areaPerPixel, bool corrected);

// The confidence histogram: 50 bins, value v into trunc(v * 50) held to 0..49 (values that are not numbers are
// left out).
inline constexpr int kConfidenceBins = 50;
std::array<std::int64_t, kConfidenceBins> ConfidenceHistogram(const std::vector<std::vector<double>>& classValues);
// Class 0's values become 1 - value, once: afterwards the histogram reads as the probability of class 1.
void MirrorClassZero(std::vector<std::vector<double>>& classValues, bool& converted);

// The points of the "Confidence Chart": (-1/49, 0), (i/49, bin i) for i 0..49 green from 25 on and red below,
// then (50/49, 0) green.
struct ConfidencePoint {
  double x = 0.0;
  double y = 0.0;
  bool green = false;
};
std::vector<ConfidencePoint> ConfidenceSeries(const std::array<std::int64_t, kConfidenceBins>& bins);

}  // namespace orv
