/*
 * Derives white coefficients by dividing reference values read from a text file by the mean of a
 * region measured with every coefficient set to 1.0. It then writes them in a fixed text form and
 * installs them in the image. RunWhiteCalibration drives the steps: it parses the reference first,
 * swaps in unit coefficients for the evaluation, and restores the previous coefficients on every
 * refusal. ParseRefCoeff and WhiteCoeffText share the 31-band layout, where a 5 nm value sits
 * between the 10 nm ones.
 */
#include "image/white_calibration.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/atomic_file.h"
#include "common/number_format.h"
#include "sif/spectral_image.h"

namespace orv {

std::optional<std::vector<float>> ParseRefCoeff(std::string_view text, int bands, std::string& error) {
  if (bands <= 0) {
    error = "The image has no bands";
    return std::nullopt;
  }
  const bool every10 = bands == 31;
  const std::size_t linesNeeded = every10 ? 2 * static_cast<std::size_t>(bands) - 1 : static_cast<std::size_t>(bands);
  std::vector<float> values;
  values.reserve(static_cast<std::size_t>(bands));
  std::size_t pos = 0;
  for (std::size_t lineNo = 0; lineNo < linesNeeded; ++lineNo) {
    // A last line without a newline still counts; pos then passes the end, and any further needed
    // line is reported as missing.
    if (pos >= text.size()) {
      error = std::string(kRefCoeffFileName) + " holds " + std::to_string(lineNo) + " lines; " +
              std::to_string(linesNeeded) + " are needed for " + std::to_string(bands) + " bands";
      return std::nullopt;
    }
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (every10 && lineNo % 2 == 1) continue;  // the 5 nm value in between
    const auto v = ParseFloat(line);
    // The finiteness test follows the cast to float, so a number beyond float range becomes
    // infinite and is refused.
    if (!v || !std::isfinite(static_cast<float>(*v))) {
      error = std::string(kRefCoeffFileName) + " line " + std::to_string(lineNo + 1) + ": '" +
              std::string(line.substr(0, 40)) + "' is not a number";
      return std::nullopt;
    }
    values.push_back(static_cast<float>(*v));
  }
  return values;
}

std::string CoefficientText(double value) {
  // to_chars: the decimal point whatever the user's locale.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string s(buf, res.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  const std::size_t e = s.find('E');
  // Infinities and NaN are returned as to_chars writes them.
  if (e == std::string::npos || !std::isfinite(value)) return s;
  std::string mantissa = s.substr(0, e);
  // to_chars gives, for instance, 1.05555555555556e+00. The exponent is read back and rewritten
  // with its sign and four digits, and a positive value gets a leading space: -0.000123 becomes
  // -1.23000000000000E-0004.
  const int exponent = std::atoi(s.c_str() + e + 1);
  std::string out;
  if (mantissa[0] == '-') {
    out = "-";
    mantissa.erase(0, 1);
  } else {
    out = " ";
  }
  out += mantissa;
  char expBuf[16];
  std::snprintf(expBuf, sizeof expBuf, "E%c%04d", exponent < 0 ? '-' : '+', std::abs(exponent));
  out += expBuf;
  return out;
}

std::string WhiteCoeffText(std::span<const float> c) {
  std::string text;
  const bool every10 = c.size() == 31;
  for (std::size_t i = 0; i < c.size(); ++i) {
    text += CoefficientText(c[i]) + "\r\n";
    if (every10 && i + 1 < c.size())
      text += CoefficientText((static_cast<double>(c[i]) + static_cast<double>(c[i + 1])) / 2.0) + "\r\n";
  }
  return text;
}

WhiteCalibrationResult RunWhiteCalibration(SpectralImage& image, const Roi& roi, bool edgeIncluded,
                                           const std::filesystem::path& refCoeffPath,
                                           const std::filesystem::path& whiteCoeffPath) {
  WhiteCalibrationResult r;
  if (image.isLab()) {
    r.error = "White calibration needs an image of counts, not of L*a*b* values";
    return r;
  }
  // 1. The reference values, before anything changes.
  std::error_code ec;
  const auto size = std::filesystem::file_size(refCoeffPath, ec);
  if (ec || !std::filesystem::is_regular_file(refCoeffPath, ec)) {
    r.error = "Cannot open file " + refCoeffPath.string();
    return r;
  }
  // The size is checked before reading, so an oversized file is never loaded.
  if (size > kMaxRefCoeffBytes) {
    r.error = refCoeffPath.string() + " is too large for a reference file";
    return r;
  }
  // The file is read in binary so that CR LF reaches the parser, which strips the CR.
  std::ifstream in(refCoeffPath, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const auto reference = ParseRefCoeff(text, image.bands(), r.error);
  if (!reference) return r;

  // 2. The region's mean with every coefficient 1.0.
  const TReflVisDati old = image.whiteCoeff();
  // Unit coefficients of the old count make the region's mean the raw value that the reference is
  // divided by.
  image.SetWhiteCoeff(TReflVisDati(old.size(), 1.0f));
  RoiStatistics st;
  ColorimetryTables unused;
  std::string why;
  const bool ok = EvaluateRoi(image, roi, {.edgeIncluded = edgeIncluded, .colour = false}, unused, st, &why);
  // Every refusal from here on restores the saved coefficients; r.n and r.mean may already be
  // filled when it does.
  auto refuse = [&](std::string message) {
    image.SetWhiteCoeff(old);
    r.error = std::move(message);
    return r;
  };
  if (!ok) return refuse(why);
  r.n = st.n;
  if (st.n == 0) return refuse("White calibration refused: no pixel of the region counts");
  r.mean = st.mean;
  r.coefficients.resize(st.mean.size());
  for (std::size_t b = 0; b < st.mean.size(); ++b) {
    // A zero band mean would divide by zero. A non-finite quotient, such as a huge reference over
    // a tiny mean, is refused below.
    if (st.mean[b] == 0.0f)
      return refuse("White calibration refused: the region's mean is zero in band " + std::to_string(b));
    r.coefficients[b] = (*reference)[b] / st.mean[b];
    if (!std::isfinite(r.coefficients[b]))
      return refuse("White calibration refused: the coefficient of band " + std::to_string(b) + " is not finite");
  }
  // 3. The file, then the image.
  const std::string out = WhiteCoeffText(r.coefficients);
  // The file is written before the image takes the coefficients, so a failed write leaves the
  // image on its old ones.
  if (!WriteFileAtomically(whiteCoeffPath, std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size())))
    return refuse("Cannot write file " + whiteCoeffPath.string());
  image.SetWhiteCoeff(r.coefficients);
  r.written = whiteCoeffPath;
  return r;
}

}  // namespace orv
