/*
 * Loads the observer, illuminant and display tables in start-up order into the given tables.
 * Loading stops at the first file named on the command line that fails, and that failure's message
 * becomes the error. A failing default file from the program folder only adds a warning, and
 * loading goes on.
 */
#include "cli/table_files.h"

namespace orv::cli {

ToolTablesResult LoadToolTables(ColorimetryTables& tables, const TableFileChoice& files,
                                const std::filesystem::path& programFolder) {
  ToolTablesResult result;

  const bool namedObserver = !files.observer.empty();
  const std::filesystem::path observer = namedObserver ? files.observer : programFolder / kDefaultObserverFileName;
  // A ConversionError from the observer file is an error whether the file was named or is the
  // default.
  try {
    if (tables.LoadObserverFile(observer) != 0) {
      if (namedObserver) {
        result.error = std::string(kObserverUnreadableText) + observer.string();
        return result;
      }
      result.warnings.emplace_back(kObserverNotFoundMessage);
    }
  } catch (const ConversionError& e) {
    result.error = e.what();
    return result;
  }

  const bool namedIlluminant = !files.illuminant.empty();
  const std::filesystem::path illuminant =
      namedIlluminant ? files.illuminant : programFolder / kDefaultIlluminantFileName;
  if (tables.LoadIlluminantFile(illuminant) != 0) {
    if (namedIlluminant) {
      result.error = std::string(kIlluminantUnreadableText) + illuminant.string();
      return result;
    }
    result.warnings.emplace_back(kIlluminantNotFoundMessage);
  }

  const bool namedDisplay = !files.display.empty();
  const std::filesystem::path display = namedDisplay ? files.display : programFolder / kDisplayFileName;
  // Only a missing file or a malformed number in a named display file is an error; any other
  // message, including one for the default file, becomes a warning.
  const DisplayLoadResult loaded = tables.LoadDisplayModel(display);
  if (namedDisplay &&
      (loaded.status == DisplayLoadStatus::kMissingFile || loaded.status == DisplayLoadStatus::kMalformedNumber)) {
    result.error = loaded.message + " (" + display.string() + ")";
    return result;
  }
  if (!loaded.message.empty()) result.warnings.push_back(loaded.message);
  return result;
}

}  // namespace orv::cli
