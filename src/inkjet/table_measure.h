// Measuring a colour table on a scan: the patch squares of a profiling marking give the L*, a*, b* and the
// reflectance of the table entries at their rows and columns.
#pragma once

#include <span>

#include "colour/colorimetry.h"
#include "inkjet/chart_squares.h"
#include "inkjet/color_table.h"
#include "inkjet/pattern_profile.h"

namespace orv {

// The table a freshly loaded profiling pattern gives: NPatches zeroed entries, entry r * NColumns + c at row r
// and column c.
TColorDataArray TableForPattern(const TPatternProfilesT& loaded);

struct TableMeasurement {
  int measured = 0;  // entries written
  int skipped = 0;   // squares without an entry at their row and column
  bool readFailed = false;  // some pixel could not be read: the values are short of it
};

// Nothing is measured for an empty table or without squares. A spectral scan (judged by the first square's
// image) gives each found entry the colour of its patch's mean spectrum and, as reflectance, that mean spectrum
// at 400, 410, ..., 700 nm (resampled from the scan's bands; zeros when the bands cannot give it); an L*a*b*
// scan gives the mean of the pixels' L*, a*, b* and zero reflectance.
TableMeasurement MeasureColorTable(TColorDataArray& table, std::span<const TLevelSquareS> squares,
                                   const ColorimetryTables& tables);

}  // namespace orv
