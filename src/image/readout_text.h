// The texts of the image window and its dialogs: window titles, the names of point readouts, the cursor readout, the
// band lists of the colour reconstruction dialog, the image information and the coordinate readout of the "Point
// Analysis" group. Numbers always use "." (FormatFixed).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sif/band_table.h"

namespace orv {

// ----- Titles

inline constexpr std::string_view kUnfilledImageTitle = "Image reconstruction";
inline constexpr std::string_view kImageTitlePrefix = "Image Reconstruction [";
inline constexpr std::string_view kAcquisitionTitlePrefix = "Image Reconstruction [Acq. ";

// "Image Reconstruction [" + the file name without its folder + "]".
std::string ImageWindowTitle(std::string_view path);
// An image without a file of its own: "Image Reconstruction [Acq. " + number + "]*".
std::string AcquisitionWindowTitle(int number);
// The file name without its folder ('/' and '\' both separate folders).
std::string FileNameOnly(std::string_view path);

// ----- Point and cursor readout

// Name of a readout row: name + " [x:" + s * mmPerPixelX + " - y:" + l * mmPerPixelY + "]", each product in single
// precision, fixed-point with 2 decimals and at most 6 significant digits.
std::string PointReadoutName(std::string_view name, int s, int l, float mmPerPixelX, float mmPerPixelY);
// A cursor coordinate: pixel * mmPerPixel, fixed-point with 2 decimals and at most 6 significant digits, " mm".
std::string CursorCoordinateText(int pixel, float mmPerPixel);

// Precision and decimals of the readout values.
inline constexpr int kReflectancePrecision = 7;
inline constexpr int kReflectanceDecimals = 3;
inline constexpr int kColourPrecision = 4;
inline constexpr int kColourDecimals = 2;

// ----- Colour reconstruction dialog

// The items of the three band lists: each band's wavelength rounded half to even to whole nanometres, in band order. A
// wavelength that is not a number, or out of any sensible range, shows as "?".
std::vector<std::string> BandWavelengthItems(const TPixelForReflect& bandTable);

// ----- Image information

// widthMm + " x " + lengthMm + " mm", both with two decimals.
std::string ImageSizeText(float widthMm, float lengthMm);

// A time stored as days since 30 December 1899 (the fraction is the time of day).
struct CalendarTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};
// nullopt for a value that is not a number or lies outside the years 1 to 9999 (a damaged header).
std::optional<CalendarTime> CalendarTimeFromDays(double days);

// ----- "Point Analysis" group

inline constexpr std::string_view kNotFloatSuffix = "is not a floating point value!";

// The edit text a scroll bar position (0 to 100, percent of the scan's extent) writes: one decimal.
std::string PointAnalysisEditText(int position, float extentMm);

struct PointAnalysisAxis {
  std::string editText;  // the edit rewritten at the pixel's place, one decimal
  int scrollPos = 0;     // 0 .. 100
  int pixel = 0;         // held to 0 .. count - 1
};
struct PointAnalysisResult {
  std::string error;  // not empty: the text to show, nothing else happens
  PointAnalysisAxis x;
  PointAnalysisAxis y;
};
// "&Read Spectrum": an empty edit counts as "0"; a text that is not a number is an error (the text followed by
// kNotFloatSuffix); values are held to 0 .. extent, snapped to whole pixels, and turned into scroll positions and
// pixels.
struct PointAnalysisImage {
  float widthMm = 0.0f;
  float lengthMm = 0.0f;
  float mmPerPixelX = 0.0f;
  float mmPerPixelY = 0.0f;
  int samples = 0;
  int lines = 0;
};
PointAnalysisResult ReadPointAnalysis(std::string_view xText, std::string_view yText, const PointAnalysisImage& image);

}  // namespace orv
