// orvalen-cli clm, convert-pixel, lab-tif-to-cmyk and sif-to-cmyk: outputs, argument errors (exit 2), refused
// inputs (exit 1, nothing written).
#include <gtest/gtest.h>

#include <set>

#include "cli_test_support.h"
#include "image/lab_sif_util.h"
#include "inkjet/color_table.h"
#include "inkjet/lab_tiff_util.h"
#include "shell/test_folder.h"

namespace orv {
namespace {

using test::Cli;
using test::Field;
using test::TestFolder;

TColorDataArray Table() {
  TColorDataArray t;
  for (int i = 0; i < 6; ++i) {
    TColorData e;
    e.Row = i / 3;
    e.Column = i % 3;
    e.L = 20.0 + 15 * i;
    e.a = i - 2.5;
    e.b = -0.5 * i;
    // Entries 0 to 4 carry K 7; entry 5 alone has K 0, and its C, M and Y are zeroed below.
    e.C = 10 * i, e.M = 5 * i, e.Y = 100 - 10 * i, e.K = i == 5 ? 0 : 7;
    e.R = static_cast<std::uint8_t>(40 * i);
    t.push_back(e);
  }
  t[5].C = t[5].M = t[5].Y = 0;  // the paper: L 95, a 2.5, b -2.5
  return t;
}

// Lists the file names directly in the folder, for checking that nothing unexpected was written.
std::set<std::string> Names(const TestFolder& dir) {
  std::set<std::string> n;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) n.insert(e.path().filename().string());
  return n;
}

TEST(InkjetCli, ClmPrintsTheTableAndSavesIt) {
  TestFolder dir;
  std::string message;
  const TColorDataArray t = Table();
  // The table is saved through the library first so the command line reads it back from a file.
  ASSERT_TRUE(SaveColorTable(dir / "t.clm", t, GridOfTable(t), false, message));
  auto r = Cli(test::WithTables({"clm", (dir / "t.clm").string(), "--save", (dir / "copy.txt").string(),
                                 "--reflectance"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "result"), "0");
  EXPECT_EQ(Field(r.out, "version"), "0.3");
  EXPECT_EQ(Field(r.out, "incomplete"), "false");
  // The JSON listing must contain entry 5 verbatim: row 1 and column 2 (5 / 3 and 5 % 3), no ink,
  // Lab 95, 2.5, -2.5, and R 200.
  EXPECT_NE(r.out.find("{\"row\":1,\"column\":2,\"C\":0,\"M\":0,\"Y\":0,\"K\":0,\"L\":95,\"a\":2.5,\"b\":-2.5,"
                       "\"R\":200,\"G\":0,\"B\":0}"),
            std::string::npos)
      << r.out;
  const std::string white = Field(r.out, "white");
  // The white entry is found at index 5 without fallback; its L byte 242 is 95 × 255 / 100 =
  // 242.25 rounded.
  EXPECT_NE(white.find("\"index\":5,\"fallback\":false,\"labBytes\":[242,2,-2],\"rgb\":["), std::string::npos)
      << white;
  // Saving to copy.txt yields copy.clm and no copy.txt, so the save path gets the .clm extension.
  const ColorTableRead back = ReadColorTableFile(dir / "copy.clm");
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.entries.size(), 6u);
  EXPECT_FALSE(std::filesystem::exists(dir / "copy.txt"));

  dir.Write("other.clm", "<Other/>");
  // Three refusals: a root that is not PatternTable, a table declaring 2 patches but holding none,
  // and a file that does not exist; each exits 1 with a message and writes no save file.
  dir.Write("broken.clm", "<PatternTable><Info Version=\"0.3\"/><Patches Number=\"2\"></Patches></PatternTable>");
  for (const char* bad : {"other.clm", "broken.clm", "missing.clm"}) {
    r = Cli(test::WithTables({"clm", (dir / bad).string(), "--save", (dir / "new.clm").string()}));
    EXPECT_EQ(r.code, 1) << bad;
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "new.clm"));
  }
  // A missing table path, and reflectance output without --save or the WithTables arguments, are
  // argument errors with exit 2.
  EXPECT_EQ(Cli({"clm"}).code, 2);
  EXPECT_EQ(Cli({"clm", (dir / "t.clm").string(), "--reflectance"}).code, 2);
}

