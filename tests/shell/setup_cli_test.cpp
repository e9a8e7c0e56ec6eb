// orvalen-cli setup: the dialog on a record file, values typed, OK pressed.
#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "shell/main_setup.h"
#include "sif/reflectance.h"
#include "test_folder.h"

namespace orv {
namespace {

using test::CliRun;
using test::Field;

// The data folder is fixed at build time by ORVALEN_DATA_DIR; the default record and the D65
// illuminant path are both taken from it.
const std::filesystem::path kData(ORVALEN_DATA_DIR);

// Each test starts from a record file named "in" that holds the default settings, and runs "setup
// in out" against it.
class SetupCliTest : public ::testing::Test {
 protected:
  // record_ keeps the same defaults that were written to "in", so a test can rebuild the expected
  // output from them.
  void SetUp() override {
    record_ = SettingsRecord::Defaults(kData);
    const auto bytes = record_.ToBytes();
    folder_.Write("in", std::string(bytes.begin(), bytes.end()));
  }
  // Appends the control flags after "setup <in> <out>" and runs the command in-process. It then
  // sets the reflectance limit back to its default, so a --limit given in one run does not carry
  // into later runs or tests.
  CliRun Run(std::vector<std::string> controls) {
    std::vector<std::string> args{"setup", (folder_ / "in").string(), (folder_ / "out").string()};
    args.insert(args.end(), controls.begin(), controls.end());
    CliRun r = test::Cli(args);
    SetReflectanceLimit(kDefaultReflectanceLimit);
    return r;
  }
  // Refused runs must leave no "out" file, so this existence check is how the tests tell a refusal
  // from a closed dialog.
  bool OutWritten() const { return std::filesystem::exists(folder_ / "out"); }

