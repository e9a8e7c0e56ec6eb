// L*a*b* to CMYK through the colour table: the nearest table colour, or a weighted mix of the table colours
// near the pixel, with the reproducibility test.
//
// Distance of entry e from a colour, with the three weights kL, ka, kb as typed (the dialog stores 1/k and
// divides by it): D = sqrt((kL (Le - L))^2 + (ka (ae - a))^2 + (kb (be - b))^2), in double.
// Nearest entry: the smallest D, the first in table order on ties. Never-measured entries take part.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inkjet/color_table.h"

namespace orv {

// The seven parameters of the setup dialog and the two options that change a pixel's conversion.
struct ConversionParams {
  double kL = 1.0;  // weights as typed; never 0
  double ka = 1.0;
  double kb = 1.0;
  double threshold = 90.0;  // "L* threshold:"
  double radius = 20.0;     // "Delta radius:", above 0
  double beta = 100.0;      // "Beta:"
  double de = 2.0;          // "DE threshold:"
  bool interpolation = false;
  bool reproducibility = false;
};

// Empty when the parameters can be used; else which one cannot (a weight of 0 has no reciprocal; a radius
// must be above 0).
std::string CheckConversionParams(const ConversionParams& params);

struct PixelResult {
  std::array<std::int32_t, 4> inks{};     // C, M, Y, K in percent
  std::array<std::uint8_t, 4> bytes{};    // Round(ink * 255 / 100)
  bool paper = false;                     // no ink: as light as paper, or no table colour near
  std::int32_t nearest = -1;              // the nearest entry, when the rule needed it
  bool tested = false;                    // counted by the reproducibility test
  bool outOfGamut = false;
};

// How the per-pixel search runs. kTree prunes with a k-d tree over the weighted coordinates and chooses exactly
// what kBruteForce chooses (the same D, ties and neighbour sets); kBruteForce walks the whole table.
enum class SearchKind { kTree, kBruteForce };

// The conversion of one worker: its own copy of the table and the search structure built over it. Not shared
// between threads (Convert uses scratch space of the object).
class LabToCmyk {
 public:
  LabToCmyk(TColorDataArray table, const ConversionParams& params, SearchKind kind = SearchKind::kTree);
  ~LabToCmyk();
  LabToCmyk(const LabToCmyk&) = delete;
  LabToCmyk& operator=(const LabToCmyk&) = delete;

  // ConvertPixel. The table must not be empty.
  PixelResult Convert(double L, double a, double b);
  // Index of the nearest entry (-1 for an empty table).
  std::int32_t Nearest(double L, double a, double b) const;

  const TColorDataArray& table() const { return table_; }
  const ConversionParams& params() const { return params_; }

 private:
  double Distance(const TColorData& e, double L, double a, double b) const;
  void Neighbours(double L, double a, double b);

  TColorDataArray table_;
  ConversionParams params_;
  SearchKind kind_;
  struct Tree;
  std::unique_ptr<Tree> tree_;
  std::vector<std::pair<std::int32_t, double>> neighbours_;  // scratch: index, D
  mutable std::int32_t hint_ = -1;  // the last nearest entry found, where the next search starts
};

// The ink byte of an ink amount: Round(ink * 255 / 100), halves to even, within 0..255.
std::uint8_t InkByte(std::int32_t ink);

// "Profiling completed!" with, when the reproducibility test ran (tested > 0), " In-Gamut color estimation: "
// and the percentage with one decimal and "%": the completion text of the TIFF converter.
std::string TiffCompletionText(bool reproducibility, std::int64_t tested, std::int64_t outOfGamut);
// The image conversion's text: "Profiling completed!", a line break, "In-Gamut color estimation: " and the
// percentage with "%."; nullopt when no pixel was tested (no message then).
std::optional<std::string> ImageCompletionText(std::int64_t tested, std::int64_t outOfGamut);

inline constexpr std::string_view kEmptyColorTableText = "The colour table is empty: load a colour table first.";
inline constexpr std::string_view kProfilingCompletedText = "Profiling completed!";
inline constexpr std::string_view kInGamutText = "In-Gamut color estimation: ";

}  // namespace orv
