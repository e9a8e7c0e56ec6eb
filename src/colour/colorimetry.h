// The colorimetric state (illuminant, observer, their weighted table, the white point and the display model)
// and every conversion between a reflectance spectrum, CIE XYZ, CIE L*a*b* and the colour a pixel is shown in.
//
// All arithmetic is float32 in the order written here (the build forbids fused multiply-add), so a colour is
// the same on every machine and whichever caller computes it. Cube roots and powers are taken in double and
// rounded to float32 where the result is stored as float32.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/lab_triple.h"
#include "sif/band_table.h"

namespace orv {

// The colour grid: 31 points at 400, 410, ..., 700 nm.
inline constexpr int kColourPoints = 31;
inline constexpr float kColourFirstNm = 400.0f;
inline constexpr float kColourLastNm = 700.0f;
inline constexpr float kColourStepNm = 10.0f;

// Installation files in the program folder.
inline constexpr std::string_view kDefaultObserverFileName = "CIE1964.tv";
inline constexpr std::string_view kDefaultIlluminantFileName = "illuminantD65.lpd";
inline constexpr std::string_view kDisplayFileName = "GammaCorrection";

// A pixel as the screen shows it, in the byte order of a 24-bit bitmap row.
struct DisplayColour {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  friend bool operator==(const DisplayColour&, const DisplayColour&) = default;
};

// Everything one spectrum or one L*a*b* pixel converts to.
struct ColourSample {
  float L = 0.0f;
  float a = 0.0f;
  float b = 0.0f;
  float x = 0.0f;  // chromaticity of the white-normalised tristimulus values: the white itself is (1/3, 1/3)
  float y = 0.0f;
  float Y = 0.0f;  // luminance factor, 100 for the white
  DisplayColour colour;
};

struct Xyz {
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;
};

// Tristimulus values of the perfect white under the current tables (the column sums of the weights).
struct WhitePoint {
  float Xn = 0.0f;
  float Yn = 0.0f;
  float Zn = 0.0f;
};

// One row per colour point, columns x, y, z.
using ColourTable = std::array<std::array<float, 3>, kColourPoints>;

// The weights the workstation starts with before any table file is read: CIE illuminant D65 weighted with the
// CIE 1964 10-degree observer at 10 nm steps.
const ColourTable& BuiltInWeights();

// Display characterisation. Channels are indexed red 0, green 1, blue 2.
struct DisplayModel {
  // Rows for red, green, blue: maps (X, Y, Z) to linear channel values up to `scale`.
  std::array<std::array<float, 3>, 3> matrix{};
  // 1 / the largest channel value of the white point; 0 until a model has been derived.
  float scale = 0.0f;
  std::array<float, 3> invGamma{1.0f, 1.0f, 1.0f};
  std::array<float, 3> gain{1.0f, 1.0f, 1.0f};
  std::array<float, 3> offset{};

  // False while no model has been derived, or when a gamma exponent or a gain is zero (or the file gave
  // numbers that are not finite). Such a model cannot encode a colour: every colour is shown black.
  bool Usable() const;
};

// The text of a number that does not convert, e.g. "'1,5' is not a valid floating point value".
inline constexpr std::string_view kNotValidFloatFormat = "'%s' is not a valid floating point value";
std::string NotValidFloatMessage(std::string_view value);

// Raised by LoadObserverFile for a value that is not a number; what() is NotValidFloatMessage(value).
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(std::string_view value);
  const std::string& value() const { return value_; }

 private:
  std::string value_;
};

enum class DisplayLoadStatus {
  kLoaded,               // matrix, scale and channel curves derived
  kMissingFile,          // nothing changed
  kMalformedNumber,      // nothing changed; the message names the value
  kDegeneratePrimaries,  // the primaries are linearly dependent: matrix and scale kept, channel curves stored
  kZeroWhitePoint,       // the white point has no positive channel: scale kept, matrix and channel curves stored
};

struct DisplayLoadResult {
  DisplayLoadStatus status = DisplayLoadStatus::kLoaded;
  std::string message;  // empty for kLoaded
};

inline constexpr std::string_view kDegeneratePrimariesMessage =
    "The display primaries are degenerate; the previous display model is kept.";
