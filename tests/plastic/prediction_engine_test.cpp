// The engine binding with the project's engines and the calibrations the build trains on bin/plastics.sif.
#include "plastic/prediction_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "colour/resample.h"
#include "plastic/plastic_sample.h"
#include "plastic_test_util.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::ScratchFolder;

// Each test gets its own scratch folder with the engines linked and the calibrations copied, so a
// test that deletes a calibration there, as the missing-calibration test does, leaves the others
// untouched.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::LinkEngines(folder_.path());
    test::CopyCalibrations(folder_.path());
  }
  // A ready engine of the item, on its automatic calibration.
  std::unique_ptr<PredictionEngine> Ready(int item) {
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void. A failed step is reported, but the engine is still returned to the caller.
    auto engine = std::make_unique<PredictionEngine>(folder_.path());
    EXPECT_TRUE(engine->SelectEngine(item)) << engine->message();
    const auto status = engine->InitAndLoadAutomatic();
    EXPECT_EQ(status, std::optional<std::int32_t>(0)) << engine->message();
    EXPECT_TRUE(engine->engineReady()) << engine->message();
    return engine;
  }
  ScratchFolder folder_;
};

TEST_F(EngineTest, EveryEngineLoadsItsAutomaticCalibration) {
  // Items 0 to 2 are the three engines tested. Their calibrations share one axis: 1000 to 1600 nm
  // in 5 nm steps gives (1600 - 1000) / 5 + 1 = 121 points, the last being 1600.
  for (int item = 0; item < 3; ++item) {
    SCOPED_TRACE(item);
    auto engine = Ready(item);
    EXPECT_EQ(engine->state(), EngineState::kReady);
    EXPECT_EQ(engine->classCount(), 4);
    EXPECT_EQ(engine->classNames(), (std::vector<std::string>{"PP", "PE", "PET", "PS"}));
    EXPECT_EQ(engine->axisLength(), 121);
    EXPECT_EQ(engine->axisMin(), 1000.0f);
    EXPECT_EQ(engine->axisMax(), 1600.0f);
    EXPECT_EQ(engine->axisStep(), 5.0f);
    ASSERT_EQ(engine->engineAxis().size(), 121u);
    EXPECT_EQ(engine->engineAxis().back(), 1600.0);
    EXPECT_EQ(engine->lastStatus(), 0);
  }
}

// Every flake outside the two reference rows, five by five pixels at its centre: the engines trained on the
// reference rows must know them.
TEST_F(EngineTest, ClassifiesTheFlakesOfThePlasticsScan) {
  // plastics.sif is the scan the build trains the automatic calibrations on, so its flakes are
  // known material.
  const auto image = test::OpenOrNull(test::BinDir() / "plastics.sif");
  ASSERT_TRUE(image);
  const PlasticSample scene{PlasticSampleOptions{}};
  std::vector<float> spectrum(static_cast<std::size_t>(image->bands()));
  for (int item = 0; item < 3; ++item) {
    SCOPED_TRACE(item);
    auto engine = Ready(item);
    std::string why;
    ASSERT_TRUE(engine->SetupImageElaboration(*image, &why)) << why;
    int right = 0, total = 0;
    // Lines start at 2 * kCell, which skips the two reference rows of cells the engines were
    // trained on.
    for (int s = 0; s < image->samples(); ++s)
      for (int l = 2 * PlasticSample::kCell; l < image->lines(); ++l) {
        // `s % kCell` runs from 0 to kCell - 1. Subtracting kCell / 2 gives the offset from the
        // cell's centre, and offsets beyond 2 in either direction are dropped, leaving a
        // five-by-five core.
        const int cs = s % PlasticSample::kCell - PlasticSample::kCell / 2;
        const int cl = l % PlasticSample::kCell - PlasticSample::kCell / 2;
        if (std::abs(cs) > 2 || std::abs(cl) > 2) continue;
        const int truth = scene.MaterialAt(s, l);
        // Belt pixels have no plastic to recognise, so they count neither as right nor as total.
        if (truth == kPlasticBelt) continue;
        bool over = false;
        ASSERT_TRUE(image->ReadSpectrum(s, l, spectrum, over));
        ASSERT_TRUE(engine->SetSpectralLine(spectrum));
        EXPECT_TRUE(engine->lineResampled());
        double value = 0.0;
        const std::int32_t k = engine->ClassifySpectrum(value);
        right += k == truth;
        ++total;
        // The KQ family reports -1 as its value. The other families report a confidence above 0.25
        // and at most 1.
        if (engine->family() == EngineFamily::kKq)
          EXPECT_EQ(value, -1.0);
        else
          EXPECT_TRUE(value > 0.25 && value <= 1.0) << value;
      }
    // Needing at least 500 pixels keeps the 98% share from resting on a handful of samples.
    ASSERT_GT(total, 500);
    EXPECT_GE(static_cast<double>(right) / total, 0.98) << right << " of " << total;
  }
}

