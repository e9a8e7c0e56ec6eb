/*
 * Runs the CLI "mask" command in-process on small synthetic scans written to temporary folders. It
 * checks the JSON fields and the PNG the command writes against masks built directly with
 * CreatePlasticMask2 and CreateRatioMask on the same image. NirScan writes the scan and
 * ReadGreyPng decodes the picture back to bytes. Further cases cover the default mask read from an
 * ini file in the program folder, and refusals that must leave an existing picture untouched and
 * create no folders.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <fstream>

#include "cli_test_support.h"
#include "colour/resample.h"
#include "plastic/plastic_mask.h"
#include "shell/program_folder.h"
#include "sif/sif_test_util.h"
#include "sif/spectral_image.h"

namespace orv {
namespace {

using test::Cli;
using test::Field;

// A near-infrared scan on disk: 900 nm on in 3.2 nm steps.
std::filesystem::path NirScan(const test::TempFolder& dir, bool lab = false) {
  // 60 bands from 900 nm in 3.2 nm steps reach 1088.8 nm; the lab form has 13 bands from 400 nm in
  // 25 nm steps. Both are 16 samples by 12 lines.
  SyntheticScanOptions o;
  o.lines = 12;
  o.samples = 16;
  o.bands = lab ? 13 : 60;
  o.firstNm = lab ? 400.0f : 900.0f;
  o.stepNm = lab ? 25.0f : 3.2f;
  o.lab = lab;
  const auto path = dir / (lab ? "lab.sif" : "nir.sif");
  EXPECT_EQ(SyntheticScan(o).Write(path), SifWriteError::kNone);
  return path;
}

// The grey picture of a PNG file, or empty when it is not an 8-bit greyscale PNG of that size.
std::vector<std::uint8_t> ReadGreyPng(const std::filesystem::path& path, int width, int height) {
  // An empty vector on any failure never equals a mask of 192 pixels, so a bad picture fails the
  // comparison.
  const auto file = test::ReadBytes(path);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  if ((image.format & PNG_FORMAT_FLAG_COLOR) != 0 || static_cast<int>(image.width) != width ||
      static_cast<int>(image.height) != height) {
    png_image_free(&image);
    return {};
  }
  // PNG_FORMAT_GRAY with a row stride of 0 gives packed 8-bit rows, width * height bytes, the
  // layout of the mask's pixels.
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  return out;
}

TEST(PlasticMaskCli, CountsAndGreyPictureMatchTheMaskOfTheImage) {
  test::TempFolder dir;
  const auto scan = NirScan(dir);
  auto image = SpectralImage::Open(scan).image;
  ASSERT_TRUE(image);
  const auto wl = BandWavelengths(image->bandTable());

  // Band indices follow from (nm - 900) / 3.2: 950 gives 15.6, nearest band 16 at 951.2 nm; 1000
  // gives 31.25, band 31 at 999.2 nm; 1001 gives 31.6, band 32 at 1002.4 nm.
  struct Case {
    std::vector<std::string> option;
    PlasticMaskResult expected;
    std::string bands;
  } cases[] = {
      {{"--threshold", "950,0.05"}, CreatePlasticMask2(*image, NearestBand(wl, 950), 0.05), "\"bandT\":16"},
      {{"--threshold=1000,0.4"}, CreatePlasticMask2(*image, NearestBand(wl, 1000), 0.4), "\"bandT\":31"},
      {{"--ratio", "1001,950,1.0"}, CreateRatioMask(*image, NearestBand(wl, 1001), NearestBand(wl, 950), 1.0),
       "\"bandA\":32,\"bandB\":16"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.expected.mask);
    const auto png = dir / "mask.png";
    std::vector<std::string> args = {"mask", scan.string()};
    args.insert(args.end(), c.option.begin(), c.option.end());
    args.insert(args.end(), {"--png", png.string()});
    const auto r = Cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.bands), std::string::npos) << r.out;
    // rfind at position 0 is a prefix test, so only the ratio case expects mode "ratio";
    // "--threshold=1000,0.4" shows the joined form is accepted too.
    EXPECT_EQ(Field(r.out, "mode"), c.option[0].rfind("--ratio", 0) == 0 ? "\"ratio\"" : "\"threshold\"");
    EXPECT_EQ(Field(r.out, "kept"), std::to_string(c.expected.mask->KeptCount()));
    EXPECT_EQ(Field(r.out, "masked"), std::to_string(c.expected.mask->MaskedCount()));
    // The picture is the mask's own pixels, 16 wide and 12 high.
    EXPECT_EQ(ReadGreyPng(png, 16, 12), c.expected.mask->pixels);
  }
}

TEST(PlasticMaskCli, DefaultMaskComesFromTheProgramFolder) {
  test::TempFolder dir;
  const auto scan = NirScan(dir);
  {
    std::ofstream ini(dir / "Orvix.ini");
    // The d2u section sets the threshold wavelength to 1001 nm, which --default-mask then uses.
    ini << "[info]\nSign=Orvalen IniFile\n[system]\ntype=d2u\n[d2u]\nwlt_plasticmask=1001\n";
  }
  ::setenv(kProgramFolderVariable, dir.path().c_str(), 1);
  // The program folder variable is set only around this call, so no other test sees this folder.
  const auto r = Cli({"mask", scan.string(), "--default-mask"});
  ::unsetenv(kProgramFolderVariable);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "mode"), "\"threshold\"");
  EXPECT_EQ(Field(r.out, "bandT"), "32");  // 1001 nm snaps to 1002.4 nm
}

TEST(PlasticMaskCli, BadInputIsRefusedAndLeavesTheOldPicture) {
  test::TempFolder dir;
  const auto scan = NirScan(dir);
  const auto lab = NirScan(dir, true);
  const auto png = dir / "kept.png";
  // Three bytes that are no PNG, so any write over them shows.
  test::WriteBytes(png, {1, 2, 3});
  // Usage errors (no mask option, both options, a wrong count of numbers, a non-number, a stray
  // argument) exit 2; a missing scan, an L*a*b* scan and a PNG path inside folders that do not
  // exist exit 1.
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"mask", scan.string()}, 2},
      {{"mask", scan.string(), "--ratio", "1000,950,1", "--threshold", "950,0.05"}, 2},
      {{"mask", scan.string(), "--ratio", "1000,950"}, 2},
      {{"mask", scan.string(), "--threshold", "950,x"}, 2},
      {{"mask", scan.string(), "--threshold", "950,0.05,1"}, 2},
      {{"mask", scan.string(), "extra", "--default-mask"}, 2},
      {{"mask", (dir / "missing.sif").string(), "--default-mask", "--png", png.string()}, 1},
      {{"mask", lab.string(), "--threshold", "950,0.05", "--png", png.string()}, 1},
      {{"mask", scan.string(), "--threshold", "950,0.05", "--png", (dir / "no" / "such" / "m.png").string()}, 1},
  };
  for (const auto& c : cases) {
    const auto r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back();
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
  // No refusal touched the old picture, and the unwritable path created no folders.
  EXPECT_EQ(test::ReadBytes(png), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

}  // namespace
}  // namespace orv
