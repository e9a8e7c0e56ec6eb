// The CMYK to L*a*b* colour table: one entry per printed patch of a test chart, relating the inks (percent) to
// the colour measured on the scan. Stored as a colour table file (.clm, XML):
//
//   <PatternTable>
//     <Info Version="0.3" Date="..." Description="PatternTable CMYK"/>
//     <Patches Number="n" NRows=".." NColumns="..">
//       <P0 Row Column C M Y K L a b [nm400 ... nm700]><RGB R G B/></P0> ... <P(n-1) .../>
//     </Patches>
//   </PatternTable>
//
// Reading: `Number` elements P0..P(n-1) in that order; "na" reads as 0 for an ink, a colour or an RGB value;
// the RGB children are read only when Version is above 0.2; nm attributes and NRows/NColumns are not read.
// A file is read completely before anything changes: a failed read leaves the caller's table as it was.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colorimetry.h"

namespace orv {

inline constexpr int kReflectancePoints = 31;  // nm400, nm410, ..., nm700

// One entry of the colour table.
struct TColorData {
  std::int32_t Row = 0;
  std::int32_t Column = 0;
  double L = 0.0;  // L = a = b = 0: not measured
  double a = 0.0;
  double b = 0.0;
  std::int32_t C = 0;  // inks in percent, 0..100
  std::int32_t M = 0;
  std::int32_t Y = 0;
  std::int32_t K = 0;
  std::array<float, kReflectancePoints> reflectance{};  // 400..700 nm in 10 nm steps; zero when not measured
  std::uint8_t B = 0;  // a display colour carried through the file unchanged
  std::uint8_t G = 0;
  std::uint8_t R = 0;
  friend bool operator==(const TColorData&, const TColorData&) = default;
};
using TColorDataArray = std::vector<TColorData>;

inline constexpr std::string_view kColorTableRoot = "PatternTable";
inline constexpr std::string_view kColorTableVersion = "0.3";
inline constexpr std::string_view kColorTableDescription = "PatternTable CMYK";
inline constexpr std::string_view kColorTableExtension = ".clm";
// Files larger than this are not colour tables (a 10,000-patch table with reflectance is about 10 MB).
inline constexpr std::size_t kMaxColorTableBytes = 256u << 20;

inline constexpr std::string_view kIncompleteTableText = "Some L*a*b* data are unavailable";
inline constexpr std::string_view kCompleteTableText = "Table contains all L*a*b* data";
inline constexpr std::string_view kNoWhiteEntryText =
    "The colour table has no entry without ink: the entry of highest L* stands for the paper white.";

// Outcome of reading a colour table file.
struct ColorTableRead {
  bool ok = false;
  bool wrongRoot = false;  // the document element is not PatternTable (no message is shown for this)
  std::string message;     // why the file could not be read, when not ok and not wrongRoot
  double version = 0.0;
  TColorDataArray entries;
};

ColorTableRead ParseColorTable(std::string_view text);
ColorTableRead ReadColorTableFile(const std::filesystem::path& path);

// An entry whose L*, a* and b* are all exactly 0 was never measured.
inline bool IsMeasured(const TColorData& e) { return !(e.L == 0.0 && e.a == 0.0 && e.b == 0.0); }
// Some entry was never measured (the viewer's red rows and "Some L*a*b* data are unavailable").
bool TableIncomplete(const TColorDataArray& table);

// Index of the entry at (row, column): the last one when several are there, -1 when none is.
int FindEntry(const TColorDataArray& table, int row, int column);

// The chart's grid size written into the Patches element.
struct PatternGrid {
  std::int32_t number = 0;  // patches
  std::int32_t nRows = 0;
  std::int32_t nColumns = 0;
};
// The grid of a table read from a file while no chart is loaded: the entry count, the last entry's Row + 1
// and Column + 1 (what the reader's fit test against a chart expects); all 0 for an empty table.
PatternGrid GridOfTable(const TColorDataArray& table);
// The reader's fit test: a table fits a chart when its last entry is at (NRows - 1, NColumns - 1).
bool TableFitsGrid(const TColorDataArray& table, std::int32_t nRows, std::int32_t nColumns);

// The document text of a colour table, without indentation. `date` is the Info Date text.
std::string ColorTableText(const TColorDataArray& table, const PatternGrid& grid, bool withReflectance,
                           std::string_view date);
// Today's date as the Date attribute shows it: dd/mm/yyyy.
std::string ColorTableDate();
// The name a colour table is saved under: the chosen name with its extension replaced by ".clm".
std::filesystem::path ColorTablePath(const std::filesystem::path& chosen);
// Writes the table to ColorTablePath(chosen), replacing an existing file only once the new one is complete.
// Returns the path written, or nullopt with `message` set.
std::optional<std::filesystem::path> SaveColorTable(const std::filesystem::path& chosen, const TColorDataArray& table,
                                                    const PatternGrid& grid, bool withReflectance,
                                                    std::string& message);

// L*a*b* of a table colour as the bytes of an 8-bit L*a*b* TIFF pixel: L byte = Round(min(Round(L), 100) *
// 255 / 100), a byte = Round(a), b byte = Round(b) as signed bytes; halves to even. Values beyond a byte are
// clamped (L below 0 gives 0, a and b to -128..127), never wrapped.
std::array<std::uint8_t, 3> TableLabBytes(double L, double a, double b);

// The paper white of a table: the first entry with no ink at all; when there is none, the entry of highest L*
// (the first on ties) with `fallback` set. index -1 for an empty table.
struct WhiteEntry {
  int index = -1;
  bool fallback = false;
  std::array<std::uint8_t, 3> labBytes{};
  DisplayColour colour;
};
WhiteEntry FindWhiteEntry(const TColorDataArray& table, const ColorimetryTables& tables);
// The same without the display colour (left black).
WhiteEntry FindWhiteEntry(const TColorDataArray& table);

// The display colour of a table colour: XyzToDisplayColour(LabToXyz(L, a, b)).
DisplayColour TableDisplayColour(double L, double a, double b, const ColorimetryTables& tables);

// Out-of-gamut marks: red in previews, and L 140, a 85, b 69 in the gamut map.
inline constexpr DisplayColour kOutOfGamutColour{0, 0, 255};
inline constexpr std::array<std::uint8_t, 3> kOutOfGamutLabBytes{140, 85, 69};

}  // namespace orv
