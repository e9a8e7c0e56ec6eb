/*
 * Builds the texts of the image window and parses the "Point Analysis" edits. Titles and readout
 * names are joined strings, with numbers written by FormatFixed at a fixed precision and decimals
 * per use. CalendarTimeFromDays converts a day count through std::chrono calendar types.
 * ReadPointAnalysis reads x and then y through ReadAxis, which clamps, snaps to a pixel and
 * derives the scroll position.
 */
#include "image/readout_text.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/number_format.h"
#include "common/rounding.h"

namespace orv {

namespace {
// Large enough for any extent a header can hold, so FormatFixed never falls back to the general form.
constexpr int kWidePrecision = 15;
}  // namespace

std::string FileNameOnly(std::string_view path) {
  // Either separator counts. A path without one is returned whole, and a path ending in a
  // separator gives an empty name.
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ImageWindowTitle(std::string_view path) {
  return std::string(kImageTitlePrefix) + FileNameOnly(path) + "]";
}

std::string AcquisitionWindowTitle(int number) {
  return std::string(kAcquisitionTitlePrefix) + std::to_string(number) + "]*";
}

std::string PointReadoutName(std::string_view name, int s, int l, float mmPerPixelX, float mmPerPixelY) {
  // The product is taken in float: s=3 with 0.5 mm per pixel gives "1.50".
  const float x = static_cast<float>(s) * mmPerPixelX;
  const float y = static_cast<float>(l) * mmPerPixelY;
  return std::string(name) + " [x:" + FormatFixed(x, 6, 2) + " - y:" + FormatFixed(y, 6, 2) + "]";
}

std::string CursorCoordinateText(int pixel, float mmPerPixel) {
  return FormatFixed(static_cast<float>(pixel) * mmPerPixel, 6, 2) + " mm";
}

std::vector<std::string> BandWavelengthItems(const TPixelForReflect& bandTable) {
  std::vector<std::string> items;
  items.reserve(bandTable.size());
  for (const BandRecord& band : bandTable) {
    const double nm = band.wavelength;
    // The 1e9 bound keeps the rounded value far inside the integer range.
    if (!std::isfinite(nm) || std::fabs(nm) > 1e9) {
      items.emplace_back("?");
    } else {
      items.push_back(std::to_string(RoundHalfEven(nm)));
    }
  }
  return items;
}

std::string ImageSizeText(float widthMm, float lengthMm) {
  return FormatFixed(widthMm, kWidePrecision, 2) + " x " + FormatFixed(lengthMm, kWidePrecision, 2) + " mm";
}

std::optional<CalendarTime> CalendarTimeFromDays(double days) {
  // 1 January 0001 and 31 December 9999 as days since 30 December 1899.
  constexpr double kFirst = -693593.0;
  constexpr double kLast = 2958466.0;
  // The upper bound is excluded, so the last accepted day is 31 December 9999.
  if (!std::isfinite(days) || days < kFirst || days >= kLast) return std::nullopt;
  const double whole = std::trunc(days);
  // The fraction is the time of day whatever the sign of the day number.
  std::int64_t ms = RoundHalfEven(std::fabs(days - whole) * 86400000.0);
  auto dayNumber = static_cast<std::int64_t>(whole);
  // Rounding a fraction just under one can reach a full day. That day is carried away from zero,
  // so hour stays within 0 to 23.
  if (ms >= 86400000) {
    ms -= 86400000;
    dayNumber += days < 0 ? -1 : 1;
  }
  using namespace std::chrono;
  const sys_days epoch = sys_days(year{1899} / December / 30);
  const year_month_day date{epoch + std::chrono::days{dayNumber}};
  if (!date.ok()) return std::nullopt;
  CalendarTime t;
  t.year = static_cast<int>(date.year());
  t.month = static_cast<int>(static_cast<unsigned>(date.month()));
  t.day = static_cast<int>(static_cast<unsigned>(date.day()));
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.millisecond = static_cast<int>(ms % 1000);
  if (t.year < 1 || t.year > 9999) return std::nullopt;
  return t;
}

std::string PointAnalysisEditText(int position, float extentMm) {
  // Position 50 on a 200 mm extent gives 100.0. A non-finite product is written as 0.0.
  const double value = static_cast<double>(position) * extentMm / 100.0;
  return FormatFixed(std::isfinite(value) ? value : 0.0, kWidePrecision, 1);
}

namespace {

// One coordinate: nullopt when the text is not a number.
std::optional<PointAnalysisAxis> ReadAxis(std::string_view text, float extentMm, float mmPerPixel, int count) {
  const std::string_view trimmed = text.empty() ? std::string_view("0") : text;
  const std::optional<double> parsed = ParseFloat(trimmed);
  if (!parsed) return std::nullopt;
  // A zero, negative or non-finite extent becomes 0, so every value clamps to 0 and the scroll
  // position is 0.
  const double extent = std::isfinite(extentMm) && extentMm > 0.0f ? static_cast<double>(extentMm) : 0.0;
  const double value = std::clamp(*parsed, 0.0, extent);
  PointAnalysisAxis axis;
  std::int64_t pixel = 0;
  // A non-positive or non-finite pixel size leaves pixel 0. As an example, 10.26 mm at 0.5 mm per
  // pixel rounds 20.52 to pixel 21, and the edit is rewritten as "10.5".
  if (mmPerPixel > 0.0f && std::isfinite(mmPerPixel)) pixel = RoundHalfEven(value / mmPerPixel);
  axis.editText = FormatFixed(static_cast<double>(pixel) * mmPerPixel, kWidePrecision, 1);
  // The scroll position is computed from the clamped value, not the snapped one: 10.26 on a 200 mm
  // extent gives 5.
  axis.scrollPos =
      extent > 0.0 ? static_cast<int>(std::clamp<std::int64_t>(RoundHalfEven(value * 100.0 / extent), 0, 100)) : 0;
  // Typing the whole extent names the far edge of the last pixel: that pixel is read.
  axis.pixel = static_cast<int>(std::clamp<std::int64_t>(pixel, 0, std::max(0, count - 1)));
  return axis;
}

}  // namespace

PointAnalysisResult ReadPointAnalysis(std::string_view xText, std::string_view yText, const PointAnalysisImage& image) {
  PointAnalysisResult result;
  const auto x = ReadAxis(xText, image.widthMm, image.mmPerPixelX, image.samples);
  // The x edit is checked first. If it fails, y is not read and the error quotes only the x text.
  if (!x) {
    result.error = std::string(xText) + std::string(kNotFloatSuffix);
    return result;
  }
  const auto y = ReadAxis(yText, image.lengthMm, image.mmPerPixelY, image.lines);
  if (!y) {
    result.error = std::string(yText) + std::string(kNotFloatSuffix);
    return result;
  }
  result.x = *x;
  result.y = *y;
  return result;
}

}  // namespace orv
