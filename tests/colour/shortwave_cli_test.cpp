/*
 * Checks the short-wave-correct command against the library's correction: every successful run
 * must print one JSON line and write the same bytes as CorrectShortWave with matching settings,
 * and every failed run must print nothing to stdout and leave the existing target file as it was.
 */
#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "colour/shortwave_correction.h"
#include "image/export_test_util.h"
#include "sif/sif_test_util.h"

namespace orv {
namespace {

using test::Cli;
using test::CliRun;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// A scan of 31 bands 400..700 nm.
SyntheticScanOptions Scan31(bool lab = false, bool onDisk = false) {
  // Band b lies at 400 + 10·b nm, so band 5 is 450 nm and band 30 is 700 nm.
  SyntheticScanOptions o = test::SmallScan(kSifVersion16, lab, onDisk);
  o.bands = 31;
  o.firstNm = 400.0f;
  o.stepNm = 10.0f;
  return o;
}

TEST(ShortWaveCorrectCli, WritesTheCorrectionOfTheGivenSettings) {
  TempFolder dir;
  // Each case runs once on an in-memory scan and once on a file-backed one.
  for (bool onDisk : {false, true}) {
    SCOPED_TRACE(onDisk);
    const auto in = dir / (onDisk ? "disk.sif" : "mem.sif");
    ASSERT_EQ(SyntheticScan(Scan31(false, onDisk)).Write(in), SifWriteError::kNone);
    const auto image = SpectralImage::Open(in).image;
    ASSERT_NE(image, nullptr);
    struct Case {
      std::vector<std::string> options;
      ShortWaveSettings settings;
      std::string json;  // after "file"
    };
    // Defaults are first 450 nm, degree 2, smoothing on, full spectrum off. With degree 2 the fit
    // uses m = 4 points from k = 5 (450 nm) at the 10 nm step, so x runs 450..480.
    const Case cases[] = {
        {{}, {450, 2, true, false}, R"("k":5,"x":[450,460,470,480]})"},
        {{"--first", "410", "--degree", "1", "--no-smooth"}, {410, 1, false, false}, R"("k":1,"x":[410,420,430]})"},
        {{"--full", "--degree=5", "--first=430"}, {430, 5, true, true}, R"("k":3,"x":[430,440,450,460,470,480,490]})"},
        {{"--first", "449.5", "--no-smooth", "--full"}, {449.5f, 2, false, true},
         R"("k":5,"x":[449.5,459.5,469.5,479.5]})"},
    };
    for (const Case& c : cases) {
      // The ".x" extension is given on purpose, because the program writes to out.sif instead.
      std::vector<std::string> args = {"short-wave-correct", in.string(), (dir / "out.x").string()};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const CliRun r = Cli(args);
      ASSERT_EQ(r.code, 0) << r.err;
      // The only output is one JSON line holding the file written, the first fit band k and the
      // fit points x.
      EXPECT_EQ(r.out, R"({"file":")" + (dir / "out.sif").string() + R"(",)" + c.json + "\n");
      // The same bytes as the correction called directly, and a file the program opens.
      const ShortWaveResult direct = CorrectShortWave(*image, c.settings, dir / "direct.sif");
      ASSERT_TRUE(direct.ok) << direct.message;
      // The CLI output must match the direct call byte for byte.
      EXPECT_EQ(ReadBytes(dir / "out.sif"), ReadBytes(dir / "direct.sif"));
      // The "info" command must be able to open the written file.
      const CliRun info = Cli({"info", (dir / "out.sif").string()});
      EXPECT_EQ(info.code, 0) << info.err;
    }
  }
}

// Usage errors exit with code 2 and refusals about the image exit with code 1.
TEST(ShortWaveCorrectCli, BadArgumentsExitTwoRefusalsExitOne) {
  TempFolder dir;
  const auto in = dir / "in.sif";
  const auto lab = dir / "lab.sif";
  ASSERT_EQ(SyntheticScan(Scan31()).Write(in), SifWriteError::kNone);
  ASSERT_EQ(SyntheticScan(Scan31(true)).Write(lab), SifWriteError::kNone);
  const std::string out = (dir / "out.sif").string();
  // This content must survive every failing run.
  const std::vector<std::uint8_t> before = {'k', 'e', 'e', 'p'};
  WriteBytes(out, before);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // "" when only the code matters
  };
  const Case cases[] = {
      {{in.string()}, 2, ""},
      {{in.string(), out, "extra"}, 2, ""},
      {{in.string(), out, "--degree", "6"}, 2, "--degree: 1 to 5, not 6\n"},
      {{in.string(), out, "--degree", "0"}, 2, "--degree: 1 to 5, not 0\n"},
      {{in.string(), out, "--degree", "two"}, 2, "--degree: 1 to 5, not two\n"},
      {{in.string(), out, "--first", "4,5"}, 2, "--first: a wavelength in nm, not 4,5\n"},
      {{in.string(), out, "--first", "nan"}, 2, "--first: a wavelength in nm, not nan\n"},
      {{in.string(), out, "--first"}, 2, ""},
      {{in.string(), out, "--smooth"}, 2, ""},
      {{(dir / "none.sif").string(), out}, 1, (dir / "none.sif").string() + " is not a Spectral Image file!\n"},
      {{lab.string(), out}, 1, "The short-wave correction needs an image of counts, not an L*a*b* image\n"},
      {{in.string(), out, "--first", "702"}, 1, "No band above 701 nm: nothing to fit from 702 nm\n"},
      {{in.string(), out, "--first", "690", "--degree", "1"}, 1,
       "A curve of degree 1 needs 3 bands from 690 nm on; the image has 2\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"short-wave-correct"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The failing case is identified by its last argument.
    SCOPED_TRACE(args.back());
    const CliRun r = Cli(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    // No run may write the target or truncate it.
    EXPECT_EQ(ReadBytes(out), before);
  }
  // No temporary or partial files may be left behind.
  EXPECT_EQ(dir.Entries().size(), 3u);  // in, lab, out: nothing beside them
}

}  // namespace
}  // namespace orv
