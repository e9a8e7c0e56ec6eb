/*
 * Shared command-line steps: taking the table options, loading the colour tables, opening a
 * spectral image, and parsing and bounds-checking one pixel. Each step writes its message to `err`
 * and returns false, nullopt or a null pointer instead of exiting, so the calling command picks
 * its own exit code. A command typically takes the options, parses the pixel, loads the tables,
 * opens the image and then checks the pixel against it.
 */
#include "cli/cli_support.h"

#include "common/number_format.h"
#include "platform/platform.h"

namespace orv::cli {

TableFileChoice TakeTableOptions(Args& args) {
  TableFileChoice files;
  std::string text;
  // One buffer serves all three options, but each field is assigned only when its own option was
  // found and removed.
  if (TakeOption(args, "--observer", text)) files.observer = text;
  if (TakeOption(args, "--illuminant", text)) files.illuminant = text;
  if (TakeOption(args, "--display", text)) files.display = text;
  return files;
}

bool LoadTablesOrReport(ColorimetryTables& tables, const TableFileChoice& files, std::ostream& err) {
  const ToolTablesResult loaded = LoadToolTables(tables, files, ProgramFolder());
  // Warnings are printed even when loading then succeeds; only a non-empty error makes the result
  // false.
  for (const std::string& w : loaded.warnings) err << "warning: " << w << "\n";
  if (!loaded.error.empty()) {
    err << loaded.error << "\n";
    return false;
  }
  return true;
}

std::unique_ptr<SpectralImage> OpenImageOrReport(const std::string& file, std::ostream& err) {
  auto opened = SpectralImage::Open(file);
  // The message is written on failure, yet the null image is still returned, so callers must test
  // the pointer.
  if (!opened.image) err << OpenErrorMessage(opened.error, file) << "\n";
  return std::move(opened.image);
}

std::optional<PixelArgs> ParsePixel(const std::string& command, const std::string& sText, const std::string& lText,
                                    std::ostream& err) {
  const auto s = ParseInt(sText);
  const auto l = ParseInt(lText);
  // Both texts are parsed before either is tested, so "12" with "x" gives one message and nullopt;
  // the range is checked later against the image.
  if (!s || !l) {
    err << command << ": the sample and the line must be whole numbers\n";
    return std::nullopt;
  }
  return PixelArgs{*s, *l};
}

bool PixelInsideOrReport(const SpectralImage& image, const PixelArgs& p, std::ostream& err) {
  // Half-open bounds: with 400 samples, s = 399 is inside and s = 400 is reported.
  if (p.s >= 0 && p.s < image.samples() && p.l >= 0 && p.l < image.lines()) return true;
  err << "Pixel (" << p.s << ", " << p.l << ") is outside the image of " << image.samples() << " samples x "
      << image.lines() << " lines\n";
  return false;
}

void ReportUnreadablePixel(const PixelArgs& p, const std::string& file, std::ostream& err) {
  err << "Pixel (" << p.s << ", " << p.l << ") could not be read from " << file << "\n";
}

}  // namespace orv::cli
