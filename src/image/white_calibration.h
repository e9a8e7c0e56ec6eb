// White calibration: white coefficients from a region of a reference sample and the reference values of
// "refcoeff.ccf", written to "whitecoeff.ccf".
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/roi_statistics.h"

namespace orv {

inline constexpr std::string_view kRefCoeffFileName = "refcoeff.ccf";
inline constexpr std::string_view kWhiteCoeffFileName = "whitecoeff.ccf";
inline constexpr std::string_view kWhiteCalQuestion = "select a ROI on the acquisition of reference sample .";
inline constexpr std::string_view kWhiteCalStatus = "select a ROI [CTL+DEL to cancel operation]";
// The reference file is a short list of numbers; anything larger is refused unread.
inline constexpr std::size_t kMaxRefCoeffBytes = 1u << 20;

// The `bands` reference values of a refcoeff.ccf text: one number per line (LF or CR LF); for 31 bands the
// line after each value but the last is skipped (the file lists a value every 5 nm). nullopt with `error` when
// lines are missing or a used line is not a finite number.
std::optional<std::vector<float>> ParseRefCoeff(std::string_view text, int bands, std::string& error);

// A coefficient in the 23-character form: a sign or a space, one digit, ".", 14 digits, "E", the exponent's
// sign and 4 exponent digits (" 1.05555555555556E+0000").
std::string CoefficientText(double value);

// The whitecoeff.ccf text (CR LF lines): one line per coefficient; for 31 bands each but the last is followed
// by the mean of it and the next one (61 lines).
std::string WhiteCoeffText(std::span<const float> coefficients);

struct WhiteCalibrationResult {
  std::string error;  // empty on success; the image and the files are untouched otherwise
  std::size_t n = 0;
  std::vector<float> mean;          // mean reflectance of the region with coefficients 1.0
  std::vector<float> coefficients;  // reference / mean
  std::filesystem::path written;
};

// The whole calibration: reads the reference file, evaluates the region with every coefficient 1.0 and, when
// the region has pixels and no band of its mean is zero, sets the image's new coefficients and writes
// `whiteCoeffPath`. Any refusal leaves the image's coefficients as they were and writes nothing.
WhiteCalibrationResult RunWhiteCalibration(SpectralImage& image, const Roi& roi, bool edgeIncluded,
                                           const std::filesystem::path& refCoeffPath,
                                           const std::filesystem::path& whiteCoeffPath);

}  // namespace orv
