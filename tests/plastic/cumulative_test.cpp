/*
 * Tests the cumulative table of PP and PE results across samples and the zone model that shows
 * class shares. CumulativeResults keeps one row of texts per sample; its totals sum what the rows
 * show, and its pie holds the two shares in thousandths. PlasticCumResModel holds up to three
 * zones of class rows; each Add updates a zone's pixel and area totals, its grid texts and its
 * pie, and refuses figures that cannot be counts or areas.
 */
#include "plastic/cumulative.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(CumulativeResultsTest, RowsTotalsFromTheShownTextsAndClearing) {
  CumulativeResults c;
  EXPECT_TRUE(c.pie().empty());
  // Even with no samples the grid reports two rows.
  EXPECT_EQ(c.gridRowCount(), 2);
  // The arguments come as name, pixels0, area1, area0, pixels1, percent1, percent0.
  c.AddSample("Sample 1", 300, 0.004, 0.006, 100, 25.0, 75.0);
  ASSERT_EQ(c.rows().size(), 1u);
  // The row puts PP first: percents with two decimals, then pixels, then areas rounded to two
  // decimals, so 0.006 shows as 0.01 and 0.004 as 0.00.
  EXPECT_EQ(c.rows()[0], (CumulativeResults::Row{"Sample 1", "75.00", "25.00", "300", "100", "0.01", "0.00"}));
  c.AddSample("Sample 2", 1, 0.004, 0.004, 2, 66.666, 33.333);
  EXPECT_EQ(c.gridRowCount(), 4);
  // Sums of what the grid shows: 0.01 + 0.00 for PP, 0.00 + 0.00 for PE (not 0.010 and 0.008).
  EXPECT_EQ(c.ppPixels(), 301u);
  EXPECT_EQ(c.pePixels(), 102u);
  EXPECT_EQ(c.totalPixels(), 403u);
  EXPECT_DOUBLE_EQ(c.ppArea(), 0.01);
  EXPECT_EQ(c.peArea(), 0.0);
  EXPECT_DOUBLE_EQ(c.totalArea(), 0.01);
  EXPECT_EQ(c.TotalTexts(), (std::array<std::string, 4>{"301", "102", "0.01", "0.00"}));
  EXPECT_EQ(c.pie(), (std::vector<std::int64_t>{747, 253}));  // 746.9, 253.1

  c.ClearLast();
  EXPECT_EQ(c.rows().size(), 1u);
  // After the last sample is removed, 300 of 400 pixels give 750 thousandths.
  EXPECT_EQ(c.pie(), (std::vector<std::int64_t>{750, 250}));
  c.AddSample("even", 1, 0, 0, 1, 50, 50);
  c.AddSample("half", 0, 0, 0, 2, 100, 0);
  EXPECT_EQ(c.ppPixels(), 301u);
  // The rows now hold 301 PP and 103 PE pixels: 301 / 404 gives 745.05, rounded to 745, and 103 /
  // 404 gives 254.95, rounded to 255.
  EXPECT_EQ(c.pie(), (std::vector<std::int64_t>{745, 255}));  // 745.05, 254.95

  c.ClearAll();
  EXPECT_TRUE(c.rows().empty());
  EXPECT_EQ(c.totalPixels(), 0u);
  EXPECT_TRUE(c.pie().empty());
  c.ClearLast();  // nothing left: still nothing
  EXPECT_TRUE(c.rows().empty());

  // A sample without any classified pixel is still a row; it adds nothing and makes no pie.
  c.AddSample("empty", 0, 0.0, 0.0, 0, 0.0, 0.0);
  EXPECT_EQ(c.rows().size(), 1u);
  EXPECT_TRUE(c.pie().empty());
}

TEST(CumulativeResultsTest, PieHalvesGoToEven) {
  CumulativeResults c;
  c.AddSample("a", 1, 0, 0, 15, 0, 0);  // 62.5 and 937.5
  // 1 of 16 pixels is 62.5 thousandths and 15 of 16 is 937.5; halves go to the even neighbour,
  // giving 62 and 938.
  EXPECT_EQ(c.pie(), (std::vector<std::int64_t>{62, 938}));
}

