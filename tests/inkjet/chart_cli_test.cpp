// The chart and curve commands of orvalen-cli, run in-process on files written by the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "cli_test_support.h"
#include "common/json_writer.h"
#include "image/lab_sif_util.h"
#include "inkjet/acv_file.h"
#include "inkjet/chart_fixtures.h"
#include "inkjet/crv_file.h"
#include "sif/sif_test_util.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::Cli;
using test::Field;
using test::WithTables;

// Each test gets a fresh temporary folder filled by SetUp. Commands receive paths built by P, and
// their JSON output is compared with values computed directly through the library.
class ChartCli : public ::testing::Test {
 protected:
  // The fixture files cover the cases under test: cal.xml is a 4-level calibration, chart.tpm a 4
  // x 6 profiling grid, and scan.sif and lab.sif are images of 80 lines by 120 samples. A failed
  // scan write stops the test at once.
  void SetUp() override {
    Write("cal.xml", test::CalibrationXml(4));
    Write("chart.tpm", test::ProfilingXml(4, 6));
    // An mmx of "0" makes this file fail with the "mmx and mmy" refusal.
    Write("flat.xml", test::CalibrationXml(4, "0"));
    // A root element other than PatternProfile triggers the "not PatternProfile" refusal.
    Write("table.xml", test::CalibrationXml(4, "100", "60", "PatternTable"));
    SyntheticScanOptions o;
    o.lines = 80;
    o.samples = 120;
    ASSERT_EQ(SyntheticScan(o).Write(dir_ / "scan.sif"), SifWriteError::kNone);
    test::LabSifShape lab;
    lab.lines = 80;
    lab.samples = 120;
    const auto bytes = test::LabSifBytes(lab);
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // command reads it.
    std::ofstream(dir_ / "lab.sif", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  // Builds a path even for a file that does not exist, such as absent.tpm or the outputs a command
  // is expected not to write.
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  test::TempFolder dir_;
};

// The fixture gives level 0 at (10, 5) with CV "100" + ".5". Both levels and references keep their
// sizes from the XML.
TEST_F(ChartCli, PatternPrintsBothKindsAndTheWorkingZone) {
  auto r = Cli({"pattern", "calibration", P("cal.xml")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "mmx"), "100");
  EXPECT_EQ(Field(r.out, "description"), "\"Cyan ramp\"");
  EXPECT_NE(r.out.find("\"levels\":{\"height\":10,\"width\":15,\"n\":4,\"fields\":[{\"x\":10,\"y\":5,\"cv\":100.5}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"references\":{\"height\":10,\"width\":20,\"n\":2,"), std::string::npos);

  // The zone is first row, first column, last row, last column, inclusive. Rows 1..2 and columns
  // 2..4 give 6 patches. mmx runs from the left of column 2 (27.5 mm) to the right of column 4
  // (52.5 + 10), which is 35. Patch x restarts at 0, while row and column keep their chart values.
  r = Cli({"pattern", "profiling", P("chart.tpm"), "--zone", "1,2,2,4"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "nPatches"), "24");
  EXPECT_EQ(Field(r.out, "zone"), "[1,2,2,4]");
  // The working pattern is a nested object, and its own keys are searched from inside its opening
  // brace.
  const std::string working = Field(r.out, "working");
  EXPECT_EQ(Field(working.substr(1), "nPatches"), "6");
  EXPECT_EQ(Field(working.substr(1), "mmx"), "35");
  EXPECT_NE(working.find("\"patches\":[{\"x\":0,\"y\":0,\"row\":1,\"column\":2},{\"x\":12.5,\"y\":0,\"row\":1,"),
            std::string::npos)
      << working;
  // Without --zone there is no working pattern in the output.
  EXPECT_EQ(Field(Cli({"pattern", "profiling", P("chart.tpm")}).out, "working"), "<missing>");
}

// Exit code 1 marks input that was read and refused, and 2 marks a malformed command line. A
// non-number inside a 4-value zone is a range error, while a 3-value zone or a zone on a
// calibration chart is a usage error.
TEST_F(ChartCli, PatternRefusals) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"pattern", "profiling", P("chart.tpm"), "--zone", "2,0,1,0"}, 1, "Parameter out of range"},
      {{"pattern", "profiling", P("chart.tpm"), "--zone", "0,0,4,0"}, 1, "Parameter out of range"},
      {{"pattern", "profiling", P("chart.tpm"), "--zone", "0,x,1,1"}, 1, "Parameter out of range"},
      {{"pattern", "profiling", P("chart.tpm"), "--zone", "0,0,1"}, 2, "usage"},
      {{"pattern", "calibration", P("cal.xml"), "--zone", "0,0,1,1"}, 2, "usage"},
      {{"pattern", "calibration", P("flat.xml")}, 1, "mmx and mmy"},
      {{"pattern", "calibration", P("table.xml")}, 1, "not PatternProfile"},
      {{"pattern", "profiling", P("absent.tpm")}, 1, "Cannot open"},
      {{"pattern", "grid", P("cal.xml")}, 2, "usage"},
  };
  // Every refusal must name its reason on stderr and print nothing on stdout.
  for (const Case& c : cases) {
    const auto r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back();
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

// Zone 0,0,3,5 covers the whole 4 x 6 chart. The expected squares array is rebuilt by running the
// same placement and measurements in-process, so the CLI must match the core field by field.
TEST_F(ChartCli, SquaresAreMeasuredLikeTheCore) {
  const auto r = Cli(WithTables({"squares", "profiling", P("chart.tpm"), "10", "5", "110", "70", "--zone", "0,0,3,5",
                                 "--image", P("scan.sif"), "--bands", "0,60"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "placed"), "true");
  EXPECT_EQ(Field(r.out, "masstone"), "null");

  TPatternProfilesT loaded;
  ASSERT_TRUE(loaded.LoadFromFile(P("chart.tpm")).ok());
  const auto image = SpectralImage::Open(P("scan.sif")).image;
  ASSERT_TRUE(image);
  ColorimetryTables tables;
  const std::filesystem::path data(ORVALEN_DATA_DIR);
  ASSERT_EQ(tables.LoadObserverFile(data / kDefaultObserverFileName), 0);
  ASSERT_EQ(tables.LoadIlluminantFile(data / kDefaultIlluminantFileName), 0);
  auto placed = PlacePatchSquares(BuildWorkingPattern(loaded, {0, 0, 3, 5}), image.get(), 10, 5, 110, 70);
  ASSERT_TRUE(placed);
  JsonWriter expected;
  expected.BeginArray();
  for (TLevelSquareS& s : placed->patches) {
    expected.BeginObject();
    expected.Key("left").Int(s.left).Key("top").Int(s.top).Key("width").Int(s.width).Key("height").Int(s.height);
    // Profiling patches carry no level value, so cv is written as 0.
    expected.Key("margin").Int(s.margin).Key("row").Int(s.row).Key("column").Int(s.column).Key("cv").Float(0.0f);
    expected.Key("n").Int(s.SampledCount()).Key("meanLightness").Float(s.MeanLightness(tables));
    expected.Key("meanReflectance").Float(s.MeanReflectance(0, 60));
    const LabTriple lab = s.MeanSpectrumLab(tables).lab;
    expected.Key("lab").BeginArray().Float(lab.L).Float(lab.a).Float(lab.b).EndArray();
    expected.EndObject();
  }
  expected.EndArray();
  EXPECT_EQ(Field(r.out, "squares"), expected.str());

  // Calibration squares without an image: geometry only; the L*a*b* scan has no reflectance.
  auto cal = Cli({"squares", "calibration", P("cal.xml"), "0", "0", "99", "59"});
  ASSERT_EQ(cal.code, 0) << cal.err;
  EXPECT_EQ(Field(cal.out, "sx"), JsonWriter().Double(std::sqrt(10001.0) / 100.0).str());
  EXPECT_EQ(Field(cal.out, "sy"), JsonWriter().Double(std::sqrt(3601.0) / 60.0).str());
  EXPECT_EQ(cal.out.find("meanLightness"), std::string::npos);
  // With a scale just above 1, the 10 x 40 mm masstone keeps its millimetre values as pixels, and
  // a 20 x 10 square gets margin 2.
  EXPECT_NE(Field(cal.out, "masstone").find("\"left\":10,\"top\":40,\"width\":20,\"height\":10,\"margin\":2"),
            std::string::npos)
      << cal.out;
  cal = Cli(WithTables({"squares", "calibration", P("cal.xml"), "0", "0", "99", "59", "--image", P("lab.sif")}));
  ASSERT_EQ(cal.code, 0) << cal.err;
  EXPECT_NE(cal.out.find("\"meanReflectance\":null"), std::string::npos);
  // Dragging back: nothing placed.
  cal = Cli({"squares", "calibration", P("cal.xml"), "50", "50", "40", "60"});
  ASSERT_EQ(cal.code, 0);
  EXPECT_EQ(Field(cal.out, "placed"), "false");
  EXPECT_EQ(Field(cal.out, "squares"), "[]");
  // Three coordinates, or a --bands with a single value, are usage errors.
  EXPECT_EQ(Cli({"squares", "calibration", P("cal.xml"), "0", "0", "99"}).code, 2);
  EXPECT_EQ(Cli({"squares", "profiling", P("chart.tpm"), "0", "0", "9", "9", "--bands", "1"}).code, 2);
}

// --save-crv takes a base name and writes ref.crv. The printed points and background must equal
// what is read back from that file.
TEST_F(ChartCli, PatternCurveMeasuresAndSavesTheReference) {
  auto r = Cli(WithTables({"pattern-curve", P("scan.sif"), P("cal.xml"), "5", "5", "104", "64", "--save-crv",
                           P("ref")}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "mode"), "0");
  EXPECT_EQ(Field(r.out, "n"), "4");
  const std::string raw = Field(r.out, "raw");
  EXPECT_EQ(raw.rfind("[[0,", 0), 0u) << raw;
  EXPECT_NE(raw.find("[25,"), std::string::npos);
  const CrvParseResult saved = ReadCrvFile(P("ref.crv"));
  ASSERT_TRUE(saved.curve) << saved.error;
  JsonWriter pts;
  pts.BeginArray();
  for (const TPunto& p : saved.curve->curve) pts.BeginArray().Float(p.x).Float(p.y).EndArray();
  pts.EndArray();
  EXPECT_EQ(Field(r.out, "points"), pts.str());
  EXPECT_EQ(Field(r.out, "background"), JsonWriter().Float(saved.curve->background).str());

  // In mode 2 the reported masstone and background are 0 and 1.
  r = Cli(WithTables({"pattern-curve", P("scan.sif"), P("cal.xml"), "5", "5", "104", "64", "--mode", "2"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "masstone"), "0");
  EXPECT_EQ(Field(r.out, "background"), "1");
  EXPECT_EQ(Field(r.out, "warning"), "null");

  // Refusals write nothing.
  r = Cli(WithTables({"pattern-curve", P("lab.sif"), P("cal.xml"), "5", "5", "104", "64", "--mode", "1",
                      "--save-crv", P("lab")}));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(kLabImageModeError), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(P("lab.crv")));
  r = Cli(WithTables({"pattern-curve", P("scan.sif"), P("cal.xml"), "50", "5", "40", "64", "--save-crv", P("b")}));
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(std::filesystem::exists(P("b.crv")));
  EXPECT_EQ(Cli({"pattern-curve", P("scan.sif"), P("cal.xml"), "5", "5", "104", "64", "--mode", "3"}).code, 2);
}

// Two 6-point lightness curves at x = 0, 20, ..., 100 serve as acquisition and reference. The
// default run must write exactly the bytes AcvBytes(4, ...) builds from CreatePSControlPoints with
// 16 points and no rescale, which is 70 bytes. The out base name gets .acv added.
TEST_F(ChartCli, ToneCurveWritesTheAcvOnlyWhenItCan) {
  CurveSet acq;
  acq.mode = CurveMode::kLightness;
  const float ya[] = {20, 40, 55, 70, 80, 90};
  const float yr[] = {25, 35, 50, 65, 78, 90};
  CurveSet ref = acq;
  for (int i = 0; i <= 5; ++i) {
    acq.curve.push_back({static_cast<float>(i * 20), ya[i]});
    ref.curve.push_back({static_cast<float>(i * 20), yr[i]});
  }
  acq.masstone = 20;
  acq.background = 90;
  ref.masstone = 25;
  ref.background = 90;
  ASSERT_TRUE(WriteCrvFile(P("acq.crv"), acq));
  ASSERT_TRUE(WriteCrvFile(P("ref.crv"), ref));
  auto r = Cli({"tone-curve", P("acq.crv"), P("ref.crv"), "--out", P("tone")});
  ASSERT_EQ(r.code, 0) << r.err;
  const PSControlPointsResult core = CreatePSControlPoints(acq, &ref, 16, false);
  std::ifstream in(P("tone.acv"), std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, AcvBytes(4, core.points));
  EXPECT_EQ(bytes.size(), 70u);
  EXPECT_EQ(Field(r.out, "controlPoints").rfind("[[", 0), 0u);

  // An out name that already has an extension is written as given. Three points with version 2
  // give an 18-byte file.
  r = Cli({"tone-curve", P("acq.crv"), P("ref.crv"), "--points", "3", "--version", "2", "--rescale", "--out",
           P("t3.bin")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(std::filesystem::file_size(P("t3.bin")), 18u);

  // A reference of another mode, or one that cannot be rescaled: an error and no file.
  CurveSet other = ref;
  other.mode = CurveMode::kReflectanceMean;
  ASSERT_TRUE(WriteCrvFile(P("other.crv"), other));
  r = Cli({"tone-curve", P("acq.crv"), P("other.crv"), "--out", P("x")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(kDifferentModesLoadError), std::string::npos);
  // A masstone equal to the background leaves nothing to rescale, so --rescale is refused and no
  // x.acv appears.
  CurveSet flat = ref;
  flat.masstone = flat.background = 50;
  ASSERT_TRUE(WriteCrvFile(P("flat.crv"), flat));
  r = Cli({"tone-curve", P("acq.crv"), P("flat.crv"), "--rescale", "--out", P("x")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(kRescaleRefusedError), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(P("x.acv")));
  // 17 points and version 5 are both usage errors.
  EXPECT_EQ(Cli({"tone-curve", P("acq.crv"), P("ref.crv"), "--points", "17"}).code, 2);
  EXPECT_EQ(Cli({"tone-curve", P("acq.crv"), P("ref.crv"), "--version", "5"}).code, 2);
}

// monotone turns y = 10,8,12 into 8,10,12. For correct, the "--" lets -1 pass as the background
// value instead of an option, and it ends up as the last y. correct without a masstone or
// background is a usage error. For smooth, a zero half-width is a usage error, while repeated x or
// mismatched lengths are refused with 1.
TEST_F(ChartCli, CurveCorrections) {
  auto r = Cli({"curve", "monotone", "--x", "0,50,100", "--y", "10,8,12"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "y"), "[8,10,12]");
  EXPECT_EQ(Field(r.out, "masstone"), "null");
  r = Cli({"curve", "correct", "--x", "0,50,100", "--y", "10,8,12", "--masstone", "9.5", "--background", "--",
           "-1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Field(r.out, "y").find(",-1]"), std::string::npos) << r.out;
  EXPECT_EQ(Cli({"curve", "correct", "--x", "0,50,100", "--y", "10,8,12"}).code, 2);
  EXPECT_EQ(Cli({"curve", "smooth", "--x", "0,50,100", "--y", "10,8,12", "--half-width", "0"}).code, 2);
  EXPECT_EQ(Cli({"curve", "smooth", "--x", "0,50,50", "--y", "10,8,12"}).code, 1);
  EXPECT_EQ(Cli({"curve", "smooth", "--x", "0,50", "--y", "10,8,12"}).code, 1);
}

}  // namespace
}  // namespace orv
