// Readers of the grid files: ".dat" (L*a*b* grid rows) and ".da2" (reflectance grid rows).
//
// Both are text files whose first line is skipped; every further line is a name ended by a TAB followed by
// numbers separated by blanks (six for ".dat": L*, a*, b*, std L, std a, std b; one per colorimetric sample
// for ".da2"). Anything after the expected numbers is ignored. The name keeps the TAB as a space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

inline constexpr std::size_t kDatValuesPerLine = 6;
inline constexpr int kDatDecimals = 2;
inline constexpr int kDa2Decimals = 5;

// Larger files are refused: a grid file of this size would be millions of rows nobody could read.
inline constexpr std::uintmax_t kMaxGridFileSize = 64u * 1024u * 1024u;

struct GridFileRow {
  std::string name;
  std::vector<double> values;
};

struct GridFileResult {
  std::vector<GridFileRow> rows;  // the rows read before any error
  std::string error;              // empty when the whole file was read
  bool ok() const { return error.empty(); }
};

// Reads the lines after the first. Reading stops at the first line that does not follow the format; the
// rows before it are returned with the error text. Blank lines are skipped. Names that are not UTF-8 are
// taken as Latin-1, the encoding such files were written in.
GridFileResult ParseGridText(std::string_view text, std::size_t valuesPerLine);
GridFileResult ReadGridFile(const std::filesystem::path& path, std::size_t valuesPerLine);

// The grid cell text of a value read from a grid file.
std::string GridFileValueText(double value, int decimals);

}  // namespace orv
