// Test-chart descriptions: the calibration pattern (a row of levels plus masstone and background fields,
// "Pattern4A.xml") and the profiling pattern (a grid of patches, ".tpm"), both XML documents with lengths in
// millimetres from the chart's top-left corner. Also the zone of a profiling pattern and the working pattern
// rebuilt from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// One level or reference field of a calibration pattern.
struct TPatternInfo {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  float CV = 0.0f;
  friend bool operator==(const TPatternInfo&, const TPatternInfo&) = default;
};
using TPatternLevels = std::vector<TPatternInfo>;

// The levels block and the references block share this shape.
struct TPatternFieldBlock {
  std::int32_t Height = 0;
  std::int32_t Width = 0;
  std::int32_t NLevels = 0;
  TPatternLevels fields;  // exactly NLevels entries, L0 first
  friend bool operator==(const TPatternFieldBlock&, const TPatternFieldBlock&) = default;
};

// How a load ended. The reader's own codes: 0 loaded, -1 the document element is not "PatternProfile"
// (nothing else read). Any other failure (unreadable file, XML error, a missing element or attribute, a value
// that does not convert, a chart without size) is kFailed with a message for the user.
enum class PatternLoad { kLoaded = 0, kWrongRoot = -1, kFailed = -2 };

struct PatternLoadResult {
  PatternLoad code = PatternLoad::kFailed;
  std::string error;  // set for kFailed
  int ReaderCode() const { return code == PatternLoad::kLoaded ? 0 : -1; }
  bool ok() const { return code == PatternLoad::kLoaded; }
};

// The text of a chart without a usable size.
inline constexpr std::string_view kPatternSizeError = "The pattern's mmx and mmy must be greater than 0";
// The text of a profiling pattern whose patch count does not fill its grid.
inline constexpr std::string_view kPatternGridError = "The pattern's NPatches differs from NRows x NColumns";

// The calibration pattern. A failed load leaves the object as it was.
struct TPatternProfiles {
  std::int32_t Firm = 0;
  std::int32_t Version = 0;
  std::string Description;
  std::int32_t mmx = 0;
  std::int32_t mmy = 0;
  TPatternFieldBlock levels;
  TPatternFieldBlock references;  // L0 masstone, L1 background

  PatternLoadResult LoadFromFile(const std::filesystem::path& path);
  PatternLoadResult LoadFromText(std::string_view xml);
  friend bool operator==(const TPatternProfiles&, const TPatternProfiles&) = default;
};

// One patch of a profiling pattern.
struct TPatternInfoT {
  double X = 0.0;
  double Y = 0.0;
  std::int32_t Row = 0;
  std::int32_t Column = 0;
  friend bool operator==(const TPatternInfoT&, const TPatternInfoT&) = default;
};
using TPatternLevelsT = std::vector<TPatternInfoT>;

// The profiling pattern. A failed load leaves the object as it was.
struct TPatternProfilesT {
  std::int32_t Firm = 0;
  std::int32_t Version = 0;
  std::string Description;
  double mmx = 0.0;
  double mmy = 0.0;
  double Height = 0.0;
  double Width = 0.0;
  std::int32_t NPatches = 0;
  std::int32_t NRows = 0;
  std::int32_t NColumns = 0;
  TPatternLevelsT patches;  // exactly NPatches entries, row by row

  PatternLoadResult LoadFromFile(const std::filesystem::path& path);
  PatternLoadResult LoadFromText(std::string_view xml);
  friend bool operator==(const TPatternProfilesT&, const TPatternProfilesT&) = default;
};

// A zone of a profiling pattern: top-left and bottom-right grid cells, both included.
struct PatternZone {
  std::int32_t topRow = 0;
  std::int32_t leftColumn = 0;
  std::int32_t bottomRow = 0;
  std::int32_t rightColumn = 0;
  friend bool operator==(const PatternZone&, const PatternZone&) = default;
};

inline constexpr std::string_view kParameterOutOfRange = "Parameter out of range";

// The zone typed into the four edits of the zone window (top-left row and column, bottom-right row and column)
// checked against the loaded pattern: every edit an integer, the top-left not negative, the bottom-right inside
// the grid and not above or left of the top-left. nullopt when it is refused ("Parameter out of range").
std::optional<PatternZone> ParsePatternZone(std::string_view topRow, std::string_view leftColumn,
                                            std::string_view bottomRow, std::string_view rightColumn,
                                            const TPatternProfilesT& loaded);
bool PatternZoneFits(const PatternZone& zone, const TPatternProfilesT& loaded);

// The working pattern of a zone that fits: the zone's patches row by row, positions relative to its top-left
// patch, mmx and mmy the extent of its last column and last row.
TPatternProfilesT BuildWorkingPattern(const TPatternProfilesT& loaded, const PatternZone& zone);

// The zone the zone window starts with: the first working patch's row and column and the last loaded patch's.
// nullopt for a pattern without patches.
std::optional<PatternZone> InitialPatternZone(const TPatternProfilesT& loaded, const TPatternProfilesT& working);

}  // namespace orv
