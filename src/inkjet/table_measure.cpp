/*
 * Builds the empty colour table of a profiling pattern and writes measured colours into table
 * entries. Each patch square finds its entry by row and column, so squares and entries need not be
 * in the same order.
 */
#include "inkjet/table_measure.h"

#include "colour/resample.h"
#include "sif/spectral_image.h"

namespace orv {

TColorDataArray TableForPattern(const TPatternProfilesT& loaded) {
  TColorDataArray table(static_cast<std::size_t>(std::max(loaded.NPatches, 0)));
  for (std::int32_t r = 0; r < loaded.NRows; ++r)
    for (std::int32_t c = 0; c < loaded.NColumns; ++c) {
      // Row-major index: with NColumns 4, row 2 column 1 is entry 9. A grid larger than NPatches
      // gives indices past the table, and those cells are skipped.
      const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(loaded.NColumns) + c;
      if (i >= table.size()) continue;
      table[i].Row = r;
      table[i].Column = c;
    }
  return table;
}

TableMeasurement MeasureColorTable(TColorDataArray& table, std::span<const TLevelSquareS> squares,
                                   const ColorimetryTables& tables) {
  TableMeasurement m;
  if (table.empty() || squares.empty() || !squares.front().image) return m;
  const SpectralImage& image = *squares.front().image;
  const bool spectral = !image.isLab();
  for (const TLevelSquareS& sq : squares) {
    const int index = FindEntry(table, sq.row, sq.column);
    if (index < 0) {
      ++m.skipped;
      continue;
    }
    TColorData& e = table[static_cast<std::size_t>(index)];
    // Zeroed first so that an L*a*b* scan, or a resample that fails, leaves zeros rather than an
    // earlier measurement.
    e.reflectance.fill(0.0f);
    if (spectral) {
      const SpectrumLab s = sq.MeanSpectrumLab(tables);
      e.L = s.lab.L;
      e.a = s.lab.a;
      e.b = s.lab.b;
      std::array<float, kColourPoints> r31{};
      // Only the first kReflectancePoints of the kColourPoints resampled values are copied into
      // the entry.
      if (!s.spectrum.empty() && ResampleTo31(s.spectrum, image.bandTable(), r31))
        for (int k = 0; k < kReflectancePoints; ++k) e.reflectance[static_cast<std::size_t>(k)] = r31[static_cast<std::size_t>(k)];
    } else {
      const LabTriple lab = sq.MeanLab(tables);
      e.L = lab.L;
      e.a = lab.a;
      e.b = lab.b;
    }
    // Accumulates over all found squares. A skipped square counts toward neither readFailed nor
    // measured.
    m.readFailed = m.readFailed || sq.readFailed;
    ++m.measured;
  }
  return m;
}

}  // namespace orv
