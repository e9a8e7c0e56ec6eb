// The region commands of orvalen-cli, run in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "cli_test_support.h"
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

using test::CliRun;

// Each run starts from the default reflectance limit, as a fresh process would.
CliRun Cli(const std::vector<std::string>& args) {
  CliRun r = test::Cli(args);
  // Resetting after the run, not before, also leaves the limit at its default for the core calls
  // that tests make directly, such as EvaluateRoi below.
  SetReflectanceLimit(kDefaultReflectanceLimit);
  return r;
}

using test::WithTables;

// Writes two scans from the same options, one held in memory and one with onDisk set, so a test
// can check that both storage paths give the same output.
class RoiCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SyntheticScanOptions o;
    o.samples = 64;
    o.lines = 48;
    // 31 bands from 400 nm in 10 nm steps end at 700 nm.
    o.bands = 31;
    o.firstNm = 400.0f;
    o.stepNm = 10.0f;
    file_ = (scratch_.path() / "scan.sif").string();
    // An ASSERT in SetUp stops the test before any case runs on a scan that could not be written.
    ASSERT_EQ(SyntheticScan(o).Write(file_), SifWriteError::kNone);
    // Only onDisk changes between the two writes, so both files describe the same pixels.
    o.onDisk = true;
    diskFile_ = (scratch_.path() / "disk.sif").string();
    ASSERT_EQ(SyntheticScan(o).Write(diskFile_), SifWriteError::kNone);
  }
  ScratchFolder scratch_;
  std::string file_, diskFile_;
};

// Builds the expected JSON from core calls on the same scan and tables, so the command's output
// must match what the core evaluates.
TEST_F(RoiCliTest, ReportsWhatTheCoreEvaluates) {
  const CliRun r = Cli(WithTables({"roi", file_, "--ellipse", "30,20,10,5"}));
  ASSERT_EQ(r.code, 0) << r.err;
  auto image = SpectralImage::Open(file_).image;
  const auto g = RoiGeometryOf(*image);
  // Starting at 30,20 and releasing at 10,5 follows the argument order; the release is up and to
  // the left, so the box is normalised to x0 10, y0 5, x1 30, y1 20, as the expected keys show.
  Roi roi = BeginRoi(g, 30, 20, kRoiEllipse);
  ASSERT_TRUE(ReleaseRoi(roi, g, 10, 5));
  // The same observer, illuminant and display files are loaded so that the colour values agree
  // with the command's.
  ColorimetryTables tables;
  tables.LoadObserverFile(DataFile(kDefaultObserverFileName));
  tables.LoadIlluminantFile(DataFile(kDefaultIlluminantFileName));
  tables.LoadDisplayModel(DataFile(kDisplayFileName));
  RoiStatistics st;
  ASSERT_TRUE(EvaluateRoi(*image, roi, {}, tables, st));
  JsonWriter json;
  json.BeginObject();
  // Shape 3 is the ellipse code, the same ShapeForm the region set files use for kRoiEllipse.
  json.Key("x0").Int(10).Key("y0").Int(5).Key("x1").Int(30).Key("y1").Int(20).Key("shape").Int(3);
  json.Key("maskPixels").Int(static_cast<std::int64_t>(roi.MaskPixels())).Key("n").Int(static_cast<std::int64_t>(st.n));
  json.Key("name").String(RoiRowName(1, "scan.sif", roi, g.mmPerPixelX, g.mmPerPixelY));
  json.Key("mean").FloatArray(st.mean);
  json.Key("L").Float(st.colour.L);
  // Only the text up to L is compared exactly; the fields after it are checked by a key's
  // presence.
  const std::string prefix = json.str();
  EXPECT_EQ(r.out.substr(0, prefix.size()), prefix);
  EXPECT_NE(r.out.find("\"std\":["), std::string::npos);

  // The same region of the file-backed copy reads the same.
  const CliRun d = Cli(WithTables({"roi", diskFile_, "--ellipse", "30,20,10,5"}));
  ASSERT_EQ(d.code, 0) << d.err;
  // From maskPixels on, the two outputs must agree except for the file name in the row name;
  // "scan.sif" and "disk.sif" are both 8 characters long.
  EXPECT_EQ(d.out.substr(d.out.find("\"maskPixels\"")), r.out.substr(r.out.find("\"maskPixels\"")).replace(
      r.out.substr(r.out.find("\"maskPixels\"")).find("scan.sif"), 8, "disk.sif"));
}

