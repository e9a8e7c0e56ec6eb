// The image conversion ("Start Elaboration" of an image window): every pixel of a spectral or L*a*b* image,
// through its L*a*b* value and the colour table, to an 8-bit CMYK TIFF whose width is the displayed bitmap's
// (the pixels per line rounded up to a multiple of 4; the margin pixels get no ink), Deflate, one line per
// strip, resolution from the image's extent. Optionally a preview picture of the printed result of the same
// size (24 bits, bottom rows unused beyond the image's lines: none).
//
// The TIFF is written under a temporary name and renamed over the output only when complete: a failure or a
// cancel leaves nothing new under the output's name and nothing beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colorimetry.h"
#include "inkjet/color_table.h"
#include "inkjet/lab_to_cmyk.h"

namespace orv {

class SpectralImage;

inline constexpr std::string_view kNoPreviewMemoryText = "Not enough memory for Ink-jet preview";
inline constexpr std::string_view kProfilingErrorText = "Profiling Error!";

// The displayed bitmap's width: samples rounded up to a multiple of 4.
int PaddedWidth(int samples);

struct ImageCmykJob {
  std::filesystem::path output;  // as chosen; the extension becomes ".tif"
  ConversionParams params;
  bool preview = false;       // the ink-jet preview option: fill `preview` of the result
  bool gamutPreview = false;  // the out-of-gamut preview option: out-of-gamut pixels red in the preview
  SearchKind search = SearchKind::kGrid;
};

class ImageCmykProgress {
 public:
  virtual ~ImageCmykProgress() = default;
  virtual void OnLine(int line) { (void)line; }  // after line `line` is written
  virtual bool IsCancelled() const { return false; }
};

struct ImageCmykResult {
  bool ok = false;
  bool cancelled = false;
  std::string message;                    // why not, when neither ok nor cancelled
  std::string warning;                    // kNoPreviewMemoryText when the preview could not be had
  std::optional<std::string> completion;  // the completion text, when some pixel was tested
  int width = 0;                          // padded
  int height = 0;
  std::int64_t tested = 0, outOfGamut = 0;
  std::filesystem::path file;
  // width x height display colours, row by row from the top, when the preview was asked for (margin black).
  std::vector<DisplayColour> preview;
};

// The paper white's display colour is taken from FindWhiteEntry(table, tables).
ImageCmykResult ConvertImageToCmyk(const SpectralImage& image, const ColorimetryTables& tables,
                                   const TColorDataArray& table, const ImageCmykJob& job,
                                   ImageCmykProgress* progress = nullptr);

}  // namespace orv
