// orvalen-cli make-sample --plastics, train-engine, engine-info and predict, run in-process on a program folder
// holding the engines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli_test_support.h"
#include "plastic/calibration.h"
#include "plastic_test_util.h"
#include "shell/program_folder.h"

namespace orv {
namespace {

using test::Cli;
using test::Field;

// Reads in binary so files compare byte for byte; used both to compare two trained calibrations
// and to check that a refused run left "previous" in place.
std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class EngineCliTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite: the scratch folder, the linked engines and the 120-line,
  // 160-sample scan are shared by every test, so files one test writes there (a.xml, kept.xml, the
  // engines' calibrations) stay visible to the next.
  static void SetUpTestSuite() {
    folder_ = new test::ScratchFolder;
    test::LinkEngines(folder_->path());
    // A small plastics scan: three rows of four cells.
    const auto made = Cli({"make-sample", "--plastics", (*folder_ / "small.sif").string(), "--lines", "120",
                           "--samples", "160"});
    ASSERT_EQ(made.code, 0) << made.err;
    // Each rectangle is NAME:corner,opposite corner, inclusive, so 17..23 spans 7 by 7 = 49
    // pixels; two rectangles per polymer give the 98 pixels per class that training reports below.
    references_ = {"--class", "PP:17,17,23,23", "--class", "PE:57,17,63,23", "--class", "PET:97,17,103,23",
                   "--class", "PS:137,17,143,23", "--class", "PET:17,57,23,63", "--class", "PS:57,57,63,63",
                   "--class", "PP:97,57,103,63", "--class", "PE:137,57,143,63"};
    // make-sample reports the rectangles it seeded, so this keeps the hard-coded list from
    // drifting away from the scan.
    EXPECT_EQ(Field(made.out, "references"),
              "[\"PP:17,17,23,23\",\"PE:57,17,63,23\",\"PET:97,17,103,23\",\"PS:137,17,143,23\","
              "\"PET:17,57,23,63\",\"PS:57,57,63,63\",\"PP:97,57,103,63\",\"PE:137,57,143,63\"]");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  // The CLI finds the linked engines and their calibrations through this variable; it is removed
  // after each test so tests outside this suite do not inherit it.
  void SetUp() override { ::setenv(kProgramFolderVariable, folder_->path().c_str(), 1); }
  void TearDown() override { ::unsetenv(kProgramFolderVariable); }

  static std::vector<std::string> Train(const std::string& family, const std::filesystem::path& out) {
    std::vector<std::string> args{"train-engine", (*folder_ / "small.sif").string(), out.string(), "--family", family};
    args.insert(args.end(), references_.begin(), references_.end());
    return args;
  }
  // Writes each engine's calibration under the file name that engine loads when no --calibration
  // is given, so engine-info and predict can run with only --engine.
  static void TrainAutomatic() {
    for (const EngineChoice& c : kEngineChoices) {
      const auto r = Cli(Train(std::string(c.key), *folder_ / c.calibration));
      ASSERT_EQ(r.code, 0) << r.err;
    }
  }

  // A raw pointer because it is created in SetUpTestSuite and deleted in TearDownTestSuite,
  // outliving every single test.
  static test::ScratchFolder* folder_;
  static std::vector<std::string> references_;
};
test::ScratchFolder* EngineCliTest::folder_ = nullptr;
std::vector<std::string> EngineCliTest::references_;

TEST_F(EngineCliTest, TrainEngineWritesTheSameBytesForTheSameInput) {
  for (const std::string family : {"kq", "ev", "ev2"}) {
    SCOPED_TRACE(family);
    const auto a = Cli(Train(family, *folder_ / "a.xml"));
    ASSERT_EQ(a.code, 0) << a.err;
    // axisLength follows from the axis 1000..1600 nm in 5 nm steps: (1600 - 1000) / 5 + 1 = 121.
    EXPECT_EQ(a.out, "{\"family\":\"" + family +
                         "\",\"classes\":[\"PP\",\"PE\",\"PET\",\"PS\"],\"pixels\":[98,98,98,98],"
                         "\"axis\":[1000,1600,5],\"axisLength\":121}\n");
    // A second run into another file must give identical bytes, so the calibration may not depend
    // on anything that differs between the runs, the output name included.
    const auto b = Cli(Train(family, *folder_ / "b.xml"));
    ASSERT_EQ(b.code, 0) << b.err;
    const std::string xml = ReadText(*folder_ / "a.xml");
    EXPECT_EQ(xml, ReadText(*folder_ / "b.xml"));
    // Reading the written file back and mapping its family to a key must give the --family the run
    // was given.
    const auto c = ParseCalibration(xml);
    ASSERT_TRUE(c);
    EXPECT_EQ(CalibrationFamilyKey(c->family), family);
  }
}

TEST_F(EngineCliTest, TrainEngineRefusals) {
  const std::string image = (*folder_ / "small.sif").string();
  const std::filesystem::path out = *folder_ / "kept.xml";
  { std::ofstream(out) << "previous"; }
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    int code;
  };
  // Exit code 2 marks arguments that fail to parse or are incomplete; 1 marks arguments that parse
  // but do not fit the image or each other, such as PE:3,3,6,6 sharing pixel (3,3) with
  // PP:1,1,3,3, or a rectangle reaching 160 in a 160 by 120 scan. A zero axis step parses and is
  // refused only later, with 1.
  const Case cases[] = {
      {"one class", {"--family", "ev", "--class", "PP:1,1,3,3", "--class", "PP:5,5,6,6"}, 2},
      {"no family", {"--class", "PP:1,1,3,3", "--class", "PE:5,5,6,6"}, 2},
      {"unknown family", {"--family", "xx", "--class", "PP:1,1,3,3", "--class", "PE:5,5,6,6"}, 2},
      {"bad rectangle", {"--family", "ev", "--class", "PP:1,1,3", "--class", "PE:5,5,6,6"}, 2},
      {"negative corner", {"--family", "ev", "--class", "PP:-1,1,3,3", "--class", "PE:5,5,6,6"}, 2},
      {"corners reversed", {"--family", "ev", "--class", "PP:3,3,1,1", "--class", "PE:5,5,6,6"}, 2},
      {"bad axis", {"--family", "ev", "--class", "PP:1,1,3,3", "--class", "PE:5,5,6,6", "--axis", "1000,1600"}, 2},
      {"rectangle outside", {"--family", "ev", "--class", "PP:1,1,3,3", "--class", "PE:150,100,160,110"}, 1},
      {"axis beyond the image", {"--family", "ev", "--class", "PP:1,1,3,3", "--class", "PE:5,5,6,6", "--axis",
                                 "800,1600,5"}, 1},
      {"axis step zero", {"--family", "kq", "--class", "PP:1,1,3,3", "--class", "PE:5,5,6,6", "--axis",
                          "1000,1600,0"}, 1},
      {"pixel in two classes", {"--family", "ev", "--class", "PP:1,1,3,3", "--class", "PE:3,3,6,6"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{"train-engine", image, out.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = Cli(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    // Every refusal writes a message to stderr, nothing to stdout, and leaves kept.xml holding
    // "previous".
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(ReadText(out), "previous");
  }
  // A missing image passes argument parsing and is refused with 1.
  const auto missing = Cli({"train-engine", (*folder_ / "none.sif").string(), out.string(), "--family", "ev",
                            "--class", "PP:1,1,3,3", "--class", "PE:5,5,6,6"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(ReadText(out), "previous");
}

TEST_F(EngineCliTest, EngineInfo) {
  // engine-info without --calibration reads the files TrainAutomatic just wrote.
  TrainAutomatic();
  for (const std::string engine : {"kq", "ev", "ev2"}) {
    SCOPED_TRACE(engine);
    const auto r = Cli({"engine-info", "--engine", engine});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Field(r.out, "status"), "0");
    EXPECT_EQ(Field(r.out, "ready"), "true");
    EXPECT_EQ(Field(r.out, "classCount"), "4");
    EXPECT_EQ(Field(r.out, "classNames"), "[\"PP\",\"PE\",\"PET\",\"PS\"]");
    EXPECT_EQ(Field(r.out, "axis"), "[1000,1600,5]");
    EXPECT_EQ(Field(r.out, "axisLength"), "121");
  }
  // The KQ engine accepts only its calibration's axis.
  const auto other = Cli({"engine-info", "--engine", "kq", "--kq-axis", "1000,1600,10"});
  EXPECT_EQ(other.code, 1);
  EXPECT_EQ(Field(other.out, "status"), "0");
  EXPECT_EQ(Field(other.out, "ready"), "false");
  EXPECT_FALSE(other.err.empty());
  // Another family's calibration.
  const auto wrong = Cli({"engine-info", "--engine", "ev", "--calibration", (*folder_ / "predictor2.xml").string()});
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(Field(wrong.out, "status"), "0");
  EXPECT_EQ(Field(wrong.out, "ready"), "false");
  // No calibration file at all.
  const auto missing = Cli({"engine-info", "--calibration", (*folder_ / "nothing.xml").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "Calibration file missing!\n");
  // Without a calibration file the status is null rather than a number.
  EXPECT_EQ(Field(missing.out, "status"), "null");
  // An unknown engine key and a two-number --kq-axis are usage errors with 2.
  EXPECT_EQ(Cli({"engine-info", "--engine", "zz"}).code, 2);
  EXPECT_EQ(Cli({"engine-info", "--kq-axis", "1,2"}).code, 2);
}

TEST_F(EngineCliTest, PredictClassifiesAFlakeAndShowsWhatTheEngineWasGiven) {
  TrainAutomatic();
  const std::string image = (*folder_ / "small.sif").string();
  // The centre of cell (0, 2), a flake of the seeded rows.
  const PlasticSample scene({120, 160});
  // Comparing the reported class with this polymer number relies on class k matching polymer k, as
  // the references train PP, PE, PET, PS in that order.
  const int truth = scene.CellPolymer(0, 2);
  // The point must lie on a flake, not on belt, for any class to be expected.
  ASSERT_NE(truth, kPlasticBelt);
  for (const std::string engine : {"kq", "ev", "ev2"}) {
    SCOPED_TRACE(engine);
    const auto r = Cli({"predict", image, "20", "100", "--engine", engine});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Field(r.out, "class"), std::to_string(truth));
    // The scan's bands do not lie on the 1000..1600 nm, 5 nm axis, so the spectrum is resampled;
    // only the first 12 characters of engineAxis, "[1000,1005,1", are compared.
    EXPECT_EQ(Field(r.out, "resampled"), "true");
    EXPECT_EQ(Field(r.out, "engineAxis").substr(0, 12), "[1000,1005,1");
    // Only the kq engine reports a normalized spectrum, with value -1; the ev engines report
    // normalized as null.
    if (engine == "kq") {
      EXPECT_EQ(Field(r.out, "value"), "-1");
      EXPECT_NE(Field(r.out, "normalized"), "null");
    } else {
      EXPECT_EQ(Field(r.out, "normalized"), "null");
    }
  }
  // 160 lies outside both dimensions of the 160 by 120 scan, so the point is refused with 1; a
  // non-numeric or missing coordinate is a usage error with 2.
  EXPECT_EQ(Cli({"predict", image, "160", "0"}).code, 1);
  EXPECT_EQ(Cli({"predict", image, "x", "0"}).code, 2);
  EXPECT_EQ(Cli({"predict", image, "1"}).code, 2);
  const auto lab = *folder_ / "lab.sif";
  // An L*a*b* sample is refused with 1 and a message naming L*a*b*; a sample made without
  // --plastics is refused with 1 as well.
  ASSERT_EQ(Cli({"make-sample", lab.string(), "--lab", "--lines", "4", "--samples", "4"}).code, 0);
  const auto refused = Cli({"predict", lab.string(), "1", "1"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("L*a*b*"), std::string::npos);
  const auto visible = *folder_ / "visible.sif";
  ASSERT_EQ(Cli({"make-sample", visible.string(), "--lines", "4", "--samples", "4"}).code, 0);
  EXPECT_EQ(Cli({"predict", visible.string(), "1", "1"}).code, 1);
}

TEST_F(EngineCliTest, PredictCopiesASpectrumAlreadyOnTheEngineAxis) {
  TrainAutomatic();
  const auto onAxis = *folder_ / "onaxis.sif";
  // 121 bands from 1000 nm in 5 nm steps lie exactly on the engines' axis, so predict takes the
  // spectrum as read and reports resampled false.
  ASSERT_EQ(Cli({"make-sample", "--plastics", onAxis.string(), "--lines", "40", "--samples", "40", "--first", "1000",
                 "--step", "5", "--bands", "121"})
                .code,
            0);
  // Confirms the point reads as a spectrum before predict is asked for it.
  const auto spectrum = Cli({"spectrum", onAxis.string(), "20", "20"});
  ASSERT_EQ(spectrum.code, 0);
  const auto r = Cli({"predict", onAxis.string(), "20", "20"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "resampled"), "false");
  EXPECT_EQ(Field(r.out, "class"), "0");  // the first reference cell holds PP
}

}  // namespace
}  // namespace orv
