// The colour and render commands of orvalen-cli, run in-process.
#include <gtest/gtest.h>
#include <png.h>

#include <limits>
#include <sstream>
#include <vector>

#include "cli_test_support.h"
#include "cli/command.h"
#include "cli/table_files.h"
#include "colour/colorimetry.h"
#include "colour/colour_test_util.h"
#include "colour/reconstruction.h"
#include "colour/resample.h"
#include "common/json_writer.h"
#include "sif/sif_file.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::InstalledTables;
using test::ScratchFolder;

using test::Cli;
using test::CliRun;

using test::WithTables;

// Builds the JSON the colour command prints for a sample: L, a, b, x, y and Y, then rgb as red,
// green, blue, then a newline. Outputs are compared to this string exactly.
std::string SampleJson(const ColourSample& s) {
  JsonWriter json;
  json.BeginObject();
  json.Key("L").Float(s.L);
  json.Key("a").Float(s.a);
  json.Key("b").Float(s.b);
  json.Key("x").Float(s.x);
  json.Key("y").Float(s.y);
  json.Key("Y").Float(s.Y);
  json.Key("rgb").BeginArray().Int(s.colour.red).Int(s.colour.green).Int(s.colour.blue).EndArray();
  json.EndObject();
  return json.str() + "\n";
}

