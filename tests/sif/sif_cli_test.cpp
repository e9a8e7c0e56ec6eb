/*
 * Drives the command-line tool through test::Cli and checks the fields of its output for info,
 * spectrum and make-sample against what SpectralImage reads from the same files. Each test first
 * makes a sample file with make-sample in the fixture's temporary folder, then runs a command and
 * picks single fields out of stdout with Field. Floats turns a printed array back into floats so
 * that values can be compared exactly, not within a tolerance. Exit codes are also checked: 1
 * where a file cannot be used and 2 where the arguments are bad.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli_test_support.h"
#include "cli/command.h"
#include "common/number_format.h"
#include "sif/spectral_image.h"
#include "sif_test_util.h"

namespace orv {
namespace {

using test::TempFolder;

using CliResult = test::CliRun;

// Every test runs the tool through this one call; the result carries the exit code, stdout and
// stderr.
CliResult RunCommand(const cli::Args& args) { return test::Cli(args); }

using test::Field;

// Drops the first and last characters (the brackets) and appends a comma, so the last item is
// pushed by the same branch as the others: "[1,2.5]" becomes "1,2.5," and yields {1, 2.5}.
std::vector<float> Floats(const std::string& array) {
  std::vector<float> values;
  std::string item;
  for (char c : array.substr(1, array.size() - 2) + ",") {
    if (c == ',') {
      values.push_back(static_cast<float>(*ParseFloat(item)));
      item.clear();
    } else {
      item.push_back(c);
    }
  }
  return values;
}

class SifCli : public ::testing::Test {
 protected:
  // The options go after the output path. A non-zero exit fails the test without stopping it and
  // prints stderr, and the path is still returned.
  std::string Make(const cli::Args& options, const char* name) {
    const std::string path = (dir_ / name).string();
    cli::Args args{"make-sample", path};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = RunCommand(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return path;
  }
  // Each test gets its own folder, so the fixed names given to Make cannot collide across tests.
  TempFolder dir_;
};

TEST_F(SifCli, InfoOfEveryReadableVersion) {
  struct Case {
    cli::Args options;
    const char* version;
    const char* dataType;
    const char* onDisk;
  };
  // The three strings are the expected version, dataType and onDisk fields as the tool prints
  // them. With the default size of 400 samples over 100 mm, mmPerSample is 100 / 400 = 0.25.
  const Case cases[] = {{{"--version", "1.4"}, "14", "0", "0"},
                        {{"--version", "1.5", "--bands", "31", "--first", "400", "--step", "10"}, "15", "0", "0"},
                        {{}, "16", "0", "0"},
                        {{"--lab", "--on-disk"}, "16", "1", "1"}};
  for (const auto& c : cases) {
    const std::string path = Make(c.options, "v.sif");
    const auto r = RunCommand({"info", path});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Field(r.out, "version"), c.version);
    EXPECT_EQ(Field(r.out, "dataType"), c.dataType);
    EXPECT_EQ(Field(r.out, "onDisk"), c.onDisk);
    EXPECT_EQ(Field(r.out, "lines"), "300");
    EXPECT_EQ(Field(r.out, "samples"), "400");
    EXPECT_EQ(Field(r.out, "widthMm"), "100");
    EXPECT_EQ(Field(r.out, "mmPerSample"), "0.25");
    EXPECT_EQ(Field(r.out, "name"), "\"Chart\"");
    const auto image = SpectralImage::Open(path);
    ASSERT_TRUE(image.image);
    // The data offset is compared with what the opened image reports, not with a fixed number,
    // because it differs by version.
    EXPECT_EQ(Field(r.out, "dataOffset"), std::to_string(image.image->dataOffset()));
    const auto wl = Floats(Field(r.out, "wavelengths"));
    ASSERT_EQ(wl.size(), image.image->bandTable().size());
    // Only the band count and the last wavelength are compared, and they must match exactly.
    EXPECT_EQ(wl.back(), image.image->bandTable().back().wavelength);
    EXPECT_EQ(Floats(Field(r.out, "whiteCoeff")), image.image->whiteCoeff());  // exact float32 round trip
  }
  // Default options are expected to print these three display bands.
  const auto r = RunCommand({"info", Make({}, "d.sif")});
  EXPECT_EQ(Field(r.out, "displayBands"), "[7,31,53]");
}

// The "sections" of info are the offsets of this file's parts for its own version, checked against the
// layout arithmetic and against what the file holds there.
TEST_F(SifCli, InfoSectionsAreWhereTheFileHoldsEachPart) {
  // headerEnd is 8 bytes of magic plus the header, which is 136 bytes for 1.4, 140 for 1.5 and 280
  // for 1.6.
  struct Case {
    cli::Args options;
    std::uint64_t headerEnd;  // magic + header on disk
    std::uint64_t bands;
    bool lab;
  };
  const Case cases[] = {
      {{"--version", "1.4"}, 8 + 136, 121, false},
      {{"--version", "1.5", "--bands", "61", "--first", "400", "--step", "10"}, 8 + 140, 61, false},
      {{"--version", "1.6", "--bands", "31", "--first", "400", "--step", "10"}, 8 + 280, 31, false},
      {{"--lab", "--on-disk"}, 8 + 280, 121, true},
  };
  // These must match the --lines and --samples values appended below. The small size keeps each
  // file small.
  const std::uint64_t lines = 20, samples = 30;
  for (const auto& c : cases) {
    cli::Args options = c.options;
    options.insert(options.end(), {"--lines", "20", "--samples", "30"});
    const std::string path = Make(options, "s.sif");
    const auto r = RunCommand({"info", path});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string sections = Field(r.out, "sections");
    ASSERT_NE(sections, "<missing>");
    auto offset = [&](const char* key) { return std::stoull(Field(sections, key)); };
    // The band table takes 12 bytes per band and the white coefficients 4, so the dark reference
    // starts 16n bytes in. Each reference holds one uint16 per sample per band. For 1.6 with 31
    // bands: bandTable 288, whiteCoeff 660, dark 784, white 2644 and pixels 4504.
    const std::uint64_t n = c.bands, refBytes = 2 * samples * n;
    const std::uint64_t at = c.headerEnd;
    EXPECT_EQ(offset("bandTable"), at) << path;
    EXPECT_EQ(offset("whiteCoeff"), at + 12 * n);
    EXPECT_EQ(offset("dark"), at + 16 * n);
    EXPECT_EQ(offset("white"), at + 16 * n + refBytes);
    EXPECT_EQ(offset("pixels"), at + 16 * n + 2 * refBytes);
    const std::vector<std::uint8_t> file = test::ReadBytes(path);
    // A Lab pixel takes 12 bytes (three floats) and a counts pixel 2 bytes per band. The file must
    // end right after the last pixel.
    EXPECT_EQ(file.size(), offset("pixels") + lines * samples * (c.lab ? 12 : 2 * n));

    // What lies at each offset is that part of the image.
    const auto opened = SpectralImage::Open(path);
    ASSERT_TRUE(opened.image);
    const SpectralImage& image = *opened.image;
    EXPECT_EQ(Field(r.out, "dataOffset"), std::to_string(image.dataOffset()));
    // The raw little-endian bytes are read at the last band's 12-byte entry: the uint16 pixel at
    // +0 and the float wavelength at +4.
    EXPECT_EQ(GetLE<std::uint16_t>(file, offset("bandTable") + 12 * (n - 1)), image.bandTable().back().pixel);
    EXPECT_EQ(GetLE<float>(file, offset("bandTable") + 12 * (n - 1) + 4), image.bandTable().back().wavelength);
    EXPECT_EQ(GetLE<float>(file, offset("whiteCoeff") + 4 * (n - 1)), image.whiteCoeff().back());
    // Only the first and last elements of each reference are checked.
    for (std::uint64_t i : {std::uint64_t{0}, samples * n - 1}) {
      EXPECT_EQ(GetLE<std::uint16_t>(file, offset("dark") + 2 * i), image.darkRef()[i]) << i;
      EXPECT_EQ(GetLE<std::uint16_t>(file, offset("white") + 2 * i), image.whiteRef()[i]) << i;
    }
    // The last pixel of the image, last band.
    const std::uint64_t lastPixel = lines * samples - 1;
    if (c.lab) {
      LabTriple lab;
      ASSERT_TRUE(image.ReadLab(static_cast<int>(samples - 1), static_cast<int>(lines - 1), lab));
      // b is the third float of the 12-byte Lab triple.
      EXPECT_EQ(GetLE<float>(file, offset("pixels") + 12 * lastPixel + 8), lab.b);
    } else {
      std::vector<float> reflectance(n);
      std::vector<std::uint16_t> raw(n), dark(n), white(n);
      RawCounts counts{raw, dark, white};
      bool over = false;
      ASSERT_TRUE(image.ReadSpectrum(static_cast<int>(samples - 1), static_cast<int>(lines - 1), reflectance, over,
                                     &counts));
      // Counts are stored band-interleaved by pixel, so the last band of the last pixel is at 2 *
      // (lastPixel * n + n - 1).
      EXPECT_EQ(GetLE<std::uint16_t>(file, offset("pixels") + 2 * (lastPixel * n + n - 1)), raw.back());
    }
  }
}

TEST_F(SifCli, InfoOfOldVersionsShowsTheHeaderOnly) {
  // The old header's fields come back as printed values, but nothing beyond the header is
  // expected.
  test::WriteBytes(dir_ / "old.sif", test::OldHeaderFile("QX1.2.MD", "Old", 12, 34, "first camera", 35000.25));
  const auto r = RunCommand({"info", (dir_ / "old.sif").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "version"), "12");
  EXPECT_EQ(Field(r.out, "bands"), "31");
  EXPECT_EQ(Field(r.out, "widthMm"), "100");
  EXPECT_EQ(Field(r.out, "comments"), "\"first camera\"");
  EXPECT_EQ(Field(r.out, "acquiredAt"), "35000.25");
  EXPECT_EQ(Field(r.out, "wavelengths"), "<missing>");
  EXPECT_EQ(Field(r.out, "sections"), "<missing>");  // no part after the header is readable
}

TEST_F(SifCli, UnreadableFilesAreNotSpectralImages) {
  // The two-byte text file and the path that does not exist must give the same message, exit code
  // 1 and empty stdout, for spectrum as well as info.
  test::WriteBytes(dir_ / "notes.txt", {'h', 'i'});
  for (const std::string& file : {(dir_ / "notes.txt").string(), (dir_ / "missing.sif").string()}) {
    const auto r = RunCommand({"info", file});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, file + " is not a Spectral Image file!\n");
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(RunCommand({"spectrum", file, "0", "0"}).err, file + " is not a Spectral Image file!\n");
  }
}

TEST_F(SifCli, SpectrumOfCountsAndLabPixels) {
  const std::string counts = Make({}, "c.sif");
  const auto r = RunCommand({"spectrum", counts, "120", "80"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto image = SpectralImage::Open(counts);
  std::vector<float> expected(121);
  bool over = false;
  ASSERT_TRUE(image.image->ReadSpectrum(120, 80, expected, over));
  // The printed reflectance must equal ReadSpectrum's floats exactly.
  EXPECT_EQ(Floats(Field(r.out, "reflectance")), expected);
  EXPECT_EQ(Field(r.out, "overRange"), "false");
  EXPECT_EQ(Floats(Field(r.out, "raw")).size(), 121u);
  EXPECT_EQ(Floats(Field(r.out, "dark")).size(), 121u);
  EXPECT_EQ(Floats(Field(r.out, "white")).size(), 121u);

  // A low limit flags the pixel, and the process-wide limit is back to what it was afterwards.
  const auto low = RunCommand({"spectrum", counts, "120", "80", "--reflectance-limit", "0.05"});
  EXPECT_EQ(Field(low.out, "overRange"), "true");
  // The option must not leave the process-wide limit changed once the command returns.
  EXPECT_EQ(ReflectanceLimit(), 1.0f);

  const std::string lab = Make({"--lab", "--on-disk"}, "l.sif");
  const auto rl = RunCommand({"spectrum", lab, "5", "6"});
  ASSERT_EQ(rl.code, 0) << rl.err;
  // rfind starting at position 0 tests for a prefix: Lab output starts with the lab array.
  EXPECT_EQ(rl.out.rfind("{\"lab\":[", 0), 0u);
  EXPECT_EQ(Floats(Field(rl.out, "lab")).size(), 3u);
}

TEST_F(SifCli, SpectrumErrors) {
  const std::string counts = Make({"--lines", "10", "--samples", "20"}, "c.sif");
  // Coordinates are sample then line. 20 equals the sample count, 10 the line count, and -1 is
  // negative, so all three lie outside.
  for (const cli::Args& args : std::vector<cli::Args>{
           {"spectrum", counts, "20", "0"}, {"spectrum", counts, "0", "10"}, {"spectrum", counts, "-1", "0"}}) {
    const auto r = RunCommand(args);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("outside the image"), std::string::npos) << r.err;
  }
  // Arguments that fail to parse or are missing exit with 2, before any pixel is read.
  EXPECT_EQ(RunCommand({"spectrum", counts, "x", "0"}).code, 2);
  EXPECT_EQ(RunCommand({"spectrum", counts, "0"}).code, 2);
  EXPECT_EQ(RunCommand({"spectrum", counts, "0", "0", "--reflectance-limit", "abc"}).code, 2);
  // For this version-1.0 header the test expects exit code 1 and this exact message.
  test::WriteBytes(dir_ / "v10.sif", test::OldHeaderFile("QX1.0.MD", "x", 5, 5, "", 0));
  const auto old = RunCommand({"spectrum", (dir_ / "v10.sif").string(), "0", "0"});
  EXPECT_EQ(old.code, 1);
  EXPECT_EQ(old.err, "Not enough system memory!\n");
}

TEST_F(SifCli, MakeSampleIsDeterministicAndChecksItsOptions) {
  const auto a = test::ReadBytes(Make({"--lines", "20", "--samples", "30", "--seed", "7"}, "a.sif"));
  const auto b = test::ReadBytes(Make({"--lines", "20", "--samples", "30", "--seed", "7"}, "b.sif"));
  EXPECT_EQ(a, b);
  // The size is 288 header bytes for 1.6, 16 * 121 for the band table and coefficients, 4 * 30 *
  // 121 for the two references and 20 * 30 * 121 * 2 for the counts, which comes to 161944 bytes.
  EXPECT_EQ(a.size(), 288u + 16 * 121 + 4 * 30 * 121 + 20 * 30 * 121 * 2);
  // Each option set must exit with 2. Because none succeeds, bad.sif must never exist afterwards.
  const std::vector<cli::Args> bad = {
      {"--version", "1.3"},
      {"--version", "1.5", "--lab"},
      {"--version", "1.4", "--bands", "60"},
      {"--bands", "0"},
      {"--bands", "257"},
      {"--lines", "0"},
      {"--samples", "x"},
      {"--step", "-5"},
      {"--seed", "-1"},
      {"--unknown"},
  };
  for (const auto& options : bad) {
    cli::Args args{"make-sample", (dir_ / "bad.sif").string()};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(RunCommand(args).code, 2) << options[0];
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "bad.sif"));
  // An output folder that does not exist is a run-time failure (exit 1), not a usage error.
  EXPECT_EQ(RunCommand({"make-sample", (dir_ / "no" / "such" / "x.sif").string()}).code, 1);
}

}  // namespace
}  // namespace orv
