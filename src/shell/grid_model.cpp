/*
 * Keeps the two main-window grids as text tables with their row rules. TextGrid stores rows of
 * equal width, widens them all together and always keeps header row 0. LabGrid and ReflectanceGrid
 * each wrap one TextGrid and add their own state. LabGrid keeps an ascending list of reference
 * rows that DeleteRows renumbers. ReflectanceGrid keeps one RowInfo per table row in info_, which
 * every append and deletion must mirror, and caches the range and step of the last wavelength row
 * for WavelengthRowNeeded.
 */
#include "shell/grid_model.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"

namespace orv {
namespace {
// A shared empty string lets cell() return a reference for cells outside the table.
const std::string kEmpty;
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TextGrid

TextGrid::TextGrid(int columns) : columns_(std::max(columns, 1)) {
  // The width is at least 1 and the header row exists from the start, so rowCount is never below
  // 1.
  rows_.emplace_back(static_cast<std::size_t>(columns_));
}

const std::string& TextGrid::cell(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columns_) return kEmpty;
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void TextGrid::SetCell(int row, int column, std::string text) {
  // Writing past the width widens every row; writing past the last row does nothing.
  if (row < 0 || row >= rowCount() || column < 0) return;
  EnsureColumns(column + 1);
  rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::move(text);
}

void TextGrid::EnsureColumns(int columns) {
  if (columns <= columns_) return;
  columns_ = columns;
  // Every row is resized, keeping all rows the same width.
  for (auto& row : rows_) row.resize(static_cast<std::size_t>(columns_));
}

int TextGrid::AppendRow() {
  rows_.emplace_back(static_cast<std::size_t>(columns_));
  return rowCount() - 1;
}

void TextGrid::RemoveRows(RowSelection rows) {
  if (rows.empty()) return;
  // Clamping to 1 keeps the header row; a selection past the end is cut to the last row.
  const int first = std::max(rows.first, 1);
  const int last = std::min(rows.last, rowCount() - 1);
  if (first > last) return;
  rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
}

void TextGrid::Truncate(int rows) {
  rows = std::max(rows, 1);
  if (rows < rowCount()) rows_.resize(static_cast<std::size_t>(rows));
}

void TextGrid::CopyRow(int from, int to) {
  if (from < 0 || from >= rowCount() || to < 0 || to >= rowCount() || from == to) return;
  // All rows share a width, so the copy keeps the table rectangular.
  rows_[static_cast<std::size_t>(to)] = rows_[static_cast<std::size_t>(from)];
}

void TextGrid::ClearRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  for (auto& c : rows_[static_cast<std::size_t>(row)]) c.clear();
}

// ---------------------------------------------------------------------------------------------------------
// LabGrid

LabGrid::LabGrid() : grid_(kColumns) {
  for (int c = 0; c < kColumns; ++c) grid_.SetCell(0, c, kHeader[c]);
}

int LabGrid::AddRow(std::string_view name, const LabTriple& lab, const std::optional<LabTriple>& stdDev) {
  std::vector<std::string> values = {ColourValueText(lab.L), ColourValueText(lab.a), ColourValueText(lab.b)};
  if (stdDev) {
    // A region's spread is finer than its colour: 3 decimals, at most 5 significant digits.
    for (float v : {stdDev->L, stdDev->a, stdDev->b}) values.push_back(FormatFixed(v, 5, 3));
  }
  return AddTextRow(name, values);
}

int LabGrid::AddTextRow(std::string_view name, std::span<const std::string> values) {
  const int row = grid_.AppendRow();
  grid_.SetCell(row, 0, std::string(name));
  // Values beyond the six data columns are dropped.
  for (std::size_t i = 0; i < values.size() && i + 1 < static_cast<std::size_t>(kColumns); ++i) {
    grid_.SetCell(row, static_cast<int>(i) + 1, values[i]);
  }
  return row;
}

std::optional<LabTriple> LabGrid::RowLab(int row) const {
  if (row < 1 || row >= grid_.rowCount()) return std::nullopt;
  const auto L = ParseFloat(grid_.cell(row, 1));
  const auto a = ParseFloat(grid_.cell(row, 2));
  const auto b = ParseFloat(grid_.cell(row, 3));
  if (!L || !a || !b) return std::nullopt;
  return LabTriple{static_cast<float>(*L), static_cast<float>(*a), static_cast<float>(*b)};
}

// RowLab skips the header, rows outside the table and rows whose cells are not numbers, so only
// numeric rows count; the sums are kept in double.
std::optional<LabTriple> LabGrid::Mean(RowSelection rows) const {
  double sumL = 0, sumA = 0, sumB = 0;
  int n = 0;
  for (int r = rows.first; r <= rows.last; ++r) {
    if (const auto lab = RowLab(r)) {
      sumL += lab->L;
      sumA += lab->a;
      sumB += lab->b;
      ++n;
    }
  }
  if (n == 0) return std::nullopt;
  return LabTriple{static_cast<float>(sumL / n), static_cast<float>(sumA / n), static_cast<float>(sumB / n)};
}

void LabGrid::DeleteRows(RowSelection rows) {
  if (rows.empty()) return;
  const int first = std::max(rows.first, 1);
  const int last = std::min(rows.last, grid_.rowCount() - 1);
  if (first > last) return;
  grid_.RemoveRows({first, last});
  // The reference marks follow their rows: marks of deleted rows go, marks below move up with the rows.
  std::vector<int> kept;
  // Deleting rows 3..5 keeps a mark on 2, drops one on 4 and moves one on 8 to 5; the order stays
  // ascending.
  for (int r : referenceRows_) {
    if (r < first)
      kept.push_back(r);
    else if (r > last)
      kept.push_back(r - (last - first + 1));
  }
  referenceRows_ = std::move(kept);
}

void LabGrid::SetReferenceRows(RowSelection rows) {
  referenceRows_.clear();
  // Rows are pushed in increasing order, which the binary search of IsReferenceRow relies on; the
  // header row and rows past the table are left out.
  for (int r = std::max(rows.first, 1); r <= rows.last && r < grid_.rowCount(); ++r) referenceRows_.push_back(r);
}

bool LabGrid::IsReferenceRow(int row) const {
  return std::binary_search(referenceRows_.begin(), referenceRows_.end(), row);
}

void LabGrid::ClearAll() {
  // The header texts stay: they are the grid's column titles, not data.
  grid_.Truncate(1);
  referenceRows_.clear();
}

// ---------------------------------------------------------------------------------------------------------
// ReflectanceGrid

ReflectanceGrid::ReflectanceGrid() : grid_(kInitialColumns), info_(1) { grid_.SetCell(0, 0, kHeaderName); }

bool ReflectanceGrid::WavelengthRowNeeded(std::span<const double> wavelengths) const {
  // With no wavelength row yet, or no wavelengths given, a new row is always asked for.
  if (lastWavelengthRow_ < 0 || wavelengths.empty()) return true;
  const double first = wavelengths.front();
  const double last = wavelengths.back();
  const double step = wavelengths.size() > 1 ? wavelengths[1] - wavelengths[0] : 0.0;
  // First and last must match exactly, the step only within kStepTolerance; e.g. a step of 10.005
  // against 10 needs no new row.
  return first != first_ || last != last_ || std::abs(step - step_) > kStepTolerance;
}

int ReflectanceGrid::AddWavelengthRow(std::span<const double> wavelengths) {
  // While only the header row exists it becomes the wavelength row; its RowInfo already exists, so
  // info_ grows only for an appended row.
  const int row = grid_.rowCount() > 1 ? grid_.AppendRow() : 0;
  if (row != 0) info_.emplace_back();
  grid_.EnsureColumns(static_cast<int>(wavelengths.size()) + 1);
  // Clears cells left from the header or from a wider earlier row before writing.
  grid_.ClearRow(row);
  grid_.SetCell(row, 0, kWavelengthRowName);
  for (std::size_t i = 0; i < wavelengths.size(); ++i) {
    grid_.SetCell(row, static_cast<int>(i) + 1, FormatFixed(wavelengths[i], 15, 2));
  }
  RowInfo& info = info_[static_cast<std::size_t>(row)];
  info.wavelengthRow = true;
  info.first = wavelengths.empty() ? 0.0 : wavelengths.front();
  info.last = wavelengths.empty() ? 0.0 : wavelengths.back();
  info.step = wavelengths.size() > 1 ? wavelengths[1] - wavelengths[0] : 0.0;
  // The new row becomes the one later samples are compared with.
  TakeStateFrom(row);
  return row;
}

int ReflectanceGrid::AddDataRow(std::string_view name, std::span<const std::string> values) {
  const int row = grid_.AppendRow();
  // info_ grows with every table row so its indexes stay aligned with the rows.
  info_.emplace_back();
  grid_.EnsureColumns(static_cast<int>(values.size()) + 1);
  grid_.SetCell(row, 0, std::string(name));
  for (std::size_t i = 0; i < values.size(); ++i) grid_.SetCell(row, static_cast<int>(i) + 1, values[i]);
  return row;
}

int ReflectanceGrid::AddDataRow(std::string_view name, std::span<const float> values, int precision, int decimals) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (float v : values) texts.push_back(FormatFixed(v, precision, decimals));
  return AddDataRow(name, texts);
}