TEST_F(RoiCliTest, NullsWhenNothingCountsOrColourIsOff) {
  // Column 0 never counts: in LargeOneShotAtThreeThree the mask holds 144 pixels but n is 132,
  // which is 12 pixels short. So n is 0 here and every statistic is null.
  const CliRun none = Cli(WithTables({"roi", file_, "--rect", "0,0,0,9"}));  // column 0 only
  ASSERT_EQ(none.code, 0) << none.err;
  EXPECT_NE(none.out.find("\"n\":0,"), std::string::npos);
  EXPECT_NE(none.out.find("\"mean\":null,\"L\":null,\"a\":null,\"b\":null,\"x\":null,\"y\":null,\"Y\":null,"
                          "\"rgb\":null,\"std\":null,\"min\":null,\"max\":null}"),
            std::string::npos)
      << none.out;
  // A square of radius 2 covers 5 x 5 = 25 pixels. With --no-colour, L is null and --points yields
  // an empty list.
  const CliRun off = Cli({"roi", file_, "--square", "2", "20,20", "--no-colour", "--points"});
  ASSERT_EQ(off.code, 0) << off.err;
  EXPECT_NE(off.out.find("\"n\":25,"), std::string::npos);
  EXPECT_NE(off.out.find("\"L\":null"), std::string::npos);
  EXPECT_NE(off.out.find("\"points\":[]}"), std::string::npos);
  const CliRun pts = Cli(WithTables({"roi", file_, "--circle", "1", "20,20", "--points"}));
  ASSERT_EQ(pts.code, 0) << pts.err;
  // A 3 x 3 circle keeps all 9 pixels: nine points.
  EXPECT_NE(pts.out.find("\"n\":9,"), std::string::npos);
  // The search starts at "points" so that earlier brackets in the output are not counted; nine
  // points give eight separators.
  std::size_t count = 0;
  // Points are separated by "]],[" (the end of one colour and point, the start of the next).
  for (std::size_t p = pts.out.find("\"points\":"); (p = pts.out.find("]],[", p + 1)) != std::string::npos;) ++count;
  EXPECT_EQ(count, 8u) << pts.out;
}

TEST_F(RoiCliTest, LargeOneShotAtThreeThree) {
  // Radius 8 at 3,3 would reach -5, so the box is held to 0..11: 12 x 12 = 144 mask pixels. Column
  // 0 drops its 12 pixels, giving 132, even with --edge-included.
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
    // The last argument tells the failing case apart in the message.
    EXPECT_EQ(r.code, c.code) << c.args.back();
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_EQ(Cli({"roi", file_, "--auto", "0,0,64,10", "--no-colour"}).err, "Automatic Roi out of bounds!\n");
}

