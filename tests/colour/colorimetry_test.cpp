/*
 * Tests the colorimetry tables (observer, illuminant, their per-band products as weights, the
 * white point and a display model) and the conversions built on them: spectrum to L*a*b*, L*a*b*
 * back to XYZ, and XYZ to display bytes. Table files are written into scratch folders with values
 * that read back exactly, so results can be compared bit for bit. The installed data folder
 * supplies the reference tables. Many tests check that a failed or partial load leaves the earlier
 * tables, weights, white point or display scale as they were.
 */
#include "colour/colorimetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "colour/colour_test_util.h"
#include "common/number_format.h"

namespace orv {
namespace {

using test::DataFile;
using test::InstalledTables;
using test::ScratchFolder;

// Builds a band table of n bands whose wavelengths start at first and rise by step.
TPixelForReflect Bands(float first, float step, int n) {
  TPixelForReflect t(n);
  for (int i = 0; i < n; ++i) t[i].wavelength = first + step * static_cast<float>(i);
  return t;
}

// Builds the text of a display model file: a [CHROMA] section, then a [GAMMA] section, each
// holding the given key=value lines as they are.
std::string DisplayFile(std::string_view chroma, std::string_view gamma) {
  return "[CHROMA]\n" + std::string(chroma) + "\n[GAMMA]\n" + std::string(gamma) + "\n";
}
constexpr std::string_view kSrgbChroma = "XR=0.64\nYR=0.33\nXG=0.30\nYG=0.60\nXB=0.15\nYB=0.06\nXBi=0.3127\nYBi=0.3290";
constexpr std::string_view kUnitGamma = "GmR=2.2\nGaR=1\nOfR=0\nGmG=2.2\nGaG=1\nOfG=0\nGmB=2.2\nGaB=1\nOfB=0";

// Default-constructed tables already hold weights and a white point, but no observer, no
// illuminant and no display model.
TEST(ColorimetryTables, StartWithBuiltInWeightsAndTheirSums) {
  ColorimetryTables t;
  EXPECT_NEAR(t.whitePoint().Xn, 95.299f, 1e-3f);
  EXPECT_NEAR(t.whitePoint().Yn, 99.977f, 1e-3f);
  EXPECT_NEAR(t.whitePoint().Zn, 107.350f, 1e-3f);
  // The raw observer and illuminant are all zero although the weights are filled, so the start-up
  // weights are not products of these arrays.
  for (int i = 0; i < kColourPoints; ++i) {
    EXPECT_EQ(t.illuminant()[i], 0.0f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(t.observer()[i][c], 0.0f);
  }
  EXPECT_EQ(t.weights()[5][2], 20.088f);
  EXPECT_FALSE(t.display().Usable());  // no display model derived yet: colours are black
  // An unusable display model gives the all-zero colour whatever the XYZ.
  EXPECT_EQ(XyzToDisplayColour(50, 50, 50, t.display()), DisplayColour{});
}

TEST(ColorimetryTables, RecomputeWeightsMultipliesAndSumsInOrder) {
  // Values written so that they read back exactly.
  ScratchFolder folder;
  // The observer's x is constant 0.3, its y rises by 0.7 per band and its z is 1/(i+1). The
  // illuminant is 1 + 0.1i. Each has one key per band at 400, 410 and so on.
  std::string illuminant = "[ILLUMINANT]\n", observer;
  for (const char* section : {"x", "y", "z"}) {
    observer += "[" + std::string(section) + "]\n";
    for (int i = 0; i < kColourPoints; ++i) {
      const float v = section[0] == 'x' ? 0.3f : section[0] == 'y' ? 0.7f * static_cast<float>(i)
                                                                   : 1.0f / static_cast<float>(i + 1);
      observer += std::to_string(400 + 10 * i) + "=" + FormatShortest(v) + "\n";
    }
  }
  for (int i = 0; i < kColourPoints; ++i)
    illuminant += std::to_string(400 + 10 * i) + "=" + FormatShortest(1.0f + 0.1f * static_cast<float>(i)) + "\n";
  ColorimetryTables t;
  ASSERT_EQ(t.LoadObserverFile(folder.Write("o.tv", observer)), 0);
  ASSERT_EQ(t.LoadIlluminantFile(folder.Write("i.lpd", illuminant)), 0);
  // Sums in float in band order, so Yn must match bit for bit. Another order could differ in the
  // last bit.
  float sy = 0.0f;
  for (int i = 0; i < kColourPoints; ++i) {
    EXPECT_EQ(t.observer()[i][1], 0.7f * static_cast<float>(i));
    EXPECT_EQ(t.illuminant()[i], 1.0f + 0.1f * static_cast<float>(i));
    // Each weight is exactly the illuminant times the observer value for that band.
    EXPECT_EQ(t.weights()[i][1], t.illuminant()[i] * t.observer()[i][1]);
    sy += t.weights()[i][1];
  }
  EXPECT_EQ(t.whitePoint().Yn, sy);
}

TEST(ColorimetryTables, InstalledFilesLoadInTheStartUpOrder) {
  ColorimetryTables t;
  // With no paths from the settings, every table comes from the data folder under its default file
  // name, and nothing is reported.
  const StartupTablesResult r = LoadStartupTables(t, {}, {}, ORVALEN_DATA_DIR);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.observerPath, DataFile(kDefaultObserverFileName));
  EXPECT_EQ(r.illuminantPath, DataFile(kDefaultIlluminantFileName));
  EXPECT_TRUE(r.displayLoaded);
  EXPECT_EQ(t.observer()[0][0], 0.0191097f);
  EXPECT_EQ(t.illuminant()[16], 100.0f);  // 560 nm
  // The weight is illuminant times observer y at band 16, here 100 * 0.99734.
  EXPECT_EQ(t.weights()[16][1], 100.0f * 0.99734f);
  EXPECT_TRUE(t.display().Usable());
}

TEST(ColorimetryTables, StartUpFallsBackToTheProgramFolderAndReportsWhatIsMissing) {
  ScratchFolder empty;
  {
    ColorimetryTables t;
    // All three files are missing. That gives two warnings (observer, then illuminant) and one
    // error for the display, in that order. No observer path is reported and no display model is
    // loaded.
    const StartupTablesResult r =
        LoadStartupTables(t, empty.path() / "gone.tv", empty.path() / "gone.lpd", empty.path());
    ASSERT_EQ(r.messages.size(), 3u);
    EXPECT_EQ(r.messages[0].text, kObserverNotFoundMessage);
    EXPECT_EQ(r.messages[0].kind, TableMessage::Kind::kWarning);
    EXPECT_EQ(r.messages[1].text, kIlluminantNotFoundMessage);
    EXPECT_EQ(r.messages[1].kind, TableMessage::Kind::kWarning);
    EXPECT_EQ(r.messages[2].text, kDisplayNotFoundMessage);
    EXPECT_EQ(r.messages[2].kind, TableMessage::Kind::kError);
    EXPECT_TRUE(r.observerPath.empty());
    EXPECT_FALSE(r.displayLoaded);
    EXPECT_EQ(t.whitePoint().Yn, ColorimetryTables().whitePoint().Yn);  // still the built-in white point
  }
  {
    // The settings name files that are gone: the program folder's defaults are taken instead.
    ColorimetryTables t;
    const StartupTablesResult r = LoadStartupTables(t, empty.path() / "gone.tv", {}, ORVALEN_DATA_DIR);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(r.observerPath, DataFile(kDefaultObserverFileName));
  }
}

// The perfect white reflector and the black one, with the built-in and with the installed tables.
TEST(GetLabValueS, WhiteAndBlackSpectra) {
  // This gives 31 bands, 400 to 700 in steps of 10.
  const TPixelForReflect bands = Bands(400, 10, 31);
  const std::vector<float> white(31, 1.0f), black(31, 0.0f);
  for (const ColorimetryTables& t : {ColorimetryTables(), InstalledTables()}) {
    // A reflectance of 1 at every band gives L* 100, a* and b* 0, and x and y exactly 1/3 with
    // either table set. Only Y is compared within float tolerance.
    const ColourSample w = GetLabValueS(white, bands, true, t);
    EXPECT_EQ(w.L, 100.0f);
    EXPECT_EQ(w.a, 0.0f);
    EXPECT_EQ(w.b, 0.0f);
    EXPECT_EQ(w.x, 1.0f / 3.0f);
    EXPECT_EQ(w.y, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(w.Y, 100.0f);
    const ColourSample k = GetLabValueS(black, bands, true, t);
    EXPECT_EQ(k.L, 0.0f);  // not -16
    EXPECT_EQ(k.x, 0.0f);
    EXPECT_EQ(k.Y, 0.0f);
    EXPECT_EQ(k.colour, DisplayColour{});
  }
}

TEST(GetLabValueS, WhiteShowsAtFullIntensityOnTheSrgbDisplay) {
  ColorimetryTables builtIn;  // the start-up weights, whose 1/largest rounds down in float32
  ASSERT_EQ(builtIn.LoadDisplayModel(DataFile(kDisplayFileName)).status, DisplayLoadStatus::kLoaded);
  for (const ColorimetryTables& t : {InstalledTables(), builtIn}) {
    // With both table sets, the strongest channel of the white reaches exactly 255.
    const ColourSample w = GetLabValueS(std::vector<float>(31, 1.0f), Bands(400, 10, 31), true, t);
    const int strongest = std::max({w.colour.red, w.colour.green, w.colour.blue});
    EXPECT_EQ(strongest, 255);
    // The observer's white is near the display's D65 white: the weaker channels stay close.
    EXPECT_GE(std::min({w.colour.red, w.colour.green, w.colour.blue}), 245);
  }
}

TEST(GetLabValueS, DarkSpectrumHasNoLinearSegment) {
  const ColorimetryTables t;
  // Y' = 0.001 gives 116 * 0.1 - 16 = -4.4 forward...
  const ColourSample dark = GetLabValueS(std::vector<float>(31, 0.001f), Bands(400, 10, 31), true, t);
  EXPECT_NEAR(dark.L, -4.4f, 1e-3f);
  // ...and the inverse, which has one, does not give 0.001 back.
  const Xyz back = LabToXyz(dark.L, dark.a, dark.b, t.whitePoint());
  // L* of -4.4 is at most 8, so the inverse takes its linear branch: -4.4 / 903.2963 ≈ -0.0049, a
  // negative Y.
  EXPECT_LT(back.Y / t.whitePoint().Yn, 0.0f);
}

// With only the illuminant loaded, the observer stays zero, and so do every weight and the white
// point. Every spectrum then gives L*, Y and colour of zero.
TEST(GetLabValueS, OneTableAloneGivesTheAllZeroSample) {
  ColorimetryTables t;
  ASSERT_EQ(t.LoadIlluminantFile(DataFile(kDefaultIlluminantFileName)), 0);  // no observer
  for (float v : {0.2f, 1.0f, 3.0f}) {
    // This gives 121 bands, 400 to 1000 in steps of 5.
    const ColourSample s = GetLabValueS(std::vector<float>(121, v), Bands(400, 5, 121), true, t);
    EXPECT_EQ(s.L, 0.0f);
    EXPECT_EQ(s.Y, 0.0f);
    EXPECT_EQ(s.colour, DisplayColour{});
  }
}

TEST(GetLabValueS, TablesThatGiveNoColourGiveTheAllZeroSample) {
  const ColorimetryTables t;
  EXPECT_EQ(GetLabValueS(std::vector<float>(20, 1.0f), Bands(420, 10, 20), true, t).L, 0.0f);  // case 5, < 31
  EXPECT_EQ(GetLabValueS(std::vector<float>(4, 1.0f), Bands(380, 150, 4), true, t).L, 0.0f);   // spline, < 5
  EXPECT_EQ(GetLabValueS(std::vector<float>(30, 1.0f), Bands(400, 10, 31), true, t).L, 0.0f);  // wrong length
  // An empty spectrum with an empty band table also gives L* 0.
  EXPECT_EQ(GetLabValueS({}, {}, true, t).L, 0.0f);
}

TEST(LabToXyz, BothBranchesOfTheInverse) {
  const WhitePoint white{95.0f, 100.0f, 108.0f};
  const Xyz mid = LabToXyz(50, 0, 0, white);
  EXPECT_NEAR(mid.Y / white.Yn, 0.18419f, 1e-5f);  // ((50 + 16) / 116)^3
  const Xyz low = LabToXyz(5, 0, 0, white);
  EXPECT_NEAR(low.Y / white.Yn, 5.0f / 903.2963f, 1e-7f);  // L <= 8: linear
  EXPECT_NEAR(low.X / white.Xn, 5.0f / 903.2963f, 1e-6f);
  // L* 100 gives (116 / 116)^3 = 1, so Y comes out exactly Yn.
  const Xyz one = LabToXyz(100, 0, 0, white);
  EXPECT_EQ(one.Y, white.Yn);
}

TEST(GetLabValueLab, ColourOnlyWhenAskedAndPixelValuesKept) {
  const ColorimetryTables t = InstalledTables();
  const LabTriple pixel{50.0f, 20.0f, -30.0f};
  const ColourSample plain = GetLabValueLab(pixel, false, t);
  EXPECT_EQ(plain.L, 50.0f);
  EXPECT_EQ(plain.b, -30.0f);
  // Without colour asked for, Y and the colour stay zero while L*, a* and b* are the pixel's own.
  EXPECT_EQ(plain.Y, 0.0f);
  EXPECT_EQ(plain.colour, DisplayColour{});
  const ColourSample full = GetLabValueLab(pixel, true, t);
  // L* 50 gives ((50 + 16) / 116)^3 ≈ 0.18419 of the white's Y.
  EXPECT_NEAR(full.Y, 18.419f, 1e-3f);
  EXPECT_GT(full.colour.blue, full.colour.red);  // negative b* is blue
  // L* = 0 converts to X = 0: x, y, Y and colour are zero but L*, a*, b* are the pixel's.
  const ColourSample black = GetLabValueLab({0.0f, 0.0f, 0.0f}, true, t);
  EXPECT_EQ(black.colour, DisplayColour{});
  EXPECT_EQ(black.x, 0.0f);
  // A stored white converts back to the white.
  const ColourSample white = GetLabValueLab({100.0f, 0.0f, 0.0f}, true, t);
  EXPECT_FLOAT_EQ(white.x, 1.0f / 3.0f);
  EXPECT_EQ(std::max({white.colour.red, white.colour.green, white.colour.blue}), 255);
}

TEST(XyzToDisplayColour, ChannelOrderTruncationAndClamping) {
  DisplayModel m;
  // With an identity matrix, a scale of 1/16 and linear curves, X drives red, Y drives green and Z
  // drives blue, each at value / 16 of full scale.
  m.matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  m.scale = 0.0625f;
  m.invGamma = {1.0f, 1.0f, 1.0f};
  const DisplayColour c = XyzToDisplayColour(16.0f, 8.0f, 0.016f, m);
  EXPECT_EQ(c.red, 255);
  EXPECT_EQ(c.green, 127);                                                             // 0.5 * 255 = 127.5, truncated
  EXPECT_EQ(c.blue, 0);                                                                // 0.001 * 255 = 0.255
  // The brace order is blue, green, red. Z 4 gives 0.25 * 255 = 63.75, shown as 63. Y 500 is above
  // 1 and clamps to 255. X -5 is below 0 and clamps to 0.
  EXPECT_EQ(XyzToDisplayColour(-5.0f, 500.0f, 4.0f, m), (DisplayColour{63, 255, 0}));  // below 0 and above 1
  // A sum that is not a number reaches every channel (0 * NaN is NaN) and shows black, not an undefined byte.
  EXPECT_EQ(XyzToDisplayColour(16.0f, 16.0f, std::numeric_limits<float>::quiet_NaN(), m), DisplayColour{});
}

TEST(XyzToDisplayColour, LevelsOutsideAByteAreClamped) {
  struct Case {
    float gain, offset, v;
    int expected;
  };
  // The level follows (v - offset) / gain times 255, truncated and then clamped to 0..255. For
  // example, {1, -0.5, 0} gives 0.5 * 255 = 127.5, shown as 127.
  const Case cases[] = {
      {1.0f, -0.5f, 1.0f, 255},  // (1 + 0.5) * 255 above 255
      {1.0f, -0.5f, 0.0f, 127},  // (0 + 0.5) * 255
      {1.0f, 0.5f, 0.2f, 0},     // 0.2 - 0.5 below 0
      {0.5f, 0.0f, 0.8f, 255},   // 0.8 * 255 / 0.5 above 255
      {0.5f, 0.0f, 0.25f, 127},  // 0.25 * 510
      {2.0f, 0.0f, 1.0f, 127},
  };
  for (const Case& k : cases) {
    DisplayModel m;
    // Every matrix row takes X, so every channel sees v and only red needs checking.
    m.matrix = {{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}};
    m.scale = 1.0f;
    m.gain = {k.gain, k.gain, k.gain};
    m.offset = {k.offset, k.offset, k.offset};
    EXPECT_EQ(XyzToDisplayColour(k.v, 0, 0, m).red, k.expected) << k.gain << " " << k.offset << " " << k.v;
  }
}

// Each test gets its own copy of the installed tables, so loads in one test do not reach another.
class DisplayModelFile : public ::testing::Test {
 protected:
  ScratchFolder folder;
  ColorimetryTables tables = InstalledTables();
};

TEST_F(DisplayModelFile, SrgbModelMapsTheWhitePointToFullScale) {
  const DisplayLoadResult r = tables.LoadDisplayModel(DataFile(kDisplayFileName));
  EXPECT_EQ(r.status, DisplayLoadStatus::kLoaded);
  EXPECT_TRUE(r.message.empty());
  EXPECT_FLOAT_EQ(tables.display().invGamma[1], 1.0f / 2.2f);
  double largest = 0;
  const WhitePoint white = tables.whitePoint();
  for (const auto& row : tables.display().matrix)
    largest = std::max(largest, static_cast<double>(row[0]) * white.Xn + static_cast<double>(row[1]) * white.Yn +
                                    static_cast<double>(row[2]) * white.Zn);
  // Scale times the white's strongest channel must reach 1 and not fall short, so the white point
  // lands on full scale.
  EXPECT_GE(static_cast<double>(tables.display().scale) * largest, 1.0);
  EXPECT_NEAR(tables.display().scale * largest, 1.0, 1e-6);
}

TEST_F(DisplayModelFile, DegenerateInputKeepsTheDerivedModel) {
  const DisplayModel before = tables.display();
  // Green and blue primaries equal: determinant 0. The channel curves are still taken.
  const auto degenerate =
      folder.Write("degenerate", DisplayFile("XR=0.64\nYR=0.33\nXG=0.3\nYG=0.6\nXB=0.3\nYB=0.6\nXBi=0.3127\nYBi=0.329",
                                             "GmR=1\nGaR=1\nOfR=0\nGmG=2\nGaG=1\nOfG=0\nGmB=2.2\nGaB=1\nOfB=0"));
  const DisplayLoadResult r = tables.LoadDisplayModel(degenerate);
  EXPECT_EQ(r.status, DisplayLoadStatus::kDegeneratePrimaries);
  EXPECT_EQ(r.message, kDegeneratePrimariesMessage);
  EXPECT_EQ(tables.display().matrix, before.matrix);
  EXPECT_EQ(tables.display().scale, before.scale);
  EXPECT_EQ(tables.display().invGamma[0], 1.0f);

  // Every key missing: all primaries at 0, determinant 0.
  EXPECT_EQ(tables.LoadDisplayModel(folder.Write("blank", "")).status, DisplayLoadStatus::kDegeneratePrimaries);
  EXPECT_EQ(tables.display().scale, before.scale);
}

TEST_F(DisplayModelFile, ZeroWhitePointKeepsTheScale) {
  const float scale = tables.display().scale;
  // The installed tables with an illuminant of no light: every weight is 0, so is the white point.
  ColorimetryTables halfLoaded = tables;
  // An illuminant section with no keys reads every band as 0, which makes every weight and the
  // white point 0.
  ASSERT_EQ(halfLoaded.LoadIlluminantFile(folder.Write("dark.lpd", "[ILLUMINANT]\n")), 0);
  ASSERT_EQ(halfLoaded.whitePoint().Yn, 0.0f);
  const DisplayLoadResult r = halfLoaded.LoadDisplayModel(DataFile(kDisplayFileName));
  EXPECT_EQ(r.status, DisplayLoadStatus::kZeroWhitePoint);
  // A zero white point cannot set a scale, so the old one stays.
  EXPECT_EQ(halfLoaded.display().scale, scale);
}

TEST_F(DisplayModelFile, MalformedMissingAndZeroCurves) {
  const DisplayModel before = tables.display();
  // A comma decimal is refused with the offending text quoted in the message, and the previous
  // curves stay in place.
  const DisplayLoadResult bad = tables.LoadDisplayModel(folder.Write("bad", DisplayFile(kSrgbChroma, "GmR=2,2")));
  EXPECT_EQ(bad.status, DisplayLoadStatus::kMalformedNumber);
  EXPECT_EQ(bad.message, "'2,2' is not a valid floating point value");
  EXPECT_EQ(tables.display().invGamma, before.invGamma);

  // A path to nothing gives kMissingFile with the display-not-found text and keeps the scale.
  const DisplayLoadResult missing = tables.LoadDisplayModel(folder.path() / "none");
  EXPECT_EQ(missing.status, DisplayLoadStatus::kMissingFile);
  EXPECT_EQ(missing.message, kDisplayNotFoundMessage);
  EXPECT_EQ(tables.display().scale, before.scale);

  // A zero gamma exponent or gain loads, says so, and shows every colour black.
  for (std::string_view curves :
       {"GmR=0\nGaR=1\nGmG=2.2\nGaG=1\nGmB=2.2\nGaB=1", "GmR=2.2\nGaR=1\nGmG=2.2\nGaG=0\nGmB=2.2\nGaB=1"}) {
    const DisplayLoadResult zero = tables.LoadDisplayModel(folder.Write("zero", DisplayFile(kSrgbChroma, curves)));
    EXPECT_EQ(zero.status, DisplayLoadStatus::kLoaded);
    EXPECT_EQ(zero.message, kZeroGammaOrGainMessage);
    EXPECT_FALSE(tables.display().Usable());
    const WhitePoint white = tables.whitePoint();
    EXPECT_EQ(XyzToDisplayColour(white.Xn, white.Yn, white.Zn, tables.display()), DisplayColour{});
  }
}

// A new illuminant changes the weights and white point but not the display scale; only a display
// reload derives a new scale from the new white.
TEST_F(DisplayModelFile, NewIlluminantKeepsTheOldScaleUntilReloaded) {
  const float scale = tables.display().scale;
  std::string flat = "[ILLUMINANT]\n";
  // The illuminant is flat at 50 on every band from 400 to 700.
  for (int nm = 400; nm <= 700; nm += 10) flat += std::to_string(nm) + "=50\n";
  ASSERT_EQ(tables.LoadIlluminantFile(folder.Write("flat.lpd", flat)), 0);
  EXPECT_EQ(tables.display().scale, scale);
  ASSERT_EQ(tables.LoadDisplayModel(DataFile(kDisplayFileName)).status, DisplayLoadStatus::kLoaded);
  EXPECT_NE(tables.display().scale, scale);
}

class TableFiles : public ::testing::Test {
 protected:
  // Builds observer text with 0.5 on every key from 400 to 700, except y at 550, which takes the
  // given text as it is. This lets a malformed or empty value be placed in the file.
  static std::string Observer(std::string_view yAt550) {
    std::string text;
    for (const char* s : {"x", "y", "z"}) {
      text += "[" + std::string(s) + "]\n";
      for (int nm = 400; nm <= 700; nm += 10)
        text += std::to_string(nm) + "=" + (nm == 550 && s[0] == 'y' ? std::string(yAt550) : "0.5") + "\n";
    }
    return text;
  }
  ScratchFolder folder;
  ColorimetryTables tables = InstalledTables();
};

// Unlike the illuminant loader, the observer loader lets ConversionError out. The error carries
// the offending text, and the observer and weights stay as they were.
TEST_F(TableFiles, ObserverRaisesAConversionErrorAndChangesNothing) {
  // Snapshot taken before the failing load to compare against after it.
  const ColorimetryTables before = tables;
  const auto path = folder.Write("bad.tv", Observer("1,5"));
  try {
    tables.LoadObserverFile(path);
    FAIL() << "no conversion error";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'1,5' is not a valid floating point value");
    EXPECT_EQ(e.value(), "1,5");
  }
  EXPECT_EQ(tables.observer(), before.observer());
  EXPECT_EQ(tables.weights(), before.weights());
  // An empty value is text too, and not a number.
  EXPECT_THROW(tables.LoadObserverFile(folder.Write("empty.tv", Observer(""))), ConversionError);
}

// The illuminant loader catches the same conversion error and returns -1. A missing file gives -1
// from either loader, with the weights unchanged.
TEST_F(TableFiles, IlluminantSwallowsTheErrorAndReturnsMinusOne) {
  const ColorimetryTables before = tables;
  EXPECT_EQ(tables.LoadIlluminantFile(folder.Write("bad.lpd", "[ILLUMINANT]\n400=1\n410=abc\n")), -1);
  EXPECT_EQ(tables.illuminant(), before.illuminant());
  EXPECT_EQ(tables.weights(), before.weights());
  EXPECT_EQ(tables.LoadIlluminantFile(folder.path() / "missing.lpd"), -1);
  EXPECT_EQ(tables.LoadObserverFile(folder.path() / "missing.tv"), -1);
  EXPECT_EQ(tables.weights(), before.weights());
}

TEST_F(TableFiles, MissingKeysReadAsZero) {
  // Only y at 550 is given; the semicolon line is a comment.
  ASSERT_EQ(tables.LoadObserverFile(folder.Write("sparse.tv", "[y]\n550=1\n; nothing else\n")), 0);
  // Index 15 is 550, since 400 + 10 * 15 = 550.
  EXPECT_EQ(tables.observer()[15][1], 1.0f);
  EXPECT_EQ(tables.observer()[15][0], 0.0f);
  // Every x is zero, so Xn is 0. Yn is the illuminant at 550 times the lone y of 1.
  EXPECT_EQ(tables.whitePoint().Xn, 0.0f);
  EXPECT_EQ(tables.whitePoint().Yn, tables.illuminant()[15]);
}

}  // namespace
}  // namespace orv
