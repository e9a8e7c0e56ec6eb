// Calibration files: what the trainer writes reads back as it was, and damaged files are refused before anything
// is sized by what they declare.
#include "plastic/calibration.h"

#include <gtest/gtest.h>

#include <random>

#include "plastic/engine_model.h"
#include "plastic/engine_trainer.h"

namespace orv {
namespace {

// A small training set: three classes of lines with a band each at a different place, plus noise.
TrainingSet ToySet() {
  TrainingSet set;
  // The axis has 41 points from 1000 to 1600 in steps of 15.
  for (int i = 0; i < 41; ++i) set.axis.push_back(1000.0 + 15.0 * i);
  set.classes = {"A", "B", "C"};
  // A fixed seed makes the noise, and so every fitted calibration, the same on each run.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.01);
  for (int k = 0; k < 3; ++k)
    for (int n = 0; n < 30; ++n) {
      // Levels run from 0.40 to 0.69 over a class's 30 lines, so the classes differ by where the
      // band is, not by brightness.
      const double level = 0.4 + 0.01 * n;
      for (const double w : set.axis) {
        // Class k has a dip of 30 % depth centred at 1150 + 150k (1150, 1300, 1450) with a width
        // of 30 axis units.
        const double d = (w - (1150.0 + 150.0 * k)) / 30.0;
        // Lines are stored flat, one axis-length run per line, and labels are pushed in the same
        // order.
        set.lines.push_back(level * (1.0 - 0.3 * std::exp(-0.5 * d * d)) + noise(rng));
      }
      set.labels.push_back(k);
    }
  return set;
}

TEST(Calibration, EveryFamilyReadsBackAsWrittenAndClassifiesItsTrainingSet) {
  const TrainingSet set = ToySet();
  for (const auto family : {CalibrationFamily::kKq, CalibrationFamily::kEv, CalibrationFamily::kEv2}) {
    SCOPED_TRACE(std::string(CalibrationFamilyKey(family)));
    std::string why;
    // why receives the reason when fitting fails, and the assertion prints it.
    const auto c = FitCalibration(family, set, &why);
    ASSERT_TRUE(c) << why;
    const std::string xml = CalibrationXml(*c);
    const auto back = ParseCalibration(xml, &why);
    ASSERT_TRUE(back) << why;
    // Writing, parsing and writing again gives the same text, so every field the writer emits
    // survives parsing.
    EXPECT_EQ(CalibrationXml(*back), xml);
    EXPECT_EQ(back->family, family);
    EXPECT_EQ(back->classNames, set.classes);
    EXPECT_EQ(back->axis, set.axis);
    // The same set gives the same bytes.
    EXPECT_EQ(CalibrationXml(*FitCalibration(family, set)), xml);

    // The model is built from the parsed copy, so the classification check tests what the file
    // itself holds.
    const EngineModel model(*back);
    std::vector<double> p(3);
    int right = 0;
    for (std::size_t i = 0; i < set.labels.size(); ++i) {
      // Line i is passed as a span starting at i times the axis length in the flat buffer.
      ASSERT_TRUE(model.Posteriors({set.lines.data() + i * set.axis.size(), set.axis.size()}, p));
      // A line counts as right when the index of its largest posterior equals its label;
      // max_element takes the first of equal maxima.
      right += std::max_element(p.begin(), p.end()) - p.begin() == set.labels[i];
    }
    EXPECT_EQ(right, static_cast<int>(set.labels.size()));
  }
}

// A valid file to damage: two classes on a 3-point axis.
constexpr char kValid[] = R"(<?xml version="1.0"?>
<calibration format="1" family="ev">
  <model>toy</model>
  <axis count="3">1000 1005 1010</axis>
  <classes count="2"><class name="PP"/><class name="PE"/></classes>
  <pretreatment snv="1" derivative="0"/>
  <projection>
    <centre count="3">0 0 0</centre>
    <weights rows="3" cols="2">1 0 0 1 1 1</weights>
  </projection>
  <discriminant kind="linear">
    <coefficients rows="2" cols="2">1 0 0 1</coefficients>
    <intercepts count="2">0 0</intercepts>
  </discriminant>
</calibration>)";

// Replaces only the first occurrence; a pattern that is not found fails the test and the text
// comes back unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto p = text.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) text.replace(p, from.size(), to);
  return text;
}

