/*
 * Tests how patch squares placed on a scan are measured into a colour table. TableForPattern makes
 * one blank entry per chart cell. MeasureColorTable finds each square's entry by row and column,
 * then writes its mean L*a*b* (and, for spectral scans, its reflectance resampled to 31 points)
 * while keeping the inks. Hand-made images with a constant value per 30-pixel cell make each
 * expected colour known. The measure-table command is then run on a synthetic scan and compared
 * with the same measurement done in core; zones, a table whose grid does not fit the chart, and
 * refused arguments are also covered.
 */
#include "inkjet/table_measure.h"

#include <gtest/gtest.h>

#include <fstream>

#include "cli_test_support.h"
#include "colour/resample.h"
#include "inkjet/chart_fixtures.h"
#include "inkjet/inkjet_image_util.h"
#include "sif/sif_test_util.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

TEST(TableForPattern, OneZeroedEntryPerCellRowByRow) {
  TPatternProfilesT p;
  ASSERT_TRUE(p.LoadFromText(test::ProfilingXml(4, 6)).ok());
  // Entries come row by row with a zero colour, so the fresh table counts as incomplete.
  const TColorDataArray t = TableForPattern(p);
  ASSERT_EQ(t.size(), 24u);
  EXPECT_EQ(t[0].Row, 0);
  EXPECT_EQ(t[1].Column, 1);
  EXPECT_EQ(t[23].Row, 3);
  EXPECT_EQ(t[23].Column, 5);
  EXPECT_TRUE(TableIncomplete(t));
}

// Patch (r, c) of a 2 x 3 chart painted with count 200 + 100 (3 r + c) + 5 b on 61 bands, 400..1000 nm.
std::unique_ptr<SpectralImage> ChartScan(int bands = 61) {
  return test::HandMadeImage(
      90, 60,
      [](int s, int l, int b) {
        // Cells are 30 pixels square, with s the sample and l the line. At row 1, column 2, band
        // 30 the count is 200 + 100 x 5 + 150 = 850.
        const int r = l / 30, c = s / 30;
        return static_cast<std::uint16_t>(200 + 100 * (3 * r + c) + 5 * b);
      },
      0, 0, bands);
}

std::vector<TLevelSquareS> Squares(const SpectralImage* image) {
  // Patches 20 x 20 pixels on a 30-pixel pitch, with their grid cells.
  std::vector<TLevelSquareS> squares;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      // Each 20-pixel square starts 5 pixels into its 30-pixel cell, so it covers only that cell's
      // constant counts.
      TLevelSquareS s(image, 30 * c + 5, 30 * r + 5, 20, 20);
      s.row = r;
      s.column = c;
      squares.push_back(s);
    }
  return squares;
}

TEST(MeasureColorTable, SpectralScanGivesColourAndResampledReflectance) {
  const auto image = ChartScan();
  ASSERT_TRUE(image);
  std::vector<float> nm;
  for (int b = 0; b < 61; ++b) nm.push_back(400.0f + 10.0f * b);
  const ColorimetryTables tables;
  TColorDataArray table(6);
  for (int i = 0; i < 6; ++i) {
    table[static_cast<std::size_t>(i)].Row = i / 3;
    table[static_cast<std::size_t>(i)].Column = i % 3;
    table[static_cast<std::size_t>(i)].C = 10 * i;
  }
  // The copy keeps C = 40 while the original is changed to 99, so the test can tell which of the
  // two entries was written.
  table.push_back(table[4]);  // a second entry at (1, 1): the last one is measured
  table[4].C = 99;
  const std::vector<TLevelSquareS> squares = Squares(image.get());
  const TableMeasurement m = MeasureColorTable(table, squares, tables);
  // measured counts squares (six), not entries (seven).
  EXPECT_EQ(m.measured, 6);
  EXPECT_EQ(m.skipped, 0);
  EXPECT_FALSE(m.readFailed);
  for (int i = 0; i < 6; ++i) {
    // Square 4 is written to the later copy at index 6.
    const std::size_t e = i == 4 ? 6 : static_cast<std::size_t>(i);
    const SpectrumLab s = squares[static_cast<std::size_t>(i)].MeanSpectrumLab(tables);
    EXPECT_EQ(table[e].L, static_cast<double>(s.lab.L)) << i;
    EXPECT_EQ(table[e].a, static_cast<double>(s.lab.a)) << i;
    EXPECT_EQ(table[e].b, static_cast<double>(s.lab.b)) << i;
    std::array<float, kColourPoints> r31{};
    // Exact equality holds because the table stores this same 31-point resampling of the mean
    // spectrum against the image's band table.
    ASSERT_TRUE(ResampleTo31(s.spectrum, image->bandTable(), r31));
    for (int k = 0; k < 31; ++k) EXPECT_EQ(table[e].reflectance[static_cast<std::size_t>(k)], r31[static_cast<std::size_t>(k)]);
    // Bands 10 nm apart from 400 nm: nm700 is band 30 itself, not the image's 31st band mislabelled.
    EXPECT_NEAR(table[e].reflectance[30], (100.0 * (3 * (i / 3) + i % 3) + 100 + 150) / 1000.0, 1e-6);
    EXPECT_EQ(table[e].C, 10 * i);
  }
  EXPECT_EQ(table[4].L, 0.0);  // the earlier duplicate stays unmeasured
  EXPECT_EQ(table[4].C, 99);

  // A square whose cell has no entry is skipped; an empty table or no squares measure nothing.
  TColorDataArray partial(table.begin(), table.begin() + 2);
  EXPECT_EQ(MeasureColorTable(partial, squares, tables).skipped, 4);
  TColorDataArray none;
  EXPECT_EQ(MeasureColorTable(none, squares, tables).measured, 0);
  EXPECT_EQ(MeasureColorTable(table, {}, tables).measured, 0);
}

