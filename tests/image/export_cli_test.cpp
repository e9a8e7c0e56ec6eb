/*
 * Runs the export command through the test command-line runner on two scans written in SetUp, a
 * 31-band spectral scan and an L*a*b* scan of the same size. Each test checks what a format
 * prints, which files it leaves and which exit code it returns. A successful export prints one
 * JSON object naming the format and its files, which Result builds for comparison. Refusals and
 * write failures exit with 1 and an error line, and argument errors exit with 2. The bitmap is
 * compared pixel by pixel with the RGB TIFF read back through libtiff, and the TIFF tags are
 * checked as the external tiffdump tool lists them.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "cli_test_support.h"
#include "cli/command.h"
#include "colour/colorimetry.h"
#include "common/json_writer.h"
#include "common/le_io.h"
#include "export_test_util.h"
#include "image/export_envi.h"

namespace orv {
namespace {

using test::ReadBytes;
using test::SmallScan;
using test::TempFolder;

using test::Cli;
using test::CliRun;


using test::WithTables;

// Builds the exact standard output of a successful export: an object with the format name and the
// files array in the given order, followed by a line break.
std::string Result(const char* format, const std::vector<std::filesystem::path>& files) {
  JsonWriter json;
  json.BeginObject();
  json.Key("format").String(format);
  json.Key("files").BeginArray();
  for (const auto& f : files) json.String(f.string());
  json.EndArray();
  json.EndObject();
  return json.str() + "\n";
}

// RGB rows of a TIFF, top-down.
std::vector<std::uint8_t> TiffPixels(const std::filesystem::path& path) {
  std::vector<std::uint8_t> px;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  // A file that cannot be opened yields an empty vector.
  if (!t) return px;
  std::uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  // Assumes three 8-bit samples per pixel stored contiguously, so a 9 by 7 image gives 189 bytes
  // and line l starts at byte 27 * l.
  px.resize(std::size_t{w} * h * 3);
  for (std::uint32_t l = 0; l < h; ++l) TIFFReadScanline(t, px.data() + std::size_t{w} * 3 * l, l, 0);
  TIFFClose(t);
  return px;
}

// Writes two scans into a fresh temporary folder before each test. The same options are reused
// with lab set, so both images share their size and band layout.
class ExportCli : public ::testing::Test {
 protected:
  void SetUp() override {
    SyntheticScanOptions o = SmallScan();
    // 31 bands at 10 nm steps, the layout the TIFF tests use to cover the colour range.
    o.bands = 31;
    o.stepNm = 10.0f;
    ASSERT_EQ(SyntheticScan(o).Write(scan_), SifWriteError::kNone);
    o.lab = true;
    ASSERT_EQ(SyntheticScan(o).Write(lab_), SifWriteError::kNone);
  }
  // dir_ must be declared before scan_ and lab_, because members initialise in declaration order
  // and both paths are built from it.
  TempFolder dir_;
  std::filesystem::path scan_ = dir_ / "scan.sif";
  std::filesystem::path lab_ = dir_ / "lab.sif";
};

TEST_F(ExportCli, EveryFormatUnderItsNames) {
  const auto out = dir_ / "o.x";
  struct Case {
    const char* format;
    std::vector<std::string> options;
    std::vector<std::filesystem::path> files;
  };
  // The three TIFF kinds write o.tif one after another without --overwrite. envi-reflectance needs
  // the flag because the envi case just before it left the data file o.
  const Case cases[] = {
      {"sif", {}, {dir_ / "o.sif"}},
      {"sif", {"--keep-extension"}, {dir_ / "o.x"}},
      {"bmp", {}, {dir_ / "o.bmp"}},
      {"tif-rgb", {}, {dir_ / "o.tif"}},
      {"tif-lab", {}, {dir_ / "o.tif"}},
      {"tif-lab-bcorrect", {}, {dir_ / "o.tif"}},
      {"envi", {}, {dir_ / "o", dir_ / "o.hdr"}},
      {"envi-reflectance", {"--overwrite"}, {dir_ / "o", dir_ / "o.hdr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::string> args = WithTables({"export", scan_.string(), out.string(), "--format", c.format});
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun r = Cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, Result(c.format, c.files));
    for (const auto& f : c.files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
  }
  // The SIF copies read back as the image they came from.
  EXPECT_EQ(ReadBytes(dir_ / "o.sif"), ReadBytes(scan_));
  // o.x is the --keep-extension copy, which must also match the input byte for byte.
  EXPECT_EQ(ReadBytes(dir_ / "o.x"), ReadBytes(scan_));
  // Running info on the copy with exit code 0 shows that it parses as a SIF file.
  EXPECT_EQ(Cli({"info", (dir_ / "o.sif").string()}).code, 0);
}

// The bitmap is the picture at 1:1: the display colours of the RGB TIFF, rows bottom-up and padded.
TEST_F(ExportCli, BitmapIsThePictureAtFullSize) {
  // Both exports use the stem p, so the bitmap and the TIFF come from the same scan and differ
  // only in their extensions.
  ASSERT_EQ(Cli(WithTables({"export", scan_.string(), (dir_ / "p").string(), "--format", "bmp"})).code, 0);
  ASSERT_EQ(Cli(WithTables({"export", scan_.string(), (dir_ / "p").string(), "--format", "tif-rgb"})).code, 0);
  const auto bmp = ReadBytes(dir_ / "p.bmp");
  const auto rgb = TiffPixels(dir_ / "p.tif");
  // The scan is 9 samples by 7 lines. A row of 9 * 3 = 27 bytes pads to 28, so the file is 54 + 28
  // * 7 = 250 bytes.
  const int S = 9, L = 7, row = 28;  // 27 bytes padded to 28
  ASSERT_EQ(bmp.size(), 54u + row * L);
  const std::span<const std::uint8_t> b(bmp);
  EXPECT_EQ(GetLE<std::int32_t>(b, 18), S);
  EXPECT_EQ(GetLE<std::int32_t>(b, 22), L);
  EXPECT_EQ(GetLE<std::uint16_t>(b, 28), 24);
  std::size_t differing = 0;
  for (int l = 0; l < L; ++l)
    for (int s = 0; s < S; ++s) {
      // Picture line l is stored at bitmap row L - 1 - l, and each pixel is stored blue, green,
      // red, which is why p[0] is compared with t[2].
      const std::uint8_t* p = bmp.data() + 54 + (L - 1 - l) * row + 3 * s;
      const std::uint8_t* t = rgb.data() + (l * S + s) * 3;
      differing += p[0] != t[2] || p[1] != t[1] || p[2] != t[0];
    }
  EXPECT_EQ(differing, 0u);
}

// Tags as another reader lists them: exactly the tabled ones and the strip tables libtiff adds.
TEST_F(ExportCli, TiffTagsAsTiffdumpListsThem) {
  // Skipped when the shell cannot find tiffdump.
  if (std::system("command -v tiffdump >/dev/null 2>&1") != 0) GTEST_SKIP() << "tiffdump is not installed";
  for (const char* format : {"tif-rgb", "tif-lab"}) {
    SCOPED_TRACE(format);
    const auto out = dir_ / (std::string(format) + ".tif");
    ASSERT_EQ(Cli(WithTables({"export", scan_.string(), out.string(), "--format", format})).code, 0);
    FILE* pipe = ::popen(("tiffdump '" + out.string() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
    std::set<int> tags;
    std::istringstream lines(text);
    // A tag line such as "Photometric (262) SHORT (3) 1<2>" yields the number between the first "
    // (" and the first ") ", here 262. Lines naming Directory or Magic are header lines and are
    // left out.
    for (std::string line; std::getline(lines, line);) {
      const auto open = line.find(" (");
      const auto close = line.find(") ");
      if (open != std::string::npos && close != std::string::npos && line.find("Directory") == std::string::npos &&
          line.find("Magic") == std::string::npos)
        tags.insert(std::stoi(line.substr(open + 2, close - open - 2)));
    }
    // Exactly fourteen tags are expected. 273 and 279 are the strip offsets and strip byte counts
    // that libtiff adds.
    EXPECT_EQ(tags, (std::set<int>{256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 282, 283, 284, 296}));
    const bool rgb = std::string(format) == "tif-rgb";
    // In the TIFF numbering, Photometric 2 is RGB and 8 is CIELab.
    EXPECT_NE(text.find(rgb ? "Photometric (262) SHORT (3) 1<2>" : "Photometric (262) SHORT (3) 1<8>"),
              std::string::npos);
    EXPECT_NE(text.find("Compression (259) SHORT (3) 1<8>"), std::string::npos);
    // With 7 lines, 27 rows per strip puts the whole RGB picture in one strip, while L*a*b* gets
    // one strip per line.
    EXPECT_NE(text.find(rgb ? "RowsPerStrip (278) SHORT (3) 1<27>" : "RowsPerStrip (278) SHORT (3) 1<1>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("BitsPerSample (258) SHORT (3) 3<8 8 8>"), std::string::npos);
  }
}

TEST_F(ExportCli, RefusalsAndFailuresExitOneAndLeaveFilesAlone) {
  // L*a*b* image as ENVI.
  CliRun r = Cli({"export", lab_.string(), (dir_ / "e").string(), "--format", "envi"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Saving Lab file in ENVI format not supported\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "e.hdr"));

  // Existing data: No unless --overwrite.
  test::WriteBytes(dir_ / "e", {'o', 'l', 'd'});
  // The output is named e.hdr, but the ENVI data file is e. Without --overwrite the question is
  // answered No and printed as the error.
  r = Cli({"export", scan_.string(), (dir_ / "e.hdr").string(), "--format", "envi-reflectance"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "File e exists! Overwrite?\n");
  EXPECT_EQ(ReadBytes(dir_ / "e"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "e.hdr"));
  r = Cli({"export", scan_.string(), (dir_ / "e.hdr").string(), "--format", "envi-reflectance", "--overwrite"});
  EXPECT_EQ(r.code, 0) << r.err;
  // 7 lines * 9 samples * 31 bands * 4-byte floats = 7812 bytes replace the three old ones.
  EXPECT_EQ(ReadBytes(dir_ / "e").size(), 7u * 9 * 31 * 4);

  // A folder that does not exist: nothing is created, for every format.
  const auto missing = dir_ / "no" / "o.x";
  for (const auto& [format, name] : std::vector<std::pair<std::string, std::string>>{{"sif", "o.sif"},
                                                                                    {"bmp", "o.bmp"},
                                                                                    {"tif-rgb", "o.tif"},
                                                                                    {"tif-lab", "o.tif"},
                                                                                    {"envi", "o.hdr"},
                                                                                    {"envi-reflectance", "o.hdr"}}) {
    SCOPED_TRACE(format);
    r = Cli(WithTables({"export", scan_.string(), missing.string(), "--format", format}));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Cannot create file " + (dir_ / "no" / name).string() + "\n");
    EXPECT_TRUE(r.out.empty());
  }
  // The missing folder is never created.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));

  // An input that is no spectral image.
  test::WriteBytes(dir_ / "junk.sif", {'x'});
  // A one-byte file cannot be read as a SIF image.
  r = Cli({"export", (dir_ / "junk.sif").string(), (dir_ / "j").string(), "--format", "sif"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, (dir_ / "junk.sif").string() + " is not a Spectral Image file!\n");

  auto names = dir_.Entries();
  std::sort(names.begin(), names.end());
  // Only e and e.hdr from the overwrite run and the three input files remain.
  EXPECT_EQ(names, (std::vector<std::string>{"e", "e.hdr", "junk.sif", "lab.sif", "scan.sif"}));
}

// Each case is a usage error: a missing --format, an unknown or wrongly cased format name, a
// missing output path, an extra positional argument, or --format without a value.
TEST_F(ExportCli, BadArgumentsExitTwo) {
  const std::string in = scan_.string(), out = (dir_ / "o").string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"export", in, out},
           {"export", in, out, "--format", "png"},
           {"export", in, out, "--format", "TIF-RGB"},
           {"export", in, "--format", "sif"},
           {"export", in, out, "extra", "--format", "sif"},
           {"export", in, out, "--format"},
       }) {
    const CliRun r = Cli(args);
    EXPECT_EQ(r.code, 2) << args.size();
    EXPECT_FALSE(r.err.empty());
  }
  // Only scan.sif and lab.sif remain, so no usage error writes a file.
  EXPECT_EQ(dir_.Entries().size(), 2u);
}

}  // namespace
}  // namespace orv
