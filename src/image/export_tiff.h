// Colour TIFF files of an image: 8-bit RGB of the display colour, or 8-bit CIE L*a*b* (TIFF 6.0 CIELab), each
// compressed with Adobe Deflate, one scanline per image line.
//
// Tags (S samples, L lines): ImageWidth S, ImageLength L, SamplesPerPixel 3, BitsPerSample 8, Orientation 1,
// PlanarConfiguration 1, X/YResolution and ResolutionUnit from the image's extent (TiffResolutionOf),
// PhotometricInterpretation 2 (RGB) or 8 (CIELab), Compression 8, RowsPerStrip 3 S (RGB) or 1 (L*a*b*).
//
// The file is written under a temporary name and renamed over the target only when complete: after a failure
// nothing new is under the target's name (a previous file stays) and nothing is left beside it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "common/lab_triple.h"
#include "image/export_file.h"

struct tiff;

namespace orv {

class SpectralImage;
class ColorimetryTables;

struct TiffResolution {
  double x = 1.0;
  double y = 1.0;
  std::uint16_t unit = 1;  // 1 no absolute unit, 2 inch
};

// S * 25.4 / widthMm and L * 25.4 / lengthMm pixels per inch. A length that is not positive and finite is taken
// equal to the width; a width that is not positive and finite (or a result that is not finite) gives
// ResolutionUnit 1 with both resolutions 1.
TiffResolution TiffResolutionOf(int samples, int lines, float widthMm, float lengthMm);

// The three bytes of an L*a*b* pixel: round(min(L*, 100) / 100 * 255) (float32), round(a*), round(b*) as signed
// bytes; rounding to the nearest integer with halves to even. L* below 0 gives 0, a* and b* are clamped to
// -128..127, and a value that is not a number counts as 0.
std::array<std::uint8_t, 3> LabTiffPixel(const LabTriple& lab);

enum class TiffPhotometric { kRgb, kLab };

// A TIFF being written under a temporary name beside its target, with libtiff's first error message kept
// instead of printed. Destroying it before Commit removes the temporary file; the target is untouched.
class StagedTiff {
 public:
  // nullptr with `message` = CannotCreateMessage(target) when the file cannot be created.
  static std::unique_ptr<StagedTiff> Create(const std::filesystem::path& target, std::string& message);
  ~StagedTiff();
  StagedTiff(const StagedTiff&) = delete;
  StagedTiff& operator=(const StagedTiff&) = delete;

  tiff* handle() const { return tif_; }
  const std::filesystem::path& target() const { return staged_.target(); }
  // libtiff's first error for this file, empty when none.
  const std::string& libtiffText() const { return *libtiffText_; }
  // Writes the last strip and the directory and closes the TIFF; false on any error.
  bool Finish();
  // Renames the finished file over the target.
  bool Publish() { return staged_.Publish(); }

 private:
  StagedTiff(StagedFile staged) : staged_(std::move(staged)) {}
  StagedFile staged_;
  std::unique_ptr<std::string> libtiffText_ = std::make_unique<std::string>();
  tiff* tif_ = nullptr;
};

// Opens an existing TIFF for reading with libtiff's messages kept in `libtiffText` (which must outlive the
// handle) instead of printed; nullptr when it cannot be opened as a TIFF.
tiff* OpenTiffForReading(const std::filesystem::path& path, std::string& libtiffText);

// Fills `row` (3 S bytes) with line `line`; false with `why` set when the line cannot be had.
using TiffRowSource = std::function<bool(int line, std::span<std::uint8_t> row, std::string& why)>;
// Called after each line is written (the converter reports progress from it).
using TiffLineDone = std::function<void(int line)>;

// Writes a colour TIFF line by line. Failures: the file cannot be created (CannotCreateMessage), a line cannot
// be had (the source's text), a line or the file cannot be written (kTiffNotEnoughMemoryText).
ExportResult WriteColourTiff(const std::filesystem::path& target, TiffPhotometric photometric, int samples, int lines,
                             const TiffResolution& resolution, const TiffRowSource& source,
                             const TiffLineDone& lineDone = {});

// The one L*a*b* TIFF encoder: lines of L*a*b* pixels (S each) to an L*a*b* TIFF, each pixel by LabTiffPixel.
// Used by the image export and by the SIF L*a*b* converter.
using LabLineSource = std::function<bool(int line, std::span<LabTriple> pixels, std::string& why)>;
ExportResult WriteLabTiff(const std::filesystem::path& target, int samples, int lines, const TiffResolution& resolution,
                          const LabLineSource& source, const TiffLineDone& lineDone = {});

enum class TiffExportKind {
  kRgb,          // "Tif RGB File": the display colour
  kLab,          // "Tif Lab File"
  kLabBCorrect,  // "Tif Lab b-correct": bands before the first one above 419 nm take that band's reflectance
};

// Bands 0..k-1 of a spectrum take band k's reflectance, k being the first band above 419 nm; nothing changes
// when no band lies above 419 nm.
int FirstBandAbove419(std::span<const float> wavelengths);

// Exports the image under `target` (the name already decided: see WithExtension), each pixel coloured with the
// tables' white point and display model. The b-correction applies to counts images; an L*a*b* image gives the
// same file as kLab.
ExportResult ExportTiff(const SpectralImage& image, const ColorimetryTables& tables, const std::filesystem::path& target,
                        TiffExportKind kind);

}  // namespace orv