TEST_F(EngineTest, OutputsFollowTheirFamilysConvention) {
  const auto image = test::OpenOrNull(test::BinDir() / "plastics.sif");
  ASSERT_TRUE(image);
  std::vector<float> spectrum(static_cast<std::size_t>(image->bands()));
  for (int item = 0; item < 3; ++item) {
    SCOPED_TRACE(item);
    auto engine = Ready(item);
    ASSERT_TRUE(engine->SetupImageElaboration(*image));
    // Every seventh column from 3, with the line taken as (s * 13) modulo the line count, spreads
    // the probes over the whole scan.
    for (int s = 3; s < image->samples(); s += 7) {
      bool over = false;
      ASSERT_TRUE(image->ReadSpectrum(s, (s * 13) % image->lines(), spectrum, over));
      ASSERT_TRUE(engine->SetSpectralLine(spectrum));
      const EnginePrediction p = engine->Predict();
      ASSERT_EQ(p.status, 0);
      ASSERT_EQ(p.outputs.size(), 4u);
      // EV outputs are probabilities summing to 1, and the normalized vector stays empty. The best
      // class is the index of the largest output.
      if (engine->family() == EngineFamily::kEv) {
        for (const double v : p.outputs) EXPECT_TRUE(v >= 0.0 && v <= 1.0) << v;
        EXPECT_NEAR(std::accumulate(p.outputs.begin(), p.outputs.end(), 0.0), 1.0, 1e-12);
        EXPECT_TRUE(p.normalized.empty());
        const auto top = std::max_element(p.outputs.begin(), p.outputs.end()) - p.outputs.begin();
        EXPECT_EQ(p.bestClass, top);
      } else {
        // The engine's outputs already sum to 5 with the best class at 2.
        EXPECT_NEAR(std::accumulate(p.normalized.begin(), p.normalized.end(), 0.0), 5.0, 1e-12);
        // Asserted before it is used as an index, so a -1 cannot index the vector.
        ASSERT_GE(p.bestClass, 0);
        EXPECT_NEAR(p.normalized[static_cast<std::size_t>(p.bestClass)], 2.0, 1e-12);
        for (std::size_t k = 0; k < p.normalized.size(); ++k)
          if (static_cast<std::int32_t>(k) != p.bestClass) {
            EXPECT_LT(p.normalized[k], 2.0);
          }
      }
    }
  }
}

// Six pairings in all, each engine with each other engine's calibration. A nonzero status means
// the engine itself rejected the file; the library stays loaded but no model is ready.
TEST_F(EngineTest, AnotherFamilysCalibrationGetsANonzeroStatus) {
  for (int item = 0; item < 3; ++item) {
    for (int other = 0; other < 3; ++other) {
      if (other == item) continue;
      SCOPED_TRACE(std::to_string(item) + " with " + std::to_string(other));
      PredictionEngine engine(folder_.path());
      ASSERT_TRUE(engine.SelectEngine(item));
      // has_value() separates a status returned by the engine from nullopt, which the missing-file
      // test shows is given when no file is found.
      const auto status = engine.InitAndLoad(folder_ / kEngineChoices[static_cast<std::size_t>(other)].calibration);
      ASSERT_TRUE(status.has_value());
      EXPECT_NE(*status, 0);
      EXPECT_FALSE(engine.engineReady());
      EXPECT_EQ(engine.state(), EngineState::kLibraryLoaded);
    }
  }
}

