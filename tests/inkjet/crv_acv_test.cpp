/*
 * Tests for the .crv and .acv curve files. CrvText writes a curve set as text, one value per line
 * with CRLF ends. ParseCrv reads that text back; it can also check the result against an expected
 * mode and level count. ReadCrvFile and WriteCrvFile add disk access on top of these two
 * functions. AcvBytes builds a big-endian byte image of control points. The save-path helpers add
 * an extension only to a name that has none.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "inkjet/acv_file.h"
#include "inkjet/crv_file.h"
#include "sif/sif_test_util.h"

namespace orv {
namespace {

// Three levels give four points, at x = 0, 100/3, 200/3 and 100. The last y equals the background.
// 0.05 and 1e-7 are not exact in float, so the widened digits show in the output.
CurveSet ThreeLevels() {
  CurveSet c;
  c.mode = CurveMode::kReflectanceMean;
  c.curve = {{0.0f, 0.05f}, {static_cast<float>(100.0 / 3), 0.25f}, {static_cast<float>(200.0 / 3), 1e-7f},
             {100.0f, 0.875f}};
  c.masstone = 0.04f;
  c.background = 0.875f;
  return c;
}

TEST(CrvFile, WritesOneValuePerLineWithCrLf) {
  // The lines are: the mode code (1 here), the level count 3, x and y of points 0..2, the
  // masstone, then the background. Point 3 is not written, so the file has 10 lines.
  EXPECT_EQ(CrvText(ThreeLevels()),
            "1\r\n3\r\n0\r\n0.0500000007450581\r\n33.3333320617676\r\n0.25\r\n66.6666641235352\r\n"
            "1.0000000116861E-7\r\n0.0399999991059303\r\n0.875\r\n");
}

TEST(CrvFile, ReadsBackAndRebuildsTheLastPoint) {
  CurveSet c = ThreeLevels();
  c.curve.back().y = 123.0f;  // point n is not stored: it comes back as (100, background)
  const CrvParseResult r = ParseCrv(CrvText(c));
  ASSERT_TRUE(r.curve) << r.error;
  const CurveSet expected = ThreeLevels();
  EXPECT_EQ(r.curve->curve, expected.curve);
  EXPECT_EQ(r.curve->mode, expected.mode);
  EXPECT_EQ(r.curve->masstone, expected.masstone);
  EXPECT_EQ(r.curve->background, expected.background);
  // Other line ends read the same; lines after the last value are not read.
  std::string lf = CrvText(c);
  // Turns every CRLF into LF.
  for (std::size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.replace(p, 2, "\n");
  EXPECT_EQ(ParseCrv(lf + "junk\n").curve->curve, expected.curve);
  // Against an acquired curve of the same mode and level count.
  EXPECT_TRUE(ParseCrv(CrvText(c), CurveMode::kReflectanceMean, 3).curve);
}

TEST(CrvFile, RefusalsSayWhy) {
  const std::string good = CrvText(ThreeLevels());
  struct Case {
    std::string text;
    std::optional<CurveMode> mode;
    std::optional<int> levels;
    std::string error;
  } cases[] = {
      {good, CurveMode::kLightness, 3, std::string(kDifferentModesLoadError)},
      {good, CurveMode::kReflectanceMean, 4, std::string(kDifferentLevelsLoadError)},
      // The mode is checked before the level count.
      {good, CurveMode::kKubelkaMunk, 9, std::string(kDifferentModesLoadError)},
      {"x\r\n", std::nullopt, std::nullopt, "'x' is not a valid integer value"},
      {"1\r\n3\r\n0\r\nabc\r\n", std::nullopt, std::nullopt, "ends before line"},
      {"1\r\n2\r\n0\r\n1,5\r\n50\r\n2\r\n0\r\n3\r\n", std::nullopt, std::nullopt,
       "'1,5' is not a valid floating point value"},
      {"1\r\n2\r\n0\r\n1e39\r\n50\r\n2\r\n0\r\n3\r\n", std::nullopt, std::nullopt,
       "'1e39' is not a valid floating point value"},
      // A huge count with few lines is refused before anything is sized by it.
      {"1\r\n2000000000\r\n0\r\n", std::nullopt, std::nullopt, "ends before line 4"},
      {"7\r\n1\r\n0\r\n0\r\n0\r\n0\r\n", std::nullopt, std::nullopt, "unknown elaboration mode 7"},
      {"0\r\n0\r\n0\r\n0\r\n", std::nullopt, std::nullopt, "no levels"},
      {"", std::nullopt, std::nullopt, "ends before line 1"},
  };
  for (const Case& c : cases) {
    const CrvParseResult r = ParseCrv(c.text, c.mode, c.levels);
    EXPECT_FALSE(r.curve) << c.text;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " -> " << r.error;
  }
}

TEST(CrvFile, SaveNameAndFile) {
  // An extension is added only when the file name has none; a dot in a folder name does not count.
  EXPECT_EQ(CrvSavePath("ref"), "ref.crv");
  EXPECT_EQ(CrvSavePath("dir.x/ref"), "dir.x/ref.crv");
  EXPECT_EQ(CrvSavePath("ref.txt"), "ref.txt");
  EXPECT_EQ(CrvSavePath("ref.crv"), "ref.crv");
  test::TempFolder dir;
  ASSERT_TRUE(WriteCrvFile(dir / "a.crv", ThreeLevels()));
  const CrvParseResult r = ReadCrvFile(dir / "a.crv");
  ASSERT_TRUE(r.curve);
  EXPECT_EQ(r.curve->curve, ThreeLevels().curve);
  std::string error;
  // Writing into a missing folder fails and reports an error, and reading an absent file yields no
  // curve.
  EXPECT_FALSE(WriteCrvFile(dir / "missing" / "a.crv", ThreeLevels(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ReadCrvFile(dir / "absent.crv").curve);
}

TEST(AcvFile, BigEndianHeaderAndPoints) {
  std::vector<PSControlPoint> pts;
  for (int i = 0; i < 16; ++i) pts.push_back({static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(17 * i)});
  // A 6-byte header, then 4 bytes per point: 6 + 4 * 16 = 70. With 3 points the size is 18.
  const std::vector<std::uint8_t> b = AcvBytes(4, pts);
  ASSERT_EQ(b.size(), 70u);
  // Three 16-bit big-endian words: the first argument, a fixed 1, and the point count.
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 6), (std::vector<std::uint8_t>{0, 4, 0, 1, 0, 16}));
  for (int i = 0; i < 16; ++i) {
    // Each point is two big-endian words, the first member followed by the second.
    EXPECT_EQ(b[static_cast<std::size_t>(6 + 4 * i)], 0);
    EXPECT_EQ(b[static_cast<std::size_t>(7 + 4 * i)], 255 - i);
    EXPECT_EQ(b[static_cast<std::size_t>(8 + 4 * i)], 0);
    EXPECT_EQ(b[static_cast<std::size_t>(9 + 4 * i)], 17 * i);
  }
  EXPECT_EQ(AcvBytes(1, std::vector<PSControlPoint>(3)).size(), 18u);
  EXPECT_EQ(AcvSavePath("curve"), "curve.acv");
  EXPECT_EQ(AcvSavePath("curve.bin"), "curve.bin");
}

}  // namespace
}  // namespace orv
