/*
 * Writes the grid's row 0 and the selected rows into a one-sheet workbook with libxlsxwriter. The
 * workbook goes first into a hidden file beside the target, which is renamed over the target once
 * the workbook has closed without error.
 */
#include "shell/ui/xlsx_export.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <system_error>

#include "common/number_format.h"

namespace orv::ui {

bool ExportRowsToXlsx(const TextGrid& grid, RowSelection rows, const std::filesystem::path& path, std::string* error) {
  // The file stays in the same folder, so the rename stays within one file system; e.g.
  // /d/out.xlsx from process 4321 is written as /d/.out.xlsx.4321.part.
  const std::filesystem::path temp =
      path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) + ".part");
  lxw_workbook* book = workbook_new(temp.c_str());
  if (book == nullptr) {
    *error = "Cannot create file \"" + path.string() + "\"";
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(book, kExportSheetName);
  lxw_format* centred = workbook_add_format(book);
  format_set_align(centred, LXW_ALIGN_VERTICAL_CENTER);
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  format_set_align(bold, LXW_ALIGN_VERTICAL_CENTER);

  const int columns = grid.columnCount();
  // Whole-row and whole-column formats, so that cells typed later in the sheet look the same.
  worksheet_set_column(sheet, 0, 0, 36.0, bold);
  // With one column only the first column's format is set; with five columns, columns 1 to 4 get
  // the centred one.
  if (columns > 1) {
    worksheet_set_column(sheet, 1, static_cast<lxw_col_t>(columns - 1), LXW_DEF_COL_WIDTH, centred);
  }
  worksheet_set_row(sheet, 0, LXW_DEF_ROW_HEIGHT, bold);

  auto writeRow = [&](int gridRow, lxw_row_t sheetRow) {
    for (int c = 0; c < columns; ++c) {
      const std::string& text = grid.cell(gridRow, c);
      if (text.empty()) continue;
      lxw_format* format = (sheetRow == 0 || c == 0) ? bold : centred;
      const auto col = static_cast<lxw_col_t>(c);
      // Column 0 stays text even when it parses as a number, and empty cells are left unwritten.
      if (const auto value = ParseFloat(text); value && c > 0) {
        worksheet_write_number(sheet, sheetRow, col, *value, format);
      } else {
        worksheet_write_string(sheet, sheetRow, col, text.c_str(), format);
      }
    }
  };
  writeRow(0, 0);
  if (!rows.empty()) {
    // Rows past the grid's end are skipped, and the first selected row lands in sheet row 1: first
    // 4 and last 6 fill sheet rows 1 to 3.
    for (int r = rows.first; r <= rows.last && r < grid.rowCount(); ++r) {
      writeRow(r, static_cast<lxw_row_t>(r - rows.first + 1));
    }
  }

  const lxw_error status = workbook_close(book);
  std::error_code ec;
  if (status != LXW_NO_ERROR) {
    std::filesystem::remove(temp, ec);
    *error = "Cannot write file \"" + path.string() + "\": " + lxw_strerror(status);
    return false;
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    *error = "Cannot write file \"" + path.string() + "\"";
    return false;
  }
  return true;
}

}  // namespace orv::ui
