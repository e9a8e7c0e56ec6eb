// The analysis commands of orvalen-cli: lab3d and line-profile, run in-process.
#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "colour/colour_test_util.h"
#include "common/json_writer.h"
#include "image/acquisition_analysis.h"
#include "image/lab_graph.h"
#include "image/lab_sif_util.h"
#include "sif/reflectance.h"
#include "sif/sif_test_util.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::CliRun;
using test::Field;
using test::WithTables;

// Runs the command in-process, then puts the reflectance limit back to its default, so a limit set
// by one run does not carry into the next.
CliRun Cli(const std::vector<std::string>& args) {
  CliRun r = test::Cli(args);
  SetReflectanceLimit(kDefaultReflectanceLimit);
  return r;
}

class AnalysisCliTest : public ::testing::Test {
 protected:
  // Three inputs share one scratch folder: a 48 x 30 x 31 scan held in memory, the same scan
  // written file-backed, and an L*a*b* file of 20 lines by 30 samples.
  void SetUp() override {
    SyntheticScanOptions o;
    o.samples = 48;
    o.lines = 30;
    o.bands = 31;
    o.stepNm = 10.0f;
    file_ = (scratch_.path() / "scan.sif").string();
    ASSERT_EQ(SyntheticScan(o).Write(file_), SifWriteError::kNone);
    o.onDisk = true;
    diskFile_ = (scratch_.path() / "disk.sif").string();
    ASSERT_EQ(SyntheticScan(o).Write(diskFile_), SifWriteError::kNone);
    labFile_ = (scratch_.path() / "lab.sif").string();
    test::WriteBytes(labFile_, test::LabSifBytes({.lines = 20, .samples = 30}));
  }
  test::ScratchFolder scratch_;
  std::string file_, diskFile_, labFile_;
};

// What the window would draw, from the core: the command must say exactly this.
std::string ExpectedLab3d(const std::string& file, const Roi& roi, int az, int el, int w, int h) {
  auto image = SpectralImage::Open(file).image;
  const ColorimetryTables tables = test::InstalledTables();
  RoiEvaluationOptions options;
  options.points = true;
  RoiStatistics st;
  // points = true makes EvaluateRoi keep the points of the region, and these are projected onto
  // the w x h view below.
  EXPECT_TRUE(EvaluateRoi(*image, roi, options, tables, st));
  const LabView v = MakeLabView(w, h, az, el);
  JsonWriter json;
  json.BeginObject();
  json.Key("title").String(LabGraphTitle(1, std::filesystem::path(file).filename().string()));
  json.Key("points").BeginArray();
  for (const RoiPoint& p : st.points) {
    const LabScreenPoint s = ProjectLabPoint(v, p.a, p.b, p.z);
    // Each point is written as [x, y, colour] in screen coordinates; the keys follow the order
    // title, points, axes, table, and the command's output must match byte for byte, trailing
    // newline included.
    json.BeginArray().Int(s.x).Int(s.y).Int(LabPointColour(p.colour)).EndArray();
  }
  json.EndArray();
  json.Key("axes").BeginArray();
  for (const LabScreenAxis& a : ProjectLabAxes(v))
    json.BeginArray().String(a.name).Int(a.from.x).Int(a.from.y).Int(a.to.x).Int(a.to.y).EndArray();
  json.EndArray();
  json.Key("table").BeginArray();
  for (const auto& row : MakeLabGraphTable(std::filesystem::path(file).filename().string(), roi, st,
                                           image->bandTable(), image->isLab())) {
    json.BeginArray();
    for (const auto& cell : row) json.String(cell);
    json.EndArray();
  }
  json.EndArray();
  json.EndObject();
  return json.str() + "\n";
}