bool ReflectanceGrid::IsWavelengthRow(int row) const {
  return row >= 0 && row < static_cast<int>(info_.size()) && info_[static_cast<std::size_t>(row)].wavelengthRow;
}

void ReflectanceGrid::TakeStateFrom(int row) {
  lastWavelengthRow_ = row;
  // -1 means there is no wavelength row, and the cached range and step are zeroed.
  if (row < 0) {
    first_ = last_ = step_ = 0.0;
    return;
  }
  const RowInfo& info = info_[static_cast<std::size_t>(row)];
  first_ = info.first;
  last_ = info.last;
  step_ = info.step;
}

void ReflectanceGrid::DeleteRows(RowSelection rows) {
  if (rows.empty()) return;
  const int first = std::max(rows.first, 1);
  const int last = std::min(rows.last, grid_.rowCount() - 1);
  if (first > last) return;
  grid_.RemoveRows({first, last});
  // The same range leaves info_, keeping it parallel to the rows; row 0 is never removed.
  info_.erase(info_.begin() + first, info_.begin() + last + 1);
  // The wavelengths that new samples are compared with are those of the last wavelength row still there; with
  // none left the next sample brings its own.
  int lastRow = -1;
  for (int r = static_cast<int>(info_.size()) - 1; r >= 0; --r) {
    if (info_[static_cast<std::size_t>(r)].wavelengthRow) {
      lastRow = r;
      break;
    }
  }
  TakeStateFrom(lastRow);
}

void ReflectanceGrid::ClearAll() {
  // A later wavelength row is copied into row 0 with its RowInfo before the truncation drops it;
  // when row 0 already is the last wavelength row nothing moves.
  if (lastWavelengthRow_ > 0) {
    grid_.CopyRow(lastWavelengthRow_, 0);
    info_[0] = info_[static_cast<std::size_t>(lastWavelengthRow_)];
  }
  grid_.Truncate(1);
  info_.resize(1);
  // When no wavelength row existed, row 0 is still the header and the state is reset to none.
  TakeStateFrom(info_[0].wavelengthRow ? 0 : -1);
}

}  // namespace orv