TEST(MeasureColorTable, LabScanGivesTheMeanColourAndNoReflectance) {
  // L* is 10 + column + 3 x row of the 30-pixel cell, which is 10 + i in row-major order; a* and
  // b* are fixed.
  const auto image = test::HandMadeLabImage(90, 60, [](int s, int l) {
    return LabTriple{static_cast<float>(10 + s / 30 + 3 * (l / 30)), -2.0f, 4.5f};
  });
  const ColorimetryTables tables;
  TColorDataArray table(6);
  for (int i = 0; i < 6; ++i) {
    table[static_cast<std::size_t>(i)].Row = i / 3;
    table[static_cast<std::size_t>(i)].Column = i % 3;
    // Pre-filled with 0.5 so the test can see that a Lab scan resets the reflectance to zeros.
    table[static_cast<std::size_t>(i)].reflectance.fill(0.5f);
  }
  EXPECT_EQ(MeasureColorTable(table, Squares(image.get()), tables).measured, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(table[static_cast<std::size_t>(i)].L, 10.0 + i);
    EXPECT_FLOAT_EQ(table[static_cast<std::size_t>(i)].a, -2.0);
    EXPECT_FLOAT_EQ(table[static_cast<std::size_t>(i)].b, 4.5);
    EXPECT_EQ(table[static_cast<std::size_t>(i)].reflectance, (std::array<float, 31>{}));
  }
}

// Each test gets a temporary folder holding the 4 x 6 profiling chart, a 120 x 80 synthetic scan,
// a 24-entry ink table with C = 4 i and K = 100 - i, and a 30-entry table on a 5 x 6 grid.
class MeasureTableCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "chart.tpm") << test::ProfilingXml(4, 6);
    SyntheticScanOptions o;
    o.lines = 80;
    o.samples = 120;
    ASSERT_EQ(SyntheticScan(o).Write(dir_ / "scan.sif"), SifWriteError::kNone);
    TColorDataArray inks = TableForPattern(*Chart());
    for (std::size_t i = 0; i < inks.size(); ++i) {
      inks[i].C = static_cast<int>(i * 4);
      inks[i].K = 100 - static_cast<int>(i);
    }
    std::string why;
    ASSERT_TRUE(SaveColorTable(dir_ / "inks.clm", inks, {24, 4, 6}, false, why)) << why;
    TColorDataArray big(30);
    // Braced initialisation sets the first two members to i / 6 and i % 6, the cells of a 5 x 6
    // grid.
    for (int i = 0; i < 30; ++i) big[static_cast<std::size_t>(i)] = {i / 6, i % 6};
    ASSERT_TRUE(SaveColorTable(dir_ / "big.clm", big, {30, 5, 6}, false, why)) << why;
  }
  // Loads the chart file again on each call; a failed load gives an empty optional.
  std::optional<TPatternProfilesT> Chart() const {
    TPatternProfilesT p;
    if (!p.LoadFromFile(dir_ / "chart.tpm").ok()) return std::nullopt;
    return p;
  }
  std::string P(const std::string& n) const { return (dir_ / n).string(); }
  test::TempFolder dir_;
};

