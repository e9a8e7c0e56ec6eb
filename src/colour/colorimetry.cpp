#include "colour/colorimetry.h"

#include <cmath>
#include <optional>
#include <string>
#include <system_error>

#include "colour/resample.h"
#include "common/ini_file.h"
#include "common/number_format.h"

namespace orv {
namespace {

// CIE constants of the inverse transform: epsilon = 216/24389, kappa = 24389/27.
constexpr float kLabEpsilon = 0.008856451679035630817f;
constexpr float kLabKappa = 903.2962962962962963f;

constexpr ColourTable kBuiltInWeights = {{
    {0.136f, 0.014f, 0.613f},  {0.667f, 0.069f, 3.066f},  {1.644f, 0.172f, 7.820f},  {2.348f, 0.289f, 11.589f},
    {3.463f, 0.560f, 17.775f}, {3.733f, 0.901f, 20.088f}, {3.065f, 1.300f, 17.697f}, {1.934f, 1.831f, 13.025f},
    {0.803f, 2.530f, 7.703f},  {0.151f, 3.176f, 3.889f},  {0.036f, 4.337f, 2.056f},  {0.348f, 5.629f, 1.040f},
    {1.602f, 6.870f, 0.548f},  {2.192f, 8.112f, 0.282f},  {3.385f, 8.644f, 0.123f},  {4.744f, 8.881f, 0.036f},
    {6.069f, 8.583f, 0.0f},    {7.285f, 7.922f, 0.0f},    {8.361f, 7.163f, 0.0f},    {8.537f, 5.934f, 0.0f},
    {8.707f, 5.100f, 0.0f},    {7.946f, 4.071f, 0.0f},    {6.463f, 3.004f, 0.0f},    {4.641f, 2.032f, 0.0f},
    {3.109f, 1.295f, 0.0f},    {1.848f, 0.741f, 0.0f},    {1.053f, 0.416f, 0.0f},    {0.575f, 0.225f, 0.0f},
    {0.275f, 0.107f, 0.0f},    {0.120f, 0.046f, 0.0f},    {0.059f, 0.023f, 0.0f},
}};

std::string WavelengthKey(int i) { return std::to_string(400 + 10 * i); }

bool FileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// A table value: a missing key reads as "0"; any other text must be a number. nullopt (with the text) when it
// is not.
std::optional<float> ReadTableValue(const IniFile& ini, std::string_view section, std::string_view key,
                                    std::string& badText) {
  std::optional<std::string> text = ini.Find(section, key);
  if (!text) return 0.0f;
  std::optional<double> value = ParseFloat(*text);
  if (!value) {
    badText = *text;
    return std::nullopt;
  }
  return static_cast<float>(*value);
}

// Sums relative to the white point, in float32.
struct WhiteRatios {
  float xr, yr, zr;
};
WhiteRatios RatiosToWhite(const Xyz& xyz, const WhitePoint& white) {
  return {xyz.X / white.Xn, xyz.Y / white.Yn, xyz.Z / white.Zn};
}

std::optional<Chromaticity> ChromaticityOfRatios(const WhiteRatios& r) {
  const float sum = r.xr + r.yr + r.zr;
  if (sum == 0.0f) return std::nullopt;
  return Chromaticity{r.xr / sum, r.yr / sum};
}

// What spectra and L*a*b* pixels that are not the all-zero sample compute alike: the chromaticity of the
// white-normalised values, the luminance factor and the display colour of the unnormalised sums.
void PutChromaticityAndColour(ColourSample& s, const Xyz& xyz, const WhiteRatios& r, const WhitePoint& white,
                              const DisplayModel& display) {
  // Without a chromaticity (the ratios sum to zero) x and y are left at 0.
  if (const std::optional<Chromaticity> c = ChromaticityOfRatios(r)) {
    s.x = c->x;
    s.y = c->y;
  }
  s.Y = 100.0f * xyz.Y / white.Yn;
  s.colour = XyzToDisplayColour(xyz.X, xyz.Y, xyz.Z, display);
}

// Cube root in double, stored as float32.
inline float CubeRoot(float v) { return static_cast<float>(std::cbrt(static_cast<double>(v))); }

float Det3(const std::array<std::array<float, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// det(m) times the inverse of m.
std::array<std::array<float, 3>, 3> Adjugate(const std::array<std::array<float, 3>, 3>& m) {
  std::array<std::array<float, 3>, 3> a{};
  a[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  a[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  a[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  a[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  a[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  a[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  a[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  a[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  a[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  return a;
}

bool AllFinite(const std::array<std::array<float, 3>, 3>& m) {
  for (const auto& row : m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

const ColourTable& BuiltInWeights() { return kBuiltInWeights; }

bool DisplayModel::Usable() const {
  if (scale == 0.0f || !std::isfinite(scale) || !AllFinite(matrix)) return false;
  for (int c = 0; c < 3; ++c) {
    // A gamma exponent of 0 gives an infinite 1/gamma; a gain of 0 divides by zero.
    if (!std::isfinite(invGamma[c]) || invGamma[c] == 0.0f) return false;
    if (!std::isfinite(gain[c]) || gain[c] == 0.0f) return false;
    if (!std::isfinite(offset[c])) return false;
  }
  return true;
}

std::string NotValidFloatMessage(std::string_view value) { return FormatWithTexts(kNotValidFloatFormat, {value}); }

ConversionError::ConversionError(std::string_view value)
    : std::runtime_error(NotValidFloatMessage(value)), value_(value) {}

ColorimetryTables::ColorimetryTables() : weights_(kBuiltInWeights) { SetWhitePointFromWeights(); }

void ColorimetryTables::SetWhitePointFromWeights() {
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  for (int i = 0; i < kColourPoints; ++i) {
    sx += weights_[i][0];
    sy += weights_[i][1];
    sz += weights_[i][2];
  }
  white_ = {sx, sy, sz};
}

void ColorimetryTables::RecomputeWeights() {
  for (int i = 0; i < kColourPoints; ++i)
    for (int c = 0; c < 3; ++c) weights_[i][c] = illuminant_[i] * observer_[i][c];
  SetWhitePointFromWeights();
}

int ColorimetryTables::LoadObserverFile(const std::filesystem::path& path) {
  std::optional<IniFile> ini = IniFile::Load(path);
  if (!ini) return -1;
  // All 93 values are converted before any is stored, so a bad value leaves the tables as they were.
  ColourTable read{};
  static constexpr std::string_view kSections[3] = {"x", "y", "z"};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < kColourPoints; ++i) {
      std::string bad;
      std::optional<float> v = ReadTableValue(*ini, kSections[c], WavelengthKey(i), bad);
      if (!v) throw ConversionError(bad);
      read[i][c] = *v;
    }
  }
  observer_ = read;
  RecomputeWeights();
  return 0;
}

int ColorimetryTables::LoadIlluminantFile(const std::filesystem::path& path) {
  std::optional<IniFile> ini = IniFile::Load(path);
  if (!ini) return -1;
  std::array<float, kColourPoints> read{};
  for (int i = 0; i < kColourPoints; ++i) {
    std::string bad;
    std::optional<float> v = ReadTableValue(*ini, "ILLUMINANT", WavelengthKey(i), bad);
    if (!v) return -1;
    read[i] = *v;
  }
  illuminant_ = read;
  RecomputeWeights();
  return 0;
}

DisplayLoadResult ColorimetryTables::LoadDisplayModel(const std::filesystem::path& path) {
  if (!FileExists(path)) return {DisplayLoadStatus::kMissingFile, std::string(kDisplayNotFoundMessage)};
  std::optional<IniFile> ini = IniFile::Load(path);
  if (!ini) return {DisplayLoadStatus::kMissingFile, std::string(kDisplayFileUnreadableMessage)};

  // Every value is converted first: a malformed number changes nothing.
  static constexpr std::string_view kChromaKeys[8] = {"XR", "YR", "XG", "YG", "XB", "YB", "XBi", "YBi"};
  static constexpr std::string_view kGammaKeys[9] = {"GmR", "GaR", "OfR", "GmG", "GaG", "OfG", "GmB", "GaB", "OfB"};
  float chroma[8];
  float curves[9];
  std::string bad;
  for (int k = 0; k < 8; ++k) {
    std::optional<float> v = ReadTableValue(*ini, "CHROMA", kChromaKeys[k], bad);
    if (!v) return {DisplayLoadStatus::kMalformedNumber, NotValidFloatMessage(bad)};
    chroma[k] = *v;
  }
  for (int k = 0; k < 9; ++k) {
    std::optional<float> v = ReadTableValue(*ini, "GAMMA", kGammaKeys[k], bad);
    if (!v) return {DisplayLoadStatus::kMalformedNumber, NotValidFloatMessage(bad)};
    curves[k] = *v;
  }

  // The channel curves are stored whatever the primaries turn out to be.
  for (int c = 0; c < 3; ++c) {
    display_.invGamma[c] = 1.0f / curves[3 * c];
    display_.gain[c] = curves[3 * c + 1];
    display_.offset[c] = curves[3 * c + 2];
  }

  // Columns of P are the chromaticity vectors (x, y, z) of red, green and blue; w is the white's.
  std::array<std::array<float, 3>, 3> p{};
  for (int c = 0; c < 3; ++c) {
    const float x = chroma[2 * c], y = chroma[2 * c + 1];
    p[0][c] = x;
    p[1][c] = y;
    p[2][c] = 1.0f - x - y;
  }
  const float xw = chroma[6], yw = chroma[7];
  const std::array<float, 3> w = {xw, yw, 1.0f - xw - yw};
  const float det = Det3(p);
  if (det == 0.0f || !std::isfinite(det))
    return {DisplayLoadStatus::kDegeneratePrimaries, std::string(kDegeneratePrimariesMessage)};

  // Cramer's rule for P * (SR, SG, SB) = w.
  std::array<float, 3> s{};
  for (int c = 0; c < 3; ++c) {
    std::array<std::array<float, 3>, 3> pc = p;
    for (int r = 0; r < 3; ++r) pc[r][c] = w[r];
    s[c] = Det3(pc) / det;
  }
  std::array<std::array<float, 3>, 3> m{};  // RGB to XYZ
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = p[r][c] * s[c];
  const std::array<std::array<float, 3>, 3> matrix = Adjugate(m);
  if (!AllFinite(matrix)) return {DisplayLoadStatus::kDegeneratePrimaries, std::string(kDegeneratePrimariesMessage)};
  display_.matrix = matrix;

  const WhitePoint& w0 = white_;
  double largest = DisplayChannelSum(matrix[0], w0.Xn, w0.Yn, w0.Zn);
  for (int c = 1; c < 3; ++c) largest = std::max(largest, DisplayChannelSum(matrix[c], w0.Xn, w0.Yn, w0.Zn));
  // A white point that no channel sees (all zero, as with zero weights) or that only drives channels
  // negative gives no usable scale.
  if (!(largest > 0.0) || !std::isfinite(largest))
    return {DisplayLoadStatus::kZeroWhitePoint, std::string(kZeroWhitePointMessage)};
  float scale = static_cast<float>(1.0 / largest);
  // float32 cannot hold 1/largest exactly; rounded down, the white itself would come out at 254. Take the
  // next float up so that the white point reaches full intensity.
  if (static_cast<double>(scale) * largest < 1.0) scale = std::nextafter(scale, 2.0f * scale);
  display_.scale = scale;

  if (!display_.Usable()) return {DisplayLoadStatus::kLoaded, std::string(kZeroGammaOrGainMessage)};
  return {DisplayLoadStatus::kLoaded, {}};
}

namespace {
ColorimetryTables& ProcessTables() {
  static ColorimetryTables tables;
  return tables;
}
}  // namespace

const ColorimetryTables& ProcessColorimetry() { return ProcessTables(); }

StartupTablesResult LoadProcessStartupTables(const std::filesystem::path& observerFile,
                                             const std::filesystem::path& illuminantFile,
                                             const std::filesystem::path& programFolder) {
  return LoadStartupTables(ProcessTables(), observerFile, illuminantFile, programFolder);
}

std::optional<Chromaticity> ChromaticityOf(const Xyz& xyz, const WhitePoint& white) {
  return ChromaticityOfRatios(RatiosToWhite(xyz, white));
}

Xyz WeightedSums(const float* r31, const ColourTable& weights) {
  float X = 0.0f, Y = 0.0f, Z = 0.0f;
  for (int i = 0; i < kColourPoints; ++i) {
    X += weights[i][0] * r31[i];
    Y += weights[i][1] * r31[i];
    Z += weights[i][2] * r31[i];
  }
  return {X, Y, Z};
}

ColourSample SampleFromXyz(const Xyz& xyz, const WhitePoint& white, const DisplayModel& display) {
  ColourSample s;
  if (IsAllZeroSample(xyz.X, xyz.Y, xyz.Z)) return s;
  const WhiteRatios r = RatiosToWhite(xyz, white);
  // The real cube root also for negative ratios (only a spline overshoot below zero gives one): L* then goes
  // on below -16 smoothly instead of jumping to black.
  const float fx = CubeRoot(r.xr);
  const float fy = CubeRoot(r.yr);
  const float fz = CubeRoot(r.zr);
  s.L = 116.0f * fy - 16.0f;
  s.a = 500.0f * (fx - fy);
  s.b = 200.0f * (fy - fz);
  PutChromaticityAndColour(s, xyz, r, white, display);
  return s;
}

ColourSample GetLabValueS(std::span<const float> spectrum, const TPixelForReflect& bandTable, bool /*wantColour*/,
                          const ColorimetryTables& tables) {
  std::array<float, kColourPoints> r{};
  if (!ResampleTo31(spectrum, bandTable, r)) return {};
  return SampleFromXyz(WeightedSums(r.data(), tables.weights()), tables.whitePoint(), tables.display());
}

ColourSample GetLabValueLab(const LabTriple& pixel, bool wantColour, const ColorimetryTables& tables) {
  ColourSample s;
  s.L = pixel.L;
  s.a = pixel.a;
  s.b = pixel.b;
  if (!wantColour) return s;
  const WhitePoint white = tables.whitePoint();
  const Xyz xyz = LabToXyz(pixel.L, pixel.a, pixel.b, white);
  if (IsAllZeroSample(xyz.X, xyz.Y, xyz.Z)) return s;  // L, a, b keep the pixel's values
  PutChromaticityAndColour(s, xyz, RatiosToWhite(xyz, white), white, tables.display());
  return s;
}

Xyz LabToXyz(float L, float a, float b, const WhitePoint& white) {
  const float fy = (L + 16.0f) / 116.0f;
  const float fx = fy + a / 500.0f;
  const float fz = fy - b / 200.0f;
  const float fx3 = fx * fx * fx;
  const float fz3 = fz * fz * fz;
  const float xr = fx3 > kLabEpsilon ? fx3 : (116.0f * fx - 16.0f) / kLabKappa;
  const float yr = L > 8.0f ? fy * fy * fy : L / kLabKappa;
  const float zr = fz3 > kLabEpsilon ? fz3 : (116.0f * fz - 16.0f) / kLabKappa;
  return {xr * white.Xn, yr * white.Yn, zr * white.Zn};
}

std::uint8_t DisplayChannelByte(const DisplayModel& display, int channel, double linear) {
  const double level = (std::pow(linear, static_cast<double>(display.invGamma[channel])) -
                        static_cast<double>(display.offset[channel])) *
                       255.0 / static_cast<double>(display.gain[channel]);
  // An offset or a gain below 1 can push the level outside a byte: clamp it.
  return level >= 255.0 ? 255 : level > 0.0 ? static_cast<std::uint8_t>(level) : 0;
}

DisplayColour XyzToDisplayColour(float X, float Y, float Z, const DisplayModel& display) {
  // A model that cannot encode (none loaded, or a zero gamma or gain) shows black rather than an undefined
  // byte.
  if (!display.Usable()) return {};
  std::uint8_t bytes[3];
  for (int c = 0; c < 3; ++c) bytes[c] = DisplayChannelByte(display, c, DisplayLinearValue(display, c, X, Y, Z));
  return {bytes[2], bytes[1], bytes[0]};
}

StartupTablesResult LoadStartupTables(ColorimetryTables& tables, const std::filesystem::path& observerFile,
                                      const std::filesystem::path& illuminantFile,
                                      const std::filesystem::path& programFolder) {
  StartupTablesResult result;

  auto tryObserver = [&](const std::filesystem::path& p) {
    if (p.empty()) return false;
    try {
      return tables.LoadObserverFile(p) == 0;
    } catch (const ConversionError& e) {
      result.messages.push_back({TableMessage::Kind::kError, e.what()});
      return false;
    }
  };
  if (tryObserver(observerFile)) {
    result.observerPath = observerFile;
  } else if (const auto fallback = programFolder / kDefaultObserverFileName; tryObserver(fallback)) {
    result.observerPath = fallback;
  } else {
    result.messages.push_back({TableMessage::Kind::kWarning, std::string(kObserverNotFoundMessage)});
  }

  auto tryIlluminant = [&](const std::filesystem::path& p) { return !p.empty() && tables.LoadIlluminantFile(p) == 0; };
  if (tryIlluminant(illuminantFile)) {
    result.illuminantPath = illuminantFile;
  } else if (const auto fallback = programFolder / kDefaultIlluminantFileName; tryIlluminant(fallback)) {
    result.illuminantPath = fallback;
  } else {
    result.messages.push_back({TableMessage::Kind::kWarning, std::string(kIlluminantNotFoundMessage)});
  }

  const std::filesystem::path displayFile = programFolder / kDisplayFileName;
  if (!FileExists(displayFile)) {
    result.messages.push_back({TableMessage::Kind::kError, std::string(kDisplayNotFoundMessage)});
  } else {
    const DisplayLoadResult loaded = tables.LoadDisplayModel(displayFile);
    result.displayLoaded = loaded.status == DisplayLoadStatus::kLoaded;
    if (!loaded.message.empty()) result.messages.push_back({TableMessage::Kind::kError, loaded.message});
  }
  return result;
}

bool ChangeTableFile(ColorimetryTables& tables, TableFileKind kind, const std::filesystem::path& file,
                     const std::filesystem::path& programFolder, std::vector<TableMessage>& messages) {
  if (!FileExists(file)) return false;
  ColorimetryTables changed = tables;
  if (kind == TableFileKind::kObserver) {
    try {
      if (changed.LoadObserverFile(file) != 0) {
        messages.push_back({TableMessage::Kind::kError, "Cannot read file " + file.string()});
        return false;
      }
    } catch (const ConversionError& e) {
      messages.push_back({TableMessage::Kind::kError, e.what()});
      return false;
    }
  } else if (changed.LoadIlluminantFile(file) != 0) {
    messages.push_back({TableMessage::Kind::kError, file.filename().string() + " is not an illuminant file"});
    return false;
  }
  const std::filesystem::path displayFile = programFolder / kDisplayFileName;
  if (programFolder.empty()) {
    // No display to show colours on (the command-line tool): the display model stays as it was.
  } else if (!FileExists(displayFile)) {
    messages.push_back({TableMessage::Kind::kError, std::string(kDisplayNotFoundMessage)});
  } else if (const DisplayLoadResult loaded = changed.LoadDisplayModel(displayFile); !loaded.message.empty()) {
    messages.push_back({TableMessage::Kind::kError, loaded.message});
  }
  tables = std::move(changed);
  return true;
}

bool ChangeProcessTableFile(TableFileKind kind, const std::filesystem::path& file,
                            const std::filesystem::path& programFolder, std::vector<TableMessage>& messages) {
  return ChangeTableFile(ProcessTables(), kind, file, programFolder, messages);
}

}  // namespace orv
