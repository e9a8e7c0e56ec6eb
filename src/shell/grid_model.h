// The two data grids of the main window as plain tables of text: the L*a*b* grid and the reflectance grid.
// Row 0 is the header row; the first column holds the row names. The widgets only show these tables, so every
// rule about rows (selection, deletion, references, wavelength rows, clearing) lives and is tested here.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/lab_triple.h"
#include "shell/plot_rules.h"

namespace orv {

// A table of text cells with a header row 0. Cells beyond the table read as empty.
class TextGrid {
 public:
  explicit TextGrid(int columns = 1);

  int rowCount() const { return static_cast<int>(rows_.size()); }
  int columnCount() const { return columns_; }
  const std::string& cell(int row, int column) const;
  void SetCell(int row, int column, std::string text);

  // Widens the table; it never narrows, so no cell that holds text is ever cut away.
  void EnsureColumns(int columns);
  // Appends an empty row and returns its index.
  int AppendRow();
  // Removes the rows of the selection; the rows below move up. The header row always stays.
  void RemoveRows(RowSelection rows);
  // Keeps the first `rows` rows (at least the header row).
  void Truncate(int rows);
  // The whole row `from` copied over row `to`.
  void CopyRow(int from, int to);
  void ClearRow(int row);

 private:
  int columns_;
  std::vector<std::vector<std::string>> rows_;
};

// The L*a*b* grid: " Name", " L*", " a*", " b*", " std L", " std a", " std b", and the reference rows drawn in
// light blue.
class LabGrid {
 public:
  static constexpr int kColumns = 7;
  static constexpr const char* kHeader[kColumns] = {" Name", " L*", " a*", " b*", " std L", " std a", " std b"};

  LabGrid();

  const TextGrid& table() const { return grid_; }
  int rowCount() const { return grid_.rowCount(); }

  // A sampled colour: L*, a*, b* (and the standard deviations of a region) in the readout form.
  int AddRow(std::string_view name, const LabTriple& lab, const std::optional<LabTriple>& stdDev = std::nullopt);
  // A row whose six values are already text (the grid file reader).
  int AddTextRow(std::string_view name, std::span<const std::string> values);

  // L*, a*, b* of a row, nothing when the row is not a data row or its cells are not numbers.
  std::optional<LabTriple> RowLab(int row) const;
  // Means over the rows of the selection that hold numbers; nothing when none does.
  std::optional<LabTriple> Mean(RowSelection rows) const;

  void DeleteRows(RowSelection rows);
  void SetReferenceRows(RowSelection rows);
  bool IsReferenceRow(int row) const;
  const std::vector<int>& referenceRows() const { return referenceRows_; }

  // Empties the grid down to its header row.
  void ClearAll();

 private:
  TextGrid grid_;
  std::vector<int> referenceRows_;  // ascending
};

// The reflectance grid: wavelength rows (" Name\Wl" and the wavelengths, drawn grey) followed by the data rows
// they describe.
class ReflectanceGrid {
 public:
  static constexpr const char* kHeaderName = " Name\\wl";
  static constexpr const char* kWavelengthRowName = " Name\\Wl";
  // Steps closer than this count as the same wavelength spacing.
  static constexpr double kStepTolerance = 0.01;
  static constexpr int kInitialColumns = 32;

  ReflectanceGrid();

  const TextGrid& table() const { return grid_; }
  int rowCount() const { return grid_.rowCount(); }

  // Whether samples with these wavelengths need a new wavelength row before them: true when there is none
  // yet, or when the first wavelength, the last wavelength or the step (within 0.01 nm) differ from those of
  // the last wavelength row.
  bool WavelengthRowNeeded(std::span<const double> wavelengths) const;

  // Adds a wavelength row: row 0 itself while the grid holds nothing else, otherwise a new row at the end.
  // The wavelengths are written with two decimals. Returns the row.
  int AddWavelengthRow(std::span<const double> wavelengths);

  // A data row: the name and one text per value.
  int AddDataRow(std::string_view name, std::span<const std::string> values);
  // A data row of reflectances in fixed-point form with `decimals` decimals and at most `precision`
  // significant digits.
  int AddDataRow(std::string_view name, std::span<const float> values, int precision, int decimals);

  bool IsWavelengthRow(int row) const;
  // Row of the last wavelength row, -1 when there is none.
  int lastWavelengthRow() const { return lastWavelengthRow_; }
  double firstWavelength() const { return first_; }
  double lastWavelength() const { return last_; }
  double wavelengthStep() const { return step_; }

  void DeleteRows(RowSelection rows);

  // Keeps the last wavelength row as the only row (row 0); the data rows are gone.
  void ClearAll();

 private:
  struct RowInfo {
    bool wavelengthRow = false;
    double first = 0.0, last = 0.0, step = 0.0;
  };
  void TakeStateFrom(int row);

  TextGrid grid_;
  std::vector<RowInfo> info_;  // one per row
  int lastWavelengthRow_ = -1;
  double first_ = 0.0, last_ = 0.0, step_ = 0.0;
};

}  // namespace orv
