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

// How the per-pixel search runs; all three choose the same entries (the same D, ties and neighbour sets).
// kGrid: a grid over the L*a*b* range of 8- and 16-bit TIFFs (L* 0..100, a* and b* -128..128) whose cells list
// the only entries that can be nearest to a colour in the cell (and, with interpolation, the entries that can be
// within the radius), with the k-d tree for colours outside that range. kTree: the k-d tree over the weighted
// coordinates alone. kBruteForce: the whole table for every colour (the reference).
enum class SearchKind { kGrid, kTree, kBruteForce };

// The conversion of one worker: its table and the search structure built over it. Convert uses scratch space of
// the object, so one object serves one thread; a copy made for another worker shares the (read-only) search
// structure instead of building it again.
class LabToCmyk {
 public:
  LabToCmyk(TColorDataArray table, const ConversionParams& params, SearchKind kind = SearchKind::kGrid);
  LabToCmyk(const LabToCmyk& other);
  ~LabToCmyk();
  LabToCmyk& operator=(const LabToCmyk&) = delete;

  // ConvertPixel. The table must not be empty.
  PixelResult Convert(double L, double a, double b);
  // Index of the nearest entry (-1 for an empty table).
  std::int32_t Nearest(double L, double a, double b) const;
  // Asks the memory for the grid cell of a colour that is about to be converted (a hint; no effect on results).
  void Prefetch(double L, double a, double b) const;

  const TColorDataArray& table() const { return table_; }
  const ConversionParams& params() const { return params_; }
  // The search actually used: kGrid falls back to kTree when the weights or the table are out of the grid's
  // reach (coordinates too large for its rounding allowance), kTree to kBruteForce likewise.
  SearchKind search() const;
  // Mean length of the grid's candidate lists over its cells (nearest, within the radius); 0 without a grid.
  std::pair<double, double> MeanCandidates() const;

 private:
  double Distance(const TColorData& e, double L, double a, double b) const;
  void Neighbours(double L, double a, double b);

  TColorDataArray table_;
  ConversionParams params_;
  SearchKind kind_;
  std::vector<std::array<std::int32_t, 4>> inks_;  // C, M, Y, K by entry (compact: read for every pixel)
  std::vector<std::array<double, 3>> lab_;          // L*, a*, b* by entry
  struct Tree;
  struct Grid;
  std::shared_ptr<const Tree> tree_;
  std::shared_ptr<const Grid> grid_;
  std::vector<std::pair<std::int32_t, double>> neighbours_;  // scratch: index, D
  mutable std::int32_t hint_ = -1;  // the last nearest entry the tree found, where its next search starts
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