  test::TestFolder folder_;
  SettingsRecord record_;
};

TEST_F(SetupCliTest, TypedValuesGoToTheRecordWhenTheDialogCloses) {
  // --roi-right is accepted here only because --auto-roi true comes earlier, which enables the
  // rectangle; BadArgumentsAreUsageErrors refuses --roi-left given alone.
  const CliRun r = Run({"--max", "0.5", "--min", "1.0", "--spectral-res", "10 nm", "--smoothing", "5", "--limit",
                        "0.9", "--auto-roi", "true", "--roi-right", "300", "--show-3d", "true", "--square-pixel", "true",
                        "--frame-rate", "10", "--resolution", "100", "--calc-speed", "true", "--illuminant",
                        (kData / "illuminantD65.lpd").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The JSON reports the dialog's state after OK: the speed computed from the calc-speed inputs,
  // and the automatic ROI with 300 as its right edge.
  EXPECT_EQ(r.out,
            "{\"closed\":true,\"messages\":[],\"speed\":\"16.00\",\"edgeIncluded\":false,\"reflectanceLimit\":0.9,"
            "\"autoRoi\":[100,120,300,240],\"autoRoiFile\":null}\n");
  // The record the core makes of the same steps, byte for byte.
  SettingsRecord expected = record_;
  // The same dialog is filled from a copy of the defaults and driven through the core calls with
  // the same control values, in the same order. The CLI output must match this record byte for
  // byte.
  MainSetupControls c = FillMainSetup(expected, SetupProcessValues{});
  SetupProcessValues values;
  for (auto [k, v] : {std::pair{SetupControl::kMax, "0.5"}, {SetupControl::kMin, "1.0"}, {SetupControl::kSpectralRes, "10 nm"},
                      {SetupControl::kSmoothing, "5"}, {SetupControl::kLimit, "0.9"}, {SetupControl::kAutoRoi, "true"},
                      {SetupControl::kRoiRight, "300"}, {SetupControl::kShow3d, "true"}, {SetupControl::kSquarePixel, "true"},
                      {SetupControl::kFrameRate, "10"}, {SetupControl::kResolution, "100"}, {SetupControl::kCalcSpeed, "true"}})
    ASSERT_TRUE(SetSetupControl(c, k, v, nullptr));
  // OK has to close the dialog here; if it stayed open, no record would be written.
  ASSERT_TRUE(MainSetupOk(c, expected, values).closed);
  // MainSetupOk also sets the limit to 0.9, so it is reset as Run does.
  SetReflectanceLimit(kDefaultReflectanceLimit);
  // The illuminant is not one of the loop's controls, so its file path goes straight onto the
  // expected record.
  expected.illuminantFile = (kData / "illuminantD65.lpd").string();
  const auto bytes = folder_.Read("out");
  const auto image = expected.ToBytes();
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(image.begin(), image.end()));
  const SettingsRecord out = SettingsRecord::FromBytes(bytes);
  // Decoding the written bytes checks a few fields directly, besides the whole-image comparison.
  EXPECT_EQ(out.plotMin, 0.5);
  EXPECT_EQ(out.plotMax, 1.0);
  EXPECT_EQ(out.colorimetricSampling, 31);
  EXPECT_TRUE(out.show3dLab);
  EXPECT_FALSE(out.acquisitionToDisk);
}

// Each case is refused at OK: exit code 1, "closed" is false, and the single message appears both
// in "messages" and on stderr. No output file is made.
TEST_F(SetupCliTest, TheDialogStaysOpenAndNothingIsWritten) {
  struct Case {
    std::vector<std::string> controls;
    std::string message;
  };
  const Case cases[] = {
      {{"--auto-roi-file", "true"}, "Invalid ROI File!"},
      {{"--max", "abc"}, "'abc' is not a valid floating point value"},
      {{"--auto-roi", "true", "--roi-left", "1.5"}, "'1.5' is not a valid integer value"},
  };
  // Every case reuses the same folder, so each one also confirms that no earlier case wrote "out".
  for (const Case& c : cases) {
    const CliRun r = Run(c.controls);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Field(r.out, "closed"), "false");
    EXPECT_EQ(Field(r.out, "messages"), "[\"" + c.message + "\"]");
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_FALSE(OutWritten());
  }
}

// A dialog message does not block OK. The root element <OTHER/> is rejected as a ROI set, and a
// sensor width of 0 leaves the speed unset (null). Because --auto-roi-file is switched back to
// false, OK still closes and writes.
TEST_F(SetupCliTest, MessagesOfTheDialogAndItsButtons) {
  folder_.Write("other.roi", "<OTHER/>");
  const CliRun r = Run({"--auto-roi-file", "true", "--roi-file", (folder_ / "other.roi").string(), "--calc-speed", "true",
                        "--sensor-width", "0", "--auto-roi-file", "false"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "messages"),
            "[\"Not a ROI set file\",\"Cannot avoid overlap with this configuration... Speed not set.\"]");
  EXPECT_EQ(Field(r.out, "speed"), "null");
  EXPECT_TRUE(OutWritten());

  // With a <SAVED_ROIS/> root the ROI file is accepted: "autoRoiFile" reports its path and
  // "autoRoi" becomes null. "out" already exists from the first run, so it is not checked again.
  folder_.Write("set.roi", "<SAVED_ROIS/>");
  const CliRun s = Run({"--auto-roi-file", "true", "--roi-file", (folder_ / "set.roi").string(), "--edge-included", "true"});
  ASSERT_EQ(s.code, 0) << s.err;
  EXPECT_EQ(Field(s.out, "autoRoiFile"), "\"" + (folder_ / "set.roi").string() + "\"");
  EXPECT_EQ(Field(s.out, "edgeIncluded"), "true");
  EXPECT_EQ(Field(s.out, "autoRoi"), "null");
}

// Argument errors exit with code 2 before the dialog runs, print nothing on stdout and write no
// record.
TEST_F(SetupCliTest, BadArgumentsAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--temporary-folder", "x"},           // not a control of this edition
      {"--max"},                             // no value
      {"--smoothing", "9"},                  // not in the list
      {"--show-colour", "1"},                // a check box takes true or false
      {"--edge-included", "true", "--limit", "0.5"},  // the limit is disabled then
      {"--roi-left", "5"},                   // the rectangle is disabled without "Automatic Roi"
  };
  for (const auto& c : cases) {
    const CliRun r = Run(c);
    EXPECT_EQ(r.code, 2) << c[0];
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(OutWritten());
  }
  // A missing input record is a run failure (code 1), not a usage error.
  EXPECT_EQ(test::Cli({"setup", (folder_ / "missing").string(), (folder_ / "out").string()}).code, 1);
  EXPECT_FALSE(OutWritten());
}

}  // namespace
}  // namespace orv
