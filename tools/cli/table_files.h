// The command-line tool's way of loading the colorimetric tables: a file named on the command line must load,
// or its message is the error; an empty name stands for the program folder's default, whose absence is only a
// warning (the start-up texts), as at start-up.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colorimetry.h"

namespace orv::cli {

struct TableFileChoice {
  std::filesystem::path observer;
  std::filesystem::path illuminant;
  std::filesystem::path display;
};

struct ToolTablesResult {
  std::vector<std::string> warnings;
  std::string error;  // empty when the tables could be loaded
};

inline constexpr std::string_view kObserverUnreadableText = "Cannot read the observer file ";
inline constexpr std::string_view kIlluminantUnreadableText =
    "Cannot read the illuminant file (missing, or a value that is not a number): ";

// Observer, illuminant and display in the start-up order.
ToolTablesResult LoadToolTables(ColorimetryTables& tables, const TableFileChoice& files,
                                const std::filesystem::path& programFolder);

}  // namespace orv::cli