// Pixels of a PNG file as blue, green, red rows; empty when it cannot be read.
std::vector<std::uint8_t> ReadPng(const std::filesystem::path& path, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // The libpng simplified API: begin reads the header. Setting the format to BGR makes finish give
  // three bytes per pixel in that order. A row stride of 0 asks for packed rows.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_BGR;
  // The buffer is sized by PNG_IMAGE_SIZE for the format just chosen.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

class ColourCli : public ::testing::Test {
 protected:
  // Writes a synthetic scan and returns its path. A write error fails the test, but the path is
  // still returned.
  std::string Scan(SyntheticScanOptions o, const std::string& name) {
    const auto path = folder.path() / name;
    EXPECT_EQ(SyntheticScan(o).Write(path), SifWriteError::kNone);
    return path.string();
  }
  ScratchFolder folder;
  ColorimetryTables tables = InstalledTables();
};

TEST_F(ColourCli, ColourOfCountsAndLabPixels) {
  SyntheticScanOptions o;
  o.lines = 20;
  o.samples = 30;
  const std::string counts = Scan(o, "counts.sif");
  o.lab = true;
  const std::string lab = Scan(o, "lab.sif");
  const auto countsImage = SpectralImage::Open(counts).image;
  const auto labImage = SpectralImage::Open(lab).image;
  ASSERT_TRUE(countsImage && labImage);
  // Pairs are (sample, line). (29, 19) is the far corner of the 30 x 20 scan.
  for (auto [s, l] : {std::pair{3, 4}, std::pair{29, 19}, std::pair{15, 2}}) {
    std::vector<float> spectrum(121);
    bool over = false;
    ASSERT_TRUE(countsImage->ReadSpectrum(s, l, spectrum, over));
    CliRun r = Cli(WithTables({"colour", counts, std::to_string(s), std::to_string(l)}));
    EXPECT_EQ(r.code, 0) << r.err;
    // The expected output is the library's sample for the same spectrum, band table and installed
    // tables.
    EXPECT_EQ(r.out, SampleJson(GetLabValueS(spectrum, countsImage->bandTable(), true, tables)));
    EXPECT_EQ(r.err, "");

    LabTriple px;
    ASSERT_TRUE(labImage->ReadLab(s, l, px));
    r = Cli(WithTables({"colour", lab, std::to_string(s), std::to_string(l)}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, SampleJson(GetLabValueLab(px, true, tables)));
  }
}

TEST_F(ColourCli, ColourWithoutInstalledTablesWarnsAndGoesOn) {
  SyntheticScanOptions o;
  o.lines = 2;
  o.samples = 2;
  const std::string counts = Scan(o, "counts.sif");
  // The test program's folder holds no tables: the built-in weights remain and there is no display model.
  const CliRun r = Cli({"colour", counts, "1", "1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find(kObserverNotFoundMessage), std::string::npos);
  EXPECT_NE(r.err.find(kIlluminantNotFoundMessage), std::string::npos);
  EXPECT_NE(r.err.find(kDisplayNotFoundMessage), std::string::npos);
  // With no display model, the colour is black.
  EXPECT_NE(r.out.find("\"rgb\":[0,0,0]"), std::string::npos);
  EXPECT_EQ(r.out.find("\"L\":0,"), std::string::npos);  // L* still comes from the built-in weights
}

TEST_F(ColourCli, ColourErrors) {
  SyntheticScanOptions o;
  o.lines = 2;
  o.samples = 2;
  const std::string counts = Scan(o, "counts.sif");
  o.bands = 20;
  o.firstNm = 420;
  const std::string narrow = Scan(o, "narrow.sif");
  const std::string badObserver = folder.Write("bad.tv", "[x]\n400=0..1\n").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Code 2 marks bad usage or arguments. Code 1 marks failures with the pixel, bands, tables or
  // file. Every error goes to standard error only, and standard output stays empty.
  const Case cases[] = {
      {{"colour", counts, "1"}, 2, "usage: orvalen-cli colour FILE S L"},
      {{"colour", counts, "1", "x"}, 2, "whole numbers"},
      {WithTables({"colour", counts, "2", "0"}), 1, "Pixel (2, 0) is outside the image of 2 samples x 2 lines"},
      {WithTables({"colour", narrow, "0", "0"}), 1, std::string(kTooFewBandsForColourMessage)},
      {{"colour", counts, "0", "0", "--observer", badObserver}, 1, "'0..1' is not a valid floating point value"},
      {{"colour", counts, "0", "0", "--illuminant", (folder.path() / "none.lpd").string()},
       1,
       std::string(cli::kIlluminantUnreadableText)},
      {{"colour", (folder.path() / "none.sif").string(), "0", "0"}, 1, "is not a Spectral Image file!"},
  };
  for (const Case& c : cases) {
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(ColourCli, RenderWritesThePictureWithoutPadding) {
  SyntheticScanOptions o;
  o.lines = 13;
  o.samples = 27;  // padded to 28 in the bitmap, 27 in the picture
  const std::string scan = Scan(o, "scan.sif");
  const auto image = SpectralImage::Open(scan).image;
  ASSERT_TRUE(image);
  struct Case {
    std::vector<std::string> options;
    ColourMode mode;
    BandChoice bands;
  };
  const Case cases[] = {
      {{}, ColourMode::kLab, {}},
      {{"--threads", "3", "--rgb-on-disk", (folder.path() / "rgb").string()}, ColourMode::kLab, {}},
      {{"--mode", "1"}, ColourMode::kWavelengthRgb, {15, 60, 106}},  // the dialog's first choice
      {{"--mode", "1", "--bands", "10,30,50"}, ColourMode::kWavelengthRgb, {10, 30, 50}},
  };
  for (const Case& c : cases) {
    // Every case writes to the same out.png, replacing the last one.
    std::vector<std::string> args = WithTables({"render", scan, (folder.path() / "out.png").string()});
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun r = Cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // Standard error starts with the reconstruction line and has a write line after it. Standard
    // output carries the timing JSON.
    EXPECT_EQ(r.err.rfind("reconstruction: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nwrite: "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"writeSeconds\":"), std::string::npos) << r.out;

    RgbBuffer buffer;
    RgbBufferRequest q;
    q.samples = image->samples();
    q.lines = image->lines();
    ASSERT_TRUE(PrepareRgbBuffer(buffer, q).ok);
    ReconstructionSettings settings;
    settings.mode = c.mode;
    settings.bands = c.bands;
    // The expected pixels come from reconstructing into a fresh buffer with the same mode and
    // bands.
    ASSERT_EQ(ReconstructRgb(*image, tables, buffer, settings).status, ReconstructionStatus::kCompleted);

    int width = 0, height = 0;
    const std::vector<std::uint8_t> png = ReadPng(folder.path() / "out.png", width, height);
    ASSERT_EQ(width, 27);
    ASSERT_EQ(height, 13);
    for (int l = 0; l < 13; ++l)
      for (int s = 0; s < 27 * 3; ++s) ASSERT_EQ(png[l * 27 * 3 + s], buffer.memory()[l * 28 * 3 + s]) << l << " " << s;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "rgb"));  // the disk buffer is gone
}

TEST_F(ColourCli, RenderErrors) {
  SyntheticScanOptions o;
  o.lines = 3;
  o.samples = 3;
  const std::string scan = Scan(o, "scan.sif");
  const std::string png = (folder.path() / "out.png").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // The first five cases fail option checks with code 2. Band 121 lies outside bands 0 to 120, and
  // the folder does not exist; both give code 1.
  const Case cases[] = {
      {{"render", scan}, 2, "usage: orvalen-cli render"},
      {{"render", scan, png, "--mode", "2"}, 2, "--mode"},
      {{"render", scan, png, "--bands", "1,2"}, 2, "--bands"},
      {{"render", scan, png, "--bands", "1,2,x"}, 2, "--bands"},
      {{"render", scan, png, "--threads", "0"}, 2, "--threads"},
      {WithTables({"render", scan, png, "--mode", "1", "--bands", "1,2,121"}), 1,
       "Band 121 is outside the image's 121 bands."},
      {WithTables({"render", scan, (folder.path() / "no" / "such" / "out.png").string()}), 1, "Cannot write"},
  };
  for (const Case& c : cases) {
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // No case leaves out.png behind, not even those that got past the option checks.
  EXPECT_FALSE(std::filesystem::exists(png));
}

// A file whose band table the spline cannot take: the colour command, the render command and the
// reconstruction all say which band, in the same words, and no picture is written.
TEST_F(ColourCli, BadWavelengthTableIsNamedNotPassedToTheSpline) {
  SyntheticScanOptions o;
  o.lines = 2;
  o.samples = 3;
  o.bands = 41;
  o.firstNm = 380;
  o.stepNm = 10;
  const auto good = SpectralImage::Open(Scan(o, "good.sif")).image;
  ASSERT_TRUE(good);
  struct Case {
    const char* what;
    int band;
    float wavelength;
    std::string message;
  };
  // Setting band 12 to 490 repeats band 11, since 380 + 11 * 10 = 490.
  const Case cases[] = {
      {"repeat", 12, 490.0f, std::string(kSplineRejectedPrefix) + "bands 11 and 12 have the same wavelength (490 nm)."},
      {"NaN", 20, std::numeric_limits<float>::quiet_NaN(),
       std::string(kSplineRejectedPrefix) + "the wavelength of band 20 is not a number (NAN)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPixelForReflect table = good->bandTable();
    table[c.band].wavelength = c.wavelength;
    // Every value is 600, two bytes each. They are written with the good file's header and
    // references but with the altered band table.
    std::vector<std::uint16_t> data(static_cast<std::size_t>(o.lines) * o.samples * o.bands, 600);
    const auto path = folder.path() / "bad.sif";
    ASSERT_EQ(WriteSif16(path, good->header(), table, good->whiteCoeff(), good->darkRef(), good->whiteRef(),
                         std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size() * 2)),
              SifWriteError::kNone);

    CliRun r = Cli(WithTables({"colour", path.string(), "1", "1"}));
    EXPECT_EQ(r.code, 1);
    // The colour command prints exactly the message and a newline.
    EXPECT_EQ(r.err, c.message + "\n");
    const auto png = folder.path() / "bad.png";
    r = Cli(WithTables({"render", path.string(), png.string()}));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(png));

    const auto image = SpectralImage::Open(path).image;
    ASSERT_TRUE(image);
    RgbBuffer buffer;
    RgbBufferRequest q;
    q.samples = image->samples();
    q.lines = image->lines();
    ASSERT_TRUE(PrepareRgbBuffer(buffer, q).ok);
    // Default reconstruction settings are used here.
    const ReconstructionResult result = ReconstructRgb(*image, tables, buffer, {});
    EXPECT_EQ(result.status, ReconstructionStatus::kFailed);
    EXPECT_EQ(result.message, c.message);
  }
}

}  // namespace
}  // namespace orv
