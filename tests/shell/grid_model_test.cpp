#include "shell/grid_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

std::vector<double> Wavelengths(double first, double step, int count) {
  std::vector<double> w;
  for (int i = 0; i < count; ++i) w.push_back(first + step * i);
  return w;
}

// Six numbered data rows "r1".."r6" with L* = row number.
LabGrid SixRows() {
  LabGrid g;
  for (int i = 1; i <= 6; ++i) g.AddRow("r" + std::to_string(i), {static_cast<float>(i), 0, 0});
  return g;
}

std::vector<std::string> Names(const TextGrid& t) {
  std::vector<std::string> names;
  for (int r = 1; r < t.rowCount(); ++r) names.push_back(t.cell(r, 0));
  return names;
}

TEST(LabGrid, HeaderAndRowForm) {
  LabGrid g;
  EXPECT_EQ(g.rowCount(), 1);
  EXPECT_EQ(g.table().cell(0, 0), " Name");
  EXPECT_EQ(g.table().cell(0, 6), " std b");
  const int row = g.AddRow("roi", {53.2361f, -1.5f, 20.004f}, LabTriple{0.5f, 0.25f, 0.125f});
  EXPECT_EQ(row, 1);
  // A region's standard deviations have 3 decimals (at most 5 significant digits), its colour 2.
  const std::vector<std::string> cells = {"roi", "53.24", "-1.50", "20.00", "0.500", "0.250", "0.125"};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(g.table().cell(1, c), cells[static_cast<std::size_t>(c)]);
  g.AddRow("point", {1, 2, 3});
  EXPECT_EQ(g.table().cell(2, 4), "");  // a point has no standard deviations
}

TEST(LabGrid, DeletingRowsTwoToFourOfSixKeepsOneFiveSix) {
  LabGrid g = SixRows();
  g.DeleteRows(SelectRows(4, 2, g.rowCount()));
  EXPECT_EQ(Names(g.table()), (std::vector<std::string>{"r1", "r5", "r6"}));
  g.DeleteRows({1, 3});
  EXPECT_EQ(g.rowCount(), 1);  // the header row stays
  EXPECT_EQ(g.table().cell(0, 1), " L*");
}

TEST(LabGrid, ReferenceMarksFollowTheirRows) {
  LabGrid g = SixRows();
  g.SetReferenceRows({5, 6});
  g.DeleteRows({2, 3});
  // r5 and r6 are now rows 3 and 4; a mark left on rows 5 and 6 would point at nothing.
  EXPECT_EQ(g.referenceRows(), (std::vector<int>{3, 4}));
  g.DeleteRows({4, 4});
  EXPECT_EQ(g.referenceRows(), (std::vector<int>{3}));
  g.ClearAll();
  EXPECT_TRUE(g.referenceRows().empty());
}

TEST(LabGrid, MeanSkipsRowsWithoutNumbers) {
  LabGrid g = SixRows();
  const auto mean = g.Mean({2, 4});
  ASSERT_TRUE(mean);
  EXPECT_FLOAT_EQ(mean->L, 3.0f);
  const std::string bad[] = {"x", "1", "1", "", "", ""};
  g.AddTextRow("text", bad);
  const auto withText = g.Mean({6, 7});
  ASSERT_TRUE(withText);
  EXPECT_FLOAT_EQ(withText->L, 6.0f);
  EXPECT_FALSE(g.Mean({7, 7}));
  EXPECT_FALSE(g.Mean({}));
  EXPECT_FALSE(g.RowLab(0));  // the header is no sample
}

TEST(ReflectanceGrid, FirstWavelengthRowReusesTheHeader) {
  ReflectanceGrid g;
  EXPECT_EQ(g.table().cell(0, 0), " Name\\wl");
  const auto w = Wavelengths(400, 10, 31);
  EXPECT_TRUE(g.WavelengthRowNeeded(w));
  EXPECT_EQ(g.AddWavelengthRow(w), 0);
  EXPECT_EQ(g.table().cell(0, 0), " Name\\Wl");
  EXPECT_EQ(g.table().cell(0, 1), "400.00");
  EXPECT_EQ(g.table().cell(0, 31), "700.00");
  EXPECT_TRUE(g.IsWavelengthRow(0));
  EXPECT_FALSE(g.WavelengthRowNeeded(w));

  const float values[] = {0.12345678f, 1.0f};
  EXPECT_EQ(g.AddDataRow("pixel", values, 7, 3), 1);
  EXPECT_EQ(g.table().cell(1, 1), "0.123");
  EXPECT_EQ(g.table().cell(1, 2), "1.000");
}