TEST(Calibration, DamagedFilesAreRefused) {
  // The undamaged file parses, so each refusal below comes from its own edit.
  ASSERT_TRUE(ParseCalibration(kValid));
  struct Case {
    const char* what;
    std::string from, to;
  };
  const Case cases[] = {
      {"not XML", "<calibration", "<<calibration"},
      {"other root", "<calibration format", "<model2 format"},
      {"unknown format", "format=\"1\"", "format=\"2\""},
      {"unknown family", "family=\"ev\"", "family=\"zz\""},
      {"axis count above the values", "<axis count=\"3\">", "<axis count=\"4\">"},
      {"huge axis count", "<axis count=\"3\">", "<axis count=\"2147483647000\">"},
      {"axis count not a number", "<axis count=\"3\">", "<axis count=\"3x\">"},
      {"falling axis", "1000 1005 1010", "1000 1010 1005"},
      {"repeated axis point", "1000 1005 1010", "1000 1005 1005"},
      {"axis value not finite", "1000 1005 1010", "1000 nan 1010"},
      {"axis value infinite", "1000 1005 1010", "1000 1005 inf"},
      {"axis value with a comma", "1000 1005 1010", "1000 1005,5 1010"},
      {"one axis point", "<axis count=\"3\">1000 1005 1010", "<axis count=\"1\">1000"},
      {"class count above the classes", "<classes count=\"2\">", "<classes count=\"3\">"},
      {"huge class count", "<classes count=\"2\">", "<classes count=\"1000000000\">"},
      {"class without a name", "<class name=\"PE\"/>", "<class/>"},
      {"name too long", "name=\"PE\"", "name=\"" + std::string(300, 'x') + "\""},
      {"snv not 0 or 1", "snv=\"1\"", "snv=\"2\""},
      {"even derivative window", "derivative=\"0\"", "derivative=\"4\""},
      {"derivative longer than the axis", "derivative=\"0\"", "derivative=\"5\""},
      {"centre of the wrong length", "<centre count=\"3\">0 0 0", "<centre count=\"2\">0 0"},
      {"weights fewer than declared", "1 0 0 1 1 1</weights>", "1 0 0 1 1</weights>"},
      {"weights rows not the axis", "<weights rows=\"3\" cols=\"2\">", "<weights rows=\"2\" cols=\"3\">"},
      {"huge weights", "<weights rows=\"3\" cols=\"2\">", "<weights rows=\"3\" cols=\"1000000000000\">"},
      {"negative matrix size", "<weights rows=\"3\" cols=\"2\">", "<weights rows=\"-3\" cols=\"-2\">"},
      {"coefficients not classes x components", "<coefficients rows=\"2\" cols=\"2\">1 0 0 1",
       "<coefficients rows=\"1\" cols=\"4\">1 0 0 1"},
      {"intercepts missing", "<intercepts count=\"2\">0 0</intercepts>", ""},
      {"intercept not finite", "<intercepts count=\"2\">0 0", "<intercepts count=\"2\">0 1e999"},
      {"unknown discriminant", "kind=\"linear\"", "kind=\"cubic\""},
      {"quadratic without classes", "kind=\"linear\"", "kind=\"quadratic\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    // Every damaged file must be refused, and its reason must contain the word "refused".
    EXPECT_FALSE(ParseCalibration(Replace(kValid, c.from, c.to), &why));
    EXPECT_NE(why.find("refused"), std::string::npos) << why;
  }
}

TEST(Calibration, UnreadableFiles) {
  std::string why;
  EXPECT_FALSE(ReadCalibration("/nonexistent/predictor.xml", &why));
  EXPECT_NE(why.find("cannot be read"), std::string::npos);
  // A directory path must be refused as well; its message is not checked.
  EXPECT_FALSE(ReadCalibration("/", &why));
}

TEST(KqOutputs, NearestTwoAfterNormalisingIsAlwaysTheMostProbableClass) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 4000; ++trial) {
    // Class counts cycle through 1 to 9.
    const int classes = 1 + trial % 9;
    std::vector<double> p(static_cast<std::size_t>(classes));
    double sum = 0.0;
    // Every fifth trial draws whole numbers 0, 1 or 2, which gives equal probabilities and zeros;
    // other trials draw uniformly.
    for (double& v : p) sum += (v = trial % 5 == 0 ? std::floor(u(rng) * 3.0) : u(rng));  // ties now and then
    // An all-zero draw cannot be normalised and is skipped.
    if (sum == 0.0) continue;
    for (double& v : p) v /= sum;
    std::vector<double> out(p.size());
    KqOutputs(p, out);
    double total = 0.0;
    for (const double v : out) total += v;
    std::size_t nearest = 0, best = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
      // Each output is rescaled so the outputs sum to 5; the output nearest to 2 must belong to
      // the most probable class, and on ties both searches keep the lower index.
      const double n = out[k] * 5.0 / total;
      if (std::fabs(n - 2.0) < std::fabs(out[nearest] * 5.0 / total - 2.0)) nearest = k;
      if (p[k] > p[best]) best = k;
    }
    ASSERT_NEAR(total, 5.0, 1e-9);
    ASSERT_EQ(nearest, best) << classes << " classes, trial " << trial;
  }
}

TEST(Pretreatment, SnvAndDerivative) {
  std::vector<double> flat(7, 0.3);
  // A constant line has no spread, and SNV gives zeros there instead of dividing by zero.
  StandardNormalVariate(flat);
  EXPECT_EQ(flat, std::vector<double>(7, 0.0));
  std::vector<double> line{1, 2, 3, 4, 5};
  StandardNormalVariate(line);
  // For 1 to 5 the mean is 3 and the spread sqrt(2) divides by n (variance 10 / 5), so the first
  // point is (1 - 3) / sqrt(2) = -sqrt(2).
  EXPECT_NEAR(line[0], -std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(line[2], 0.0, 1e-15);
  // The derivative of a straight line is its slope (per point) away from the ends.
  std::vector<double> ramp, d(20);
  for (int i = 0; i < 20; ++i) ramp.push_back(3.0 + 0.5 * i);
  // A 9-point window reaches 4 points either side, so only indices 4 to 15 have a full window and
  // are checked against the slope 0.5.
  SavitzkyGolayDerivative(ramp, 9, d);
  for (int i = 4; i < 16; ++i) EXPECT_NEAR(d[static_cast<std::size_t>(i)], 0.5, 1e-12);
}

}  // namespace
}  // namespace orv
