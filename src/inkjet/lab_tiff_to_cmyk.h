// The TIFF converter: an 8- or 16-bit CIE L*a*b* TIFF to an 8-bit CMYK TIFF (Deflate, one line per strip), pixel
// by pixel through the colour table, with two optional L*a*b* side files beside the output: NAME_prv.tif (the
// printed result: the paper white or the nearest table colour) and NAME_gmt.tif (the same with out-of-gamut
// pixels marked).
//
// The lines are shared among workers in contiguous ranges; one lock serialises every libtiff call. Every output
// is written under a temporary name and renamed over its name only when the whole conversion succeeded: after
// a refusal, a failure or an abort no output is left and earlier files of those names are as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "inkjet/color_table.h"
#include "inkjet/lab_to_cmyk.h"

namespace orv {

inline constexpr std::string_view kNotLabTifText = "Not a Lab Tif File!";
// The largest line the converter accepts, in pixels (buffers are a few bytes per pixel).
inline constexpr std::uint32_t kMaxLabTiffWidth = 1u << 24;

struct LabTiffJob {
  std::filesystem::path input;
  std::filesystem::path output;
  ConversionParams params;
  bool preview = false;   // NAME_prv.tif
  bool gamutMap = false;  // NAME_gmt.tif
  int processors = 1;     // the worker count when the input's layout allows reading lines in any order
  SearchKind search = SearchKind::kGrid;
};

// The side files of an output: its folder, its name without extension, "_prv.tif" / "_gmt.tif".
std::filesystem::path PreviewTiffPath(const std::filesystem::path& output);
std::filesystem::path GamutTiffPath(const std::filesystem::path& output);

// Workers for an input: `processors` when its lines are strips of one line or it is uncompressed, else 1.
int WorkerCountFor(std::uint32_t rowsPerStrip, std::uint16_t compression, int processors);
// The line range of worker k of n over h lines: worker 0 from line 0, each next one from the line after the
// previous one's last, each but the last Trunc(h / n) + 1 lines, the last to line h - 1; clipped to the image
// (first > last: nothing to do).
struct LineRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
};
std::vector<LineRange> WorkerRanges(std::int64_t lines, int workers);

// The decoded L*a*b* of an input pixel: 8 bits L = byte0 / 255 * 100, a and b signed bytes; 16 bits
// L = word0 / 65535 * 100, a and b signed words / 256.
struct LabValue {
  double L = 0.0, a = 0.0, b = 0.0;
};
LabValue DecodeLab8(const std::uint8_t* p);
LabValue DecodeLab16(const std::uint16_t* p);

class LabTiffProgress {
 public:
  virtual ~LabTiffProgress() = default;
  // The input passed its checks: its line count and the number of workers.
  virtual void OnStart(std::int64_t lines, int workers) { (void)lines, (void)workers; }
  // Lines done so far (from any worker, under the converter's lock).
  virtual void OnLines(std::int64_t done) { (void)done; }
  // True to stop: every worker stops before its next line and nothing is kept.
  virtual bool IsCancelled() const { return false; }
};

struct LabTiffResult {
  bool ok = false;
  bool aborted = false;
  std::string message;  // the completion text when ok, else why not (empty after an abort)
  std::uint32_t width = 0, height = 0;
  int bits = 0;
  int workers = 0;
  std::int64_t tested = 0, outOfGamut = 0;
  std::vector<std::filesystem::path> files;  // output, then the side files, when ok
};

LabTiffResult ConvertLabTiffToCmyk(const LabTiffJob& job, const TColorDataArray& table,
                                   LabTiffProgress* progress = nullptr);

}  // namespace orv