TEST_F(AnalysisCliTest, Lab3dIsTheWindowsPicture) {
  auto image = SpectralImage::Open(file_).image;
  const auto g = RoiGeometryOf(*image);
  // The ROI built here from (20, 15) and (5, 3) is the one the expected output is made from for
  // --ellipse 20,15,5,3.
  Roi roi = BeginRoi(g, 20, 15, kRoiEllipse);
  ASSERT_TRUE(ReleaseRoi(roi, g, 5, 3));
  // Two views are checked: azimuth 0 with elevation 90, and an oblique one at 35, 20.
  for (auto [az, el] : {std::pair{0, 90}, {35, 20}}) {
    const CliRun r = Cli(WithTables({"lab3d", file_, "--ellipse", "20,15,5,3", "--view",
                                     std::to_string(az) + "," + std::to_string(el), "--area", "282,232"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, ExpectedLab3d(file_, roi, az, el, 282, 232));
  }
  // The file-backed copy draws the same cloud.
  const CliRun m = Cli(WithTables({"lab3d", file_, "--rect", "0,0,10,10", "--view", "10,10", "--area", "200,200"}));
  const CliRun d = Cli(WithTables({"lab3d", diskFile_, "--rect", "0,0,10,10", "--view", "10,10", "--area", "200,200"}));
  ASSERT_EQ(m.code, 0);
  EXPECT_EQ(Field(m.out, "points"), Field(d.out, "points"));
  // Column 0 never counts: 11 x 11 less the first column.
  const std::string points = Field(m.out, "points");
  // Counting '[' finds one per point plus one for the outer array, hence the minus one.
  EXPECT_EQ(std::count(points.begin(), points.end(), '[') - 1, 110);

  // An L*a*b* image: the cloud and the L*a*b* rows, no reflectance rows.
  const CliRun lab = Cli(WithTables({"lab3d", labFile_, "--square", "2", "5,5", "--view", "0,90", "--area", "150,150"}));
  ASSERT_EQ(lab.code, 0) << lab.err;
  // The table's last row is the lambda and reflectance heading with its data cells left empty.
  EXPECT_NE(Field(lab.out, "table").find("[\"lambda\",\"reflectance\",\"\",\"\",\"\"]]"), std::string::npos);
}

TEST_F(AnalysisCliTest, Lab3dRefusesAndRejects) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // Exit code 2 marks a bad or missing option: elevation 91, azimuth -1, zero width, no --area, no
  // --view or no shape. Exit code 1 marks a region where no pixel counts, either column 0 only or
  // a region beyond the 48 samples.
  const Case cases[] = {
      {{"--rect", "1,1,3,3", "--view", "0,91", "--area", "100,100"}, 2},
      {{"--rect", "1,1,3,3", "--view", "-1,0", "--area", "100,100"}, 2},
      {{"--rect", "1,1,3,3", "--view", "0,0", "--area", "0,100"}, 2},
      {{"--rect", "1,1,3,3", "--view", "0,0"}, 2},
      {{"--rect", "1,1,3,3", "--area", "10,10"}, 2},
      {{"--view", "0,0", "--area", "10,10"}, 2},
      // Only column 0: nothing counts, no graph.
      {{"--rect", "0,0,0,5", "--view", "0,0", "--area", "100,100"}, 1},
      {{"--rect", "60,0,61,5", "--view", "0,0", "--area", "100,100"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"lab3d", file_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun r = Cli(WithTables(args));
    EXPECT_EQ(r.code, c.code) << r.err;
    // Every failure prints nothing on stdout and a message on stderr.
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
}

TEST_F(AnalysisCliTest, LineProfileMatchesTheCoreInMemoryAndFromFile) {
  for (const std::string& f : {file_, diskFile_}) {
    // The arguments 7 and 12 are the line and the band, as in ReadLineProfile(image, 7, 12) below.
    const CliRun r = Cli({"line-profile", f, "7", "12"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto image = SpectralImage::Open(f).image;
    LineProfile p;
    ASSERT_TRUE(ReadLineProfile(*image, 7, 12, p));
    JsonWriter json;
    json.BeginObject();
    json.Key("white").IntArray<std::uint16_t>(p.white);
    json.Key("dark").IntArray<std::uint16_t>(p.dark);
    json.Key("sample").IntArray<std::uint16_t>(p.sample);
    json.Key("reflectance").BeginArray();
    for (double v : p.reflectance) json.Double(v);
    json.EndArray();
    json.EndObject();
    // The output is one JSON object with the keys white, dark, sample and reflectance in that
    // order, followed by a newline.
    EXPECT_EQ(r.out, json.str() + "\n");
  }
  EXPECT_EQ(Field(Cli({"line-profile", file_, "7", "12"}).out, "sample"),
            Field(Cli({"line-profile", diskFile_, "7", "12"}).out, "sample"));
}

TEST_F(AnalysisCliTest, LineProfileRefusesAndRejects) {
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"line-profile", file_, "30", "0"}, 1},
      {{"line-profile", file_, "0", "31"}, 1},
      {{"line-profile", file_, "-1", "0"}, 1},
      {{"line-profile", labFile_, "0", "0"}, 1},
      {{"line-profile", (scratch_.path() / "missing.sif").string(), "0", "0"}, 1},
      {{"line-profile", file_, "x", "0"}, 2},
      {{"line-profile", file_, "0"}, 2},
  };
  for (const auto& [args, code] : cases) {
    const CliRun r = Cli(args);
    EXPECT_EQ(r.code, code) << args[2];
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
  // The L*a*b* refusal reaches stderr unchanged, followed by a single newline.
  EXPECT_EQ(Cli({"line-profile", labFile_, "0", "0"}).err, std::string(kLineProfileLabRefused) + "\n");
}

}  // namespace
}  // namespace orv