TEST(ReflectanceGrid, NewWavelengthsNeedANewRow) {
  ReflectanceGrid g;
  g.AddWavelengthRow(Wavelengths(400, 10, 31));
  g.AddDataRow("a", std::vector<std::string>{"0.1"});
  struct Case {
    std::vector<double> w;
    bool needed;
  };
  const Case cases[] = {
      {Wavelengths(400, 10, 31), false}, {Wavelengths(400, 10.005, 31), true},  // the last wavelength differs
      {Wavelengths(400, 5, 61), true},                                          // same range, other step
      {Wavelengths(410, 10, 30), true},                                         // other first wavelength
      {Wavelengths(400, 10, 30), true},                                         // other last wavelength
  };
  for (const auto& c : cases) EXPECT_EQ(g.WavelengthRowNeeded(c.w), c.needed) << c.w.size();

  // A step within 0.01 nm counts as the same spacing when the ends agree.
  std::vector<double> w = Wavelengths(400, 10, 31);
  w[1] = 410.009;
  EXPECT_FALSE(g.WavelengthRowNeeded(w));

  EXPECT_EQ(g.AddWavelengthRow(Wavelengths(400, 5, 61)), 2);  // appended after the data row
  EXPECT_EQ(g.table().columnCount(), 62);
  EXPECT_EQ(g.lastWavelengthRow(), 2);
  EXPECT_DOUBLE_EQ(g.wavelengthStep(), 5.0);
}

TEST(ReflectanceGrid, ClearAllKeepsTheLastWavelengthRowAsRowZero) {
  ReflectanceGrid g;
  g.AddWavelengthRow(Wavelengths(400, 10, 31));
  g.AddDataRow("a", std::vector<std::string>{"0.1"});
  g.AddWavelengthRow(Wavelengths(400, 5, 61));
  g.AddDataRow("b", std::vector<std::string>{"0.2"});
  g.ClearAll();
  EXPECT_EQ(g.rowCount(), 1);
  EXPECT_EQ(g.table().cell(0, 0), " Name\\Wl");
  EXPECT_EQ(g.table().cell(0, 2), "405.00");  // the second wavelength row's values
  EXPECT_EQ(g.lastWavelengthRow(), 0);
  EXPECT_FALSE(g.WavelengthRowNeeded(Wavelengths(400, 5, 61)));
  // The next sample of that kind continues below without a new wavelength row.
  EXPECT_EQ(g.AddDataRow("c", std::vector<std::string>{"0.3"}), 1);
}

TEST(ReflectanceGrid, ClearAllWithoutWavelengthsKeepsTheHeader) {
  ReflectanceGrid g;
  g.AddDataRow("from file", std::vector<std::string>{"0.5"});
  g.ClearAll();
  EXPECT_EQ(g.rowCount(), 1);
  EXPECT_EQ(g.table().cell(0, 0), " Name\\wl");
  EXPECT_TRUE(g.WavelengthRowNeeded(Wavelengths(400, 10, 31)));
}

TEST(ReflectanceGrid, DeletingTheLastWavelengthRowFallsBackToTheOneBefore) {
  ReflectanceGrid g;
  g.AddWavelengthRow(Wavelengths(400, 10, 31));
  g.AddDataRow("a", std::vector<std::string>{"0.1"});
  g.AddWavelengthRow(Wavelengths(400, 5, 61));
  g.AddDataRow("b", std::vector<std::string>{"0.2"});
  g.DeleteRows({2, 3});
  EXPECT_EQ(g.lastWavelengthRow(), 0);
  EXPECT_FALSE(g.WavelengthRowNeeded(Wavelengths(400, 10, 31)));
  EXPECT_TRUE(g.WavelengthRowNeeded(Wavelengths(400, 5, 61)));
  // Narrower samples never cut the cells of wider rows.
  EXPECT_EQ(g.table().columnCount(), 62);
}

}  // namespace
}  // namespace orv