inline constexpr std::string_view kZeroWhitePointMessage =
    "The white point gives no display intensity; the previous display scale is kept.";
inline constexpr std::string_view kDisplayFileUnreadableMessage = "The display characterisation file cannot be read.";
// Loaded, but the model cannot encode a colour (DisplayModel::Usable is false): every colour shows black.
inline constexpr std::string_view kZeroGammaOrGainMessage =
    "A display gamma exponent or gain is zero; colours are shown black.";

// The colorimetric tables. The workstation keeps one for the whole process (ProcessColorimetry); tests and the
// command-line tool make their own. Anyone reads them; only the loaders change them, and always together, so
// the white point is the column sums of the weights (accumulated in float32 from 400 nm up) at every moment.
// Loading changes the tables only while no conversion runs; conversions only read them, from any number of
// threads.
class ColorimetryTables {
 public:
  // Zero illuminant and observer, the built-in weights, their column sums as the white point, and no display
  // model yet.
  ColorimetryTables();

  const std::array<float, kColourPoints>& illuminant() const { return illuminant_; }
  const ColourTable& observer() const { return observer_; }
  // weights[i][c] = illuminant[i] * observer[i][c] once either file was loaded; the built-in table before.
  const ColourTable& weights() const { return weights_; }
  WhitePoint whitePoint() const { return white_; }
  const DisplayModel& display() const { return display_; }

  // Observer file (sections x, y, z; keys "400".."700"; a missing key reads as 0). -1 when the file does not
  // exist or cannot be read, tables unchanged; else 0 with the weights recomputed. A value that is not a
  // number throws ConversionError and leaves the tables as they were.
  int LoadObserverFile(const std::filesystem::path& path);
  // Illuminant file (section ILLUMINANT, keys "400".."700"). -1 when the file does not exist, cannot be read
  // or holds a value that is not a number, tables unchanged; else 0 with the weights recomputed.
  int LoadIlluminantFile(const std::filesystem::path& path);
  // Display characterisation file: derives the display model from it and from the current white point.
  // Call again after every change of illuminant or observer, since the scale depends on the white point.
  DisplayLoadResult LoadDisplayModel(const std::filesystem::path& path);

 private:
  // weights = illuminant x observer, then the white point from them.
  void RecomputeWeights();
  void SetWhitePointFromWeights();

  std::array<float, kColourPoints> illuminant_{};
  ColourTable observer_{};
  ColourTable weights_{};
  WhitePoint white_;
  DisplayModel display_;
};

// The process-wide tables the windows use, for reading. They change only through LoadProcessStartupTables,
// on the user-interface thread while no reconstruction runs.
const ColorimetryTables& ProcessColorimetry();

// Colour of a reflectance spectrum (one value per band of `bandTable`, in its order). The display colour is
// always computed; `wantColour` is accepted for the callers' sake. A band table that cannot give a colour
// (see CheckColourBands) or a spectrum of the wrong length gives the all-zero sample.
ColourSample GetLabValueS(std::span<const float> spectrum, const TPixelForReflect& bandTable, bool wantColour,
                          const ColorimetryTables& tables);
// Colour of an L*a*b* pixel: L, a, b as stored; x, y, Y and the display colour only when `wantColour`.
ColourSample GetLabValueLab(const LabTriple& pixel, bool wantColour, const ColorimetryTables& tables);

// The all-zero sample: a spectrum or an L*a*b* pixel whose X, Y or Z is exactly 0 gives L* = a* = b* = x = y =
// Y = 0 and black (L* would be -16 for a black spectrum otherwise). Inline: the reconstruction asks it of every
// pixel.
inline bool IsAllZeroSample(float X, float Y, float Z) { return X == 0.0f || Y == 0.0f || Z == 0.0f; }

// Chromaticity of the white-normalised values X/Xn, Y/Yn, Z/Zn (float32): the white itself is (1/3, 1/3).
// nullopt when those ratios sum to 0 (possible only when some are negative).
struct Chromaticity {
  float x = 0.0f;
  float y = 0.0f;
};
std::optional<Chromaticity> ChromaticityOf(const Xyz& xyz, const WhitePoint& white);

