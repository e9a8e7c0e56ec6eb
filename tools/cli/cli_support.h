// Steps several commands share: the table options, loading the tables, opening the image and reading one
// pixel, each writing the program's message to `err` when it fails.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cli/command.h"
#include "cli/table_files.h"
#include "colour/colorimetry.h"
#include "sif/spectral_image.h"

namespace orv::cli {

// Takes "--observer F", "--illuminant F" and "--display F" out of the arguments.
TableFileChoice TakeTableOptions(Args& args);

// The tables from the named files, else from the program folder in the start-up order; warnings go to `err`.
bool LoadTablesOrReport(ColorimetryTables& tables, const TableFileChoice& files, std::ostream& err);

// The image, or nullptr after the opening message.
std::unique_ptr<SpectralImage> OpenImageOrReport(const std::string& file, std::ostream& err);

// A pixel given as "S L" on the command line.
struct PixelArgs {
  int s = 0;
  int l = 0;
};
// Parses S and L (exit code 2 on bad text) and checks them against the image (exit code 1 outside it);
// nullopt with `exitCode` set after the message.
std::optional<PixelArgs> ParsePixel(const std::string& command, const std::string& sText, const std::string& lText,
                                    std::ostream& err);
bool PixelInsideOrReport(const SpectralImage& image, const PixelArgs& p, std::ostream& err);
void ReportUnreadablePixel(const PixelArgs& p, const std::string& file, std::ostream& err);

}  // namespace orv::cli
