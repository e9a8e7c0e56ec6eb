/*
 * Tests loading of calibration patterns (named levels plus references) and profiling patterns (a
 * grid of patches), and the zone step that cuts a profiling pattern down to a rectangle of rows
 * and columns. Each refusal is checked for a failure code, an error text naming the cause, and an
 * object still equal to the one loaded before. The zone tests parse four bounds from text and
 * build a working pattern whose positions are shifted so the zone's first patch sits at the
 * origin. They then check the working pattern's size in millimetres.
 */
#include "inkjet/pattern_profile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "inkjet/chart_fixtures.h"
#include "sif/sif_test_util.h"

namespace orv {
namespace {

using test::CalibrationXml;
using test::ProfilingXml;

TEST(CalibrationPattern, ReadsEveryField) {
  TPatternProfiles p;
  const PatternLoadResult r = p.LoadFromText(CalibrationXml(4));
  ASSERT_TRUE(r.ok()) << r.error;
  // ReaderCode is 0 on this success and -1 on every refusal tested below.
  EXPECT_EQ(r.ReaderCode(), 0);
  EXPECT_EQ(p.Firm, 7);
  EXPECT_EQ(p.Version, 2);
  EXPECT_EQ(p.Description, "Cyan ramp");
  EXPECT_EQ(p.mmx, 100);
  EXPECT_EQ(p.mmy, 60);
  EXPECT_EQ(p.levels.Height, 10);
  EXPECT_EQ(p.levels.Width, 15);
  ASSERT_EQ(p.levels.NLevels, 4);
  ASSERT_EQ(p.levels.fields.size(), 4u);
  EXPECT_EQ(p.levels.fields[3], (TPatternInfo{70, 5, 25.5f}));
  ASSERT_EQ(p.references.fields.size(), 2u);
  EXPECT_EQ(p.references.Width, 20);
  EXPECT_EQ(p.references.fields[1], (TPatternInfo{40, 40, 0.0f}));
}

// Each level is looked up by the exact child name L0, L1 and so on, up to NLevels - 1, taking the
// first element of that name wherever it appears. L00, a second L0, and L2 beyond the count are
// all ignored.
TEST(CalibrationPattern, LevelsAreFoundByNameInAnyOrder) {
  TPatternProfiles p;
  const std::string xml =
      "<PatternProfile><Info Firm='1' Version='1' Description='' mmx='10' mmy='10'/>"
      "<Levels Height='1' Width='1' NLevels='2'><L1 X='5' Y='6' CV='1'/><L00 X='9' Y='9' CV='9'/>"
      "<L0 X='1' Y='2' CV='3'/><L0 X='7' Y='7' CV='7'/><L2 X='8' Y='8' CV='8'/></Levels>"
      "<References Height='1' Width='1' NLevels='0'/></PatternProfile>";
  ASSERT_TRUE(p.LoadFromText(xml).ok());
  ASSERT_EQ(p.levels.fields.size(), 2u);
  EXPECT_EQ(p.levels.fields[0], (TPatternInfo{1, 2, 3.0f}));  // the first L0; L00 is another name
  // L1 appears before L0 in the text, yet it lands at index 1.
  EXPECT_EQ(p.levels.fields[1], (TPatternInfo{5, 6, 1.0f}));
  EXPECT_TRUE(p.references.fields.empty());
}

// Every refusal leaves the pattern as it was.
TEST(CalibrationPattern, RefusalsKeepThePreviousPattern) {
  struct Case {
    std::string name, xml;
    PatternLoad code;
    // Matched with find, so the empty text of the wrong-root case matches any error.
    std::string message;  // part of the error text
  };
  std::string missingAttr = CalibrationXml(3);
  // Removes the ten characters of the CV attribute together with its leading space, leaving one
  // level without CV.
  missingAttr.replace(missingAttr.find(" CV=\"67.5\""), 10, "");
  const Case cases[] = {
      {"wrong root", CalibrationXml(3, "100", "60", "PatternTable"), PatternLoad::kWrongRoot, ""},
      {"not xml", "<PatternProfile><Info", PatternLoad::kFailed, "not valid"},
      {"mmx zero", CalibrationXml(3, "0"), PatternLoad::kFailed, "mmx and mmy"},
      {"mmy negative", CalibrationXml(3, "100", "-4"), PatternLoad::kFailed, "mmx and mmy"},
      {"mmx not an integer", CalibrationXml(3, "10.5"), PatternLoad::kFailed, "'10.5' is not a valid integer value"},
      {"missing attribute", missingAttr, PatternLoad::kFailed, "has no attribute CV"},
      {"missing level", "<PatternProfile><Info Firm='1' Version='1' Description='' mmx='1' mmy='1'/>"
                        "<Levels Height='1' Width='1' NLevels='2000000000'><L0 X='1' Y='1' CV='1'/></Levels>"
                        "<References Height='1' Width='1' NLevels='0'/></PatternProfile>",
       PatternLoad::kFailed, "has no child L1"},
      {"negative count", "<PatternProfile><Info Firm='1' Version='1' Description='' mmx='1' mmy='1'/>"
                         "<Levels Height='1' Width='1' NLevels='-1'/>"
                         "<References Height='1' Width='1' NLevels='0'/></PatternProfile>",
       PatternLoad::kFailed, "negative count"},
      {"no references", "<PatternProfile><Info Firm='1' Version='1' Description='' mmx='1' mmy='1'/>"
                        "<Levels Height='1' Width='1' NLevels='0'/></PatternProfile>",
       PatternLoad::kFailed, "has no child References"},
  };
  // Each case starts from a good load of CalibrationXml(2) and compares the whole pattern
  // afterwards. A parse that fails partway must therefore leave no partly read fields behind.
  for (const Case& c : cases) {
    TPatternProfiles p;
    ASSERT_TRUE(p.LoadFromText(CalibrationXml(2)).ok());
    const TPatternProfiles before = p;
    const PatternLoadResult r = p.LoadFromText(c.xml);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.ReaderCode(), -1) << c.name;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.name << ": " << r.error;
    EXPECT_EQ(p, before) << c.name;
  }
}

TEST(CalibrationPattern, LoadsFromFileAndReportsAMissingFile) {
  test::TempFolder dir;
  {
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // loaded.
    std::ofstream(dir / "Pattern4A.xml") << CalibrationXml(10);
  }
  TPatternProfiles p;
  ASSERT_TRUE(p.LoadFromFile(dir / "Pattern4A.xml").ok());
  EXPECT_EQ(p.levels.fields.size(), 10u);
  // A missing file fails with its name in the error and keeps the ten levels loaded above.
  const PatternLoadResult r = p.LoadFromFile(dir / "absent.xml");
  EXPECT_EQ(r.code, PatternLoad::kFailed);
  EXPECT_NE(r.error.find("absent.xml"), std::string::npos);
  EXPECT_EQ(p.levels.fields.size(), 10u);
}

TEST(ProfilingPattern, ReadsEveryField) {
  TPatternProfilesT p;
  ASSERT_TRUE(p.LoadFromText(ProfilingXml(4, 6)).ok());
  EXPECT_EQ(p.Firm, 3);
  EXPECT_EQ(p.Description, "CMYK chart");
  EXPECT_DOUBLE_EQ(p.mmx, 80.5);
  EXPECT_DOUBLE_EQ(p.mmy, 64.25);
  EXPECT_DOUBLE_EQ(p.Height, 8.0);
  EXPECT_DOUBLE_EQ(p.Width, 10.0);
  EXPECT_EQ(p.NPatches, 24);
  EXPECT_EQ(p.NRows, 4);
  EXPECT_EQ(p.NColumns, 6);
  ASSERT_EQ(p.patches.size(), 24u);
  // Patches are stored row by row: index 13 in a 6-column grid is row 2, column 1.
  EXPECT_EQ(p.patches[13], (TPatternInfoT{15.0, 23.0, 2, 1}));
}

// The third argument of ProfilingXml sets NPatches, and the fourth and fifth set mmx and mmy. 23
// and 25 differ from 4 x 6 = 24, and even -6, the product of 2 and -3, is refused with the same
// message.
TEST(ProfilingPattern, RefusalsKeepThePreviousPattern) {
  const std::pair<std::string, std::string> cases[] = {
      {ProfilingXml(4, 6, "23"), "NPatches differs"},
      {ProfilingXml(4, 6, "25"), "NPatches differs"},
      {ProfilingXml(4, 6, "", "0"), "mmx and mmy"},
      {ProfilingXml(4, 6, "", "80", "-1e-3"), "mmx and mmy"},
      {ProfilingXml(4, 6, "", "8,5"), "'8,5' is not a valid floating point value"},
      {ProfilingXml(2, -3, "-6"), "NPatches differs"},
  };
  for (const auto& [xml, message] : cases) {
    TPatternProfilesT p;
    ASSERT_TRUE(p.LoadFromText(ProfilingXml(2, 2)).ok());
    const TPatternProfilesT before = p;
    const PatternLoadResult r = p.LoadFromText(xml);
    EXPECT_EQ(r.code, PatternLoad::kFailed) << message;
    EXPECT_NE(r.error.find(message), std::string::npos) << r.error;
    EXPECT_EQ(p, before) << message;
  }
}

TEST(PatternZone, RebuildsTheWorkingPatternFromTheZone) {
  TPatternProfilesT loaded;
  ASSERT_TRUE(loaded.LoadFromText(ProfilingXml(4, 6)).ok());
  // The four texts are first row, first column, last row and last column. This zone covers rows 1
  // to 2 and columns 2 to 4, giving 2 x 3 = 6 patches.
  const auto zone = ParsePatternZone("1", "2", "2", "4", loaded);
  ASSERT_TRUE(zone);
  const TPatternProfilesT w = BuildWorkingPattern(loaded, *zone);
  EXPECT_EQ(w.NRows, 2);
  EXPECT_EQ(w.NColumns, 3);
  EXPECT_EQ(w.NPatches, 6);
  EXPECT_EQ(w.Height, 8.0);
  EXPECT_EQ(w.Width, 10.0);
  // Loaded patches 8, 9, 10, 14, 15, 16, relative to patch 8 at (27.5, 13).
  const int expected[] = {8, 9, 10, 14, 15, 16};
  ASSERT_EQ(w.patches.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const TPatternInfoT& l = loaded.patches[static_cast<std::size_t>(expected[i])];
    EXPECT_EQ(w.patches[static_cast<std::size_t>(i)], (TPatternInfoT{l.X - 27.5, l.Y - 13.0, l.Row, l.Column})) << i;
  }
  EXPECT_EQ(w.patches[0].X, 0.0);
  EXPECT_EQ(w.patches[0].Y, 0.0);
  EXPECT_DOUBLE_EQ(w.mmx, 25.0 + 10.0);  // X of working patch 2 plus the width
  EXPECT_DOUBLE_EQ(w.mmy, 10.0 + 8.0);   // Y of the last working patch plus the height
}

TEST(PatternZone, WholePatternIsRelativeToPatchZero) {
  TPatternProfilesT loaded;
  ASSERT_TRUE(loaded.LoadFromText(ProfilingXml(4, 6)).ok());
  // The zone 0,0 to 3,5 spans the whole 4 x 6 grid. The last patch at (62.5, 30), plus width 10
  // and height 8, gives 72.5 by 38 mm.
  const TPatternProfilesT w = BuildWorkingPattern(loaded, {0, 0, 3, 5});
  ASSERT_EQ(w.patches.size(), 24u);
  EXPECT_EQ(w.patches[0], (TPatternInfoT{0.0, 0.0, 0, 0}));
  EXPECT_EQ(w.patches[23], (TPatternInfoT{62.5, 30.0, 3, 5}));
  EXPECT_DOUBLE_EQ(w.mmx, 72.5);
  EXPECT_DOUBLE_EQ(w.mmy, 38.0);
  EXPECT_EQ(InitialPatternZone(loaded, loaded), (PatternZone{0, 0, 3, 5}));
}

TEST(PatternZone, RefusesZonesOutsideTheGridOrInverted) {
  TPatternProfilesT loaded;
  ASSERT_TRUE(loaded.LoadFromText(ProfilingXml(4, 6)).ok());
  // Refused in turn: a negative first row or column, a last row of 4 or a last column of 6 beyond
  // the 4 x 6 grid, a first row or column past the last one, a letter, a fraction, and an empty
  // text.
  const std::array<const char*, 4> refused[] = {
      {"-1", "0", "1", "1"}, {"0", "-1", "1", "1"}, {"0", "0", "4", "1"}, {"0", "0", "1", "6"},
      {"2", "0", "1", "1"},  {"0", "3", "1", "2"},  {"a", "0", "1", "1"}, {"0", "0", "1.5", "1"},
      {"", "0", "1", "1"},
  };
  for (const auto& z : refused) EXPECT_FALSE(ParsePatternZone(z[0], z[1], z[2], z[3], loaded)) << z[0] << z[1] << z[2] << z[3];
  // A single-patch zone at the last row and column is accepted, and so is a leading space.
  EXPECT_TRUE(ParsePatternZone("3", "5", "3", "5", loaded));
  EXPECT_TRUE(ParsePatternZone(" 0", "0", "3", "5", loaded));
}

}  // namespace
}  // namespace orv