// Weighted sums of a spectrum already on the colour grid, accumulated in float32 from 400 nm up.
Xyz WeightedSums(const float* r31, const ColourTable& weights);
// L*, a*, b*, chromaticity, luminance factor and display colour of unnormalised sums. The all-zero sample
// when X, Y or Z is exactly 0.
ColourSample SampleFromXyz(const Xyz& xyz, const WhitePoint& white, const DisplayModel& display);

// CIE inverse: (X, Y, Z) on the white-point scale.
Xyz LabToXyz(float L, float a, float b, const WhitePoint& white);
// Display colour of unnormalised (X, Y, Z).
DisplayColour XyzToDisplayColour(float X, float Y, float Z, const DisplayModel& display);
// The steps of XyzToDisplayColour for one channel (red 0, green 1, blue 2) of a usable model. The linear value
// before the scale, in double: the same expression for the white point (LoadDisplayModel) and every pixel, so
// that the white point lands exactly where the scale puts it.
inline double DisplayChannelSum(const std::array<float, 3>& row, float X, float Y, float Z) {
  return static_cast<double>(row[0]) * X + static_cast<double>(row[1]) * Y + static_cast<double>(row[2]) * Z;
}
// The scaled linear value clamped to 0..1 (a value that is not a number counts as 0).
inline double DisplayLinearValue(const DisplayModel& display, int channel, float X, float Y, float Z) {
  double v = static_cast<double>(display.scale) * DisplayChannelSum(display.matrix[channel], X, Y, Z);
  if (!(v >= 0.0)) v = 0.0;
  if (v > 1.0) v = 1.0;
  return v;
}
// The byte a linear value shows as.
std::uint8_t DisplayChannelByte(const DisplayModel& display, int channel, double linear);

// Messages of the start-up loading of the tables, with their kind: the observer and illuminant texts are
// warnings, the display text is an error.
inline constexpr std::string_view kObserverNotFoundMessage =
    "Colorimetric Observer file not found! Please set it in Main Setup.";
inline constexpr std::string_view kIlluminantNotFoundMessage =
    "Light Source file not found! Please set it in Main Setup.";
inline constexpr std::string_view kDisplayNotFoundMessage = "Gamma Correction file not found!";

struct TableMessage {
  enum class Kind { kWarning, kError };
  Kind kind = Kind::kWarning;
  std::string text;
};

struct StartupTablesResult {
  std::filesystem::path observerPath;    // the observer file loaded; empty when none
  std::filesystem::path illuminantPath;  // the illuminant file loaded; empty when none
  bool displayLoaded = false;
  std::vector<TableMessage> messages;  // in the order they arose
};

// The start-up order: the observer from `observerFile` (the settings' choice; may be empty), else the default
// observer of the program folder; likewise the illuminant; then the display characterisation of the program
// folder. Missing files give their message and loading goes on.
StartupTablesResult LoadStartupTables(ColorimetryTables& tables, const std::filesystem::path& observerFile,
                                      const std::filesystem::path& illuminantFile,
                                      const std::filesystem::path& programFolder);
// The same for the process-wide tables (ProcessColorimetry).
StartupTablesResult LoadProcessStartupTables(const std::filesystem::path& observerFile,
                                             const std::filesystem::path& illuminantFile,
                                             const std::filesystem::path& programFolder);

// A table file chosen in the setup ("..."): the observer or illuminant is replaced when the file loads, and the
// display characterisation of the program folder is read again for the new white point. False, tables unchanged,
// when the file does not load (its messages say why; a missing file gives none). An empty program folder leaves
// the display model as it was.
enum class TableFileKind { kObserver, kIlluminant };
bool ChangeTableFile(ColorimetryTables& tables, TableFileKind kind, const std::filesystem::path& file,
                     const std::filesystem::path& programFolder, std::vector<TableMessage>& messages);
// The same for the process-wide tables; only while no reconstruction runs.
bool ChangeProcessTableFile(TableFileKind kind, const std::filesystem::path& file,
                            const std::filesystem::path& programFolder, std::vector<TableMessage>& messages);

}  // namespace orv