// Fields of 1000 to 1600 nm in 10 nm steps don't match the calibration's 5 nm axis. Loading still
// returns 0, but the engine stops at kModelLoaded with a nonzero low status byte and a message,
// until SetElabDtFmt supplies the calibration's own axis.
TEST_F(EngineTest, KqAcceptsOnlyItsCalibrationsAxisAndKeepsTheAcceptedOne) {
  PredictionEngine engine(folder_.path());
  engine.SetKqAxisFields({1000.0f, 1600.0f, 10.0f});
  ASSERT_TRUE(engine.SelectEngine(0));
  EXPECT_EQ(engine.InitAndLoadAutomatic(), std::optional<std::int32_t>(0));
  EXPECT_EQ(engine.state(), EngineState::kModelLoaded);
  EXPECT_NE(engine.lastStatus() & 0xFF, 0);
  EXPECT_FALSE(engine.message().empty());
  EXPECT_EQ(engine.SetElabDtFmt(1000.0f, 1600.0f, 5.0f), std::optional<std::int32_t>(0));
  EXPECT_TRUE(engine.engineReady());
  // The fields may change afterwards; images go onto the axis the engine accepted.
  engine.SetKqAxisFields({900.0f, 1700.0f, 2.0f});
  EXPECT_TRUE(engine.SetupImageElaboration(std::vector<float>{990, 1100, 1200, 1300, 1400, 1500, 1610}));
  EXPECT_EQ(engine.axisLength(), 121);
  EXPECT_EQ(engine.engineAxis().front(), 1000.0);
}

TEST_F(EngineTest, KqFieldsThatMakeNoAxisAreRefusedWithoutCallingTheEngine) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The bad cases are a zero or negative step, reversed or equal ends, NaNs, and two axes too long
  // to build. (1e9 - 1000) / 0.001 is about 1e12 points, and 1e6 / 1e-3 is 1e9 points.
  const KqAxisFields bad[] = {{1000, 1600, 0},    {1000, 1600, -5},   {1600, 1000, 5},  {1000, 1000, 5},
                              {nan, 1600, 5},     {1000, 1600, nan},  {1000, 1e9f, 0.001f}, {0, 1e6f, 1e-3f}};
  for (const KqAxisFields& f : bad) {
    SCOPED_TRACE(std::to_string(f.first) + "," + std::to_string(f.last) + "," + std::to_string(f.step));
    PredictionEngine engine(folder_.path());
    engine.SetKqAxisFields(f);
    ASSERT_TRUE(engine.SelectEngine(0));
    // Loading itself still reports 0. The refusal shows only as no axis, a not-ready engine and a
    // message containing "refused".
    EXPECT_EQ(engine.InitAndLoadAutomatic(), std::optional<std::int32_t>(0));
    EXPECT_FALSE(engine.engineReady());
    EXPECT_EQ(engine.axisLength(), 0);
    EXPECT_NE(engine.message().find("refused"), std::string::npos) << engine.message();
  }
}

TEST_F(EngineTest, AMissingAutomaticCalibrationIsReported) {
  // Removes the file that item 2 loads automatically, so InitAndLoadAutomatic gives nullopt
  // instead of an engine status, and the library stays loaded.
  std::filesystem::remove(folder_ / "predictor2.xml");
  PredictionEngine engine(folder_.path());
  ASSERT_TRUE(engine.SelectEngine(2));
  EXPECT_EQ(engine.InitAndLoadAutomatic(), std::nullopt);
  EXPECT_EQ(engine.message(), "Calibration file missing!");
  EXPECT_EQ(engine.state(), EngineState::kLibraryLoaded);
}

// Uses a bare folder with nothing linked, so item 1 fails to select and the message names
// libevpredeng.so, the library item 1 needs.
TEST(EngineBinding, MissingLibrariesAndAuxiliaries) {
  ScratchFolder folder;
  PredictionEngine engine(folder.path());
  EXPECT_FALSE(engine.SelectEngine(1));
  EXPECT_EQ(engine.state(), EngineState::kNoLibrary);
  EXPECT_NE(engine.message().find("libevpredeng.so"), std::string::npos);
  EXPECT_EQ(engine.InitAndLoadAutomatic(), std::nullopt);
  // Without the auxiliary libraries the main one still loads.
  test::LinkEngines(folder.path(), /*withAuxiliary=*/false);
  // Loading the library directly succeeds without the auxiliaries. A second load while one is held
  // returns -1, and Free returns the engine to kNoLibrary so it can load again.
  EXPECT_EQ(engine.LoadPredictionEngine("libevpredeng.so"), 0) << engine.message();
  EXPECT_EQ(engine.LoadPredictionEngine("libevpredeng.so"), -1);  // one main library at a time
  engine.FreePredictionEngine();
  EXPECT_EQ(engine.state(), EngineState::kNoLibrary);
  EXPECT_EQ(engine.LoadPredictionEngine("libevpredeng.so"), 0);
}

