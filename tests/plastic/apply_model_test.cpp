#include "plastic/apply_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "classify_test_util.h"
#include "sif/reflectance.h"

namespace orv {
namespace {

// Classifies by the reflectance of band 0 in steps of 0.1: class floor(r * 10), value r; remembers what it saw.
class StepClassifier : public PixelClassifier {
 public:
  int classes = 3;
  bool refuse = false;
  std::vector<float> seenWavelengths;
  std::vector<std::pair<float, float>> seen;  // first and last value of each spectrum

  int classCount() const override { return classes; }
  std::vector<std::string> classNames() const override { return std::vector<std::string>(classes); }
  bool SetupImage(std::span<const float> wavelengths, std::string* error) override {
    seenWavelengths.assign(wavelengths.begin(), wavelengths.end());
    if (refuse && error) *error = "refused";
    return !refuse;
  }
  std::int32_t Classify(std::span<const float> spectrum, double& value) override {
    seen.emplace_back(spectrum.front(), spectrum.back());
    value = spectrum[0];
    if (spectrum[0] >= 0.9f) value = std::nan("");  // an engine answer that is not a number
    return static_cast<std::int32_t>(std::floor(spectrum[0] * 10.0f));
  }
};

// Band 0 of pixel (s, l) reads (s + l * 4) / 10 for the 4 x 3 image; band 1 is l.
std::unique_ptr<SpectralImage> Image() {
  return test::NirImage(4, 3, {1000.0f, 1100.0f}, [](int s, int l, int b) -> std::uint16_t {
    return static_cast<std::uint16_t>(b == 0 ? (s + l * 4) * 1000 + 500 : l);
  });
}

TEST(ApplyModelTest, ClassesValuesAndCountsInPixelOrder) {
  auto image = Image();
  StepClassifier c;
  const auto r = ApplyModel(*image, nullptr, c);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(c.seenWavelengths, (std::vector<float>{1000.0f, 1100.0f}));
  ASSERT_EQ(c.seen.size(), 12u);
  EXPECT_EQ(c.seen[5].second, 1e-4f);  // pixel (1, 1): line 1's band 1
  // Classes 0, 1, 2 counted; 3..8 outside the model; 9 (value NaN) and beyond unclassified too.
  EXPECT_EQ(test::MapToText(r.map), (std::vector<std::string>{"012?", "????", "????"}));
  EXPECT_EQ(r.counts, (std::vector<std::int64_t>{1, 1, 1}));
  EXPECT_EQ(r.unclassified, 9);
  EXPECT_EQ(r.masked, 0);
  ASSERT_EQ(r.classValues[2].size(), 1u);
  EXPECT_FLOAT_EQ(static_cast<float>(r.classValues[2][0]), 0.25f);
  EXPECT_TRUE(std::isnan(r.values[3]));
  EXPECT_FLOAT_EQ(static_cast<float>(r.values[1]), 0.15f);
}

TEST(ApplyModelTest, MaskedPixelsAreNeverReadByTheEngine) {
  auto image = Image();
  StepClassifier c;
  c.classes = 12;
  PlasticMask m;
  m.samples = 4;
  m.lines = 3;
  m.pixels = {255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255};
  const auto r = ApplyModel(*image, &m, c);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(c.seen.size(), 6u);
  EXPECT_EQ(test::MapToText(r.map), (std::vector<std::string>{"0.2.", "....", "8???"}));
  EXPECT_EQ(r.masked, 6);
  EXPECT_EQ(r.unclassified, 3);  // 0.95 and above give NaN values
  // An all-masked image: nothing classified, all counts 0.
  std::fill(m.pixels.begin(), m.pixels.end(), 0);
  const auto none = ApplyModel(*image, &m, c);
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.masked, 12);
  EXPECT_EQ(none.counts, std::vector<std::int64_t>(12, 0));
  for (std::uint8_t b : none.map.PictureBgr()) EXPECT_EQ(b, 0);
}

TEST(ApplyModelTest, LinesReadAheadArriveInOrder) {
  // More lines than the reader runs ahead: every pixel still meets the engine once, in reading order.
  auto image = test::NirImage(5, 57, {1000.0f, 1100.0f}, [](int s, int l, int b) -> std::uint16_t {
    return static_cast<std::uint16_t>(b == 0 ? ((s + l) % 3) * 1000 + 500 : l * 5 + s);
  });
  StepClassifier c;
  const auto r = ApplyModel(*image, nullptr, c);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(c.seen.size(), 5u * 57u);
  for (int l = 0; l < 57; ++l)
    for (int s = 0; s < 5; ++s) {
      EXPECT_EQ(c.seen[static_cast<std::size_t>(l * 5 + s)].second, Reflectance(static_cast<std::uint16_t>(l * 5 + s), 0, 10000, 1.0f));
      EXPECT_EQ(r.map.at(s, l), (s + l) % 3);
    }
  EXPECT_EQ(r.counts[0] + r.counts[1] + r.counts[2], 5 * 57);
}

TEST(ApplyModelTest, RefusalsAndCancel) {
  auto image = Image();
  StepClassifier c;
  PlasticMask wrong;
  wrong.samples = 3;
  wrong.lines = 4;
  wrong.pixels.assign(12, 255);
  EXPECT_EQ(ApplyModel(*image, &wrong, c).error, kApplyModelMaskSizeMessage);
  c.refuse = true;
  const auto refused = ApplyModel(*image, nullptr, c);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "refused");
  c.refuse = false;
  c.classes = 0;
  EXPECT_EQ(ApplyModel(*image, nullptr, c).error, kApplyModelNoClassesMessage);
  c.classes = 3;
  std::vector<int> progress;
  ApplyModelOptions o;
  o.progress = [&](int done) {
    progress.push_back(done);
    return done < 2;
  };
  const auto cancelled = ApplyModel(*image, nullptr, c, o);
  EXPECT_FALSE(cancelled.ok);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(progress, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace orv