// Binary mode keeps the bytes exactly as written, so the starts_with checks see the real line
// endings.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(RoiCliTest, ManagerOperationsInOrder) {
  const auto set = scratch_.path() / "set";
  const auto clip = scratch_.path() / "clip.txt";
  // Region numbers in arguments count from 1, while the JSON "number" counts from 0: "caption 2"
  // names the shot circle, which is number 1. "copy … 1,3" takes the first rectangle and the
  // ellipse, and "delete 2" removes the circle.
  const CliRun r = Cli({"rois", file_, "draw", "rect", "50,40,20,10", "shot", "circle", "8", "3,3", "draw", "ellipse",
                        "40,30,45,33", "caption", "2", "corner", "save", set.string(), "copy", clip.string(), "1,3",
                        "delete", "2", "draw", "rect", "5,5,6,6", "load", set.string() + ".roi", "paste",
                        clip.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // Regions 1 and 3 survive; 4 is new; loading the saved set brings back only the deleted region (as 5), the
  // clipboard's regions are already there.
  EXPECT_TRUE(r.out.starts_with("{\"counter\":5,\"rois\":[{\"number\":0,\"caption\":\"\"")) << r.out;
  // Shape 2 with left 0, top 0 and width 12 is the circle of radius 8 at 3,3 held to columns
  // 0..11, restored by load under the next free number.
  EXPECT_NE(r.out.find("{\"number\":4,\"caption\":\"corner\",\"shape\":2,\"left\":0,\"top\":0,\"width\":12,"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("\"number\":1,"), std::string::npos);
  const std::string saved = ReadAll(set.string() + ".roi");
  // In a saved file each element is named Roi_ plus the number plus one, and Index carries the
  // number itself.
  EXPECT_TRUE(saved.starts_with("<SAVED_ROIS>\n  <Roi_1 Index=\"0\" LabelCaption=\"\" ShapeForm=\"0\""));
  EXPECT_NE(saved.find("<Roi_2 Index=\"1\" LabelCaption=\"corner\" ShapeForm=\"2\""), std::string::npos);
  const std::string copied = ReadAll(clip);
  // The clipboard keeps the element names of the copied regions, 1 and 3, with no Index attribute,
  // so Roi_2 is absent.
  EXPECT_TRUE(copied.starts_with("<SAVED_ROIS>\n  <Roi_1 LabelCaption"));
  EXPECT_NE(copied.find("<Roi_3 LabelCaption"), std::string::npos);
  EXPECT_EQ(copied.find("Roi_2"), std::string::npos);

  // Clear keeps the counter; text that is not a region set is ignored by paste but refused by load.
  const auto plain = scratch_.Write("plain.txt", "hello");
  // One region is drawn, so the counter is 1. After clear, copy writes an empty list, which leaves
  // an empty file.
  const CliRun c = Cli({"rois", file_, "draw", "rect", "1,1,2,2", "clear", "paste", plain.string(), "copy",
                        clip.string()});
  ASSERT_EQ(c.code, 0) << c.err;
  EXPECT_EQ(c.out, "{\"counter\":1,\"rois\":[]}\n");
  EXPECT_EQ(ReadAll(clip), "");
  const CliRun l = Cli({"rois", file_, "load", plain.string()});
  EXPECT_EQ(l.code, 1);
  EXPECT_EQ(l.err, "Not a ROI set file\n");
  EXPECT_TRUE(l.out.empty());
}

// Code 2 cases: no scan, a circle given as a box, a shot square of radius 5, an unknown operation,
// and a caption with no text. Code 1 cases name regions that do not exist, lie outside the image,
// or come from a broken, missing or invalid set.
TEST_F(RoiCliTest, ManagerRefusals) {
  const auto bad = scratch_.Write("bad.roi", "<SAVED_ROIS><Roi_1 ShapeForm=\"9\"/></SAVED_ROIS>");
  const auto out = scratch_.path() / "never.roi";
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{"rois"}, 2},
      {{"rois", file_, "draw", "circle", "1,1,2,2"}, 2},
      {{"rois", file_, "shot", "square", "5", "1,1"}, 2},
      {{"rois", file_, "frobnicate"}, 2},
      {{"rois", file_, "caption", "1"}, 2},
      {{"rois", file_, "caption", "1", "x"}, 1},
      {{"rois", file_, "draw", "rect", "1,1,2,2", "delete", "2"}, 1},
      {{"rois", file_, "draw", "rect", "64,1,2,2"}, 1},
      {{"rois", file_, "load", bad.string(), "save", out.string()}, 1},
      {{"rois", file_, "paste", bad.string()}, 1},  // a region set, but a broken one
      {{"rois", file_, "load", (scratch_.path() / "missing.roi").string()}, 1},
  };
  for (const Case& c : cases) {
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back() << " " << r.err;
    // Every case here expects a nonzero code, so these checks always run.
    if (c.code != 0) {
      EXPECT_TRUE(r.out.empty());
      EXPECT_FALSE(r.err.empty());
    }
  }
  // The failed load ends the operations before save, so no file is written.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(RoiCliTest, CropWritesTheNewImage) {
  const auto chosen = scratch_.path() / "part.dat";
  // Corners 30,20 and 21,11 give a 10 x 10 box. The output name's extension is replaced by .sif,
  // as the expected path shows.
  const CliRun r = Cli({"crop", file_, "--ellipse", "30,20,21,11", chosen.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto path = scratch_.path() / "part.sif";
  auto image = SpectralImage::Open(file_).image;
  JsonWriter json;
  json.BeginObject().Key("path").String(path.string()).Key("lines").Int(10).Key("samples").Int(10);
  // Width and length in millimetres are the 10 pixels times the source's pitch per sample and per
  // line.
  json.Key("widthMm").Float(10 * image->mmPerSample()).Key("lengthMm").Float(10 * image->mmPerLine()).EndObject();
  EXPECT_EQ(r.out, json.str() + "\n");
  auto cut = SpectralImage::Open(path).image;
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->header().name(), "Cut Image");
  // In memory: a corner outside the ellipse is zero.
  std::vector<float> refl(31);
  bool over = false;
  std::vector<std::uint16_t> raw(31), dark(31), white(31);
  // RawCounts receives the raw, dark and white counts of the pixel being read.
  RawCounts counts{raw, dark, white};
  // Pixel 0,0 is a corner of the box outside the ellipse.
  ASSERT_TRUE(cut->ReadSpectrum(0, 0, refl, over, &counts));
  EXPECT_EQ(raw, std::vector<std::uint16_t>(31, 0));
  ASSERT_TRUE(cut->ReadSpectrum(5, 5, refl, over, &counts));
  EXPECT_NE(raw[3], 0);

  // File-backed: the whole box, corners included.
  const CliRun d = Cli({"crop", diskFile_, "--ellipse", "30,20,21,11", (scratch_.path() / "diskpart").string()});
  ASSERT_EQ(d.code, 0) << d.err;
  auto dcut = SpectralImage::Open(scratch_.path() / "diskpart.sif").image;
  ASSERT_TRUE(dcut);
  ASSERT_TRUE(dcut->ReadSpectrum(0, 0, refl, over, &counts));
  // Here the corner holds counts, unlike the in-memory crop.
  EXPECT_NE(raw[3], 0);

  const auto before = std::filesystem::file_size(file_);
  const std::string sameTarget = (scratch_.path() / "scan.other").string();
  // "scan.other" becomes "scan.sif" once its extension is replaced, the source's own name; the
  // second case names the disk source directly.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"crop", file_, "--rect", "1,1,5,5", sameTarget}, {"crop", diskFile_, "--rect", "1,1,5,5", diskFile_}}) {
    const CliRun same = Cli(args);
    EXPECT_EQ(same.code, 1);
    EXPECT_NE(same.err.find("cannot replace its source"), std::string::npos);
  }
  // The unchanged size shows that the refused crops did not write over the source.
  EXPECT_EQ(std::filesystem::file_size(file_), before);
  // A square region and a missing output path are both argument errors for crop.
  EXPECT_EQ(Cli({"crop", file_, "--square", "1", "5,5", "x.sif"}).code, 2);
  EXPECT_EQ(Cli({"crop", file_, "--rect", "1,1,5,5"}).code, 2);
}

