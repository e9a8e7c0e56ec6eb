// The colour table file: reading, writing, the white entry and the profiler's load rules.
#include "inkjet/color_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "inkjet/profiler.h"
#include "shell/test_folder.h"

namespace orv {
namespace {

using test::TestFolder;

TColorData Entry(int row, int col, int c, int m, int y, int k, double L, double a, double b) {
  TColorData e;
  e.Row = row;
  e.Column = col;
  e.C = c;
  e.M = m;
  e.Y = y;
  e.K = k;
  e.L = L;
  e.a = a;
  e.b = b;
  return e;
}

// Wraps the patches in a PatternTable root whose Info carries the given Version. There is no XML
// declaration, so these tests also show that the parser does not need one.
std::string Doc(const std::string& version, const std::string& patches) {
  return "<PatternTable><Info Version=\"" + version + "\" Date=\"x\" Description=\"d\"/>" + patches +
         "</PatternTable>";
}

TEST(ColorTableFile, WrittenBytesAreTheDocumentWithoutIndentation) {
  // The values exercise number formatting. 1.0 / 3.0 comes out with 15 significant digits, 1e-7
  // comes out as "1E-7", and whole numbers are written without a decimal point.
  TColorDataArray t{Entry(0, 0, 0, 0, 0, 0, 95.5, -0.25, 2), Entry(0, 1, 100, 50, 0, 7, 1.0 / 3.0, 1e-7, -12.5)};
  t[1].R = 255;
  t[1].G = 1;
  t[1].B = 2;
  // The grid {2, 1, 2} supplies Number, NRows and NColumns of the Patches element. false leaves
  // out the reflectance attributes, and the date is copied into Info as given. Each entry becomes
  // an element P<index> with an RGB child.
  const std::string text = ColorTableText(t, {2, 1, 2}, false, "13/12/2026");
  EXPECT_EQ(text,
            "<?xml version=\"1.0\"?><PatternTable><Info Version=\"0.3\" Date=\"13/12/2026\" Description=\"PatternTable "
            "CMYK\"/><Patches Number=\"2\" NRows=\"1\" NColumns=\"2\"><P0 Row=\"0\" Column=\"0\" C=\"0\" M=\"0\" "
            "Y=\"0\" K=\"0\" L=\"95.5\" a=\"-0.25\" b=\"2\"><RGB R=\"0\" G=\"0\" B=\"0\"/></P0><P1 Row=\"0\" "
            "Column=\"1\" C=\"100\" M=\"50\" Y=\"0\" K=\"7\" L=\"0.333333333333333\" a=\"1E-7\" b=\"-12.5\"><RGB "
            "R=\"255\" G=\"1\" B=\"2\"/></P1></Patches></PatternTable>");
}

TEST(ColorTableFile, ReadsBackWhatItWritesInBothVariants) {
  TColorDataArray t;
  // Twelve entries on a 3 x 4 grid, with row i / 4 and column i % 4. L comes from a sine, so it
  // covers negative and fractional values. a carries 15 significant digits, and one entry (i == 5)
  // has full black.
  for (int i = 0; i < 12; ++i) {
    TColorData e = Entry(i / 4, i % 4, i * 8, 100 - i * 8, i % 3 * 50, i == 5 ? 100 : 0, 100.0 * std::sin(i + 1.0),
                         -127.123456789012 + i, 3.14159265358979 * i);
    e.R = static_cast<std::uint8_t>(20 * i);
    e.G = 7;
    e.B = static_cast<std::uint8_t>(255 - i);
    // The float reflectance values show up in the text widened to double. For example, 0.01f is
    // written as 0.00999999977648258.
    for (int k = 0; k < kReflectancePoints; ++k) e.reflectance[static_cast<std::size_t>(k)] = 0.01f * (k + i);
    t.push_back(e);
  }
  // Writing with and without reflectance must read back identically, since the reader skips the
  // reflectance attributes.
  for (bool withReflectance : {false, true}) {
    const ColorTableRead r = ParseColorTable(ColorTableText(t, GridOfTable(t), withReflectance, "d"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.version, 0.3);
    ASSERT_EQ(r.entries.size(), t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
      TColorData expected = t[i];
      expected.reflectance = {};  // reflectance is not read back
      const TColorData& got = r.entries[i];
      EXPECT_EQ(got.Row, expected.Row);
      EXPECT_EQ(got.C, expected.C);
      EXPECT_EQ(got.K, expected.K);
      EXPECT_EQ(got.R, expected.R);
      EXPECT_EQ(got.B, expected.B);
      EXPECT_EQ(got.reflectance, expected.reflectance);
      // The text keeps only about 15 significant digits, so L, a and b are compared with a
      // relative tolerance rather than for exact equality.
      for (auto [x, y] : {std::pair{got.L, expected.L}, {got.a, expected.a}, {got.b, expected.b}})
        EXPECT_NEAR(x, y, std::abs(y) * 1e-14 + 1e-300);
    }
  }
  const std::string reflText = ColorTableText(t, GridOfTable(t), true, "d");
  // Entry 0 has k = 0 at nm400 and k = 1 at nm410, so the points are named by wavelength in 10 nm
  // steps. They come right after b.
  EXPECT_NE(reflText.find("b=\"0\" nm400=\"0\" nm410=\"0.00999999977648258\""), std::string::npos);
  // For entry 0, k = 30 gives 0.01f * 30. Finding it directly before the RGB child shows that
  // nm700 is the last reflectance attribute.
  EXPECT_NE(reflText.find("nm700=\"0.299999982118607\"><RGB"), std::string::npos);
}

TEST(ColorTableFile, NaVersionAndRgbRules) {
  // "na" is accepted in an ink amount, a Lab value and an RGB value. In an ink amount it reads as
  // 0; in L or b it leaves the entry unmeasured.
  const std::string p0 = "<P0 Row=\"2\" Column=\"3\" C=\"na\" M=\"5\" Y=\"na\" K=\"0\" L=\"na\" a=\"0\" b=\"na\">"
                         "<RGB R=\"na\" G=\"12\" B=\"255\"/></P0>";
  // The version decides whether the RGB child is read: yes for 0.3 and 0.21, no for 0.2, where G
  // and B stay 0.
  for (const auto& [version, rgbRead] : {std::pair{"0.3", true}, {"0.2", false}, {"0.21", true}}) {
    const ColorTableRead r = ParseColorTable(Doc(version, "<Patches Number=\"1\">" + p0 + "</Patches>"));
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(r.entries.size(), 1u);
    const TColorData& e = r.entries[0];
    EXPECT_EQ(e.Row, 2);
    EXPECT_EQ(e.Column, 3);
    EXPECT_EQ(e.C, 0);
    EXPECT_EQ(e.M, 5);
    EXPECT_FALSE(IsMeasured(e));
    EXPECT_EQ(e.G, rgbRead ? 12 : 0);
    EXPECT_EQ(e.B, rgbRead ? 255 : 0);
  }
  // Without RGB children an old table still reads.
  const ColorTableRead old =
      ParseColorTable(Doc("0.1", "<Patches Number=\"1\"><P0 Row=\"0\" Column=\"0\" C=\"1\" M=\"2\" Y=\"3\" K=\"4\" "
                                 "L=\"50\" a=\"1\" b=\"2\"/></Patches>"));
  ASSERT_TRUE(old.ok) << old.message;
  EXPECT_TRUE(IsMeasured(old.entries[0]));
}

// Elements are found by name wherever they stand; of two with the same name the first counts; further elements and
// elements beyond Number are not read.
TEST(ColorTableFile, ElementsAreFoundByNameFirstOfEachName) {
  // Every copy has fixed values except its index and Row, so Row shows which copy of a name was
  // read.
  const auto p = [](int i, int row) {
    return "<P" + std::to_string(i) + " Row=\"" + std::to_string(row) +
           "\" Column=\"0\" C=\"0\" M=\"0\" Y=\"0\" K=\"0\" L=\"50\" a=\"0\" b=\"0\"/>";
  };
  // With Number = 3, only P0, P1 and P2 are read. P0 takes Row 0, not the later Row 1. P1 takes
  // Row 10. P2 is found even though it stands first, <Other/> is skipped and P3 is ignored. The
  // entries come out in index order, not document order.
  const ColorTableRead r = ParseColorTable(
      Doc("0.1", "<Patches Number=\"3\">" + p(2, 20) + "<Other/>" + p(0, 0) + p(1, 10) + p(1, 11) + p(0, 1) + p(3, 30) +
                     "</Patches>"));
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[0].Row, 0);
  EXPECT_EQ(r.entries[1].Row, 10);
  EXPECT_EQ(r.entries[2].Row, 20);

  // A large table reads in one pass (a lookup from the first child for each element took seconds at this size).
  std::string many;
  constexpr int kMany = 40000;
  for (int i = 0; i < kMany; ++i) many += p(i, i);
  // 40000 elements; the last check confirms that the read is complete and in order.
  const ColorTableRead big = ParseColorTable(Doc("0.1", "<Patches Number=\"" + std::to_string(kMany) + "\">" + many + "</Patches>"));
  ASSERT_TRUE(big.ok) << big.message;
  ASSERT_EQ(big.entries.size(), std::size_t{kMany});
  EXPECT_EQ(big.entries.back().Row, kMany - 1);
}

TEST(ColorTableFile, RefusalsSayWhy) {
  const std::string good = "<P0 Row=\"0\" Column=\"0\" C=\"0\" M=\"0\" Y=\"0\" K=\"0\" L=\"1\" a=\"2\" b=\"3\">"
                           "<RGB R=\"0\" G=\"0\" B=\"0\"/></P0>";
  struct Case {
    std::string text;
    std::string says;
  };
  // Every case must fail without setting wrongRoot, and its message must contain the given text.
  // Row does not accept "na", unlike the ink and Lab values. A decimal comma is not a number. RGB
  // must fit in a byte, and from version 0.3 on the RGB child is required.
  const Case cases[] = {
      {"<PatternTable><Info", "not a readable XML document"},
      {Doc("x", "<Patches Number=\"1\">" + good + "</Patches>"), "Version 'x'"},
      {Doc("0.3", "<Patches Number=\"2\">" + good + "</Patches>"), "element P1 is missing"},
      // A huge count with one element: refused at the first missing element, nothing sized by the count.
      {Doc("0.3", "<Patches Number=\"2147483647\">" + good + "</Patches>"), "element P1 is missing"},
      {Doc("0.3", "<Patches Number=\"z\">" + good + "</Patches>"), "Number 'z'"},
      {Doc("0.3", "<Patches Number=\"1\"><P0 Row=\"0\" Column=\"0\" C=\"101\" M=\"0\" Y=\"0\" K=\"0\" L=\"1\" "
                  "a=\"2\" b=\"3\"><RGB R=\"0\" G=\"0\" B=\"0\"/></P0></Patches>"),
       "P0 attribute C '101' is not an ink amount 0..100"},
      {Doc("0.3", "<Patches Number=\"1\"><P0 Row=\"na\" Column=\"0\" C=\"1\" M=\"0\" Y=\"0\" K=\"0\" L=\"1\" "
                  "a=\"2\" b=\"3\"><RGB R=\"0\" G=\"0\" B=\"0\"/></P0></Patches>"),
       "P0 attribute Row 'na'"},
      {Doc("0.3", "<Patches Number=\"1\"><P0 Row=\"0\" Column=\"0\" C=\"1\" M=\"0\" Y=\"0\" K=\"0\" L=\"1,5\" "
                  "a=\"2\" b=\"3\"><RGB R=\"0\" G=\"0\" B=\"0\"/></P0></Patches>"),
       "P0 attribute L '1,5' is not a number"},
      {Doc("0.3", "<Patches Number=\"1\"><P0 Row=\"0\" Column=\"0\" C=\"1\" M=\"0\" Y=\"0\" K=\"0\" L=\"1\" "
                  "a=\"2\" b=\"3\"><RGB R=\"256\" G=\"0\" B=\"0\"/></P0></Patches>"),
       "P0 RGB attribute R '256'"},
      {Doc("0.3", "<Patches Number=\"1\"><P0 Row=\"0\" Column=\"0\" C=\"1\" M=\"0\" Y=\"0\" K=\"0\" L=\"1\" "
                  "a=\"2\" b=\"3\"/></Patches>"),
       "P0: the RGB element is missing"},
      {Doc("0.3", ""), "the Patches element is missing"},
  };
  for (const Case& c : cases) {
    const ColorTableRead r = ParseColorTable(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_FALSE(r.wrongRoot) << c.text;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
  }
  // A different root element is not an error in the table: only wrongRoot is set, and the message
  // stays empty.
  const ColorTableRead wrong = ParseColorTable("<Table><Info Version=\"0.3\"/></Table>");
  EXPECT_TRUE(wrong.wrongRoot);
  EXPECT_TRUE(wrong.message.empty());
}

TEST(ColorTable, FindEntryTakesTheLastMatch) {
  // (0, 0) appears at indexes 0 and 2, and FindEntry returns 2. An absent position or an empty
  // table gives -1.
  const TColorDataArray t{Entry(0, 0, 1, 0, 0, 0, 1, 1, 1), Entry(0, 1, 2, 0, 0, 0, 1, 1, 1),
                          Entry(0, 0, 3, 0, 0, 0, 1, 1, 1)};
  EXPECT_EQ(FindEntry(t, 0, 0), 2);
  EXPECT_EQ(FindEntry(t, 0, 1), 1);
  EXPECT_EQ(FindEntry(t, 1, 0), -1);
  EXPECT_EQ(FindEntry({}, 0, 0), -1);
}

// L is rounded first, then scaled to 0..255, rounded half to even and clamped. a and b are rounded
// half to even, clamped to -128..127 and stored as two's-complement bytes, so 0x80 is -128 and
// 0xFE is -2.
TEST(ColorTable, LabBytesRoundHalfEvenAndClamp) {
  struct Case {
    double L, a, b;
    std::array<std::uint8_t, 3> bytes;
  };
  const Case cases[] = {
      {101.3, -0.5, 2.5, {255, 0, 2}},
      {50.0, 127.5, -128.5, {128, 127, 0x80}},  // 50 * 2.55 = 127.5 rounds to 128; a, b clamp
      {49.5, -1.5, 1000.0, {128, 0xFE, 127}},   // L rounds first: 50 -> 127.5 -> 128
      {49.4, 1.5, -2.5, {125, 2, 0xFE}},        // 49 -> 124.95 -> 125
      {-3.0, -1e9, 0.49, {0, 0x80, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TableLabBytes(c.L, c.a, c.b), c.bytes) << c.L << " " << c.a << " " << c.b;
  }
}

TEST(ColorTable, WhiteEntryIsTheFirstWithoutInkElseTheLightest) {
  ColorimetryTables tables;
  TColorDataArray t{Entry(0, 0, 10, 0, 0, 0, 99, 0, 0), Entry(0, 1, 0, 0, 0, 0, 101.3, -0.5, 2.5),
                    Entry(0, 2, 0, 0, 0, 0, 80, 0, 0)};
  WhiteEntry w = FindWhiteEntry(t, tables);
  EXPECT_EQ(w.index, 1);
  EXPECT_FALSE(w.fallback);
  EXPECT_EQ(w.labBytes, (std::array<std::uint8_t, 3>{255, 0, 2}));
  // Once every entry has ink (the appended one has magenta), the highest L* wins. Entries 1 and 3
  // tie at 101.3, and the earlier one is taken.
  t[1].C = 1;
  t[2].C = 1;
  t.push_back(Entry(0, 3, 0, 5, 0, 0, 101.3, 4, 4));
  w = FindWhiteEntry(t, tables);
  EXPECT_EQ(w.index, 1);  // highest L*, the first of two
  EXPECT_TRUE(w.fallback);
  EXPECT_EQ(FindWhiteEntry({}, tables).index, -1);
}

TEST(ColorTable, GridAndFit) {
  TColorDataArray t;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 8; ++c) t.push_back(Entry(r, c, 0, 0, 0, 0, 0, 0, 0));
  // Number, rows and columns are all derived from the entries' positions.
  const PatternGrid g = GridOfTable(t);
  EXPECT_EQ(g.number, 48);
  EXPECT_EQ(g.nRows, 6);
  EXPECT_EQ(g.nColumns, 8);
  EXPECT_TRUE(TableFitsGrid(t, 6, 8));
  EXPECT_FALSE(TableFitsGrid(t, 5, 8));
  // An empty table does not fit even a 0 x 0 grid.
  EXPECT_FALSE(TableFitsGrid({}, 0, 0));
}

TEST(Profiler, LoadKeepsTheOldTableOnFailureAndDropsAChartThatDoesNotFit) {
  TestFolder dir;
  ColorimetryTables tables;
  TColorDataArray t;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 8; ++c) t.push_back(Entry(r, c, r * 10, c * 10, 0, 0, 50 + r, c, -c));
  std::string message;
  ASSERT_TRUE(SaveColorTable(dir / "six.clm", t, GridOfTable(t), false, message)) << message;

  TProfiler p;
  // The chart grid of 5 x 8 differs from the table's 6 x 8.
  p.SetPatternGrid({40, 5, 8});
  TProfiler::LoadOutcome o = p.LoadColorTable(dir / "six.clm", tables);
  // Result 1: the table loads but the chart is dropped. Entry 0 has no ink, so it is the white
  // entry.
  EXPECT_EQ(o.result, 1);
  EXPECT_FALSE(p.patternLoaded());
  EXPECT_TRUE(p.tableReady());
  EXPECT_EQ(p.tablePath(), dir / "six.clm");
  EXPECT_EQ(p.table().size(), 48u);
  EXPECT_EQ(p.white().index, 0);

  // A partial file: the table, the flag and the white values stay; the path is cleared.
  dir.Write("bad.clm", Doc("0.3", "<Patches Number=\"3\"><P0 Row=\"0\" Column=\"0\" C=\"0\" M=\"0\" Y=\"0\" K=\"0\" "
                                  "L=\"1\" a=\"2\" b=\"3\"><RGB R=\"0\" G=\"0\" B=\"0\"/></P0></Patches>"));
  // Number 3 with only P0 fails, and the message names the file. The previous table and ready flag
  // are kept, but the path is cleared.
  o = p.LoadColorTable(dir / "bad.clm", tables);
  EXPECT_EQ(o.result, -1);
  EXPECT_NE(o.message.find("bad.clm"), std::string::npos);
  EXPECT_EQ(p.table(), t);
  EXPECT_TRUE(p.tableReady());
  EXPECT_TRUE(p.tablePath().empty());
  dir.Write("root.clm", "<Other/>");
  o = p.LoadColorTable(dir / "root.clm", tables);
  EXPECT_EQ(o.result, -1);
  EXPECT_TRUE(o.message.empty());
  // A missing file also fails and leaves the loaded table as it was.
  o = p.LoadColorTable(dir / "missing.clm", tables);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(p.table(), t);

  // A fitting chart stays; saving takes its grid.
  p.SetPatternGrid({48, 6, 8});
  o = p.LoadColorTable(dir / "six.clm", tables);
  EXPECT_EQ(o.result, 0);
  EXPECT_TRUE(p.patternLoaded());
  // Saving to chart.txt writes chart.clm instead, so the .txt extension is replaced and no .txt
  // file appears.
  const auto saved = p.Save(dir / "chart.txt", true, message);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, dir / "chart.clm");
  EXPECT_FALSE(std::filesystem::exists(dir / "chart.txt"));
  const ColorTableRead back = ReadColorTableFile(*saved);
  ASSERT_TRUE(back.ok);
  // The values here are small whole numbers, so the saved table compares equal entry for entry.
  EXPECT_EQ(back.entries, t);
}

TEST(Profiler, TableWithoutInklessEntryWarns) {
  TestFolder dir;
  ColorimetryTables tables;
  // Both entries carry ink (C = 5 and K = 9), so there is no inkless entry.
  const TColorDataArray t{Entry(0, 0, 5, 0, 0, 0, 90, 0, 0), Entry(0, 1, 0, 0, 0, 9, 92, 1, 1)};
  std::string message;
  // The file is saved as "t" and loaded as "t.clm", so SaveColorTable adds the extension.
  ASSERT_TRUE(SaveColorTable(dir / "t", t, GridOfTable(t), false, message));
  TProfiler p;
  const TProfiler::LoadOutcome o = p.LoadColorTable(dir / "t.clm", tables);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.warning, kNoWhiteEntryText);
  // The load still succeeds, with a warning; the fallback picks entry 1, whose L* of 92 is the
  // highest.
  EXPECT_EQ(p.white().index, 1);
}

TEST(Profiler, SaveIntoAMissingFolderLeavesNothing) {
  TestFolder dir;
  std::string message;
  // A save into a folder that does not exist fails with a message and leaves no file, partial or
  // otherwise, in the test folder.
  EXPECT_FALSE(SaveColorTable(dir / "no" / "t.clm", {}, {}, false, message));
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace orv
