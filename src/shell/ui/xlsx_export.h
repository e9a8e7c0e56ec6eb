// The spreadsheet export of the reflectance grid: a workbook of one sheet, "Import data from Orvix", with the
// grid's row 0 in the first sheet row and the selected rows below it (grid column c in sheet column c + 1),
// the first row and the first column bold and every cell vertically centred. Cells that hold numbers are
// written as numbers so that the spreadsheet can compute with them.
#pragma once

#include <filesystem>
#include <string>

#include "shell/grid_model.h"

namespace orv::ui {

inline constexpr const char* kExportSheetName = "Import data from Orvix";

// Writes the workbook to `path`; the file appears only complete (it is written beside it and renamed).
// False with a message on failure, leaving any earlier file of that name untouched.
bool ExportRowsToXlsx(const TextGrid& grid, RowSelection rows, const std::filesystem::path& path, std::string* error);

}  // namespace orv::ui