TEST(PlasticCumResModelTest, ZonesSharesPiesAndClear) {
  PlasticCumResModel m;
  // Before Setup there is a single zone whose class rows are PE and then PP.
  ASSERT_EQ(m.zoneCount(), 1);
  EXPECT_EQ(m.zone(0).grid[0], (std::array<std::string, 4>{"", "Percent.", "Pixel", "Area [cm\u00B2]"}));
  EXPECT_EQ(m.zone(0).grid[1][0], "PE");
  EXPECT_EQ(m.zone(0).grid[2][0], "PP");

  // One zone per class list, at most three, so the fourth list is dropped.
  m.Setup({{"PP", "PE", "PS", "PET"}, {"A", "B"}, {"X"}, {"ignored"}});
  ASSERT_EQ(m.zoneCount(), 3);
  // One header row plus one row per class.
  EXPECT_EQ(m.zone(0).grid.size(), 5u);
  // Add takes zone, class, area and pixels; it reports false when the zone or the class does not
  // exist.
  EXPECT_TRUE(m.Add(0, 0, 1.5, 1));
  EXPECT_TRUE(m.Add(0, 1, 0.25, 2));
  EXPECT_TRUE(m.Add(0, 3, 0.0, 0));
  EXPECT_FALSE(m.Add(0, 4, 1.0, 1));
  EXPECT_FALSE(m.Add(3, 0, 1.0, 1));
  const auto& z = m.zone(0);
  EXPECT_EQ(z.zonePixels, 3);
  EXPECT_DOUBLE_EQ(z.zoneArea, 1.75);
  // The share is a float32: 1/3 of 100 shows 33.33, 2/3 66.67.
  EXPECT_EQ(z.grid[1], (std::array<std::string, 4>{"PP", "33.33%", "1/3", "1.50"}));
  EXPECT_EQ(z.grid[2], (std::array<std::string, 4>{"PE", "66.67%", "2/3", "0.25"}));
  EXPECT_EQ(z.grid[4], (std::array<std::string, 4>{"PET", "0.00%", "0/3", "0.00"}));
  ASSERT_EQ(z.pie.size(), 4u);
  // 1 of 3 pixels gives 333 thousandths and 2 of 3 gives 667.
  EXPECT_EQ(z.pie[0].value, 333);
  EXPECT_EQ(z.pie[1].value, 667);
  EXPECT_EQ(z.pie[0].bgr, (std::array<std::uint8_t, 3>{0, 0, 255}));    // red
  EXPECT_EQ(z.pie[1].bgr, (std::array<std::uint8_t, 3>{0, 128, 0}));    // green
  EXPECT_EQ(z.pie[2].bgr, (std::array<std::uint8_t, 3>{255, 0, 0}));    // blue for class 2
  EXPECT_EQ(z.pie[3].bgr, (std::array<std::uint8_t, 3>{0, 255, 255}));  // yellow beyond
  EXPECT_TRUE(m.zone(1).pie.empty());

  // Figures that cannot be counts or areas are refused and change nothing.
  const auto before = m.zone(0).grid;
  for (const auto& [pixels, area] : {std::pair<std::int64_t, double>{-1, 0.0}, {1, -0.5}, {1, std::nan("")},
                                     {1, std::numeric_limits<double>::infinity()},
                                     {std::numeric_limits<std::int64_t>::max(), 0.0}}) {
    // Negative, non-finite, or overflowing values are refused one after another, and the totals
    // and grid stay as they were.
    EXPECT_FALSE(m.Add(0, 0, area, pixels)) << pixels << " " << area;
  }
  EXPECT_EQ(m.zone(0).zonePixels, 3);
  EXPECT_DOUBLE_EQ(m.zone(0).zoneArea, 1.75);
  EXPECT_EQ(m.zone(0).grid, before);

  // Clear keeps the class names but blanks the figures, empties the pie and zeroes the totals; an
  // unknown zone is refused.
  EXPECT_TRUE(m.Clear(0));
  EXPECT_FALSE(m.Clear(3));
  EXPECT_EQ(m.zone(0).zonePixels, 0);
  EXPECT_TRUE(m.zone(0).pie.empty());
  EXPECT_EQ(m.zone(0).grid[1], (std::array<std::string, 4>{"PP", "", "", ""}));
}

}  // namespace
}  // namespace orv