TEST(InkjetCli, ConvertPixel) {
  TestFolder dir;
  std::string message;
  const TColorDataArray t = Table();
  ASSERT_TRUE(SaveColorTable(dir / "t.clm", t, GridOfTable(t), false, message));
  const std::string table = (dir / "t.clm").string();
  // Three pixels follow "--": 95 0 0, 36 -1.5 -0.4 and 50 30 0, each triple read as L, a and b.
  auto r = Cli({"convert-pixel", "--table", table, "--reproducibility", "--", "95", "0", "0", "36", "-1.5", "-0.4",
                "50", "30", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The first pixel is paper (nearest 5) with no ink; the second lands on entry 1 and the third on
  // entry 2. Bytes match percent × 255 / 100 rounded, e.g. C 10 gives 25.5, written 26, and K 7
  // gives 17.85, written 18. The first and third count as out of gamut, giving 2 of 3 tested.
  EXPECT_EQ(r.out,
            "{\"pixels\":[{\"C\":0,\"M\":0,\"Y\":0,\"K\":0,\"bytes\":[0,0,0,0],\"paper\":true,\"nearest\":5,"
            "\"outOfGamut\":true},{\"C\":10,\"M\":5,\"Y\":90,\"K\":7,\"bytes\":[26,13,230,18],\"paper\":false,"
            "\"nearest\":1,\"outOfGamut\":false},{\"C\":20,\"M\":10,\"Y\":80,\"K\":7,\"bytes\":[51,26,204,18],"
            "\"paper\":false,\"nearest\":2,\"outOfGamut\":true}],\"tested\":3,\"outOfGamut\":2}\n");
  // No rule needed the nearest entry: null. "--" before a negative value of an option.
  r = Cli({"convert-pixel", "--table", table, "--threshold", "--", "-5", "95", "0", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"nearest\":null"), std::string::npos);
  // Bad arguments: exit 2.
  for (std::vector<std::string> args : {std::vector<std::string>{"--kl", "0"}, {"--ka", "x"}, {"--radius", "0"},
                                        {"--radius", "-3"}, {"--beta", ""}, {"--bogus"}}) {
    std::vector<std::string> a{"convert-pixel", "--table", table};
    a.insert(a.end(), args.begin(), args.end());
    a.insert(a.end(), {"50", "0", "0"});
    EXPECT_EQ(Cli(a).code, 2) << args[0];
  }
  // A pixel needs all three values, and --table is required; both omissions exit 2.
  EXPECT_EQ(Cli({"convert-pixel", "--table", table, "50", "0"}).code, 2);
  EXPECT_EQ(Cli({"convert-pixel", "50", "0", "0"}).code, 2);
  // Refused tables: exit 1.
  ASSERT_TRUE(SaveColorTable(dir / "empty.clm", {}, {}, false, message));
  r = Cli({"convert-pixel", "--table", (dir / "empty.clm").string(), "50", "0", "0"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("empty"), std::string::npos);
  EXPECT_EQ(Cli({"convert-pixel", "--table", (dir / "none.clm").string(), "50", "0", "0"}).code, 1);
}

TEST(InkjetCli, LabTifToCmyk) {
  TestFolder dir;
  std::string message;
  const TColorDataArray t = Table();
  ASSERT_TRUE(SaveColorTable(dir / "t.clm", t, GridOfTable(t), false, message));
  test::TiffLayout layout;
  layout.width = 9;
  layout.height = 5;
  test::WriteLabTiff(dir / "in.tif", layout);
  // Three workers are asked for; 9 × 5 pixels give tested 45, so with --reproducibility each pixel
  // is counted once.
  auto r = Cli({"lab-tif-to-cmyk", (dir / "in.tif").string(), (dir / "out.tif").string(), "--table",
                (dir / "t.clm").string(), "--preview", "--gamut-map", "--workers", "3", "--reproducibility"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "width"), "9");
  EXPECT_EQ(Field(r.out, "height"), "5");
  EXPECT_EQ(Field(r.out, "bits"), "8");
  EXPECT_EQ(Field(r.out, "workers"), "3");
  EXPECT_EQ(Field(r.out, "tested"), "45");
  EXPECT_NE(Field(r.out, "message").find("Profiling completed! In-Gamut color estimation: "), std::string::npos);
  // --preview and --gamut-map add out_prv.tif and out_gmt.tif beside out.tif, and nothing else
  // appears.
  EXPECT_EQ(Names(dir), (std::set<std::string>{"t.clm", "in.tif", "out.tif", "out_prv.tif", "out_gmt.tif"}));

  test::TiffLayout rgb;
  rgb.photometric = PHOTOMETRIC_RGB;
  test::WriteLabTiff(dir / "rgb.tif", rgb);
  // An RGB TIFF is refused with the exact message, and neither the output nor its preview side
  // file is created.
  r = Cli({"lab-tif-to-cmyk", (dir / "rgb.tif").string(), (dir / "x.tif").string(), "--table",
           (dir / "t.clm").string(), "--preview"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Not a Lab Tif File!\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.tif"));
  EXPECT_FALSE(std::filesystem::exists(dir / "x_prv.tif"));
  // Zero workers is an argument error with exit 2, not a refused input.
  EXPECT_EQ(Cli({"lab-tif-to-cmyk", (dir / "in.tif").string(), (dir / "x.tif").string(), "--table",
                 (dir / "t.clm").string(), "--workers", "0"})
                .code,
            2);
}

TEST(InkjetCli, SifToCmyk) {
  TestFolder dir;
  std::string message;
  const TColorDataArray t = Table();
  ASSERT_TRUE(SaveColorTable(dir / "t.clm", t, GridOfTable(t), false, message));
  test::LabSifShape shape;
  shape.samples = 6;
  shape.lines = 4;
  const auto bytes = test::LabSifBytes(shape);
  dir.Write("lab.sif", std::string(bytes.begin(), bytes.end()));
  auto r = Cli(test::WithTables({"sif-to-cmyk", (dir / "lab.sif").string(), (dir / "out.bin").string(), "--table",
                                 (dir / "t.clm").string(), "--preview-png", (dir / "p.png").string()}));
  ASSERT_EQ(r.code, 0) << r.err;
  // Six samples come out 8 wide, the padded width; without --reproducibility nothing is tested and
  // the message is null.
  EXPECT_EQ(Field(r.out, "width"), "8");
  EXPECT_EQ(Field(r.out, "height"), "4");
  EXPECT_EQ(Field(r.out, "tested"), "0");
  EXPECT_EQ(Field(r.out, "message"), "null");
  // The output named out.bin is written as out.tif, and the preview PNG goes to the path given.
  EXPECT_TRUE(std::filesystem::exists(dir / "out.tif"));
  EXPECT_TRUE(std::filesystem::exists(dir / "p.png"));
  r = Cli(test::WithTables({"sif-to-cmyk", (dir / "lab.sif").string(), (dir / "o2").string(), "--table",
                            (dir / "t.clm").string(), "--reproducibility"}));
  ASSERT_EQ(r.code, 0) << r.err;
  // With --reproducibility the 6 × 4 = 24 real pixels are tested and the padding is not counted;
  // this message carries an escaped newline where the TIFF converter's has a space.
  EXPECT_EQ(Field(r.out, "tested"), "24");
  EXPECT_NE(Field(r.out, "message").find("Profiling completed!\\nIn-Gamut color estimation: "), std::string::npos);
  EXPECT_EQ(Cli(test::WithTables({"sif-to-cmyk", (dir / "none.sif").string(), (dir / "o3").string(), "--table",
                                  (dir / "t.clm").string()}))
                .code,
            1);
  // A missing SIF exits 1 and no o3.tif is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "o3.tif"));
}

}  // namespace
}  // namespace orv
