// Engines that answer badly: the binding refuses them with a message, never calls a missing entry point, never
// allocates what a hostile count asks for, and never takes a failed or non-finite answer for a class.
#include <gtest/gtest.h>

#include <cmath>

#include "plastic/prediction_engine.h"
#include "plastic_test_util.h"

namespace orv {
namespace {

using test::ScratchFolder;

// Paths given at build time: the full hostile library and the one built without
// PESetElabDataFormat and PEGetPredictions.
const std::filesystem::path kHostile = HOSTILE_ENGINE;
const std::filesystem::path kPartial = PARTIAL_ENGINE;

// The hostile library in a program folder under the name of the item's engine; the calibration name picks the
// misbehaviour.
class HostileTest : public ::testing::Test {
 protected:
  // Links the library under the file name of the item's engine, then selects and loads it; the
  // calibration path folder/mode need not exist, since the hostile engine reads only the name.
  std::unique_ptr<PredictionEngine> Engine(int item, const std::string& mode,
                                           const std::filesystem::path& library = kHostile) {
    test::LinkInto(folder_.path(), library, kEngineChoices[static_cast<std::size_t>(item)].library);
    auto engine = std::make_unique<PredictionEngine>(folder_.path());
    engine->SelectEngine(item);
    engine->InitAndLoad(folder_ / mode);
    return engine;
  }
  ScratchFolder folder_;
};

TEST_F(HostileTest, BadAnswersAtLoadingLeaveTheEngineNotReady) {
  struct Case {
    int item;
    const char* mode;
  };
  const Case cases[] = {
      {1, "count-zero"},   {1, "count-negative"}, {1, "count-huge"},  {1, "axis-huge"},
      {1, "axis-negative"}, {1, "axis-one"},       {1, "axis-nan"},    {1, "axis-falling"},
      {1, "axis-status"},  {1, "name-unterminated"}, {1, "name-refused"}, {1, "init-fails"},
      {0, "count-huge"},   {0, "count-zero"},     {0, "name-unterminated"}, {0, "axis-refused"},
      {0, "name-refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " on item " + std::to_string(c.item));
    auto engine = Engine(c.item, c.mode);
    // Whatever the engine answered, the binding must be not ready, give a message, keep its counts
    // within kMaxEngineClasses and kMaxEngineAxisLength even for count-huge and axis-huge, refuse
    // setup and classify as -1.
    EXPECT_FALSE(engine->engineReady());
    EXPECT_FALSE(engine->message().empty());
    EXPECT_LE(engine->classCount(), kMaxEngineClasses);
    EXPECT_LE(engine->axisLength(), kMaxEngineAxisLength);
    // 990..1610 nm covers the engine's 1000..1600 nm axis, so a refusal here comes from the
    // engine's state, not from the range.
    EXPECT_FALSE(engine->SetupImageElaboration(std::vector<float>{990, 1100, 1200, 1300, 1400, 1500, 1610}));
    double value = 7.0;
    EXPECT_EQ(engine->ClassifySpectrum(value), -1);
  }
}

TEST_F(HostileTest, TheClassCountAndNamesComeFromTheEngine) {
  auto engine = Engine(1, "three-classes");
  ASSERT_TRUE(engine->engineReady()) << engine->message();
  EXPECT_EQ(engine->classCount(), 3);
  EXPECT_EQ(engine->classNames(), (std::vector<std::string>{"first", "second", "third"}));
  ASSERT_TRUE(engine->SetupImageElaboration(std::vector<float>{990, 1100, 1200, 1300, 1400, 1500, 1610}));
  ASSERT_TRUE(engine->SetSpectralLine(std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f}));
  double value = 0.0;
  EXPECT_EQ(engine->ClassifySpectrum(value), 2);  // the third class is a class like the others
  EXPECT_EQ(value, 0.5);
}

TEST_F(HostileTest, FailedOrNonFiniteAnswersAreUnclassified) {
  struct Case {
    int item;
    const char* mode;
    std::int32_t expected;  // class of a falling line
  };
  // For a falling line the hostile engine gives its first output 0.8; item 1 reports that as class
  // 0 and item 0 as class 1. sum-zero outputs 1 and -1.
  const Case cases[] = {
      {1, "well-behaved", 0}, {0, "well-behaved", 1}, {1, "status-fails", -1}, {0, "status-fails", -1},
      {1, "nan-output", -1},  {0, "nan-output", -1},  {1, "inf-output", -1},   {1, "no-output", -1},
      {0, "no-output", -1},   {0, "sum-zero", -1},
  };
  const std::vector<float> wl{990, 1100, 1200, 1300, 1400, 1500, 1610};
  const std::vector<float> falling{0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " on item " + std::to_string(c.item));
    auto engine = Engine(c.item, c.mode);
    ASSERT_TRUE(engine->engineReady()) << engine->message();
    ASSERT_TRUE(engine->SetupImageElaboration(wl));
    ASSERT_TRUE(engine->SetSpectralLine(falling));
    double value = 0.0;
    // Twice: a failed call must not leave the outputs of an earlier good one behind.
    for (int round = 0; round < 2; ++round) {
      const std::int32_t k = engine->ClassifySpectrum(value);
      EXPECT_EQ(k, c.expected);
      if (k < 0) {
        // A refused answer leaves value NaN, not the last good number.
        EXPECT_TRUE(std::isnan(value));
      }
    }
  }
}

TEST_F(HostileTest, AnAxisBeyondTheImageIsRefused) {
  auto engine = Engine(1, "axis-beyond");
  ASSERT_TRUE(engine->engineReady()) << engine->message();
  std::vector<float> wl;
  // 250 bands from 900 nm in 3.2 nm steps end at 900 + 3.2 * 249 = 1696.8 nm, short of the 2500 nm
  // the engine puts at the end of its axis; the reason must name that wavelength.
  for (int i = 0; i < 250; ++i) wl.push_back(900.0f + 3.2f * static_cast<float>(i));
  std::string why;
  EXPECT_FALSE(engine->SetupImageElaboration(wl, &why));
  EXPECT_NE(why.find("2500"), std::string::npos) << why;
}

TEST_F(HostileTest, MissingMandatoryEntryPointsAreNeverCalled) {
  for (int item : {0, 1}) {
    SCOPED_TRACE(item);
    test::LinkInto(folder_.path(), kPartial, kEngineChoices[static_cast<std::size_t>(item)].library);
    PredictionEngine engine(folder_.path());
    // The partial library loads but lacks two mandatory symbols, so selection fails, the state
    // stays kLibraryLoaded and the message names both; InitAndLoad then returns nullopt.
    EXPECT_FALSE(engine.SelectEngine(item));
    EXPECT_EQ(engine.state(), EngineState::kLibraryLoaded);
    EXPECT_NE(engine.message().find("PEGetPredictions"), std::string::npos) << engine.message();
    EXPECT_NE(engine.message().find("PESetElabDataFormat"), std::string::npos) << engine.message();
    EXPECT_EQ(engine.InitAndLoad(folder_ / "well-behaved"), std::nullopt);
    EXPECT_FALSE(engine.engineReady());
  }
}

TEST_F(HostileTest, TheReportIsReadWithinItsBuffer) {
  auto engine = Engine(1, "well-behaved");
  ASSERT_TRUE(engine->SetupImageElaboration(std::vector<float>{990, 1100, 1200, 1300, 1400, 1500, 1610}));
  ASSERT_TRUE(engine->SetSpectralLine(std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f}));
  // The report "one|two||three" is split at each '|', keeping the empty piece between the two
  // bars.
  EXPECT_EQ(engine->GetAll(), (std::optional<std::vector<std::string>>{{"one", "two", "", "three"}}));
  auto unterminated = Engine(1, "report-unterminated");
  ASSERT_TRUE(unterminated->SetupImageElaboration(std::vector<float>{990, 1100, 1200, 1300, 1400, 1500, 1610}));
  ASSERT_TRUE(unterminated->SetSpectralLine(std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f}));
  const auto pieces = unterminated->GetAll();
  ASSERT_TRUE(pieces);
  // The unterminated report fills 100000 bytes with 'x' and no NUL; reading stops there, giving a
  // single piece of exactly that length.
  ASSERT_EQ(pieces->size(), 1u);
  EXPECT_EQ((*pieces)[0].size(), 100000u);
}

}  // namespace
}  // namespace orv