TEST_F(RoiCliTest, WhiteCalibrationWritesTheCoefficients) {
  std::string ref;
  // 61 reference values, one per line, with CRLF endings.
  for (int i = 0; i < 61; ++i) ref += "0.95\r\n";
  const auto refPath = scratch_.Write("refcoeff.ccf", ref);
  const auto out = scratch_.path() / "whitecoeff.ccf";
  const CliRun r = Cli({"white-cal", file_, "--circle", "4", "20,20", "--refcoeff", refPath.string(), "--out",
                        out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("{\"n\":"));
  EXPECT_NE(r.out.find("\"file\":\"" + out.string() + "\"}"), std::string::npos);
  std::ifstream in(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // 61 × 25 = 1525 bytes in the coefficient file.
  EXPECT_EQ(text.size(), 61u * 25);

  // Removing the file lets the existence checks below see only what the failing runs write.
  std::filesystem::remove(out);
  const auto bad = scratch_.Write("bad.ccf", "0.95\nabc\n");
  const CliRun b = Cli({"white-cal", file_, "--circle", "4", "20,20", "--refcoeff", bad.string(), "--out", out.string()});
  EXPECT_EQ(b.code, 1);
  EXPECT_TRUE(b.out.empty());
  EXPECT_FALSE(std::filesystem::exists(out));
  // A region of column 0 counts no pixel, so calibration fails and no file appears.
  const CliRun z = Cli({"white-cal", file_, "--rect", "0,0,0,5", "--refcoeff", refPath.string(), "--out", out.string()});
  EXPECT_EQ(z.code, 1);
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace orv