// Free releases the model but keeps the library. Classifying afterwards returns -1 without
// touching the value (42 stays 42), and the automatic calibration can be loaded again.
TEST_F(EngineTest, FreeReturnsToTheLoadedLibrary) {
  auto engine = Ready(1);
  ASSERT_TRUE(engine->SetupImageElaboration(std::vector<float>{990, 1100, 1200, 1300, 1400, 1500, 1610}));
  ASSERT_TRUE(engine->SetSpectralLine(std::vector<float>{0.5f, 0.4f, 0.45f, 0.5f, 0.3f, 0.5f, 0.6f}));
  EXPECT_EQ(engine->Free(), std::optional<std::int32_t>(0));
  EXPECT_EQ(engine->state(), EngineState::kLibraryLoaded);
  double value = 42.0;
  EXPECT_EQ(engine->ClassifySpectrum(value), -1);
  EXPECT_EQ(value, 42.0);  // not ready: the value is left alone
  EXPECT_EQ(engine->InitAndLoadAutomatic(), std::optional<std::int32_t>(0));
  EXPECT_TRUE(engine->engineReady());
}

// Probabilities are printed with three decimals, so 0.7506 becomes 0.751, and the list ends in an
// empty line. KQ grid values get four decimals, so 1.234567 becomes 1.2346.
TEST(EngineTexts, StatusMemoAndGrid) {
  EXPECT_EQ(EngineStatusText(-5), "Status: -5");
  EXPECT_EQ(ProbabilityMemoLines(std::vector<double>{0.25, 0.7506, 1.0}),
            (std::vector<std::string>{"Prob class 1: 0.250", "Prob class 2: 0.751", "Prob class 3: 1.000", ""}));
  EXPECT_EQ(KqGridText(2.0), "2.0000");
  EXPECT_EQ(KqGridText(1.234567), "1.2346");
}

// ---- the image side: copy or resample, and the images an engine cannot serve ----

std::vector<float> Smooth(const std::vector<float>& wavelengths) {
  // Gives a smooth, finite curve of wavelength, within 0.5 ± 0.3, so resampled and copied values
  // can be compared exactly.
  std::vector<float> y;
  for (const float w : wavelengths) y.push_back(0.5f + 0.2f * std::sin(w / 37.0f) - 0.1f * std::cos(w / 91.0f));
  return y;
}

// Returns `count` evenly spaced wavelengths. For example, Even(1000, 5, 121) runs from 1000 to
// 1600.
std::vector<float> Even(float first, float step, int count) {
  std::vector<float> w;
  for (int i = 0; i < count; ++i) w.push_back(first + step * static_cast<float>(i));
  return w;
}

TEST_F(EngineTest, ASpectrumOnTheEngineAxisIsCopiedAnyOtherIsResampledFromTheBandTable) {
  auto engine = Ready(1);
  // The same 121 wavelengths: copied value by value.
  const auto same = Even(1000.0f, 5.0f, 121);
  // The image axis equals the engine axis, so the line is copied without resampling. Each float
  // then equals its double exactly.
  ASSERT_TRUE(engine->SetupImageElaboration(same));
  const auto y = Smooth(same);
  ASSERT_TRUE(engine->SetSpectralLine(y));
  EXPECT_FALSE(engine->lineResampled());
  for (std::size_t i = 0; i < y.size(); ++i) EXPECT_EQ(engine->spectralLine()[i], static_cast<double>(y[i]));

  // First, last and step as the engine's but one band in between elsewhere: resampled from the real wavelengths.
  auto uneven = same;
  // Index 60 should be 1000 + 5 × 60 = 1300. Moving it to 1302 keeps the first, last and step
  // unchanged, yet resampling is still needed. The expected values come from ResampleSpectrum onto
  // the engine axis.
  uneven[60] = 1302.0f;
  ASSERT_TRUE(engine->SetupImageElaboration(uneven));
  const auto yu = Smooth(uneven);
  ASSERT_TRUE(engine->SetSpectralLine(yu));
  EXPECT_TRUE(engine->lineResampled());
  std::vector<double> x(uneven.begin(), uneven.end()), yd(yu.begin(), yu.end()), want(121);
  ASSERT_TRUE(ResampleSpectrum(x, yd, engine->engineAxis(), want));
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_DOUBLE_EQ(engine->spectralLine()[i], want[i]) << i;
  EXPECT_EQ(engine->resampledLine(), engine->spectralLine());

  // One band more than the engine: resampled, never read past the spectrum.
  const auto longer = Even(1000.0f, 5.0f, 122);
  ASSERT_TRUE(engine->SetupImageElaboration(longer));
  ASSERT_TRUE(engine->SetSpectralLine(Smooth(longer)));
  EXPECT_TRUE(engine->lineResampled());
  EXPECT_FALSE(engine->SetSpectralLine(Smooth(same)));  // a spectrum of the wrong length
  double value = 0.0;
  EXPECT_EQ(engine->ClassifySpectrum(value), -1);
  EXPECT_TRUE(std::isnan(value));
}

