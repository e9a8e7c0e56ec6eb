// The region commands of orvalen-cli, run in-process.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cli/command.h"
#include "colour/colour_test_util.h"
#include "common/json_writer.h"
#include "image/roi_statistics.h"
#include "sif/reflectance.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::DataFile;
using test::ScratchFolder;

struct CliRun {
  int code = 0;
  std::string out, err;
};

CliRun Cli(std::vector<std::string> args) {
  std::ostringstream out, err;
  CliRun r;
  r.code = cli::RunCli(args, out, err);
  r.out = out.str();
  r.err = err.str();
  SetReflectanceLimit(kDefaultReflectanceLimit);
  return r;
}

std::vector<std::string> WithTables(std::vector<std::string> args) {
  args.insert(args.end(),
              {"--observer", DataFile(kDefaultObserverFileName).string(), "--illuminant",
               DataFile(kDefaultIlluminantFileName).string(), "--display", DataFile(kDisplayFileName).string()});
  return args;
}

class RoiCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SyntheticScanOptions o;
    o.samples = 64;
    o.lines = 48;
    o.bands = 31;
    o.firstNm = 400.0f;
    o.stepNm = 10.0f;
    file_ = (scratch_.path() / "scan.sif").string();
    ASSERT_EQ(SyntheticScan(o).Write(file_), SifWriteError::kNone);
    o.onDisk = true;
    diskFile_ = (scratch_.path() / "disk.sif").string();
    ASSERT_EQ(SyntheticScan(o).Write(diskFile_), SifWriteError::kNone);
  }
  ScratchFolder scratch_;
  std::string file_, diskFile_;
};

TEST_F(RoiCliTest, ReportsWhatTheCoreEvaluates) {
  const CliRun r = Cli(WithTables({"roi", file_, "--ellipse", "30,20,10,5"}));
  ASSERT_EQ(r.code, 0) << r.err;
  auto image = SpectralImage::Open(file_).image;
  const auto g = RoiGeometryOf(*image);
  Roi roi = BeginRoi(g, 30, 20, kRoiEllipse);
  ASSERT_TRUE(ReleaseRoi(roi, g, 10, 5));
  ColorimetryTables tables;
  tables.LoadObserverFile(DataFile(kDefaultObserverFileName));
  tables.LoadIlluminantFile(DataFile(kDefaultIlluminantFileName));
  tables.LoadDisplayModel(DataFile(kDisplayFileName));
  RoiStatistics st;
  ASSERT_TRUE(EvaluateRoi(*image, roi, {}, tables, st));
  JsonWriter json;
  json.BeginObject();
  json.Key("x0").Int(10).Key("y0").Int(5).Key("x1").Int(30).Key("y1").Int(20).Key("shape").Int(3);
  json.Key("maskPixels").Int(static_cast<std::int64_t>(roi.MaskPixels())).Key("n").Int(static_cast<std::int64_t>(st.n));
  json.Key("name").String(RoiRowName(1, "scan.sif", roi, g.mmPerPixelX, g.mmPerPixelY));
  json.Key("mean").FloatArray(st.mean);
  json.Key("L").Float(st.colour.L);
  const std::string prefix = json.str();
  EXPECT_EQ(r.out.substr(0, prefix.size()), prefix);
  EXPECT_NE(r.out.find("\"std\":["), std::string::npos);

  // The same region of the file-backed copy reads the same.
  const CliRun d = Cli(WithTables({"roi", diskFile_, "--ellipse", "30,20,10,5"}));
  ASSERT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(d.out.substr(d.out.find("\"maskPixels\"")), r.out.substr(r.out.find("\"maskPixels\"")).replace(
      r.out.substr(r.out.find("\"maskPixels\"")).find("scan.sif"), 8, "disk.sif"));
}

TEST_F(RoiCliTest, NullsWhenNothingCountsOrColourIsOff) {
  const CliRun none = Cli(WithTables({"roi", file_, "--rect", "0,0,0,9"}));  // column 0 only
  ASSERT_EQ(none.code, 0) << none.err;
  EXPECT_NE(none.out.find("\"n\":0,"), std::string::npos);
  EXPECT_NE(none.out.find("\"mean\":null,\"L\":null,\"a\":null,\"b\":null,\"x\":null,\"y\":null,\"Y\":null,"
                          "\"rgb\":null,\"std\":null,\"min\":null,\"max\":null}"),
            std::string::npos)
      << none.out;
  const CliRun off = Cli({"roi", file_, "--square", "2", "20,20", "--no-colour", "--points"});
  ASSERT_EQ(off.code, 0) << off.err;
  EXPECT_NE(off.out.find("\"n\":25,"), std::string::npos);
  EXPECT_NE(off.out.find("\"L\":null"), std::string::npos);
  EXPECT_NE(off.out.find("\"points\":[]}"), std::string::npos);
  const CliRun pts = Cli(WithTables({"roi", file_, "--circle", "1", "20,20", "--points"}));
  ASSERT_EQ(pts.code, 0) << pts.err;
  // A 3 x 3 circle keeps all 9 pixels: nine points.
  EXPECT_NE(pts.out.find("\"n\":9,"), std::string::npos);
  std::size_t count = 0;
  // Points are separated by "]],[" (the end of one colour and point, the start of the next).
  for (std::size_t p = pts.out.find("\"points\":"); (p = pts.out.find("]],[", p + 1)) != std::string::npos;) ++count;
  EXPECT_EQ(count, 8u) << pts.out;
}

TEST_F(RoiCliTest, LargeOneShotAtThreeThree) {
  const CliRun r = Cli({"roi", file_, "--square", "8", "3,3", "--no-colour", "--edge-included"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 70), "{\"x0\":0,\"y0\":0,\"x1\":11,\"y1\":11,\"shape\":0,\"maskPixels\":144,\"n\":132,\"nam");
}

TEST_F(RoiCliTest, RefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{"roi", file_}, 2},
      {{"roi", file_, "--rect", "1,2,3"}, 2},
      {{"roi", file_, "--rect", "1,2,3,4,5"}, 2},
      {{"roi", file_, "--rect", "1,2,3,x"}, 2},
      {{"roi", file_, "--rect", "1,2,3,4", "--ellipse", "1,2,3,4"}, 2},
      {{"roi", file_, "--square", "3", "5,5"}, 2},
      {{"roi", file_, "--square", "8"}, 2},
      {{"roi", file_, "--rect", "1,2,3,4", "--reflectance-limit", "abc"}, 2},
      {{"roi", file_, "--rect", "64,2,3,4", "--no-colour"}, 1},
      {{"roi", file_, "--rect", "-1,2,3,4", "--no-colour"}, 1},
      {{"roi", file_, "--square", "1", "0,48", "--no-colour"}, 1},
      {{"roi", file_, "--auto", "0,0,64,10", "--no-colour"}, 1},
      {{"roi", file_ + ".missing", "--rect", "1,2,3,4", "--no-colour"}, 1},
  };
  for (const Case& c : cases) {
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back();
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_EQ(Cli({"roi", file_, "--auto", "0,0,64,10", "--no-colour"}).err, "Automatic Roi out of bounds!\n");
}

}  // namespace
}  // namespace orv
