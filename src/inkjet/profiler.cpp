/*
 * Loads, replaces and saves the profiler's colour table. A load reads the whole file before it
 * touches any member, and drops the chart when the new table no longer fits its grid. A save
 * writes the current table with the chart's grid.
 */
#include "inkjet/profiler.h"

namespace orv {

TProfiler::LoadOutcome TProfiler::LoadColorTable(const std::filesystem::path& path, const ColorimetryTables& tables) {
  LoadOutcome outcome;
  ColorTableRead read = ReadColorTableFile(path);
  // A failed read returns before anything but the path changes, so table, version, ready flag and
  // white values stay as they were.
  if (!read.ok) {
    tablePath_.clear();
    outcome.message = read.message;
    return outcome;
  }
  table_ = std::move(read.entries);
  tableVersion_ = read.version;
  tableReady_ = true;
  tablePath_ = path;
  white_ = FindWhiteEntry(table_, tables);
  if (white_.fallback) outcome.warning = kNoWhiteEntryText;
  outcome.result = 0;
  // The table stays loaded even when it does not fit; only the chart is dropped, and the caller
  // learns of it through result 1.
  if (patternGrid_ && !TableFitsGrid(table_, patternGrid_->nRows, patternGrid_->nColumns)) {
    DiscardPatterns();
    outcome.result = 1;
  }
  return outcome;
}

// Leaves the ready flag, path and version alone; only the white values follow the new table.
void TProfiler::ReplaceTable(TColorDataArray table, const ColorimetryTables& tables) {
  table_ = std::move(table);
  white_ = FindWhiteEntry(table_, tables);
}

PatternGrid TProfiler::SaveGrid() const { return patternGrid_ ? *patternGrid_ : GridOfTable(table_); }

std::optional<std::filesystem::path> TProfiler::Save(const std::filesystem::path& chosen, bool withReflectance,
                                                     std::string& message) const {
  return SaveColorTable(chosen, table_, SaveGrid(), withReflectance, message);
}

}  // namespace orv