TEST_F(EngineTest, ImagesTheEngineCannotServeAreRefused) {
  auto engine = Ready(1);
  struct Case {
    const char* what;
    std::vector<float> wavelengths;
    bool accepted;
  };
  // The cases fit a tolerance of half the image's own step. With 5 nm bands, a start 2.5 nm late
  // passes, but 3 nm late or ending at 1595 fails. With 10 nm bands, ending at 1595 passes. 900 +
  // 3.2 × 249 = 1696.8 covers the whole range.
  const Case cases[] = {
      {"900-1700 nm", Even(900.0f, 3.2f, 250), true},
      {"starts half a band late", Even(1002.5f, 5.0f, 120), true},
      {"starts more than half a band late", Even(1003.0f, 5.0f, 120), false},
      {"ends more than half a band early", Even(1000.0f, 5.0f, 120), false},
      {"ends half a band beyond", Even(995.0f, 10.0f, 61), true},
      {"visible range", Even(400.0f, 5.0f, 121), false},
      {"four bands", std::vector<float>{990.0f, 1200.0f, 1400.0f, 1610.0f}, false},
      {"repeated wavelength", std::vector<float>{990, 1100, 1100, 1300, 1400, 1500, 1610}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_EQ(engine->SetupImageElaboration(c.wavelengths, &why), c.accepted) << why;
    // A reason is given exactly when the image is refused.
    EXPECT_EQ(why.empty(), c.accepted) << why;
    // After a refusal the engine takes no spectrum and classifies nothing, so a stale setup is
    // never used.
    if (!c.accepted) {
      double value = 0.0;
      EXPECT_FALSE(engine->SetSpectralLine(Smooth(c.wavelengths)));
      EXPECT_EQ(engine->ClassifySpectrum(value), -1);
    }
  }
}

// A four-line, five-sample synthetic L*a*b* scan is written to the scratch folder. The engine
// refuses it, with a reason naming L*a*b*.
TEST_F(EngineTest, AnLabImageIsRefused) {
  SyntheticScanOptions o;
  o.lab = true;
  o.lines = 4;
  o.samples = 5;
  ASSERT_EQ(SyntheticScan(o).Write(folder_ / "lab.sif"), SifWriteError::kNone);
  const auto image = test::OpenOrNull(folder_ / "lab.sif");
  ASSERT_TRUE(image);
  auto engine = Ready(1);
  std::string why;
  EXPECT_FALSE(engine->SetupImageElaboration(*image, &why));
  EXPECT_NE(why.find("L*a*b*"), std::string::npos);
}

TEST_F(EngineTest, ASpectrumWithAValueThatIsNotANumberIsUnclassified) {
  // Even(990, 10, 63) spans 990 to 1610, covering the engine axis. A clean line classifies, but
  // one NaN in band 30 makes the line refused, and classifying then returns -1 with a NaN value.
  auto engine = Ready(0);
  const auto w = Even(990.0f, 10.0f, 63);
  ASSERT_TRUE(engine->SetupImageElaboration(w));
  auto y = Smooth(w);
  ASSERT_TRUE(engine->SetSpectralLine(y));
  double value = 0.0;
  EXPECT_GE(engine->ClassifySpectrum(value), 0);
  y[30] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(engine->SetSpectralLine(y));
  EXPECT_EQ(engine->ClassifySpectrum(value), -1);
  EXPECT_TRUE(std::isnan(value));
}

}  // namespace
}  // namespace orv
