// The profiler: owner of the colour table, of the loaded chart's grid and of the flags the image windows read.
// One per process in the workstation; tests and the command-line tool make their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "colour/colorimetry.h"
#include "inkjet/color_table.h"

namespace orv {

class TProfiler {
 public:
  // LoadColorTable's result: -1 not loaded (the table stays as it was; `message` says why unless the document
  // element was simply not PatternTable), 0 loaded, 1 loaded and the chart dropped because the table does not
  // fit its grid.
  struct LoadOutcome {
    int result = -1;
    std::string message;
    std::string warning;  // set when the table has no entry without ink (see kNoWhiteEntryText)
  };

  // Reads the file completely, then replaces the table, sets the table-ready flag, stores the path and
  // computes the white values. A failure leaves table, flags and white values as they were and clears the path.
  LoadOutcome LoadColorTable(const std::filesystem::path& path, const ColorimetryTables& tables);

  const TColorDataArray& table() const { return table_; }
  // Measuring writes L*, a*, b* and reflectance into the entries in place.
  TColorDataArray& table() { return table_; }
  void ReplaceTable(TColorDataArray table, const ColorimetryTables& tables);

  bool tableReady() const { return tableReady_; }
  void setTableReady(bool ready) { tableReady_ = ready; }
  bool patternLoaded() const { return patternGrid_.has_value(); }
  const std::filesystem::path& tablePath() const { return tablePath_; }
  double tableVersion() const { return tableVersion_; }

  // The loaded chart's grid, while a chart is loaded.
  const std::optional<PatternGrid>& patternGrid() const { return patternGrid_; }
  void SetPatternGrid(const PatternGrid& grid) { patternGrid_ = grid; }
  // Forgets the loaded and the working chart.
  void DiscardPatterns() { patternGrid_.reset(); }

  // The grid written into a saved table: the loaded chart's, else the table's own (GridOfTable).
  PatternGrid SaveGrid() const;
  // SaveColorTable / SaveColorTableWithReflectance: the file written, or nullopt with `message`.
  std::optional<std::filesystem::path> Save(const std::filesystem::path& chosen, bool withReflectance,
                                            std::string& message) const;

  const WhiteEntry& white() const { return white_; }
  void RecomputeWhite(const ColorimetryTables& tables) { white_ = FindWhiteEntry(table_, tables); }

 private:
  TColorDataArray table_;
  bool tableReady_ = false;
  std::filesystem::path tablePath_;
  double tableVersion_ = 0.0;
  std::optional<PatternGrid> patternGrid_;
  WhiteEntry white_;
};

}  // namespace orv
