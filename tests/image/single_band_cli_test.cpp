// The single-wavelength commands of orvalen-cli, run in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_test_support.h"
#include "colour/colour_test_util.h"
#include "image/export_bitmap.h"
#include "image/lab_sif_util.h"
#include "image/single_band.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::Cli;
using test::CliRun;
using test::Field;
using test::ScratchFolder;

// Reads a whole file as bytes; a missing file gives an empty vector.
std::vector<std::uint8_t> Bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class BandCliTest : public ::testing::Test {
 protected:
  // A 21 x 9 scan with 31 bands at 400, 410, ... 700 nm, written to disk and opened again as the
  // reference for what the core makes.
  void SetUp() override {
    SyntheticScanOptions o;
    o.samples = 21;
    o.lines = 9;
    o.bands = 31;
    o.firstNm = 400.0f;
    o.stepNm = 10.0f;
    o.onDisk = true;
    file_ = scratch_.path() / "scan.sif";
    ASSERT_EQ(SyntheticScan(o).Write(file_), SifWriteError::kNone);
    image_ = SpectralImage::Open(file_).image;
    ASSERT_TRUE(image_);
  }
  ScratchFolder scratch_;
  std::filesystem::path file_;
  std::unique_ptr<SpectralImage> image_;
};

// Each case runs the band command, then rebuilds the expected output with ExtractBand, RenderBand
// and the encoders, so the command must write exactly those bytes.
TEST_F(BandCliTest, WritesWhatTheCoreMakes) {
  struct Case {
    int band;
    const char* out;
    bool colour, normalize;
    const char* weights;
  } cases[] = {
      {10, "a.swf", false, false, "[255,255,255]"}, {15, "b.bmp", true, false, "[0,255,0]"},
      {8, "c.bmp", true, true, "[178,76,0]"},      {30, "d.BMP", true, true, "[0,0,127]"},
  };
  // Weights print as blue, green, red. Band 10 (500 nm) without --colour is white, band 15 (550
  // nm) is green, band 8 (480 nm) is [178,76,0] and band 30 (700 nm) is [0,0,127]. The ".BMP" case
  // shows the extension is matched regardless of case.
  for (const Case& c : cases) {
    const auto out = scratch_.path() / c.out;
    std::vector<std::string> args{"band", file_.string(), std::to_string(c.band), out.string()};
    if (c.colour) args.push_back("--colour");
    if (c.normalize) args.push_back("--normalize");
    const CliRun r = Cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Field(r.out, "weights"), c.weights) << c.band;
    const auto band = ExtractBand(*image_, c.band);
    ASSERT_TRUE(band);
    EXPECT_EQ(Field(r.out, "name"), "\"" + SingleBandHeaderName(image_->header().name(), band->wavelength) + "\"");
    const auto picture = RenderBand(*band, WeightsFor(band->wavelength, c.colour), c.normalize);
    // A .swf output is the text table; a .bmp is the rendered picture, 24 wide for 21 samples.
    if (std::string_view(c.out).ends_with(".swf")) {
      const std::string text = SingleWaveText(*band);
      EXPECT_EQ(Bytes(out), std::vector<std::uint8_t>(text.begin(), text.end()));
    } else {
      EXPECT_EQ(picture.width, 24);
      EXPECT_EQ(Bytes(out), *EncodeBmp24(picture.pixels, picture.width, picture.height, picture.width * 3));
    }
  }
}

TEST_F(BandCliTest, BitmapsWrittenAndSkipped) {
  const auto chosen = scratch_.path() / "g.bmp";
  // Bands 3 and 1 give g430 and g410, the chosen stem plus the wavelength. The written list comes
  // in ascending band order.
  CliRun r = Cli({"band-bitmaps", file_.string(), chosen.string(), "3,1"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto g410 = (scratch_.path() / "g410.bmp").string(), g430 = (scratch_.path() / "g430.bmp").string();
  EXPECT_EQ(Field(r.out, "written"), "[\"" + g410 + "\",\"" + g430 + "\"]");
  EXPECT_EQ(Field(r.out, "skipped"), "[]");
  EXPECT_EQ(Bytes(g410), *EncodeBandBitmap(*ExtractBand(*image_, 1)));
  // Replaces g430, so the --no-overwrite run must skip band 3 and report it while still writing
  // band 4.
  std::ofstream(g430) << "old";
  r = Cli({"band-bitmaps", file_.string(), chosen.string(), "3,4", "--no-overwrite"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "skipped"), "[3]");
  EXPECT_EQ(Bytes(g430), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  // Without the flag, the old g430 is replaced.
  r = Cli({"band-bitmaps", file_.string(), chosen.string(), "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Bytes(g430), *EncodeBandBitmap(*ExtractBand(*image_, 3)));
}

TEST_F(BandCliTest, RefusalsWriteNothing) {
  const auto lab = scratch_.path() / "lab.sif";
  const auto labBytes = test::LabSifBytes({.lines = 3, .samples = 4});
  std::ofstream(lab, std::ios::binary).write(reinterpret_cast<const char*>(labBytes.data()), labBytes.size());
  const std::string f = file_.string(), o = (scratch_.path() / "o.swf").string(),
                    b = (scratch_.path() / "o.bmp").string();
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"band", f, "x", o}, 2},
      {{"band", f, "1", (scratch_.path() / "o.txt").string()}, 2},
      {{"band", f, "1"}, 2},
      {{"band", f, "31", o}, 1},
      {{"band", f, "-1", b}, 1},
      {{"band", lab.string(), "0", o}, 1},
      {{"band", (scratch_.path() / "none.sif").string(), "0", o}, 1},
      {{"band", f, "1", (scratch_.path() / "no" / "o.swf").string()}, 1},
      {{"band-bitmaps", f, b, "1,,2"}, 2},
      {{"band-bitmaps", f, b, ""}, 2},
      {{"band-bitmaps", f, b}, 2},
      {{"band-bitmaps", f, b, "1,40"}, 1},
      {{"band-bitmaps", lab.string(), b, "0"}, 1},
  };
  // Exit 2 is for arguments that do not parse: a band that is not a number, an output neither .swf
  // nor .bmp, a missing argument, or an empty list or list entry. Exit 1 is for valid arguments
  // that fail: band 31 or -1 of 31, band 40, a Lab file, a missing input, or a missing output
  // folder.
  for (const Case& c : cases) {
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[2] << " " << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.empty());
  }
  // The Lab refusal prints the shared kSingleBandLabRefused text.
  EXPECT_NE(Cli({"band", lab.string(), "0", o}).err.find(kSingleBandLabRefused), std::string::npos);
  // Only the two .sif inputs are left afterwards, so no refused command wrote a file.
  for (const auto& e : std::filesystem::directory_iterator(scratch_.path()))
    EXPECT_TRUE(e.path().extension() == ".sif") << e.path();
}

}  // namespace
}  // namespace orv