TEST_F(MeasureTableCli, MeasuresThePatchesAndKeepsTheInks) {
  const auto r = test::Cli(test::WithTables({"measure-table", P("scan.sif"), P("chart.tpm"), "10", "5", "110", "70",
                                             "--table", P("inks.clm"), "--out", P("out.txt"), "--reflectance"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::Field(r.out, "load"), "0");
  EXPECT_EQ(test::Field(r.out, "entries"), "24");
  EXPECT_EQ(test::Field(r.out, "measured"), "24");
  EXPECT_EQ(test::Field(r.out, "incomplete"), "false");
  ASSERT_TRUE(std::filesystem::exists(P("out.clm")));
  const ColorTableRead back = ReadColorTableFile(P("out.clm"));
  ASSERT_TRUE(back.ok) << back.message;
  ASSERT_EQ(back.entries.size(), 24u);
  // The same measurement in core.
  const auto image = SpectralImage::Open(P("scan.sif")).image;
  // The core check loads the same observer and illuminant files from the data folder and places
  // the squares using the same four numbers.
  ColorimetryTables tables;
  const std::filesystem::path data(ORVALEN_DATA_DIR);
  ASSERT_EQ(tables.LoadObserverFile(data / kDefaultObserverFileName), 0);
  ASSERT_EQ(tables.LoadIlluminantFile(data / kDefaultIlluminantFileName), 0);
  const auto squares = PlacePatchSquares(*Chart(), image.get(), 10, 5, 110, 70);
  ASSERT_TRUE(squares);
  for (std::size_t i = 0; i < 24; ++i) {
    const SpectrumLab s = squares->patches[i].MeanSpectrumLab(tables);
    // A relative tolerance of 1e-12 allows for the round trip through the saved file.
    EXPECT_NEAR(back.entries[i].L, s.lab.L, 1e-12 * std::max(1.0f, s.lab.L)) << i;
    EXPECT_EQ(back.entries[i].C, static_cast<int>(i * 4));
    EXPECT_EQ(back.entries[i].K, 100 - static_cast<int>(i));
  }
  std::ifstream in(P("out.clm"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // --reflectance adds per-wavelength keys such as nm700 to the file.
  EXPECT_NE(text.find("nm700="), std::string::npos);
}

TEST_F(MeasureTableCli, ZonesTablesThatDoNotFitAndRefusals) {
  // A zone measures its six patches only.
  auto r = test::Cli(test::WithTables({"measure-table", P("scan.sif"), P("chart.tpm"), "10", "5", "60", "40",
                                       "--zone", "1,2,2,4", "--out", P("zone")}));
  ASSERT_EQ(r.code, 0) << r.err;
  // A zone of rows 1 to 2 and columns 2 to 4 measures 6 patches; the other 18 entries stay blank,
  // so the table is incomplete.
  EXPECT_EQ(test::Field(r.out, "measured"), "6");
  EXPECT_EQ(test::Field(r.out, "incomplete"), "true");
  EXPECT_TRUE(std::filesystem::exists(P("zone.clm")));
  // A 5 x 6 table on the 4 x 6 chart drops the chart: nothing measured, the table saved as it was.
  r = test::Cli(test::WithTables({"measure-table", P("scan.sif"), P("chart.tpm"), "10", "5", "110", "70", "--table",
                                  P("big.clm"), "--out", P("big_out.clm")}));
  ASSERT_EQ(r.code, 0) << r.err;
  // load 1 reports that the chart was dropped for the 5 x 6 table, yet the run still exits with
  // code 0 and prints a warning.
  EXPECT_EQ(test::Field(r.out, "load"), "1");
  EXPECT_EQ(test::Field(r.out, "entries"), "30");
  EXPECT_NE(r.err.find("does not fit"), std::string::npos);
  // Refusals leave nothing behind.
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"measure-table", P("scan.sif"), P("chart.tpm"), "10", "5", "110", "70", "--table", P("chart.tpm"), "--out",
        P("x")},
       1},
      {{"measure-table", P("scan.sif"), P("chart.tpm"), "10", "5", "110", "70", "--zone", "0,0,9,9", "--out", P("x")}, 1},
      {{"measure-table", P("scan.sif"), P("chart.tpm"), "110", "5", "10", "70", "--out", P("x")}, 1},
      {{"measure-table", P("absent.sif"), P("chart.tpm"), "10", "5", "110", "70", "--out", P("x")}, 1},
      {{"measure-table", P("scan.sif"), P("chart.tpm"), "10", "5", "110", "70"}, 2},
  };
  // Refusals in order: a chart file given as the table, a zone beyond the grid, a rectangle whose
  // first x lies past its second, and a missing scan, each with code 1; leaving out --out gives
  // code 2. None of them may create x.clm.
  for (const Case& c : cases) {
    const auto run = test::Cli(test::WithTables(c.args));
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_FALSE(std::filesystem::exists(P("x.clm")));
  }
}

}  // namespace
}  // namespace orv
